#include <X11/Xlib.h>
#include <tk.h>

#include <string>

#include "ui/tk/grab_focus.h"

namespace tk {
namespace {

// The window that the window manager sees for a top-level window: the
// toolkit's wrapper, the parent of the top-level's own window.
Window wrapper_of(Display* display, Window window) {
  Window root = None, parent = None, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) {
    return None;
  }
  if (children) {
    XFree(children);
  }
  return parent;
}

// Runs before the toolkit sees the event, which it never gives to a
// binding while a grab excludes the window.
int follow_grab(ClientData data, XEvent* event) {
  if (event->type != FocusIn || event->xfocus.detail == NotifyInferior ||
      event->xfocus.detail > NotifyNonlinearVirtual ||
      (event->xfocus.mode != NotifyNormal && event->xfocus.mode != NotifyWhileGrabbed)) {
    return 0;
  }
  auto* interp = static_cast<Interp*>(data);
  Tk_Window main = Tk_MainWindow(interp->raw());
  if (!main || Tk_Display(main) != event->xfocus.display ||
      !Tk_IdToWindow(event->xfocus.display, event->xfocus.window)) {
    return 0;  // not a window of this program
  }
  try {
    const std::string grab = interp->call({"grab", "current", Tk_PathName(main)}).text();
    if (grab.empty()) {
      return 0;
    }
    const std::string dialog = interp->call({"winfo", "toplevel", grab}).text();
    Tk_Window dialog_window = Tk_NameToWindow(interp->raw(), dialog.c_str(), main);
    if (!dialog_window || !Tk_WindowId(dialog_window)) {
      return 0;
    }
    const Window inside = Tk_WindowId(dialog_window);
    if (event->xfocus.window == inside ||
        event->xfocus.window == wrapper_of(event->xfocus.display, inside)) {
      return 0;
    }
    interp->call({"raise", dialog});
    interp->call({"focus", "-force", interp->call({"focus", "-lastfor", grab})});
  } catch (const TclError&) {
    // A dialog closing meanwhile: the focus goes where the toolkit puts it.
  }
  return 0;
}

}  // namespace

KeyboardFollowsGrab::KeyboardFollowsGrab(Interp& interp) : interp_(interp) {
  interp_.assert_ui_thread();
  Tk_CreateGenericHandler(follow_grab, &interp_);
}

KeyboardFollowsGrab::~KeyboardFollowsGrab() {
  Tk_DeleteGenericHandler(follow_grab, &interp_);
}

}  // namespace tk
