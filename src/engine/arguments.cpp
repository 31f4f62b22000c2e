#include "engine/arguments.h"

#include "platform/text.h"

namespace engine {
namespace {

// The information pass prints only the fields that the program reads, so the
// answer stays a few lines however much the engine knows of a page, and
// lists a playlist without resolving its entries. The playlist's own line
// comes after those of its entries.
constexpr const char* RECORD_FIELDS = "%(.{_type,title,uploader,duration,thumbnail})j";

// yt-dlp cuts a title to its bound in bytes before it makes the title safe
// for a file name, which can make a character three bytes long ("/" becomes
// "⧸"), so the title is made safe first, the engine's own way, and the cut
// holds. A name that would begin with a dot, hidden on most systems, begins
// with a full-width one.
struct Replacement {
  const char* pattern;  // a Python regular expression
  const char* with;
};
constexpr Replacement TITLE_FOR_A_NAME[] = {
    {"(?<=[0-9]):(?=[0-9])", "_"},  // times such as 1:30
    {"\"", "\uFF02"},
    {"\\*", "\uFF0A"},
    {":", "\uFF1A"},
    {"<", "\uFF1C"},
    {">", "\uFF1E"},
    {"\\?", "\uFF1F"},
    {"\\|", "\uFF5C"},
    {"/", "\u29F8"},
    {"\\\\", "\u29F9"},
    {"^[\\x00-\\x1f\\x7f]+", ""},  // dropped from a name anyway
    {"^\\.", "\uFF0E"},
};

}  // namespace

std::filesystem::path working_folder(const Settings& settings) {
  return settings.output ? platform::path_of_utf8(settings.output->folder)
                         : std::filesystem::path();
}

std::vector<std::string> build_arguments(const std::filesystem::path& program,
                                         const Settings& settings, Pass pass,
                                         const std::vector<std::string>& addresses) {
  // The program keeps no configuration, so neither does its engine.
  std::vector<std::string> args{platform::utf8_of(program), "--ignore-config", "--no-colors"};
  auto add = [&args](std::initializer_list<std::string> words) { args.insert(args.end(), words); };
  if (settings.quiet) {
    add({"-q"});
  }
  if (settings.no_warnings) {
    add({"--no-warnings"});
  }
  if (pass == Pass::information) {
    add({"--simulate", "--flat-playlist", "-O", RECORD_FIELDS, "-O",
         std::string("playlist:") + RECORD_FIELDS});
  } else {
    if (settings.skip_download) {
      add({"--skip-download"});
    }
    // Printing what was found, unlike in the information pass, must not stop
    // the download.
    if (settings.found || settings.playlist == Playlist::whole_list) {
      add({"--no-simulate"});
    }
    if (settings.found) {
      // Before the pre-processing, which makes the title safe for a name.
      add({"-O", std::string("pre_process:") + FOUND_TEMPLATE});
    }
    if (settings.progress) {
      add({"--progress", "--newline", "--progress-template", "download:%(progress)j"});
    }
  }
  if (settings.output) {
    add({"-o", settings.output->name});
    if (pass == Pass::download) {
      for (const Replacement& rule : TITLE_FOR_A_NAME) {
        add({"--replace-in-metadata", "title", rule.pattern, rule.with});
      }
    }
  }
  if (settings.format) {
    add({"-f", *settings.format});
  }
  if (settings.playlist) {
    add({*settings.playlist == Playlist::whole_list ? "--yes-playlist" : "--no-playlist"});
    if (pass == Pass::download && *settings.playlist == Playlist::whole_list) {
      // A line for each entry that is saved, so that a failed one can be named.
      add({"-O", std::string("after_video:") + SAVED_ENTRY_TEMPLATE});
    }
  }
  if (settings.merge_output_format) {
    add({"--merge-output-format", *settings.merge_output_format});
  }
  if (settings.extract_audio) {
    add({"-x", "--audio-format", settings.extract_audio->codec, "--audio-quality",
         settings.extract_audio->quality + "K"});
  }
  if (settings.cookies_from_browser) {
    add({"--cookies-from-browser", *settings.cookies_from_browser});
  }
  if (settings.ffmpeg_location) {
    add({"--ffmpeg-location", platform::utf8_of(*settings.ffmpeg_location)});
  }
  args.push_back("--");
  args.insert(args.end(), addresses.begin(), addresses.end());
  return args;
}

}  // namespace engine
