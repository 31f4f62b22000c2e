/*
 * Compares the word list that build_arguments makes from a Settings value, a Pass and the
 * addresses with lists written out by hand. Small builders give the settings, and constant lists
 * joined by the helper below spell out the expected words, so a change of order fails a case just
 * as a changed word does. The rules that fit titles into file names are taken out and checked
 * apart before the comparison. The last two tests look at single properties instead: where the
 * addresses stand, and that the folder travels through working_folder and not through the words.
 */
#include "engine/arguments.h"

#include <gtest/gtest.h>

using engine::build_arguments;
using engine::Pass;
using engine::Settings;
using Words = std::vector<std::string>;

namespace {

// The head is taken by value, so joining onto a shared list such as ALWAYS extends a copy and
// leaves the constant as it was for the next case.
Words with(Words head, const Words& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The words without the rules that make a title and an identifier fit a
// file name, which the download tests read; and how many rules there were.
std::pair<Words, int> without_title_rules(const Words& words) {
  // A rule is four words, the option and its three operands. With the option at index 10, i moves
  // to 13 and the loop's own step to 14, the first word after the rule. An option with fewer than
  // three words behind it is kept, so it shows up as a difference in the comparison.
  Words kept;
  int rules = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "--replace-in-metadata" && i + 3 < words.size()) {
      EXPECT_EQ(words[i + 1], "name_title,name_id");
      ++rules;
      i += 3;
    } else {
      kept.push_back(words[i]);
    }
  }
  return {kept, rules};
}

const Words ALWAYS{"/usr/bin/yt-dlp", "--ignore-config", "--no-colors"};
// In yt-dlp, -O can turn a run into a simulation, so --no-simulate has to stand beside it for
// files to be written. Only the postprocess template ends in the \x1e separator.
const Words PROGRESS{"--progress",
                     "--newline",
                     "--progress-template",
                     std::string("download:") + engine::PROGRESS_TEMPLATE,
                     "--progress-template",
                     std::string("postprocess:") + engine::PROGRESS_TEMPLATE + '\x1e',
                     "--no-simulate",
                     "-O",
                     std::string("before_dl:") + engine::SELECTED_TEMPLATE};
// Two templates are needed because the plain one prints for a video and the one with the playlist:
// prefix for a list. Both give the same five fields as one JSON object.
const Words INFORMATION{"--simulate", "--flat-playlist",
                        "-O",         "%(.{_type,title,uploader,duration,thumbnail})j",
                        "-O",         "playlist:%(.{_type,title,uploader,duration,thumbnail})j"};

// The expected words for these settings hold none for skip_download: --simulate comes from the
// information pass, and is there with bare settings too.
Settings lookup() {
  Settings settings;
  settings.quiet = true;
  settings.no_warnings = true;
  settings.skip_download = true;
  return settings;
}

// The two callbacks do nothing, as only their presence counts here: progress brings in the
// PROGRESS words and saved_file the NAMED_FILES words.
Settings video_download() {
  Settings settings;
  settings.quiet = true;
  settings.no_warnings = true;
  settings.output = engine::OutputTemplate{"/home/u/Downloads", "%(title)s [%(id)s].%(ext)s"};
  settings.format = "bestvideo[height<=720]+bestaudio/best[height<=720]";
  settings.playlist = engine::Playlist::single_video;
  settings.progress = [](const engine::ProgressReport&) {};
  settings.merge_output_format = "mp4";
  settings.saved_file = [](const engine::SavedFile&) {};
  settings.concurrent_fragments = true;
  return settings;
}

// What a download pass that names its files prints, and the copies of the
// title and the identifier that the names are made of.
const Words NAMED_FILES{"--parse-metadata",
                        "title:(?s)(?P<name_title>.{0,300})",
                        "--parse-metadata",
                        "id:(?s)(?P<name_id>.{0,2000})",
                        "-O",
                        std::string("after_move:") + engine::SAVED_FILE_TEMPLATE};

}  // namespace

TEST(Arguments, MapEverySettingAndEndWithTheAddressesAfterADoubleDash) {
  Settings audio = video_download();
  audio.format = "bestaudio/best";
  audio.merge_output_format.reset();
  // The bit rate is given as a bare number and expected on the command line with its unit: "192"
  // becomes "192K".
  audio.extract_audio = engine::AudioExtraction{"mp3", "192"};
  audio.playlist = engine::Playlist::whole_list;
  audio.cookies_from_browser = "firefox";
  audio.ffmpeg_location = "/opt/lumarik";
  audio.found = [](const engine::MediaRecord&) {};
  Settings bare;

  // A download fetches fragments four at a time where the engine is asked to.
  const Words video_options{"-q", "--no-warnings", "--concurrent-fragments", "4"};
  struct Case {
    const char* what;
    Settings settings;
    Pass pass;
    Words expected;
  };
  const std::vector<Case> cases{
      {"lookup", lookup(), Pass::information,
       with(with(ALWAYS, {"-q", "--no-warnings"}),
            with(INFORMATION, {"--", "https://example.com/v"}))},
      {"nothing set, information", bare, Pass::information,
       with(ALWAYS, with(INFORMATION, {"--", "https://example.com/v"}))},
      {"nothing set, download", bare, Pass::download,
       with(ALWAYS, {"--", "https://example.com/v"})},
      {"video download", video_download(), Pass::download,
       with(with(with(with(ALWAYS, video_options), PROGRESS),
                 with({"-o", "%(title)s [%(id)s].%(ext)s"}, NAMED_FILES)),
            {"-f", "bestvideo[height<=720]+bestaudio/best[height<=720]", "--no-playlist",
             "--merge-output-format", "mp4", "--", "https://example.com/v"})},
      {"its information pass: no progress options", video_download(), Pass::information,
       with(with(with(ALWAYS, {"-q", "--no-warnings"}), INFORMATION),
            {"-o", "%(title)s [%(id)s].%(ext)s", "-f",
             "bestvideo[height<=720]+bestaudio/best[height<=720]", "--no-playlist",
             "--merge-output-format", "mp4", "--", "https://example.com/v"})},
      {"audio, whole list, found, cookies, ffmpeg", audio, Pass::download,
       with(with(with(ALWAYS, video_options),
                 {"--no-simulate", "-O", std::string("pre_process:") + engine::FOUND_TEMPLATE}),
            with(with(PROGRESS, with({"-o", "%(title)s [%(id)s].%(ext)s"}, NAMED_FILES)),
                 {"-f", "bestaudio/best", "--yes-playlist", "-O",
                  std::string("after_video:") + engine::SAVED_ENTRY_TEMPLATE, "-x",
                  "--audio-format", "mp3", "--audio-quality", "192K", "--cookies-from-browser",
                  "firefox", "--ffmpeg-location", "/opt/lumarik", "--", "https://example.com/v"}))},
  };
  for (const Case& c : cases) {
    auto [words, rules] = without_title_rules(
        build_arguments("/usr/bin/yt-dlp", c.settings, c.pass, {"https://example.com/v"}));
    EXPECT_EQ(words, c.expected) << c.what;
    // Only a download pass that names its files has them.
    EXPECT_EQ(rules > 0, c.pass == Pass::download && c.settings.output.has_value() &&
                             static_cast<bool>(c.settings.saved_file))
        << c.what;
  }
}

TEST(Arguments, AnAddressThatLooksLikeAnOptionStaysAnAddress) {
  Words args = build_arguments("/usr/bin/yt-dlp", lookup(), Pass::download,
                               {"--exec", "touch /tmp/x", "-o/etc/passwd"});
  // The search stops at the first double dash, and the count below shows that it is the only one,
  // so the words behind it are exactly the addresses, in the order given.
  auto dashes = std::find(args.begin(), args.end(), "--");
  ASSERT_NE(dashes, args.end());
  EXPECT_EQ(Words(dashes + 1, args.end()), (Words{"--exec", "touch /tmp/x", "-o/etc/passwd"}));
  EXPECT_EQ(std::count(args.begin(), args.end(), "--"), 1);
}

TEST(Arguments, TheOutputFolderIsNeverPartOfTheCommandLine) {
  for (const char* folder : {"/home/u/Downloads", "/music/100% music", "/x/a%(title)s", "$HOME",
                             "~/videos", "", "relative dir"}) {
    Settings settings = video_download();
    settings.output->folder = folder;
    Words args = build_arguments("/usr/bin/yt-dlp", settings, Pass::download, {"https://x.test"});
    // The empty folder skips this one check but still goes through those below.
    if (*folder) {
      EXPECT_EQ(std::count(args.begin(), args.end(), folder), 0) << folder;
    }
    auto o = std::find(args.begin(), args.end(), "-o");
    ASSERT_NE(o, args.end());
    // The word is compared whole, which also rules out a folder joined to the front of the
    // template.
    EXPECT_EQ(o[1], "%(title)s [%(id)s].%(ext)s");
    // The folder has to come back unexpanded: "~/videos" stays "~/videos", and "$HOME" is not
    // looked up.
    EXPECT_EQ(engine::working_folder(settings), std::filesystem::path(folder)) << folder;
  }
  EXPECT_EQ(engine::working_folder(lookup()), std::filesystem::path());
}
