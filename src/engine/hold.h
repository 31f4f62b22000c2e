// Holding a request's child: while the user pauses, and while the progress
// callback has not returned.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/process.h"

namespace engine {

// Who holds a child's tree: the user's pause, a progress callback call that
// lasts, a saved-file callback call. The tree is stopped while any holds it
// and goes on once none does, so that a callback call ending during a pause
// never lets the paused tree go on.
enum class Holder : unsigned { pause = 1, callback = 2, saved_file = 4 };

class TreeHold {
 public:
  explicit TreeHold(platform::ChildProcess& child) : child_(child) {}
  // A tree still stopped when its owner goes is let go.
  ~TreeHold();
  TreeHold(const TreeHold&) = delete;
  TreeHold& operator=(const TreeHold&) = delete;

  void hold(Holder who);
  void release(Holder who);

 private:
  platform::ChildProcess& child_;
  std::mutex mutex_;
  unsigned holders_ = 0;
};

// The check that a request's reading of its child calls at least every
// tenth of a second, in every phase: it ends the child's whole tree when the
// stop check throws, and holds the tree for as long as the pause check says
// so. Any step of a run that waits on a child of its own (through
// platform::read_output) gets pause and cancel the same way:
//
//   engine::RequestWatch watch(child, settings.stop_check, settings.pause_check);
//   platform::read_output(child, on_line, {}, watch.check());
class RequestWatch {
 public:
  RequestWatch(platform::ChildProcess& child, std::function<void()> stop_check,
               std::function<bool()> pause_check);
  RequestWatch(const RequestWatch&) = delete;
  RequestWatch& operator=(const RequestWatch&) = delete;

  // The function for read_output; empty when neither check was given.
  std::function<void()> check();
  TreeHold& hold() { return hold_; }

 private:
  void run_checks();

  platform::ChildProcess& child_;
  std::function<void()> stop_check_;
  std::function<bool()> pause_check_;
  TreeHold hold_;
  bool paused_ = false;
};

// The engine's child keeps transferring on its own while the program's
// callback runs, so a long call would not hold anything. This watch holds
// the child's tree once a call has lasted longer than the grace, and lets
// it go when the call returns. Short calls, the usual case, never stop the
// child.
class HoldWatch {
 public:
  HoldWatch(TreeHold& hold, std::chrono::milliseconds grace);
  ~HoldWatch();
  HoldWatch(const HoldWatch&) = delete;
  HoldWatch& operator=(const HoldWatch&) = delete;

  void call_begins();
  void call_ends();

 private:
  void watch();

  TreeHold& hold_;
  const std::chrono::milliseconds grace_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool in_call_ = false;
  std::uint64_t call_ = 0;
  bool holding_ = false;
  bool stopping_ = false;
  std::thread watcher_;
};

}  // namespace engine
