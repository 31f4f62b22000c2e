// Keyboard use of the real window: where the focus goes, that it can be
// seen, and the keys of the two entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "support/gui_harness.h"
#include "support/lone_window.h"
#include "support/window_checks.h"
#include "support/x11_windows.h"

using test_support::GuiHarness;

namespace {

// The focus test reads the screen, so its window must be alone on a display.
using FocusTest = test_support::LoneWindowTest;

}  // namespace

TEST_F(FocusTest, TheFocusStartsInTheUrlFieldAndGoesDownTheFormInOrder) {
  DownloaderApp& app = gui().app();
  EXPECT_EQ(gui().interp().call({"focus", "-lastfor", "."}).text(), app.url_entry.path());

  const std::vector<std::string> expected{
      app.url_entry.path(),
      app.fetch_btn.path(),
      ".outer.opt_panel.row1.video",
      ".outer.opt_panel.row1.audio",
      app.quality_combo.path(),
      ".outer.opt_panel.row2.playlist",
      ".outer.opt_panel.row3.cookies",
      app.cookie_combo.path(),
      ".outer.save_panel.save_row.folder_entry",
      ".outer.save_panel.save_row.browse_btn",
      // PAUSE and CANCEL are disabled until a download runs; the log is
      // read-only but takes the focus, to be scrolled and copied from.
      app.download_btn.path(),
      app.log_box.path(),
      app.url_entry.path(),
  };
  std::vector<std::string> order{app.url_entry.path()};
  while (order.size() < expected.size()) {
    order.push_back(gui().interp().call({"tk_focusNext", order.back()}).text());
  }
  EXPECT_EQ(order, expected);
}

// Each control that takes the focus shows it: a ring (or rim) appears that
// stands out at least 3:1 from the colour behind the control and is not
// lost against the control's own face (a red ring around a red button is).
TEST_F(FocusTest, EveryControlShowsItsFocusInAColourThatStandsOut) {
  DownloaderApp& app = gui().app();
  app.pause_btn.configure({"-state", "normal"});
  app.cancel_btn.configure({"-state", "normal"});
  gui().update();
  std::vector<std::string> controls;
  std::string path = app.url_entry.path();
  do {
    controls.push_back(path);
    path = gui().interp().call({"tk_focusNext", path}).text();
  } while (path != app.url_entry.path() && controls.size() < 30);
  ASSERT_EQ(controls.size(), 14u);

  for (const std::string& control : controls) {
    SCOPED_TRACE(control);
    tk::Widget widget(gui().interp(), control);
    const int x = gui().pixels("rootx", widget), y = gui().pixels("rooty", widget);
    const int width = gui().pixels("width", widget), height = gui().pixels("height", widget);
    // Away from the control, then on it.
    const std::string elsewhere =
        control == app.url_entry.path() ? app.fetch_btn.path() : app.url_entry.path();
    gui().interp().call({"focus", "-force", elsewhere});
    gui().update();
    const std::vector<unsigned long> before = test_support::screen_pixels(x, y, width, height);
    gui().interp().call({"focus", "-force", control});
    gui().update();
    ASSERT_EQ(gui().interp().call({"focus"}).text(), control);
    const std::vector<unsigned long> after = test_support::screen_pixels(x, y, width, height);

    const std::string parent = gui().interp().call({"winfo", "parent", control}).text();
    const std::vector<std::string> rgb =
        gui()
            .interp()
            .call({"winfo", "rgb", control, gui().interp().call({parent, "cget", "-background"})})
            .elements();
    const unsigned long behind = ((std::stoul(rgb[0]) >> 8) << 16) |
                                 ((std::stoul(rgb[1]) >> 8) << 8) | (std::stoul(rgb[2]) >> 8);
    // The control's own face: its commonest colour, unfocused.
    std::map<unsigned long, int> counts;
    for (unsigned long colour : before) {
      ++counts[colour];
    }
    const unsigned long face =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
          return a.second < b.second;
        })->first;
    int standing_out = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (after[i] != before[i] && test_support::contrast(after[i], behind) >= 3.0 &&
          test_support::contrast(after[i], face) >= 1.5) {
        ++standing_out;
      }
    }
    // A ring, not just an insertion cursor: a quarter of the outline at least.
    EXPECT_GE(standing_out, (width + height) / 2);
  }
}

TEST_F(FocusTest, CtrlASelectsAllInBothEntriesAndAPasteThenReplacesIt) {
  DownloaderApp& app = gui().app();
  tk::Widget folder(gui().interp(), ".outer.save_panel.save_row.folder_entry");
  gui().type_address("https://example.com/watch?v=old");
  for (const tk::Widget& entry : {app.url_entry, folder}) {
    SCOPED_TRACE(entry.path());
    gui().interp().call({"focus", "-force", entry.path()});
    entry.call({"icursor", 3});
    gui().update();
    gui().interp().call({"event", "generate", entry.path(), "<Control-a>"});
    gui().update();
    ASSERT_EQ(entry.call({"selection", "present"}).text(), "1");
    EXPECT_EQ(entry.call({"index", "sel.first"}).text(), "0");
    EXPECT_EQ(entry.call({"index", "sel.last"}).text(), entry.call({"index", "end"}).text());

    gui().interp().call({"clipboard", "clear"});
    gui().interp().call({"clipboard", "append", "/pasted/in place"});
    gui().interp().call({"event", "generate", entry.path(), "<<Paste>>"});
    gui().update();
    EXPECT_EQ(entry.call({"get"}).text(), "/pasted/in place");
  }
  EXPECT_EQ(app.output_dir.text(), "/pasted/in place");
}

// A panel's border is a border, not a focus ring: it keeps its colour while
// a field inside the panel has the focus.
TEST_F(FocusTest, APanelKeepsItsBorderWhileAFieldInsideHasTheFocus) {
  DownloaderApp& app = gui().app();
  for (const char* path : {".outer.url_panel", ".outer.save_panel"}) {
    SCOPED_TRACE(path);
    tk::Widget panel(gui().interp(), path);
    const std::string field = gui().interp().call({"tk_focusNext", path}).text();
    const int x = gui().pixels("rootx", panel), y = gui().pixels("rooty", panel);
    const int width = gui().pixels("width", panel);
    gui().interp().call({"focus", "-force", app.download_btn.path()});
    gui().update();
    const std::vector<unsigned long> before = test_support::screen_pixels(x, y, width, 1);
    gui().interp().call({"focus", "-force", field});
    gui().update();
    ASSERT_EQ(gui().interp().call({"focus"}).text(), field);
    EXPECT_EQ(test_support::screen_pixels(x, y, width, 1), before);
  }
}
