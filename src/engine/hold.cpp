/*
 * Stops a child's tree while any holder bit is set and resumes it when the last one clears.
 * RequestWatch turns the polled pause check into one bit, and ends the tree when the stop check
 * throws. HoldWatch sets another from its own thread once a call outlasts the grace.
 */
#include "engine/hold.h"

namespace engine {

TreeHold::~TreeHold() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (holders_ != 0) {
    child_.resume();
  }
}

void TreeHold::hold(Holder who) {
  std::lock_guard<std::mutex> lock(mutex_);
  const unsigned before = holders_;
  holders_ |= static_cast<unsigned>(who);
  // Only the first holder suspends: pause, then callback, takes the bits from 0 to 1 to 3, and the
  // second step leaves the child alone.
  if (before == 0 && holders_ != 0) {
    child_.suspend();
  }
}

void TreeHold::release(Holder who) {
  std::lock_guard<std::mutex> lock(mutex_);
  const unsigned before = holders_;
  holders_ &= ~static_cast<unsigned>(who);
  if (before != 0 && holders_ == 0) {
    child_.resume();
  }
}

RequestWatch::RequestWatch(platform::ChildProcess& child, std::function<void()> stop_check,
                           std::function<bool()> pause_check)
    : child_(child),
      stop_check_(std::move(stop_check)),
      pause_check_(std::move(pause_check)),
      hold_(child) {}

std::function<void()> RequestWatch::check() {
  if (!stop_check_ && !pause_check_) {
    return {};
  }
  return [this] { run_checks(); };
}

void RequestWatch::run_checks() {
  if (stop_check_) {
    try {
      stop_check_();
    } catch (...) {
      // The tree ends before the request is left, stopped or not.
      child_.end_group();
      throw;
    }
  }
  if (pause_check_) {
    const bool paused = pause_check_();
    if (paused != paused_) {
      if (paused) {
        hold_.hold(Holder::pause);
      } else {
        hold_.release(Holder::pause);
      }
      paused_ = paused;
    }
  }
}

HoldWatch::HoldWatch(TreeHold& hold, std::chrono::milliseconds grace)
    : hold_(hold), grace_(grace), watcher_([this] { watch(); }) {}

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
    if (holding_) {
      // Done under mutex_, which the watcher also holds when it sets the hold, so a hold cannot
      // land after its call has ended.
      hold_.release(Holder::callback);
      holding_ = false;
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
    // The number tells this call from a next one that began before the watcher woke, when in_call_
    // is true again.
    auto call_over = [this, call] { return stopping_ || !in_call_ || call_ != call; };
    if (!changed_.wait_for(lock, grace_, call_over)) {
      hold_.hold(Holder::callback);
      holding_ = true;
    }
    // Waits out the rest of a held call, so that one call is held once.
    changed_.wait(lock, call_over);
  }
}

}  // namespace engine
