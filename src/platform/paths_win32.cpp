/*
 * Asks the shell for the user's folders and falls back where it names none: to USERPROFILE for the
 * home folder, and to "Downloads" under home_folder for downloads. Both go through known_folder,
 * which turns failure into an empty path.
 */
#include <windows.h>
#include <shlobj.h>

#include <cstdlib>
#include <string>

#include "platform/paths.h"
#include "platform/windows_text.h"

namespace platform {
namespace {

// A folder that the system knows by its identifier; empty when it has none.
std::filesystem::path known_folder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  std::filesystem::path folder;
  if (SHGetKnownFolderPath(id, 0, nullptr, &path) == S_OK) {
    folder = path;
  }
  // The buffer is the caller's to free whether or not the call succeeded; a null pointer is
  // accepted.
  CoTaskMemFree(path);
  return folder;
}

}  // namespace

std::filesystem::path program_file() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      return {};
    }
    // A result that fits is counted without its terminator and so is below the buffer size; a cut
    // one gives the full size. The buffer then doubles, from 260 to 520 and so on.
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path);
    }
    path.resize(path.size() * 2);  // a long path: try again with more room
  }
}

std::filesystem::path home_folder() {
  std::filesystem::path folder = known_folder(FOLDERID_Profile);
  if (folder.empty()) {
    if (const wchar_t* value = _wgetenv(L"USERPROFILE"); value && *value) {
      folder = value;
    }
  }
  return folder;
}

std::filesystem::path downloads_folder() {
  std::filesystem::path folder = known_folder(FOLDERID_Downloads);
  return folder.empty() ? home_folder() / L"Downloads" : folder;
}

std::optional<std::filesystem::path> find_program_on_path(std::string_view name) {
  const wchar_t* path = _wgetenv(L"PATH");
  return find_program(name, path ? narrow(path) : "");
}

}  // namespace platform
