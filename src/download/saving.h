// Where a run's files are made, and the step that saves each finished one.
//
// The engine works in a folder of the program's own inside the output
// folder, so it never sees, converts, replaces or removes a file that the
// user has there, and nothing it leaves half made ever carries a final name
// in the user's folder. Each file it finishes is then moved into the output
// folder by one rename on the same file system, under a name that never
// replaces another. Whatever is left in the work folder when the run ends
// (partial transfers, intermediates of a cancelled or failed run) goes with
// it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "download/download.h"
#include "engine/engine.h"
#include "platform/work_folder.h"

namespace download {

// The engine's own name for a file in the work folder: a number of its own
// for each file of the run and the extension. Short, so that every working
// name the engine makes of it, such as "00001.f<format id>.mp4.part-Frag12.part",
// fits the folder's limit whatever the title, identifier or format.
inline constexpr const char* WORK_NAME = "%(autonumber)s.%(ext)s";

// The name under which a finished file is saved: the title cut to whole
// characters within what the folder's limit of `longest_name` bytes leaves
// (and never more than `longest_name` - 100 bytes), a blank, the identifier
// in brackets, "." and the extension. An identifier longer than 64 bytes
// keeps its first 55 bytes (whole characters) and then "~" and eight
// hexadecimal digits of a hash of the whole identifier, so that two long
// ones that begin alike still give two names.
std::string saved_name(std::string_view title, std::string_view id, std::string_view extension,
                       std::size_t longest_name);

// `name` with " (number)" before its extension: "a [b].mp4" becomes "a [b] (2).mp4".
std::string numbered_name(std::string_view name, int number);

class Saving {
 public:
  // Removes the work folders that killed runs left in `folder` and makes
  // this run's. Throws std::system_error when it cannot be made.
  Saving(const std::filesystem::path& folder, Mode mode);

  const std::filesystem::path& work_folder() const { return work_.path(); }

  // Moves a file that the engine has finished from the work folder into the
  // output folder, under its saved name or, where that is taken, the first
  // numbered one that is free. Gives the lines for the log: what happened to
  // a taken name, what was re-encoded to make it (`reencoded`, such as "VP8
  // video as H.264", when anything was), and what a video run saved that is
  // no MP4. Throws std::runtime_error when the file cannot be moved.
  std::vector<std::string> keep(const engine::SavedFile& file, std::string_view reencoded = {});

 private:
  std::filesystem::path folder_;
  Mode mode_;
  std::size_t longest_name_;
  platform::WorkFolder work_;
};

}  // namespace download
