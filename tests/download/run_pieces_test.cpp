#include <gtest/gtest.h>

#include <cmath>

#include "download/download.h"
#include "platform/text.h"

using download::Browser;
using download::FormValues;
using download::Mode;
using download::Quality;

TEST(BuildFormat, FollowsTheModeAndTheCap) {
  struct Case {
    Mode mode;
    Quality quality;
    const char* expected;
  };
  for (Case c : {Case{Mode::audio, Quality::best, "bestaudio/best"},
                 Case{Mode::audio, Quality::up_to_720, "bestaudio/best"},
                 Case{Mode::video, Quality::best, "bestvideo+bestaudio/best"},
                 Case{Mode::video, Quality::up_to_360,
                      "bestvideo[height<=?360]+bestaudio/best[height<=?360]"},
                 Case{Mode::video, Quality::up_to_1080,
                      "bestvideo[height<=?1080]+bestaudio/best[height<=?1080]"}}) {
    EXPECT_EQ(download::build_format(c.mode, c.quality), c.expected)
        << download::text_of(c.mode) << " " << download::text_of(c.quality);
  }
}

// A text that no widget of the form sets reads as the form's default.
TEST(FormChoices, ReadTheirTextsAndFallBackToTheDefault) {
  EXPECT_EQ(download::read_mode("audio"), Mode::audio);
  EXPECT_EQ(download::read_quality("480"), Quality::up_to_480);
  EXPECT_EQ(download::read_browser("brave"), Browser::brave);
  for (const char* other : {"", "Audio", "1440", "safari", " video", "best "}) {
    EXPECT_EQ(download::read_mode(other), Mode::video) << other;
    EXPECT_EQ(download::read_quality(other), Quality::best) << other;
    EXPECT_EQ(download::read_browser(other), Browser::chrome) << other;
  }
}

TEST(NameTemplate, CutsTheTitleToWhatTheNameLimitLeaves) {
  struct Case {
    std::size_t longest;
    const char* expected;
  };
  for (Case c :
       {Case{255, "%(title).155B [%(id)s].%(ext)s"}, Case{143, "%(title).43B [%(id)s].%(ext)s"},
        Case{116, "%(title).16B [%(id)s].%(ext)s"}, Case{40, "%(title).16B [%(id)s].%(ext)s"}}) {
    EXPECT_EQ(download::name_template(c.longest), c.expected) << c.longest;
  }
}

TEST(DownloadSettings, FollowTheForm) {
  struct Case {
    FormValues form;
    std::optional<std::filesystem::path> ffmpeg;
  };
  const FormValues video{Mode::video, Quality::best, "/home/u/Downloads",
                         false,       false,         Browser::chrome};
  std::vector<Case> cases{{video, std::nullopt}, {video, "/opt/lumarik"}};
  for (bool playlist : {false, true}) {
    FormValues audio{Mode::audio, Quality::up_to_720, "/tmp/out dir", playlist,
                     false,       Browser::edge};
    cases.push_back({audio, std::nullopt});
  }
  const std::pair<Browser, const char*> browsers[] = {{Browser::chrome, "chrome"},
                                                      {Browser::edge, "edge"},
                                                      {Browser::firefox, "firefox"},
                                                      {Browser::brave, "brave"},
                                                      {Browser::opera, "opera"}};
  for (const auto& [browser, name] : browsers) {
    FormValues with_login = video;
    with_login.use_cookies = true;
    with_login.cookie_browser = browser;
    cases.push_back({with_login, std::nullopt});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(download::text_of(c.form.mode)) + " " +
                 std::string(download::text_of(c.form.cookie_browser)) +
                 (c.form.use_cookies ? " login" : ""));
    bool called = false;
    engine::Settings s = download::download_settings(
        c.form, c.ffmpeg, [&](const engine::ProgressReport&) { called = true; });
    EXPECT_TRUE(s.quiet);
    EXPECT_TRUE(s.no_warnings);
    EXPECT_FALSE(s.skip_download);
    ASSERT_TRUE(s.output);
    EXPECT_EQ(s.output->folder, c.form.output_dir);
    EXPECT_EQ(s.output->name, download::name_template(255));
    EXPECT_EQ(s.format, download::build_format(c.form.mode, c.form.quality));
    EXPECT_EQ(s.playlist,
              c.form.is_playlist ? engine::Playlist::whole_list : engine::Playlist::single_video);
    ASSERT_TRUE(s.progress);
    s.progress({});
    EXPECT_TRUE(called);
    if (c.form.mode == Mode::video) {
      EXPECT_EQ(s.merge_output_format, "mp4");
      EXPECT_FALSE(s.extract_audio);
    } else {
      EXPECT_FALSE(s.merge_output_format);
      ASSERT_TRUE(s.extract_audio);
      EXPECT_EQ(s.extract_audio->codec, "mp3");
      EXPECT_EQ(s.extract_audio->quality, "192");
    }
    std::optional<std::string> named_browser;
    for (const auto& [browser, name] : browsers) {
      if (c.form.use_cookies && browser == c.form.cookie_browser) {
        named_browser = name;
      }
    }
    EXPECT_EQ(s.cookies_from_browser, named_browser);
    EXPECT_EQ(s.ffmpeg_location, c.ffmpeg);
  }
}

TEST(ProgressText, ReadsThePercentageAsThePartSays) {
  struct Case {
    const char* text;
    double expected;
  };
  for (Case c : {Case{" 45.3%", 45.3},  Case{"33.333%", 33.333},
                 Case{"100%", 100.0},   Case{"  7 % ", 7.0},
                 Case{"1%2.5%", 12.5},  Case{"%%50", 50.0},
                 Case{"150.5%", 150.5}, Case{"-3%", -3.0},
                 Case{"+4.5%", 4.5},    Case{"1e2%", 100.0},
                 Case{"abc", 0.0},      Case{"", 0.0},
                 Case{"%", 0.0},        Case{"1 2%", 0.0},
                 Case{"inf%", 0.0},     Case{"nan", 0.0},
                 Case{"0x10%", 0.0},    Case{"5.%", 5.0},
                 Case{".5%", 0.5},      Case{"\u00a012.5%\u3000", 12.5},
                 Case{"--5%", 0.0}}) {
    EXPECT_DOUBLE_EQ(download::read_percent(c.text), c.expected) << c.text;
  }
}

TEST(ProgressText, ThePercentageLineHasOneDecimalAndThreeSpacesBeforeTheSpeed) {
  struct Case {
    double pct;
    const char* speed;
    const char* expected;
  };
  for (Case c : {Case{7, "1.00MiB/s", "7.0%   1.00MiB/s"}, Case{33.333, "", "33.3%   "},
                 Case{99.96, "x", "100.0%   x"}, Case{45.3, "2KiB/s", "45.3%   2KiB/s"},
                 Case{150, "", "150.0%   "}, Case{-2.25, "", "-2.2%   "}, Case{0, "", "0.0%   "}}) {
    EXPECT_EQ(download::percentage_line(c.pct, c.speed), c.expected) << c.pct;
  }
}

TEST(TrimSpace, RemovesAsciiAndUnicodeSpaceAtBothEndsOnly) {
  struct Case {
    const char* text;
    const char* expected;
  };
  for (Case c :
       {Case{"  https://x.test/v?a=1 b  ", "https://x.test/v?a=1 b"}, Case{"\t\r\n x \n", "x"},
        Case{"\u00a0\u2003x\u3000\u2029", "x"}, Case{"   ", ""}, Case{"", ""},
        Case{"\xff x \xff", "\xff x \xff"}, Case{"caf\u00e9\u00a0", "caf\u00e9"}}) {
    EXPECT_EQ(platform::trim_space(c.text), c.expected) << c.text;
  }
}

TEST(ShownText, DropsControlCharactersAndElidesPastTheBound) {
  struct Case {
    std::string text;
    std::size_t characters;
    std::size_t lines;
    std::string expected;
  };
  const std::string ellipsis = "\u2026";
  const std::vector<Case> cases{
      {"plain", 10, 3, "plain"},
      {"\r[download] Got error: x\r\n", 100, 3, "[download] Got error: x\n"},
      {std::string("Nul\0Title", 9), 100, 3, "NulTitle"},
      {"tab\there \x1b[31mred\x1b[0m \x7f\u0085\u009b.", 100, 3, "tab here [31mred[0m ."},
      {"one\ntwo\nthree\nfour", 100, 3, "one\ntwo\nthree" + ellipsis},
      {"one\ntwo\nthree", 100, 3, "one\ntwo\nthree"},
      {"abcdef", 3, 3, "abc" + ellipsis},
      {"abc\r\r", 3, 3, "abc"},
      {"\u65e5\u672c\u8a9e\U0001F3B5x", 4, 3, "\u65e5\u672c\u8a9e\U0001F3B5" + ellipsis},
      {"\xff\xfe", 10, 3, "\xff\xfe"},
      {"", 0, 1, ""},
      {std::string(5 << 20, 'y'), 2000, 50, std::string(2000, 'y') + ellipsis},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::shown_text(c.text, c.characters, c.lines), c.expected)
        << c.text.substr(0, 40);
  }
}
