// Holding a transfer while the progress callback has not returned.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/process.h"

namespace engine {

// The engine's child keeps transferring on its own while the program's
// callback runs, so a long call (a pause) would not hold anything. This
// watch suspends the child's whole process group once a call has lasted
// longer than the grace, and resumes it when the call returns. Short calls,
// the usual case, never stop the child.
class HoldWatch {
 public:
  HoldWatch(platform::ChildProcess& child, std::chrono::milliseconds grace);
  ~HoldWatch();
  HoldWatch(const HoldWatch&) = delete;
  HoldWatch& operator=(const HoldWatch&) = delete;

  void call_begins();
  void call_ends();

 private:
  void watch();

  platform::ChildProcess& child_;
  const std::chrono::milliseconds grace_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool in_call_ = false;
  std::uint64_t call_ = 0;
  bool suspended_ = false;
  bool stopping_ = false;
  std::thread watcher_;
};

}  // namespace engine
