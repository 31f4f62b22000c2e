// A shared library loaded when it is first needed rather than at start, so
// that a program that never needs it maps none of it (POSIX).
#pragma once

#include <dlfcn.h>

namespace platform {

// Kept loaded for the rest of the run once loaded: what it gave out may be
// in use anywhere.
class RunTimeLibrary {
 public:
  explicit RunTimeLibrary(const char* name) : handle_(dlopen(name, RTLD_NOW | RTLD_LOCAL)) {}

  explicit operator bool() const { return handle_ != nullptr; }

  // Points `function` at the library's function `name` (or at one of the
  // libraries it needs); false when there is none.
  template <typename Function>
  bool find(Function& function, const char* name) const {
    function = reinterpret_cast<Function>(dlsym(handle_, name));
    return function != nullptr;
  }

 private:
  void* handle_;
};

}  // namespace platform
