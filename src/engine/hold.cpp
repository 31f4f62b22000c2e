#include "engine/hold.h"

namespace engine {

HoldWatch::HoldWatch(platform::ChildProcess& child, std::chrono::milliseconds grace)
    : child_(child), grace_(grace), watcher_([this] { watch(); }) {}

HoldWatch::~HoldWatch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  watcher_.join();
}

void HoldWatch::call_begins() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    in_call_ = true;
    ++call_;
  }
  changed_.notify_all();
}

void HoldWatch::call_ends() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    in_call_ = false;
    if (suspended_) {
      child_.resume();
      suspended_ = false;
    }
  }
  changed_.notify_all();
}

void HoldWatch::watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return stopping_ || in_call_; });
    if (stopping_) {
      return;
    }
    const std::uint64_t call = call_;
    auto call_over = [this, call] { return stopping_ || !in_call_ || call_ != call; };
    if (!changed_.wait_for(lock, grace_, call_over)) {
      child_.suspend();
      suspended_ = true;
    }
    changed_.wait(lock, call_over);
  }
}

}  // namespace engine
