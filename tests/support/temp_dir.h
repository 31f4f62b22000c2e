// A temporary folder that is removed with everything in it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `content` to the file `name` inside the folder and gives its path.
  std::filesystem::path write(const std::filesystem::path& name, std::string_view content = "",
                              std::filesystem::perms perms = std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_write);
  std::filesystem::path make_dir(const std::filesystem::path& name);

 private:
  std::filesystem::path path_;
};

// The whole content of a file; empty when it cannot be read.
std::string read_bytes(const std::filesystem::path& path);

// The names of the entries of a folder, sorted.
std::vector<std::string> file_names(const std::filesystem::path& folder);

}  // namespace test_support
