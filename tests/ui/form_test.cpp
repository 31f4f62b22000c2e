#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "download/download.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "support/gui_harness.h"
#ifndef _WIN32
#include "support/scoped_env.h"
#endif
#include "support/temp_dir.h"

using test_support::GuiHarness;

namespace {

tk::Widget named(GuiHarness& gui, const std::string& path) {
  return tk::Widget(gui.interp(), path);
}

// The two format radio buttons, "video" and "audio".
tk::Widget mode_button(GuiHarness& gui, const char* value) {
  return named(gui, std::string(".outer.opt_panel.row1.") + value);
}

}  // namespace

TEST(Form, StartsFromItsDefaults) {
#ifndef _WIN32
  // The folder is the desktop's Downloads folder, by whatever name it has there.
  test_support::TempDir config;
  config.write("user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n");
  const test_support::ScopedEnv config_env("XDG_CONFIG_HOME", config.path().string());
  const std::string downloads = (platform::home_folder() / "Téléchargements").string();
#else
  const std::string downloads = platform::utf8_of(platform::downloads_folder());
#endif
  GuiHarness gui;
  DownloaderApp& app = gui.app();
  EXPECT_EQ(app.output_dir.text(), downloads);
  EXPECT_EQ(app.mode.text(), "video");
  EXPECT_EQ(app.quality.text(), "best");
  EXPECT_FALSE(app.is_playlist.truth());
  EXPECT_FALSE(app.use_cookies.truth());
  EXPECT_EQ(app.cookie_browser.text(), "chrome");
  EXPECT_EQ(app.quality_combo.cget("-values"), "best 1080 720 480 360");
  EXPECT_EQ(app.cookie_combo.cget("-values"), "chrome edge firefox brave opera");
  EXPECT_FALSE(app.paused.test());
  EXPECT_FALSE(app.cancelled.test());
  EXPECT_FALSE(app.thumb_photo.has_value());
}

TEST(Form, ControlsStartIdle) {
  GuiHarness gui;
  DownloaderApp& app = gui.app();
  struct Case {
    tk::Widget widget;
    const char* option;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{
           {app.fetch_btn, "-state", "normal"},
           {app.fetch_btn, "-text", "Fetch"},
           {app.download_btn, "-state", "normal"},
           {app.download_btn, "-text", "DOWNLOAD"},
           {app.pause_btn, "-state", "disabled"},
           {app.pause_btn, "-text", "PAUSE"},
           {app.cancel_btn, "-state", "disabled"},
           {app.cancel_btn, "-text", "CANCEL"},
           {app.progress, "-value", "0"},
           {app.progress, "-maximum", "100"},
           {app.progress_label, "-text", "Idle"},
           {app.title_label, "-text", "No video fetched yet."},
           {app.thumb_label, "-image", ""},
           {app.quality_combo, "-state", "readonly"},
           {app.cookie_combo, "-state", "readonly"},
           {app.url_entry, "-state", "normal"},
       }) {
    EXPECT_EQ(c.widget.cget(c.option), c.expected) << c.widget.path() << " " << c.option;
  }
  EXPECT_EQ(app.url_entry.call({"get"}).text(), "");
}

TEST(Form, ModeChangeDisablesTheQualityListInAudioAndKeepsItsValue) {
  GuiHarness gui;
  DownloaderApp& app = gui.app();
  app.quality.set("720");
  gui.invoke(mode_button(gui, "audio"));
  EXPECT_EQ(app.mode.text(), "audio");
  EXPECT_EQ(app.quality_combo.cget("-state"), "disabled");
  EXPECT_EQ(app.quality.text(), "720");

  gui.invoke(mode_button(gui, "audio"));  // the one already chosen: nothing changes
  EXPECT_EQ(app.quality_combo.cget("-state"), "disabled");

  gui.invoke(mode_button(gui, "video"));
  EXPECT_EQ(app.mode.text(), "video");
  EXPECT_EQ(app.quality_combo.cget("-state"), "readonly");
  EXPECT_EQ(app.quality_combo.call({"get"}).text(), "720");
  gui.invoke(mode_button(gui, "video"));
  EXPECT_EQ(app.quality_combo.cget("-state"), "readonly");
}

// Every value that a radio button or a list of the form can set is a choice
// the run knows, and reads back as the same text; none falls to a default.
TEST(Form, EveryValueItsWidgetsSetIsAChoiceOfItsOwn) {
  GuiHarness gui;
  DownloaderApp& app = gui.app();
  for (const char* mode : {"video", "audio"}) {
    const std::string set = mode_button(gui, mode).cget("-value");
    EXPECT_EQ(download::text_of(download::read_mode(set)), set);
  }
  for (const std::string& quality : app.quality_combo.call({"cget", "-values"}).elements()) {
    EXPECT_EQ(download::text_of(download::read_quality(quality)), quality);
  }
  for (const std::string& browser : app.cookie_combo.call({"cget", "-values"}).elements()) {
    EXPECT_EQ(download::text_of(download::read_browser(browser)), browser);
  }
}

TEST(Form, BrowseStartsInTheTypedFolderAndKeepsItWhenCancelled) {
  GuiHarness gui;
  DownloaderApp& app = gui.app();
  tk::Widget browse = named(gui, ".outer.save_panel.save_row.browse_btn");
  const std::string typed = "/no/such folder/[x] $y";
  app.output_dir.set(typed);

  gui.chooser_answer = "";
  gui.invoke(browse);
  ASSERT_EQ(gui.folder_choosers.size(), 1u);
  EXPECT_EQ(gui.folder_choosers[0], (std::vector<std::string>{"-initialdir", typed}));
  EXPECT_EQ(app.output_dir.text(), typed);

  gui.chooser_answer = "/tmp/chosen folder";
  gui.invoke(browse);
  EXPECT_EQ(app.output_dir.text(), "/tmp/chosen folder");
  EXPECT_EQ(named(gui, ".outer.save_panel.save_row.folder_entry").call({"get"}).text(),
            "/tmp/chosen folder");
  EXPECT_TRUE(gui.message_boxes.empty());
}

#ifndef _WIN32
// The toolkit's own chooser, not the harness's recorder: it enters the
// initial folder before it opens, and fails on one that cannot be entered.
// (The Windows chooser is the system's.)
TEST(Form, BrowseOnAFolderThatCannotBeEnteredOpensTheChooserWithoutIt) {
  GuiHarness gui;
  DownloaderApp& app = gui.app();
  test_support::TempDir root;
  std::filesystem::permissions(
      root.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                       std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                       std::filesystem::perms::others_exec);
  const std::filesystem::path locked = root.path() / "locked";
  std::filesystem::create_directory(locked);
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  app.output_dir.set(locked.string());

  std::vector<std::vector<std::string>> calls;
  gui.interp().add_handler("tk_chooseDirectory", [&](const std::vector<std::string>& args) {
    calls.push_back(args);
    std::vector<tk::Obj> words{"::tk::dialog::file::chooseDir::"};
    words.insert(words.end(), args.begin(), args.end());
    return gui.interp().call(words);
  });
  // Closes the chooser as a user does, once it shows.
  bool shown = false;
  int looks = 0;
  gui.interp().add_command("close_chooser", [&] {
    const char* dialog = ".__tk_choosedir";
    if (gui.interp().call({"winfo", "exists", dialog}).text() == "1" &&
        gui.interp().call({"winfo", "ismapped", dialog}).text() == "1") {
      shown = true;
      gui.interp().call({"::tk::dialog::file::CancelCmd", dialog});
    } else if (++looks < 500) {
      gui.interp().call({"after", 20, "close_chooser"});
    }
  });
  gui.interp().call({"after", 20, "close_chooser"});

  // Root enters every folder; a user does not.
  ASSERT_EQ(seteuid(65534), 0);
  EXPECT_NO_THROW(gui.invoke(named(gui, ".outer.save_panel.save_row.browse_btn")));
  ASSERT_EQ(seteuid(0), 0);

  EXPECT_TRUE(shown);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"-initialdir", locked.string()}));
  EXPECT_EQ(calls[1], std::vector<std::string>{});
  EXPECT_EQ(app.output_dir.text(), locked.string());
}
#endif

TEST(Form, FormValuesFollowTheirWidgets) {
  GuiHarness gui;
  DownloaderApp& app = gui.app();
  app.cookie_combo.call({"current", 2});  // the browser list works with the login unticked
  EXPECT_EQ(app.cookie_browser.text(), "firefox");
  gui.invoke(named(gui, ".outer.opt_panel.row2.playlist"));
  gui.invoke(named(gui, ".outer.opt_panel.row3.cookies"));
  EXPECT_TRUE(app.is_playlist.truth());
  EXPECT_TRUE(app.use_cookies.truth());
  tk::Widget folder = named(gui, ".outer.save_panel.save_row.folder_entry");
  folder.call({"delete", 0, "end"});
  folder.call({"insert", 0, "/srv/media"});
  EXPECT_EQ(app.output_dir.text(), "/srv/media");
}

TEST(Theme, UsesClamWithTheFourDarkStyles) {
  GuiHarness gui;
  tk::Interp& interp = gui.interp();
  EXPECT_EQ(interp.call({"ttk::style", "theme", "use"}).text(), "clam");
  auto look = [&](const char* style, const char* option) {
    return interp.call({"ttk::style", "lookup", style, option}).text();
  };
  EXPECT_EQ(look("Dark.TRadiobutton", "-background"), "#1c1c1c");
  EXPECT_EQ(look("Dark.TCheckbutton", "-foreground"), "#e8e8e8");
  EXPECT_EQ(look("Dark.TCombobox", "-fieldbackground"), "#242424");
  EXPECT_EQ(look("Dark.TCombobox", "-arrowcolor"), "#e8e8e8");
  EXPECT_EQ(look("Dark.Horizontal.TProgressbar", "-background"), "#e50914");
  EXPECT_EQ(gui.pixels("height", gui.app().progress), 12);
  EXPECT_EQ(interp.call({"ttk::style", "map", "Dark.TRadiobutton", "-background"}).text(),
            "active #1c1c1c");
  // A read-only list keeps its dark field, so its light text stays readable.
  EXPECT_EQ(interp
                .call({"ttk::style", "lookup", "Dark.TCombobox", "-fieldbackground",
                       tk::Obj::list({"readonly"})})
                .text(),
            "#242424");
  EXPECT_EQ(gui.app().quality_combo.cget("-style"), "Dark.TCombobox");
  EXPECT_EQ(gui.app().download_btn.cget("-background"), "#e50914");
  EXPECT_EQ(gui.app().root.cget("-background"), "#121212");
}

TEST(Theme, TheLogIsMonospaceAndTheRestSansSerifAtTheirSizes) {
  GuiHarness gui;
  DownloaderApp& app = gui.app();
  auto actual = [&](const tk::Widget& widget, const char* option) {
    return gui.interp().call({"font", "actual", widget.cget("-font"), option}).text();
  };
  // Narrow and wide letters take the same room only in a monospace font.
  auto same_widths = [&](const tk::Widget& widget) {
    tk::Obj font = widget.cget("-font");
    return gui.interp().call({"font", "measure", font, "iiii"}).text() ==
           gui.interp().call({"font", "measure", font, "WWWW"}).text();
  };
  EXPECT_TRUE(same_widths(app.log_box));
  EXPECT_FALSE(same_widths(app.title_label));
  // Windows realises a size through the face's pixel height, which for a
  // face other than the one asked for (wine has no Segoe UI) can round to the
  // next point; there the size asked for is checked. Sizes are asked for in
  // pixels, 4 for every 3 points at the scale of these tests.
  auto size = [&](const tk::Widget& widget) {
#ifdef _WIN32
    const int pixels = -std::stoi(gui.interp().call({"lindex", widget.cget("-font"), 1}).text());
    return std::to_string((pixels * 3 + 2) / 4);
#else
    return actual(widget, "-size");
#endif
  };
  EXPECT_EQ(size(app.log_box), "9");
  EXPECT_EQ(size(app.download_btn), "11");
  EXPECT_EQ(actual(app.download_btn, "-weight"), "bold");
  EXPECT_EQ(size(app.progress_label), "8");
}
