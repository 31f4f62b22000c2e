/*
 * Checks, with literal inputs, the conversions made around a download. The form's choices become a
 * format text and engine settings, titles and identifiers become file names within a byte limit,
 * progress numbers pass to and from text, and ffmpeg's description of a file becomes the arguments
 * that make an MP4 of it. The settings are compared with build_format's own answer, so a wrong
 * format text shows only in that function's test. The tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "download/download.h"
#include "download/mp4.h"
#include "download/saving.h"
#include "platform/text.h"

using download::Browser;
using download::FormValues;
using download::Mode;
using download::Quality;

// Audio ignores the height cap: up_to_720 gives the same text as best. For video the cap stands on
// both sides of the slash, since a cap on the separate streams alone would let the single-file
// fallback exceed it. The question mark lets a format of unknown height through.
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
  // Each text goes through all three readers. The match is exact, so "Audio" with a capital letter
  // is not the audio mode. An unknown text gives a value and no error, so a caller can't tell a
  // default from a choice.
  for (const char* other : {"", "Audio", "1440", "safari", " video", "best "}) {
    EXPECT_EQ(download::read_mode(other), Mode::video) << other;
    EXPECT_EQ(download::read_quality(other), Quality::best) << other;
    EXPECT_EQ(download::read_browser(other), Browser::chrome) << other;
  }
}

// In these rows the title gets the limit less 100 bytes, but at least 16: 255 leaves 155, 116
// leaves 16, and 40 still gives 16 where the subtraction would fall below zero.
TEST(SavedName, CutsTheTitleToWhatTheNameLimitLeaves) {
  const std::string title(300, 't');
  struct Case {
    std::size_t longest;
    std::size_t title_bytes;
  };
  for (Case c : {Case{255, 155}, Case{143, 43}, Case{116, 16}, Case{40, 16}}) {
    EXPECT_EQ(download::saved_name(title, "abc", "mp4", c.longest),
              std::string(c.title_bytes, 't') + " [abc].mp4")
        << c.longest;
  }
  // Only whole characters: 51 of three bytes fit in 155, not 52.
  std::string cjk;
  // Each character takes three bytes in UTF-8, so byte 155 falls inside the 52nd. A cut there
  // would leave a broken sequence in the name; 51 characters make 153 bytes and two stay unused.
  for (int i = 0; i < 100; ++i) {
    cjk += "\u984c";
  }
  EXPECT_EQ(download::saved_name(cjk, "cjk", "mp3", 255), cjk.substr(0, 153) + " [cjk].mp3");
}

// An identifier has no bound of its own (the generic extractor's is the
// address's path and query), so a long one is cut, and a hash of the whole
// keeps two that begin alike apart.
TEST(SavedName, CutsALongIdentifierKeepingItsOwnHash) {
  // Both identifiers are 106 bytes long and differ in the last byte alone, far past the cut, so
  // only a hash over the whole text can tell them apart.
  const std::string long_id = std::string(100, 'i') + "\uff1fv=1";
  const std::string other_id = std::string(100, 'i') + "\uff1fv=2";
  const std::string cut = download::saved_name(std::string(300, 't'), long_id, "mp4", 255);
  const std::string other = download::saved_name(std::string(300, 't'), other_id, "mp4", 255);
  EXPECT_NE(cut, other);
  // numbered_name adds a space, parentheses and digits to a name. Eight bytes hold up to five
  // digits.
  EXPECT_LE(cut.size() + 8, 255u) << "room for a number";
  // The title has no bracket, so the first " [" opens the identifier. Seven of the bytes from
  // there on are not part of it: two for " [" and five for "].mp4".
  const std::string id_part = cut.substr(cut.find(" [") + 2, cut.size() - cut.find(" [") - 7);
  EXPECT_EQ(id_part.size(), 64u);
  // The 64 bytes are 55 of the identifier, a tilde and eight hexadecimal digits of the hash.
  EXPECT_EQ(id_part.substr(0, 56), std::string(55, 'i') + "~");
  EXPECT_EQ(id_part.find_first_not_of("0123456789abcdef", 56), std::string::npos) << id_part;
  // The same identifier always gives the same name.
  EXPECT_EQ(cut, download::saved_name(std::string(300, 't'), long_id, "mp4", 255));
  // An identifier of 64 bytes is kept whole; one of a multibyte character
  // across the cut loses the whole character.
  const std::string fits(64, 'f');
  EXPECT_EQ(download::saved_name("T", fits, "mp4", 255), "T [" + fits + "].mp4");
  // The two bytes of U+00E9 are the 55th and 56th, so a cut after 55 would split them. The text
  // has 76 bytes, which is over 64 and forces the cut.
  const std::string across = std::string(54, 'a') + "\u00e9" + std::string(20, 'z');
  const std::string name = download::saved_name("T", across, "mp4", 255);
  EXPECT_EQ(name.substr(0, 3 + 55), "T [" + std::string(54, 'a') + "~") << name;
}

// The number goes before the last dot, so dots in the title or the identifier don't matter. A name
// without a dot gets it at the end.
TEST(SavedName, ATakenNameGetsANumberBeforeItsExtension) {
  EXPECT_EQ(download::numbered_name("a [b].mp4", 2), "a [b] (2).mp4");
  EXPECT_EQ(download::numbered_name("a.b [c.d].mp3", 10), "a.b [c.d] (10).mp3");
  EXPECT_EQ(download::numbered_name("plain", 3), "plain (3)");
}

TEST(DownloadSettings, FollowTheForm) {
  struct Case {
    FormValues form;
    std::optional<std::filesystem::path> ffmpeg;
  };
  // The login cases below copy this form and change only use_cookies and cookie_browser.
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
    // The callback holds a reference to this flag, so the flag is declared before the settings and
    // outlives them.
    bool called = false;
    const std::filesystem::path work = std::filesystem::path(c.form.output_dir) / ".work";
    engine::Settings s = download::download_settings(
        c.form, work, c.ffmpeg, [&](const engine::ProgressReport&) { called = true; });
    EXPECT_TRUE(s.quiet);
    EXPECT_FALSE(s.no_warnings);  // the run reads them and tells those that matter
    EXPECT_FALSE(s.skip_download);
    ASSERT_TRUE(s.output);
    // The engine works in the run's own folder, under names of its own.
    EXPECT_EQ(s.output->folder, work.string());
    // The engine fills in a running number and the extension, so the title's length and characters
    // play no part in this name.
    EXPECT_EQ(s.output->name, "%(autonumber)s.%(ext)s");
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
    // Stays empty unless the form asks for a login. The audio rows name Edge with the login off,
    // so a browser passed on regardless would fail here.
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

// Percent signs go wherever they stand, space goes at both ends, and the whole rest has to read as
// one finite decimal number: "1%2.5%" becomes 12.5, while "1 2%" keeps an inner space and gives 0.
// Zero thus means either no progress or no number.
TEST(ProgressText, ReadsTheNumberInAPercentageText) {
  struct Case {
    const char* text;
    double expected;
  };
  // The range is not limited: 150.5 and -3 come back as they are. An exponent is allowed, so 1e2
  // is 100, but inf, nan and the hexadecimal 0x10 count as no number.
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
  // 99.96 rounds up to 100.0. -2.25 is an exact tie in binary and goes to the even digit, -2.2.
  // Without a speed the three spaces stay at the end.
  for (Case c : {Case{7, "1.00MiB/s", "7.0%   1.00MiB/s"}, Case{33.333, "", "33.3%   "},
                 Case{99.96, "x", "100.0%   x"}, Case{45.3, "2KiB/s", "45.3%   2KiB/s"},
                 Case{150, "", "150.0%   "}, Case{-2.25, "", "-2.2%   "}, Case{0, "", "0.0%   "}}) {
    EXPECT_EQ(download::percentage_line(c.pct, c.speed), c.expected) << c.pct;
  }
}

// The byte FF is not valid UTF-8 and not space either, so it stays and shields the spaces next to
// it.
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

// Dropped characters don't count: "abc" with two carriage returns fits a bound of 3 without an
// ellipsis. A tab becomes a space and a line feed stays. An escape sequence loses only its escape
// character, so "[31m" is left as text.
TEST(ShownText, DropsControlCharactersAndElidesPastTheBound) {
  struct Case {
    std::string text;
    // Counts characters, not bytes: the row with 4 keeps 13 bytes, three characters of three bytes
    // and one of four.
    std::size_t characters;
    // A text of exactly this many lines stays whole. With one more, the ellipsis replaces the line
    // feed after the last line kept.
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

// ffmpeg's description of its input, as "ffmpeg -i FILE" writes it: the
// streams are read from their own lines only, whatever the metadata holds.
TEST(Mp4Step, ReadsTheStreamsAndDurationOfFfmpegsDescription) {
  using download::StreamKind;
  // The title's two lines carry the words of a stream line behind a key or a colon, and the last
  // two stream lines lack a number or the colon after it; none of them may add a stream. A
  // language such as (eng) or an identifier such as [0x102] may stand between the index and its
  // colon.
  const char* const description[] = {
      "Input #0, matroska,webm, from '00001.webm':",
      "  Metadata:",
      "    title           : Stream #0:7: Video: vp8, a title that looks like a stream",
      "                    : Stream #0:8: Audio: vorbis",
      "  Duration: 01:02:03.50, start: 0.000000, bitrate: 166 kb/s",
      "  Duration: 00:00:09.00, start: 0.000000, bitrate: 166 kb/s",
      "  Stream #0:0: Video: vp8, yuv420p(tv, progressive), 320x240, SAR 1:1 DAR 4:3, 25 fps",
      "    Metadata:",
      "      ENCODER         : Lavc59.37.100 libvpx",
      "  Stream #0:1(eng): Audio: vorbis, 44100 Hz, mono, fltp (default)",
      "    Stream #0:2[0x102](und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, stereo",
      "  Stream #0:3(eng): Subtitle: webvtt",
      "  Stream #0:4: Video: mjpeg (Baseline), yuvj420p(pc), 600x600, 90k tbn (attached pic)",
      "  Stream #0:x: Video: h264",
      "  Stream #0:5 Video: h264",
      "At least one output file must be specified",
  };
  download::MediaDescription read;
  for (const char* line : description) {
    download::read_description_line(line, read);
  }
  // One hour, two minutes and 3.5 seconds: 3600 + 120 + 3.5. The second Duration line, with nine
  // seconds, changes nothing because the first one counts.
  EXPECT_EQ(read.duration, 3723.5);
  struct Expected {
    int index;
    StreamKind kind;
    const char* codec;
  };
  // ffmpeg lists the cover picture as video, yet it comes out as other, just as the subtitle does.
  const std::vector<Expected> expected{{0, StreamKind::video, "vp8"},
                                       {1, StreamKind::audio, "vorbis"},
                                       {2, StreamKind::audio, "aac"},
                                       {3, StreamKind::other, "webvtt"},
                                       {4, StreamKind::other, "mjpeg"}};
  ASSERT_EQ(read.streams.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(read.streams[i].index, expected[i].index) << i;
    EXPECT_EQ(read.streams[i].kind, expected[i].kind) << i;
    EXPECT_EQ(read.streams[i].codec, expected[i].codec) << i;
  }
  // An unknown length stays empty, which keeps it apart from a length of zero.
  download::MediaDescription unknown;
  download::read_description_line("  Duration: N/A, bitrate: N/A", unknown);
  EXPECT_EQ(unknown.duration, std::nullopt);
}

// What an MP4 holds is copied and numbered as it comes out; the rest of the
// video and sound is re-encoded, and what no MP4 plays is left out.
TEST(Mp4Step, CopiesWhatAnMp4HoldsAndReencodesOnlyTheRest) {
  using download::MediaStream;
  using download::StreamKind;
  using Words = std::vector<std::string>;
  const Words h264{"-preset:0", "veryfast", "-crf:0", "20"};
  // yuv420p stores colour at half the width and height, so both have to be even: a width of 321
  // becomes trunc(160.5) times 2, which is 320. Both encoders get these words.
  const Words even{"-pix_fmt:0", "yuv420p", "-filter:0", "scale=trunc(iw/2)*2:trunc(ih/2)*2"};
  auto join = [](std::initializer_list<Words> parts) {
    Words all;
    for (const Words& part : parts) {
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  };
  struct Case {
    const char* what;
    std::vector<MediaStream> streams;
    bool has_x264;
    std::optional<Words> arguments;  // none: the file stays as it is
    // One text for each kind of change, not for each stream.
    Words reencoded;
  };
  // The number in -map is the stream's place in the input, the one in -c its place in the output.
  // With the subtitle and the cover left out, input 2 becomes output 0 and input 3 becomes output
  // 1; the input number in both would set options on the wrong streams. Sound without video gets
  // no plan, even Vorbis, which is re-encoded beside a video.
  const std::vector<Case> cases{
      {"VP8 and Vorbis",
       {{0, StreamKind::video, "vp8"}, {1, StreamKind::audio, "vorbis"}},
       true,
       join({{"-map", "0:0", "-c:0", "libx264"},
             h264,
             even,
             {"-map", "0:1", "-c:1", "aac", "-b:1", "192k"}}),
       {"VP8 video as H.264", "Vorbis sound as AAC"}},
      {"Theora where ffmpeg has no libx264",
       {{0, StreamKind::video, "theora"}},
       false,
       join({{"-map", "0:0", "-c:0", "mpeg4", "-q:0", "3"}, even}),
       {"Theora video as MPEG-4"}},
      {"VP9 and Opus beside a subtitle and a cover: copied, numbered as they come out",
       {{0, StreamKind::other, "webvtt"},
        {1, StreamKind::other, "mjpeg"},
        {2, StreamKind::video, "vp9"},
        {3, StreamKind::audio, "opus"}},
       true,
       Words{"-map", "0:2", "-c:0", "copy", "-map", "0:3", "-c:1", "copy"},
       {}},
      {"two Vorbis tracks beside H.264: told once",
       {{0, StreamKind::video, "h264"},
        {1, StreamKind::audio, "vorbis"},
        {2, StreamKind::audio, "vorbis"}},
       true,
       Words{"-map", "0:0", "-c:0", "copy", "-map", "0:1", "-c:1", "aac", "-b:1", "192k", "-map",
             "0:2", "-c:2", "aac", "-b:2", "192k"},
       {"Vorbis sound as AAC"}},
      {"sound alone",
       {{0, StreamKind::audio, "vorbis"}, {1, StreamKind::other, "mjpeg"}},
       true,
       std::nullopt,
       {}},
  };
  for (const Case& c : cases) {
    download::MediaDescription description;
    description.streams = c.streams;
    const std::optional<download::Mp4Plan> plan = download::plan_mp4(description, c.has_x264);
    ASSERT_EQ(plan.has_value(), c.arguments.has_value()) << c.what;
    if (plan) {
      EXPECT_EQ(plan->arguments, *c.arguments) << c.what;
      EXPECT_EQ(plan->reencoded, c.reencoded) << c.what;
    }
  }
}
