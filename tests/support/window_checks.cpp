#include "support/window_checks.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace test_support {
namespace {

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

double luminance(unsigned long colour) {
  auto channel = [](unsigned long value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel((colour >> 16) & 0xff) + 0.7152 * channel((colour >> 8) & 0xff) +
         0.0722 * channel(colour & 0xff);
}

}  // namespace

double contrast(unsigned long a, unsigned long b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

unsigned long colour_of(GuiHarness& gui, const std::string& widget, const std::string& colour) {
  const std::vector<std::string> rgb =
      gui.interp().call({"winfo", "rgb", widget, colour}).elements();
  return ((std::stoul(rgb[0]) >> 8) << 16) | ((std::stoul(rgb[1]) >> 8) << 8) |
         (std::stoul(rgb[2]) >> 8);
}

void expect_window_shows_everything(GuiHarness& gui, Area area) {
  DownloaderApp& app = gui.app();
  const int left = gui.pixels("rootx", app.root);
  const int top = gui.pixels("rooty", app.root);
  const int right = left + gui.pixels("width", app.root);
  const int bottom = top + gui.pixels("height", app.root);
  EXPECT_GE(left, area.left);
  EXPECT_GE(top, area.top);
  EXPECT_LE(right, area.left + area.width);
  EXPECT_LE(bottom, area.top + area.height);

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

}  // namespace test_support
