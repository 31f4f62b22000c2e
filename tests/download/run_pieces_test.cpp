#include <gtest/gtest.h>

#include <cmath>

#include "download/download.h"
#include "platform/text.h"

using download::FormValues;

TEST(BuildFormat, FollowsTheModeAndTheCap) {
  struct Case {
    const char* mode;
    const char* quality;
    const char* expected;
  };
  for (Case c : {Case{"audio", "best", "bestaudio/best"}, Case{"audio", "720", "bestaudio/best"},
                 Case{"video", "best", "bestvideo+bestaudio/best"},
                 Case{"video", "360", "bestvideo[height<=360]+bestaudio/best[height<=360]"},
                 Case{"video", "1080", "bestvideo[height<=1080]+bestaudio/best[height<=1080]"}}) {
    EXPECT_EQ(download::build_format(c.mode, c.quality), c.expected) << c.mode << " " << c.quality;
  }
}

TEST(DownloadSettings, FollowTheForm) {
  struct Case {
    FormValues form;
    std::optional<std::filesystem::path> ffmpeg;
  };
  const FormValues video{"video", "best", "/home/u/Downloads", false, false, "chrome"};
  std::vector<Case> cases{{video, std::nullopt}, {video, "/opt/lumarik"}};
  for (bool playlist : {false, true}) {
    FormValues audio{"audio", "720", "/tmp/out dir", playlist, false, "edge"};
    cases.push_back({audio, std::nullopt});
  }
  for (const char* browser : {"chrome", "edge", "firefox", "brave", "opera"}) {
    FormValues with_login = video;
    with_login.use_cookies = true;
    with_login.cookie_browser = browser;
    cases.push_back({with_login, std::nullopt});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form.mode + " " + c.form.cookie_browser + (c.form.use_cookies ? " login" : ""));
    bool called = false;
    engine::Settings s = download::download_settings(
        c.form, c.ffmpeg, [&](const engine::ProgressReport&) { called = true; });
    EXPECT_TRUE(s.quiet);
    EXPECT_TRUE(s.no_warnings);
    EXPECT_FALSE(s.skip_download);
    ASSERT_TRUE(s.output);
    EXPECT_EQ(s.output->folder, c.form.output_dir);
    EXPECT_EQ(s.output->name, "%(title)s [%(id)s].%(ext)s");
    EXPECT_EQ(s.format, download::build_format(c.form.mode, c.form.quality));
    EXPECT_EQ(s.playlist,
              c.form.is_playlist ? engine::Playlist::whole_list : engine::Playlist::single_video);
    ASSERT_TRUE(s.progress);
    s.progress({});
    EXPECT_TRUE(called);
    if (c.form.mode == "video") {
      EXPECT_EQ(s.merge_output_format, "mp4");
      EXPECT_FALSE(s.extract_audio);
    } else {
      EXPECT_FALSE(s.merge_output_format);
      ASSERT_TRUE(s.extract_audio);
      EXPECT_EQ(s.extract_audio->codec, "mp3");
      EXPECT_EQ(s.extract_audio->quality, "192");
    }
    EXPECT_EQ(s.cookies_from_browser, c.form.use_cookies
                                          ? std::optional<std::string>(c.form.cookie_browser)
                                          : std::nullopt);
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
