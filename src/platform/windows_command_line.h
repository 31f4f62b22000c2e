// The command line of a Windows child process. Windows hands a program one
// string, which the C runtime splits back into arguments by its own rules;
// this joins an argument vector so that it splits back exactly. The code is
// plain string work, so it builds and is tested on every platform.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One argument, quoted where the runtime would otherwise split or change
// it: spaces, tabs, quotes and the backslashes before them. UTF-8 in, UTF-8
// out (no byte of a multi-byte character is special).
std::string quote_windows_argument(std::string_view argument);

// The whole command line. The program's own path is split by simpler rules
// (no backslash escapes), so it is always quoted and may hold no quote,
// which Windows paths never do.
std::string windows_command_line(const std::vector<std::string>& argv);

}  // namespace platform
