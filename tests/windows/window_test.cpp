// The real window on Windows (or wine), with a fake engine: a download run
// goes through "Found: ", progress, a pause that holds the engine, a cancel
// that ends it, and a run to success.
#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/availability.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "support/gui_harness.h"
#include "support/processes.h"
#include "support/scenes.h"
#include "support/window_checks.h"
#include "ui/downloader_app.h"
#include "ui/tk/interp.h"
#include "windows/fake_engine_state.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class WindowsWindow : public test_support::WindowTest {
 protected:
  void SetUp() override {
    // Names beyond the system's code page, for the program and the folder:
    // both must reach the engine as they are. The output folder is made by
    // the run.
    folder_ = fs::temp_directory_path() /
              (L"lumarik-window-test-" + std::to_wstring(GetCurrentProcessId()) + L" \u52d5\u753b");
    output_ = folder_ / L"V\u00eddeos \u00e9t\u00e9";
    tools_ = folder_ / L"J\u00f6rg's tools";
    const fs::path& tools = tools_;
    fs::create_directories(tools);
    fs::copy_file(platform::program_file().parent_path() / "fake_engine.exe",
                  tools / "fake_engine.exe");
    // A run that lasts a minute, until it is cancelled.
    set_fake_engine_reports(tools, 1200);
    app::Startup startup = test_support::all_available(platform::program_file().parent_path());
    startup.engine = tools / "fake_engine.exe";
    open_window(std::move(startup));
    app().output_dir.set(platform::utf8_of(output_));
  }
  void TearDown() override {
    WindowTest::TearDown();
    std::error_code error;
    fs::remove_all(folder_, error);
  }

  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    return gui->pump_until(done, timeout);
  }
  std::string log_text() { return gui->log_text(); }
  std::string status() { return app().progress_label.cget("-text"); }
  FakeEngineState engine_state() { return fake_engine_state(output_); }
  void start() {
    gui->type_address("https://example.com/watch?v=fake");
    gui->invoke(app().download_btn);
  }

  fs::path folder_;
  fs::path output_;
  fs::path tools_;
};

}  // namespace

// The icon.ico beside the program is the window's icon, in the title bar and
// the task bar.
TEST_F(WindowsWindow, TakesItsIconFromTheIcoFileBesideTheProgram) {
  ASSERT_TRUE(fs::exists(platform::program_file().parent_path() / "icon.ico"));
  const auto inner = reinterpret_cast<HWND>(
      std::stoull(gui->interp().call({"winfo", "id", "."}).text(), nullptr, 0));
  const HWND frame = GetAncestor(inner, GA_ROOT);
  ASSERT_NE(frame, nullptr);
  EXPECT_NE(SendMessageW(frame, WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(SendMessageW(frame, WM_GETICON, ICON_SMALL, 0), 0);
}

TEST_F(WindowsWindow, ARunIsFoundProgressesPausesCancelsAndSucceeds) {
  start();
  ASSERT_TRUE(pump_until([&] { return engine_state().report >= 5; })) << log_text();
  EXPECT_NE(log_text().find("Found: Fake Clip"), std::string::npos) << log_text();
  // The speed is the window's own measure of the bytes (about a mebibyte a
  // second, less where the fake's sleeps run long).
  ASSERT_TRUE(pump_until([&] {
    const std::string line = status();
    return line.find("%   ") != std::string::npos && line.find("iB/s") != std::string::npos;
  })) << status();

  // PAUSE holds the engine: its reports stop until RESUME.
  app().pause_btn.call({"invoke"});
  // The hold takes the next report and a short grace; a busy machine gets time.
  pump_until([] { return false; }, 1000ms);
  const int held_at = engine_state().report;
  pump_until([] { return false; }, 600ms);
  EXPECT_EQ(engine_state().report, held_at);
  EXPECT_EQ(status(), "Paused");
  app().pause_btn.call({"invoke"});
  EXPECT_TRUE(pump_until([&] { return engine_state().report > held_at; }));

  // CANCEL ends the engine's process and the run.
  const unsigned long engine = engine_state().pid;
  app().cancel_btn.call({"invoke"});
  ASSERT_TRUE(pump_until([&] { return status() == "Cancelled"; })) << log_text();
  EXPECT_TRUE(pump_until([&] { return !test_support::is_alive(engine); }, 2s));
  EXPECT_NE(log_text().find("Download cancelled by user."), std::string::npos);

  // A second run, of three seconds, goes to the end.
  ASSERT_TRUE(pump_until([&] { return app().download_btn.cget("-state") != "disabled"; }));
  set_fake_engine_reports(tools_, 60);
  start();
  ASSERT_TRUE(pump_until([&] { return status() == "Done"; }, 30s)) << log_text();
  EXPECT_TRUE(fs::exists(output_ / "clip.mp4"));
  ASSERT_FALSE(gui->message_boxes.empty());
}

// A move to a monitor of another scale lays the window out at that scale,
// and a move back restores the first layout.
TEST(WindowsScale, AMoveToAMonitorOfAnotherScaleLaysTheWindowOutAnew) {
  test_support::GuiHarness gui;
  DownloaderApp& app = gui.app();
  tk::Widget box(gui.interp(), ".outer.preview_panel.preview_inner.thumb_box");
  const auto inner = reinterpret_cast<HWND>(
      std::stoull(gui.interp().call({"winfo", "id", "."}).text(), nullptr, 0));
  const HWND frame = GetAncestor(inner, GA_ROOT);
  ASSERT_NE(frame, nullptr);
  auto move_to_monitor_of = [&](int dpi) {
    RECT suggested{0, 0, 100, 100};
    SendMessageW(frame, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    gui.update();
  };
  auto font_pixels = [&] {
    return gui.interp().call({"lindex", app.url_entry.cget("-font"), 1}).text();
  };
  EXPECT_EQ(gui.pixels("width", app.root), 640);
  EXPECT_EQ(font_pixels(), "-13");

  move_to_monitor_of(144);
  // At least 640 at the new scale; wider where its fonts ask for more.
  EXPECT_GE(gui.pixels("width", app.root), 960);
  EXPECT_EQ(gui.pixels("width", box), 330);
  EXPECT_EQ(gui.pixels("height", box), 186);
  EXPECT_EQ(font_pixels(), "-20");

  move_to_monitor_of(96);
  EXPECT_EQ(gui.pixels("width", app.root), 640);
  EXPECT_EQ(gui.pixels("width", box), 220);
  EXPECT_EQ(font_pixels(), "-13");
}

// On the screen and at the scale of this run (scripts/windows-test.sh runs
// this test again on 1366x768, 1280x720, 1920x1080 and 1024x600 screens at 100, 150
// and 200 %), the window lies inside the work area, and so do every
// control, the status line and three lines of log; no text is cut.
TEST(WindowsScreens, ShowEveryControlTheStatusAndThreeLogLinesAndCutNoText) {
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  for (test_support::Scene scene :
       {test_support::Scene::empty, test_support::Scene::downloading,
        test_support::Scene::long_preview, test_support::Scene::wordy_preview}) {
    SCOPED_TRACE(test_support::scene_name(scene));
    test_support::GuiHarness gui;
    test_support::show_scene(gui, scene);
    const auto inner = reinterpret_cast<HWND>(
        std::stoull(gui.interp().call({"winfo", "id", "."}).text(), nullptr, 0));
    RECT frame{};
    ASSERT_TRUE(GetWindowRect(GetAncestor(inner, GA_ROOT), &frame));
    EXPECT_GE(frame.left, work.left);
    EXPECT_GE(frame.top, work.top);
    EXPECT_LE(frame.right, work.right);
    EXPECT_LE(frame.bottom, work.bottom);
    test_support::expect_window_shows_everything(
        gui, {work.left, work.top, work.right - work.left, work.bottom - work.top});
  }
}
