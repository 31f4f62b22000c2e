#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "platform/work_folder.h"

namespace platform {
namespace {

// The work folders that the program has in use, in memory that it shares
// with its guardian, which reads them once the program has ended.
struct SharedNotes {
  static constexpr int SLOTS = 8;
  enum State : int { free = 0, writing = 1, in_use = 2 };
  std::atomic<int> state[SLOTS];
  char path[SLOTS][PATH_MAX];
};
SharedNotes* shared_notes = nullptr;

}  // namespace

void share_work_folders_with_guardian() {
  void* pages =
      mmap(nullptr, sizeof(SharedNotes), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (pages != MAP_FAILED) {
    // The pages come zeroed, every slot free; the paths are left untouched,
    // so that only the states' page is ever made resident.
    shared_notes = new (pages) SharedNotes;
  }
}

void remove_work_folders_left_in_share() {
  if (!shared_notes) {
    return;
  }
  for (int slot = 0; slot < SharedNotes::SLOTS; ++slot) {
    if (shared_notes->state[slot].load(std::memory_order_acquire) == SharedNotes::in_use) {
      remove_abandoned_work_folder(shared_notes->path[slot]);
    }
  }
}

int WorkFolder::note_in_use(const std::filesystem::path& folder) {
  const std::string& path = folder.native();
  if (!shared_notes || path.size() >= PATH_MAX) {
    return -1;  // no guardian, or a path too long: the next run sweeps it
  }
  for (int slot = 0; slot < SharedNotes::SLOTS; ++slot) {
    int expected = SharedNotes::free;
    if (shared_notes->state[slot].compare_exchange_strong(expected, SharedNotes::writing)) {
      std::memcpy(shared_notes->path[slot], path.c_str(), path.size() + 1);
      shared_notes->state[slot].store(SharedNotes::in_use, std::memory_order_release);
      return slot;
    }
  }
  return -1;
}

void WorkFolder::forget_in_use(int note) {
  if (shared_notes && note >= 0 && note < SharedNotes::SLOTS) {
    shared_notes->state[note].store(SharedNotes::free, std::memory_order_release);
  }
}

FileLock::~FileLock() {
  release();
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileLock::operator bool() const {
  return fd_ >= 0;
}

void FileLock::release() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

FileLock FileLock::take(const std::filesystem::path& file) {
  const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    return {};
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return {};
  }
  return FileLock(fd);
}

FileLock WorkFolder::make_locked(const std::filesystem::path& parent, const std::string& name,
                                 std::error_code& error) {
  // The folder is made and locked under a name that no sweep takes, then
  // given its own: between the lock file's making and its lock, a sweep
  // could otherwise take the lock and remove the folder.
  const std::filesystem::path staging = parent / (name + ".new");
  const std::filesystem::path made = parent / name;
  if (mkdir(staging.c_str(), 0700) != 0) {
    error = {errno, std::generic_category()};
    return {};
  }
  const int fd = open((staging / WORK_FOLDER_LOCK).c_str(),
                      O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
  auto give_name = [&] {
    if (renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, made.c_str(), RENAME_NOREPLACE) == 0) {
      return true;
    }
    // Without the flag, a plain rename: the name holds sixteen random digits.
    return (errno == EINVAL || errno == ENOSYS) && rename(staging.c_str(), made.c_str()) == 0;
  };
  if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 || !give_name()) {
    error = {errno, std::generic_category()};
    if (fd >= 0) {
      close(fd);
    }
    std::error_code ignored;
    std::filesystem::remove_all(staging, ignored);
    return {};
  }
  return FileLock(fd);
}

}  // namespace platform
