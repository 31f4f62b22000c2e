/*
 * Takes the typed text to a usable folder in two stages, first a check of the path alone, then the
 * work on disk, and each stage ends a failure with a FolderError worded for the user.
 */
#include "download/output_folder.h"

#include <system_error>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace download {

std::filesystem::path output_folder_of(std::string_view text, const std::filesystem::path& home) {
  // Trimming serves this test only: "  " counts as empty, but the text goes on untrimmed.
  if (platform::trim_space(text).empty()) {
    throw FolderError(
        "No folder to save into is given. Type one under SAVE TO, or choose one with Browse.");
  }
  const std::filesystem::path folder = platform::with_home_expanded(text, home);
  // Tested after the expansion, since "~/Videos" is itself relative; with home "/home/u" it has
  // become "/home/u/Videos" and passes, while "Videos" is refused.
  if (!folder.is_absolute()) {
    throw FolderError("The folder \"" + std::string(text) +
                      "\" is not a full path, so it is not clear where it would be. Type "
                      "the whole path (such as ~/Videos), or choose a folder with Browse.");
  }
  return folder;
}

void prepare_output_folder(const std::filesystem::path& folder) {
  const std::string name = platform::utf8_of(folder);
  // A non-zero error code counts as true, so success skips the throw. This comes before the write
  // check, which needs the folder to exist.
  if (const std::error_code error = platform::make_folders(folder)) {
    throw FolderError("Cannot create the folder \"" + name + "\": " + error.message() +
                      ". Check the name, or choose another folder with Browse.");
  }
  if (const std::error_code error = platform::check_writable(folder)) {
    throw FolderError("The folder \"" + name + "\" cannot be written to (" + error.message() +
                      "). Choose a folder of your own, such as Downloads, or get the "
                      "right to write there.");
  }
}

std::string ready_output_folder(std::string_view text) {
  const std::filesystem::path folder = output_folder_of(text, platform::home_folder());
  prepare_output_folder(folder);
  return platform::utf8_of(folder);
}

}  // namespace download
