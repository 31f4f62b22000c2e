// The real program, started as users start it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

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

bool has_partial_file(const std::filesystem::path& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".part" && entry.file_size(error) > 0) {
      return true;
    }
  }
  return false;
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
  test_support::wait_until([&] { return has_partial_file(downloads) || program.wait_for(0ms); },
                           60s, 20ms);
  ASSERT_TRUE(has_partial_file(downloads)) << "no download started; " << program.err();
  std::vector<pid_t> engine = test_support::descendants_of(program.pid());
  ASSERT_FALSE(engine.empty());

  kill(program.pid(), SIGKILL);
  ASSERT_EQ(program.wait_for(10s), 128 + SIGKILL);
  auto alive = [&] { return std::count_if(engine.begin(), engine.end(), test_support::is_alive); };
  test_support::wait_until([&] { return alive() == 0; }, 2s);
  EXPECT_EQ(alive(), 0);
}
