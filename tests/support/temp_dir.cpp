/*
 * Makes a randomly named folder under the system's temporary path, lets a test fill it, and
 * removes the whole tree when its object is destroyed. Two free functions read a file's bytes and
 * list a folder's names.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

namespace test_support {

TempDir::TempDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate =
        std::filesystem::temp_directory_path() / ("lumarik-test-" + std::to_string(random()));
    std::error_code error;
    // False for a name that already exists, so another process's folder is not adopted; the loop
    // then draws a new number.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // This overload reports a failure in `ignored` instead of throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::filesystem::path& name, std::string_view content,
                                     std::filesystem::perms perms) {
  std::filesystem::path file = path_ / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
  // Set after the content is written, so that `perms` may leave out the owner's right to write.
  std::filesystem::permissions(file, perms);
  return file;
}

std::filesystem::path TempDir::make_dir(const std::filesystem::path& name) {
  std::filesystem::create_directories(path_ / name);
  return path_ / name;
}

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> file_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace test_support
