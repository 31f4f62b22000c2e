// The real program, started as users start it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/work_folder.h"
#include "support/child.h"
#include "support/fixture_site.h"
#include "support/gui_harness.h"
#include "support/processes.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "support/x11_windows.h"

using test_support::Child;
using namespace std::chrono_literals;

TEST(Program, WithoutADisplayExplainsWhyAndExitsWithStatusOne) {
  Child child({LUMARIK_EXE}, {{"DISPLAY", std::nullopt}});
  ASSERT_EQ(child.wait_for(20s), 1);
  EXPECT_NE(child.err().find("Lumarik: cannot open the window: "), std::string::npos)
      << child.err();
  EXPECT_EQ(child.out(), "");
}

namespace {

// The program's window once it shows, or absent when the program ended or
// 20 s passed first.
std::optional<unsigned long> wait_for_window(Child& program, const char* display = nullptr) {
  std::optional<unsigned long> window;
  test_support::wait_until(
      [&] {
        window = test_support::find_window_of_class("Lumarik", display);
        if (window && !test_support::is_viewable(*window, display)) {
          window.reset();
        }
        return window || program.wait_for(0ms);
      },
      20s, 20ms);
  return window;
}

}  // namespace

TEST(Program, OpensItsWindowAndEndsAtOnceWhenItIsClosed) {
  Child child({LUMARIK_EXE});
  const std::optional<unsigned long> window = wait_for_window(child);
  ASSERT_TRUE(window) << "no window; " << child.err();
  test_support::request_close(*window);
  EXPECT_EQ(child.wait_for(10s), 0);
  EXPECT_EQ(child.out(), "");
  EXPECT_EQ(child.err(), "");
}

namespace {

// The signals that `pid` ignores, from /proc/PID/status.
unsigned long long ignored_signals(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigIgn:", 0) == 0) {
      return std::stoull(line.substr(7), nullptr, 16);
    }
  }
  return 0;
}

}  // namespace

// A signal that the program was started with ignored stays ignored: by the
// process that was started (the guardian) and by the window's process, so
// that `nohup lumarik &` outlives its terminal and a script's background
// `lumarik &` outlives a Ctrl+C. A signal it was not started with ignored
// still ends it.
TEST(Program, SignalsItWasStartedWithIgnoredStayIgnored) {
  struct Case {
    const char* how;
    std::vector<std::string> argv;
    std::vector<int> ignored;
  };
  const std::vector<Case> cases{
      {"nohup", {"/usr/bin/nohup", LUMARIK_EXE}, {SIGHUP}},
      // What a shell that runs no job control does for a job it starts with &.
      {"a script's background job",
       {"/bin/sh", "-c", "trap '' INT QUIT; exec \"$0\"", LUMARIK_EXE},
       {SIGINT, SIGQUIT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // A display of its own, so that the window found is this program's and
    // no other test's.
    test_support::VirtualDisplay display;
    Child program(c.argv, {{"DISPLAY", display.name()}});
    ASSERT_TRUE(wait_for_window(program, display.name().c_str())) << program.err();
    // The window's process; the engine may be at work beside it, asked once
    // what it takes.
    std::vector<pid_t> below = test_support::descendants_of(program.pid());
    std::erase_if(below, [](pid_t pid) { return test_support::process_name(pid) != "lumarik"; });
    ASSERT_EQ(below.size(), 1u);
    for (int sig : c.ignored) {
      for (pid_t pid : {program.pid(), below[0]}) {
        EXPECT_TRUE(ignored_signals(pid) >> (sig - 1) & 1) << "signal " << sig << ", pid " << pid;
        kill(pid, sig);
      }
    }
    // Signals of lower numbers are taken first: had one been taken, it would
    // have ended the program before this one.
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait_for(10s), 128 + SIGTERM) << program.err();
  }
}

namespace {

std::uintmax_t size_of(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

// The path of the widget named `name` somewhere below `parent`.
std::string find_widget(tk::Interp& interp, const std::string& parent, const std::string& name) {
  std::istringstream children(interp.call({"winfo", "children", parent}).text());
  std::string child;
  while (children >> child) {
    if (child.substr(child.rfind('.') + 1) == name) {
      return child;
    }
    if (std::string found = find_widget(interp, child, name); !found.empty()) {
      return found;
    }
  }
  return {};
}

// Whether a file of `extension` with something in it is in `folder` or
// below it (the engine works in a folder of the program's own inside it).
bool has_file_of(const std::filesystem::path& folder, const char* extension) {
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().extension() == extension && size_of(it->path()) > 0) {
      return true;
    }
  }
  return false;
}

// The names in `folder` other than the program's work folders, which a
// killed program leaves behind marked as partial.
std::vector<std::string> final_names(const std::filesystem::path& folder) {
  std::vector<std::string> names = test_support::file_names(folder);
  std::erase_if(names, [](const std::string& name) { return platform::is_work_folder_name(name); });
  return names;
}

}  // namespace

// Killed mid-download, the program gets no chance to clean up; the engine
// must go with it all the same.
TEST(Program, KilledMidDownloadLeavesNoEngineRunning) {
  test_support::FixtureSite site;
  // Where a user clicks: the same window, built here, tells.
  test_support::Point address_field, download_button;
  {
    test_support::GuiHarness gui;
    gui.update();
    address_field = gui.middle_of(gui.app().url_entry);
    download_button = gui.middle_of(gui.app().download_btn);
  }

  // A display of its own, so that no other test's window is in the way.
  test_support::VirtualDisplay display;
  test_support::TempDir home;
  Child program({LUMARIK_EXE}, {{"DISPLAY", display.name()}, {"HOME", home.path().string()}});
  const std::optional<unsigned long> window = wait_for_window(program, display.name().c_str());
  ASSERT_TRUE(window) << program.err();
  // Input sent the moment the window shows is sometimes lost (one run in
  // four or so here), and nothing outside the program tells when it takes
  // input: it gets a moment first.
  std::this_thread::sleep_for(300ms);

  test_support::click(*window, address_field.x, address_field.y, display.name().c_str());
  test_support::type_text(*window, site.url("/media/slow.mp4"), display.name().c_str());
  test_support::click(*window, download_button.x, download_button.y, display.name().c_str());

  const std::filesystem::path downloads = home.path() / "Downloads";
  test_support::wait_until([&] { return has_file_of(downloads, ".part") || program.wait_for(0ms); },
                           60s, 20ms);
  ASSERT_TRUE(has_file_of(downloads, ".part")) << "no download started; " << program.err();
  std::vector<pid_t> engine = test_support::descendants_of(program.pid());
  ASSERT_FALSE(engine.empty());

  kill(program.pid(), SIGKILL);
  ASSERT_EQ(program.wait_for(10s), 128 + SIGKILL);
  auto alive = [&] { return std::count_if(engine.begin(), engine.end(), test_support::is_alive); };
  test_support::wait_until([&] { return alive() == 0; }, 2s);
  EXPECT_EQ(alive(), 0);
}

// However the program ends while ffmpeg converts, nothing it started is left:
// not yt-dlp, and not an ffmpeg that has left yt-dlp's process group and
// pipes (the program's own companion ffmpeg, which starts the real one in a
// session of its own).
TEST(Program, LeavesNothingRunningHoweverItEndsDuringAConversion) {
  test_support::FixtureSite site;
  test_support::Point address_field, audio_button, download_button;
  {
    test_support::GuiHarness gui;
    gui.update();
    address_field = gui.middle_of(gui.app().url_entry);
    audio_button = gui.middle_of(tk::Widget(gui.interp(), find_widget(gui.interp(), ".", "audio")));
    download_button = gui.middle_of(gui.app().download_btn);
  }
  test_support::TempDir program_folder;
  const std::filesystem::path lumarik = program_folder.path() / "lumarik";
  std::filesystem::copy_file(LUMARIK_EXE, lumarik);
  program_folder.write("ffmpeg",
                       "#!/bin/sh\nexec setsid /usr/bin/ffmpeg -nostdin \"$@\" 2>/dev/null\n",
                       std::filesystem::perms::owner_all);
  std::filesystem::create_symlink("/usr/bin/ffprobe", program_folder.path() / "ffprobe");

  enum class Ending { signal_to_program, signal_to_window_process, lost_display, window_destroyed };
  struct Case {
    const char* how;
    Ending ending;
    int sig;
    std::vector<int> statuses;  // how the program may end
  };
  const std::vector<Case> cases{
      {"SIGKILL", Ending::signal_to_program, SIGKILL, {128 + SIGKILL}},
      {"SIGTERM", Ending::signal_to_program, SIGTERM, {128 + SIGTERM}},
      // Xlib ends the process with status 1 when the display goes.
      {"lost display", Ending::lost_display, 0, {1}},
      // Another client destroys the window: the toolkit ends as when it is
      // closed, or Xlib ends the process on an X error about the window gone.
      {"window destroyed from outside", Ending::window_destroyed, 0, {0, 1}},
      {"SIGKILL to the window's process",
       Ending::signal_to_window_process,
       SIGKILL,
       {128 + SIGKILL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    test_support::VirtualDisplay display;
    test_support::TempDir home;
    Child program({lumarik.string()},
                  {{"DISPLAY", display.name()}, {"HOME", home.path().string()}});
    const std::optional<unsigned long> window = wait_for_window(program, display.name().c_str());
    ASSERT_TRUE(window) << program.err();
    std::this_thread::sleep_for(300ms);  // as above: the window takes input a moment after it shows

    const std::filesystem::path downloads = home.path() / "Downloads";
    auto converting = [&](const std::vector<pid_t>& tree) {
      return has_file_of(downloads, ".mp3") && std::any_of(tree.begin(), tree.end(), [](pid_t pid) {
               return test_support::process_name(pid) == "ffmpeg" &&
                      test_support::process_arguments(pid).find("libmp3lame") != std::string::npos;
             });
    };
    std::vector<pid_t> tree;
    const char* on = display.name().c_str();
    test_support::click(*window, audio_button.x, audio_button.y, on);
    test_support::click(*window, address_field.x, address_field.y, on);
    test_support::type_text(*window, site.url("/media/long.ogg"), on);
    test_support::click(*window, download_button.x, download_button.y, on);
    test_support::wait_until(
        [&] {
          tree = test_support::descendants_of(program.pid());
          return converting(tree) || program.wait_for(0ms);
        },
        60s, 20ms);
    ASSERT_TRUE(converting(tree)) << "no conversion; " << program.err();

    if (c.ending == Ending::lost_display) {
      display.end();
    } else if (c.ending == Ending::window_destroyed) {
      test_support::destroy_window(*window, on);
    } else {
      pid_t target = program.pid();
      if (c.ending == Ending::signal_to_window_process) {
        const auto found = std::find_if(tree.begin(), tree.end(), [](pid_t pid) {
          return test_support::process_name(pid) == "lumarik";
        });
        ASSERT_NE(found, tree.end());
        target = *found;
      }
      kill(target, c.sig);
    }
    const std::optional<int> status = program.wait_for(20s);
    ASSERT_TRUE(status && std::count(c.statuses.begin(), c.statuses.end(), *status))
        << status.value_or(-1) << "; " << program.err();
    auto alive = [&] { return std::count_if(tree.begin(), tree.end(), test_support::is_alive); };
    test_support::wait_until([&] { return alive() == 0; }, 2s);
    EXPECT_EQ(alive(), 0);
    // Nothing half made is left, under a final name or in the work folder:
    // a program that is killed has its guardian remove the folder, and one
    // whose guardian is killed removes it itself.
    EXPECT_EQ(final_names(downloads), std::vector<std::string>{});
    EXPECT_EQ(test_support::file_names(downloads), std::vector<std::string>{});
  }
}
