// The model of the window, read from the toolkit's widgets, and the watch
// on them that tells the bridge what changed. Nothing here runs until the
// window is first shown, and then only where a bridge is there to listen.
#include "ui/access/access.h"

#include <tk.h>

#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

#include "ui/tk/widget.h"

namespace a11y {
namespace {

using Clock = std::chrono::steady_clock;

// A progress bar says its value a few times a second at most: a screen
// reader would otherwise queue every step of a fast download.
constexpr std::chrono::milliseconds VALUE_INTERVAL(250);

const char* const NAMESPACE = "::lumarik::access";

// The count is of characters, not bytes: in UTF-8 each byte after a character's first has the form
// 10xxxxxx, and the mask 0xC0 picks those out to be skipped. "né" is three bytes, 6E C3 A9, and
// counts as 2.
std::size_t characters(const std::string& text) {
  std::size_t count = 0;
  for (unsigned char c : text) {
    count += (c & 0xC0) != 0x80;
  }
  return count;
}

// Classic and themed widgets share a role, so later code has to ask for the class again where the
// two kinds answer differently. A class not listed gives nullopt, which build() takes as a widget
// that merely groups others.
std::optional<Role> role_of_class(const std::string& kind) {
  static const std::map<std::string, Role> ROLES{
      {"Button", Role::push_button},
      {"TButton", Role::push_button},
      {"Menubutton", Role::push_button},
      {"TMenubutton", Role::push_button},
      {"Checkbutton", Role::check_box},
      {"TCheckbutton", Role::check_box},
      {"Radiobutton", Role::radio_button},
      {"TRadiobutton", Role::radio_button},
      {"TCombobox", Role::combo_box},
      {"Entry", Role::entry},
      {"TEntry", Role::entry},
      {"Spinbox", Role::entry},
      {"Text", Role::text},
      {"TProgressbar", Role::progress_bar},
      {"Label", Role::label},
      {"TLabel", Role::label},
      {"Message", Role::label},
  };
  auto found = ROLES.find(kind);
  if (found == ROLES.end()) {
    return std::nullopt;
  }
  return found->second;
}

bool is_window_role(Role role) {
  return role == Role::frame || role == Role::dialog || role == Role::alert;
}

}  // namespace

// Showing the main window leads, through idle work, to start(), which builds the tree of nodes and
// connects the bridge; listen() then sets the watches. From there a change passes through touch()
// or queue() to one idle flush(), where refresh() compares a fresh look at each marked node with
// the last one kept and tells the observer of the differences. The model's queries read the
// widgets when they are asked, apart from focus and active window, which check_focus() keeps.
class TkModel final : public Model {
 public:
  TkModel(tk::Interp& interp, std::string app_name, std::vector<Label> labels)
      : interp_(interp), app_name_(std::move(app_name)) {
    for (Label& label : labels) {
      // The map's key is copied from the path before the label is moved, as a pair builds its
      // first member first. If two labels have the same path, the earlier one stays.
      labels_.emplace(label.path, std::move(label));
    }
    Tk_CreateEventHandler(Tk_MainWindow(interp_.raw()), StructureNotifyMask, &TkModel::on_main_map,
                          this);
  }

  ~TkModel() override {
    // Once the main window has been mapped, on_main_map() has already taken its own handler away,
    // so it is removed here just when that has not happened. The main window may be gone by now,
    // hence the test for null.
    if (!started_) {
      if (Tk_Window main = Tk_MainWindow(interp_.raw())) {
        Tk_DeleteEventHandler(main, StructureNotifyMask, &TkModel::on_main_map, this);
      }
    }
    Tcl_CancelIdleCall(&TkModel::on_start, this);
    if (listening_) {
      Tk_DeleteGenericHandler(&TkModel::on_event, this);
      Tcl_CancelIdleCall(&TkModel::on_flush, this);
      Tcl_DeleteTimerHandler(value_timer_);
    }
  }

  void describe(const std::string& path, const std::string& description) {
    // Kept by path and not by node, so a description can be given before start() has made any
    // node. In that case nothing is touched, and the text is found when the widget is first looked
    // at.
    descriptions_[path] = description;
    if (auto found = by_path_.find(path); found != by_path_.end()) {
      touch(found->second);
    }
  }

  // --- Model ---

  bool exists(Node node) const override { return items_.count(node) != 0; }

  Node parent(Node node) const override {
    auto found = items_.find(node);
    return found == items_.end() ? NO_NODE : found->second.parent;
  }

  std::vector<Node> children(Node node) const override {
    auto found = items_.find(node);
    return found == items_.end() ? std::vector<Node>{} : found->second.children;
  }

  Role role(Node node) const override {
    auto found = items_.find(node);
    return found == items_.end() ? Role::label : found->second.role;
  }

  std::string name(Node node) const override {
    const Item* item = find(node);
    if (!item) {
      return "";
    }
    switch (item->role) {
      case Role::application:
        return app_name_;
      case Role::frame:
      case Role::dialog:
      case Role::alert:
        return ask({"wm", "title", item->path});
      case Role::menu_item:
        return item->choice;
      default:
        break;
    }
    // A name given by the program goes before the widget's own text. A combo box's list has the
    // combo box's path, so it finds the same label here; without one it takes its parent's name. A
    // widget with no -text option ends as an empty name, since option() turns the error into
    // nothing.
    if (auto label = labels_.find(item->path);
        label != labels_.end() && !label->second.name.empty()) {
      return label->second.name;
    }
    if (item->role == Role::menu) {
      return name(item->parent);
    }
    return option(item->path, "-text");
  }

  std::string description(Node node) const override {
    const Item* item = find(node);
    if (!item) {
      return "";
    }
    if (auto found = descriptions_.find(item->path); found != descriptions_.end()) {
      return found->second;
    }
    if (item->role == Role::alert) {
      // What the alert says: the texts of its labels, in order.
      std::string message;
      // Two labels reading "Delete it?" and "This is final." give one message of two lines.
      // Looking at direct children is enough for labels inside frames too, because build() lifts
      // them into the window's node.
      for (Node child : item->children) {
        if (role(child) == Role::label) {
          const std::string line = text(child);
          if (!line.empty()) {
            message += (message.empty() ? "" : "\n") + line;
          }
        }
      }
      return message;
    }
    return "";
  }

  std::uint32_t states(Node node) const override {
    const Item* item = find(node);
    if (!item || item->role == Role::application) {
      return 0;
    }
    const std::string& path = item->path;
    std::uint32_t states = 0;
    if (ask({"winfo", "ismapped", path}) == "1") {
      states |= visible;
    }
    if (ask({"winfo", "viewable", path}) == "1") {
      states |= showing;
    }
    const bool usable = is_usable(*item);
    if (usable) {
      states |= enabled;
    }
    switch (item->role) {
      case Role::frame:
      case Role::dialog:
      case Role::alert:
        if (node == active_window_) {
          states |= active;
        }
        if (item->role == Role::alert) {
          states |= modal;
        }
        break;
      case Role::push_button:
      case Role::radio_button:
      case Role::check_box:
        states |= focusable;
        if (item->role != Role::push_button && is_checked(*item)) {
          states |= checked;
        }
        break;
      case Role::combo_box:
        states |= focusable | expandable;
        if (popdown_shown(path)) {
          states |= expanded;
        }
        break;
      case Role::menu:
        // The list's path is that of its combo box, so the two queries above told whether the
        // combo box shows. Those bits are dropped and set again from the popdown window, as is
        // done for each choice below.
        states &= ~(visible | showing);
        if (popdown_shown(path)) {
          states |= visible | showing;
        }
        break;
      case Role::menu_item:
        states &= ~(visible | showing);
        states |= selectable;
        if (popdown_shown(path)) {
          states |= visible | showing | focusable;
        }
        // A choice has no widget of its own to ask. It counts as selected when the combo box's
        // present value equals its text, so two choices with the same text are both selected.
        if (ask({path, "get"}) == item->choice) {
          states |= selected;
        }
        break;
      case Role::entry: {
        states |= focusable | single_line;
        const std::string state = option(path, "-state");
        if (state == "readonly") {
          states |= read_only;
        } else if (usable) {
          states |= editable;
        }
        break;
      }
      case Role::text: {
        states |= multi_line;
        const bool disabled = option(path, "-state") == "disabled";
        states |= disabled ? read_only : editable;
        // As the toolkit's Tab order has it: a read-only text takes the
        // focus only when it asks for it.
        const std::string takes = option(path, "-takefocus");
        // With -takefocus "1" the text is focusable in either state, and with "0" in neither. Left
        // empty, the option lets the state decide: focusable when editable, not when disabled.
        if (takes == "1" || (takes != "0" && !disabled)) {
          states |= focusable;
        }
        break;
      }
      default:
        break;
    }
    // Taken from focus_ and not asked of the toolkit, so that this bit agrees with the last
    // focus_moved() sent to the observer.
    if (node == focus_) {
      states |= focused;
    }
    return states;
  }

  std::vector<std::pair<std::string, std::string>> attributes(Node node) const override {
    const Item* item = find(node);
    if (!item) {
      return {};
    }
    // Live regions: what changes there is read out without the focus going there.
    if (item->role == Role::status_bar) {
      return {{"live", "polite"},
              {"container-live", "polite"},
              {"atomic", "true"},
              {"container-atomic", "true"}};
    }
    if (item->role == Role::text && option(item->path, "-state") == "disabled") {
      return {{"live", "polite"},
              {"container-live", "polite"},
              {"relevant", "additions"},
              {"container-relevant", "additions"}};
    }
    return {};
  }

  std::string text(Node node) const override {
    const Item* item = find(node);
    if (!item) {
      return "";
    }
    switch (item->role) {
      case Role::entry:
      case Role::combo_box:
        return ask({item->path, "get"});
      case Role::text:
        // A Tk text widget keeps a newline of its own after the last character. Stopping one
        // character before the end leaves it out, so an empty widget reads as empty text.
        return ask({item->path, "get", "1.0", "end - 1 chars"});
      case Role::label:
      case Role::status_bar:
        return option(item->path, "-text");
      default:
        return "";
    }
  }

  int caret(Node node) const override {
    const Item* item = find(node);
    if (!item) {
      return -1;
    }
    // A widget that has gone makes ask() return an empty string, and std::stoi throws on that. The
    // catch turns it into -1, the same answer as for a role without a caret.
    try {
      if (item->role == Role::entry) {
        return std::stoi(ask({item->path, "index", "insert"}));
      }
      if (item->role == Role::text) {
        return std::stoi(ask({item->path, "count", "-chars", "1.0", "insert"}));
      }
    } catch (const std::exception&) {
    }
    return -1;
  }

  bool set_caret(Node node, int offset) override {
    const Item* item = find(node);
    if (!item || offset < 0) {
      return false;
    }
    if (item->role == Role::entry) {
      // This goes through attempt() and not ask(), so asking_ stays as it is and the widget's
      // trace marks the node. The move is then reported by the next flush like one made by the
      // user.
      return attempt({item->path, "icursor", offset});
    }
    if (item->role == Role::text) {
      return attempt(
          {item->path, "mark", "set", "insert", "1.0 + " + std::to_string(offset) + " chars"});
    }
    return false;
  }

  bool set_text(Node node, const std::string& text) override {
    const Item* item = find(node);
    // The editable bit is left out for a disabled or read-only entry, so those are refused before
    // anything is deleted. The new text is inserted only if the old was deleted.
    if (!item || item->role != Role::entry || !(states(node) & editable)) {
      return false;
    }
    return attempt({item->path, "delete", 0, "end"}) && attempt({item->path, "insert", 0, text});
  }

  std::optional<Range> range(Node node) const override {
    const Item* item = find(node);
    if (!item || item->role != Role::progress_bar) {
      return std::nullopt;
    }
    // The value is given as a percentage whatever the bar's own maximum: 50 of 250 becomes 20,
    // with the text "20%". A maximum of zero or less, or an option that is not a number, leaves it
    // at 0, and values outside the bar's span are held to 0 and 100.
    Range range{0, 0, 100, ""};
    try {
      const double maximum = std::stod(option(item->path, "-maximum"));
      const double value = std::stod(option(item->path, "-value"));
      if (maximum > 0) {
        range.value = std::clamp(value * 100 / maximum, 0.0, 100.0);
      }
    } catch (const std::exception&) {
    }
    range.text = std::to_string(static_cast<int>(std::lround(range.value))) + "%";
    return range;
  }

  std::vector<std::string> actions(Node node) const override {
    const Item* item = find(node);
    if (!item) {
      return {};
    }
    switch (item->role) {
      case Role::push_button:
        return {"press", "click"};
      case Role::check_box:
      case Role::radio_button:
        return {"toggle", "click"};
      case Role::combo_box:
        return {"open"};
      case Role::menu_item:
        return {"choose", "click"};
      default:
        return {};
    }
  }

  bool act(Node node, int action) override {
    const Item* item = find(node);
    // The index is checked against the list from actions() but not used after that, since all the
    // names listed for one role stand for the same deed. A change to one switch has to be matched
    // in the other.
    if (!item || action < 0 || action >= static_cast<int>(actions(node).size()) ||
        !is_usable(*item)) {
      return false;
    }
    std::vector<std::vector<tk::Obj>> calls;
    switch (item->role) {
      case Role::push_button:
      case Role::check_box:
      case Role::radio_button:
        calls.push_back({item->path, "invoke"});
        break;
      case Role::combo_box:
        calls.push_back({"focus", item->path});
        calls.push_back({"ttk::combobox::Post", item->path});
        break;
      case Role::menu_item:
        if (popdown_shown(item->path)) {
          calls.push_back({"ttk::combobox::Unpost", item->path});
        }
        // Setting a themed combo box's value from a script does not raise its selection event, so
        // the event is sent by hand. It comes after the value is set, so that a handler bound to
        // it reads the new choice.
        calls.push_back({item->path, "set", item->choice});
        calls.push_back({"event", "generate", item->path, "<<ComboboxSelected>>"});
        break;
      default:
        return false;
    }
    // The action runs once the request that asked for it is answered: it may
    // open a dialog, whose own event loop must not hold up the answer.
    auto* later = new Later{this, std::move(calls)};
    // The return value true means that the calls are queued, not that they worked. Ownership of
    // the Later passes to on_later() with the raw pointer, and a call that fails there is reported
    // to the interpreter in the background.
    Tcl_DoWhenIdle(&TkModel::on_later, later);
    return true;
  }

  Box box(Node node) const override {
    const Item* item = find(node);
    if (!item || item->role == Role::application) {
      return {};
    }
    std::string path = item->path;
    // While the list is open, it and each of its choices get the rectangle of the whole listbox.
    // While it is shut they get that of the combo box, whose path they have.
    if ((item->role == Role::menu || item->role == Role::menu_item) && popdown_shown(path)) {
      path = listbox_of(path);
    }
    try {
      return {std::stoi(ask({"winfo", "rootx", path})), std::stoi(ask({"winfo", "rooty", path})),
              std::stoi(ask({"winfo", "width", path})), std::stoi(ask({"winfo", "height", path}))};
    } catch (const std::exception&) {
      return {};
    }
  }

  bool grab_focus(Node node) override {
    const Item* item = find(node);
    if (!item || !(states(node) & focusable)) {
      return false;
    }
    return attempt({"focus", item->path});
  }

  Node focus_holder() const override { return focus_; }

  std::string widget(Node node) const override {
    const Item* item = find(node);
    if (!item || item->role == Role::application || item->role == Role::menu ||
        item->role == Role::menu_item) {
      return "";
    }
    return item->path;
  }

 private:
  // What the observer was last told about a node, or its first look. refresh() finds changes by
  // comparing with it, so a field added here must be filled in look() and compared there.
  struct Seen {
    std::string name;
    std::string description;
    std::string text;
    std::uint32_t states = 0;
    double value = 0;
    int caret = -1;
  };
  // One node of the tree. A combo box makes three levels, itself, its list and the choices, all
  // with the same path. An empty seen means that the node has not been looked at yet, and its
  // first look is stored without any event.
  struct Item {
    Node parent = NO_NODE;
    std::vector<Node> children;
    Role role = Role::label;
    std::string path;    // the widget; a combo box's for its list and choices
    std::string choice;  // a choice of a combo box
    std::optional<Seen> seen;
  };
  struct Later {
    TkModel* model;
    std::vector<std::vector<tk::Obj>> calls;
  };

  const Item* find(Node node) const {
    auto found = items_.find(node);
    return found == items_.end() ? nullptr : &found->second;
  }

  // A query whose failure (a widget gone) reads as nothing. The traces on
  // the widgets pass over it: it changes nothing, and each look at a widget
  // would otherwise ask for another.
  std::string ask(std::initializer_list<tk::Obj> words) const {
    // A count and not a flag, so that a query made inside another does not lift the guard too
    // early. TclError is caught before the count goes down, so a failed query leaves it balanced.
    ++asking_;
    std::string answer;
    try {
      answer = interp_.call(words).text();
    } catch (const tk::TclError&) {
    }
    --asking_;
    return answer;
  }
  bool attempt(std::initializer_list<tk::Obj> words) const {
    try {
      interp_.call(words);
      return true;
    } catch (const tk::TclError&) {
      return false;
    }
  }
  std::string option(const std::string& path, const char* name) const {
    return ask({path, "cget", name});
  }
  // Themed classes that matter here have a T and then another capital: "TButton" passes, while
  // "Text" does not, as its second letter is small. The cast is there because std::isupper is
  // undefined for a negative char.
  static bool is_themed(const std::string& kind) {
    return kind.size() > 1 && kind[0] == 'T' && std::isupper(static_cast<unsigned char>(kind[1]));
  }
  bool is_usable(const Item& item) const {
    switch (item.role) {
      case Role::push_button:
      case Role::check_box:
      case Role::radio_button:
      case Role::combo_box:
      case Role::entry:
      case Role::menu:
      case Role::menu_item: {
        const std::string kind = ask({"winfo", "class", item.path});
        if (is_themed(kind)) {
          // Themed widgets hold their state as a set of flags, which instate tests one by one, so
          // the flag is asked for and not the -state option. Classic widgets have just the option.
          return ask({item.path, "instate", "disabled"}) == "0";
        }
        return option(item.path, "-state") != "disabled";
      }
      default:
        return true;
    }
  }
  bool is_checked(const Item& item) const {
    const std::string kind = ask({"winfo", "class", item.path});
    if (is_themed(kind)) {
      return ask({item.path, "instate", "selected"}) == "1";
    }
    const std::string variable = option(item.path, "-variable");
    if (variable.empty()) {
      return false;
    }
    // A classic check or radio button is on when its variable holds its own value. For radio
    // buttons sharing a variable that holds "large", that is the button whose -value is "large".
    const std::string value = ask({"set", variable});
    return value == option(item.path, item.role == Role::radio_button ? "-value" : "-onvalue");
  }
  // The toolkit's own layout for the open list of a themed combo box: ".form.size" has its listbox
  // at ".form.size.popdown.f.l". node_of_focus() relies on these names lying below the combo box's
  // path.
  static std::string listbox_of(const std::string& combo) { return combo + ".popdown.f.l"; }
  bool popdown_shown(const std::string& combo) const {
    // The toolkit makes the popdown window when the list is first opened, and keeps it unmapped
    // when the list is shut. Both must hold for the list to be showing.
    return ask({"winfo", "exists", combo + ".popdown"}) == "1" &&
           ask({"winfo", "ismapped", combo + ".popdown"}) == "1";
  }

  Node add(Node parent, Role role, std::string path, std::string choice = "") {
    const Node node = next_++;
    Item& item = items_[node];
    item.parent = parent;
    item.role = role;
    item.path = std::move(path);
    item.choice = std::move(choice);
    // The parent must already be in items_, or this would make an empty entry for it. The
    // reference to the new item stays good all the same, as a std::map does not move its elements.
    items_[parent].children.push_back(node);
    // The list and its choices are kept out of by_path_, so that the shared path goes on leading
    // to the combo box.
    if (role != Role::menu && role != Role::menu_item) {
      by_path_[item.path] = node;
    }
    return node;
  }

  // The objects of the widgets inside `path`, in the order they were made;
  // frames only group, and their content is lifted into `parent`.
  void build(Node parent, const std::string& path) {
    std::vector<std::string> inside;
    try {
      inside = tk::Obj(ask({"winfo", "children", path})).elements();
    } catch (const tk::TclError&) {
      return;
    }
    for (const std::string& child : inside) {
      // A toplevel is its own toplevel. It is a window apart, so its content must not be mixed
      // into this one; scan_windows() gives dialogs nodes of their own.
      if (ask({"winfo", "toplevel", child}) == child) {
        continue;
      }
      std::optional<Role> role = role_of_class(ask({"winfo", "class", child}));
      // A role given by the program wins over the class, and can also give an unlisted widget,
      // such as a frame, a node of its own. A widget with a node is not searched further, so what
      // lies inside that frame is then left out.
      if (auto label = labels_.find(child); label != labels_.end() && label->second.role) {
        role = label->second.role;
      }
      if (!role) {
        build(parent, child);
        continue;
      }
      // A label that neither says nor shows anything (an icon's place) is left out.
      if (*role == Role::label && labels_.count(child) == 0 && option(child, "-text").empty()) {
        continue;
      }
      const Node node = add(parent, *role, child);
      if (*role == Role::combo_box) {
        const Node list = add(node, Role::menu, child);
        std::vector<std::string> values;
        try {
          values = tk::Obj(option(child, "-values")).elements();
        } catch (const tk::TclError&) {
        }
        for (const std::string& value : values) {
          add(list, Role::menu_item, child, value);
        }
      }
    }
  }

  void forget(Node node) {
    Item& item = items_[node];
    // Children go first, from a copy of the list, because each call takes its node out of the real
    // one. The observer thus hears of the deepest nodes before those that held them.
    for (Node child : std::vector<Node>(item.children)) {
      forget(child);
    }
    // Read now, since the erase below ends the life of the item that the reference points to.
    const Node parent = item.parent;
    // A combo box's list and choices are forgotten before it and have its path. Comparing the node
    // keeps them from erasing the entry that belongs to the combo box.
    if (by_path_.count(item.path) && by_path_[item.path] == node) {
      by_path_.erase(item.path);
    }
    items_.erase(node);
    auto& siblings = items_[parent].children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
    dirty_.erase(node);
    if (focus_ == node) {
      focus_ = NO_NODE;
    }
    if (active_window_ == node) {
      active_window_ = NO_NODE;
    }
    observer_->removed(parent, node);
  }

  // --- start ---

  static void on_main_map(ClientData data, XEvent* event) {
    // The mask brings other changes of structure as well, such as resizing and destruction. Only
    // the first map counts: the handler then removes itself, so a window hidden and shown again
    // does not start the model twice.
    if (event->type != MapNotify) {
      return;
    }
    auto* self = static_cast<TkModel*>(data);
    Tk_DeleteEventHandler(Tk_MainWindow(self->interp_.raw()), StructureNotifyMask,
                          &TkModel::on_main_map, self);
    self->started_ = true;
    // Once the first picture of the window is drawn, which is idle work too.
    Tcl_DoWhenIdle(&TkModel::on_start, self);
  }

  static void on_start(ClientData data) { static_cast<TkModel*>(data)->start(); }

  void start() {
    items_[APPLICATION].role = Role::application;
    items_[APPLICATION].parent = NO_NODE;
    const Node frame = add(APPLICATION, Role::frame, ".");
    build(frame, ".");
    // The tree must stand before this call, as the bridge is handed the model. observer_ is still
    // null until the call returns, so a listen() made from inside it is just noted and carried out
    // afterwards.
    observer_ = connect_bridge(*this, interp_);
    if (!observer_) {
      // Without a bridge the model is emptied again. describe() then finds no node to touch, and
      // no trace or event handler is ever set.
      items_.clear();
      by_path_.clear();
      return;
    }
    if (listen_asked_) {
      listen();
    }
  }

  void listen() override {
    if (!observer_) {  // asked while the bridge is being connected
      listen_asked_ = true;
      return;
    }
    if (listening_) {
      return;
    }
    listening_ = true;
    interp_.add_namespace("::lumarik");
    interp_.add_namespace(NAMESPACE);
    const std::string touched = std::string(NAMESPACE) + "::touched";
    // A trace that failed would fail the traced call: this one never does.
    interp_.add_handler(touched, [this](const std::vector<std::string>& args) {
      try {
        // The node's number comes first because it is part of the traced call; Tcl puts its own
        // words after it, and they are ignored. touch() passes over the number of a node that has
        // gone.
        if (!args.empty()) {
          touch(std::stoi(args[0]));
        }
      } catch (const std::exception&) {
      }
      return tk::Obj();
    });
    // What the program and the user change: each widget's command (configure,
    // insert, state...) and each variable behind a widget.
    for (const auto& [node, item] : items_) {
      if (node == APPLICATION || item.role == Role::menu || item.role == Role::menu_item ||
          is_window_role(item.role)) {
        continue;
      }
      const tk::Obj call = tk::Obj::list({touched, node});
      // The trace fires on leaving the command, when the widget has already changed. The variables
      // need traces of their own, since a write to one changes the widget without its command
      // being called.
      attempt({"trace", "add", "execution", item.path, "leave", call});
      for (const char* variable : {"-variable", "-textvariable"}) {
        const std::string name = option(item.path, variable);
        if (!name.empty()) {
          attempt({"trace", "add", "variable", name, "write", call});
        }
      }
    }
    Tk_CreateGenericHandler(&TkModel::on_event, this);
    // This first look is what later changes are measured against. It comes before check_focus(),
    // which tells the observer where the focus is at the start and corrects the kept states to
    // match.
    for (auto& [node, item] : items_) {
      item.seen = look(node);
    }
    check_focus();
  }

  // --- changes ---

  static int on_event(ClientData data, XEvent* event) {
    auto* self = static_cast<TkModel*>(data);
    switch (event->type) {
      case FocusIn:
      case FocusOut:
      case KeyRelease:
      case ButtonRelease:
        // No node is marked, but the flush still runs check_focus(). That catches a move between
        // the choices of an open list by key or mouse, for which the toolkit sends no focus event.
        self->queue();
        break;
      case MapNotify:
      case UnmapNotify:
      case DestroyNotify:
        // What shows has changed, and perhaps which windows are open.
        self->windows_changed_ = true;
        self->queue();
        break;
      default:
        break;
    }
    // Zero lets the toolkit go on to handle the event. Handlers of this kind run before the
    // widgets' own, which is why the work is put off until idle, when the widgets have reacted.
    return 0;
  }

  void touch(Node node) {
    // Marks made while ask() is running come from the model's own queries and are dropped. Without
    // this each flush would cause the next, without end.
    if (asking_ == 0 && items_.count(node)) {
      dirty_.insert(node);
      queue();
    }
  }

  void queue() {
    if (!flush_queued_) {
      flush_queued_ = true;
      Tcl_DoWhenIdle(&TkModel::on_flush, this);
    }
  }

  static void on_flush(ClientData data) {
    auto* self = static_cast<TkModel*>(data);
    // Cleared before the flush, so that a change made while it runs can queue another one. Until
    // then, however many changes arrive share a single flush.
    self->flush_queued_ = false;
    self->flush();
  }

  static void on_later(ClientData data) {
    std::unique_ptr<Later> later(static_cast<Later*>(data));
    for (const std::vector<tk::Obj>& words : later->calls) {
      try {
        later->model->interp_.call(words);
      } catch (const tk::TclError&) {
        Tcl_BackgroundException(later->model->interp_.raw(), TCL_ERROR);
        return;
      }
    }
  }

  static void on_value_timer(ClientData data) {
    auto* self = static_cast<TkModel*>(data);
    self->value_timer_ = nullptr;
    // The timer does not know which bar was held back, so all are marked. refresh() says nothing
    // about those whose value is the same.
    for (const auto& [node, item] : self->items_) {
      if (item.role == Role::progress_bar) {
        self->touch(node);
      }
    }
  }

  void flush() {
    if (windows_changed_) {
      windows_changed_ = false;
      // Windows come first, so that new nodes are there and closed ones gone before the focus is
      // worked out. All nodes are then marked, because a window shown or hidden can change the
      // visible states of anything inside it.
      scan_windows();
      for (const auto& entry : items_) {
        dirty_.insert(entry.first);
      }
    }
    check_focus();
    std::set<Node> dirty;
    // The set is emptied before the observer is called, so nodes marked during the reports are
    // kept for the next flush.
    dirty.swap(dirty_);
    for (Node node : dirty) {
      if (items_.count(node)) {
        refresh(node);
        // Two levels down reach from a combo box to its list and its choices. They are not traced
        // themselves, yet what they show depends on the combo box.
        for (Node child : items_[node].children) {
          refresh(child);
          for (Node grandchild : children(child)) {
            refresh(grandchild);
          }
        }
      }
    }
  }

  Seen look(Node node) const {
    Seen seen;
    seen.name = name(node);
    seen.description = description(node);
    seen.states = states(node);
    seen.text = text(node);
    seen.caret = caret(node);
    if (std::optional<Range> now = range(node)) {
      seen.value = now->value;
    }
    return seen;
  }

  void refresh(Node node) {
    Item& item = items_[node];
    if (node == APPLICATION) {
      return;
    }
    Seen now = look(node);
    if (!item.seen) {
      item.seen = now;
      return;
    }
    Seen& was = *item.seen;
    if (now.name != was.name) {
      observer_->name_changed(node);
    }
    if (now.description != was.description) {
      observer_->description_changed(node);
    }
    // The focus and the active window have events of their own.
    const std::uint32_t changed = (now.states ^ was.states) & ~(focused | active);
    for (State state : ALL_STATES) {
      if (changed & state) {
        observer_->state_changed(node, state, (now.states & state) != 0);
      }
    }
    if (now.text != was.text) {
      if (item.role == Role::label || item.role == Role::status_bar) {
        // Said as a whole: a part of a word would make no sense.
        observer_->text_changed(node, 0, was.text, now.text);
      } else {
        report_text(node, was.text, now.text);
      }
      if (item.role == Role::status_bar && !now.text.empty()) {
        observer_->announce(node, now.text);
      }
    }
    // A caret is reported just for the widget with the focus. Moves elsewhere are still stored at
    // the end, so they are not reported late when the focus arrives.
    if (now.caret != was.caret && now.caret >= 0 && (now.states & focused)) {
      observer_->caret_moved(node, now.caret);
    }
    if (now.value != was.value) {
      const Clock::time_point at = Clock::now();
      if (at - last_value_ < VALUE_INTERVAL && now.value != 100 && now.value != 0) {
        // Keeping the old value makes the difference show again at the next refresh. With the last
        // report 100 ms ago, the timer is set for about 150 ms from now. 0 and 100 are told at
        // once, so that the start and the end are not delayed.
        now.value = was.value;  // said at the next turn
        if (!value_timer_) {
          const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
              VALUE_INTERVAL - (at - last_value_));
          // The wait was cut down to whole milliseconds. The one added makes sure the interval has
          // passed when the timer fires, or the value would be held back once more.
          value_timer_ = Tcl_CreateTimerHandler(static_cast<int>(wait.count()) + 1,
                                                &TkModel::on_value_timer, this);
        }
      } else {
        last_value_ = at;
        observer_->value_changed(node);
      }
    }
    was = now;
  }

  // Says what part of a text changed: the span between the common start
  // and the common end, in characters.
  void report_text(Node node, const std::string& before, const std::string& after) {
    std::size_t start = 0;
    while (start < before.size() && start < after.size() && before[start] == after[start]) {
      ++start;
    }
    // The bytes can part in the middle of a character: "é" (C3 A9) and "è" (C3 A8) have the first
    // byte in common. Stepping back over following bytes puts the start at 0, so whole characters
    // are reported.
    while (start > 0 && (static_cast<unsigned char>(before[start]) & 0xC0) == 0x80) {
      --start;
    }
    std::size_t tail = 0;
    // The limits keep the common end from running into the common start. From "aa" to "aaa" the
    // start is 2 and the tail stays 0, which gives one "a" inserted at 2.
    while (tail < before.size() - start && tail < after.size() - start &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
      ++tail;
    }
    // The same care at the other end: "é" (C3 A9) and "ũ" (C5 A9) have the last byte in common,
    // which is no character alone, so the tail shrinks to 0.
    while (tail > 0 && (static_cast<unsigned char>(after[after.size() - tail]) & 0xC0) == 0x80) {
      --tail;
    }
    // From "hello" to "help" the start is 3 and the tail 0, so "lo" is removed and "p" inserted.
    // The position is sent in characters: for "né" becoming "néo" the byte offset is 3 but the
    // position is 2.
    const std::string removed = before.substr(start, before.size() - start - tail);
    const std::string inserted = after.substr(start, after.size() - start - tail);
    observer_->text_changed(node, static_cast<int>(characters(before.substr(0, start))), removed,
                            inserted);
  }

  // The node of the widget that has the focus: a combo box's open list
  // stands for the choice it is on.
  Node node_of_focus() const {
    std::string path = ask({"focus"});
    if (path.empty()) {
      return NO_NODE;
    }
    // Climbs from the focused widget to the nearest one with a node, cutting a name off each time:
    // ".size.popdown.f.l" comes to ".size" after three cuts. The path becomes empty after the last
    // name, which ends the loop.
    for (std::string at = path; !at.empty(); at = at.substr(0, at.rfind('.'))) {
      auto found = by_path_.find(at);
      if (found == by_path_.end()) {
        continue;
      }
      const Item& item = items_.at(found->second);
      // Having climbed to a combo box means that the focus is inside its popdown. The listbox's
      // active index is used as a place among the choices, which build() added in the order of
      // -values; if it is not a valid one, the combo box itself is the answer.
      if (item.role == Role::combo_box && at != path && !item.children.empty()) {
        const std::string active = ask({listbox_of(at), "index", "active"});
        const auto& choices = items_.at(item.children.front()).children;
        try {
          const std::size_t index = std::stoul(active);
          if (index < choices.size()) {
            return choices[index];
          }
        } catch (const std::exception&) {
        }
      }
      return found->second;
    }
    return NO_NODE;
  }

  Node window_of(Node node) const {
    while (node != NO_NODE && !is_window_role(role(node))) {
      node = parent(node);
    }
    return node;
  }

  void check_focus() {
    const Node now = node_of_focus();
    const Node window = window_of(now);
    if (window != active_window_) {
      const Node was = active_window_;
      // Both fields here are set before the observer is called, so that states asked for during
      // the event are already the new ones. The old window is told that it is inactive before the
      // new one is made active.
      active_window_ = window;
      if (was != NO_NODE) {
        observer_->window_activated(was, false);
      }
      if (window != NO_NODE) {
        observer_->window_activated(window, true);
      }
    }
    if (now != focus_) {
      const Node was = focus_;
      focus_ = now;
      for (Node node : {was, now}) {
        // The old node is still in items_, as forget() clears focus_ when that node goes, so the
        // lookup makes no empty entry.
        if (node != NO_NODE && items_[node].seen) {
          items_[node].seen->states =
              (items_[node].seen->states & ~focused) | (states(node) & focused);
        }
      }
      observer_->focus_moved(was, now);
    }
  }

  // Dialogs: each toplevel that shows, but for a combo box's list and menus.
  void scan_windows() {
    std::set<std::string> open;
    std::vector<std::string> inside;
    try {
      inside = tk::Obj(ask({"winfo", "children", "."})).elements();
    } catch (const tk::TclError&) {
    }
    for (const std::string& path : inside) {
      if (ask({"winfo", "toplevel", path}) != path || ask({"winfo", "ismapped", path}) != "1") {
        continue;
      }
      const std::string kind = ask({"winfo", "class", path});
      if (kind == "ComboboxPopdown" || kind == "Menu" ||
          ask({"wm", "overrideredirect", path}) == "1") {
        continue;
      }
      open.insert(path);
    }
    // A copy, because forget() takes windows out of the list being walked. The main window is a
    // frame and is not among the paths collected above, so its role is what keeps it from being
    // removed here.
    for (Node window : std::vector<Node>(items_[APPLICATION].children)) {
      const Item& item = items_[window];
      if (item.role != Role::frame && open.count(item.path) == 0) {
        forget(window);
      }
    }
    for (const std::string& path : open) {
      // A window that stayed open keeps its node. One that was hidden was forgotten above, and
      // gets a new node when it shows again.
      if (by_path_.count(path)) {
        continue;
      }
      // The toolkit's message box is an alert, and so is each window named
      // one by the program.
      const bool message_box =
          path.size() >= 16 && path.substr(path.size() - 16) == "__tk__messagebox";
      const auto label = labels_.find(path);
      Role role = message_box ? Role::alert : Role::dialog;
      if (label != labels_.end() && label->second.role) {
        role = *label->second.role;
      }
      const Node window = add(APPLICATION, role, path);
      build(window, path);
      std::vector<Node> made{window};
      // The list grows while it is walked, so it goes by index; in the end it holds the window and
      // everything below it. All get a first look before the observer hears of the window, so
      // later changes are reported and not taken as the first look.
      for (std::size_t i = 0; i < made.size(); ++i) {
        for (Node child : items_[made[i]].children) {
          made.push_back(child);
        }
      }
      for (Node node : made) {
        items_[node].seen = look(node);
      }
      observer_->added(APPLICATION, window);
      observer_->window_opened(window);
    }
  }

  tk::Interp& interp_;
  const std::string app_name_;
  std::map<std::string, Label> labels_;
  std::map<std::string, std::string> descriptions_;
  // A std::map and not a hash map: references to items are held while others are added.
  std::map<Node, Item> items_;
  std::unordered_map<std::string, Node> by_path_;
  Node next_ = 1;
  // Null until start() has connected the bridge. listen() tests it, and the watches that lead to
  // reports are set after that test.
  std::unique_ptr<Observer> observer_;
  bool started_ = false;
  bool listening_ = false;
  bool listen_asked_ = false;
  mutable int asking_ = 0;
  bool flush_queued_ = false;
  bool windows_changed_ = false;
  std::set<Node> dirty_;
  Node focus_ = NO_NODE;
  Node active_window_ = NO_NODE;
  // Shared by all progress bars, so the interval limits their reports taken together.
  Clock::time_point last_value_{};
  Tcl_TimerToken value_timer_ = nullptr;
};

Window::Window(tk::Interp& interp, std::string app_name, std::vector<Label> labels)
    : model_(std::make_unique<TkModel>(interp, std::move(app_name), std::move(labels))) {}

// Defined here, where TkModel is a complete type, as the unique_ptr needs in order to delete it.
Window::~Window() = default;

void Window::describe(const std::string& path, const std::string& description) {
  model_->describe(path, description);
}

}  // namespace a11y
