#include <gtest/gtest.h>

#include <string>

#include "platform/image.h"
#include "support/gui_harness.h"
#include "support/pictures.h"

using test_support::GuiHarness;

namespace {

int number(GuiHarness& gui, std::initializer_list<tk::Obj> words) {
  return std::stoi(gui.interp().call(words).text());
}

int log_line_height(GuiHarness& gui) {
  return number(gui, {"font", "metrics", gui.app().log_box.cget("-font"), "-linespace"});
}

}  // namespace

TEST(Window, OpensAt640WideAndTallEnoughToShowTheLog) {
  GuiHarness gui;
  DownloaderApp& app = gui.app();
  const int height = gui.pixels("height", app.root);
  EXPECT_EQ(gui.pixels("width", app.root), 640);
  EXPECT_GE(height, 680);
  EXPECT_EQ(gui.interp().call({"wm", "title", "."}).text(), "Lumarik");
  EXPECT_EQ(gui.interp().call({"wm", "minsize", "."}).text(), "640 " + std::to_string(height));

  // Everything down to the status line is shown whole, and the log shows lines.
  int status_bottom =
      gui.pixels("rooty", app.progress_label) + gui.pixels("height", app.progress_label);
  EXPECT_EQ(gui.pixels("height", app.progress_label), gui.pixels("reqheight", app.progress_label));
  EXPECT_GT(gui.pixels("rooty", app.log_box), status_bottom);
  EXPECT_GE(gui.pixels("height", app.log_box), 4 * log_line_height(gui));
}

TEST(Window, CannotBeMadeSmallerThanItsOpeningSize) {
  GuiHarness gui;
  const int height = gui.pixels("height", gui.app().root);
  gui.interp().call({"wm", "geometry", ".", "500x500"});
  gui.update();
  EXPECT_EQ(gui.pixels("width", gui.app().root), 640);
  EXPECT_EQ(gui.pixels("height", gui.app().root), height);
}

TEST(Window, ExtraHeightGoesToTheLogAndExtraWidthToTheStretchingWidgets) {
  GuiHarness gui;
  DownloaderApp& app = gui.app();
  const std::vector<tk::Widget> fixed_height{app.url_entry, app.preview_panel, app.download_btn,
                                             app.progress, app.progress_label};
  auto heights = [&] {
    std::vector<int> result;
    for (const tk::Widget& widget : fixed_height) {
      result.push_back(gui.pixels("height", widget));
    }
    return result;
  };
  const std::vector<int> heights_before = heights();
  const int log_before = gui.pixels("height", app.log_box);
  const int window_height = gui.pixels("height", app.root);
  const int entry_width = gui.pixels("width", app.url_entry);
  const int download_width = gui.pixels("width", app.download_btn);
  const int title_width = gui.pixels("width", app.title_label);
  const int pause_width = gui.pixels("width", app.pause_btn);
  const int cancel_width = gui.pixels("width", app.cancel_btn);

  gui.interp().call({"wm", "geometry", ".", "840x" + std::to_string(window_height + 220)});
  gui.update();

  EXPECT_EQ(heights(), heights_before);
  EXPECT_EQ(gui.pixels("height", app.log_box), log_before + 220);
  EXPECT_EQ(gui.pixels("width", app.url_entry), entry_width + 200);
  EXPECT_EQ(gui.pixels("width", app.download_btn), download_width + 200);
  EXPECT_EQ(gui.pixels("width", app.title_label), title_width + 200);
  EXPECT_EQ(gui.pixels("width", app.pause_btn), pause_width);
  EXPECT_EQ(gui.pixels("width", app.cancel_btn), cancel_width);
}

// The text wraps at the room that is left beside the thumbnail box, so that
// no line is cut at the right, and never wider than 380 pixels.
TEST(Window, PreviewTextWrapsAtTheRoomBesideTheThumbnail) {
  GuiHarness gui;
  DownloaderApp& app = gui.app();
  app.show_preview(std::string("Long title ") +
                       "that keeps going well past the room beside the picture, word after word",
                   "Uploader", 61.0, std::nullopt);
  gui.update();
  auto room = [&] {
    auto option = [&](const char* name) { return std::stoi(app.title_label.cget(name)); };
    return gui.pixels("width", app.title_label) -
           2 * (option("-borderwidth") + option("-highlightthickness") + option("-padx"));
  };
  auto wrap = [&] { return std::stoi(app.title_label.cget("-wraplength")); };
  EXPECT_LT(room(), 380);
  EXPECT_EQ(wrap(), room());

  gui.interp().call(
      {"wm", "geometry", ".", "1000x" + std::to_string(gui.pixels("height", app.root))});
  gui.update();
  EXPECT_GT(room(), 380);
  EXPECT_EQ(wrap(), 380);
}

// The empty box already has the picture's size: the form below it stays
// where it is when the first picture comes.
TEST(Window, TheFormDoesNotMoveWhenTheFirstPictureComes) {
  GuiHarness gui;
  DownloaderApp& app = gui.app();
  tk::Widget options(gui.interp(), ".outer.opt_panel");
  tk::Widget box(gui.interp(), ".outer.preview_panel.preview_inner.thumb_box");
  const int options_y = gui.pixels("rooty", options);
  EXPECT_EQ(gui.pixels("width", box), 220);
  EXPECT_EQ(gui.pixels("height", box), 124);

  std::vector<unsigned char> picture = test_support::solid_picture(640, 360, ".png", {200, 40, 40});
  app.show_preview("Title", "Uploader", 61.0, platform::decode_fitted(picture, 220, 124));
  gui.update();
  ASSERT_TRUE(app.thumb_photo.has_value());
  EXPECT_EQ(gui.pixels("rooty", options), options_y);
  EXPECT_EQ(gui.pixels("width", box), 220);
  EXPECT_EQ(gui.pixels("height", box), 124);
}

// A title and an uploader far longer than the room beside the thumbnail
// are cut, with an ellipsis, so that the preview is no taller than the box
// and the status line and log keep their place; the uploader keeps a line
// and the length its own.
TEST(Window, AWordyPreviewIsCutToTheRoomBesideTheThumbnail) {
  GuiHarness gui;
  DownloaderApp& app = gui.app();
  tk::Widget box(gui.interp(), ".outer.preview_panel.preview_inner.thumb_box");
  const int status_y = gui.pixels("rooty", app.progress_label);
  std::string title = "Title", uploader = "Uploader";
  for (int i = 0; title.size() < 300; ++i) {
    title += " word" + std::to_string(i);
    uploader += " name" + std::to_string(i);
  }
  app.show_preview(title.substr(0, 300), uploader.substr(0, 300), 3725.0, std::nullopt);
  gui.update();

  EXPECT_LE(gui.pixels("reqheight", app.title_label), gui.pixels("height", box));
  EXPECT_EQ(gui.pixels("rooty", app.progress_label), status_y);
  const std::vector<std::string> lines =
      gui.interp().call({"split", app.title_label.cget("-text"), "\n"}).elements();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].starts_with("Title word0 word1"));
  EXPECT_TRUE(lines[0].ends_with("\u2026"));
  EXPECT_TRUE(lines[1].starts_with("Uploader name0"));
  EXPECT_TRUE(lines[1].ends_with("\u2026"));
  EXPECT_EQ(lines[2], "62:05");
  // The log keeps the whole title.
  EXPECT_EQ(gui.log_lines().back(), "Fetched: " + title.substr(0, 300));

  // A short preview after it shows whole.
  app.show_preview("Short title", "Someone", 61.0, std::nullopt);
  gui.update();
  EXPECT_EQ(app.title_label.cget("-text"), "Short title\nSomeone\n1:01");
}
