// Reading whole files, making folders, moving a file without replacing another.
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

// Whether this process may make files in the existing `folder`: no error,
// or the reason it may not (no right to write there, a read-only disk).
std::error_code check_writable(const std::filesystem::path& folder);

// The longest file name, in bytes of UTF-8, that the file system holding
// `folder` takes; 255, the common limit, when it cannot tell. Windows counts
// UTF-16 units, never more than the UTF-8 bytes of the same name.
std::size_t longest_name(const std::filesystem::path& folder);

// Moves the file `from` to `to` on the same file system, as one rename that
// never replaces what is at `to`: gives std::errc::file_exists when that name
// is taken, and never copies.
std::error_code move_without_replacing(const std::filesystem::path& from,
                                       const std::filesystem::path& to);

}  // namespace platform
