// The keyboard follows the toolkit's grab.
#pragma once

#include "ui/tk/interp.h"

namespace tk {

// While a window of the program holds a grab (a dialog), the keyboard stays
// with it: when the window system gives the focus to another top-level
// window of the program, as a window manager does when the user clicks
// it, the focus goes straight back into the grab's window. The toolkit
// itself only ignores the focus that arrives at a window that a grab
// excludes, which leaves the keyboard with no window at all.
//
// On Windows the system's own dialogs disable the window that they belong
// to, so the focus cannot get there; nothing is watched.
class KeyboardFollowsGrab {
 public:
  explicit KeyboardFollowsGrab(Interp& interp);
  ~KeyboardFollowsGrab();
  KeyboardFollowsGrab(const KeyboardFollowsGrab&) = delete;
  KeyboardFollowsGrab& operator=(const KeyboardFollowsGrab&) = delete;

 private:
  Interp& interp_;
};

}  // namespace tk
