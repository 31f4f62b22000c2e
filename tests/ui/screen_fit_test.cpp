// The real window on common screens and scales: each case has a virtual
// display of its own at that size and dots per inch, with a panel that
// takes a strip at the bottom, as a desktop's task bar does.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "platform/image.h"
#include "support/gui_harness.h"
#include "support/pictures.h"
#include "support/x11_windows.h"

using test_support::GuiHarness;

namespace {

struct Screen {
  int width;
  int height;
  int dpi;
};

enum class Scene { empty, downloading, long_preview };

const char* scene_name(Scene scene) {
  switch (scene) {
    case Scene::empty:
      return "Empty";
    case Scene::downloading:
      return "Downloading";
    case Scene::long_preview:
      return "LongPreview";
  }
  return "";
}

// The window as a download run leaves it while paused, with the widest
// texts that the buttons and the status line take.
void show_download(GuiHarness& gui) {
  DownloaderApp& app = gui.app();
  app.download_btn.configure({"-state", "disabled", "-text", "DOWNLOADING..."});
  app.pause_btn.configure({"-state", "normal"});
  app.cancel_btn.configure({"-state", "normal"});
  app.update_progress(57.3, "12.34MiB/s");
  app.toggle_pause();
  for (const char* line :
       {"Found: A video", "Download finished, post-processing...",
        "ERROR: a failure whose text is long enough to wrap over more than one line of the log"}) {
    app.log(line);
  }
}

// A title as long as the site allows (100 characters) and a long uploader,
// beside a picture fitted, as the lookup worker fits it, to the box at the
// window's scale.
void show_long_preview(GuiHarness& gui) {
  tk::Widget box(gui.interp(), ".outer.preview_panel.preview_inner.thumb_box");
  gui.app().show_preview(
      "An extraordinarily long video title that goes on and on about nothing much at all [4K HDR]",
      "A channel with a rather long name indeed", 3725.0,
      platform::decode_fitted(test_support::solid_picture(1280, 720, ".png", {40, 90, 200}),
                              gui.pixels("reqwidth", box), gui.pixels("reqheight", box)));
}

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
  if (scene == Scene::downloading) {
    show_download(gui);
  } else if (scene == Scene::long_preview) {
    show_long_preview(gui);
  }
  gui.update();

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
      return std::to_string(screen.width) + "x" + std::to_string(screen.height) + "At" +
             std::to_string(screen.dpi) + "Dpi" + scene_name(std::get<1>(info.param));
    });
