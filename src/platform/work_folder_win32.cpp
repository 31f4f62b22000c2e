#include <windows.h>

#include "platform/work_folder.h"

namespace platform {

FileLock::~FileLock() = default;
FileLock::FileLock(FileLock&& other) noexcept = default;
FileLock& FileLock::operator=(FileLock&& other) noexcept = default;

FileLock::operator bool() const {
  return static_cast<bool>(handle_);
}

void FileLock::release() {
  handle_.reset();
}

// The lock is the file opened with no sharing at all: no other process can
// open it until the handle is closed, which the system does when the
// program ends, however it ends.
FileLock FileLock::take(const std::filesystem::path& file) {
  Handle handle(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  return handle ? FileLock(std::move(handle)) : FileLock();
}

FileLock WorkFolder::make_locked(const std::filesystem::path& parent, const std::string& name,
                                 std::error_code& error) {
  // Making the lock file opens it unshared in the same step, so no other
  // run ever finds the folder unlocked.
  const std::filesystem::path made = parent / name;
  if (!CreateDirectoryW(made.c_str(), nullptr)) {
    const DWORD code = GetLastError();
    error = code == ERROR_ALREADY_EXISTS
                ? std::make_error_code(std::errc::file_exists)
                : std::error_code(static_cast<int>(code), std::system_category());
    return {};
  }
  Handle handle(CreateFileW((made / WORK_FOLDER_LOCK).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr));
  if (!handle) {
    error = {static_cast<int>(GetLastError()), std::system_category()};
    RemoveDirectoryW(made.c_str());
    return {};
  }
  SetFileAttributesW(made.c_str(), FILE_ATTRIBUTE_HIDDEN);
  return FileLock(std::move(handle));
}

// No guardian to tell: the next run into the folder sweeps what a killed
// program left.
int WorkFolder::note_in_use(const std::filesystem::path&) {
  return -1;
}

void WorkFolder::forget_in_use(int) {}

}  // namespace platform
