// Reading a child's standard output and error together.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace platform {

struct OutputLimits {
  std::size_t max_collected = 64u << 20;  // standard output kept when no line handler is given
  std::size_t max_line = 1u << 20;        // longer lines are dropped whole
  std::size_t error_tail = 64u << 10;     // the last bytes of standard error that are kept
  char also_ends_line = '\n';             // a byte that ends a line as a line feed does
};

struct Output {
  std::string collected;    // standard output, when it was collected
  bool overflowed = false;  // standard output passed max_collected; `collected` is cut
  std::string error_tail;   // the end of standard error
};

// Reads both pipes of `child` until both are closed, so that neither can fill
// up and stall the child, and memory stays bounded whatever it writes. With
// `on_line`, each line of standard output (without its line feed) is handed
// to it as it arrives, on this thread; an exception from it ends the reading
// and propagates. Without, standard output is collected.
//
// `check`, when given, is called at least every tenth of a second, whether or
// not the child writes anything; an exception from it ends the reading and
// propagates. `on_error_line`, when given, gets each line of standard error
// in the same way, and the error tail is kept as well.
//
// When the child has ended but something it left behind still holds the
// pipes open, what is left of its group is ended so that reading finishes.
Output read_output(ChildProcess& child, const std::function<void(std::string_view)>& on_line,
                   const OutputLimits& limits = {}, const std::function<void()>& check = {},
                   const std::function<void(std::string_view)>& on_error_line = {});

}  // namespace platform
