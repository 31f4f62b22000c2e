// Outside input of every kind, in the real window: addresses, titles,
// uploaders, error texts and folder names are text and nothing more.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "support/fixture_site.h"
#include "support/gui_harness.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::GuiHarness;
using test_support::TempDir;
using Lines = std::vector<std::string>;

namespace {

// The engine's text in an error dialog: below the plain words where its kind
// is known, in their place otherwise.
std::string engine_text_of(const GuiHarness::ErrorDialog& dialog) {
  return dialog.detail.empty() ? dialog.message : dialog.detail;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// Whether the preview shows `expected`, line for line, where the window may
// have cut a line further to the room it has: a line is then a start of
// the expected one with an ellipsis after it.
::testing::AssertionResult shows_preview(const std::string& shown, const std::string& expected) {
  const std::vector<std::string> got = lines_of(shown);
  const std::vector<std::string> want = lines_of(expected);
  const std::string ellipsis = "\u2026";
  bool same = got.size() == want.size();
  for (std::size_t i = 0; same && i < got.size(); ++i) {
    const std::string& line = got[i];
    const bool cut = line.size() >= ellipsis.size() &&
                     line.compare(line.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0;
    const std::string start = cut ? line.substr(0, line.size() - ellipsis.size()) : line;
    same = line == want[i] || (cut && !start.empty() && want[i].rfind(start, 0) == 0);
  }
  if (same) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "shown:\n" << shown << "\nexpected:\n" << expected;
}

// Shell single quotes around any text.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return out + "'";
}

class HostileInput : public ::testing::Test {
 protected:
  // A fake engine that writes its arguments, one per line, and answers the
  // information pass with `answer` (a JSON text); a download says it found
  // `answer`, then fails with `error` on standard error.
  fs::path fake_engine(const std::string& answer, const std::string& error) {
    const fs::path args = dir.path() / "args";
    return dir.write("yt-dlp",
                     "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " +
                         quoted(args.string()) +
                         "\ncase \" $* \" in *\" --simulate \"*) printf '%s' " + quoted(answer) +
                         "; exit 0;; esac\nprintf 'found-media %s\\n' " + quoted(answer) +
                         "\nprintf '%s\\n' " + quoted(error) + " >&2\nexit 1\n",
                     fs::perms::owner_all);
  }

  // The same with the answer and the error text in files, for texts too
  // large for a script.
  fs::path fake_engine_of_files(const std::string& answer, const std::string& error) {
    const fs::path answer_file = dir.write("answer", answer);
    const fs::path error_file = dir.write("error", error);
    return dir.write(
        "yt-dlp",
        "#!/bin/sh\ncase \" $* \" in *\" --simulate \"*) cat " + quoted(answer_file.string()) +
            "; exit 0;; esac\nprintf 'found-media '; cat " + quoted(answer_file.string()) +
            "; echo; cat " + quoted(error_file.string()) + " >&2\nexit 1\n",
        fs::perms::owner_all);
  }

  std::unique_ptr<GuiHarness> window(const fs::path& engine) {
    app::Startup startup = test_support::all_available();
    startup.engine = engine;
    auto gui = std::make_unique<GuiHarness>(startup);
    gui->app().output_dir.set(out.path().string());
    return gui;
  }

  // Waits as wait_idle does, and gives the longest time that the event loop
  // spent on one event meanwhile: how long the window could not answer.
  static std::chrono::steady_clock::duration wait_idle_timed(GuiHarness& gui) {
    auto last = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longest{};
    EXPECT_TRUE(gui.pump_until(
        [&] {
          const auto now = std::chrono::steady_clock::now();
          longest = std::max(longest, now - last);
          last = now;
          return gui.app().download_btn.cget("-text") == "DOWNLOAD" &&
                 gui.app().fetch_btn.cget("-text") == "Fetch";
        },
        120s));
    return longest;
  }

  static void wait_idle(GuiHarness& gui) {
    ASSERT_TRUE(gui.pump_until(
        [&] {
          return gui.app().download_btn.cget("-text") == "DOWNLOAD" &&
                 gui.app().fetch_btn.cget("-text") == "Fetch";
        },
        60s));
  }

  TempDir dir;
  TempDir out;
  const fs::path marker = dir.path() / "touched";
};

}  // namespace

TEST_F(HostileInput, AnAddressReachesTheEngineAsOneAddressAfterTheOptions) {
  const std::vector<std::string> addresses{
      "-f",
      "--exec touch " + marker.string(),
      "--config-locations " + marker.string(),
      "--batch-file=/etc/passwd",
      "https://example.com/a b \"c\" 'd' $(touch " + marker.string() + ") `id` ; |",
      std::string(10 * 1024, 'x'),
  };
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address.substr(0, 60));
    auto gui = window(fake_engine("{\"title\": \"T\"}", "ERROR: refused"));
    gui->type_address(address);
    gui->invoke(gui->app().download_btn);
    wait_idle(*gui);
    // The download pass ran with the address as the one word after "--".
    Lines args = lines_of(test_support::read_bytes(dir.path() / "args"));
    ASSERT_GE(args.size(), 2u);
    EXPECT_EQ(args.end()[-2], "--");
    EXPECT_EQ(args.back(), address);
    EXPECT_EQ(gui->log_lines(), (Lines{"Found: T", "ERROR: refused"}));
    EXPECT_FALSE(fs::exists(marker));
  }
}

TEST_F(HostileInput, TitlesUploadersAndErrorsAreShownAsTextAndRunNothing) {
  const std::string tcl = "[exec touch " + marker.string() + "] $env(HOME) {open \\ \"q\"";
  const std::string long_text(100 * 1024, 'y');
  struct Case {
    std::string json;     // the engine's answer to the information pass
    std::string preview;  // what the preview then shows
    std::string logged;   // the log line of the lookup
    std::string error;    // the error text of a download with the same engine, which
                          // finds nothing it can read in a broken answer and goes on
  };
  const std::vector<Case> cases{
      {"{\"title\": \"" + std::string("[exec touch ") + marker.string() +
           "] $env(HOME) {open \\\\ \\\"q\\\"\", \"uploader\": \"}\\n$x\"}",
       tcl + "\n}\n$x", "Fetched: " + tcl, tcl},
      {"{\"title\": \"line one\\nline two\"}", "line one\nline two", "Fetched: line one", tcl},
      // Cut where the toolkit would take long to lay it out, and visibly.
      {"{\"title\": \"" + long_text + "\"}", std::string(300, 'y') + "\u2026",
       "Fetched: " + std::string(1991, 'y') + "\u2026", tcl},
      {"{\"title\": \"\xff\xfe broken\"}", "Could not fetch video info.",
       "Fetch failed: yt-dlp gave no media information for this address.", tcl},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json.substr(0, 60));
    auto gui = window(fake_engine(c.json, "ERROR: " + tcl));
    gui->type_address("https://example.com/v");
    gui->invoke(gui->app().fetch_btn);
    wait_idle(*gui);
    EXPECT_TRUE(shows_preview(gui->app().title_label.cget("-text"), c.preview));
    EXPECT_EQ(gui->log_lines().front(), c.logged);
    // The same engine's error text, through a download.
    gui->invoke(gui->app().download_btn);
    wait_idle(*gui);
    EXPECT_EQ(gui->log_lines().back(), "ERROR: " + c.error);
    ASSERT_FALSE(gui->error_dialogs.empty());
    EXPECT_EQ(engine_text_of(gui->error_dialogs.back()), c.error);
  }
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(HostileInput, HugeOrControlLadenTextIsCutCleanedAndTheWindowStaysResponsive) {
  const std::string ellipsis = "\u2026";
  const std::string huge_title(5 << 20, 't');
  const std::string huge_uploader(5 << 20, 'u');
  struct Case {
    std::string answer;       // the information pass's answer
    std::string error;        // what the download pass writes on standard error
    Lines lines;              // the log after a lookup and a download
    std::string preview;      // the preview text
    std::string error_shown;  // the error box's text
  };
  const std::vector<Case> cases{
      {"{\"title\": \"" + huge_title + "\", \"uploader\": \"" + huge_uploader + "\"}",
       "ERROR: " + std::string(5 << 20, 'e') + "\n",
       {"Fetched: " + std::string(1991, 't') + ellipsis,
        "Found: " + std::string(1993, 't') + ellipsis,
        "ERROR: " + std::string(1993, 'e') + ellipsis},
       std::string(300, 't') + ellipsis + "\n" + std::string(300, 'u') + ellipsis,
       std::string(1000, 'e') + ellipsis},
      {"{\"title\": \"Nul\\u0000Title\", \"uploader\": \"Up\\u0000loader\\r\"}",
       std::string("ERROR: \r[download] Got error: timed\0 out. Giving up after 10 retries\r\n",
                   70),
       {"Fetched: NulTitle", "Found: NulTitle",
        "ERROR: [download] Got error: timed out. Giving up after 10 retries"},
       "NulTitle\nUploader",
       "[download] Got error: timed out. Giving up after 10 retries"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preview.substr(0, 20));
    auto gui = window(fake_engine_of_files(c.answer, c.error));
    gui->type_address("https://example.com/v");
    gui->invoke(gui->app().fetch_btn);
    const auto fetch_event = wait_idle_timed(*gui);
    gui->invoke(gui->app().download_btn);
    const auto download_event = wait_idle_timed(*gui);
    // Laid out whole, such text held the window for a quarter of an hour in
    // one event. Reading and parsing the answer take seconds in a sanitizer
    // build on a busy machine, but on the worker: the window's events stay
    // short whatever the build.
    EXPECT_LT(std::max(fetch_event, download_event), 2s);
    auto asked = std::chrono::steady_clock::now();
    gui->update();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
    EXPECT_EQ(gui->log_lines(), c.lines);
    EXPECT_TRUE(shows_preview(gui->app().title_label.cget("-text"), c.preview));
    ASSERT_EQ(gui->error_dialogs.size(), 1u);
    EXPECT_EQ(engine_text_of(gui->error_dialogs[0]), c.error_shown);
  }
}

TEST_F(HostileInput, PagesWithANulAnEmojiOrAHugeTitleArePreviewedAndSaved) {
  test_support::FixtureSite site;
  const std::string ellipsis = "\u2026";
  struct Case {
    const char* page;
    std::string preview;
    std::string file;
  };
  const std::vector<Case> cases{
      {"/watch/nul", "NulTitle\nUploader\n3:32", "NulTitle [nul].mp4"},
      {"/watch/emoji", "emo\U0001F3B5 title\nFixture Uploader\n3:32",
       "emo\U0001F3B5 title [emoji].mp4"},
      {"/watch/huge-title",
       std::string(300, 't') + ellipsis + "\n" + std::string(300, 'u') + ellipsis + "\n3:32",
       std::string(155, 't') + " [huge-title].mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    TempDir folder;
    app::Startup startup = test_support::all_available();
    GuiHarness gui(startup);
    gui.app().output_dir.set(folder.path().string());
    gui.type_address(site.url(c.page));
    gui.invoke(gui.app().fetch_btn);
    const auto fetch_event = wait_idle_timed(gui);
    gui.invoke(gui.app().download_btn);
    const auto download_event = wait_idle_timed(gui);
    EXPECT_LT(std::max(fetch_event, download_event), 2s);
    EXPECT_TRUE(shows_preview(gui.app().title_label.cget("-text"), c.preview));
    const std::string first_line = c.preview.substr(0, c.preview.find('\n'));
    Lines lines = gui.log_lines();
    ASSERT_EQ(lines.size(), 4u) << gui.log_text().substr(0, 500);
    EXPECT_EQ(lines[0].substr(0, 9 + 300), ("Fetched: " + first_line).substr(0, 9 + 300));
    EXPECT_EQ(lines[3], "Saved to: " + folder.path().string());
    EXPECT_EQ(test_support::file_names(folder.path()), std::vector<std::string>{c.file});
  }
}

TEST_F(HostileInput, FilesLandInExactlyTheFolderThatWasTyped) {
  test_support::FixtureSite site;
  for (const std::string name :
       {"100% sure", "a%(title)s", "~", "$HOME", "two  spaces ", "caf\u00e9 \u2603 \u65e5\u672c"}) {
    SCOPED_TRACE(name);
    const fs::path folder = out.path() / name;
    app::Startup startup = test_support::all_available();
    GuiHarness gui(startup);
    gui.app().output_dir.set(folder.string());
    gui.type_address(site.url("/media/clip.mp4"));
    gui.invoke(gui.app().download_btn);
    wait_idle(gui);
    EXPECT_EQ(gui.log_lines().back(), "Saved to: " + folder.string());
    EXPECT_EQ(test_support::file_names(folder), std::vector<std::string>{"clip [clip].mp4"});
  }
  EXPECT_EQ(test_support::file_names(out.path()).size(), 6u);
}

TEST_F(HostileInput, AFolderNamedBeyondTheBmpIsTheOneThatGetsTheFiles) {
  test_support::FixtureSite site;
  const fs::path folder = out.path() / "emo\U0001F3B5";
  fs::create_directory(folder);
  GuiHarness gui(test_support::all_available());
  // The folder chooser answers with a name that the toolkit itself read from
  // the file system, as the real one does.
  gui.chooser_answer =
      gui.interp().call({"glob", "-directory", out.path().string(), "*"}).elements().at(0);
  gui.app().browse_folder();
  gui.type_address(site.url("/media/clip.mp4"));
  gui.invoke(gui.app().download_btn);
  wait_idle(gui);
  EXPECT_EQ(gui.log_lines().back(), "Saved to: " + folder.string());
  EXPECT_EQ(test_support::file_names(out.path()), std::vector<std::string>{folder.filename()});
  EXPECT_EQ(test_support::file_names(folder), std::vector<std::string>{"clip [clip].mp4"});
}

TEST_F(HostileInput, ABrowsersCookieIsNeverShown) {
  test_support::FixtureSite site;
  TempDir home;
  test_support::write_firefox_profile(home.path());
  const char* old_home = std::getenv("HOME");
  const std::string saved = old_home ? old_home : "";
  setenv("HOME", home.path().c_str(), 1);
  {
    GuiHarness gui(test_support::all_available());
    gui.app().output_dir.set(out.path().string());
    gui.app().use_cookies.set(1);
    gui.app().cookie_browser.set("firefox");
    gui.type_address(site.url("/members/video"));
    gui.invoke(gui.app().download_btn);
    wait_idle(gui);
    gui.invoke(gui.app().fetch_btn);  // the lookup uses the login too
    wait_idle(gui);
    gui.app().use_cookies.set(0);
    gui.invoke(gui.app().fetch_btn);  // and without it fails with a 403
    wait_idle(gui);
    std::string shown = gui.log_text() + gui.app().title_label.cget("-text");
    for (const Lines& box : gui.message_boxes) {
      for (const std::string& word : box) {
        shown += word;
      }
    }
    for (const GuiHarness::ErrorDialog& dialog : gui.error_dialogs) {
      shown += dialog.title + dialog.message + dialog.detail;
    }
    EXPECT_NE(shown.find("Saved to: "), std::string::npos) << shown;
    EXPECT_NE(shown.find("Fetched: Members Only"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Fetch failed: "), std::string::npos) << shown;
    EXPECT_EQ(shown.find(test_support::MEMBER_COOKIE_VALUE), std::string::npos) << shown;
  }
  setenv("HOME", saved.c_str(), 1);
}
