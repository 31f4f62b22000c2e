// No process that the engine starts outlives the program, however it ends.
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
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

namespace {

// Holds `pid` as a debugger does (PTRACE_SEIZE, which lets it run on): once
// it is killed, it stays until its tracer, this test, has seen it die, and
// its parent cannot reap it meanwhile. A process of the tree that will not
// go, however often the guardian sends SIGKILL.
class Held {
 public:
  explicit Held(pid_t pid) : pid_(pid) {
    attached_ = ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) == 0;
  }
  ~Held() {
    if (attached_) {
      let_go();
    }
  }
  bool attached() const { return attached_; }
  // Kills it and sees it die, which lets its parent reap it.
  void let_go() {
    kill(pid_, SIGKILL);
    int raw = 0;
    while (waitpid(pid_, &raw, __WALL) == pid_ && !WIFEXITED(raw) && !WIFSIGNALED(raw)) {
    }
    attached_ = false;
  }

 private:
  pid_t pid_;
  bool attached_ = false;
};

}  // namespace

// Asked to end while a process of the tree will not die, the guardian ends
// all the same: after a moment once asked, at once when asked again, and
// when asked while it waits on that process after the program has ended.
TEST(ProgramEnd, TheGuardianEndsWhenAskedThoughAProcessOfTheTreeWillNotDie) {
  test_support::FixtureSite site;
  const std::string engine = platform::find_program_on_path("yt-dlp").value().string();
  struct Case {
    const char* how;
    const char* held;    // the command name of the process held
    bool program_exits;  // the program ends first, as when its window closes
    std::vector<int> signals;
    int status;
  };
  const std::vector<Case> cases{
      {"the program held, SIGTERM", "engine_probe", false, {SIGTERM}, 128 + SIGTERM},
      {"the program held, SIGTERM then SIGINT",
       "engine_probe",
       false,
       {SIGTERM, SIGINT},
       128 + SIGTERM},
      {"the engine held, SIGINT", "yt-dlp", false, {SIGINT}, 128 + SIGINT},
      {"the engine held after the program ended, SIGTERM",
       "yt-dlp",
       true,
       {SIGTERM},
       128 + SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    test_support::TempDir dir;
    const std::string go = (dir.path() / "go").string();
    Child probe({ENGINE_PROBE_EXE, engine, site.url("/media/long.ogg"), dir.path().string(), go,
                 c.program_exits ? "exit" : "wait", "audio"});
    pid_t held = -1;
    std::vector<pid_t> tree;
    test_support::wait_until(
        [&] {
          tree = test_support::descendants_of(probe.pid());
          for (pid_t pid : tree) {
            if (test_support::process_name(pid) == c.held) {
              held = pid;
            }
          }
          return held > 0 || probe.wait_for(0ms);
        },
        60s, 20ms);
    ASSERT_GT(held, 0) << probe.out() << probe.err();
    Held holder(held);
    ASSERT_TRUE(holder.attached()) << std::strerror(errno);
    if (c.program_exits) {
      std::ofstream(go) << "go\n";
      const pid_t program = *std::find_if(tree.begin(), tree.end(), [](pid_t pid) {
        return test_support::process_name(pid) == "engine_probe";
      });
      // The guardian now waits on the engine, which it cannot reap.
      test_support::wait_until([&] { return !test_support::is_alive(program); }, 20s);
      ASSERT_FALSE(test_support::is_alive(program));
      ASSERT_FALSE(probe.wait_for(200ms)) << "the guardian did not wait on the engine";
    }
    for (std::size_t i = 0; i < c.signals.size(); ++i) {
      if (i > 0) {  // asked again once the first has been taken
        test_support::wait_until([&] { return !test_support::is_alive(held); }, 10s);
      }
      kill(probe.pid(), c.signals[i]);
    }
    EXPECT_EQ(probe.wait_for(20s), c.status) << probe.out() << probe.err();
    holder.let_go();
    test_support::wait_until(
        [&] { return std::none_of(tree.begin(), tree.end(), test_support::is_alive); }, 5s);
    EXPECT_EQ(living(tree), "");
  }
}
