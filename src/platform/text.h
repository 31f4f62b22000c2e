// Small text helpers.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// `text` without the white space at both ends: ASCII white space and the
// Unicode space characters (no-break space, the typographic spaces, line and
// paragraph separators, the ideographic space and the like), in UTF-8.
std::string trim_space(std::string_view text);

// Outside text as a widget shows it: without control characters (a tab
// becomes a blank, a line feed stays, anything else goes: a carriage
// return, a NUL, an escape), and cut after `max_characters` characters or
// `max_lines` lines, with "…" where it was cut. A bound is needed: the
// toolkit lays out a long line in time that grows with its square.
std::string shown_text(std::string_view text, std::size_t max_characters, std::size_t max_lines);

// Paths as UTF-8, the program's text everywhere (the toolkit's, the engine's
// arguments, the messages). A path's own string() is in the system's code
// page on Windows, so paths cross to and from text only through these.
std::string utf8_of(const std::filesystem::path& path);
std::filesystem::path path_of_utf8(std::string_view text);

}  // namespace platform
