/*
 * Answers from /proc, the environment, the user database and the desktop's settings file, each
 * lookup with a fallback or an empty result. downloads_folder starts from home_folder and leaves
 * the parsing to xdg_download_dir, and find_program_on_path hands PATH to find_program.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/files.h"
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
  // The entry lies in static storage that a later call may overwrite, so its folder is copied into
  // the returned path at once.
  if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) {
    return user->pw_dir;
  }
  return {};
}

std::filesystem::path downloads_folder() {
  const std::filesystem::path home = home_folder();
  std::filesystem::path config = home / ".config";
  // A relative value is ignored and ".config" under the home folder stays in use.
  if (const char* value = std::getenv("XDG_CONFIG_HOME"); value && value[0] == '/') {
    config = value;
  }
  // The file is a few lines; a larger one is no file of this kind.
  constexpr std::size_t LIMIT = 64 * 1024;
  if (auto bytes = read_file(config / "user-dirs.dirs", LIMIT)) {
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (auto folder = xdg_download_dir(text, home)) {
      return *folder;
    }
  }
  return home / "Downloads";
}

std::optional<std::filesystem::path> find_program_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  return find_program(name, path ? path : "");
}

}  // namespace platform
