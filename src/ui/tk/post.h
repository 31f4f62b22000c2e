// Handing work to the UI thread from any thread.
#pragma once

#include <tcl.h>

#include <functional>

namespace tk {

// Posts C++ calls to the UI thread of one interpreter. A Poster is a small
// value that any thread may copy and use. Posted calls run on the UI thread
// from the event loop, one at a time and each to its end, in the order in
// which they were posted: while one runs, even inside a nested event loop
// such as a modal dialog, the calls posted after it wait.
class Poster {
 public:
  Poster() = default;
  void post(std::function<void()> call) const;

 private:
  friend class Interp;
  Poster(Tcl_ThreadId ui_thread, unsigned generation)
      : ui_thread_(ui_thread), generation_(generation) {}

  Tcl_ThreadId ui_thread_{};
  unsigned generation_ = 0;
};

// Starts a new generation of posting and gives its number. Calls posted for an
// older generation are dropped unrun, so a call aimed at an interpreter that
// is gone never runs against its successor.
unsigned begin_posting_generation();
// Ends the current generation and drops the calls still queued on this thread.
void end_posting_generation();

}  // namespace tk
