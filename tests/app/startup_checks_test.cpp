/*
 * Drives the real window through a test harness and checks what it shows right after starting: log
 * lines, button states, dialogs and the icon set on the display. Each test first lays out a
 * temporary program folder and a Startup, since the harness is built from them, and then reads the
 * result back from the widgets or the X11 window. The folder is declared before the harness, so it
 * outlives the window that reads from it. One test goes further and runs a fetch and a download on
 * a fake engine that records its command line.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/gui_harness.h"
#include "support/ico_builder.h"
#include "support/pictures.h"
#include "support/temp_dir.h"
#include "support/x11_windows.h"

using test_support::GuiHarness;
using test_support::TempDir;

namespace {

// Compared with the log as a whole line, so a change of wording in the program has to be repeated
// here.
const std::string ENGINE_MISSING =
    "ERROR: yt-dlp is not installed. Run: sudo apt install pipx && "
    "pipx install \"yt-dlp[default]\" && pipx ensurepath";
const std::string BUNDLED_FFMPEG = "Using bundled ffmpeg.";
const std::string NO_IMAGES =
    "Note: image codecs not installed \u2014 thumbnails won't show (sudo apt install "
    "libjpeg62-turbo libpng16-16 libwebp7 libgif7).";

enum class Ffmpeg { none, file, folder };

// Puts the wanted ffmpeg entry into the folder before the Startup is built, then takes away what
// the case lacks from a Startup that has everything. The caller keeps ownership of the folder,
// which must live as long as the window.
app::Startup startup_with(bool engine, Ffmpeg ffmpeg, bool images, TempDir& dir) {
  if (ffmpeg == Ffmpeg::file) {
    dir.write("ffmpeg", "#!/bin/sh\n", std::filesystem::perms::owner_all);
  } else if (ffmpeg == Ffmpeg::folder) {
    dir.make_dir("ffmpeg");
  }
  app::Startup startup = test_support::all_available(dir.path());
  if (!engine) {
    startup.engine.reset();
  }
  startup.image_support = images;
  return startup;
}

}  // namespace

TEST(StartupChecks, WriteTheirFindingsAndDisableDownloadWithoutTheEngine) {
  // Expected lines stand in log order: the engine's or ffmpeg's finding first, the image note
  // last. A missing engine hides the ffmpeg line, so engine false with an ffmpeg file expects
  // ENGINE_MISSING alone.
  struct Case {
    bool engine;
    Ffmpeg ffmpeg;
    bool images;
    std::vector<std::string> lines;
  };
  for (const Case& c : std::vector<Case>{
           {false, Ffmpeg::file, true, {ENGINE_MISSING}},
           {false, Ffmpeg::none, true, {ENGINE_MISSING}},
           {false, Ffmpeg::file, false, {ENGINE_MISSING, NO_IMAGES}},
           {false, Ffmpeg::none, false, {ENGINE_MISSING, NO_IMAGES}},
           {true, Ffmpeg::file, true, {BUNDLED_FFMPEG}},
           {true, Ffmpeg::file, false, {BUNDLED_FFMPEG, NO_IMAGES}},
           {true, Ffmpeg::none, true, {}},
           {true, Ffmpeg::none, false, {NO_IMAGES}},
           {true, Ffmpeg::folder, true, {}},  // a folder named ffmpeg is not the program
       }) {
    TempDir dir;
    GuiHarness gui(startup_with(c.engine, c.ffmpeg, c.images, dir));
    SCOPED_TRACE(testing::Message() << "engine " << c.engine << " ffmpeg "
                                    << static_cast<int>(c.ffmpeg) << " images " << c.images);
    EXPECT_EQ(gui.log_lines(), c.lines);
    EXPECT_EQ(gui.app().download_btn.cget("-state"), c.engine ? "normal" : "disabled");
    // Only DOWNLOAD depends on the engine at this point; Fetch stays enabled in each case.
    EXPECT_EQ(gui.app().fetch_btn.cget("-state"), "normal");
    EXPECT_TRUE(gui.message_boxes.empty());
    EXPECT_TRUE(gui.error_dialogs.empty());
  }
}

TEST(StartupChecks, DownloadStaysDisabledWithoutTheEngineOnceTheWindowShows) {
  TempDir dir;
  GuiHarness gui(startup_with(false, Ffmpeg::none, true, dir));
  // "winfo viewable" gives 1 once the window is mapped; what happens on showing can only have
  // touched the button after that. The update below handles events still queued before the state
  // is read.
  ASSERT_TRUE(gui.pump_until([&] {
    return gui.interp().call({"winfo", "viewable", "."}).text() == "1";
  }));
  gui.update();
  EXPECT_EQ(gui.app().download_btn.cget("-state"), "disabled");
}

// What the window learns of the engine after it shows: a current engine
// without a JavaScript runtime gets a note that says what to install, and
// the runtimes found reach every run's command line; a run started before
// the learning ends waits for it.
TEST(StartupChecks, TheJavaScriptRuntimesLearntReachTheRunsAndTheirLackANote) {
  const std::string note =
      "Note: no JavaScript runtime found for yt-dlp \u2014 YouTube may give few formats or none "
      "(install deno 2.3 or later from deno.com, or Node.js 22 or later).";
  struct Case {
    const char* what;
    engine::JsSupport support;
    bool noted;
    std::vector<std::string> runtime_words;  // what follows each --js-runtimes
  };
  const std::vector<Case> cases{
      {"a current engine, no runtime", {true, {}}, true, {}},
      {"a current engine, two runtimes",
       {true, {{"node", "/opt/node/bin/node"}, {"bun", "/home/u/.bun/bin/bun"}}},
       false,
       {"node:/opt/node/bin/node", "bun:/home/u/.bun/bin/bun"}},
      {"an old engine", {false, {}}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::filesystem::path args = dir.path() / "args";
    app::Startup startup = test_support::all_available(dir.path());
    // The fake engine writes each argument on its own line and then answers with a title. The
    // redirection truncates the file, so it holds the words of the latest run only.
    startup.engine = dir.write("yt-dlp",
                               "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                   args.string() + "'\necho '{\"title\": \"T\"}'\n",
                               std::filesystem::perms::owner_all);
    startup.learn_js_support = [support = c.support] { return support; };
    GuiHarness gui(startup);
    gui.type_address("https://example.com/v");
    gui.invoke(gui.app().fetch_btn);
    // The button reads "Fetch" again when the run has ended, and only then is the argument file
    // complete.
    ASSERT_TRUE(gui.pump_until([&] { return gui.app().fetch_btn.cget("-text") == "Fetch"; }));
    EXPECT_EQ(gui.log_lines(), c.noted ? (std::vector<std::string>{note, "Fetched: T"})
                                       : std::vector<std::string>{"Fetched: T"});
    std::vector<std::string> words;
    std::istringstream lines(test_support::read_bytes(args));
    for (std::string line; std::getline(lines, line);) {
      // The inner getline consumes the value after the flag: the lines "--js-runtimes" and
      // "node:/opt/node/bin/node" add one word. A flag with nothing after it adds none.
      if (line == "--js-runtimes" && std::getline(lines, line)) {
        words.push_back(line);
      }
    }
    EXPECT_EQ(words, c.runtime_words);
    // A download fetches fragments four at a time on an engine of today only:
    // the old one loses a fragment's file when one fails beside the others.
    gui.app().output_dir.set(dir.path().string());
    gui.invoke(gui.app().download_btn);
    ASSERT_TRUE(gui.pump_until([&] { return gui.app().download_btn.cget("-text") == "DOWNLOAD"; }));
    const std::string download_words = test_support::read_bytes(args);
    // The newlines on both sides make whole arguments match, so a value of 40 would not pass for
    // 4. Comparing with the flag also demands that the old engine's command line lacks the option.
    EXPECT_EQ(download_words.find("\n--concurrent-fragments\n4\n") != std::string::npos,
              c.support.engine_takes_runtimes)
        << download_words;
  }
}

namespace {

// The icon that the window has on the display, as width, height and pixels.
std::vector<unsigned long> icon_on_display(GuiHarness& gui) {
  gui.update();
  // Tk gives the window id in hexadecimal with a 0x prefix, which stoul accepts in base 16.
  unsigned long window = std::stoul(gui.interp().call({"winfo", "id", "."}).text(), nullptr, 16);
  return test_support::window_icon(window);
}

}  // namespace

TEST(WindowIcon, ComesFromTheIcoFileBesideTheProgram) {
  TempDir dir;
  // Bytes go in as red, green, blue, alpha and are read back as ARGB: 0, 0, 255, 128 becomes
  // 0x800000ff. The half-transparent pixel shows that alpha survives and that the blue is not
  // scaled by it.
  test_support::IcoEntry entry =
      test_support::bitmap_entry(2, 1, 32, {255, 0, 0, 255, 0, 0, 255, 128});
  dir.write("icon.ico", test_support::build_ico({entry}));
  GuiHarness gui(test_support::all_available(dir.path()));
  std::vector<unsigned long> icon = icon_on_display(gui);
  // Width, height, then each pixel as ARGB.
  ASSERT_EQ(icon.size(), 4u);
  EXPECT_EQ(icon[0], 2u);
  EXPECT_EQ(icon[1], 1u);
  EXPECT_EQ(icon[2], 0xffff0000u);
  EXPECT_EQ(icon[3], 0x800000ffu);
  EXPECT_EQ(gui.log_lines(), std::vector<std::string>{});
}

// Installed, the program has no icon.ico beside it: the window takes the
// artwork installed with it, in PREFIX/share/icons, the program being in
// PREFIX/lib/lumarik.
TEST(WindowIcon, WithoutAnIcoFileTheInstalledArtworkIsTheIcon) {
  TempDir dir;
  dir.make_dir("lib/lumarik");
  for (const char* size : {"48x48", "64x64"}) {
    // stoi stops at the "x", so "48x48" gives 48.
    const int side = std::stoi(size);
    const std::vector<unsigned char> png =
        test_support::solid_picture(side, side, ".png", {0, 128, 255});
    dir.make_dir(std::string("share/icons/hicolor/") + size + "/apps");
    dir.write(std::string("share/icons/hicolor/") + size + "/apps/lumarik.png",
              std::string(png.begin(), png.end()));
  }
  GuiHarness gui(test_support::all_available(dir.path() / "lib" / "lumarik"));
  std::vector<unsigned long> icon = icon_on_display(gui);
  // Width, height and the pixels of each picture, one after the other.
  ASSERT_EQ(icon.size(), 2 + 48u * 48 + 2 + 64u * 64);
  EXPECT_EQ(icon[0], 48u);
  EXPECT_EQ(icon[1], 48u);
  EXPECT_EQ(icon[2], 0xff0080ffu);
  // The second picture starts after the first one's two sizes and 2304 pixels, at index 2306.
  // Finding 64 there fixes the order, smaller picture first.
  EXPECT_EQ(icon[2 + 48 * 48], 64u);
  EXPECT_EQ(gui.log_lines(), std::vector<std::string>{});
}

TEST(WindowIcon, AnythingUnusableLeavesTheDefaultIconSilently) {
  // The missing kind has no branch below: the folder simply holds no icon.ico.
  enum class Kind { garbage, folder, missing, no_image_support };
  for (Kind kind : {Kind::garbage, Kind::folder, Kind::missing, Kind::no_image_support}) {
    TempDir dir;
    app::Startup startup = test_support::all_available(dir.path());
    if (kind == Kind::garbage) {
      dir.write("icon.ico", "this is no icon");
    } else if (kind == Kind::folder) {
      dir.make_dir("icon.ico");
    } else if (kind == Kind::no_image_support) {
      // A well-formed icon, so that the lack of image support is the only reason for it not to be
      // used.
      test_support::IcoEntry entry = test_support::bitmap_entry(1, 1, 32, {1, 2, 3, 255});
      dir.write("icon.ico", test_support::build_ico({entry}));
      startup.image_support = false;
    }
    GuiHarness gui(startup);
    SCOPED_TRACE(static_cast<int>(kind));
    EXPECT_TRUE(icon_on_display(gui).empty());
    // The single line allowed is the start-up note about image codecs; the icon itself adds
    // nothing to the log.
    EXPECT_EQ(gui.log_lines().size(), kind == Kind::no_image_support ? 1u : 0u);
    EXPECT_TRUE(gui.message_boxes.empty());
    EXPECT_TRUE(gui.error_dialogs.empty());
  }
}
