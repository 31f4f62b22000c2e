// What both platforms' paths do alike.
#ifndef _WIN32
#include <unistd.h>
#endif

#include <system_error>

#include "platform/paths.h"
#include "platform/text.h"

namespace platform {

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
  while (true) {
    const std::size_t end = search_path.find(SEARCH_PATH_SEPARATOR);
    std::string_view entry = search_path.substr(0, end);
#ifdef _WIN32
    if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"') {
      entry = entry.substr(1, entry.size() - 2);
    }
#endif
    const std::filesystem::path folder = path_of_utf8(entry);
    if (folder.is_absolute() && is_runnable(folder / file)) {
      return folder / file;
    }
    if (end == std::string_view::npos) {
      return std::nullopt;
    }
    search_path.remove_prefix(end + 1);
  }
}

}  // namespace platform
