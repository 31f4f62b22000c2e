/*
 * Construction only stores the interpreter, and destruction does nothing.
 */
#include "ui/tk/grab_focus.h"

namespace tk {

KeyboardFollowsGrab::KeyboardFollowsGrab(Interp& interp) : interp_(interp) {}

KeyboardFollowsGrab::~KeyboardFollowsGrab() = default;

}  // namespace tk
