// Text that other programs take from the window: the selection and the
// clipboard, as real UTF-8.
#pragma once

#include "ui/tk/interp.h"

namespace tk {

// Answers other programs' requests for the program's selection or
// clipboard as UTF8_STRING with real UTF-8. Tcl 8.6 holds a character
// beyond the Basic Multilingual Plane (an emoji) as two surrogates of three
// bytes each, and the toolkit hands that form out as it is; another
// program then reads six bytes that are no UTF-8 in place of the four of
// the character. What the program itself takes from its own selection or
// clipboard, and what it takes from other programs, stays as it was.
//
// On Windows the toolkit hands the clipboard out as UTF-16, which it makes
// correctly from that form; nothing is changed there.
class Utf8Selections {
 public:
  explicit Utf8Selections(Interp& interp);
  ~Utf8Selections();
  Utf8Selections(const Utf8Selections&) = delete;
  Utf8Selections& operator=(const Utf8Selections&) = delete;

 private:
  Interp& interp_;
};

}  // namespace tk
