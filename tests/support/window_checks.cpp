#include "support/window_checks.h"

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

}  // namespace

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
