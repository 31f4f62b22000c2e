// How the real window's states and boundaries look: what a user sees of a
// disabled button, a ticked box and the edges of fields, panels and rings,
// measured from the widgets' colours and from the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/gui_harness.h"
#include "support/window_checks.h"
#include "support/x11_windows.h"

using test_support::GuiHarness;

namespace {

// These tests read the screen, so their window must be alone on a display.
class LookTest : public ::testing::Test {
 protected:
  void open(app::Startup startup = test_support::all_available()) {
    gui_.reset();
    variable_ = std::make_unique<test_support::DisplayVariable>(
        test_support::lasting_display("1280x1024", 96).name());
    gui_ = std::make_unique<GuiHarness>(std::move(startup));
    gui_->update();
  }
  void SetUp() override { open(); }
  void TearDown() override {
    gui_.reset();
    variable_.reset();
  }
  GuiHarness& gui() { return *gui_; }
  std::string cget(const std::string& path, const char* option) {
    return gui().interp().call({path, "cget", option}).text();
  }
  std::string style(const char* name, const char* option, const char* state = "") {
    return gui()
        .interp()
        .call({"ttk::style", "lookup", name, option, *state ? tk::Obj::list({state}) : tk::Obj()})
        .text();
  }
  unsigned long colour(const std::string& value) {
    return test_support::colour_of(gui(), ".", value);
  }
  // The screen's pixels of `widget`, row by row.
  std::vector<unsigned long> pixels_of(const tk::Widget& widget) {
    gui().update();
    return test_support::screen_pixels(gui().pixels("rootx", widget), gui().pixels("rooty", widget),
                                       gui().pixels("width", widget),
                                       gui().pixels("height", widget));
  }

  std::unique_ptr<test_support::DisplayVariable> variable_;
  std::unique_ptr<GuiHarness> gui_;
};

}  // namespace

// Each boundary that makes a control out, and each focus ring, against
// what it sits on: 3:1 at least, as WCAG asks of non-text contrast.
TEST_F(LookTest, BoundariesAndFocusRingsStandOutThreeToOneFromWhatTheySitOn) {
  DownloaderApp& app = gui().app();
  const std::string url = app.url_entry.path();
  const std::string folder = ".outer.save_panel.save_row.folder_entry";
  const std::string window = cget(".outer", "-background");
  const std::string panel = cget(".outer.url_panel", "-background");
  struct Pair {
    std::string what;
    std::string colour;
    std::string against;
  };
  std::vector<Pair> pairs{
      {"address field's border, on the panel", cget(url, "-highlightbackground"), panel},
      {"address field's border, on the field", cget(url, "-highlightbackground"),
       cget(url, "-background")},
      {"address field's focus ring, on the panel", cget(url, "-highlightcolor"), panel},
      {"folder field's border, on the panel", cget(folder, "-highlightbackground"), panel},
      {"folder field's border, on the field", cget(folder, "-highlightbackground"),
       cget(folder, "-background")},
      {"list's border, on the panel", style("Dark.TCombobox", "-bordercolor"), panel},
      {"list's border, on the field", style("Dark.TCombobox", "-bordercolor"),
       style("Dark.TCombobox", "-fieldbackground", "readonly")},
      {"list's focused border, on the panel", style("Dark.TCombobox", "-bordercolor", "focus"),
       panel},
      {"radio button's rim, on the panel", style("Dark.TRadiobutton", "-upperbordercolor"), panel},
      {"progress trough's rim, on the window",
       style("Dark.Horizontal.TProgressbar", "-bordercolor"), window},
      {"progress bar, in its trough", style("Dark.Horizontal.TProgressbar", "-background"),
       style("Dark.Horizontal.TProgressbar", "-troughcolor")},
  };
  for (const char* name : {"url_panel", "preview_panel", "opt_panel", "save_panel", "log_panel"}) {
    const std::string path = std::string(".outer.") + name;
    pairs.push_back(
        {path + "'s border, on the window", cget(path, "-highlightbackground"), window});
  }
  for (const tk::Widget& button :
       {app.fetch_btn, app.download_btn, app.pause_btn, app.cancel_btn,
        tk::Widget(gui().interp(), ".outer.save_panel.save_row.browse_btn")}) {
    pairs.push_back({button.path() + "'s focus ring, on what is behind it",
                     button.cget("-highlightcolor"), button.cget("-highlightbackground")});
  }
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.what);
    EXPECT_GE(test_support::contrast(colour(pair.colour), colour(pair.against)), 3.0)
        << pair.what << ": " << pair.colour << " on " << pair.against;
  }
}

// The ring round a focused check box or radio button is solid: a dotted
// line of one pixel has half its pixels in the panel's colour.
TEST_F(LookTest, CheckBoxesAndRadioButtonsShowASolidRingInFocus) {
  const unsigned long panel = colour(cget(".outer.opt_panel", "-background"));
  for (const char* path : {".outer.opt_panel.row1.audio", ".outer.opt_panel.row2.playlist"}) {
    SCOPED_TRACE(path);
    tk::Widget control(gui().interp(), path);
    const int width = gui().pixels("width", control), height = gui().pixels("height", control);
    gui().interp().call({"focus", "-force", gui().app().url_entry.path()});
    const std::vector<unsigned long> before = pixels_of(control);
    gui().interp().call({"focus", "-force", path});
    const std::vector<unsigned long> after = pixels_of(control);
    // The ring's top edge: the first row where the focus changed pixels.
    int top = -1, left = width, right = -1;
    for (int y = 0; y < height && top < 0; ++y) {
      for (int x = 0; x < width; ++x) {
        if (after[y * width + x] != before[y * width + x]) {
          top = y;
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
    }
    ASSERT_GE(top, 0) << "the focus changes nothing";
    ASSERT_GT(right - left, width / 3) << "a ring round the label, not a mark";
    for (int x = left; x <= right; ++x) {
      EXPECT_GE(test_support::contrast(after[top * width + x], panel), 3.0) << "x " << x;
    }
  }
}

// A ticked box shows a check mark, which reads as "on"; a cross reads as
// "off" or as an error. The mark's long stroke rises to the upper right
// from a low point left of the middle; the upper left is clear.
TEST_F(LookTest, ATickedBoxShowsACheckMark) {
  DownloaderApp& app = gui().app();
  tk::Widget box(gui().interp(), ".outer.opt_panel.row2.playlist");
  const int width = gui().pixels("width", box);
  // The accent, as a selected radio button's disc has it.
  const unsigned long accent =
      colour(style("Dark.TRadiobutton", "-indicatorbackground", "selected"));
  auto light = [](unsigned long c) {
    return ((c >> 16) & 0xff) > 200 && ((c >> 8) & 0xff) > 200 && (c & 0xff) > 200;
  };
  // The indicator's square: the pixels of the accent's colour, left of the
  // label; the mark: the light pixels inside it.
  auto square_and_mark = [&](std::vector<int>& square, std::vector<std::pair<int, int>>& mark) {
    const std::vector<unsigned long> pixels = pixels_of(box);
    const bool find_square = square.empty();
    if (find_square) {
      square = {width, 1 << 20, -1, -1};
    }
    mark.clear();
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const int x = static_cast<int>(i) % width, y = static_cast<int>(i) / width;
      if (find_square && pixels[i] == accent && x < gui().pixels("height", box)) {
        square = {std::min(square[0], x), std::min(square[1], y), std::max(square[2], x),
                  std::max(square[3], y)};
      }
    }
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const int x = static_cast<int>(i) % width, y = static_cast<int>(i) / width;
      if (x >= square[0] && x <= square[2] && y >= square[1] && y <= square[3] &&
          (light(pixels[i]) || pixels[i] == accent)) {
        mark.push_back({x, y});
      }
    }
  };
  app.is_playlist.set(1);
  std::vector<int> square;
  std::vector<std::pair<int, int>> mark;
  square_and_mark(square, mark);
  ASSERT_GT(square[2] - square[0], 6) << "a ticked box is filled with the accent";
  std::erase_if(mark, [&](auto point) {
    return pixels_of(box)[point.second * width + point.first] == accent;
  });
  ASSERT_FALSE(mark.empty());
  const double side = square[2] - square[0] + 1;
  bool upper_right = false;
  double lowest = -1, lowest_x = 0;
  for (auto [x, y] : mark) {
    const double across = (x - square[0]) / side, down = (y - square[1]) / side;
    EXPECT_FALSE(across < 0.4 && down < 0.4) << "mark at " << across << ", " << down;
    upper_right = upper_right || (across > 0.6 && down < 0.45);
    if (down > lowest) {
      lowest = down;
      lowest_x = across;
    }
  }
  EXPECT_TRUE(upper_right);
  EXPECT_GT(lowest, 0.6);
  EXPECT_GT(lowest_x, 0.25);
  EXPECT_LT(lowest_x, 0.6);

  // Unticked, the square shows neither the accent nor a mark.
  app.is_playlist.set(0);
  square_and_mark(square, mark);
  EXPECT_TRUE(mark.empty());
}

// A disabled button has the colour behind it for a face, dimmer text and
// the normal cursor; enabled again, it has its face and cursor back.
TEST_F(LookTest, ADisabledButtonLooksDisabledAndHasTheNormalCursor) {
  DownloaderApp& app = gui().app();
  for (const tk::Widget& button :
       {app.fetch_btn, app.download_btn, app.pause_btn, app.cancel_btn,
        tk::Widget(gui().interp(), ".outer.save_panel.save_row.browse_btn")}) {
    SCOPED_TRACE(button.path());
    const std::string behind = button.cget("-highlightbackground");
    app.set_enabled(button, true);
    const std::string face = button.cget("-background");
    const std::string cursor = button.cget("-cursor");
    // A pixel of the face, inside the focus ring and away from the text.
    const int inset = std::stoi(button.cget("-highlightthickness")) + 1;
    auto face_on_screen = [&] {
      return pixels_of(button)[inset * gui().pixels("width", button) + inset];
    };
    EXPECT_EQ(face_on_screen(), colour(face));
    EXPECT_GE(test_support::contrast(colour(face), colour(behind)), 1.15) << "a face of its own";

    app.set_enabled(button, false);
    EXPECT_EQ(button.cget("-state"), "disabled");
    EXPECT_EQ(button.cget("-cursor"), "");
    EXPECT_EQ(face_on_screen(), colour(behind));
    const unsigned long text = colour(button.cget("-disabledforeground"));
    EXPECT_GE(test_support::contrast(colour(button.cget("-foreground")), colour(behind)),
              2 * test_support::contrast(text, colour(behind)))
        << "the text dims to half its contrast or less";
    EXPECT_GE(test_support::contrast(text, colour(behind)), 3.0) << "and stays readable";

    app.set_enabled(button, true);
    EXPECT_EQ(button.cget("-background"), face);
    EXPECT_EQ(button.cget("-cursor"), cursor);
  }
  // Those that act on a run show the pointing hand while they can be pressed.
  EXPECT_EQ(app.download_btn.cget("-cursor"), "hand2");
}

// Without yt-dlp, DOWNLOAD opens disabled, and looks it.
TEST_F(LookTest, WithoutTheEngineDownloadOpensDisabledAndLooksIt) {
  app::Startup startup = test_support::all_available();
  startup.engine.reset();
  open(startup);
  DownloaderApp& app = gui().app();
  EXPECT_EQ(app.download_btn.cget("-state"), "disabled");
  EXPECT_EQ(app.download_btn.cget("-cursor"), "");
  EXPECT_EQ(app.download_btn.cget("-background"), app.download_btn.cget("-highlightbackground"));
}
