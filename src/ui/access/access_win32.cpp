// Windows: MSAA for the controls that Tk draws itself. Each such widget is
// a child window of the toolkit's own class, which the system can say
// nothing of; its window answers WM_GETOBJECT with an IAccessible that
// reads the model. The classic buttons and labels are the system's own
// controls and stay as they are, but for the status line and the
// thumbnail, which a plain text label would not say.
#include <windows.h>
// (after windows.h)
#include <commctrl.h>
#include <oleacc.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/windows_text.h"
#include "ui/access/access.h"

namespace a11y {
namespace {

// The system tells subclasses apart by procedure and id together, so setting and removing must
// both pass this value; with another id the removal would leave the procedure on the window.
constexpr UINT_PTR SUBCLASS_ID = 0x4C55;  // "LU"

// The length is passed, so text with a null character inside is kept whole, and empty text gives
// an allocated BSTR of length 0, not null. Whoever receives the string must free it.
BSTR bstr(const std::string& text) {
  const std::wstring wide = platform::widen(text);
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// The switch has no default, so a compiler can warn when Role gains an enumerator that has no case
// here; the return after it takes values outside the enumeration.
LONG msaa_role(Role role) {
  switch (role) {
    case Role::application:
      return ROLE_SYSTEM_APPLICATION;
    case Role::frame:
      return ROLE_SYSTEM_CLIENT;
    case Role::dialog:
      return ROLE_SYSTEM_DIALOG;
    case Role::alert:
      return ROLE_SYSTEM_ALERT;
    case Role::label:
      return ROLE_SYSTEM_STATICTEXT;
    case Role::status_bar:
      return ROLE_SYSTEM_STATUSBAR;
    case Role::image:
      return ROLE_SYSTEM_GRAPHIC;
    case Role::push_button:
      return ROLE_SYSTEM_PUSHBUTTON;
    case Role::check_box:
      return ROLE_SYSTEM_CHECKBUTTON;
    case Role::radio_button:
      return ROLE_SYSTEM_RADIOBUTTON;
    case Role::combo_box:
      return ROLE_SYSTEM_COMBOBOX;
    case Role::menu:
      return ROLE_SYSTEM_LIST;
    case Role::menu_item:
      return ROLE_SYSTEM_LISTITEM;
    case Role::entry:
    case Role::text:
      return ROLE_SYSTEM_TEXT;
    case Role::progress_bar:
      return ROLE_SYSTEM_PROGRESSBAR;
  }
  return ROLE_SYSTEM_CLIENT;
}

// MSAA names the lack of two things the model names as present: unavailable and invisible are set
// when `enabled` and `showing` are missing. For a button, focusable, enabled and showing (1 + 4 +
// 128 = 133) give just FOCUSABLE, while 0 gives UNAVAILABLE and INVISIBLE. Bits without a test
// here, such as `editable`, are dropped.
LONG msaa_states(Role role, std::uint32_t states) {
  LONG result = 0;
  if (states & focusable) {
    result |= STATE_SYSTEM_FOCUSABLE;
  }
  if (states & focused) {
    result |= STATE_SYSTEM_FOCUSED;
  }
  if (!(states & enabled)) {
    result |= STATE_SYSTEM_UNAVAILABLE;
  }
  if (states & checked) {
    result |= STATE_SYSTEM_CHECKED;
  }
  if (states & read_only) {
    result |= STATE_SYSTEM_READONLY;
  }
  if (!(states & showing)) {
    result |= STATE_SYSTEM_INVISIBLE;
  }
  if (states & selectable) {
    result |= STATE_SYSTEM_SELECTABLE;
  }
  if (states & selected) {
    result |= STATE_SYSTEM_SELECTED;
  }
  // Open and closed are separate bits in MSAA, so one of them is always set for a combo box;
  // without the test of the role, a plain button would be called collapsed.
  if (role == Role::combo_box) {
    result |= (states & expanded) ? STATE_SYSTEM_EXPANDED : STATE_SYSTEM_COLLAPSED;
  }
  if (states & modal) {
    result |= STATE_SYSTEM_ALERT_HIGH;
  }
  return result;
}

// The type is tested first because a VARIANT is a union: CHILDID_SELF is 0, so an empty or
// differently typed variant could otherwise pass by its zero bytes.
bool is_self(const VARIANT& child) {
  return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// One control's IAccessible: no children of its own; every answer is read
// from the model when asked.
class Accessible final : public IAccessible {
 public:
  Accessible(Model& model, Node node, HWND window) : model_(model), node_(node), window_(window) {}

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (!out) {
      return E_POINTER;
    }
    // IAccessible derives from IDispatch, and that from IUnknown, so one pointer serves all three
    // ids.
    if (id == IID_IUnknown || id == IID_IDispatch || id == IID_IAccessible) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local, since `references_` is gone once the object has deleted
    // itself.
    const ULONG left = --references_;
    if (left == 0) {
      delete this;
    }
    return left;
  }

  // IDispatch: the clients of MSAA call the interface itself.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    // The control's own window, as the system's objects have it.
    return CreateStdAccessibleObject(window_, OBJID_WINDOW, IID_IDispatch,
                                     reinterpret_cast<void**>(parent));
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT, IDispatch** child) override {
    *child = nullptr;
    return E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    // A client may keep this object after its widget is gone, so the model is asked about the node
    // only while it exists; after that the name is empty.
    return answer(child, name, live() ? model_.name(node_) : "");
  }
  // A range comes first, so a control that has one gives the range's own words. Otherwise entries,
  // texts and combo boxes give their text, and other roles report that they have no value. For a
  // node that is gone the result is S_FALSE with a null string.
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    if (!is_self(child)) {
      return E_INVALIDARG;
    }
    *value = nullptr;
    if (!live()) {
      return S_FALSE;
    }
    if (std::optional<Range> range = model_.range(node_)) {
      *value = bstr(range->text);
      return S_OK;
    }
    switch (model_.role(node_)) {
      case Role::entry:
      case Role::text:
      case Role::combo_box:
        *value = bstr(model_.text(node_));
        return S_OK;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    return answer(child, description, live() ? model_.description(node_) : "");
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (!is_self(child)) {
      return E_INVALIDARG;
    }
    role->vt = VT_I4;
    role->lVal = msaa_role(model_.role(node_));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (!is_self(child)) {
      return E_INVALIDARG;
    }
    state->vt = VT_I4;
    state->lVal =
        live() ? msaa_states(model_.role(node_), model_.states(node_)) : STATE_SYSTEM_UNAVAILABLE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* help) override {
    *help = nullptr;
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, long* topic) override {
    *file = nullptr;
    *topic = 0;
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* shortcut) override {
    *shortcut = nullptr;
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    // VT_EMPTY tells the client that the focus is not here; that is still a successful answer.
    if (live() && (model_.states(node_) & focused)) {
      focus->vt = VT_I4;
      focus->lVal = CHILDID_SELF;
    } else {
      focus->vt = VT_EMPTY;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    selection->vt = VT_EMPTY;
    return S_OK;
  }
  // Only the first of the model's actions is named, because accDoDefaultAction performs index 0;
  // the two must keep meaning the same action.
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    if (!is_self(child)) {
      return E_INVALIDARG;
    }
    const std::vector<std::string> actions =
        live() ? model_.actions(node_) : std::vector<std::string>{};
    *action = nullptr;
    if (actions.empty()) {
      return DISP_E_MEMBERNOTFOUND;
    }
    *action = bstr(actions.front());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    if (!is_self(child)) {
      return E_INVALIDARG;
    }
    // Taking the focus is the one flag acted on. S_FALSE covers its absence, a node that is gone
    // and a focus the model did not move.
    if ((flags & SELFLAG_TAKEFOCUS) && live() && model_.grab_focus(node_)) {
      return S_OK;
    }
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* width, long* height,
                                        VARIANT child) override {
    if (!is_self(child)) {
      return E_INVALIDARG;
    }
    const Box box = live() ? model_.box(node_) : Box{};
    *x = box.x;
    *y = box.y;
    *width = box.width;
    *height = box.height;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long, VARIANT, VARIANT* end) override {
    end->vt = VT_EMPTY;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override {
    const Box box = live() ? model_.box(node_) : Box{};
    // The right and bottom edges lie outside: with x = 10 and width = 100, 10 to 109 hit and 110
    // does not. The empty box used for a node that is gone therefore contains no point.
    if (x >= box.x && y >= box.y && x < box.x + box.width && y < box.y + box.height) {
      child->vt = VT_I4;
      child->lVal = CHILDID_SELF;
    } else {
      child->vt = VT_EMPTY;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    if (!is_self(child)) {
      return E_INVALIDARG;
    }
    // S_OK means that the model accepted the action, not that it has run: `act` performs it once
    // the current event is done.
    return live() && model_.act(node_, 0) ? S_OK : DISP_E_MEMBERNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    if (!is_self(child) || !live()) {
      return E_INVALIDARG;
    }
    // A null BSTR counts as empty text and so clears the control.
    const std::string text = platform::narrow(value ? std::wstring_view(value) : L"");
    return model_.set_text(node_, text) ? S_OK : E_NOTIMPL;
  }

 private:
  // Asked anew in each call, since the widget can go away between two calls of a client.
  bool live() const { return model_.exists(node_); }
  HRESULT answer(const VARIANT& child, BSTR* out, const std::string& text) {
    if (!is_self(child)) {
      return E_INVALIDARG;
    }
    *out = bstr(text);
    return S_OK;
  }

  Model& model_;
  const Node node_;
  const HWND window_;
  // Starts at 1 for the creator, window_proc, which releases that reference once the system has
  // taken its own.
  ULONG references_ = 1;
};

// Ties the model to the windows: `serve` subclasses them and records their nodes, `window_proc`
// hands out an Accessible on request, and `tell` turns the model's changes into system events.
class Bridge final : public Observer {
 public:
  // Widgets that exist already are taken in here; later ones come through `added`.
  Bridge(Model& model, tk::Interp& interp) : model_(model), interp_(interp) { serve(APPLICATION); }

  ~Bridge() override {
    for (const auto& [window, node] : windows_) {
      // Each subclass holds a pointer to this bridge, so it must come off before the bridge is
      // gone, or the next message would reach freed memory.
      RemoveWindowSubclass(window, &Bridge::window_proc, SUBCLASS_ID);
    }
  }

  void added(Node, Node child) override { serve(child); }
  void removed(Node, Node child) override {
    // The map is keyed by window for window_proc, and a removed node can no longer be asked for
    // its widget, so the entry is searched for by its number.
    for (auto at = windows_.begin(); at != windows_.end(); ++at) {
      if (at->second == child) {
        RemoveWindowSubclass(at->first, &Bridge::window_proc, SUBCLASS_ID);
        windows_.erase(at);
        // Erasing invalidates `at`, so the loop must not go on to its increment.
        break;
      }
    }
  }
  // The system says where its focus goes: the toolkit gives its own focus
  // to the widget's window.
  void focus_moved(Node, Node) override {}
  void name_changed(Node node) override { tell(EVENT_OBJECT_NAMECHANGE, node); }
  void description_changed(Node node) override { tell(EVENT_OBJECT_DESCRIPTIONCHANGE, node); }
  void state_changed(Node node, State, bool) override { tell(EVENT_OBJECT_STATECHANGE, node); }
  void value_changed(Node node) override { tell(EVENT_OBJECT_VALUECHANGE, node); }
  void text_changed(Node node, int, const std::string&, const std::string&) override {
    // The value of a text control is its text, so an edit is told as a change of value; the client
    // reads the new text through get_accValue.
    tell(EVENT_OBJECT_VALUECHANGE, node);
  }
  void caret_moved(Node, int) override {}
  void window_opened(Node) override {}
  void window_activated(Node, bool) override {}
  void announce(Node node, const std::string&) override {
    // The event carries no text, only the window it concerns; a client has to ask that window's
    // object.
    tell(EVENT_OBJECT_LIVEREGIONCHANGED, node);
  }

 private:
  // Subclasses the windows of `node` and of what is inside it that the
  // toolkit draws.
  void serve(Node node) {
    const std::string path = model_.widget(node);
    // The main window's own object is the system's: the toolkit's frame.
    if (!path.empty() && model_.role(node) != Role::frame) {
      if (HWND window = window_of(path); window && !is_native(window, model_.role(node))) {
        if (SetWindowSubclass(window, &Bridge::window_proc, SUBCLASS_ID,
                              reinterpret_cast<DWORD_PTR>(this))) {
          // Recorded only when the subclass took hold, so the map lists just the windows that must
          // be released later.
          windows_[window] = node;
        }
      }
    }
    // Children are visited even when the node itself was passed over: the application and the
    // frame get no object here, but the controls inside them do.
    for (Node child : model_.children(node)) {
      serve(child);
    }
  }

  HWND window_of(const std::string& path) {
    try {
      const std::string id = interp_.call({"winfo", "id", path}).text();
      // The id is hexadecimal text, and base 16 accepts its prefix: "0x1a2b" gives 6699. Text that
      // is no number throws, and `serve` then skips the widget.
      return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::stoull(id, nullptr, 16)));
    } catch (const std::exception&) {
      return nullptr;
    }
  }

  // The system's own controls say what they are, but for the labels that
  // are more than text: the status line and the thumbnail.
  static bool is_native(HWND window, Role role) {
    // Zeroed, so that if the class name cannot be read the name is empty, which counts as native
    // and leaves the window alone.
    wchar_t kind[64] = {};
    GetClassNameW(window, kind, 64);
    const std::wstring_view name(kind);
    if (name == L"Static") {
      return role != Role::status_bar && role != Role::image;
    }
    // The toolkit's own class is the one to be served; a "Button", for example, is left to the
    // system.
    return name != L"TkChild";
  }

  void tell(DWORD event, Node node) {
    for (const auto& [window, served] : windows_) {
      if (served == node) {
        // The object id must match the one window_proc answers to, so that a client following the
        // event arrives at our Accessible. A node without a served window sends nothing.
        NotifyWinEvent(event, window, OBJID_CLIENT, CHILDID_SELF);
      }
    }
  }

  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                      UINT_PTR, DWORD_PTR data) {
    // OBJID_CLIENT is a negative 32-bit number, while `lparam` is 64 bits wide in a 64-bit
    // program; the cast compares the low half, however the upper half was filled.
    if (message == WM_GETOBJECT && static_cast<LONG>(lparam) == OBJID_CLIENT) {
      auto* bridge = reinterpret_cast<Bridge*>(data);
      auto found = bridge->windows_.find(window);
      if (found != bridge->windows_.end() && bridge->model_.exists(found->second)) {
        // The first client: from now on the window's changes are followed
        // and told; until then nothing watches them.
        bridge->model_.listen();
        auto* object = new Accessible(bridge->model_, found->second, window);
        const LRESULT result = LresultFromObject(IID_IAccessible, wparam, object);
        // Drops the creator's reference; from here the client's references alone keep the object
        // alive.
        object->Release();
        return result;
      }
    }
    // Other messages, and requests for a node that is gone, go on to the window's earlier
    // procedure.
    return DefSubclassProc(window, message, wparam, lparam);
  }

  Model& model_;
  tk::Interp& interp_;
  std::map<HWND, Node> windows_;
};

}  // namespace

// Must be called on the UI thread: in a single-threaded apartment, calls from other processes
// arrive through this thread's message loop, which keeps the model's rule of being asked on that
// thread only.
std::unique_ptr<Observer> connect_bridge(Model& model, tk::Interp& interp) {
  // Clients in other processes reach the objects through COM, on this thread.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  return std::make_unique<Bridge>(model, interp);
}

}  // namespace a11y
