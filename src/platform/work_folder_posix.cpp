#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/work_folder.h"

namespace platform {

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
