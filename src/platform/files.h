// Reading whole files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

namespace platform {

// The bytes of a file, or absent when it cannot be read or is larger than `limit`.
std::optional<std::vector<unsigned char>> read_file(const std::filesystem::path& path,
                                                    std::size_t limit);

}  // namespace platform
