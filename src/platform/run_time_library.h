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

// The table of a library's functions, made on the first call from whatever
// thread: the library `name` is loaded and `fill` finds the functions in it
// (and may set the library up). Absent, on every call, where the library
// cannot be loaded or `fill` says false. Each table type is made once.
template <typename Table, typename Fill>
const Table* functions_of(const char* name, Fill fill) {
  static const Table* const table = [&]() -> const Table* {
    static Table found;
    const RunTimeLibrary library(name);
    return library && fill(library, found) ? &found : nullptr;
  }();
  return table;
}

}  // namespace platform
