/*
 * Reads a whole file into memory, checking its size against the limit before the buffer is
 * allocated.
 */
#include "platform/files.h"

#include <fstream>
#include <iterator>

namespace platform {

std::optional<std::vector<unsigned char>> read_file(const std::filesystem::path& path,
                                                    std::size_t limit) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > limit) {
    return std::nullopt;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file that shrank since its size was taken comes up short and gives nothing, rather than a
  // tail of zeros.
  if (file.gcount() != static_cast<std::streamsize>(bytes.size())) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace platform
