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

// A progress report from one line of output: a JSON object, whose string
// fields "status", "_percent_str" and "_speed_str" are read. Absent when the
// line is no JSON object (the engine may print other things too).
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

// The message of a failed request: the engine's first error text (the cause;
// those after it follow from it), without its leading "ERROR: "; where there is none, its last
// meaningful line of standard error (unless a signal ended it); else a sentence naming the exit
// status or signal. The engine's request to report the failure and update
// it is left out.
std::string error_text(std::string_view standard_error, const platform::ExitStatus& status);

}  // namespace engine
