// Paths of the running program, the user and installed programs.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

// The full path of the running program file; empty when the system cannot tell.
std::filesystem::path program_file();

// The user's home folder (the user profile folder on Windows).
std::filesystem::path home_folder();

// The user's Downloads folder as the desktop names it: XDG_DOWNLOAD_DIR of
// the user's user-dirs.dirs on Linux, the Downloads known folder on Windows;
// the home folder's "Downloads" where the desktop names none.
std::filesystem::path downloads_folder();

// The folder that XDG_DOWNLOAD_DIR names in the text of a user-dirs.dirs
// file, read as the file's format says: a double-quoted value, either
// absolute or "$HOME" followed by the rest of the path, with backslash
// escapes. Absent where the text names none in that form.
std::optional<std::filesystem::path> xdg_download_dir(std::string_view user_dirs,
                                                      const std::filesystem::path& home);

// A folder as people type it: "~" alone, or followed by a separator and
// more, stands for `home`; any other text is the path it spells. "~user"
// is not expanded.
std::filesystem::path with_home_expanded(std::string_view text, const std::filesystem::path& home);

// True when `path` names an existing file (or a link to one); a folder does not count.
bool is_existing_file(const std::filesystem::path& path);

// The separator of the folders in a search path such as PATH.
#ifdef _WIN32
inline constexpr char SEARCH_PATH_SEPARATOR = ';';
#else
inline constexpr char SEARCH_PATH_SEPARATOR = ':';
#endif

// Looks for the executable file `name` in the folders of `search_path`, the
// way the system finds a command, without starting anything. Only absolute
// folders are searched: an empty or relative entry would make the answer
// depend on the current working folder, so that a file dropped there could
// stand in for the real program.
std::optional<std::filesystem::path> find_program(std::string_view name,
                                                  std::string_view search_path);

// The same, in the folders of this process's PATH.
std::optional<std::filesystem::path> find_program_on_path(std::string_view name);

}  // namespace platform
