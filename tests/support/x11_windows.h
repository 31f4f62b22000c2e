// Looking at top-level windows on the test display, as a window manager would.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

class Child;

// A virtual display of a test's own, for a program that must be alone on
// it; ended with its owner.
class VirtualDisplay {
 public:
  VirtualDisplay() : VirtualDisplay("1280x1024", 0) {}
  // A screen of `size` pixels (such as "1366x768") at `dpi` dots per inch;
  // 0 keeps the server's own.
  VirtualDisplay(const std::string& size, int dpi);
  ~VirtualDisplay();
  // The display's name, such as ":5", for DISPLAY.
  const std::string& name() const { return name_; }
  // Ends the server at once, as a crash of the display does.
  void end();
  pid_t server() const;

 private:
  std::unique_ptr<Child> server_;
  std::string name_;
};

// A virtual display of `size` at `dpi`, made on first use and kept until
// the process ends. The toolkit keeps its connection to a display after its
// interpreter is gone and ends the process when that display goes away, so
// a display that a window was shown on must outlive every later test.
const VirtualDisplay& lasting_display(const std::string& size, int dpi);
// The servers of the lasting displays: kept on purpose, not left behind.
std::vector<pid_t> lasting_display_servers();

// Points $DISPLAY at another display while it lives.
class DisplayVariable {
 public:
  explicit DisplayVariable(const std::string& name);
  ~DisplayVariable();
  DisplayVariable(const DisplayVariable&) = delete;
  DisplayVariable& operator=(const DisplayVariable&) = delete;

 private:
  std::optional<std::string> old_;
};

// Functions below work on $DISPLAY, or on the display named `display`.

// Says, as a desktop's panels do through _NET_WORKAREA, which part of the
// screen windows may take.
void set_work_area(int x, int y, int width, int height, const char* display = nullptr);

// Finds the top-level window whose WM_CLASS class is `window_class`.
std::optional<unsigned long> find_window_of_class(const char* window_class,
                                                  const char* display = nullptr);

// True once `window` is mapped and all its ancestors too: it shows, and it
// can take the keyboard.
bool is_viewable(unsigned long window, const char* display = nullptr);

// Clicks the first mouse button at `x`, `y` inside `window`, as a user does
// (through the XTEST extension, so the program sees a real click).
void click(unsigned long window, int x, int y, const char* display = nullptr);

// Gives `window` the keyboard and types `text` (printable ASCII) into it.
void type_text(unsigned long window, const std::string& text, const char* display = nullptr);

// The top-level window that has the keyboard focus, if any has.
std::optional<unsigned long> focused_window(const char* display = nullptr);

// Gives `window` the keyboard, as a window manager does when the user
// clicks it.
void give_focus(unsigned long window, const char* display = nullptr);

// Presses the key whose keysym is named `key` ("Return", "KP_Enter",
// "space", "c") and lets it go, with the keys named in `held` ("Alt_L",
// "Control_L") held down meanwhile, to whichever window has the keyboard.
void press_key(const std::string& key, const std::vector<std::string>& held = {},
               const char* display = nullptr);
// Counts the top-level windows of `window_class` that show.
int viewable_windows_of_class(const char* window_class, const char* display = nullptr);

// Asks for a selection ("PRIMARY", "CLIPBOARD") in the form `target`
// ("UTF8_STRING") as another program on the display does, and reads the
// answer as it comes, in pieces too (INCR). The program that owns the
// selection answers from its event loop, which must run meanwhile; poll()
// reads what has come without waiting.
class SelectionReader {
 public:
  SelectionReader(const char* selection, const char* target, const char* display = nullptr);
  ~SelectionReader();
  SelectionReader(const SelectionReader&) = delete;
  SelectionReader& operator=(const SelectionReader&) = delete;

  // True once the whole answer, or a refusal, has come.
  bool poll();
  // The answer's bytes; none when the owner refused.
  const std::optional<std::string>& bytes() const { return bytes_; }
  // The type that the owner gave the answer.
  const std::string& type() const { return type_; }

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
  std::optional<std::string> bytes_;
  std::string type_;
  bool done_ = false;
  bool in_pieces_ = false;
};

// The colours (0xRRGGBB) of a rectangle of the screen, row by row, as shown.
std::vector<unsigned long> screen_pixels(int x, int y, int width, int height,
                                         const char* display = nullptr);

// Asks a window to close the way a window manager's close button does:
// the WM_DELETE_WINDOW message of the ICCCM protocol.
void request_close(unsigned long window);

// Destroys `window` from outside, as another client on the display may.
void destroy_window(unsigned long window, const char* display = nullptr);

// The _NET_WM_ICON property of the top-level window that holds `window`: width, height, then one
// ARGB value per pixel, for each picture; empty when the window has no icon.
std::vector<unsigned long> window_icon(unsigned long window);

}  // namespace test_support
