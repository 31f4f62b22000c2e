// No process that the engine starts outlives the program, however it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "platform/paths.h"
#include "support/child.h"
#include "support/fixture_site.h"
#include "support/processes.h"
#include "support/temp_dir.h"
#include "support/wait.h"

using namespace std::chrono_literals;
using test_support::Child;

namespace {

// ffmpeg has written the first of the MP3 (yt-dlp runs ffmpeg briefly at
// its start too, to learn its version).
bool is_converting(const std::vector<pid_t>& tree, const std::filesystem::path& mp3) {
  std::error_code error;
  return std::filesystem::file_size(mp3, error) > 0 &&
         std::any_of(tree.begin(), tree.end(), [](pid_t pid) {
           return test_support::process_name(pid) == "ffmpeg" &&
                  test_support::process_arguments(pid).find("libmp3lame") != std::string::npos;
         });
}

// The processes of `tree` still running, with their names.
std::string living(const std::vector<pid_t>& tree) {
  std::string names;
  for (pid_t pid : tree) {
    if (test_support::is_alive(pid)) {
      names += std::to_string(pid) + " " + test_support::process_name(pid) + "; ";
    }
  }
  return names;
}

}  // namespace

// The probe starts as the program does and converts a long sound to MP3, so
// that ffmpeg, yt-dlp's own child, is at work when the program ends: once
// as yt-dlp runs it, and once an ffmpeg that has left yt-dlp's process
// group and pipes, so that nothing but its ancestry ties it to the program.
TEST(ProgramEnd, EndsTheEnginesWholeTreeDuringAConversionHoweverTheProgramEnds) {
  test_support::FixtureSite site;
  const std::string engine = platform::find_program_on_path("yt-dlp").value().string();
  test_support::TempDir detached;
  detached.write("ffmpeg", "#!/bin/sh\nexec setsid /usr/bin/ffmpeg -nostdin \"$@\" 2>/dev/null\n",
                 std::filesystem::perms::owner_all);
  std::filesystem::create_symlink("/usr/bin/ffprobe", detached.path() / "ffprobe");
  enum class Target { none, first_process, program_process };
  struct Case {
    const char* how;
    const char* mode;
    Target target;
    int sig;
    int status;
  };
  const std::vector<Case> cases{
      {"window closed", "exit", Target::none, 0, 0},
      {"crash", "crash", Target::none, 0, 128 + SIGABRT},
      // What the launcher started is the guardian; the window's process is its child.
      {"SIGKILL", "wait", Target::first_process, SIGKILL, 128 + SIGKILL},
      {"SIGKILL to the window's process", "wait", Target::program_process, SIGKILL, 128 + SIGKILL},
      {"SIGTERM", "wait", Target::first_process, SIGTERM, 128 + SIGTERM},
      {"SIGTERM to the window's process", "wait", Target::program_process, SIGTERM, 128 + SIGTERM},
      {"SIGHUP", "wait", Target::first_process, SIGHUP, 128 + SIGHUP},
      {"SIGINT", "wait", Target::first_process, SIGINT, 128 + SIGINT},
  };
  for (const Case& c : cases) {
    for (bool leaves_group : {false, true}) {
      SCOPED_TRACE(std::string(c.how) + (leaves_group ? ", ffmpeg in a session of its own" : ""));
      test_support::TempDir dir;
      const std::string go = (dir.path() / "go").string();
      std::vector<std::string> argv{
          ENGINE_PROBE_EXE, engine, site.url("/media/long.ogg"), dir.path().string(), go,
          c.mode,           "audio"};
      if (leaves_group) {
        argv.push_back(detached.path().string());
      }
      Child probe(argv);
      const std::filesystem::path mp3 = dir.path() / "long [long].mp3";
      std::vector<pid_t> tree;
      test_support::wait_until(
          [&] {
            tree = test_support::descendants_of(probe.pid());
            return is_converting(tree, mp3) || probe.wait_for(0ms);
          },
          60s, 20ms);
      ASSERT_TRUE(is_converting(tree, mp3))
          << "status " << probe.wait_for(0ms).value_or(-1) << "; " << probe.out() << probe.err();
      const auto program = std::find_if(tree.begin(), tree.end(), [](pid_t pid) {
        return test_support::process_name(pid) == "engine_probe";
      });
      const pid_t program_pid = program == tree.end() ? probe.pid() : *program;

      if (c.target == Target::first_process) {
        kill(probe.pid(), c.sig);
      } else if (c.target == Target::program_process) {
        kill(program_pid, c.sig);
      } else {
        std::ofstream(go) << "go\n";
      }
      ASSERT_EQ(probe.wait_for(20s), c.status) << probe.out() << probe.err();
      auto alive = [&] { return std::count_if(tree.begin(), tree.end(), test_support::is_alive); };
      test_support::wait_until([&] { return alive() == 0; }, 2s);
      EXPECT_EQ(alive(), 0) << living(tree);
      EXPECT_EQ(probe.out().find("finished"), std::string::npos);
    }
  }
}
