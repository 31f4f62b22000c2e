// What both platforms' paths do alike.
#ifndef _WIN32
#include <unistd.h>
#endif

#include <system_error>

#include "platform/paths.h"
#include "platform/text.h"

namespace platform {

// The error code overload makes a failed lookup, such as a missing file or a folder that may not
// be searched, come back as false instead of an exception.
bool is_existing_file(const std::filesystem::path& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

namespace {

// A file that the system would run.
bool is_runnable(const std::filesystem::path& file) {
#ifdef _WIN32
  return is_existing_file(file);
#else
  // Folders commonly carry the execute bit too, so access alone would accept one; the regular file
  // test rules them out first.
  return is_existing_file(file) && access(file.c_str(), X_OK) == 0;
#endif
}

}  // namespace

std::optional<std::filesystem::path> find_program(std::string_view name,
                                                  std::string_view search_path) {
  std::filesystem::path file = path_of_utf8(name);
#ifdef _WIN32
  // Programs are found by their ".exe" name, as the command prompt finds them.
  if (!file.has_extension()) {
    file += L".exe";
  }
#endif
  // Entries are tried from left to right and the first runnable file wins. For "/usr/bin:/bin",
  // `end` is 8 on the first turn; on the second it is npos, so substr takes all that is left and
  // the loop stops after that entry.
  while (true) {
    const std::size_t end = search_path.find(SEARCH_PATH_SEPARATOR);
    std::string_view entry = search_path.substr(0, end);
#ifdef _WIN32
    // The size test keeps a lone quote from counting as both the opening and the closing one,
    // where size() - 2 would wrap around.
    if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"') {
      entry = entry.substr(1, entry.size() - 2);
    }
#endif
    const std::filesystem::path folder = path_of_utf8(entry);
    // Joining drops the left side when the right side is absolute, so an absolute `name` is tested
    // as it stands, but only once an absolute folder turns up in the search path.
    if (folder.is_absolute() && is_runnable(folder / file)) {
      return folder / file;
    }
    if (end == std::string_view::npos) {
      return std::nullopt;
    }
    search_path.remove_prefix(end + 1);
  }
}

std::optional<std::filesystem::path> xdg_download_dir(std::string_view user_dirs,
                                                      const std::filesystem::path& home) {
  constexpr std::string_view NAME = "XDG_DOWNLOAD_DIR";
  constexpr std::string_view HOME = "$HOME";
  std::optional<std::filesystem::path> found;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!user_dirs.empty()) {
    const std::size_t end = user_dirs.find('\n');
    std::string_view line = user_dirs.substr(0, end);
    // The line is taken off the text before it is parsed, so that each `continue` below moves on
    // to the next line. A last line without a line feed empties the text.
    user_dirs.remove_prefix(end == std::string_view::npos ? user_dirs.size() : end + 1);

    while (!line.empty() && blank(line.front())) {
      line.remove_prefix(1);
    }
    if (!line.starts_with(NAME)) {
      continue;  // a comment, another folder, or a line of another form
    }
    line.remove_prefix(NAME.size());
    while (!line.empty() && blank(line.front())) {
      line.remove_prefix(1);
    }
    // This also turns away longer names that begin alike: "XDG_DOWNLOAD_DIRS=" has an "S" left
    // here, not "=".
    if (!line.starts_with('=')) {
      continue;
    }
    line.remove_prefix(1);
    while (!line.empty() && blank(line.front())) {
      line.remove_prefix(1);
    }
    if (!line.starts_with('"')) {
      continue;
    }
    line.remove_prefix(1);
    bool from_home = false;
    if (line.starts_with(HOME)) {
      line.remove_prefix(HOME.size());
      if (!line.starts_with('/') && !line.starts_with('"')) {
        continue;  // "$HOMEX" names no folder of this form
      }
      from_home = true;
    } else if (!line.starts_with('/')) {
      continue;  // only absolute paths and paths under $HOME are allowed
    }
    std::string value;
    bool closed = false;
    for (std::size_t at = 0; at < line.size(); ++at) {
      // An escaped quote joins the value without ending it. A backslash that is the last character
      // of the line is kept as it is, but such a line has no closing quote and is skipped below.
      if (line[at] == '\\' && at + 1 < line.size()) {
        value += line[++at];
      } else if (line[at] == '"') {
        closed = true;
        break;
      } else {
        value += line[at];
      }
    }
    if (!closed) {
      continue;
    }
    // Joining `home` with a path that starts with "/" would discard `home`. "$HOME/Downloads" has
    // left "/Downloads" here, which becomes "Downloads" and lands under `home`.
    while (from_home && value.starts_with('/')) {
      value.erase(0, 1);
    }
    // The last assignment counts, as when the file is read by a shell.
    found = from_home ? (value.empty() ? home : home / path_of_utf8(value)) : path_of_utf8(value);
  }
  return found;
}

std::filesystem::path with_home_expanded(std::string_view text, const std::filesystem::path& home) {
  auto separator = [](char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
  };
  if (text == "~") {
    return home;
  }
  // Further separators go as well, since a rest such as "/x" from "~//x" would replace `home` in
  // the join. "~/" gives `home` itself, because joining an empty path would add a trailing
  // separator.
  if (text.size() >= 2 && text[0] == '~' && separator(text[1])) {
    std::string_view rest = text.substr(2);
    while (!rest.empty() && separator(rest.front())) {
      rest.remove_prefix(1);
    }
    return rest.empty() ? home : home / path_of_utf8(rest);
  }
  return path_of_utf8(text);
}

}  // namespace platform
