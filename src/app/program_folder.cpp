/*
 * Finds companion files beside the running program. Both ffmpeg lookups rest on companion_file;
 * one gives the folder and stops there, the other gives the file and falls back to PATH.
 */
#include "app/program_folder.h"

#include "app/dependencies.h"
#include "platform/paths.h"

namespace app {

std::filesystem::path get_app_dir() {
  return platform::program_file().parent_path();
}

std::optional<std::filesystem::path> get_ffmpeg_location() {
  return ffmpeg_location_in(get_app_dir());
}

std::optional<std::filesystem::path> ffmpeg_location_in(const std::filesystem::path& app_dir) {
  if (companion_file(app_dir, FFMPEG_FILE)) {
    return app_dir;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> ffmpeg_program_in(const std::filesystem::path& app_dir) {
  if (std::optional<std::filesystem::path> beside = companion_file(app_dir, FFMPEG_FILE)) {
    return beside;
  }
  return platform::find_program_on_path(FFMPEG_FILE);
}

std::optional<std::filesystem::path> companion_file(const std::filesystem::path& app_dir,
                                                    const char* name) {
  // Joining an empty folder with "ffmpeg" would give a bare relative name, which would be looked
  // for in the working folder.
  if (app_dir.empty()) {
    return std::nullopt;
  }
  std::filesystem::path candidate = app_dir / name;
  if (platform::is_existing_file(candidate)) {
    return candidate;
  }
  return std::nullopt;
}

}  // namespace app
