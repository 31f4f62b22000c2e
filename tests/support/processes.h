// Looking at processes (through /proc; on Windows, a snapshot of the
// system's processes), to see that none is left behind.
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"

namespace test_support {

// Every process below `ancestor`, zombies included.
std::vector<platform::ProcessId> descendants_of(platform::ProcessId ancestor);

// True while `pid` runs: it exists and is not a zombie.
bool is_alive(platform::ProcessId pid);

#ifndef _WIN32
// The command name of `pid` (such as "ffmpeg"); empty once it is gone.
std::string process_name(platform::ProcessId pid);
// Its arguments, each followed by a NUL; empty once it is gone.
std::string process_arguments(platform::ProcessId pid);
// Its state as /proc says it: 'R', 'S', 'T' for stopped and so on; 0 once gone.
char process_state(platform::ProcessId pid);
#endif

// This test process.
platform::ProcessId this_process();

}  // namespace test_support
