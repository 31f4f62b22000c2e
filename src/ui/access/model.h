// The window as assistive technology sees it: a tree of accessible objects
// made from the toolkit's widgets, and what changes in it. The systems'
// bridges (ATK on Linux, MSAA on Windows) answer from this model and turn
// its changes into their own events; it knows nothing of either.
//
// The interfaces here hold only standard types, since the Linux bridge is a
// module of its own, loaded only when assistive technology can be there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace a11y {

enum class Role {
  application,
  frame,
  dialog,
  alert,
  label,
  status_bar,
  image,
  push_button,
  check_box,
  radio_button,
  combo_box,
  menu,
  menu_item,
  entry,
  text,
  progress_bar,
};

// States as bits; each object has a set of them.
enum State : std::uint32_t {
  focusable = 1u << 0,
  focused = 1u << 1,
  enabled = 1u << 2,  // enabled and sensitive: the user can use it
  checked = 1u << 3,
  read_only = 1u << 4,
  editable = 1u << 5,
  visible = 1u << 6,
  showing = 1u << 7,
  single_line = 1u << 8,
  multi_line = 1u << 9,
  selectable = 1u << 10,
  selected = 1u << 11,
  active = 1u << 12,  // the window that has the keyboard
  modal = 1u << 13,
  expandable = 1u << 14,
  expanded = 1u << 15,
};
inline constexpr State ALL_STATES[] = {
    focusable,   focused,    enabled,    checked,  read_only, editable, visible,    showing,
    single_line, multi_line, selectable, selected, active,    modal,    expandable, expanded};

// An object of the tree; the application is 0, the main window 1.
using Node = int;
inline constexpr Node NO_NODE = -1;
inline constexpr Node APPLICATION = 0;

// A rectangle on the screen, in pixels.
struct Box {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// A value within a range, with the text that says it.
struct Range {
  double value = 0;
  double minimum = 0;
  double maximum = 0;
  std::string text;
};

// Everything is asked and done on the UI thread. Texts are UTF-8, offsets
// into them in characters.
class Model {
 public:
  virtual ~Model() = default;
  virtual bool exists(Node node) const = 0;
  virtual Node parent(Node node) const = 0;
  virtual std::vector<Node> children(Node node) const = 0;
  virtual Role role(Node node) const = 0;
  virtual std::string name(Node node) const = 0;
  virtual std::string description(Node node) const = 0;
  virtual std::uint32_t states(Node node) const = 0;
  // Object attributes, such as a live region's politeness.
  virtual std::vector<std::pair<std::string, std::string>> attributes(Node node) const = 0;
  virtual std::string text(Node node) const = 0;
  // The caret's offset in the text, or -1 where there is none.
  virtual int caret(Node node) const = 0;
  virtual bool set_caret(Node node, int offset) = 0;
  virtual bool set_text(Node node, const std::string& text) = 0;
  virtual std::optional<Range> range(Node node) const = 0;
  virtual std::vector<std::string> actions(Node node) const = 0;
  // Performs an action as the user would, once the current event is done;
  // gives whether the object has it and can do it now.
  virtual bool act(Node node, int action) = 0;
  virtual Box box(Node node) const = 0;
  virtual bool grab_focus(Node node) = 0;
  virtual Node focus_holder() const = 0;
  // The widget that an object stands for; none for the application and for
  // a combo box's list and choices, which are parts of the combo box.
  virtual std::string widget(Node node) const = 0;
  // Starts following the widgets' changes, for the observer to hear; until
  // a bridge asks for this, nothing watches the window.
  virtual void listen() = 0;
};

// What a bridge hears of changes. Every call comes on the UI thread, after
// the change.
class Observer {
 public:
  virtual ~Observer() = default;
  virtual void added(Node parent, Node child) = 0;
  // `child` is gone from the model; only its number is left.
  virtual void removed(Node parent, Node child) = 0;
  virtual void focus_moved(Node from, Node to) = 0;
  virtual void name_changed(Node node) = 0;
  virtual void description_changed(Node node) = 0;
  virtual void state_changed(Node node, State state, bool on) = 0;
  virtual void value_changed(Node node) = 0;
  virtual void text_changed(Node node, int at, const std::string& removed,
                            const std::string& inserted) = 0;
  virtual void caret_moved(Node node, int offset) = 0;
  virtual void window_opened(Node window) = 0;
  virtual void window_activated(Node window, bool active) = 0;
  // Text for the user to hear without moving there, politely.
  virtual void announce(Node node, const std::string& text) = 0;
};

}  // namespace a11y
