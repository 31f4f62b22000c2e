// The real window on common screens and scales: each case has a virtual
// display of its own at that size and dots per inch, with a panel that
// takes a strip at the bottom, as a desktop's task bar does. On each the
// window shows everything with text no smaller than 0.9 of its size there.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "support/gui_harness.h"
#include "support/scenes.h"
#include "support/window_checks.h"
#include "support/x11_windows.h"

using test_support::GuiHarness;
using test_support::Scene;

namespace {

struct Screen {
  int width;
  int height;
  int dpi;
  // The least share of its size at that scale that the text keeps.
  double text_share = 0.9;
};

class ScreenFit : public ::testing::TestWithParam<std::tuple<Screen, Scene>> {};

// The window's measures at 96 dots per inch on a screen with room to spare.
const test_support::Measures& natural_measures() {
  static const test_support::Measures measures = [] {
    const test_support::VirtualDisplay& display = test_support::lasting_display("1600x1400", 96);
    test_support::set_work_area(0, 0, 1600, 1400, display.name().c_str());
    test_support::DisplayVariable variable(display.name());
    GuiHarness gui;
    return test_support::measures_of(gui);
  }();
  return measures;
}

}  // namespace

TEST_P(ScreenFit, ShowsEveryControlTheStatusAndThreeLogLinesAndCutsNoText) {
  const auto [screen, scene] = GetParam();
  const test_support::VirtualDisplay& display = test_support::lasting_display(
      std::to_string(screen.width) + "x" + std::to_string(screen.height), screen.dpi);
  const int panel = 40 * screen.dpi / 96;
  test_support::set_work_area(0, 0, screen.width, screen.height - panel, display.name().c_str());
  test_support::DisplayVariable variable(display.name());

  GuiHarness gui;
  test_support::show_scene(gui, scene);

  // Without a window manager the window has no frame: its content is all of it.
  test_support::expect_window_shows_everything(gui, {0, 0, screen.width, screen.height - panel});
  test_support::expect_readable(gui, natural_measures(), screen.dpi / 96.0, screen.text_share);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ScreenFit,
    ::testing::Combine(::testing::Values(Screen{1366, 768, 96}, Screen{1366, 768, 144},
                                         Screen{1366, 768, 192}, Screen{1280, 720, 96},
                                         Screen{1280, 720, 144},
                                         // As small as 640x360 at a scale of 1: the text
                                         // takes an eighth less.
                                         Screen{1280, 720, 192, 0.85}, Screen{1920, 1080, 96},
                                         Screen{1920, 1080, 144}, Screen{1920, 1080, 192},
                                         Screen{1024, 600, 96}),
                       ::testing::Values(Scene::empty, Scene::downloading, Scene::long_preview,
                                         Scene::wordy_preview)),
    [](const auto& info) {
      const Screen& screen = std::get<0>(info.param);
      return std::to_string(screen.width) + "x" + std::to_string(screen.height) + "_" +
             std::to_string(screen.dpi) + "dpi_" +
             test_support::scene_name(std::get<1>(info.param));
    });
