#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <tk.h>

#include <algorithm>
#include <string>

#include "ui/tk/selection.h"

namespace tk {
namespace {

int collect(ClientData data, Tcl_Interp*, const char* portion) {
  static_cast<std::string*>(data)->append(portion);
  return TCL_OK;
}

// The toolkit's own text in UTF-8; the same conversion as Obj::text.
std::string utf8_of(const std::string& internal) {
  static const Tcl_Encoding utf8 = Tcl_GetEncoding(nullptr, "utf-8");
  Tcl_DString converted;
  Tcl_UtfToExternalDString(utf8, internal.data(), static_cast<int>(internal.size()), &converted);
  std::string text(Tcl_DStringValue(&converted),
                   static_cast<std::size_t>(Tcl_DStringLength(&converted)));
  Tcl_DStringFree(&converted);
  return text;
}

// Runs before the toolkit sees the request. A request for any other target
// is left to the toolkit, and so is text too long for one request (with
// the BIG-REQUESTS extension, megabytes), which the toolkit sends in pieces:
// it converts each piece properly but cuts a surrogate pair in two where a
// piece ends.
int answer_in_utf8(ClientData data, XEvent* event) {
  if (event->type != SelectionRequest) {
    return 0;
  }
  XSelectionRequestEvent& request = event->xselectionrequest;
  auto* interp = static_cast<Interp*>(data);
  Tk_Window main = Tk_MainWindow(interp->raw());
  if (!main || Tk_Display(main) != request.display ||
      request.target != Tk_InternAtom(main, "UTF8_STRING") ||
      !Tk_IdToWindow(request.display, request.owner)) {
    return 0;
  }
  // What the program's own widget or clipboard holds, as the toolkit holds it.
  std::string internal;
  if (Tk_GetSelection(interp->raw(), main, request.selection, request.target, collect, &internal) !=
      TCL_OK) {
    Tcl_ResetResult(interp->raw());
    return 0;
  }
  const std::string text = utf8_of(internal);
  // Bytes that one request can carry, with room for the request's own words.
  const long room =
      std::max(XExtendedMaxRequestSize(request.display), XMaxRequestSize(request.display)) * 4 - 64;
  if (static_cast<long>(text.size()) > room) {
    return 0;
  }
  const Atom property = request.property != None ? request.property : request.target;
  // The requestor may be gone by now; its errors are no failure of ours.
  Tk_ErrorHandler ignore = Tk_CreateErrorHandler(request.display, -1, -1, -1, nullptr, nullptr);
  XChangeProperty(request.display, request.requestor, property, request.target, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = request.display;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.property = property;
  reply.xselection.time = request.time;
  XSendEvent(request.display, request.requestor, False, NoEventMask, &reply);
  XFlush(request.display);
  Tk_DeleteErrorHandler(ignore);
  return 1;
}

}  // namespace

Utf8Selections::Utf8Selections(Interp& interp) : interp_(interp) {
  interp_.assert_ui_thread();
  Tk_CreateGenericHandler(answer_in_utf8, &interp_);
}

Utf8Selections::~Utf8Selections() {
  Tk_DeleteGenericHandler(answer_in_utf8, &interp_);
}

}  // namespace tk
