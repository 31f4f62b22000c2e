// Fetch in the real window, with the real yt-dlp against the fixture site.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <sstream>

#include "support/fixture_site.h"
#include "support/gui_harness.h"
#include "support/processes.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

using namespace std::chrono_literals;
using test_support::GuiHarness;
using Lines = std::vector<std::string>;

namespace {

// Each test types an address, presses the fetch button and pumps the window's event loop until the
// button reads "Fetch" again, then checks the labels, the log and the recorded dialogs. A window
// with everything available is opened before each test, and a test that needs another start-up
// opens its own over it. Pictures and texts stay in the window from one lookup to the next, so the
// order of fetches within a test matters.
class Fetch : public test_support::WindowTest {
 protected:
  void SetUp() override { open_window(test_support::all_available()); }

  // Returns while the lookup is still running, so a test calls wait_for_result() before it reads
  // the outcome. An address refused at the press has its outcome at once and needs no wait.
  void fetch(const std::string& address) {
    gui->type_address(address);
    gui->invoke(app().fetch_btn);
  }

  // The button's own text is the sign of a running lookup: "Fetching..." from the press until the
  // result is shown.
  bool fetch_idle() { return app().fetch_btn.cget("-text") == "Fetch"; }

  // ASSERT_TRUE returns only from this helper, so after a timeout the calling test still runs its
  // remaining checks.
  void wait_for_result() {
    ASSERT_TRUE(gui->pump_until([this] { return fetch_idle(); }, 60s)) << gui->log_text();
  }

  std::string preview() { return app().title_label.cget("-text"); }
  // The name of the Tk image on the label, empty while there is none.
  std::string shown_image() { return app().thumb_label.cget("-image"); }
  // The colour in the middle of the picture on show.
  std::array<int, 3> middle_colour() {
    // A Tk photo is also a command by its own name, and its "get" answers with red, green and blue
    // as text. For a picture of 220 by 124 the pixel asked for is 110, 62.
    const auto [width, height] = image_size();
    std::istringstream rgb(
        gui->interp()
            .call({shown_image(), "get", std::to_string(width / 2), std::to_string(height / 2)})
            .text());
    std::array<int, 3> colour{};
    rgb >> colour[0] >> colour[1] >> colour[2];
    return colour;
  }
  std::pair<int, int> image_size() {
    // Needs a picture on show, since Tk knows no image with an empty name.
    const std::string image = shown_image();
    return {std::stoi(gui->interp().call({"image", "width", image}).text()),
            std::stoi(gui->interp().call({"image", "height", image}).text())};
  }

  test_support::FixtureSite site;
};

}  // namespace

TEST_F(Fetch, ShowsTitleUploaderRunningTimeAndThumbnail) {
  // The blank and the tab around the address must be dropped for this lookup to succeed. The three
  // checks that follow come before any pumping, so they see what the press itself set.
  fetch(" " + site.url("/watch/basic") + "\t");
  EXPECT_EQ(app().fetch_btn.cget("-state"), "disabled");
  EXPECT_EQ(app().fetch_btn.cget("-text"), "Fetching...");
  EXPECT_EQ(preview(), "Fetching video info...");
  wait_for_result();

  EXPECT_EQ(app().fetch_btn.cget("-state"), "normal");
  EXPECT_EQ(preview(), "Fixture Clip\nFixture Uploader\n3:32");
  EXPECT_EQ(gui->log_lines(), Lines{"Fetched: Fixture Clip"});
  ASSERT_TRUE(app().thumb_photo.has_value());
  EXPECT_EQ(shown_image(), app().thumb_photo->name());
  EXPECT_EQ(image_size(), std::make_pair(220, 124));
  // Tk counts a label's width and height in pixels while it shows an image, but in characters and
  // lines while it shows text.
  EXPECT_EQ(app().thumb_label.cget("-width"), "220");
  EXPECT_EQ(app().thumb_label.cget("-height"), "124");
  EXPECT_TRUE(gui->message_boxes.empty());
}

TEST_F(Fetch, EachThumbnailIsFittedAndAFailedOneKeepsThePreviousPicture) {
  struct Case {
    const char* page;
    std::pair<int, int> size;  // of the picture then on show
    const char* preview;
  };
  // All cases share one window, and the box is 220 by 124: 220 by 110 is bound by the width, 124
  // by 124 and 70 by 124 by the height. The second small-thumb puts 120 by 90 back on show, so the
  // three pages after it, which give no picture, must leave that size standing.
  for (Case c : {Case{"/watch/png", {220, 110}, "PNG Thumbnail\nFixture Uploader\n3:32"},
                 Case{"/watch/webp", {124, 124}, "WebP Thumbnail\nFixture Uploader\n3:32"},
                 Case{"/watch/small-thumb", {120, 90}, "Small Thumbnail\nFixture Uploader\n3:32"},
                 // Each shows a size that the one before it did not.
                 Case{"/watch/avif-thumb", {220, 124}, "AVIF Thumbnail\nFixture Uploader\n3:32"},
                 Case{"/watch/turned-thumb", {70, 124}, "Turned Thumbnail\nFixture Uploader\n3:32"},
                 Case{"/watch/cmyk-thumb", {220, 124}, "CMYK Thumbnail\nFixture Uploader\n3:32"},
                 Case{"/watch/small-thumb", {120, 90}, "Small Thumbnail\nFixture Uploader\n3:32"},
                 Case{"/watch/no-thumb", {120, 90}, "No Thumbnail\n3:32"},
                 Case{"/watch/huge-thumb", {120, 90}, "Huge Thumbnail\nFixture Uploader\n3:32"},
                 Case{"/watch/bad-thumb", {120, 90}, "Bad Thumbnail\nFixture Uploader\n3:32"}}) {
    SCOPED_TRACE(c.page);
    fetch(site.url(c.page));
    wait_for_result();
    EXPECT_EQ(preview(), c.preview);
    EXPECT_EQ(image_size(), c.size);
    // Every thumbnail of the site is the same blue, in whatever format.
    const std::array<int, 3> colour = middle_colour();
    EXPECT_NEAR(colour[0], 0x33, 12);
    EXPECT_NEAR(colour[1], 0x66, 12);
    EXPECT_NEAR(colour[2], 0xcc, 12);
    // The log names the title alone, which is the preview up to its first line break: "No
    // Thumbnail\n3:32" is logged as "Fetched: No Thumbnail".
    EXPECT_EQ(gui->log_lines().back(),
              "Fetched: " + std::string(c.preview).substr(0, std::string(c.preview).find('\n')));
  }
  const std::string before = shown_image();
  // A failed lookup replaces the text but not the picture.
  fetch(site.url("/watch/missing"));
  wait_for_result();
  EXPECT_EQ(preview(), "Could not fetch video info.");
  EXPECT_EQ(shown_image(), before);
  const std::string last = gui->log_lines().back();
  EXPECT_EQ(last.rfind("Fetch failed: [generic] ", 0), 0u) << last;
  EXPECT_NE(last.find("404"), std::string::npos) << last;
  EXPECT_TRUE(gui->message_boxes.empty());
}

TEST_F(Fetch, TheHostileTitleIsShownAsWrittenAndRunsNothing) {
  fetch(site.url("/watch/hostile"));
  wait_for_result();
  EXPECT_EQ(preview(), std::string(test_support::HOSTILE_TITLE) + "\nFixture Uploader\n3:32");
  EXPECT_EQ(gui->log_lines(), Lines{"Fetched: " + std::string(test_support::HOSTILE_TITLE)});
  // A file left here by anything else would fail this check too.
  EXPECT_FALSE(std::filesystem::exists("/tmp/lumarik-pwned"));
}

TEST_F(Fetch, WithoutImageSupportNoThumbnailIsFetched) {
  app::Startup startup = test_support::all_available();
  startup.image_support = false;
  open_window(startup);
  fetch(site.url("/watch/basic"));
  wait_for_result();
  EXPECT_EQ(preview(), "Fixture Clip\nFixture Uploader\n3:32");
  EXPECT_EQ(shown_image(), "");
  // The count tells a thumbnail never asked for from one fetched and then dropped.
  EXPECT_EQ(site.hits("/thumbs/basic.jpg"), 0);
}

// The lookup opens a page that needs the login with the browser's cookies
// when the form asks for them, as the download does, and only then.
TEST_F(Fetch, APageThatNeedsTheBrowserLoginIsPreviewedWhenTheLoginIsTicked) {
  test_support::TempDir home;
  test_support::write_firefox_profile(home.path());
  // yt-dlp looks for Firefox's profiles under the home directory, so HOME must point at the made
  // profile through both lookups.
  test_support::ScopedEnv home_env("HOME", home.path().string());
  app().cookie_browser.set("firefox");
  app().use_cookies.set(1);
  fetch(site.url("/members/video"));
  wait_for_result();
  EXPECT_EQ(preview(), "Members Only\nFixture Uploader\n3:32");
  // The same page without the login is refused, which shows that the first lookup succeeded
  // through the cookies.
  app().use_cookies.set(0);
  fetch(site.url("/members/video"));
  wait_for_result();
  EXPECT_EQ(preview(), "Could not fetch video info.");
  const Lines lines = gui->log_lines();
  ASSERT_EQ(lines.size(), 2u) << gui->log_text();
  EXPECT_EQ(lines[0], "Fetched: Members Only");
  EXPECT_EQ(lines[1].rfind("Fetch failed: ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("403"), std::string::npos) << lines[1];
}

TEST_F(Fetch, TheAddressIsCheckedBeforeTheEngineAndAFailedCheckChangesNothing) {
  struct Case {
    bool engine;
    const char* address;
    const char* title;
  };
  // The two blank addresses without an engine still give "No URL", so the address is checked
  // first. The no-break space counts as blank.
  for (Case c :
       {Case{true, "   ", "No URL"}, Case{false, "", "No URL"}, Case{false, "\u00a0\n", "No URL"},
        Case{false, "https://example.com/v", "Missing dependency"}}) {
    SCOPED_TRACE(c.address);
    app::Startup startup = test_support::all_available();
    if (!c.engine) {
      startup.engine.reset();
    }
    open_window(startup);
    fetch(c.address);
    if (std::string(c.title) == "No URL") {
      ASSERT_EQ(gui->message_boxes.size(), 1u);
      // The box is recorded as a flat list of words, with the icon at 1, the title at 5 and the
      // message at 7; another order of options in the call would move them.
      const Lines& box = gui->message_boxes[0];
      EXPECT_EQ(box[5], c.title);
      EXPECT_EQ(box[1], "warning");
      EXPECT_EQ(box[7], "Paste a YouTube URL first.");
      EXPECT_TRUE(gui->error_dialogs.empty());
    } else {
      EXPECT_TRUE(gui->message_boxes.empty());
      ASSERT_EQ(gui->error_dialogs.size(), 1u);
      EXPECT_EQ(gui->error_dialogs[0].title, c.title);
      EXPECT_EQ(gui->error_dialogs[0].message.rfind("yt-dlp is not installed.", 0), 0u);
    }
    EXPECT_EQ(app().fetch_btn.cget("-state"), "normal");
    EXPECT_EQ(preview(), "No video fetched yet.");
    EXPECT_TRUE(gui->log_lines().size() <= 1);  // the start-up line of the missing engine
  }
}

TEST_F(Fetch, ALookupAndADownloadRunSideBySideAndTheAddressIsTakenAtThePress) {
  test_support::TempDir out;
  app().output_dir.set(out.path().string());
  // Both jobs read the same address field, which is overwritten while they run, so each must keep
  // the address it had at its press.
  gui->type_address(site.url("/media/slow.mp4"));
  gui->invoke(app().download_btn);
  fetch(site.url("/watch/basic"));
  gui->type_address(site.url("/watch/png"));  // too late for this lookup
  wait_for_result();
  EXPECT_EQ(preview(), "Fixture Clip\nFixture Uploader\n3:32");
  ASSERT_TRUE(
      gui->pump_until([this] { return app().download_btn.cget("-text") == "DOWNLOAD"; }, 60s));
  // Either may end first: on a loaded machine the lookup can outlast the
  // slow download.
  ASSERT_TRUE(gui->pump_until(
      [this] {
        const Lines lines = gui->log_lines();
        return std::find(lines.begin(), lines.end(), "Fetched: Fixture Clip") != lines.end();
      },
      30s));
  const Lines lines = gui->log_lines();
  // The two jobs log in either order, so lines are sought by content, not by position.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Saved to: " + out.path().string()), lines.end());
  EXPECT_EQ(app().progress_label.cget("-text"), "Done");
}

TEST_F(Fetch, SlowAndHostileThumbnailsNeverHoldUpTheWindow) {
  // A heartbeat on the UI thread: the longest gap between its beats is the
  // longest time the window could not have answered.
  using Clock = std::chrono::steady_clock;
  Clock::time_point last = Clock::now();
  Clock::duration longest{};
  // Each beat books the next one 10 ms later through the event loop, so a loop blocked for two
  // seconds shows as a gap of about two seconds. The command refers to this test's local variables
  // and must not run after they are gone.
  gui->interp().add_command("::beat", [&] {
    Clock::time_point now = Clock::now();
    longest = std::max(longest, now - last);
    last = now;
    gui->interp().call({"after", 10, "::beat"});
  });
  for (const char* page : {"/watch/bomb-thumb", "/watch/trickle-thumb"}) {
    SCOPED_TRACE(page);
    fetch(site.url(page));
    // Starts the measure afresh for each page; otherwise the time since the previous page's last
    // beat would count as a gap.
    last = Clock::now();
    longest = {};
    gui->interp().call({"after", 10, "::beat"});
    wait_for_result();
    // Without this the pending beat would live on, and the next page would start a second chain
    // beside it.
    gui->interp().call({"after", "cancel", "::beat"});
    // A blocked UI thread (waiting for the trickle, or decoding 900
    // megapixels) would stall for seconds. The bound leaves room for a busy
    // machine; the benchmark measures the real figure.
    EXPECT_LT(longest, std::chrono::seconds(1));
    EXPECT_EQ(shown_image(), "");  // neither is a picture to show
    EXPECT_EQ(gui->log_lines().back().rfind("Fetched: ", 0), 0u);
  }
}

// A thumbnail that would take days comes to nothing at the limit on its
// whole transfer: the preview shows without it and Fetch works again.
TEST_F(Fetch, AThumbnailThatTricklesOnIsGivenUpAndFetchComesBack) {
  const auto started = std::chrono::steady_clock::now();
  fetch(site.url("/watch/endless-thumb"));
  ASSERT_TRUE(gui->pump_until([this] { return fetch_idle(); }, 30s)) << gui->log_text();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
  EXPECT_EQ(app().fetch_btn.cget("-state"), "normal");
  EXPECT_EQ(preview(), "Endless Thumbnail\nFixture Uploader\n3:32");
  EXPECT_EQ(shown_image(), "");
  EXPECT_EQ(gui->log_lines(), Lines{"Fetched: Endless Thumbnail"});
  // An ordinary lookup in the same window shows that the abandoned transfer blocks neither the
  // next result nor its picture.
  fetch(site.url("/watch/basic"));
  wait_for_result();
  EXPECT_EQ(preview(), "Fixture Clip\nFixture Uploader\n3:32");
  EXPECT_EQ(image_size(), std::make_pair(220, 124));
}
