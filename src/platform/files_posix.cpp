#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/files.h"

namespace platform {

std::error_code make_folders(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!error && !std::filesystem::is_directory(folder, error)) {
    error = std::make_error_code(std::errc::not_a_directory);
  }
  return error;
}

std::error_code check_writable(const std::filesystem::path& folder) {
  // Asked of the kernel for the effective user, so that the answer holds
  // for access lists and read-only mounts as the engine will meet them.
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return {errno, std::generic_category()};
  }
  return {};
}

std::size_t longest_name(const std::filesystem::path& folder) {
  const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

std::error_code move_without_replacing(const std::filesystem::path& from,
                                       const std::filesystem::path& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return {};
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    return {errno, std::generic_category()};
  }
  // A file system without the flag (NFS, some FUSE ones): a hard link fails
  // just as surely on a taken name, and the old name is then let go.
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return {};
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK) {
    return {errno, std::generic_category()};
  }
  // One without hard links either: the name is claimed by an empty file of
  // the program's own, which the rename then replaces.
  const int claim = open(to.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (claim < 0) {
    return {errno, std::generic_category()};
  }
  close(claim);
  if (rename(from.c_str(), to.c_str()) != 0) {
    const int error = errno;
    unlink(to.c_str());
    return {error, std::generic_category()};
  }
  return {};
}

}  // namespace platform
