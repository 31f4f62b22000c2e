// The program folder and the companion files beside the program file.
#pragma once

#include <filesystem>
#include <optional>

namespace app {

// The folder that holds the running program file, whatever the current
// working folder is; empty when the system cannot tell.
std::filesystem::path get_app_dir();

// The program folder when it holds the ffmpeg program file, otherwise absent.
// The file system is asked afresh at every call.
std::optional<std::filesystem::path> get_ffmpeg_location();

// The same test for a given program folder. An empty folder holds nothing:
// companions are never looked for relative to the working folder.
std::optional<std::filesystem::path> ffmpeg_location_in(const std::filesystem::path& app_dir);

// The ffmpeg program that a run uses, as the engine finds it too: the one
// in `app_dir`, else the first on PATH; absent when there is none.
std::optional<std::filesystem::path> ffmpeg_program_in(const std::filesystem::path& app_dir);

// The path of a companion file in the program folder, when an existing file has it.
std::optional<std::filesystem::path> companion_file(const std::filesystem::path& app_dir,
                                                    const char* name);

}  // namespace app
