// The real window on common screens and scales: each case has a virtual
// display of its own at that size and dots per inch, with a panel that
// takes a strip at the bottom, as a desktop's task bar does.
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
};

class ScreenFit : public ::testing::TestWithParam<std::tuple<Screen, Scene>> {};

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
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ScreenFit,
    ::testing::Combine(::testing::Values(Screen{1366, 768, 96}, Screen{1366, 768, 144},
                                         Screen{1366, 768, 192}, Screen{1280, 720, 96},
                                         Screen{1280, 720, 144}, Screen{1280, 720, 192},
                                         Screen{1920, 1080, 96}, Screen{1920, 1080, 144},
                                         Screen{1920, 1080, 192}),
                       ::testing::Values(Scene::empty, Scene::downloading, Scene::long_preview)),
    [](const auto& info) {
      const Screen& screen = std::get<0>(info.param);
      return std::to_string(screen.width) + "x" + std::to_string(screen.height) + "_" +
             std::to_string(screen.dpi) + "dpi_" +
             test_support::scene_name(std::get<1>(info.param));
    });
