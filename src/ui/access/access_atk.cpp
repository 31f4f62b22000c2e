// The ATK bridge: the model's objects as ATK objects, put on the
// accessibility bus by the ATK bridge of AT-SPI, with GLib's main context
// run from Tk's event loop. Built as a module that the program loads only
// where assistive technology can be listening (access_x11.cpp).
#include <atk-bridge.h>
#include <atk/atk.h>
#include <tcl.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ui/access/model.h"

namespace {

// The one model that every callback here reads. It is set while the bridge is attached and null
// before that or after a failed attach, so the callbacks go through alive() before they use it.
a11y::Model* model = nullptr;

// --- the objects ---

struct Accessible {
  // GObject casts between this struct and AtkObject by address, so the parent instance has to stay
  // the first member. GObject allocates the memory zeroed and runs no C++ constructor or
  // destructor, so the members must be plain: a std::string here would never be constructed.
  AtkObject parent;
  a11y::Node node;
  // Copied from the model when the object is made, so the role can still be told once the node is
  // gone.
  a11y::Role role;
  // The last strings handed out by the getters, owned by the object. They start null and are
  // replaced by kept() and freed in object_finalize().
  gchar* name;
  gchar* description;
};
struct AccessibleClass {
  AtkObjectClass parent_class;
};

Accessible* self_of(gpointer object) {
  return reinterpret_cast<Accessible*>(object);
}
a11y::Node node_of(gpointer object) {
  return self_of(object)->node;
}
// A client may hold a reference to an object long after its widget has gone. The callbacks ask
// here first and give an empty, zero or null answer for such an object instead of passing a dead
// node to the model.
bool alive(gpointer object) {
  return model && model->exists(node_of(object));
}

// Gives the object for a node, making it on first use. The reference belongs to the `objects` map,
// so a caller that hands it out as an owned reference must add its own.
AtkObject* object_for(a11y::Node node);

AtkRole atk_role(a11y::Role role) {
  switch (role) {
    case a11y::Role::application:
      return ATK_ROLE_APPLICATION;
    case a11y::Role::frame:
      return ATK_ROLE_FRAME;
    case a11y::Role::dialog:
      return ATK_ROLE_DIALOG;
    case a11y::Role::alert:
      return ATK_ROLE_ALERT;
    case a11y::Role::label:
      return ATK_ROLE_LABEL;
    case a11y::Role::status_bar:
      return ATK_ROLE_STATUSBAR;
    case a11y::Role::image:
      return ATK_ROLE_IMAGE;
    case a11y::Role::push_button:
      return ATK_ROLE_PUSH_BUTTON;
    case a11y::Role::check_box:
      return ATK_ROLE_CHECK_BOX;
    case a11y::Role::radio_button:
      return ATK_ROLE_RADIO_BUTTON;
    case a11y::Role::combo_box:
      return ATK_ROLE_COMBO_BOX;
    case a11y::Role::menu:
      return ATK_ROLE_MENU;
    case a11y::Role::menu_item:
      return ATK_ROLE_MENU_ITEM;
    case a11y::Role::entry:
      return ATK_ROLE_ENTRY;
    case a11y::Role::text:
      return ATK_ROLE_TEXT;
    case a11y::Role::progress_bar:
      return ATK_ROLE_PROGRESS_BAR;
  }
  return ATK_ROLE_UNKNOWN;
}

// One state of the model may stand for several in ATK: `enabled` gives both ENABLED and SENSITIVE.
// The state set and the change signals both use this table, so the two cannot disagree.
std::vector<AtkStateType> atk_states(a11y::State state) {
  switch (state) {
    case a11y::focusable:
      return {ATK_STATE_FOCUSABLE};
    case a11y::focused:
      return {ATK_STATE_FOCUSED};
    case a11y::enabled:
      return {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE};
    case a11y::checked:
      return {ATK_STATE_CHECKED};
    case a11y::read_only:
      return {ATK_STATE_READ_ONLY};
    case a11y::editable:
      return {ATK_STATE_EDITABLE};
    case a11y::visible:
      return {ATK_STATE_VISIBLE};
    case a11y::showing:
      return {ATK_STATE_SHOWING};
    case a11y::single_line:
      return {ATK_STATE_SINGLE_LINE};
    case a11y::multi_line:
      return {ATK_STATE_MULTI_LINE};
    case a11y::selectable:
      return {ATK_STATE_SELECTABLE};
    case a11y::selected:
      return {ATK_STATE_SELECTED};
    case a11y::active:
      return {ATK_STATE_ACTIVE};
    case a11y::modal:
      return {ATK_STATE_MODAL};
    case a11y::expandable:
      return {ATK_STATE_EXPANDABLE};
    case a11y::expanded:
      return {ATK_STATE_EXPANDED};
  }
  return {};
}

// A string that the object keeps until the next call, as ATK's getters want.
const gchar* kept(gchar*& slot, const std::string& value) {
  // Frees the string returned by the last call for the same slot, so a caller that needs the old
  // value must have copied it. On the first call the slot is null, which g_free accepts.
  g_free(slot);
  slot = g_strdup(value.c_str());
  return slot;
}

// ATK's own object class, to which object_finalize() chains up. It is set once, in the class init
// of the base type.
gpointer base_parent_class = nullptr;

void object_finalize(GObject* object) {
  g_free(self_of(object)->name);
  g_free(self_of(object)->description);
  // The parent's finalize goes last, since it releases the instance that holds the strings freed
  // above.
  G_OBJECT_CLASS(base_parent_class)->finalize(object);
}

const gchar* object_name(AtkObject* object) {
  return alive(object) ? kept(self_of(object)->name, model->name(node_of(object))) : "";
}

const gchar* object_description(AtkObject* object) {
  return alive(object) ? kept(self_of(object)->description, model->description(node_of(object)))
                       : "";
}

AtkRole object_role(AtkObject* object) {
  return atk_role(self_of(object)->role);
}

gint object_n_children(AtkObject* object) {
  return alive(object) ? static_cast<gint>(model->children(node_of(object)).size()) : 0;
}

// ATK's ref_child hands the caller a reference of its own, hence the g_object_ref. object_parent()
// returns a borrowed pointer, because get_parent passes no ownership.
AtkObject* object_ref_child(AtkObject* object, gint index) {
  if (!alive(object)) {
    return nullptr;
  }
  const std::vector<a11y::Node> children = model->children(node_of(object));
  if (index < 0 || index >= static_cast<gint>(children.size())) {
    return nullptr;
  }
  return ATK_OBJECT(g_object_ref(object_for(children[index])));
}

AtkObject* object_parent(AtkObject* object) {
  if (!alive(object)) {
    return nullptr;
  }
  const a11y::Node parent = model->parent(node_of(object));
  return parent == a11y::NO_NODE ? nullptr : object_for(parent);
}

gint object_index_in_parent(AtkObject* object) {
  if (!alive(object)) {
    return -1;
  }
  const a11y::Node parent = model->parent(node_of(object));
  if (parent == a11y::NO_NODE) {
    return -1;
  }
  // The index is the place in the model's list of children, the same list that object_ref_child()
  // indexes, so the two calls agree with each other.
  const std::vector<a11y::Node> siblings = model->children(parent);
  auto found = std::find(siblings.begin(), siblings.end(), node_of(object));
  return found == siblings.end() ? -1 : static_cast<gint>(found - siblings.begin());
}

// Returns a new set that the caller owns. For a dead object it holds DEFUNCT alone, which tells a
// client to drop the object.
AtkStateSet* object_state_set(AtkObject* object) {
  AtkStateSet* set = atk_state_set_new();
  if (!alive(object)) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  const std::uint32_t states = model->states(node_of(object));
  // The model gives its states as a bit mask. Each bit that is set is turned into one or more ATK
  // states through atk_states().
  for (a11y::State state : a11y::ALL_STATES) {
    if (states & state) {
      for (AtkStateType type : atk_states(state)) {
        atk_state_set_add_state(set, type);
      }
    }
  }
  // The model has only `checked`. That the box can be checked at all follows from the role, so an
  // unchecked box is still reported as CHECKABLE.
  const a11y::Role role = self_of(object)->role;
  if (role == a11y::Role::check_box || role == a11y::Role::radio_button) {
    atk_state_set_add_state(set, ATK_STATE_CHECKABLE);
  }
  return set;
}

// Builds a list that the caller frees along with its strings, so all of it comes from GLib's
// allocator. A null set is the valid empty list, and g_slist_append starts a new list from it.
AtkAttributeSet* object_attributes(AtkObject* object) {
  AtkAttributeSet* set = nullptr;
  if (!alive(object)) {
    return set;
  }
  for (const auto& [name, value] : model->attributes(node_of(object))) {
    auto* attribute = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
    attribute->name = g_strdup(name.c_str());
    attribute->value = g_strdup(value.c_str());
    set = g_slist_append(set, attribute);
  }
  return set;
}

void object_class_init(gpointer klass, gpointer) {
  // This runs for the base type only, because the derived types register no class init and inherit
  // these methods. Were it to run for a derived type as well, base_parent_class would become the
  // base class here and object_finalize() would call itself without end.
  base_parent_class = g_type_class_peek_parent(klass);
  G_OBJECT_CLASS(klass)->finalize = object_finalize;
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_name = object_name;
  atk->get_description = object_description;
  atk->get_role = object_role;
  atk->get_n_children = object_n_children;
  atk->ref_child = object_ref_child;
  atk->get_parent = object_parent;
  atk->get_index_in_parent = object_index_in_parent;
  atk->ref_state_set = object_state_set;
  atk->get_attributes = object_attributes;
}

// --- AtkComponent ---

void component_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                       AtkCoordType coords) {
  a11y::Box box;
  if (alive(component)) {
    box = model->box(node_of(component));
    if (coords != ATK_XY_SCREEN) {
      // From the window's corner (the parent's, for ATK_XY_PARENT, is left
      // the same: the tree's containers are the windows).
      a11y::Node window = node_of(component);
      // Climbs until the parent is the application, which makes `window` the top-level window
      // around the node. A box at (130, 240) in a window whose corner is at (100, 200) comes out
      // as (30, 40).
      while (window != a11y::NO_NODE && model->parent(window) != a11y::APPLICATION) {
        window = model->parent(window);
      }
      if (window != a11y::NO_NODE && window != node_of(component)) {
        const a11y::Box corner = model->box(window);
        box.x -= corner.x;
        box.y -= corner.y;
      }
    }
  }
  *x = box.x;
  *y = box.y;
  *width = box.width;
  *height = box.height;
}

// Finds the innermost object at the point by going down through the children; the first child that
// contains the point wins. Null means that no child does, and the caller's own level then answers
// with itself.
AtkObject* component_at_point(AtkComponent* component, gint x, gint y, AtkCoordType coords) {
  if (!alive(component)) {
    return nullptr;
  }
  for (a11y::Node child : model->children(node_of(component))) {
    AtkObject* object = object_for(child);
    gint cx, cy, cw, ch;
    component_extents(ATK_COMPONENT(object), &cx, &cy, &cw, &ch, coords);
    // Left and top edges are inside, right and bottom edges outside: a child at x 10 with width 20
    // takes 10 to 29, so neighbours that touch do not both claim a point.
    if (x >= cx && y >= cy && x < cx + cw && y < cy + ch) {
      // The inner call has already added the reference that the caller will own, so its result is
      // passed on without another.
      if (AtkObject* inner = component_at_point(ATK_COMPONENT(object), x, y, coords)) {
        return inner;
      }
      return ATK_OBJECT(g_object_ref(object));
    }
  }
  return nullptr;
}

gboolean component_grab_focus(AtkComponent* component) {
  return alive(component) && model->grab_focus(node_of(component));
}

void component_init(gpointer iface, gpointer) {
  auto* component = static_cast<AtkComponentIface*>(iface);
  component->get_extents = component_extents;
  component->ref_accessible_at_point = component_at_point;
  component->grab_focus = component_grab_focus;
}

// --- AtkAction ---

gint action_count(AtkAction* action) {
  return alive(action) ? static_cast<gint>(model->actions(node_of(action)).size()) : 0;
}

const gchar* action_name(AtkAction* action, gint index) {
  if (!alive(action)) {
    return nullptr;
  }
  const std::vector<std::string> names = model->actions(node_of(action));
  if (index < 0 || index >= static_cast<gint>(names.size())) {
    return nullptr;
  }
  // The names are a local copy that dies on return, while ATK expects a string it need not free.
  // Interning gives one that lasts as long as the process, and the same name is stored only once.
  return g_intern_string(names[index].c_str());
}

gboolean action_do(AtkAction* action, gint index) {
  return alive(action) && model->act(node_of(action), index);
}

void action_init(gpointer iface, gpointer) {
  auto* action = static_cast<AtkActionIface*>(iface);
  action->get_n_actions = action_count;
  action->get_name = action_name;
  // The name doubles as the localized name; there is no separate translation.
  action->get_localized_name = action_name;
  action->do_action = action_do;
}

// --- AtkText ---

std::string text_of(gpointer object) {
  // Gives an empty string for a dead object, so the text functions built on it need no check of
  // their own.
  return alive(object) ? model->text(node_of(object)) : std::string();
}

gint length_of(const std::string& text) {
  // ATK counts characters and the model's strings are UTF-8 bytes: "é" has length 1 here, though
  // it takes two bytes.
  return static_cast<gint>(g_utf8_strlen(text.c_str(), -1));
}

// Characters `start` to `end` of `text`; an end of -1 or past the end is the end.
gchar* slice(const std::string& text, gint start, gint end) {
  const gint length = length_of(text);
  if (end < 0 || end > length) {
    end = length;
  }
  // Clamped after `end` is settled, so the range can never be reversed. For "hello", 3 to -1 gives
  // "lo", while 9 to 2 becomes 2 to 2 and gives an empty string. The result is newly allocated and
  // the caller frees it.
  start = std::clamp(start, 0, end);
  return g_utf8_substring(text.c_str(), start, end);
}

gchar* text_get(AtkText* object, gint start, gint end) {
  return slice(text_of(object), start, end);
}

gint text_count(AtkText* object) {
  return length_of(text_of(object));
}

gint text_caret(AtkText* object) {
  // A negative caret from the model is reported as offset 0.
  return alive(object) ? std::max(0, model->caret(node_of(object))) : 0;
}

gboolean text_set_caret(AtkText* object, gint offset) {
  return alive(object) && model->set_caret(node_of(object), offset);
}

gunichar text_character(AtkText* object, gint offset) {
  const std::string text = text_of(object);
  if (offset < 0 || offset >= length_of(text)) {
    return 0;
  }
  // The offset is in characters and has to be walked to its byte position before the character can
  // be decoded. The bounds check above keeps that walk inside the string.
  return g_utf8_get_char(g_utf8_offset_to_pointer(text.c_str(), offset));
}

// The span of the character, word, sentence, line or paragraph at `offset`,
// as [start, end) in characters. A line ends after its newline; sentences
// and paragraphs are taken as lines.
std::pair<gint, gint> span_at(const std::u32string& text, gint offset,
                              AtkTextGranularity granularity) {
  const gint length = static_cast<gint>(text.size());
  // An offset at the very end is allowed and gives an empty character or word span there; offsets
  // outside the text are pulled to its nearest end.
  offset = std::clamp(offset, 0, length);
  if (granularity == ATK_TEXT_GRANULARITY_CHAR) {
    return {offset, std::min(offset + 1, length)};
  }
  if (granularity == ATK_TEXT_GRANULARITY_WORD) {
    // The test against `length` comes first, so asking about the position just past the text is
    // false and reads nothing.
    auto is_word = [&](gint at) { return at < length && g_unichar_isalnum(text[at]); };
    gint start = offset;
    gint end = offset;
    // In "ab cd", offset 1 walks back to 0 and on to 2, and the loop further down adds the space,
    // which gives [0, 3). Offset 2, the space itself, gives [2, 3).
    if (is_word(offset)) {
      while (start > 0 && is_word(start - 1)) {
        --start;
      }
      while (is_word(end)) {
        ++end;
      }
    } else {
      // Between words: the gap up to the next word.
      while (end < length && !is_word(end)) {
        ++end;
      }
    }
    // A word runs on to the next word's start, as ATK's words do.
    while (end < length && !is_word(end)) {
      ++end;
    }
    return {start, end};
  }
  // In "ab\ncd", offset 2 is the newline and belongs to the line it ends, giving [0, 3). Offset 3
  // starts the next line and gives [3, 5), as there is no final newline to take in.
  gint start = offset;
  while (start > 0 && text[start - 1] != U'\n') {
    --start;
  }
  gint end = offset;
  while (end < length && text[end] != U'\n') {
    ++end;
  }
  if (end < length) {
    ++end;
  }
  return {start, end};
}

// One element for each character, so that span_at() can index by ATK's character offsets directly.
// In UTF-8 each step would have to be counted from the start.
std::u32string wide(const std::string& text) {
  glong count = 0;
  gunichar* chars = g_utf8_to_ucs4_fast(text.c_str(), -1, &count);
  std::u32string result(reinterpret_cast<char32_t*>(chars), static_cast<std::size_t>(count));
  g_free(chars);
  return result;
}

gchar* text_string_at(AtkText* object, gint offset, AtkTextGranularity granularity, gint* start,
                      gint* end) {
  const std::string text = text_of(object);
  // The span is found in the wide copy and cut from the UTF-8 text. Both count in characters, so
  // the numbers carry over unchanged.
  const auto [from, to] = span_at(wide(text), offset, granularity);
  *start = from;
  *end = to;
  return slice(text, from, to);
}

// Maps the older boundary types to granularities, so that the older calls share span_at() with
// text_string_at(). The START and END kinds of a boundary are treated alike.
AtkTextGranularity granularity_of(AtkTextBoundary boundary) {
  switch (boundary) {
    case ATK_TEXT_BOUNDARY_CHAR:
      return ATK_TEXT_GRANULARITY_CHAR;
    case ATK_TEXT_BOUNDARY_WORD_START:
    case ATK_TEXT_BOUNDARY_WORD_END:
      return ATK_TEXT_GRANULARITY_WORD;
    case ATK_TEXT_BOUNDARY_SENTENCE_START:
    case ATK_TEXT_BOUNDARY_SENTENCE_END:
      return ATK_TEXT_GRANULARITY_SENTENCE;
    default:
      return ATK_TEXT_GRANULARITY_LINE;
  }
}

gchar* text_at(AtkText* object, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
  return text_string_at(object, offset, granularity_of(boundary), start, end);
}

gchar* text_before(AtkText* object, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
  const std::string text = text_of(object);
  const std::u32string chars = wide(text);
  const auto here = span_at(chars, offset, granularity_of(boundary));
  // The span at the offset already begins the text, so nothing comes before it: the answer is an
  // empty string at 0.
  if (here.first == 0) {
    *start = *end = 0;
    return g_strdup("");
  }
  // The character just before the current span lies in the one wanted. By lines in "ab\ncd",
  // offset 4 is in [3, 5), so the span at 2 is taken: [0, 3), or "ab\n".
  const auto [from, to] = span_at(chars, here.first - 1, granularity_of(boundary));
  *start = from;
  *end = to;
  return slice(text, from, to);
}

gchar* text_after(AtkText* object, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
  const std::string text = text_of(object);
  const std::u32string chars = wide(text);
  const auto here = span_at(chars, offset, granularity_of(boundary));
  // The current span reaches the end of the text, so the answer is an empty string placed there.
  if (here.second >= static_cast<gint>(chars.size())) {
    *start = *end = static_cast<gint>(chars.size());
    return g_strdup("");
  }
  // Spans are half open, so the end of this one is the first character of the next. By lines in
  // "ab\ncd", offset 0 ends at 3 and the span at 3 is "cd".
  const auto [from, to] = span_at(chars, here.second, granularity_of(boundary));
  *start = from;
  *end = to;
  return slice(text, from, to);
}

// Selected text is not reported: the count is always 0, and text_selection() answers null for
// whatever index it is given, to match.
gint text_selections(AtkText*) {
  return 0;
}

gchar* text_selection(AtkText*, gint, gint* start, gint* end) {
  *start = *end = 0;
  return nullptr;
}

void text_init(gpointer iface, gpointer) {
  auto* text = static_cast<AtkTextIface*>(iface);
  text->get_text = text_get;
  text->get_character_count = text_count;
  text->get_caret_offset = text_caret;
  text->set_caret_offset = text_set_caret;
  text->get_character_at_offset = text_character;
  text->get_string_at_offset = text_string_at;
  text->get_text_at_offset = text_at;
  text->get_text_before_offset = text_before;
  text->get_text_after_offset = text_after;
  text->get_n_selections = text_selections;
  text->get_selection = text_selection;
}

// --- AtkEditableText ---

void editable_set(AtkEditableText* object, const gchar* text) {
  if (alive(object)) {
    model->set_text(node_of(object), text ? text : "");
  }
}

void editable_insert(AtkEditableText* object, const gchar* text, gint length, gint* position) {
  const std::string now = text_of(object);
  const gint at = std::clamp(*position, 0, length_of(now));
  // `position` counts characters but `length` counts bytes, as ATK defines them. The place is
  // therefore turned into a byte pointer here, while the new text is cut by bytes below.
  const gchar* split = g_utf8_offset_to_pointer(now.c_str(), at);
  const std::string added(text, length < 0 ? std::strlen(text) : static_cast<std::size_t>(length));
  // The model only takes a whole text, so the new one is put together and set in one go. Inserting
  // "l" at 2 in "héo" sets "hélo" and moves the position to 3, just after the insertion.
  editable_set(object, (std::string(now.c_str(), split) + added + std::string(split)).c_str());
  *position = at + length_of(added);
}

void editable_delete(AtkEditableText* object, gint start, gint end) {
  const std::string now = text_of(object);
  gchar* before = slice(now, 0, start);
  // Taking the larger of the two keeps a reversed range from repeating text: with `end` before
  // `start` nothing is removed. For "hello", 1 to 3 joins "h" and "lo".
  gchar* after = slice(now, std::max(start, end), -1);
  editable_set(object, (std::string(before) + after).c_str());
  g_free(before);
  g_free(after);
}

void editable_init(gpointer iface, gpointer) {
  auto* editable = static_cast<AtkEditableTextIface*>(iface);
  editable->set_text_contents = editable_set;
  editable->insert_text = editable_insert;
  editable->delete_text = editable_delete;
}

// --- AtkValue ---

a11y::Range range_of(gpointer object) {
  // A dead object and a node without a range both give a default Range, so the value callbacks
  // always have something to report.
  if (!alive(object)) {
    return {};
  }
  return model->range(node_of(object)).value_or(a11y::Range{});
}

void value_and_text(AtkValue* object, gdouble* value, gchar** text) {
  const a11y::Range range = range_of(object);
  *value = range.value;
  // The caller may pass null when it wants the number only. A string that is given out becomes the
  // caller's to free.
  if (text) {
    *text = g_strdup(range.text.c_str());
  }
}

AtkRange* value_range(AtkValue* object) {
  const a11y::Range range = range_of(object);
  return atk_range_new(range.minimum, range.maximum, nullptr);
}

void value_current(AtkValue* object, GValue* value) {
  // g_value_init expects a zeroed GValue; the callbacks for minimum and maximum rely on the same.
  g_value_init(value, G_TYPE_DOUBLE);
  g_value_set_double(value, range_of(object).value);
}

void value_minimum(AtkValue* object, GValue* value) {
  g_value_init(value, G_TYPE_DOUBLE);
  g_value_set_double(value, range_of(object).minimum);
}

void value_maximum(AtkValue* object, GValue* value) {
  g_value_init(value, G_TYPE_DOUBLE);
  g_value_set_double(value, range_of(object).maximum);
}

void value_init(gpointer iface, gpointer) {
  auto* value = static_cast<AtkValueIface*>(iface);
  value->get_value_and_text = value_and_text;
  value->get_range = value_range;
  // Older clients of ATK still ask through these three calls, which ATK has deprecated, so they
  // are filled in beside the newer pair with the warnings silenced.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  value->get_current_value = value_current;
  value->get_minimum_value = value_minimum;
  value->get_maximum_value = value_maximum;
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// --- AtkImage ---

const gchar* image_description(AtkImage* image) {
  // Shares the description slot with object_description(), so a call to either one frees the
  // string that the other returned.
  return object_description(ATK_OBJECT(image));
}

void image_size(AtkImage* image, gint* width, gint* height) {
  const a11y::Box box = alive(image) ? model->box(node_of(image)) : a11y::Box{};
  *width = box.width;
  *height = box.height;
}

void image_position(AtkImage* image, gint* x, gint* y, AtkCoordType coords) {
  gint width, height;
  // Uses the component's extents so that both interfaces give the same position; the size is
  // thrown away.
  component_extents(ATK_COMPONENT(image), x, y, &width, &height, coords);
}

void image_init(gpointer iface, gpointer) {
  auto* image = static_cast<AtkImageIface*>(iface);
  image->get_image_description = image_description;
  image->get_image_size = image_size;
  image->get_image_position = image_position;
}

// --- AtkSelection: a combo box's choice among its list's items ---

std::vector<a11y::Node> choices_of(gpointer object) {
  if (!alive(object)) {
    return {};
  }
  // The combo box's first child is taken as its list, and that list's children are the choices.
  // The indexes in selection_add() and selection_is_selected() count along this order.
  const std::vector<a11y::Node> lists = model->children(node_of(object));
  return lists.empty() ? std::vector<a11y::Node>{} : model->children(lists.front());
}

// Stops at the first choice marked as selected. At most one is ever reported, which is why the
// count is 0 or 1.
a11y::Node chosen_of(gpointer object) {
  for (a11y::Node choice : choices_of(object)) {
    if (model->states(choice) & a11y::selected) {
      return choice;
    }
  }
  return a11y::NO_NODE;
}

gboolean selection_add(AtkSelection* selection, gint index) {
  const std::vector<a11y::Node> choices = choices_of(selection);
  // Choosing an item means running its first action, just as a client would through the item's own
  // action interface.
  return index >= 0 && index < static_cast<gint>(choices.size()) && model->act(choices[index], 0);
}

AtkObject* selection_ref(AtkSelection* selection, gint index) {
  const a11y::Node chosen = chosen_of(selection);
  // Here the index counts among the selected items, not among the choices. With at most one
  // selected, only 0 can be valid.
  if (index != 0 || chosen == a11y::NO_NODE) {
    return nullptr;
  }
  return ATK_OBJECT(g_object_ref(object_for(chosen)));
}

gint selection_count(AtkSelection* selection) {
  return chosen_of(selection) == a11y::NO_NODE ? 0 : 1;
}

gboolean selection_is_selected(AtkSelection* selection, gint index) {
  const std::vector<a11y::Node> choices = choices_of(selection);
  return index >= 0 && index < static_cast<gint>(choices.size()) &&
         (model->states(choices[index]) & a11y::selected);
}

void selection_init(gpointer iface, gpointer) {
  auto* selection = static_cast<AtkSelectionIface*>(iface);
  selection->add_selection = selection_add;
  selection->ref_selection = selection_ref;
  selection->get_selection_count = selection_count;
  selection->is_child_selected = selection_is_selected;
}

// --- the types: one for each set of interfaces ---

enum Interfaces : unsigned {
  TEXT = 1,
  EDITABLE = 2,
  ACTION = 4,
  VALUE = 8,
  IMAGE = 16,
  WINDOW = 32,
  SELECTION = 64,
};

unsigned interfaces_of(a11y::Role role) {
  switch (role) {
    case a11y::Role::frame:
    case a11y::Role::dialog:
    case a11y::Role::alert:
      return WINDOW;
    case a11y::Role::label:
    case a11y::Role::status_bar:
    case a11y::Role::text:
      return TEXT;
    case a11y::Role::image:
      return IMAGE;
    case a11y::Role::push_button:
    case a11y::Role::check_box:
    case a11y::Role::radio_button:
    case a11y::Role::menu_item:
      return ACTION;
    case a11y::Role::combo_box:
      // A combo box offers its current text to read but not to edit: EDITABLE is given to entries
      // alone.
      return ACTION | TEXT | SELECTION;
    case a11y::Role::entry:
      return TEXT | EDITABLE;
    case a11y::Role::progress_bar:
      return VALUE;
    // The application and menus need nothing beyond the component interface of the base type.
    default:
      return 0;
  }
}

GType base_type() {
  // GObject refuses a second registration under the same name, so the type is made once, on first
  // use, and kept.
  static GType type = [] {
    GTypeInfo info{};
    info.class_size = sizeof(AccessibleClass);
    info.class_init = object_class_init;
    info.instance_size = sizeof(Accessible);
    const GType made =
        g_type_register_static(ATK_TYPE_OBJECT, "LumarikAccessible", &info, GTypeFlags(0));
    const GInterfaceInfo component{component_init, nullptr, nullptr};
    // Put on the base type so that each derived type has it too. component_at_point() casts any
    // child to AtkComponent and depends on this.
    g_type_add_interface_static(made, ATK_TYPE_COMPONENT, &component);
    return made;
  }();
  return type;
}

GType type_for(unsigned interfaces) {
  static std::map<unsigned, GType> types;
  if (interfaces == 0) {
    return base_type();
  }
  // A set seen before must reuse its type, since its name is already registered. A combo box, for
  // instance, has 4 + 1 + 64 = 69, and 69 is the suffix of its type's name.
  if (auto found = types.find(interfaces); found != types.end()) {
    return found->second;
  }
  GTypeInfo info{};
  info.class_size = sizeof(AccessibleClass);
  // The same instance size as the base type, with nothing added, so self_of() holds for objects of
  // these types as well.
  info.instance_size = sizeof(Accessible);
  const std::string name = "LumarikAccessible" + std::to_string(interfaces);
  const GType type = g_type_register_static(base_type(), name.c_str(), &info, GTypeFlags(0));
  struct Part {
    unsigned bit;
    GType iface;
    GInterfaceInitFunc init;
  };
  const Part parts[] = {{TEXT, ATK_TYPE_TEXT, text_init},
                        {EDITABLE, ATK_TYPE_EDITABLE_TEXT, editable_init},
                        {ACTION, ATK_TYPE_ACTION, action_init},
                        {VALUE, ATK_TYPE_VALUE, value_init},
                        {IMAGE, ATK_TYPE_IMAGE, image_init},
                        {WINDOW, ATK_TYPE_WINDOW, nullptr},
                        {SELECTION, ATK_TYPE_SELECTION, selection_init}};
  for (const Part& part : parts) {
    if (interfaces & part.bit) {
      const GInterfaceInfo iface{part.init, nullptr, nullptr};
      g_type_add_interface_static(type, part.iface, &iface);
    }
  }
  types.emplace(interfaces, type);
  return type;
}

// The objects made so far, each held until its node is gone.
std::map<a11y::Node, AtkObject*> objects;

AtkObject* object_for(a11y::Node node) {
  if (auto found = objects.find(node); found != objects.end()) {
    return found->second;
  }
  // An object's interfaces are fixed by its GType, so the role must be known before it is made and
  // is not looked up again for the object's lifetime.
  const a11y::Role role = model->role(node);
  auto* object = static_cast<Accessible*>(g_object_new(type_for(interfaces_of(role)), nullptr));
  object->node = node;
  object->role = role;
  AtkObject* atk = ATK_OBJECT(object);
  atk->role = atk_role(role);
  // The reference from g_object_new passes to the map here, and Bridge::removed() gives it up.
  objects.emplace(node, atk);
  return atk;
}

// Looks up without making anything, for changes that matter only if a client could already have
// seen the object.
AtkObject* existing(a11y::Node node) {
  auto found = objects.find(node);
  return found == objects.end() ? nullptr : found->second;
}

// --- the toolkit's side of ATK: the root and the event listeners ---

struct Listener {
  // GLib needs both the signal and the hook number to take an emission hook off again, so both are
  // kept under the listener's id.
  guint signal;
  gulong hook;
};
std::map<guint, Listener> listeners;
// Starts at 1 because 0 is what add_global_listener() returns when it could not add a listener.
guint next_listener = 1;

// Event types come as "toolkit:type:signal", such as "Gtk:AtkText:text-insert":
// each becomes an emission hook on that signal of that type.
guint add_global_listener(GSignalEmissionHook hook, const gchar* event_type) {
  gchar** parts = g_strsplit(event_type, ":", 3);
  guint id = 0;
  // The toolkit part is not looked at. A name with fewer than three parts, a type not yet
  // registered or an unknown signal leaves the id at 0.
  if (g_strv_length(parts) == 3) {
    const GType type = g_type_from_name(parts[1]);
    const guint signal = type ? g_signal_lookup(parts[2], type) : 0;
    if (signal) {
      // The hook gets its own copy of the event name as its data, because the caller's string may
      // not last. GLib calls g_free on the copy when the hook is removed.
      const gulong added =
          g_signal_add_emission_hook(signal, 0, hook, g_strdup(event_type), g_free);
      id = next_listener++;
      listeners[id] = Listener{signal, added};
    }
  }
  g_strfreev(parts);
  return id;
}

void remove_global_listener(guint id) {
  auto found = listeners.find(id);
  if (found != listeners.end()) {
    g_signal_remove_emission_hook(found->second.signal, found->second.hook);
    listeners.erase(found);
  }
}

AtkObject* util_root() {
  // A borrowed pointer; the map keeps the root alive.
  return object_for(a11y::APPLICATION);
}

const gchar* util_toolkit_name() {
  return "Tk";
}

const gchar* util_toolkit_version() {
  return TCL_PATCH_LEVEL;
}

// --- GLib's main context, run from Tk's event loop ---

// After each turn the context is asked which descriptors it waits on and
// for how long; Tcl watches those and wakes the next turn. Nothing runs
// while nothing comes.
class Pump {
 public:
  // A turn once the current event is done.
  void soon() {
    // Many changes may come within one event. The flag joins them into a single idle call, so a
    // burst costs one turn.
    if (!idle_) {
      idle_ = true;
      Tcl_DoWhenIdle(&Pump::on_idle, this);
    }
  }

  void turn() {
    GMainContext* context = g_main_context_default();
    // Only the owner of a context may prepare, query and dispatch it. If another thread has it,
    // try again in 10 ms.
    if (!g_main_context_acquire(context)) {
      wake_in(10);
      return;
    }
    // Runs what is ready without blocking. The bound of 64 keeps a context that always has more
    // work from holding up Tk's events; what is left over is taken up by a later turn.
    for (int round = 0; round < 64 && g_main_context_iteration(context, FALSE); ++round) {
    }
    gint priority = 0;
    // From here on the steps of a GLib iteration are done by hand, leaving out the poll itself:
    // Tcl's event loop does the waiting instead.
    g_main_context_prepare(context, &priority);
    gint timeout = -1;
    gint count = 0;
    // The query returns how many descriptors there are even when the array is too small. With room
    // for 8 and an answer of 11, the array grows to 11 and the query is made again.
    while ((count = g_main_context_query(context, priority, &timeout, fds_.data(),
                                         static_cast<gint>(fds_.size()))) >
           static_cast<gint>(fds_.size())) {
      fds_.resize(static_cast<std::size_t>(count));
    }
    for (gint i = 0; i < count; ++i) {
      // No poll has filled these in, so they are cleared; otherwise the check below would read
      // results left from an earlier turn.
      fds_[i].revents = 0;
    }
    // Some sources can be ready without any descriptor, such as a timeout that has just run out.
    // They are dispatched at once, and the zero timeout asks for another turn, since the list just
    // queried may be out of date.
    if (g_main_context_check(context, priority, fds_.data(), count)) {
      g_main_context_dispatch(context);
      timeout = 0;
    }
    g_main_context_release(context);
    watch(count);
    // Zero means there is more to do now, a positive value is the time until the next timed
    // source, and -1 means that only a descriptor can bring more work, so no timer is set.
    if (timeout == 0) {
      soon();
    } else if (timeout > 0) {
      wake_in(timeout);
    }
  }

 private:
  void watch(gint count) {
    std::set<int> now;
    for (gint i = 0; i < count; ++i) {
      int mask = 0;
      if (fds_[i].events & (G_IO_IN | G_IO_PRI)) {
        mask |= TCL_READABLE;
      }
      if (fds_[i].events & G_IO_OUT) {
        mask |= TCL_WRITABLE;
      }
      if (fds_[i].events & (G_IO_ERR | G_IO_HUP)) {
        mask |= TCL_EXCEPTION;
      }
      now.insert(fds_[i].fd);
      // Tcl replaces an existing handler for the same descriptor, so one that is already watched
      // simply gets its new mask.
      Tcl_CreateFileHandler(fds_[i].fd, mask, &Pump::on_ready, this);
    }
    // Descriptors that GLib no longer waits on must be dropped, or Tcl would go on watching
    // numbers that may since have been closed or reused.
    for (int fd : watched_) {
      if (!now.count(fd)) {
        Tcl_DeleteFileHandler(fd);
      }
    }
    watched_ = std::move(now);
  }
  void wake_in(int milliseconds) {
    // At most one timer is pending: a newer deadline takes the place of the older one.
    if (timer_) {
      Tcl_DeleteTimerHandler(timer_);
    }
    timer_ = Tcl_CreateTimerHandler(milliseconds, &Pump::on_timer, this);
  }
  static void on_ready(ClientData data, int) { static_cast<Pump*>(data)->turn(); }
  static void on_timer(ClientData data) {
    auto* pump = static_cast<Pump*>(data);
    // The token is spent once the timer has fired, so it is forgotten before turn(), which may set
    // a new one through wake_in().
    pump->timer_ = nullptr;
    pump->turn();
  }
  static void on_idle(ClientData data) {
    auto* pump = static_cast<Pump*>(data);
    // Cleared before the turn, so that a soon() called during it books another. Cleared
    // afterwards, that request would be lost.
    pump->idle_ = false;
    pump->turn();
  }

  // Kept between turns to save allocating each time. It starts with room for 8 and only grows, so
  // its size may exceed the count in use.
  std::vector<GPollFD> fds_ = std::vector<GPollFD>(8);
  std::set<int> watched_;
  Tcl_TimerToken timer_ = nullptr;
  bool idle_ = false;
};

// Tcl's handlers hold this object's address, so it has to have static lifetime and must not move.
Pump pump;

// --- the model's changes as ATK's signals ---

class Bridge final : public a11y::Observer {
 public:
  void added(a11y::Node parent, a11y::Node child) override {
    AtkObject* object = object_for(child);
    const std::vector<a11y::Node> siblings = model->children(parent);
    // The model must already list the child under its parent when this is called, as the index
    // sent to clients is taken from that list.
    const auto at = std::find(siblings.begin(), siblings.end(), child) - siblings.begin();
    g_signal_emit_by_name(object_for(parent), "children-changed::add", static_cast<guint>(at),
                          object);
    soon();
  }

  void removed(a11y::Node parent, a11y::Node child) override {
    AtkObject* object = existing(child);
    // An object that was never made was never seen by a client, so there is nothing to announce.
    if (!object) {
      return;
    }
    // Taken out of the map before the signals go out, so a lookup made by a listener no longer
    // finds it. The map's reference is now held by this function and keeps the object valid until
    // the unref at the end.
    objects.erase(child);
    // The "destroy" signal exists only on types with the window interface; emitting it on others
    // would be an error in GLib.
    if (ATK_IS_WINDOW(object)) {
      g_signal_emit_by_name(object, "destroy");
    }
    atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
    // A parent that no client has seen is not made just for this. The index is sent as -1, because
    // the child's place is not worked out here; the object itself tells which one went.
    if (AtkObject* holder = existing(parent)) {
      g_signal_emit_by_name(holder, "children-changed::remove", -1, object);
    }
    // Last, as this may free the object. If a client still holds a reference it lives on as a dead
    // object, for which alive() is false.
    g_object_unref(object);
    soon();
  }

  void focus_moved(a11y::Node from, a11y::Node to) override {
    // The loss of focus is told only for an object that already exists, while the widget gaining
    // focus gets one made, since clients will want to read it.
    if (AtkObject* was = from == a11y::NO_NODE ? nullptr : existing(from)) {
      atk_object_notify_state_change(was, ATK_STATE_FOCUSED, FALSE);
    }
    if (to != a11y::NO_NODE) {
      AtkObject* now = object_for(to);
      atk_object_notify_state_change(now, ATK_STATE_FOCUSED, TRUE);
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      atk_focus_tracker_notify(now);
      G_GNUC_END_IGNORE_DEPRECATIONS
    }
    soon();
  }

  void name_changed(a11y::Node node) override {
    g_object_notify(G_OBJECT(object_for(node)), "accessible-name");
    soon();
  }

  void description_changed(a11y::Node node) override {
    g_object_notify(G_OBJECT(object_for(node)), "accessible-description");
    soon();
  }

  void state_changed(a11y::Node node, a11y::State state, bool on) override {
    AtkObject* object = object_for(node);
    // One change in the model may send several notices: turning `enabled` off reports both ENABLED
    // and SENSITIVE as false.
    for (AtkStateType type : atk_states(state)) {
      atk_object_notify_state_change(object, type, on);
    }
    soon();
  }

  void value_changed(a11y::Node node) override {
    AtkObject* object = object_for(node);
    g_object_notify(G_OBJECT(object), "accessible-value");
    // The signal is missing from older releases of ATK, and the lookup then gives 0. The property
    // notice above goes out in either case.
    if (g_signal_lookup("value-changed", ATK_TYPE_VALUE)) {
      const a11y::Range range = range_of(object);
      g_signal_emit_by_name(object, "value-changed", range.value, range.text.c_str());
    }
    soon();
  }

  void text_changed(a11y::Node node, int at, const std::string& removed,
                    const std::string& inserted) override {
    AtkObject* object = object_for(node);
    // The removal goes first and both use the same offset, so a client can replay them in order.
    // Replacing "cat" with "dog" at 4 sends a removal of 3 characters at 4, then an insertion of 3
    // at 4.
    if (!removed.empty()) {
      g_signal_emit_by_name(object, "text-remove", at, length_of(removed), removed.c_str());
    }
    if (!inserted.empty()) {
      g_signal_emit_by_name(object, "text-insert", at, length_of(inserted), inserted.c_str());
    }
    soon();
  }

  void caret_moved(a11y::Node node, int offset) override {
    g_signal_emit_by_name(object_for(node), "text-caret-moved", offset);
    soon();
  }

  void window_opened(a11y::Node window) override {
    // Like "destroy", this signal comes with the window interface, so the node's role must be one
    // that interfaces_of() maps to WINDOW.
    g_signal_emit_by_name(object_for(window), "create");
    soon();
  }

  void window_activated(a11y::Node window, bool active) override {
    AtkObject* object = object_for(window);
    atk_object_notify_state_change(object, ATK_STATE_ACTIVE, active);
    g_signal_emit_by_name(object, active ? "activate" : "deactivate");
    soon();
  }

  void announce(a11y::Node node, const std::string& text) override {
    // ATK's announcement, where this ATK has it; the text change has gone out already.
    if (g_signal_lookup("announcement", ATK_TYPE_OBJECT)) {
      g_signal_emit_by_name(object_for(node), "announcement", text.c_str());
      soon();
    }
  }

 private:
  // An event may leave work for the context: the next idle turn does it.
  static void soon() { pump.soon(); }
};

}  // namespace

// Attaches the bridge to `attached`, which outlives it; none when the
// accessibility bus cannot be reached.
extern "C" __attribute__((visibility("default"))) a11y::Observer* lumarik_access_attach(
    a11y::Model* attached) {
  // Set before the adaptor starts, because the adaptor may ask for the root object at once, and
  // object_for() reads the model.
  model = attached;
  // The types that the bridge names its events by must be registered
  // before it asks for them by name.
  const GType named[] = {ATK_TYPE_OBJECT,   ATK_TYPE_TEXT,      ATK_TYPE_WINDOW,
                         ATK_TYPE_VALUE,    ATK_TYPE_SELECTION, ATK_TYPE_COMPONENT,
                         ATK_TYPE_ACTION,   ATK_TYPE_IMAGE,     ATK_TYPE_EDITABLE_TEXT,
                         ATK_TYPE_DOCUMENT, ATK_TYPE_TABLE,     ATK_TYPE_HYPERTEXT};
  (void)named;
  // The class reference is kept for good, so the functions set on it stay in place. They must be
  // set before the adaptor starts, as it finds the root and adds its listeners through them.
  auto* util = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
  util->add_global_event_listener = add_global_listener;
  util->remove_global_event_listener = remove_global_listener;
  util->get_root = util_root;
  util->get_toolkit_name = util_toolkit_name;
  util->get_toolkit_version = util_toolkit_version;
  if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) {
    // Back to null, so that alive() turns false and no later callback reaches a model that the
    // bridge does not serve.
    model = nullptr;
    return nullptr;
  }
  // Books the first turn, so that work the adaptor left in GLib's context is done; from then on
  // the turns keep themselves going.
  pump.soon();
  // The bridge says nothing where no client listens: the model can follow
  // the window at once.
  attached->listen();
  // Nothing here keeps this pointer, so the observer belongs to the caller.
  return new Bridge;
}
