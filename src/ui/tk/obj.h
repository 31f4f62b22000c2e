// One counted reference to a Tcl value, and the error types of the Tk layer.
#pragma once

#include <tcl.h>

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tk {

#if TCL_MAJOR_VERSION < 9
using Tcl_Size = int;  // Tcl 9 names the length type; 8.6 uses int
#endif

// A Tcl call failed; the message is the interpreter's own error text.
class TclError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Owns one reference to a Tcl_Obj. Every word handed to the toolkit is one
// of these, so outside text always travels as a single value and is never
// parsed as script. Only the UI thread may create or hold one.
class Obj {
 public:
  Obj();  // the empty string
  Obj(const char* text);
  Obj(std::string_view text);
  Obj(const std::string& text);
  Obj(int number);
  Obj(double number);

  // Takes a new reference to a value that the interpreter owns.
  static Obj borrow(Tcl_Obj* value);
  static Obj list(std::initializer_list<Obj> items);
  static Obj list(const std::vector<std::string>& items);

  Obj(const Obj& other);
  Obj(Obj&& other) noexcept;
  Obj& operator=(Obj other) noexcept;
  ~Obj();

  Tcl_Obj* get() const { return value_; }
  // The value as UTF-8. Text made into an Obj is read as UTF-8 too.
  std::string text() const;
  // The elements of the value read as a Tcl list; throws TclError when it is none.
  std::vector<std::string> elements() const;

 private:
  explicit Obj(Tcl_Obj* fresh);
  Tcl_Obj* value_;
};

}  // namespace tk
