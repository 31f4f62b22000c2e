#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/files.h"

namespace platform {
namespace {

// The form of an absolute path that the system takes at any length:
// "\\?\C:\..." for a drive, "\\?\UNC\server\share\..." for a share. Gives
// with it how many characters name the root, which is never made.
std::wstring long_form(const std::filesystem::path& absolute, std::size_t& root_length) {
  std::wstring whole = absolute.lexically_normal().make_preferred().wstring();
  while (whole.size() > 3 && whole.back() == L'\\') {
    whole.pop_back();
  }
  if (!whole.starts_with(L"\\\\?\\")) {
    whole = whole.starts_with(L"\\\\") ? L"\\\\?\\UNC\\" + whole.substr(2) : L"\\\\?\\" + whole;
  }
  // The root: "\\?\C:" or "\\?\UNC\server\share".
  std::size_t root = 6;
  if (whole.starts_with(L"\\\\?\\UNC\\")) {
    root = whole.find(L'\\', 8);
    root = root == std::wstring::npos ? root : whole.find(L'\\', root + 1);
  }
  root_length = std::min(root, whole.size());
  return whole;
}

bool is_folder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::error_code make_folders(const std::filesystem::path& folder) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  if (error) {
    return error;
  }
  std::size_t root_length = 0;
  const std::wstring whole = long_form(absolute, root_length);
  // Each folder from the root down, made where it is missing.
  for (std::size_t end = whole.find(L'\\', root_length + 1);; end = whole.find(L'\\', end + 1)) {
    const std::wstring part = whole.substr(0, end);
    if (part.size() > root_length && !is_folder(part) && !CreateDirectoryW(part.c_str(), nullptr)) {
      const DWORD code = GetLastError();
      if (code != ERROR_ALREADY_EXISTS) {
        return {static_cast<int>(code), std::system_category()};
      }
      if (!is_folder(part)) {
        return std::make_error_code(std::errc::not_a_directory);
      }
    }
    if (end == std::wstring::npos) {
      return {};
    }
  }
}

std::error_code check_writable(const std::filesystem::path& folder) {
  // Windows decides a folder's rights by its access lists, which no
  // attribute shows: a file of the program's own is made and gone at once.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  if (error) {
    return error;
  }
  std::size_t root_length = 0;
  const std::wstring probe = long_form(absolute, root_length) + L"\\.lumarik-write-check-" +
                             std::to_wstring(GetCurrentProcessId());
  const HANDLE file = CreateFileW(
      probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // A file of that name left by an earlier start shows the folder takes files.
    return code == ERROR_FILE_EXISTS
               ? std::error_code()
               : std::error_code(static_cast<int>(code), std::system_category());
  }
  CloseHandle(file);
  return {};
}

std::error_code move_without_replacing(const std::filesystem::path& from,
                                       const std::filesystem::path& to) {
  std::error_code error;
  const std::filesystem::path absolute_from = std::filesystem::absolute(from, error);
  if (error) {
    return error;
  }
  const std::filesystem::path absolute_to = std::filesystem::absolute(to, error);
  if (error) {
    return error;
  }
  std::size_t root_length = 0;
  const std::wstring source = long_form(absolute_from, root_length);
  const std::wstring target = long_form(absolute_to, root_length);
  // Neither MOVEFILE_REPLACE_EXISTING nor MOVEFILE_COPY_ALLOWED: a taken
  // name fails, and the move is a rename or nothing.
  if (MoveFileExW(source.c_str(), target.c_str(), 0)) {
    return {};
  }
  const DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
    return std::make_error_code(std::errc::file_exists);
  }
  return {static_cast<int>(code), std::system_category()};
}

std::size_t longest_name(const std::filesystem::path&) {
  return 255;  // NTFS, FAT32 and exFAT alike, in UTF-16 units
}

}  // namespace platform
