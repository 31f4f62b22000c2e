#include <windows.h>
#include <shlobj.h>

#include <cstdlib>
#include <string>

#include "platform/paths.h"
#include "platform/windows_text.h"

namespace platform {

std::filesystem::path program_file() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      return {};
    }
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path);
    }
    path.resize(path.size() * 2);  // a long path: try again with more room
  }
}

std::filesystem::path home_folder() {
  wchar_t* profile = nullptr;
  std::filesystem::path folder;
  if (SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &profile) == S_OK) {
    folder = profile;
  }
  CoTaskMemFree(profile);
  if (folder.empty()) {
    if (const wchar_t* value = _wgetenv(L"USERPROFILE"); value && *value) {
      folder = value;
    }
  }
  return folder;
}

std::optional<std::filesystem::path> find_program_on_path(std::string_view name) {
  const wchar_t* path = _wgetenv(L"PATH");
  return find_program(name, path ? narrow(path) : "");
}

}  // namespace platform
