// DOWNLOAD in the real window, with the real yt-dlp and ffmpeg against the
// fixture site, and fake engines where the real one cannot be steered.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "app/dependencies.h"
#include "support/child.h"
#include "support/fixture_site.h"
#include "support/gui_harness.h"
#include "support/processes.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::GuiHarness;
using test_support::TempDir;
using Lines = std::vector<std::string>;

namespace {

const std::string FINISHED = "Download finished, post-processing...";
const Lines DONE_BOX{"-icon",  "info", "-type",    "ok",
                     "-title", "Done", "-message", "Download complete."};

std::uintmax_t size_of(const fs::path& path) {
  std::error_code error;
  std::uintmax_t size = fs::file_size(path, error);
  return error ? 0 : size;
}

// ffmpeg is making an MP3: yt-dlp's conversion is under way.
bool converting_to_mp3() {
  const std::vector<pid_t> tree = test_support::descendants_of(getpid());
  return std::any_of(tree.begin(), tree.end(), [](pid_t pid) {
    return test_support::process_name(pid) == "ffmpeg" &&
           test_support::process_arguments(pid).find("libmp3lame") != std::string::npos;
  });
}

// ffmpeg is re-encoding a video: the program's own step for an MP4 is under way.
bool reencoding_for_mp4() {
  const std::vector<pid_t> tree = test_support::descendants_of(getpid());
  return std::any_of(tree.begin(), tree.end(), [](pid_t pid) {
    return test_support::process_name(pid) == "ffmpeg" &&
           test_support::process_arguments(pid).find("libx264") != std::string::npos;
  });
}

// The bytes of the engine's partial transfers in and under `folder`.
std::uintmax_t partial_bytes(const fs::path& folder) {
  std::uintmax_t bytes = 0;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().extension() == ".part") {
      bytes += size_of(it->path());
    }
  }
  return bytes;
}

// What ffprobe says of a file's container and streams.
std::string probe_streams(const fs::path& file) {
  test_support::Child probe({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                             "format=format_name:stream=codec_name", "-of",
                             "default=noprint_wrappers=1", file.string()});
  return probe.wait_for(30s) == 0 ? probe.out() : "ffprobe failed: " + probe.err();
}

// Whether ffmpeg decodes the whole file without a word of complaint.
bool plays_whole(const fs::path& file) {
  test_support::Child decode(
      {"/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-i", file.string(), "-f", "null", "-"});
  return decode.wait_for(60s) == 0 && decode.err().empty();
}

class DownloadRun : public test_support::WindowTest {
 protected:
  void SetUp() override { open_window(test_support::all_available(program.path())); }

  // Every window of these tests saves into `out`.
  void open_window(app::Startup startup) override {
    WindowTest::open_window(std::move(startup));
    app().output_dir.set(out.path().string());
  }

  // Opens the window on a fake engine that says it found `title` and then
  // runs the shell `download` lines.
  void open_with_fake_engine(const std::string& title, const std::string& download) {
    fs::remove(fake.path() / "release");  // left by an earlier run of the same test
    app::Startup startup = test_support::all_available(program.path());
    startup.engine = fake.write(
        "yt-dlp", "#!/bin/sh\necho 'found-media {\"title\": \"" + title + "\"}'\n" + download,
        fs::perms::owner_all);
    open_window(startup);
  }

  // The fake engine's download pass waits until this file exists.
  std::string wait_for_release() const {
    const std::string release = (fake.path() / "release").string();
    return "i=0; while [ ! -e '" + release +
           "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); "
           "done\n";
  }
  void release() const { std::ofstream(fake.path() / "release") << "go\n"; }

  void press_download(const std::string& address) {
    gui->type_address(address);
    gui->invoke(app().download_btn);
  }

  bool idle() { return app().download_btn.cget("-text") == "DOWNLOAD"; }

  // Saves `address` into `folder` and waits for the outcome.
  void download_into(const fs::path& folder, const std::string& address) {
    app().output_dir.set(folder.string());
    press_download(address);
    wait_for_outcome();
  }

  void wait_for_outcome(std::chrono::seconds timeout = 60s) {
    ASSERT_TRUE(gui->pump_until([this] { return idle(); }, timeout)) << gui->log_text();
  }

  // Waits until the status line shows a percentage.
  void wait_for_progress() {
    ASSERT_TRUE(gui->pump_until(
        [this] {
          return app().progress_label.cget("-text").find('%') != std::string::npos || idle();
        },
        30s));
    ASSERT_FALSE(idle()) << gui->log_text();
  }

  // Keeps the event loop running for a while, as a user watching would.
  void pump_for(std::chrono::milliseconds span) {
    auto until = std::chrono::steady_clock::now() + span;
    gui->pump_until([until] { return std::chrono::steady_clock::now() >= until; }, span + 1s);
  }

  std::string status() { return app().progress_label.cget("-text"); }
  std::string bar_mode() { return app().progress.cget("-mode"); }

  // Whether the run's whole tree (yt-dlp and the ffmpeg it runs, or the
  // program's own) is stopped: nothing of it runs, and what has not ended
  // is held.
  static bool tree_stopped() {
    const std::vector<pid_t> tree = test_support::descendants_of(getpid());
    return std::any_of(tree.begin(), tree.end(),
                       [](pid_t pid) { return test_support::process_state(pid) == 'T'; }) &&
           std::all_of(tree.begin(), tree.end(), [](pid_t pid) {
             const char state = test_support::process_state(pid);
             return state == 'T' || state == 'Z';
           });
  }

  // The bytes of every file under the output folder.
  std::uintmax_t folder_bytes() {
    std::uintmax_t total = 0;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(out.path(), error)) {
      total += size_of(entry.path());
    }
    return total;
  }
  double bar() { return std::stod(app().progress.cget("-value")); }

  void expect_idle_buttons() {
    EXPECT_EQ(app().download_btn.cget("-state"), "normal");
    EXPECT_EQ(app().download_btn.cget("-text"), "DOWNLOAD");
    EXPECT_EQ(app().pause_btn.cget("-state"), "disabled");
    EXPECT_EQ(app().pause_btn.cget("-text"), "PAUSE");
    EXPECT_EQ(app().cancel_btn.cget("-state"), "disabled");
  }

  test_support::FixtureSite site;
  TempDir out;
  TempDir program;  // the program folder: no ffmpeg of its own unless a test puts one there
  TempDir fake;     // where a fake engine is written
};

}  // namespace

TEST_F(DownloadRun, AVideoRunMergesIntoMp4AndEndsInSuccess) {
  press_download("  " + site.url("/dash/manifest.mpd") + " \n");
  EXPECT_EQ(status(), "Starting...");
  EXPECT_EQ(app().download_btn.cget("-text"), "DOWNLOADING...");
  EXPECT_EQ(app().download_btn.cget("-state"), "disabled");
  EXPECT_EQ(app().pause_btn.cget("-state"), "normal");
  EXPECT_EQ(app().cancel_btn.cget("-state"), "normal");
  wait_for_outcome();

  EXPECT_EQ(gui->log_lines(),
            (Lines{"Found: manifest", FINISHED, FINISHED, "Saved to: " + out.path().string()}));
  EXPECT_EQ(test_support::file_names(out.path()),
            std::vector<std::string>{"manifest [manifest].mp4"});
  EXPECT_EQ(gui->message_boxes, std::vector<Lines>{DONE_BOX});
  EXPECT_EQ(status(), "Done");
  EXPECT_DOUBLE_EQ(bar(), 100.0);
  expect_idle_buttons();
}

TEST_F(DownloadRun, AnAudioRunMakesA192KilobitMp3WithTheProgramsOwnFfmpeg) {
  // An ffmpeg beside the program is the one the engine uses.
  const fs::path used = out.path() / ".." / (out.path().filename().string() + "-ffmpeg-used");
  program.write("ffmpeg", "#!/bin/sh\ntouch '" + used.string() + "'\nexec /usr/bin/ffmpeg \"$@\"\n",
                fs::perms::owner_all);
  fs::create_symlink("/usr/bin/ffprobe", program.path() / "ffprobe");
  app().mode.set("audio");
  app().on_mode_change();
  app().quality.set("360");
  press_download(site.url("/watch/basic"));
  wait_for_outcome();

  EXPECT_EQ(gui->log_lines(),
            (Lines{"Found: Fixture Clip", FINISHED, "Saved to: " + out.path().string()}));
  ASSERT_EQ(test_support::file_names(out.path()),
            std::vector<std::string>{"Fixture Clip [basic].mp3"});
  test_support::Child probe({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                             "stream=codec_name,bit_rate", "-of", "default=noprint_wrappers=1",
                             (out.path() / "Fixture Clip [basic].mp3").string()});
  ASSERT_EQ(probe.wait_for(30s), 0);
  EXPECT_EQ(probe.out(), "codec_name=mp3\nbit_rate=192000\n");
  EXPECT_TRUE(fs::exists(used));
  fs::remove(used);
}

TEST_F(DownloadRun, AWholePlaylistIsOneRunWithOneOutcome) {
  app().is_playlist.set(1);
  press_download(site.url("/feed.rss"));
  wait_for_outcome();
  EXPECT_EQ(gui->log_lines(), (Lines{"Found: Fixture Feed", FINISHED, FINISHED, FINISHED,
                                     "Saved to: " + out.path().string()}));
  EXPECT_EQ(test_support::file_names(out.path()),
            (std::vector<std::string>{"First Entry [entry1].mp4", "Second Entry [entry2].mp4",
                                      "Third Entry [entry3].mp4"}));
  EXPECT_EQ(gui->message_boxes, std::vector<Lines>{DONE_BOX});
}

TEST_F(DownloadRun, AQualityCapKeepsStreamsWhoseHeightIsUnknown) {
  struct Case {
    const char* page;
    const char* cap;
    const char* file;
  };
  for (Case c : {Case{"/media/clip.mp4", "360", "clip [clip].mp4"},
                 Case{"/watch/hls-no-height", "720", "No Height [hls-no-height].mp4"},
                 Case{"/dash/manifest.mpd", "360", "manifest [manifest].mp4"}}) {
    SCOPED_TRACE(c.page);
    app().quality.set(c.cap);
    press_download(site.url(c.page));
    wait_for_outcome();
    EXPECT_EQ(status(), "Done") << gui->log_text();
    EXPECT_TRUE(fs::exists(out.path() / c.file));
  }
}

TEST_F(DownloadRun, EveryTitleGivesANameThatFitsAndIsNeverHidden) {
  // The longest title keeps whole characters within 155 bytes: 51 of them.
  const std::string cjk = std::string(test_support::CJK_TITLE).substr(0, 51 * 3);
  struct Case {
    const char* page;
    std::string file;
  };
  const std::vector<Case> cases{
      {"/watch/cjk", cjk + " [cjk].mp4"},
      {"/watch/dot", "\uFF0E [dot].mp4"},
      {"/watch/dotdot", "\uFF0E. [dotdot].mp4"},
      {"/watch/hidden", "\uFF0Ehidden [hidden].mp4"},
      {"/watch/hostile",
       "\u00dcn\u00efc\u00f8d\u00e9 \u2603 [exec touch \u29f8tmp\u29f8lumarik-pwned] $env(HOME) "
       "{brace \u29f9 slash\u29f8colon\uff1a \uff02quoted\uff02 why\uff1f [hostile].mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    TempDir folder;
    download_into(folder.path(), site.url(c.page));
    EXPECT_EQ(status(), "Done") << gui->log_text();
    EXPECT_EQ(test_support::file_names(folder.path()), std::vector<std::string>{c.file});
    EXPECT_LE(c.file.size(), 255u);
  }
}

TEST_F(DownloadRun, ADeadEntryLetsTheOthersBeSavedAndEndsInAnErrorThatNamesIt) {
  app().is_playlist.set(1);
  press_download(site.url("/feed/dead-entry.rss"));
  wait_for_outcome();
  Lines lines = gui->log_lines();
  ASSERT_EQ(lines.size(), 4u) << gui->log_text();
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3),
            (Lines{"Found: Feed With A Dead Entry", FINISHED, FINISHED}));
  EXPECT_EQ(lines[3].rfind("ERROR: Entry 2 of 3 (\"Gone Entry\") was not saved: ", 0), 0u)
      << lines[3];
  EXPECT_EQ(test_support::file_names(out.path()),
            (std::vector<std::string>{"First Entry [entry1].mp4", "Third Entry [entry3].mp4"}));
  EXPECT_EQ(status(), "Failed");
  // The entry's page was not found: plain words, and the engine's text below.
  ASSERT_EQ(gui->error_dialogs.size(), 1u);
  EXPECT_EQ(gui->error_dialogs[0].title, "Download failed");
  EXPECT_EQ(gui->error_dialogs[0].message.rfind("There is no video at this address", 0), 0u)
      << gui->error_dialogs[0].message;
  EXPECT_EQ(gui->error_dialogs[0].detail, lines[3].substr(7));
}

// A merge that the program made good is no failure of the list, and the
// list's own failure is told in its own words.
TEST_F(DownloadRun, AMergeMadeGoodLeavesAListsOtherFailureItsOwnText) {
  app().is_playlist.set(1);
  press_download(site.url("/feed/unmergeable.rss"));
  wait_for_outcome();
  EXPECT_EQ(status(), "Failed");
  const Lines lines = gui->log_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("ERROR: Entry 2 of 2 (\"Gone Entry\") was not saved: ", 0), 0u)
      << gui->log_text();
  ASSERT_EQ(gui->error_dialogs.size(), 1u);
  EXPECT_EQ(gui->error_dialogs[0].message.rfind("There is no video at this address", 0), 0u)
      << gui->error_dialogs[0].message;
  const std::vector<std::string> files = test_support::file_names(out.path());
  ASSERT_EQ(files.size(), 1u) << gui->log_text();
  EXPECT_EQ(probe_streams(out.path() / files[0]),
            "codec_name=h264\ncodec_name=aac\nformat_name=mov,mp4,m4a,3gp,3g2,mj2\n");
}

TEST_F(DownloadRun, FailuresEndInTheErrorOutcomeWithTheirOwnText) {
  const fs::path a_file = out.write("taken", "a file, not a folder");
  struct Case {
    std::string folder;
    std::string address;
    std::string message_start;      // the error text begins so
    std::string advice_start = {};  // and the plain words beside it, if any, so
  };
  const std::vector<Case> cases{
      {a_file.string(), site.url("/watch/basic"), "Cannot create the folder \"" + a_file.string()},
      {"", site.url("/watch/basic"), "No folder to save into is given. Type one under SAVE TO"},
      {" \t", site.url("/watch/basic"), "No folder to save into is given."},
      {"videos/new", site.url("/watch/basic"),
       "The folder \"videos/new\" is not a full path, so it is not clear where it would be."},
      {"~user/videos", site.url("/watch/basic"), "The folder \"~user/videos\" is not a full path"},
      // A folder that not even root may write to: the engine would fail on
      // its first file, after the download.
      {"/proc/self", site.url("/watch/basic"), "The folder \"/proc/self\" cannot be written to ("},
      {(out.path() / "fresh" / "deep").string(), site.url("/watch/missing"), "[generic] ",
       "There is no video at this address: it may have been removed, or the address is wrong."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder + " " + c.address);
    gui->error_dialogs.clear();
    app().log_box.configure({"-state", "normal"});
    app().log_box.call({"delete", "1.0", "end"});
    app().log_box.configure({"-state", "disabled"});
    app().output_dir.set(c.folder);
    press_download(c.address);
    wait_for_outcome();
    Lines lines = gui->log_lines();
    ASSERT_EQ(lines.size(), 1u) << gui->log_text();  // no "Found: " line
    EXPECT_EQ(lines[0].rfind("ERROR: " + c.message_start, 0), 0u) << lines[0];
    ASSERT_EQ(gui->error_dialogs.size(), 1u);
    const GuiHarness::ErrorDialog& dialog = gui->error_dialogs[0];
    EXPECT_EQ(dialog.title, "Download failed");
    if (c.advice_start.empty()) {
      // The program's own words say what to do: they stand alone.
      EXPECT_EQ(dialog.message, lines[0].substr(7));
      EXPECT_EQ(dialog.detail, "");
    } else {
      EXPECT_EQ(dialog.message.rfind(c.advice_start, 0), 0u) << dialog.message;
      EXPECT_EQ(dialog.detail, lines[0].substr(7));
    }
    EXPECT_EQ(status(), "Failed");
    EXPECT_DOUBLE_EQ(bar(), 0.0);
    expect_idle_buttons();
  }
  EXPECT_TRUE(fs::is_directory(out.path() / "fresh" / "deep"));
  EXPECT_TRUE(fs::is_empty(out.path() / "fresh" / "deep"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "videos"));
}

// "~" is the home folder wherever a folder is typed, and the log names the
// folder that the files went to.
TEST_F(DownloadRun, AFolderUnderTheHomeFolderIsTypedWithATilde) {
  TempDir home;
  const test_support::ScopedEnv home_env("HOME", home.path().string());
  app().output_dir.set("~/Videos/new");
  press_download(site.url("/watch/basic"));
  wait_for_outcome();
  const fs::path folder = home.path() / "Videos" / "new";
  EXPECT_EQ(gui->log_lines().back(), "Saved to: " + folder.string()) << gui->log_text();
  EXPECT_EQ(test_support::file_names(folder).size(), 1u);
  EXPECT_FALSE(fs::exists(fs::current_path() / "~"));
}

TEST_F(DownloadRun, AFolderThatCannotBeMadeStopsTheRunBeforeTheEngineStarts) {
  const fs::path started = fake.path() / "started";
  open_with_fake_engine("Fake", "");
  fake.write("yt-dlp", "#!/bin/sh\ntouch '" + started.string() + "'\n", fs::perms::owner_all);
  app().output_dir.set(out.write("a file", "").string());
  press_download("https://example.com/v");
  wait_for_outcome();
  EXPECT_EQ(status(), "Failed");
  EXPECT_FALSE(fs::exists(started));
}

TEST_F(DownloadRun, AnEngineThatFailsAfterWritingAFileIsStillAFailure) {
  open_with_fake_engine("Half", "echo '{\"status\": \"finished\"}'\necho partial > '" +
                                    (out.path() / "Half [half].mp4").string() +
                                    "'\necho 'ERROR: merging failed' >&2\nexit 1\n");
  press_download("https://example.com/v");
  wait_for_outcome();
  EXPECT_EQ(gui->log_lines(), (Lines{"Found: Half", FINISHED, "ERROR: merging failed"}));
  EXPECT_TRUE(fs::exists(out.path() / "Half [half].mp4"));
  EXPECT_EQ(status(), "Failed");

  // A text of no known kind shows as it is.
  EXPECT_EQ(gui->error_dialogs,
            (std::vector<GuiHarness::ErrorDialog>{{"Download failed", "merging failed", ""}}));

  // A failure without any text still has its outcome.
  gui->error_dialogs.clear();
  app().on_error("");
  EXPECT_EQ(gui->log_lines().back(), "ERROR: ");
  EXPECT_EQ(gui->error_dialogs,
            (std::vector<GuiHarness::ErrorDialog>{{"Download failed", "", ""}}));
}

TEST_F(DownloadRun, TheAddressAndTheEngineAreCheckedFirstAndChangeNothing) {
  for (bool engine : {true, false}) {
    app::Startup startup = test_support::all_available(program.path());
    if (!engine) {
      startup.engine.reset();
    }
    open_window(startup);
    app().progress_label.configure({"-text", "Earlier"});
    for (const char* address : {"", " \t\u3000 ", "https://example.com/v"}) {
      if (engine && std::string(address).find("https") == 0) {
        continue;  // that one would start a run
      }
      gui->message_boxes.clear();
      gui->error_dialogs.clear();
      gui->error_dialogs.clear();
      if (engine) {
        press_download(address);
      } else {
        // Without the engine DOWNLOAD is disabled from the start; its action
        // still checks the address before the engine.
        EXPECT_EQ(app().download_btn.cget("-state"), "disabled");
        gui->type_address(address);
        app().start_download();
      }
      const bool empty = std::string(address).find("https") != 0;
      if (empty) {
        const Lines expected{"-icon",  "warning", "-type",    "ok",
                             "-title", "No URL",  "-message", "Paste a YouTube URL first."};
        EXPECT_EQ(gui->message_boxes, std::vector<Lines>{expected}) << address;
        EXPECT_TRUE(gui->error_dialogs.empty());
      } else {
        // The command that installs the engine is there to be copied.
        EXPECT_TRUE(gui->message_boxes.empty());
        ASSERT_EQ(gui->error_dialogs.size(), 1u);
        EXPECT_EQ(gui->error_dialogs[0].title, "Missing dependency");
        EXPECT_EQ(gui->error_dialogs[0].message.rfind("yt-dlp is not installed.", 0), 0u);
        EXPECT_EQ(gui->error_dialogs[0].detail, app::ENGINE_INSTALL);
      }
      EXPECT_EQ(status(), "Earlier");
      EXPECT_EQ(app().pause_btn.cget("-state"), "disabled");
    }
  }
}

TEST_F(DownloadRun, PauseHoldsTheTransferAndResumeFinishesAnIdenticalFile) {
  press_download(site.url("/media/slow.mp4"));
  wait_for_progress();
  ASSERT_TRUE(gui->pump_until([&] { return partial_bytes(out.path()) > 0; }, 30s));
  gui->invoke(app().pause_btn);
  EXPECT_EQ(status(), "Paused");
  EXPECT_EQ(app().pause_btn.cget("-text"), "RESUME");
  // The engine's whole tree is stopped at once, not at its next report.
  EXPECT_TRUE(gui->pump_until([] { return tree_stopped(); }, 1s));  // room for a busy machine

  pump_for(600ms);                // updates already on their way may still arrive
  EXPECT_EQ(status(), "Paused");  // and move the bar, but leave the line
  const std::uintmax_t held = partial_bytes(out.path());
  const double at = bar();
  // The window answers at once while the download is held.
  auto asked = std::chrono::steady_clock::now();
  gui->update();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);  // room for a busy machine
  pump_for(1500ms);
  EXPECT_GT(held, 0u);
  EXPECT_EQ(partial_bytes(out.path()), held);
  EXPECT_EQ(status(), "Paused");
  EXPECT_EQ(bar(), at);
  EXPECT_TRUE(tree_stopped());

  gui->invoke(app().pause_btn);
  EXPECT_EQ(status(), "Resumed");
  EXPECT_EQ(app().pause_btn.cget("-text"), "PAUSE");
  wait_for_outcome();
  EXPECT_EQ(status(), "Done");
  ASSERT_EQ(test_support::file_names(out.path()), std::vector<std::string>{"slow [slow].mp4"});
  EXPECT_TRUE(test_support::read_bytes(out.path() / "slow [slow].mp4") ==
              test_support::read_bytes(test_support::fixture_media().big));
}

// The sound of a page with one combined format is made from the same file
// as its video: the engine takes a video saved earlier as its own download,
// converts it and removes it, unless it never sees the user's files.
TEST_F(DownloadRun, ARunLeavesEveryFileThatItDidNotMakeAsItWas) {
  press_download(site.url("/watch/basic"));
  wait_for_outcome();
  const fs::path video = out.path() / "Fixture Clip [basic].mp4";
  ASSERT_TRUE(fs::exists(video)) << gui->log_text();
  const std::string video_bytes = test_support::read_bytes(video);

  app().mode.set("audio");
  app().on_mode_change();
  press_download(site.url("/watch/basic"));
  wait_for_outcome();
  EXPECT_EQ(status(), "Done") << gui->log_text();
  EXPECT_TRUE(test_support::read_bytes(video) == video_bytes);
  const fs::path sound = out.path() / "Fixture Clip [basic].mp3";
  EXPECT_EQ(probe_streams(sound), "codec_name=mp3\nformat_name=mp3\n");

  // A name that is taken keeps its file; the new one gets a number.
  std::ofstream(sound, std::ios::trunc) << "the user's own file";
  press_download(site.url("/watch/basic"));
  wait_for_outcome();
  EXPECT_EQ(status(), "Done") << gui->log_text();
  EXPECT_EQ(test_support::read_bytes(sound), "the user's own file");
  EXPECT_EQ(probe_streams(out.path() / "Fixture Clip [basic] (2).mp3"),
            "codec_name=mp3\nformat_name=mp3\n");
  EXPECT_EQ(gui->log_lines().end()[-2],
            "Note: \"Fixture Clip [basic].mp3\" is in the folder already and stays as it is; "
            "this download is saved as \"Fixture Clip [basic] (2).mp3\".");
  EXPECT_TRUE(test_support::read_bytes(video) == video_bytes);
  EXPECT_EQ(test_support::file_names(out.path()),
            (std::vector<std::string>{"Fixture Clip [basic] (2).mp3", "Fixture Clip [basic].mp3",
                                      "Fixture Clip [basic].mp4"}));
}

// ffmpeg writes the MP3 under its final name as it converts; a run that
// ends before it is whole leaves nothing of it, and an earlier whole file
// of that name stays as it was.
TEST_F(DownloadRun, ARunThatEndsEarlyLeavesNothingPartialUnderAFinalName) {
  // An ffmpeg that writes half an MP3, or half an MP4 of a re-encode, and
  // fails, as a full disk would make it.
  TempDir failing;
  failing.write("ffmpeg",
                "#!/bin/sh\nfor last; do :; done\ncase \"$*\" in *libmp3lame*|*libx264*) "
                "printf 'half a file' > \"$last\"; echo 'disk full' >&2; exit 1;; esac\n"
                "exec /usr/bin/ffmpeg \"$@\"\n",
                fs::perms::owner_all);
  fs::create_symlink("/usr/bin/ffprobe", failing.path() / "ffprobe");
  struct Case {
    const char* how;
    bool earlier_file;
    bool cancel;  // else the conversion fails
    const char* mode = "audio";
    const char* page = "/media/long.ogg";
    const char* file = "long [long].mp3";
  };
  for (Case c : {Case{"cancelled while converting", false, true},
                 Case{"cancelled while converting, over an earlier file", true, true},
                 Case{"the conversion fails", false, false},
                 Case{"the re-encode for MP4 fails", false, false, "video", "/media/vp8.webm",
                      "vp8 [vp8].mp4"}}) {
    SCOPED_TRACE(c.how);
    TempDir folder;
    app::Startup startup = test_support::all_available(c.cancel ? program.path() : failing.path());
    open_window(startup);
    app().output_dir.set(folder.path().string());
    const fs::path saved = folder.path() / c.file;
    if (c.earlier_file) {
      std::ofstream(saved) << "an earlier whole file";
    }
    app().mode.set(c.mode);
    press_download(site.url(c.page));
    if (c.cancel) {
      ASSERT_TRUE(gui->pump_until([&] { return converting_to_mp3() || idle(); }, 60s));
      ASSERT_FALSE(idle()) << gui->log_text();
      gui->invoke(app().cancel_btn);
    }
    wait_for_outcome();
    EXPECT_EQ(status(), c.cancel ? "Cancelled" : "Failed") << gui->log_text();
    EXPECT_EQ(
        test_support::file_names(folder.path()),
        c.earlier_file ? std::vector<std::string>{"long [long].mp3"} : std::vector<std::string>{});
    if (c.earlier_file) {
      EXPECT_EQ(test_support::read_bytes(saved), "an earlier whole file");
    }
    if (c.mode == std::string("video")) {
      EXPECT_EQ(gui->log_lines().back(),
                "ERROR: ffmpeg could not make an MP4 of the download: disk full");
    }
  }
}

// ffmpeg's conversions send no reports of the engine's: its conversion to
// MP3, and the program's own re-encode for an MP4. PAUSE stops them all the
// same, the line says what is held, and RESUME or CANCEL act on it at once;
// a cancelled run leaves nothing.
TEST_F(DownloadRun, PauseHoldsTheConversionAndResumeOrCancelActThere) {
  struct Case {
    const char* mode;
    const char* page;
    bool (*converting)();
    const char* line;
    const char* paused;
    bool resume;
  };
  const Case to_mp3{"audio",
                    "/media/long.ogg",
                    converting_to_mp3,
                    "Converting to MP3\u2026",
                    "Paused: converting to MP3",
                    true};
  Case cancelled_mp3 = to_mp3;
  cancelled_mp3.resume = false;
  const Case to_mp4{"video",
                    "/media/long-vp8.webm",
                    reencoding_for_mp4,
                    "Converting to MP4\u2026",
                    "Paused: converting to MP4",
                    false};
  for (const Case& c : {to_mp3, cancelled_mp3, to_mp4}) {
    SCOPED_TRACE(std::string(c.line) + (c.resume ? " resumed" : " cancelled"));
    for (const fs::directory_entry& entry : fs::directory_iterator(out.path())) {
      fs::remove_all(entry.path());
    }
    app().mode.set(c.mode);
    press_download(site.url(c.page));
    ASSERT_TRUE(gui->pump_until(
        [&] {
          return (c.converting() && folder_bytes() > 0 && status().starts_with(c.line)) || idle();
        },
        60s))
        << gui->log_text();
    ASSERT_FALSE(idle()) << gui->log_text();
    const double at = bar();
    gui->invoke(app().pause_btn);
    EXPECT_EQ(status(), c.paused);
    ASSERT_TRUE(gui->pump_until([] { return tree_stopped(); }, 1s));
    const std::uintmax_t held = folder_bytes();
    pump_for(1500ms);
    EXPECT_EQ(folder_bytes(), held);  // ffmpeg writes nothing while held
    EXPECT_TRUE(tree_stopped());
    EXPECT_EQ(status(), c.paused);
    EXPECT_EQ(bar(), at);
    if (c.resume) {
      gui->invoke(app().pause_btn);
      EXPECT_EQ(status(), c.line);
      EXPECT_TRUE(gui->pump_until([&] { return folder_bytes() > held || idle(); }, 30s));
      wait_for_outcome(120s);
      EXPECT_EQ(status(), "Done");
      EXPECT_EQ(test_support::file_names(out.path()), std::vector<std::string>{"long [long].mp3"});
    } else {
      gui->invoke(app().cancel_btn);
      const auto pressed = std::chrono::steady_clock::now();
      wait_for_outcome(5s);
      EXPECT_LT(std::chrono::steady_clock::now() - pressed, 2s);
      EXPECT_EQ(status(), "Cancelled");
      EXPECT_EQ(test_support::descendants_of(getpid()), std::vector<pid_t>{});
      EXPECT_EQ(test_support::file_names(out.path()), std::vector<std::string>{});
    }
  }
}

// A page's identifier can be long (the generic extractor's holds the
// address's query, each "?" three bytes in a name): with a title at its cut,
// every working name of the engine must still fit, the ".f<format>" of
// separate streams and ".part" included.
TEST_F(DownloadRun, ALongIdentifierIsCutToANameThatFits) {
  const std::string query = "?v=" + std::string(104, 'q') + "&t=1";
  const std::string cjk = std::string(test_support::CJK_TITLE).substr(0, 51 * 3);
  for (const char* page : {"/watch/long-id", "/watch/long-dash"}) {
    SCOPED_TRACE(page);
    TempDir folder;
    download_into(folder.path(), site.url(page) + query);
    EXPECT_EQ(status(), "Done") << gui->log_text();
    const std::vector<std::string> names = test_support::file_names(folder.path());
    ASSERT_EQ(names.size(), 1u) << gui->log_text();
    const std::string& name = names[0];
    EXPECT_LE(name.size(), 255u);
    // The identifier's first 55 bytes, "~" and eight hexadecimal digits.
    const std::string id = std::string(page + 7) + "\uff1fv=" + std::string(104, 'q');
    EXPECT_EQ(name.rfind(cjk + " [" + id.substr(0, 55) + "~", 0), 0u) << name;
    EXPECT_EQ(name.size(), cjk.size() + 2 + 64 + 5) << name;
    EXPECT_EQ(name.substr(name.size() - 5), "].mp4");
  }
}

// Streams that an MP4 holds are copied into one; those it does not hold
// are re-encoded, the others beside them still copied, and the log says so.
TEST_F(DownloadRun, AVideoRunSavesAnMp4WhateverTheSourcesContainer) {
  struct Case {
    const char* page;
    const char* file;
    const char* streams;
    const char* reencoded;  // as the log says it; empty: nothing is
  };
  const std::string mp4 = "format_name=mov,mp4,m4a,3gp,3g2,mj2\n";
  for (Case c :
       {Case{"/media/clip.webm", "clip [clip].mp4", "codec_name=vp9\ncodec_name=opus\n", ""},
        Case{"/dash-vp9/manifest.mpd", "manifest [manifest].mp4",
             "codec_name=vp9\ncodec_name=opus\n", ""},
        // The engine's merge into an MP4 fails on VP8, and the program merges them.
        Case{"/dash-vp8/manifest.mpd", "manifest [manifest].mp4",
             "codec_name=h264\ncodec_name=aac\n", "VP8 video as H.264, Vorbis sound as AAC"},
        Case{"/media/vp8.webm", "vp8 [vp8].mp4", "codec_name=h264\ncodec_name=aac\n",
             "VP8 video as H.264, Vorbis sound as AAC"},
        Case{"/media/theora.ogv", "theora [theora].mp4", "codec_name=h264\ncodec_name=aac\n",
             "Theora video as H.264, Vorbis sound as AAC"},
        Case{"/media/vp9-vorbis.webm", "vp9-vorbis [vp9-vorbis].mp4",
             "codec_name=vp9\ncodec_name=aac\n", "Vorbis sound as AAC"}}) {
    SCOPED_TRACE(c.page);
    TempDir folder;
    const std::size_t earlier = gui->log_lines().size();
    download_into(folder.path(), site.url(c.page));
    EXPECT_EQ(status(), "Done") << gui->log_text();
    EXPECT_EQ(test_support::file_names(folder.path()), std::vector<std::string>{c.file});
    EXPECT_EQ(probe_streams(folder.path() / c.file), c.streams + mp4);
    EXPECT_TRUE(plays_whole(folder.path() / c.file));
    const Lines lines = gui->log_lines();
    Lines notes;
    std::copy_if(lines.begin() + static_cast<std::ptrdiff_t>(earlier), lines.end(),
                 std::back_inserter(notes),
                 [](const std::string& line) { return line.rfind("Note:", 0) == 0; });
    EXPECT_EQ(notes, *c.reencoded ? Lines{"Note: re-encoded for MP4: " + std::string(c.reencoded) +
                                          "; it is saved as \"" + c.file + "\"."}
                                  : Lines{});
  }
  // Sound alone stays as it is, and the log says so.
  download_into(out.path(), site.url("/media/long.ogg"));
  EXPECT_EQ(status(), "Done") << gui->log_text();
  EXPECT_EQ(test_support::file_names(out.path()), std::vector<std::string>{"long [long].ogg"});
  EXPECT_EQ(gui->log_lines().end()[-2],
            "Note: this address gives sound only; it is saved as \"long [long].ogg\".");
}

// An update posted just before PAUSE was pressed arrives after it.
TEST_F(DownloadRun, AnUpdateArrivingAfterPauseMovesTheBarButLeavesPaused) {
  app().toggle_pause();
  app().update_progress({download::Phase::transfer, 42.0, "42.0%   1.00MiB/s"});
  EXPECT_EQ(status(), "Paused");
  EXPECT_EQ(bar(), 42.0);
  app().toggle_pause();
  app().update_progress({download::Phase::transfer, 43.0, "43.0%   1.00MiB/s"});
  EXPECT_EQ(status(), "43.0%   1.00MiB/s");
}

TEST_F(DownloadRun, CancelStopsARunningOrPausedDownloadWithinAMoment) {
  for (bool paused_first : {false, true}) {
    SCOPED_TRACE(paused_first ? "paused" : "running");
    gui->message_boxes.clear();
    gui->error_dialogs.clear();
    press_download(site.url("/media/slow.mp4"));
    wait_for_progress();
    if (paused_first) {
      gui->invoke(app().pause_btn);
      pump_for(500ms);  // the callback is in its pause wait by now
    }
    const std::string shown = status();
    if (paused_first) {
      EXPECT_EQ(shown, "Paused");
    }
    gui->invoke(app().cancel_btn);
    EXPECT_EQ(app().cancel_btn.cget("-state"), "disabled");
    EXPECT_EQ(app().pause_btn.cget("-state"), "normal");
    EXPECT_EQ(status(), shown);
    if (paused_first) {
      EXPECT_EQ(app().pause_btn.cget("-text"), "RESUME");
    }
    auto pressed = std::chrono::steady_clock::now();
    wait_for_outcome();
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, 2s);
    EXPECT_EQ(status(), "Cancelled");
    EXPECT_EQ(gui->log_lines().back(), "Download cancelled by user.");
    EXPECT_TRUE(gui->message_boxes.empty());
    EXPECT_TRUE(gui->error_dialogs.empty());
    expect_idle_buttons();
    EXPECT_EQ(test_support::descendants_of(getpid()), std::vector<pid_t>{});
  }
}

// Resolving the address sends no reports; a pause stops it where it is,
// and a cancel does not wait for anything.
TEST_F(DownloadRun, PauseWhileTheAddressIsResolvedStopsItAndCancelEndsIt) {
  press_download(site.url("/media/slow.mp4"));
  gui->invoke(app().pause_btn);
  EXPECT_EQ(status(), "Paused");
  ASSERT_TRUE(gui->pump_until([] { return tree_stopped(); }, 30s));
  pump_for(1500ms);
  EXPECT_TRUE(tree_stopped());
  EXPECT_EQ(gui->log_lines(), Lines{});  // nothing found while held
  EXPECT_EQ(status(), "Paused");
  EXPECT_DOUBLE_EQ(bar(), 0.0);
  gui->invoke(app().pause_btn);
  wait_for_outcome();
  EXPECT_EQ(gui->log_lines()[0], "Found: slow");
  EXPECT_EQ(status(), "Done");

  press_download(site.url("/media/slow.mp4"));
  EXPECT_EQ(app().pause_btn.cget("-text"), "PAUSE");
  gui->invoke(app().cancel_btn);
  wait_for_outcome();
  EXPECT_EQ(status(), "Cancelled");
  // The engine was ended before it found anything.
  EXPECT_EQ(gui->log_lines().end()[-2], "Saved to: " + out.path().string());
  EXPECT_DOUBLE_EQ(bar(), 0.0);
}

TEST_F(DownloadRun, PauseAndResumeAfterCancelDoNotUndoItAndTheNextRunStartsClean) {
  press_download(site.url("/media/slow.mp4"));
  wait_for_progress();
  gui->invoke(app().cancel_btn);
  gui->invoke(app().pause_btn);
  EXPECT_EQ(status(), "Paused");
  gui->invoke(app().pause_btn);
  EXPECT_EQ(status(), "Resumed");
  gui->invoke(app().pause_btn);  // left paused when the outcome comes
  wait_for_outcome();
  EXPECT_EQ(status(), "Cancelled");
  EXPECT_TRUE(app().paused.test());
  EXPECT_TRUE(app().cancelled.test());

  press_download(site.url("/media/clip.mp4"));
  EXPECT_FALSE(app().paused.test());
  EXPECT_FALSE(app().cancelled.test());
  EXPECT_EQ(app().pause_btn.cget("-text"), "PAUSE");
  EXPECT_EQ(status(), "Starting...");
  EXPECT_DOUBLE_EQ(bar(), 0.0);
  wait_for_outcome();
  EXPECT_EQ(status(), "Done");
}

// After the last report the engine is still at work (post-processing); a
// cancel ends it there too, and a pause does not keep it alive.
TEST_F(DownloadRun, CancelAfterTheLastReportStillEndsTheRunAsCancelled) {
  open_with_fake_engine("Fake",
                        "echo '{\"status\": \"downloading\", \"_percent_str\": \"100%\"}'\n"
                        "echo '{\"status\": \"finished\"}'\n" +
                            wait_for_release());
  press_download("https://example.com/v");
  ASSERT_TRUE(gui->pump_until([this] { return gui->log_lines().size() == 2; }, 30s));
  EXPECT_EQ(gui->log_lines()[1], FINISHED);
  gui->invoke(app().cancel_btn);
  gui->invoke(app().pause_btn);
  wait_for_outcome(5s);
  EXPECT_EQ(status(), "Cancelled");
  EXPECT_EQ(gui->log_lines().back(), "Download cancelled by user.");
  EXPECT_TRUE(gui->message_boxes.empty());
  EXPECT_TRUE(gui->error_dialogs.empty());
  EXPECT_TRUE(app().cancelled.test());
}

// No phase of a run sends reports all the time: resolving the address sends
// none, a stalled transfer stops sending them, and ffmpeg's conversion comes
// after the last. CANCEL ends the whole tree at once in each.
TEST_F(DownloadRun, CancelEndsTheRunAtOnceInEveryPhase) {
  struct Case {
    const char* phase;
    std::string address;
    const char* mode;
    std::function<bool(int silent_before)> reached;  // the run is in that phase
  };
  const std::vector<Case> cases{
      {"resolving a page that never answers", site.url("/watch/never"), "video",
       [this](int silent_before) { return site.silent() > silent_before; }},
      {"a transfer gone silent", site.url("/media/stall.mp4"), "video",
       [this](int silent_before) {
         return site.silent() > silent_before && status().find('%') != std::string::npos;
       }},
      {"ffmpeg converting", site.url("/media/long.ogg"), "audio",
       [this](int) {
         Lines lines = gui->log_lines();
         return std::count(lines.begin(), lines.end(), FINISHED) > 0 && converting_to_mp3();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    open_window(test_support::all_available(program.path()));
    const int silent_before = site.silent();
    app().mode.set(c.mode);
    press_download(c.address);
    ASSERT_TRUE(gui->pump_until([&] { return c.reached(silent_before); }, 60s)) << gui->log_text();
    const Lines before = gui->log_lines();
    gui->invoke(app().cancel_btn);
    const auto pressed = std::chrono::steady_clock::now();
    wait_for_outcome(5s);
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, 2s);
    EXPECT_EQ(status(), "Cancelled");
    Lines expected = before;
    expected.push_back("Download cancelled by user.");
    EXPECT_EQ(gui->log_lines(), expected);
    EXPECT_TRUE(gui->message_boxes.empty());
    EXPECT_TRUE(gui->error_dialogs.empty());
    expect_idle_buttons();
    EXPECT_EQ(test_support::descendants_of(getpid()), std::vector<pid_t>{});
  }
}

// What the reports say reaches the bar and the line: a percentage, an
// indeterminate bar while the size is unknown, the step after the transfer
// with the bar kept; a finished transfer logs its line, a finished step not.
TEST_F(DownloadRun, EachKindOfReportShowsInTheBarAndTheLine) {
  const std::string percent =
      R"({"status": "downloading", "_percent_str": " 45.3%", "_speed_str": "0.00B/s"})";
  struct Case {
    std::vector<std::string> reports;
    std::optional<double> bar;  // none: the bar is indeterminate
    std::string status;
    long finished_lines;
  };
  const std::vector<Case> cases{
      {{percent}, 45.3, "45.3%   speed unknown", 0},
      {{R"({"status": "downloading", "downloaded_bytes": 1572864})"},
       std::nullopt,
       "1.50MiB   speed unknown",
       0},
      {{percent, R"({"status": "finished"})"}, 100, "100.0%   speed unknown", 1},
      {{percent, R"({"progress": {"status": "started", "postprocessor": "Merger"}})"},
       45.3,
       "Merging video and sound\u2026",
       0},
      {{percent, R"({"progress": {"status": "started", "postprocessor": "ExtractAudio"}})",
        R"({"progress": {"status": "finished", "postprocessor": "ExtractAudio"}})"},
       45.3,
       "Converting to MP3\u2026",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    std::string script;
    for (const std::string& report : c.reports) {
      script += "echo '" + report + "'\n";
    }
    open_with_fake_engine("Fake", script + wait_for_release());
    press_download("https://example.com/v");
    ASSERT_TRUE(gui->pump_until([&] { return status() == c.status; }, 30s)) << status();
    pump_for(200ms);  // anything that would follow has come
    EXPECT_EQ(status(), c.status);
    EXPECT_EQ(bar_mode(), c.bar ? "determinate" : "indeterminate");
    if (c.bar) {
      EXPECT_DOUBLE_EQ(bar(), *c.bar);
    }
    Lines lines = gui->log_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), FINISHED), c.finished_lines);
    release();
    wait_for_outcome();
    EXPECT_EQ(status(), "Done");
    EXPECT_EQ(bar_mode(), "determinate");
    EXPECT_DOUBLE_EQ(bar(), 100.0);
  }
}

// The engine's warnings that change what is saved reach the log; the others
// stay quiet, and none is taken for the reason of a failure.
TEST_F(DownloadRun, OnlyTheWarningsThatChangeWhatIsSavedReachTheLog) {
  const std::string told = "[youtube] v: n challenge solving failed: Some formats may be missing.";
  const std::string warnings =
      "echo 'WARNING: [generic] Falling back on generic information extractor' >&2\n"
      "echo 'WARNING: " +
      told + "' >&2\n";
  open_with_fake_engine("Fake", warnings + "echo '{\"status\": \"finished\"}'\n");
  press_download("https://example.com/v");
  wait_for_outcome();
  Lines lines = gui->log_lines();
  EXPECT_EQ(lines.front(), "Found: Fake");
  EXPECT_EQ(lines.back(), "Saved to: " + out.path().string());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Warning: " + told), 1) << gui->log_text();
  EXPECT_EQ(lines.size(), 4u) << gui->log_text();  // and the finished line

  open_with_fake_engine("Fake", warnings + "exit 3\n");
  press_download("https://example.com/v");
  wait_for_outcome();
  EXPECT_EQ(gui->log_lines(), (Lines{"Found: Fake", "Warning: " + told,
                                     "ERROR: yt-dlp stopped with exit status 3."}));
}

// The bar, sampled all through a run, never goes back over separate
// streams, fragments fetched four at a time or a list; where the size is
// unknown the line shows the bytes and the bar moves, never "0.0%".
TEST_F(DownloadRun, TheBarNeverGoesBackAndTheLineShowsWhatIsKnown) {
  struct Case {
    const char* what;
    std::string address;
    bool list;
    bool sized;
  };
  const std::vector<Case> cases{
      {"separate video and sound", site.url("/dash/manifest.mpd"), false, true},
      {"fragments", site.url("/slow-hls/40/30/index.m3u8"), false, true},
      {"a list", site.url("/feed.rss"), true, true},
      {"no length", site.url("/media/unsized.mp4"), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open_window(test_support::all_available(program.path()));
    app().is_playlist.set(c.list ? 1 : 0);
    press_download(c.address);
    double highest = 0;
    bool moved = false;  // the line showed progress of some kind
    std::vector<std::string> wrong;
    gui->pump_until(
        [&] {
          if (idle()) {
            return true;
          }
          const std::string line = status();
          if (line == "Starting...") {
            return false;
          }
          moved = true;
          if (bar_mode() == "determinate") {
            const double value = bar();
            if (value < highest) {
              wrong.push_back("back from " + std::to_string(highest) + " to " +
                              std::to_string(value) + " at " + line);
            }
            highest = std::max(highest, value);
          }
          // Once the transfer has finished its size is known: all of it.
          const bool percentage = line.find('%') != std::string::npos;
          const bool whole = line.rfind("100.0%", 0) == 0;
          const bool step = line.find("\u2026") != std::string::npos;  // after the transfer
          if (!c.sized && !whole && !step && (percentage || bar_mode() != "indeterminate")) {
            wrong.push_back("a percentage where the size is unknown: " + line);
          }
          if (line.find("0.00B/s") != std::string::npos) {
            wrong.push_back("a speed of nothing: " + line);
          }
          return false;
        },
        120s);
    EXPECT_EQ(wrong, std::vector<std::string>{});
    EXPECT_TRUE(moved);
    EXPECT_EQ(status(), "Done") << gui->log_text();
    EXPECT_EQ(bar_mode(), "determinate");
    EXPECT_DOUBLE_EQ(bar(), 100.0);
  }
}

// A live broadcast records until CANCEL; the line says that it records and
// for how long, where the engine sees it as live (the old one saves the
// segments that the playlist lists and ends).
TEST_F(DownloadRun, ALiveStreamSaysThatItRecordsAndForHowLong) {
  press_download(site.url("/live/index.m3u8"));
  ASSERT_TRUE(
      gui->pump_until([this] { return status().rfind("Recording", 0) == 0 || idle(); }, 60s));
  if (idle()) {
    EXPECT_EQ(status(), "Done") << gui->log_text();  // the old engine: not live
    return;
  }
  EXPECT_EQ(bar_mode(), "indeterminate");
  const std::string first = status();
  ASSERT_TRUE(gui->pump_until(
      [&] { return status() != first && status().rfind("Recording   0:0", 0) == 0; }, 10s))
      << status();
  gui->invoke(app().cancel_btn);
  wait_for_outcome(10s);
  EXPECT_EQ(status(), "Cancelled");
  EXPECT_EQ(bar_mode(), "determinate");
}

TEST_F(DownloadRun, AReportWithoutAStatusEndsInTheErrorOutcome) {
  open_with_fake_engine("Fake", "echo '{\"_percent_str\": \"5%\"}'\nsleep 30\n");
  press_download("https://example.com/v");
  wait_for_outcome();
  EXPECT_EQ(gui->log_lines(),
            (Lines{"Found: Fake", "ERROR: a progress report from yt-dlp has no status"}));
  EXPECT_EQ(status(), "Failed");
}

TEST_F(DownloadRun, TheRunKeepsTheFormAsItWasWhenItStarted) {
  TempDir elsewhere;
  press_download(site.url("/media/slow.mp4"));
  const std::string first = out.path().string();
  gui->type_address(site.url("/watch/basic"));
  app().mode.set("audio");
  app().quality.set("360");
  app().is_playlist.set(1);
  app().output_dir.set(elsewhere.path().string());
  gui->invoke(app().download_btn);  // disabled: a second press starts nothing
  wait_for_outcome();
  EXPECT_EQ(gui->log_lines(), (Lines{"Found: slow", FINISHED, "Saved to: " + first}));
  EXPECT_EQ(test_support::file_names(out.path()), std::vector<std::string>{"slow [slow].mp4"});
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  EXPECT_EQ(gui->message_boxes, std::vector<Lines>{DONE_BOX});
}
