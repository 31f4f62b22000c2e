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
// What the download pass prints of its progress, a JSON object a line: the
// engine's progress beside the fields of the media in hand. The steps after
// a transfer print the same; the old engine ends their line with no line
// feed, so it ends with PROGRESS_END, which the reading takes as a line's end.
inline constexpr const char* PROGRESS_TEMPLATE =
    "{\"progress\":%(progress.{status,downloaded_bytes,total_bytes,total_bytes_estimate,"
    "fragment_index,fragment_count,_percent_str,_speed_str,postprocessor})j,"
    "\"info\":%(info.{format_id,playlist_index,n_entries,is_live})j}";
inline constexpr char PROGRESS_END = '\x1e';
// Before each download: the streams it selected, with their sizes, so that
// one bar can cover them all, whether it records a live broadcast, and the
// file that it is to make, with the title and identifier made safe for a
// name (what SAVED_FILE_TEMPLATE prints once the file is made; "_filename"
// is the one name of the file that every engine version prints here).
inline constexpr const char* SELECTED_TEMPLATE =
    "{\"selected\":%(requested_formats.:.{format_id,filesize,filesize_approx}|)j,"
    "\"live\":\"%(is_live)s\",\"planned\":%(.{_filename,name_title,name_id})j}";
// Fragments (HLS and DASH segments) fetched at once.
inline constexpr const char* CONCURRENT_FRAGMENTS = "4";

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
