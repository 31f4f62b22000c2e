// Reading whole files, making folders.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace platform {

// The bytes of a file, or absent when it cannot be read or is larger than `limit`.
std::optional<std::vector<unsigned char>> read_file(const std::filesystem::path& path,
                                                    std::size_t limit);

// Makes `folder` with every missing parent; one that exists already is fine.
// On Windows a folder deeper than the old 260-character limit is made too.
// Gives the reason when it cannot be done.
std::error_code make_folders(const std::filesystem::path& folder);

}  // namespace platform
