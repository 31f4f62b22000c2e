#include "engine/arguments.h"

#include "platform/text.h"

namespace engine {
namespace {

// The information pass prints only the fields that the program reads, so the
// answer stays a few lines however much the engine knows of a page, and
// lists a playlist without resolving its entries. The playlist's own line
// comes after those of its entries.
constexpr const char* RECORD_FIELDS = "%(.{_type,title,uploader,duration,thumbnail})j";

// The names of saved files are made of the title and the identifier, each
// first made safe for a file name the engine's own way: each character that
// no name may hold becomes its full-width likeness ("/" becomes "⧸"),
// control characters go (a line break or tab becoming a blank), and a name
// that would begin with a dot, hidden on most systems, begins with a
// full-width one. The rules work on copies of the two fields, so that the
// engine's own use of them is left alone; the copy of the title is cut to
// more characters than any name holds, and that of the identifier to more
// than any address has, so that the line that names a file stays short.
constexpr const char* TITLE_COPY = "title:(?s)(?P<name_title>.{0,300})";
constexpr const char* ID_COPY = "id:(?s)(?P<name_id>.{0,2000})";
struct Replacement {
  const char* pattern;  // a Python regular expression
  const char* with;
};
constexpr Replacement SAFE_FOR_A_NAME[] = {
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
    {"[\\n\\t]", " "},
    {"[\\x00-\\x1f\\x7f]", ""},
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
  for (const JsRuntime& runtime : settings.js_runtimes) {
    add({"--js-runtimes", runtime.name + ":" + platform::utf8_of(runtime.program)});
  }
  if (pass == Pass::information) {
    add({"--simulate", "--flat-playlist", "-O", RECORD_FIELDS, "-O",
         std::string("playlist:") + RECORD_FIELDS});
  } else {
    if (settings.skip_download) {
      add({"--skip-download"});
    }
    if (settings.concurrent_fragments) {
      add({"--concurrent-fragments", CONCURRENT_FRAGMENTS});
    }
    // Printing what was found, unlike in the information pass, must not stop
    // the download.
    if (settings.found || settings.playlist == Playlist::whole_list) {
      add({"--no-simulate"});
    }
    if (settings.found) {
      // Before the pre-processing, which makes the names' copies of the fields.
      add({"-O", std::string("pre_process:") + FOUND_TEMPLATE});
    }
    if (settings.progress) {
      add({"--progress", "--newline", "--progress-template",
           std::string("download:") + PROGRESS_TEMPLATE, "--progress-template",
           std::string("postprocess:") + PROGRESS_TEMPLATE + PROGRESS_END, "--no-simulate", "-O",
           std::string("before_dl:") + SELECTED_TEMPLATE});
    }
  }
  if (settings.output) {
    add({"-o", settings.output->name});
    if (pass == Pass::download && settings.saved_file) {
      add({"--parse-metadata", TITLE_COPY, "--parse-metadata", ID_COPY});
      for (const Replacement& rule : SAFE_FOR_A_NAME) {
        add({"--replace-in-metadata", "name_title,name_id", rule.pattern, rule.with});
      }
      add({"-O", std::string("after_move:") + SAVED_FILE_TEMPLATE});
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
