/*
 * Makes locked work folders with random names and removes them, whether their owner is finished,
 * the program is ending or an earlier run left them behind. A live WorkFolder holds its lock and
 * is listed in in_use, which in_use_mutex guards. The sweep relies on the lock alone: if it can be
 * taken, the owner is gone.
 */
#include "platform/work_folder.h"

#include <mutex>
#include <random>
#include <set>
#include <system_error>

#include "platform/text.h"

namespace platform {
namespace {

constexpr std::string_view OPENING = ".lumarik-";
constexpr std::string_view ENDING = ".partial";

// The work folders of this process, for the end of the program.
std::mutex in_use_mutex;
std::set<std::filesystem::path> in_use;
}  // namespace

bool is_work_folder_name(std::string_view name) {
  // The strict comparison asks for at least one character between the two parts, so
  // ".lumarik-.partial" is refused.
  return name.size() > OPENING.size() + ENDING.size() && name.starts_with(OPENING) &&
         name.ends_with(ENDING);
}

void remove_abandoned_work_folder(const std::filesystem::path& folder) {
  std::error_code error;
  // A link of that name is not the program's: it is never followed.
  if (!is_work_folder_name(folder.filename().string()) ||
      !std::filesystem::is_directory(std::filesystem::symlink_status(folder, error))) {
    return;
  }
  FileLock lock = FileLock::take(folder / WORK_FOLDER_LOCK);
  if (!lock) {
    return;  // in use, or not one that the program made
  }
#ifdef _WIN32
  lock.release();  // an open file cannot be removed there
#endif
  // Elsewhere the lock is still held here, so no other sweep can take the folder during the
  // removal.
  std::filesystem::remove_all(folder, error);
}

void sweep_work_folders(const std::filesystem::path& parent) {
  std::error_code error;
  std::filesystem::directory_iterator entries(parent, error);
  if (error) {
    return;
  }
  for (const std::filesystem::directory_entry& entry : entries) {
    remove_abandoned_work_folder(entry.path());
  }
}

WorkFolder::WorkFolder(const std::filesystem::path& parent) {
  std::random_device random;
  std::error_code error;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char digits[17];
    const unsigned long long value = (static_cast<unsigned long long>(random()) << 32) ^ random();
    for (int i = 0; i < 16; ++i) {
      // Writes the lowest four bits first: a value of 0x1a gives "a1" and then fourteen zeros.
      digits[i] = "0123456789abcdef"[(value >> (4 * i)) & 0xf];
    }
    digits[16] = '\0';
    const std::string name = std::string(OPENING) + digits + std::string(ENDING);
    lock_ = make_locked(parent, name, error);
    if (lock_) {
      path_ = parent / name;
      note_ = note_in_use(path_);
      std::lock_guard<std::mutex> guard(in_use_mutex);
      in_use.insert(path_);
      return;
    }
    // Only a name already taken is worth another try; any other error would meet the next name as
    // well.
    if (error != std::errc::file_exists) {
      break;
    }
  }
  throw std::system_error(error, "Cannot make a work folder in \"" + utf8_of(parent) + "\"");
}

WorkFolder::~WorkFolder() {
  {
    std::lock_guard<std::mutex> guard(in_use_mutex);
    // Unlisted before the removal, so that remove_work_folders_in_use does not work on the same
    // folder at the same time.
    in_use.erase(path_);
  }
  std::error_code error;
#ifdef _WIN32
  lock_.release();
#endif
  std::filesystem::remove_all(path_, error);
  // Taken back last, so that a program killed during the removal still leaves the guardian a note
  // of the folder.
  forget_in_use(note_);
}

void remove_work_folders_in_use() {
  std::lock_guard<std::mutex> guard(in_use_mutex);
  for (const std::filesystem::path& folder : in_use) {
    // Each folder has its own error, which is dropped, so one that cannot be removed does not keep
    // the rest from going.
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }
  in_use.clear();
}

}  // namespace platform
