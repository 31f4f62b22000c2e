// The folder a run saves into, from the text of the SAVE TO field.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace download {

// A folder that cannot be saved into, told in words that say what to do.
class FolderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The absolute folder that `text` names: "~" and "~/..." stand for `home`.
// Throws FolderError when the text is empty
// or a relative path, which would name a folder under wherever the program
// happened to be started.
std::filesystem::path output_folder_of(std::string_view text, const std::filesystem::path& home);

// Makes `folder` with every missing parent and makes sure that files can be
// made in it, so that a folder the engine could not write to is told before
// any download starts. Throws FolderError naming the folder, the
// reason and what to do.
void prepare_output_folder(const std::filesystem::path& folder);

// Both, with the user's home folder: the folder of the run as UTF-8, made
// and writable.
std::string ready_output_folder(std::string_view text);

}  // namespace download
