/*
 * Works on X displays from outside the toolkit: starts virtual servers, points DISPLAY at one,
 * finds windows, feeds them input and reads back pixels, properties and selections. Most functions
 * open a connection of their own, make their requests and close it again, so nothing but window
 * ids passes between them. Those that change something sync or flush before the connection goes.
 * SelectionReader instead keeps one connection across calls, because an answer may take many
 * events to arrive.
 */
#include "support/x11_windows.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/paths.h"
#include "support/child.h"
#include "support/wait.h"

namespace test_support {
namespace {

// Lets DisplayPtr close the connection on every way out of a function, exceptions included.
struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Other tests open and close windows on the same display all the time, so a
// window may vanish between finding it and reading it. The failed request
// then just gives no answer, instead of Xlib's default of ending the process.
int ignore_error(Display*, XErrorEvent*) {
  // Xlib takes no notice of the value; returning at all is what keeps the process running.
  return 0;
}

DisplayPtr open_display(const char* name = nullptr) {
  // The handler holds for the whole process, not for one connection, and stays in place
  // afterwards. Callers must therefore look at what each request returns.
  XSetErrorHandler(ignore_error);
  // A null name makes Xlib use DISPLAY, and so the display that a DisplayVariable has set.
  DisplayPtr display(XOpenDisplay(name));
  if (!display) {
    throw std::runtime_error("cannot open the test display");
  }
  return display;
}

// Reads a 32-bit property; Xlib hands 32-bit items back as longs.
std::vector<unsigned long> cardinals(Display* display, Window window, const char* name) {
  Atom property = XInternAtom(display, name, False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  // The length is counted in units of 32 bits, so one call reads up to 64 MiB. A property that is
  // missing or of another type gives an empty result.
  if (XGetWindowProperty(display, window, property, 0, 1 << 24, False, XA_CARDINAL, &type, &format,
                         &count, &remaining, &data) == Success &&
      data) {
    if (format == 32) {
      // Each item is a long holding 32 bits, sign-extended on 64-bit systems.
      auto* items = reinterpret_cast<unsigned long*>(data);
      for (unsigned long i = 0; i < count; ++i) {
        // On a 64-bit system 0xff102030 may arrive as 0xffffffffff102030; the mask brings it back.
        values.push_back(items[i] & 0xffffffffUL);
      }
    }
    XFree(data);
  }
  return values;
}

// The window manager sees a program's top-level windows as the children of
// the root window; the toolkit's own windows sit inside them.
Window top_level_of(Display* display, Window window) {
  while (true) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) {
      // The window has vanished on the way up; the last one reached is given, which also ends the
      // loop.
      return window;
    }
    if (children) {
      XFree(children);
    }
    if (parent == root) {
      return window;
    }
    window = parent;
  }
}

}  // namespace

// Starts Xvfb and returns once it can be used. With -displayfd the server picks a free display
// number itself, so servers started side by side do not collide. `size` is width and height only:
// "1280x720" becomes the screen "1280x720x24", 24 being the colour depth. A `dpi` of 0 leaves the
// server's default.
VirtualDisplay::VirtualDisplay(const std::string& size, int dpi) {
  // The server writes its display number to standard output once it accepts clients.
  std::optional<std::filesystem::path> xvfb = platform::find_program_on_path("Xvfb");
  if (!xvfb) {
    throw std::runtime_error("Xvfb is not on the search path");
  }
  // -noreset: properties of the root window, such as the work area, outlive
  // the client that set them.
  std::vector<std::string> command{xvfb->string(), "-displayfd", "1", "-noreset",  "-nolisten",
                                   "tcp",          "-screen",    "0", size + "x24"};
  if (dpi != 0) {
    command.insert(command.end(), {"-dpi", std::to_string(dpi)});
  }
  server_ = std::make_unique<Child>(command);
  const auto has_started = [this] { return server_->out().find('\n') != std::string::npos; };
  // The wait can also end through its second condition, before any number was written, so
  // has_started is asked once more below.
  wait_until([&] { return has_started() || server_->wait_for(std::chrono::milliseconds(0)); },
             std::chrono::seconds(20));
  if (!has_started()) {
    throw std::runtime_error("the virtual display did not start: " + server_->err());
  }
  const std::string out = server_->out();
  // Output of "99" and a line feed gives the name ":99".
  name_ = ":" + out.substr(0, out.find('\n'));
}

VirtualDisplay::~VirtualDisplay() = default;

// Gives up the server before the object itself goes. server() must not be called afterwards, since
// it reads through the pointer that is emptied here.
void VirtualDisplay::end() {
  server_.reset();
}

pid_t VirtualDisplay::server() const {
  return server_->pid();
}

namespace {
// One display for each pair of size and dpi, kept until the process ends, so that tests asking for
// the same screen share a server.
std::map<std::pair<std::string, int>, std::unique_ptr<VirtualDisplay>> lasting_displays;
}  // namespace

// These servers still run when the test program's main looks for processes left behind, and it
// uses this list to leave them out.
std::vector<pid_t> lasting_display_servers() {
  std::vector<pid_t> servers;
  for (const auto& [key, display] : lasting_displays) {
    servers.push_back(display->server());
  }
  return servers;
}

const VirtualDisplay& lasting_display(const std::string& size, int dpi) {
  // A pair not asked for before gets a null entry here, which is filled below; later calls find
  // the running server.
  std::unique_ptr<VirtualDisplay>& display = lasting_displays[{size, dpi}];
  if (!display) {
    display = std::make_unique<VirtualDisplay>(size, dpi);
  }
  return *display;
}

DisplayVariable::DisplayVariable(const std::string& name) {
  if (const char* old = std::getenv("DISPLAY")) {
    // Copied, because the setenv below may invalidate the pointer that getenv gave. Without an old
    // value `old_` stays unset, and the destructor then removes the variable rather than leaving
    // it empty.
    old_ = old;
  }
  setenv("DISPLAY", name.c_str(), 1);
}

DisplayVariable::~DisplayVariable() {
  if (old_) {
    setenv("DISPLAY", old_->c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

namespace {

// The top-level windows whose WM_CLASS class is `window_class`, oldest first.
std::vector<Window> windows_of_class(Display* display, const char* window_class) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned int count = 0;
  std::vector<Window> found;
  // Looks only at direct children of the root, so a window that a window manager has placed inside
  // a frame of its own is not found.
  if (XQueryTree(display, root, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) {
      XClassHint hint{};
      // Fails for a window without a class and for one that has just vanished; both are passed
      // over.
      if (XGetClassHint(display, children[i], &hint)) {
        if (std::string(hint.res_class) == window_class) {
          found.push_back(children[i]);
        }
        XFree(hint.res_name);
        XFree(hint.res_class);
      }
    }
    XFree(children);
  }
  return found;
}

}  // namespace

std::optional<unsigned long> find_window_of_class(const char* window_class,
                                                  const char* display_name) {
  DisplayPtr display = open_display(display_name);
  const std::vector<Window> found = windows_of_class(display.get(), window_class);
  return found.empty() ? std::nullopt : std::optional<unsigned long>(found.front());
}

void set_work_area(int x, int y, int width, int height, const char* display_name) {
  DisplayPtr display = open_display(display_name);
  // Xlib expects items of format 32 as longs, even where a long has 64 bits.
  long values[4] = {x, y, width, height};
  XChangeProperty(display.get(), DefaultRootWindow(display.get()),
                  XInternAtom(display.get(), "_NET_WORKAREA", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(values), 4);
  // Waits until the server has handled the request, so that a client asking next sees the new
  // area.
  XSync(display.get(), False);
}

std::vector<unsigned long> screen_pixels(int x, int y, int width, int height,
                                         const char* display_name) {
  DisplayPtr display = open_display(display_name);
  std::vector<unsigned long> colours;
  XImage* image = XGetImage(display.get(), DefaultRootWindow(display.get()), x, y, width, height,
                            AllPlanes, ZPixmap);
  // Null when the rectangle reaches beyond the screen, for instance, as the error handler swallows
  // the failure.
  if (!image) {
    throw std::runtime_error("cannot read the screen");
  }
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      // Row by row, so the pixel at (column, row) is at row * width + column: with a width of 10,
      // (3, 2) is number 23.
      colours.push_back(XGetPixel(image, column, row) & 0xffffffUL);
    }
  }
  XDestroyImage(image);
  return colours;
}

void destroy_window(unsigned long window, const char* display_name) {
  DisplayPtr display = open_display(display_name);
  // The window goes without its program being asked, unlike in request_close.
  XDestroyWindow(display.get(), window);
  XSync(display.get(), False);
}

// Sends the message a window manager sends when its close button is pressed; the program decides
// what follows. The return therefore does not mean that the window has closed.
void request_close(unsigned long window) {
  DisplayPtr display = open_display();
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] =
      static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With no event mask, the event goes to the client that created the window.
  XSendEvent(display.get(), window, False, NoEventMask, &event);
  XFlush(display.get());
}

bool is_viewable(unsigned long window, const char* display_name) {
  DisplayPtr display = open_display(display_name);
  XWindowAttributes attributes{};
  // IsViewable needs every ancestor to be mapped as well, not just the window. A window that is
  // gone counts as not viewable.
  return XGetWindowAttributes(display.get(), window, &attributes) &&
         attributes.map_state == IsViewable;
}

void click(unsigned long window, int x, int y, const char* display_name) {
  DisplayPtr display = open_display(display_name);
  Display* d = display.get();
  int root_x = 0, root_y = 0;
  Window child = 0;
  // The fake pointer moves in screen coordinates: for a window at (100, 50), the point (10, 5)
  // becomes (110, 55). The press goes to whatever lies on top there, so `window` must not be
  // covered.
  XTranslateCoordinates(d, window, DefaultRootWindow(d), x, y, &root_x, &root_y, &child);
  XTestFakeMotionEvent(d, -1, root_x, root_y, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
}

void type_text(unsigned long window, const std::string& text, const char* display_name) {
  DisplayPtr display = open_display(display_name);
  Display* d = display.get();
  // Fake keys carry no window and go to whichever has the focus, so it is set first.
  XSetInputFocus(d, window, RevertToParent, CurrentTime);
  const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
  for (char c : text) {
    // Printable ASCII characters are their own keysyms.
    const KeySym keysym = static_cast<unsigned char>(c);
    const KeyCode key = XKeysymToKeycode(d, keysym);
    // Tested before shift goes down, so that the exception leaves no key held.
    if (key == 0) {
      throw std::runtime_error(std::string("no key types ") + c);
    }
    // Compares with what the key gives unshifted: for 'A' that is 'a', so shift is held, while 'a'
    // itself needs none.
    const bool shifted = XkbKeycodeToKeysym(d, key, 0, 0) != keysym;
    if (shifted) {
      XTestFakeKeyEvent(d, shift, True, CurrentTime);
    }
    XTestFakeKeyEvent(d, key, True, CurrentTime);
    XTestFakeKeyEvent(d, key, False, CurrentTime);
    if (shifted) {
      XTestFakeKeyEvent(d, shift, False, CurrentTime);
    }
  }
  XSync(d, False);
}

std::optional<unsigned long> focused_window(const char* display_name) {
  DisplayPtr display = open_display(display_name);
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display.get(), &focus, &revert);
  // PointerRoot is no window; it means that the focus follows the pointer.
  if (focus == None || focus == PointerRoot) {
    return std::nullopt;
  }
  // The focus may be on a window inside the top-level one, so the result is brought to the level
  // that find_window_of_class gives.
  return top_level_of(display.get(), focus);
}

void give_focus(unsigned long window, const char* display_name) {
  DisplayPtr display = open_display(display_name);
  XSetInputFocus(display.get(), top_level_of(display.get(), window), RevertToParent, CurrentTime);
  XSync(display.get(), False);
}

// `key` and `held` are keysym names such as "Return" or "Control_L". The held keys go down in
// order, stay down while `key` is pressed and released, and come up in reverse.
void press_key(const std::string& key, const std::vector<std::string>& held,
               const char* display_name) {
  DisplayPtr display = open_display(display_name);
  Display* d = display.get();
  auto code = [d](const std::string& name) {
    const KeyCode found = XKeysymToKeycode(d, XStringToKeysym(name.c_str()));
    if (found == 0) {
      throw std::runtime_error("no key is " + name);
    }
    return found;
  };
  for (const std::string& name : held) {
    XTestFakeKeyEvent(d, code(name), True, CurrentTime);
  }
  XTestFakeKeyEvent(d, code(key), True, CurrentTime);
  XTestFakeKeyEvent(d, code(key), False, CurrentTime);
  for (auto name = held.rbegin(); name != held.rend(); ++name) {
    XTestFakeKeyEvent(d, code(*name), False, CurrentTime);
  }
  XSync(d, False);
}

// What must last from one poll to the next: the connection, the window that receives the answer
// and the property it is written to. `incr` is the type by which an owner announces that the
// content will come in pieces.
struct SelectionReader::Connection {
  DisplayPtr display;
  Window window = None;
  Atom property = None;
  Atom incr = None;
};

SelectionReader::SelectionReader(const char* selection, const char* target,
                                 const char* display_name)
    : connection_(std::make_unique<Connection>()) {
  connection_->display = open_display(display_name);
  Display* d = connection_->display.get();
  // Never mapped; it is there only to receive the answer.
  connection_->window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  // Selected before the request, since each piece of a long answer shows itself only as a change
  // of the property.
  XSelectInput(d, connection_->window, PropertyChangeMask);
  connection_->property = XInternAtom(d, "LUMARIK_TEST_SELECTION", False);
  connection_->incr = XInternAtom(d, "INCR", False);
  XConvertSelection(d, XInternAtom(d, selection, False), XInternAtom(d, target, False),
                    connection_->property, connection_->window, CurrentTime);
  // Nothing here waits for an answer, so the request has to be pushed out; poll() picks the answer
  // up later.
  XFlush(d);
}

SelectionReader::~SelectionReader() {
  // Runs before `connection_` is destroyed, so the display is still open.
  XDestroyWindow(connection_->display.get(), connection_->window);
}

// Handles the events that have arrived and returns without waiting, so it is to be called until it
// gives true. A short answer is complete with its SelectionNotify; a long one sets `in_pieces_`
// there, and later property changes bring the content. Once it gives true, bytes() without a value
// means that the selection was refused, while an empty string is a real, empty content.
bool SelectionReader::poll() {
  Display* d = connection_->display.get();
  // Takes the property's value and deletes it, which asks for the next piece.
  auto take = [&](std::string& into) -> Atom {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, connection_->window, connection_->property, 0, 1 << 24, True,
                           AnyPropertyType, &type, &format, &count, &remaining, &data) != Success) {
      return None;
    }
    if (data) {
      into.append(reinterpret_cast<const char*>(data),
                  count * static_cast<unsigned long>(format / 8));
      XFree(data);
    }
    return type;
  };
  XEvent event;
  while (!done_ && XCheckWindowEvent(d, connection_->window, PropertyChangeMask, &event)) {
    // Deletions, which take() causes itself, are passed over; only a new value carries a piece.
    if (in_pieces_ && event.xproperty.atom == connection_->property &&
        event.xproperty.state == PropertyNewValue) {
      std::string piece;
      const Atom type = take(piece);
      // The first piece names the type of the whole content.
      if (type_.empty()) {
        if (char* name = XGetAtomName(d, type)) {
          type_ = name;
          XFree(name);
        }
      }
      // An owner ends a transfer in pieces with one of length zero.
      if (piece.empty()) {
        done_ = true;
      }
      bytes_->append(piece);
    }
  }
  while (!done_ && !in_pieces_ &&
         XCheckTypedWindowEvent(d, connection_->window, SelectionNotify, &event)) {
    // No property means that the owner cannot give this target or that nobody owns the selection;
    // `bytes_` stays without a value.
    if (event.xselection.property == None) {
      done_ = true;
      break;
    }
    std::string first;
    const Atom type = take(first);
    if (char* name = XGetAtomName(d, type)) {
      type_ = name;
      XFree(name);
    }
    bytes_ = std::string();
    // The value that came with INCR is only a size estimate, so `first` is dropped and its type
    // name cleared. Taking it deleted the property, which tells the owner to send the first piece.
    if (type == connection_->incr) {
      in_pieces_ = true;
      type_.clear();
    } else {
      *bytes_ = first;
      done_ = true;
    }
  }
  XFlush(d);
  return done_;
}

int viewable_windows_of_class(const char* window_class, const char* display_name) {
  DisplayPtr display = open_display(display_name);
  int viewable = 0;
  for (Window window : windows_of_class(display.get(), window_class)) {
    XWindowAttributes attributes{};
    // A window destroyed since the listing fails here and is not counted.
    if (XGetWindowAttributes(display.get(), window, &attributes) &&
        attributes.map_state == IsViewable) {
      ++viewable;
    }
  }
  return viewable;
}

std::vector<unsigned long> window_icon(unsigned long window) {
  DisplayPtr display = open_display();
  // Read from the top-level window, where window managers look for it. Each icon is its width, its
  // height and then its pixels, so one of 32 by 32 gives 1026 values; without an icon the result
  // is empty.
  return cardinals(display.get(), top_level_of(display.get(), window), "_NET_WM_ICON");
}

}  // namespace test_support
