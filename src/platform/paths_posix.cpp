#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/paths.h"

namespace platform {

std::filesystem::path program_file() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

std::filesystem::path home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) {
    return home;
  }
  if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) {
    return user->pw_dir;
  }
  return {};
}

std::optional<std::filesystem::path> find_program(std::string_view name,
                                                  std::string_view search_path) {
  while (true) {
    std::size_t end = search_path.find(SEARCH_PATH_SEPARATOR);
    std::filesystem::path folder(search_path.substr(0, end));
    if (folder.is_absolute()) {
      std::filesystem::path candidate = folder / name;
      if (is_existing_file(candidate) && access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    if (end == std::string_view::npos) {
      return std::nullopt;
    }
    search_path.remove_prefix(end + 1);
  }
}

std::optional<std::filesystem::path> find_program_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  return find_program(name, path ? path : "");
}

}  // namespace platform
