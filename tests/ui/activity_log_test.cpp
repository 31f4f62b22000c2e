#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/gui_harness.h"
#include "support/temp_dir.h"
#ifndef _WIN32
#include "support/x11_windows.h"
#endif

using test_support::GuiHarness;

TEST(ActivityLog, StartsEmptyAndReadOnly) {
  GuiHarness gui;
  EXPECT_EQ(gui.log_text(), "");
  EXPECT_EQ(gui.app().log_box.cget("-state"), "disabled");
}

TEST(ActivityLog, WritesEachMessageAsWrittenAndRunsNothing) {
  test_support::TempDir dir;
  const std::string marker = (dir.path() / "ran").string();
  GuiHarness gui;
  const std::vector<std::string> messages{
      "",
      "Fetch failed: first line\nsecond line",
      "[exec touch " + marker + "]",
      "$x $env(HOME)",
      "{",
      "}",
      "\\",
      "ERROR: \"quoted\" ; exec touch " + marker,
  };
  std::string expected;
  for (const std::string& message : messages) {
    gui.app().log(message);
    expected += message + "\n";
    EXPECT_EQ(gui.app().log_box.cget("-state"), "disabled");
  }
  EXPECT_EQ(gui.log_text(), expected);
  EXPECT_EQ(gui.log_lines().size(), messages.size() + 1);  // one message held two lines
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(ActivityLog, KeepsEveryLineAndShowsTheNewestEvenAfterScrollingBack) {
  GuiHarness gui;
  DownloaderApp& app = gui.app();
  for (int i = 0; i < 500; ++i) {
    app.log("line " + std::to_string(i));
  }
  app.log_box.call({"yview", "moveto", 0.0});
  gui.update();
  ASSERT_EQ(app.log_box.call({"yview"}).elements().at(0), "0.0");

  app.log("newest");
  gui.update();
  std::vector<std::string> lines = gui.log_lines();
  ASSERT_EQ(lines.size(), 501u);
  EXPECT_EQ(lines.front(), "line 0");
  EXPECT_EQ(lines.back(), "newest");
  // The newest line shows whole, at the bottom: the empty line after its
  // line feed stays out of view.
  const std::vector<std::string> newest =
      app.log_box.call({"dlineinfo", "end - 2 chars"}).elements();
  ASSERT_EQ(newest.size(), 5u);
  const int bottom = std::stoi(newest[1]) + std::stoi(newest[3]);
  EXPECT_LE(bottom, gui.pixels("height", app.log_box));
  EXPECT_TRUE(app.log_box.call({"dlineinfo", "end - 1 chars"}).text().empty());
}

TEST(ActivityLog, IgnoresTypingPastingAndDeleting) {
#ifndef _WIN32
  // The clipboard and the keyboard focus belong to the display, so other
  // tests on a shared one could take them between the steps here.
  test_support::DisplayVariable own_display(test_support::lasting_display("1280x1024", 96).name());
#endif
  GuiHarness gui;
  DownloaderApp& app = gui.app();
  app.log("kept");
  gui.interp().call({"clipboard", "clear"});
  gui.interp().call({"clipboard", "append", "pasted"});
  // An editable text widget beside the log shows that the keys do arrive.
  tk::Widget control = gui.app().root.child("text", "control", {});
  gui.interp().call({"place", control.path(), "-x", 0, "-y", 0, "-width", 200, "-height", 60});
  for (const tk::Widget& target : {control, app.log_box}) {
    gui.interp().call({"focus", "-force", target.path()});
    gui.update();
    for (const char* key : {"<KeyPress-x>", "<KeyPress-BackSpace>", "<KeyPress-Delete>",
                            "<KeyPress-y>", "<<Paste>>", "<<Cut>>"}) {
      gui.interp().call({"event", "generate", target.path(), key});
    }
    gui.update();
  }
  EXPECT_EQ(control.call({"get", "1.0", "end - 1 char"}).text(), "ypasted");
  EXPECT_EQ(gui.log_text(), "kept\n");
}
