// Reading what the engine writes: progress reports, media records and errors.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "platform/process.h"

namespace engine {

// A progress report from one line of output: a JSON object, whose string
// fields "status", "_percent_str" and "_speed_str" are read. Absent when the
// line is no JSON object (the engine may print other things too).
std::optional<ProgressReport> parse_report(std::string_view line);

// The media record from the engine's JSON answer; throws EngineError when
// the answer holds none.
MediaRecord parse_record(std::string_view json);

// The message of a failed request: the engine's last error text without its
// leading "ERROR: ", or a sentence naming the exit status or signal where
// the engine said nothing.
std::string error_text(std::string_view standard_error, const platform::ExitStatus& status);

}  // namespace engine
