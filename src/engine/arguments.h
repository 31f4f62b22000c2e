// The engine's command line for a request.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace engine {

enum class Pass { information, download };

// What the download pass of a whole list prints after each saved entry: its
// place in the list and the list's length, each empty when unknown.
inline constexpr const char* SAVED_ENTRY_TEMPLATE =
    "saved-entry %(playlist_index|)s %(n_entries|)s";

// What the download pass prints of each video once the engine has resolved
// it, before anything changes its fields (the title made safe for a file
// name): the fields of the found report, and the list's title for an entry
// of a list.
inline constexpr const char* FOUND_TEMPLATE =
    "found-media %(.{title,uploader,duration,thumbnail,playlist_title})j";

// What the download pass prints for each file once it is finished and in
// its place: its path, and the title and identifier made safe for a name.
inline constexpr const char* SAVED_FILE_TEMPLATE = "saved-file %(.{filepath,name_title,name_id})j";

// The argument vector for one request: the program, the options of the
// settings, then "--" and the addresses, so that an address beginning with
// "-" is never read as an option.
std::vector<std::string> build_arguments(const std::filesystem::path& program,
                                         const Settings& settings, Pass pass,
                                         const std::vector<std::string>& addresses);

// The folder that a request's child runs in: the output folder. The engine
// is given only the name template, since it expands "~" and "$NAME" in an
// output path with no way to escape them, so a folder named "$HOME" would
// otherwise send the files into the user's home. Empty: the program's own.
std::filesystem::path working_folder(const Settings& settings);

}  // namespace engine
