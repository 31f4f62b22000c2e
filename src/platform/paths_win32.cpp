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

std::optional<std::filesystem::path> find_program(std::string_view name,
                                                  std::string_view search_path) {
  // Programs are found by their ".exe" name, as the command prompt finds them.
  std::filesystem::path file = std::filesystem::path(widen(name));
  if (!file.has_extension()) {
    file += L".exe";
  }
  while (true) {
    std::size_t end = search_path.find(SEARCH_PATH_SEPARATOR);
    std::string_view entry = search_path.substr(0, end);
    if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"') {
      entry = entry.substr(1, entry.size() - 2);
    }
    std::filesystem::path folder(widen(entry));
    if (folder.is_absolute()) {
      std::filesystem::path candidate = folder / file;
      if (is_existing_file(candidate)) {
        return candidate;
      }
    }
    if (end == std::string_view::npos) {
      return std::nullopt;
    }
    search_path.remove_prefix(end + 1);
  }
}

std::optional<std::filesystem::path> find_program_on_path(std::string_view name) {
  const wchar_t* path = _wgetenv(L"PATH");
  return find_program(name, path ? narrow(path) : "");
}

}  // namespace platform
