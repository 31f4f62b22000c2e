// Waiting in tests: for a condition, with a deadline, never for a fixed
// time. Header-only, so that the helper programs the tests start use it too.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace test_support {

// Checks `done` until it holds or `timeout` has passed; gives whether it
// held. Between two checks it calls `between`, which must return within a
// short while so that the deadline is seen (the GUI harness services the
// toolkit's events there).
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                       const std::function<void()>& between) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    between();
  }
  return true;
}

// The same, sleeping `tick` between two checks.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                       std::chrono::milliseconds tick = std::chrono::milliseconds(10)) {
  return wait_until(done, timeout, [tick] { std::this_thread::sleep_for(tick); });
}

}  // namespace test_support
