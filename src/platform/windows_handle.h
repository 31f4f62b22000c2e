// Owning Windows handles, and the system's reason when a call fails. The
// header needs no <windows.h>: a HANDLE is a void*.
#pragma once

#include <string>
#include <utility>

namespace platform {

// Owns one handle of a kernel object (a process, a job, a pipe end, a file)
// and closes it once, when it goes or is reset. Move-only. The system's
// "no handle" of CreateFileW (INVALID_HANDLE_VALUE) is taken as none.
class Handle {
 public:
  Handle() = default;
  explicit Handle(void* handle);
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : handle_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = other.release();
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  void* get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void* release() { return std::exchange(handle_, nullptr); }
  void reset();

 private:
  void* handle_ = nullptr;
};

// The system's text for the calling thread's last error, such as "The
// system cannot find the path specified", without the closing full stop.
// Read it at once after the failed call: later calls may change the error.
std::string last_error_text();

}  // namespace platform
