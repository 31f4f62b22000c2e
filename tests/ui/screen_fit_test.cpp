// The real window on common screens and scales: each case has a virtual
// display of its own at that size and dots per inch, with a panel that
// takes a strip at the bottom, as a desktop's task bar does.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "support/gui_harness.h"
#include "support/scenes.h"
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

int number(GuiHarness& gui, std::initializer_list<tk::Obj> words) {
  return std::stoi(gui.interp().call(words).text());
}

int option(GuiHarness& gui, const std::string& path, const char* name) {
  return number(gui, {path, "cget", name});
}

// Every widget of the window, depth first.
void collect(GuiHarness& gui, const std::string& path, std::vector<std::string>& out) {
  for (const std::string& child : gui.interp().call({"winfo", "children", path}).elements()) {
    out.push_back(child);
    collect(gui, child, out);
  }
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
  DownloaderApp& app = gui.app();
  test_support::show_scene(gui, scene);

  const int left = gui.pixels("rootx", app.root);
  const int top = gui.pixels("rooty", app.root);
  const int right = left + gui.pixels("width", app.root);
  const int bottom = top + gui.pixels("height", app.root);
  EXPECT_GE(left, 0);
  EXPECT_GE(top, 0);
  EXPECT_LE(right, screen.width);
  EXPECT_LE(bottom, screen.height - panel);

  std::vector<std::string> widgets;
  collect(gui, ".", widgets);
  for (const std::string& path : widgets) {
    const std::string kind = gui.interp().call({"winfo", "class", path}).text();
    if (kind == "Frame" || kind == "Toplevel") {
      continue;
    }
    SCOPED_TRACE(path);
    tk::Widget widget(gui.interp(), path);
    const int x = gui.pixels("rootx", widget), y = gui.pixels("rooty", widget);
    const int width = gui.pixels("width", widget), height = gui.pixels("height", widget);
    EXPECT_EQ(gui.interp().call({"winfo", "viewable", path}).text(), "1");
    EXPECT_GE(x, left);
    EXPECT_GE(y, top);
    EXPECT_LE(x + width, right);
    EXPECT_LE(y + height, bottom);
    if (path == app.log_box.path()) {
      const int inset = 2 * (option(gui, path, "-pady") + option(gui, path, "-highlightthickness") +
                             option(gui, path, "-borderwidth"));
      const int line = number(gui, {"font", "metrics", widget.cget("-font"), "-linespace"});
      EXPECT_GE(height - inset, 3 * line);
      continue;
    }
    // The packer squeezes a widget that does not get what it asks for, and
    // then cuts its text.
    EXPECT_GE(height, gui.pixels("reqheight", widget));
    if (kind != "Label" && kind != "Button") {
      EXPECT_GE(width, gui.pixels("reqwidth", widget));
      continue;
    }
    const int inset = 2 * (option(gui, path, "-borderwidth") +
                           option(gui, path, "-highlightthickness") + option(gui, path, "-padx"));
    const int wrap = option(gui, path, "-wraplength");
    if (wrap > 0) {
      EXPECT_LE(wrap, width - inset);
      continue;
    }
    for (const std::string& text_line :
         gui.interp().call({"split", widget.cget("-text"), "\n"}).elements()) {
      EXPECT_LE(number(gui, {"font", "measure", widget.cget("-font"), text_line}), width - inset)
          << text_line;
    }
  }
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
