// A yes/no flag that one thread sets and another tests.
#pragma once

#include <atomic>

namespace platform {

class Flag {
 public:
  void set() { value_.store(true); }
  void clear() { value_.store(false); }
  bool test() const { return value_.load(); }

 private:
  std::atomic<bool> value_{false};
};

}  // namespace platform
