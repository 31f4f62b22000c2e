// Reading what the engine writes: progress reports, media records and errors.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "platform/process.h"

namespace engine {

// A progress report from one line of output: a JSON object, the engine's
// progress fields ("status", "_percent_str", "_speed_str", the byte counts,
// "fragment_index", "fragment_count", "postprocessor") either the object's
// own or under "progress", beside the media's fields under "info"
// ("format_id", "playlist_index", "n_entries", "is_live"); or, under
// "selected", the streams that the next download selected, with their
// sizes, and under "live" ("True" or another text) whether it is live. Absent when the line is no
// JSON object (the engine may print other things too).
std::optional<ProgressReport> parse_report(std::string_view line);

// The media record from the information pass's answer: one JSON object a
// line, a playlist's own after those of its entries. The record is the last
// playlist's, or else the first object's; throws EngineError when the answer
// holds none.
MediaRecord parse_record(std::string_view answer);

// A line of the download pass that says what the engine found at an
// address (FOUND_TEMPLATE): the video's fields, with the list's title in
// place of the video's for an entry of a list.
std::optional<MediaRecord> parse_found(std::string_view line);

// A line of the download pass that says an entry of a list was saved: its
// place and the list's length, where the engine knew them.
struct SavedEntry {
  std::optional<int> index;
  std::optional<int> count;
};
std::optional<SavedEntry> parse_saved_entry(std::string_view line);

// A line of the download pass that says a file is finished: "saved-file "
// and a JSON object with the fields of SAVED_FILE_TEMPLATE.
std::optional<SavedFile> parse_saved_file(std::string_view line);

// The opening of a failure that names the entries of a list of `count` that
// are not in `saved`, such as "Entry 2 of 3 ("Its Title") was not saved: ",
// with the title from `titles` (the list's entries in order) where it has
// one; empty when none is missing.
std::string unsaved_entries(const std::set<int>& saved, int count,
                            const std::vector<std::string>& titles = {});

// The text of an engine's warning line that changes what the user gets:
// formats that may be missing, or trouble with a JavaScript runtime or the
// challenges it solves. Absent for any other line.
std::optional<std::string> telling_warning(std::string_view line);

// Standard error without the engine's warning lines, so that a warning is
// never taken for the reason of a failure.
std::string without_warnings(std::string_view standard_error);

// Standard error without the reports of the steps after a transfer, which a
// quiet engine writes there, each ended by a line feed or by `also_ends`
// (the old engine writes no line feed after them, so an error can follow
// on the same line).
std::string without_step_reports(std::string_view standard_error, char also_ends);

// `text` without the first line that is each of `lines`, ignoring any
// carriage return or blanks at a line's end.
std::string without_lines(std::string_view text, const std::vector<std::string>& lines);

// The message of a failed request: the engine's first error text (the cause;
// those after it follow from it), without its leading "ERROR: "; where there is none, its last
// meaningful line of standard error (unless a signal ended it); else a sentence naming the exit
// status or signal. The engine's request to report the failure and update
// it is left out.
std::string error_text(std::string_view standard_error, const platform::ExitStatus& status);

}  // namespace engine
