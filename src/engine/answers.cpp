#include "engine/answers.h"

#include <string.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

namespace engine {
namespace {

using nlohmann::json;

std::optional<std::string> text_field(const json& object, const char* name) {
  auto found = object.find(name);
  if (found == object.end() || !found->is_string()) {
    return std::nullopt;
  }
  return found->get<std::string>();
}

// A finite number, whole or not.
std::optional<double> number_field(const json& object, const char* name) {
  auto found = object.find(name);
  if (found == object.end() || !found->is_number()) {
    return std::nullopt;
  }
  const double value = found->get<double>();
  if (!std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// A whole number that an int holds.
std::optional<int> whole_field(const json& object, const char* name) {
  std::optional<double> value = number_field(object, name);
  if (!value || *value != std::floor(*value) || *value < INT_MIN || *value > INT_MAX) {
    return std::nullopt;
  }
  return static_cast<int>(*value);
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                           text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

constexpr std::string_view ERROR_OPENING = "ERROR: ";

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) {
    text.remove_prefix(1);
  }
  return trim_end(text);
}

// The engine's request, addressed to users of a terminal, that they report
// the failure and update it ("; please report this issue on ... yt-dlp -U"):
// the window has no terminal, so it is left out and the cause kept.
std::string without_report_request(std::string_view text) {
  constexpr std::string_view REQUEST = "please report this issue";
  constexpr std::string_view REQUEST_END = "yt-dlp -U";
  std::string kept;
  for (;;) {
    std::size_t found = std::string_view::npos;
    for (std::size_t at = 0; at + REQUEST.size() <= text.size(); ++at) {
      if (std::equal(REQUEST.begin(), REQUEST.end(), text.begin() + at, [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
          })) {
        found = at;
        break;
      }
    }
    if (found == std::string_view::npos) {
      kept += text;
      break;
    }
    std::string_view before = text.substr(0, found);
    while (!before.empty() && (before.back() == ' ' || before.back() == ';')) {
      before.remove_suffix(1);
    }
    kept += before;
    const std::size_t end = text.find(REQUEST_END, found);
    const std::size_t line_end = text.find('\n', found);
    text.remove_prefix(end != std::string_view::npos && end < line_end
                           ? end + REQUEST_END.size()
                           : std::min(line_end, text.size()));
  }
  return std::string(trim_end(kept));
}

// Whether `text` holds anything to read, not only blanks and control
// characters (which the window does not show).
bool has_words(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != 0x7f;
  });
}

// The last line that says something: not blank, not an "ERROR:" with
// nothing after it, not only the engine's request to report the failure.
std::string last_meaningful_line(std::string_view text) {
  while (!text.empty()) {
    std::size_t start = text.rfind('\n', text.size() - 1);
    start = start == std::string_view::npos ? 0 : start + 1;
    std::string line = without_report_request(trim(text.substr(start)));
    std::string_view said = line;
    if (said.starts_with("ERROR:")) {
      said.remove_prefix(6);
    }
    if (has_words(said)) {
      return line;
    }
    text = text.substr(0, start == 0 ? 0 : start - 1);
  }
  return "";
}

MediaRecord record_of(const json& object) {
  MediaRecord record;
  record.title = text_field(object, "title");
  record.uploader = text_field(object, "uploader");
  record.thumbnail = text_field(object, "thumbnail");
  if (auto duration = object.find("duration"); duration != object.end() && duration->is_number()) {
    record.duration = duration->get<double>();
  }
  return record;
}

}  // namespace

std::optional<ProgressReport> parse_report(std::string_view line) {
  // Most lines that are no report are quickly seen not to be JSON objects.
  std::size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos || line[first] != '{') {
    return std::nullopt;
  }
  json object = json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!object.is_object()) {
    return std::nullopt;
  }
  ProgressReport report;
  if (auto selected = object.find("selected"); selected != object.end()) {
    report.status = "selected";
    report.live = text_field(object, "live") == "True";
    if (selected->is_array()) {
      for (const json& stream : *selected) {
        if (!stream.is_object()) {
          continue;
        }
        std::optional<double> size = number_field(stream, "filesize");
        report.streams.push_back({text_field(stream, "format_id").value_or(""),
                                  size ? size : number_field(stream, "filesize_approx")});
      }
    }
    if (auto planned = object.find("planned"); planned != object.end() && planned->is_object()) {
      if (std::optional<std::string> path = text_field(*planned, "_filename");
          path && !path->empty()) {
        report.planned =
            SavedFile{*path, text_field(*planned, "name_title"), text_field(*planned, "name_id")};
      }
    }
    return report;
  }
  // The engine's progress, alone or beside the fields of the media in hand.
  const auto wrapped = object.find("progress");
  const json& progress = wrapped != object.end() && wrapped->is_object() ? *wrapped : object;
  report.status = text_field(progress, "status");
  report.percent = text_field(progress, "_percent_str");
  report.speed = text_field(progress, "_speed_str");
  report.downloaded_bytes = number_field(progress, "downloaded_bytes");
  report.total_bytes = number_field(progress, "total_bytes");
  report.total_bytes_estimate = number_field(progress, "total_bytes_estimate");
  report.fragment_index = whole_field(progress, "fragment_index");
  report.fragment_count = whole_field(progress, "fragment_count");
  report.step = text_field(progress, "postprocessor");
  if (auto info = object.find("info"); info != object.end() && info->is_object()) {
    report.format_id = text_field(*info, "format_id");
    report.entry_index = whole_field(*info, "playlist_index");
    report.entry_count = whole_field(*info, "n_entries");
    auto live = info->find("is_live");
    report.live = live != info->end() && live->is_boolean() && live->get<bool>();
  }
  return report;
}

MediaRecord parse_record(std::string_view answer) {
  json object;
  std::vector<std::string> titles;  // of the lines that are no list's
  std::vector<std::string> entry_titles;
  for (std::size_t start = 0; start < answer.size();) {
    std::size_t end = std::min(answer.find('\n', start), answer.size());
    json line = json::parse(answer.substr(start, end - start), nullptr, /*allow_exceptions=*/false);
    start = end + 1;
    if (!line.is_object()) {
      continue;
    }
    const bool playlist = text_field(line, "_type") == "playlist";
    if (playlist) {
      entry_titles = titles;
    } else {
      titles.push_back(text_field(line, "title").value_or(""));
    }
    if (playlist || object.is_null()) {
      object = std::move(line);
    }
  }
  if (!object.is_object()) {
    throw EngineError(std::string(NAME) + " gave no media information for this address.");
  }
  MediaRecord record = record_of(object);
  record.entry_titles = std::move(entry_titles);
  return record;
}

std::optional<MediaRecord> parse_found(std::string_view line) {
  constexpr std::string_view OPENING = "found-media ";
  if (line.substr(0, OPENING.size()) != OPENING) {
    return std::nullopt;
  }
  json object = json::parse(line.substr(OPENING.size()), nullptr, /*allow_exceptions=*/false);
  if (!object.is_object()) {
    return std::nullopt;
  }
  MediaRecord record = record_of(object);
  if (std::optional<std::string> list = text_field(object, "playlist_title")) {
    record.title = std::move(list);
  }
  return record;
}

std::optional<SavedEntry> parse_saved_entry(std::string_view line) {
  constexpr std::string_view OPENING = "saved-entry ";
  if (line.substr(0, OPENING.size()) != OPENING) {
    return std::nullopt;
  }
  auto number = [](std::string_view word) -> std::optional<int> {
    int value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || value < 1) {
      return std::nullopt;
    }
    return value;
  };
  line.remove_prefix(OPENING.size());
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) {
    return SavedEntry{number(line), std::nullopt};
  }
  return SavedEntry{number(line.substr(0, blank)), number(line.substr(blank + 1))};
}

std::optional<SavedFile> parse_saved_file(std::string_view line) {
  constexpr std::string_view OPENING = "saved-file ";
  if (!line.starts_with(OPENING)) {
    return std::nullopt;
  }
  json object = json::parse(line.substr(OPENING.size()), nullptr, /*allow_exceptions=*/false);
  if (!object.is_object()) {
    return std::nullopt;
  }
  std::optional<std::string> path = text_field(object, "filepath");
  if (!path || path->empty()) {
    return std::nullopt;
  }
  return SavedFile{*path, text_field(object, "name_title"), text_field(object, "name_id")};
}

std::string unsaved_entries(const std::set<int>& saved, int count,
                            const std::vector<std::string>& titles) {
  constexpr int NAMED = 10;  // more are counted, not listed
  std::vector<int> missing;
  for (int index = 1; index <= count; ++index) {
    if (!saved.count(index)) {
      missing.push_back(index);
    }
  }
  if (missing.empty()) {
    return "";
  }
  if (missing.size() == 1) {
    const std::size_t index = static_cast<std::size_t>(missing[0]);
    const std::string title = index <= titles.size() && !titles[index - 1].empty()
                                  ? " (\"" + titles[index - 1] + "\")"
                                  : "";
    return "Entry " + std::to_string(missing[0]) + " of " + std::to_string(count) + title +
           " was not saved: ";
  }
  std::string names;
  const std::size_t listed = std::min<std::size_t>(missing.size(), NAMED);
  for (std::size_t i = 0; i < listed; ++i) {
    if (i > 0) {
      names += i + 1 == missing.size() ? " and " : ", ";
    }
    names += std::to_string(missing[i]);
  }
  if (listed < missing.size()) {
    names += " and " + std::to_string(missing.size() - listed) + " more";
  }
  return "Entries " + names + " of " + std::to_string(count) + " were not saved: ";
}

namespace {

std::string message_of(std::string_view standard_error, const platform::ExitStatus& status) {
  // The first error the engine reported, with any lines that continue it:
  // the cause. Those after it are most often its consequences ("fragment 1
  // not found" after the fragment's file could not be opened), which alone
  // would hide it.
  std::vector<std::size_t> errors;  // where each error line starts
  for (std::size_t start = 0; start < standard_error.size();) {
    if (standard_error.substr(start, ERROR_OPENING.size()) == ERROR_OPENING) {
      errors.push_back(start);
    }
    std::size_t end = standard_error.find('\n', start);
    if (end == std::string_view::npos) {
      break;
    }
    start = end + 1;
  }
  for (std::size_t i = 0; i < errors.size(); ++i) {
    const std::size_t from = errors[i] + ERROR_OPENING.size();
    const std::size_t to = i + 1 < errors.size() ? errors[i + 1] : standard_error.size();
    std::string message = without_report_request(standard_error.substr(from, to - from));
    if (has_words(message)) {
      return message;
    }
  }
  // A crash that left a trace behind is told by how it ended.
  if (status.how != platform::ExitStatus::How::signalled) {
    // Without an error line, such as when a browser's cookie store is
    // missing on yt-dlp 2023.03.04 (later ones write one), the engine's last
    // words say why.
    if (std::string line = last_meaningful_line(standard_error); !line.empty()) {
      return line;
    }
  }
  if (status.how == platform::ExitStatus::How::signalled) {
#ifdef _WIN32
    const char* name = nullptr;  // Windows has no signals; no child reads as signalled
#else
    const char* name = strsignal(status.number);
#endif
    return std::string(NAME) + " was ended by signal " + std::to_string(status.number) +
           (name ? std::string(" (") + name + ")" : std::string()) + ".";
  }
#ifdef _WIN32
  // A process that crashed ends with the exception's code as its status:
  // 0xC0000005 for an access violation, and the like.
  const auto code = static_cast<unsigned>(status.number);
  if (code >= 0xC0000000u) {
    char hex[11];
    std::snprintf(hex, sizeof hex, "0x%08X", code);
    return std::string(NAME) + " crashed (exception " + hex + ").";
  }
#endif
  return std::string(NAME) + " stopped with exit status " + std::to_string(status.number) + ".";
}

}  // namespace

std::string error_text(std::string_view standard_error, const platform::ExitStatus& status) {
  // The message travels as an exception's, which ends at a NUL.
  std::string text(standard_error);
  std::erase(text, '\0');
  return message_of(text, status);
}

namespace {

constexpr std::string_view WARNING_OPENING = "WARNING: ";

bool holds(std::string_view text, std::string_view part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         }) != text.end();
}

}  // namespace

std::optional<std::string> telling_warning(std::string_view line) {
  if (line.substr(0, WARNING_OPENING.size()) != WARNING_OPENING) {
    return std::nullopt;
  }
  line.remove_prefix(WARNING_OPENING.size());
  // yt-dlp's words for what leaves formats out, and for its JavaScript
  // runtimes and the challenges (YouTube's) that they solve.
  for (std::string_view telling :
       {"formats may be missing", "formats have been skipped", "javascript runtime", "js runtime",
        "challenge", "only images are available"}) {
    if (holds(line, telling)) {
      return std::string(trim(line));
    }
  }
  return std::nullopt;
}

namespace {

// `text`'s lines for which `keep` says true, with their line feeds.
template <typename Keep>
std::string kept_lines(std::string_view text, Keep keep) {
  std::string kept;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    if (keep(text.substr(0, end))) {
      kept.append(text.substr(0, std::min(end + 1, text.size())));
    }
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return kept;
}

}  // namespace

std::string without_warnings(std::string_view standard_error) {
  return kept_lines(standard_error, [](std::string_view line) {
    return line.substr(0, WARNING_OPENING.size()) != WARNING_OPENING;
  });
}

std::string without_lines(std::string_view text, const std::vector<std::string>& lines) {
  std::vector<bool> dropped(lines.size(), false);
  return kept_lines(text, [&](std::string_view line) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!dropped[i] && trim_end(line) == trim_end(lines[i])) {
        dropped[i] = true;
        return false;
      }
    }
    return true;
  });
}

std::string without_step_reports(std::string_view standard_error, char also_ends) {
  std::string kept;
  const char ends[] = {'\n', also_ends};
  while (!standard_error.empty()) {
    const std::size_t end =
        std::min(standard_error.find_first_of(std::string_view(ends, 2)), standard_error.size());
    const std::string_view line = standard_error.substr(0, end);
    std::optional<ProgressReport> report = parse_report(line);
    if (!report || !report->step) {
      kept.append(line);
      if (end < standard_error.size()) {
        kept.push_back('\n');
      }
    }
    standard_error.remove_prefix(std::min(end + 1, standard_error.size()));
  }
  return kept;
}

}  // namespace engine
