// The desktop's folder chooser on Linux: the XDG desktop portal's
// FileChooser, asked over the session bus with GIO's D-Bus client. The
// portal answers a request later, with a Response signal on a request
// object, so the whole exchange runs on a thread of its own with a main
// context of its own: the window never waits, and nothing else needs GLib's
// loop.
#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/run_time_library.h"
#include "ui/folder_chooser.h"

namespace ui {
namespace {

// GIO is loaded when Browse first asks the portal, so that the window's
// start maps none of GLib's libraries; only its headers are needed to build.
struct Gio {
  decltype(&g_bus_unwatch_name) bus_unwatch_name = nullptr;
  decltype(&g_bus_watch_name_on_connection) bus_watch_name_on_connection = nullptr;
  decltype(&g_clear_error) clear_error = nullptr;
  decltype(&g_dbus_address_escape_value) dbus_address_escape_value = nullptr;
  decltype(&g_dbus_connection_call_sync) dbus_connection_call_sync = nullptr;
  decltype(&g_dbus_connection_get_unique_name) dbus_connection_get_unique_name = nullptr;
  decltype(&g_dbus_connection_new_for_address_sync) dbus_connection_new_for_address_sync = nullptr;
  decltype(&g_dbus_connection_signal_subscribe) dbus_connection_signal_subscribe = nullptr;
  decltype(&g_dbus_connection_signal_unsubscribe) dbus_connection_signal_unsubscribe = nullptr;
  decltype(&g_filename_from_uri) filename_from_uri = nullptr;
  decltype(&g_free) free = nullptr;
  decltype(&g_main_context_iteration) main_context_iteration = nullptr;
  decltype(&g_main_context_new) main_context_new = nullptr;
  decltype(&g_main_context_pop_thread_default) main_context_pop_thread_default = nullptr;
  decltype(&g_main_context_push_thread_default) main_context_push_thread_default = nullptr;
  decltype(&g_main_context_unref) main_context_unref = nullptr;
  decltype(&g_object_unref) object_unref = nullptr;
  decltype(&g_signal_connect_data) signal_connect_data = nullptr;
  decltype(&g_signal_handler_disconnect) signal_handler_disconnect = nullptr;
  decltype(&g_variant_builder_add) variant_builder_add = nullptr;
  decltype(&g_variant_builder_init) variant_builder_init = nullptr;
  decltype(&g_variant_get) variant_get = nullptr;
  decltype(&g_variant_is_of_type) variant_is_of_type = nullptr;
  decltype(&g_variant_lookup) variant_lookup = nullptr;
  decltype(&g_variant_new) variant_new = nullptr;
  decltype(&g_variant_new_boolean) variant_new_boolean = nullptr;
  decltype(&g_variant_new_bytestring) variant_new_bytestring = nullptr;
  decltype(&g_variant_new_string) variant_new_string = nullptr;
  decltype(&g_variant_unref) variant_unref = nullptr;
  decltype(&g_variant_type_checked_) variant_type_checked_ = nullptr;
};
const Gio* gio = nullptr;

// False when the library cannot be loaded: then no portal can be asked.
// Called on the window's thread only; `gio` is set before the first thread
// that reads it starts, and never again.
bool load_gio() {
  if (gio) {
    return true;
  }
  gio = platform::functions_of<Gio>(
      "libgio-2.0.so.0", [](const platform::RunTimeLibrary& library, Gio& found) {
        // GLib's and GObject's functions are found through GIO, which needs them.
        return library.find(found.bus_unwatch_name, "g_bus_unwatch_name") &&
               library.find(found.bus_watch_name_on_connection, "g_bus_watch_name_on_connection") &&
               library.find(found.clear_error, "g_clear_error") &&
               library.find(found.dbus_address_escape_value, "g_dbus_address_escape_value") &&
               library.find(found.dbus_connection_call_sync, "g_dbus_connection_call_sync") &&
               library.find(found.dbus_connection_get_unique_name,
                            "g_dbus_connection_get_unique_name") &&
               library.find(found.dbus_connection_new_for_address_sync,
                            "g_dbus_connection_new_for_address_sync") &&
               library.find(found.dbus_connection_signal_subscribe,
                            "g_dbus_connection_signal_subscribe") &&
               library.find(found.dbus_connection_signal_unsubscribe,
                            "g_dbus_connection_signal_unsubscribe") &&
               library.find(found.filename_from_uri, "g_filename_from_uri") &&
               library.find(found.free, "g_free") &&
               library.find(found.main_context_iteration, "g_main_context_iteration") &&
               library.find(found.main_context_new, "g_main_context_new") &&
               library.find(found.main_context_pop_thread_default,
                            "g_main_context_pop_thread_default") &&
               library.find(found.main_context_push_thread_default,
                            "g_main_context_push_thread_default") &&
               library.find(found.main_context_unref, "g_main_context_unref") &&
               library.find(found.object_unref, "g_object_unref") &&
               library.find(found.signal_connect_data, "g_signal_connect_data") &&
               library.find(found.signal_handler_disconnect, "g_signal_handler_disconnect") &&
               library.find(found.variant_builder_add, "g_variant_builder_add") &&
               library.find(found.variant_builder_init, "g_variant_builder_init") &&
               library.find(found.variant_get, "g_variant_get") &&
               library.find(found.variant_is_of_type, "g_variant_is_of_type") &&
               library.find(found.variant_lookup, "g_variant_lookup") &&
               library.find(found.variant_new, "g_variant_new") &&
               library.find(found.variant_new_boolean, "g_variant_new_boolean") &&
               library.find(found.variant_new_bytestring, "g_variant_new_bytestring") &&
               library.find(found.variant_new_string, "g_variant_new_string") &&
               library.find(found.variant_unref, "g_variant_unref") &&
               library.find(found.variant_type_checked_, "g_variant_type_checked_");
      });
  return gio != nullptr;
}

constexpr const char* PORTAL = "org.freedesktop.portal.Desktop";
constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";

struct ObjectUnref {
  void operator()(gpointer object) const { gio->object_unref(object); }
};
using Connection = std::unique_ptr<GDBusConnection, ObjectUnref>;

// The thread's own main context, the default for what GIO starts on it.
class ThreadContext {
 public:
  ThreadContext() : context_(gio->main_context_new()) {
    gio->main_context_push_thread_default(context_);
  }
  ~ThreadContext() {
    gio->main_context_pop_thread_default(context_);
    gio->main_context_unref(context_);
  }
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;
  GMainContext* get() const { return context_; }

 private:
  GMainContext* context_;
};

// The session bus's address as the desktop sets it. GLib's own lookup would
// start a bus of its own where none runs, which holds no portal.
std::string session_bus_address() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
    return address;
  }
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    const std::filesystem::path socket = std::filesystem::path(runtime) / "bus";
    std::error_code error;
    if (std::filesystem::is_socket(socket, error)) {
      gchar* escaped = gio->dbus_address_escape_value(socket.c_str());
      std::string address = std::string("unix:path=") + escaped;
      gio->free(escaped);
      return address;
    }
  }
  return "";
}

// What the request's Response signal said, once it came.
struct Answer {
  bool done = false;
  guint32 response = 2;  // 0 chosen, 1 cancelled, 2 ended in another way
  std::string folder;
};

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                 GVariant* parameters, gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  if (!gio->variant_is_of_type(parameters, gio->variant_type_checked_("(ua{sv})"))) {
    return;
  }
  GVariant* results = nullptr;
  gio->variant_get(parameters, "(u@a{sv})", &answer->response, &results);
  const gchar** uris = nullptr;
  if (answer->response == 0 && gio->variant_lookup(results, "uris", "^a&s", &uris) && uris &&
      uris[0]) {
    if (gchar* path = gio->filename_from_uri(uris[0], nullptr, nullptr)) {
      answer->folder = path;
      gio->free(path);
    }
  }
  gio->free(uris);
  gio->variant_unref(results);
  answer->done = true;
}

// A bus that goes away takes the request with it, and so does a portal
// that ends without answering.
void on_closed(GDBusConnection*, gboolean, GError*, gpointer data) {
  static_cast<Answer*>(data)->done = true;
}
void on_portal_gone(GDBusConnection*, const gchar*, gpointer data) {
  static_cast<Answer*>(data)->done = true;
}

// The request's object path that the portal makes from our unique name on
// the bus and our token, known before the call so that its answer cannot
// come before we listen for it.
std::string request_path(GDBusConnection* connection, const std::string& token) {
  std::string sender = gio->dbus_connection_get_unique_name(connection);
  if (!sender.empty() && sender[0] == ':') {
    sender.erase(0, 1);
  }
  for (char& c : sender) {
    if (c == '.') {
      c = '_';
    }
  }
  return std::string(PORTAL_PATH) + "/request/" + sender + "/" + token;
}

guint listen_for_response(GDBusConnection* connection, const std::string& path, Answer& answer) {
  return gio->dbus_connection_signal_subscribe(
      connection, PORTAL, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_response, &answer, nullptr);
}

ChosenFolder ask_portal(const std::string& address, const std::string& title,
                        const std::string& start, const std::string& parent) {
  ThreadContext context;
  GError* error = nullptr;
  Connection connection(gio->dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error));
  if (!connection) {
    gio->clear_error(&error);
    return {};
  }
  static std::atomic<unsigned> requests{0};
  const std::string token = "lumarik" + std::to_string(getpid()) + "_" + std::to_string(++requests);
  Answer answer;
  std::string path = request_path(connection.get(), token);
  guint subscription = listen_for_response(connection.get(), path, answer);
  const gulong closed =
      gio->signal_connect_data(connection.get(), "closed", reinterpret_cast<GCallback>(on_closed),
                               &answer, nullptr, GConnectFlags{});

  GVariantBuilder options;
  gio->variant_builder_init(&options, gio->variant_type_checked_("a{sv}"));
  gio->variant_builder_add(&options, "{sv}", "handle_token",
                           gio->variant_new_string(token.c_str()));
  gio->variant_builder_add(&options, "{sv}", "directory", gio->variant_new_boolean(TRUE));
  gio->variant_builder_add(&options, "{sv}", "modal", gio->variant_new_boolean(TRUE));
  if (!start.empty()) {
    // A path of bytes ending in a NUL, as file names are on Linux.
    gio->variant_builder_add(&options, "{sv}", "current_folder",
                             gio->variant_new_bytestring(start.c_str()));
  }
  const std::string window = parent.empty() ? "" : "x11:" + parent;
  GVariant* reply = gio->dbus_connection_call_sync(
      connection.get(), PORTAL, PORTAL_PATH, "org.freedesktop.portal.FileChooser", "OpenFile",
      gio->variant_new("(ssa{sv})", window.c_str(), title.c_str(), &options),
      gio->variant_type_checked_("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (!reply) {
    // No portal, or one without a file chooser: the toolkit's serves.
    gio->clear_error(&error);
    gio->dbus_connection_signal_unsubscribe(connection.get(), subscription);
    gio->signal_handler_disconnect(connection.get(), closed);
    return {};
  }
  const gchar* handle = nullptr;
  gio->variant_get(reply, "(&o)", &handle);
  if (path != handle) {
    // A portal older than the handle token names a request path of its own.
    gio->dbus_connection_signal_unsubscribe(connection.get(), subscription);
    path = handle;
    subscription = listen_for_response(connection.get(), path, answer);
  }
  gio->variant_unref(reply);
  const guint watch =
      gio->bus_watch_name_on_connection(connection.get(), PORTAL, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                        nullptr, on_portal_gone, &answer, nullptr);
  while (!answer.done) {
    gio->main_context_iteration(context.get(), TRUE);
  }
  gio->bus_unwatch_name(watch);
  gio->dbus_connection_signal_unsubscribe(connection.get(), subscription);
  gio->signal_handler_disconnect(connection.get(), closed);
  if (answer.response == 0 && !answer.folder.empty()) {
    return {ChosenFolder::Outcome::chosen, answer.folder};
  }
  return {ChosenFolder::Outcome::cancelled, ""};
}

}  // namespace

bool ask_desktop_folder(const std::string& title, const std::string& start,
                        const std::string& parent, std::function<void(ChosenFolder)> answered) {
  if (!load_gio()) {
    return false;
  }
  const std::string address = session_bus_address();
  if (address.empty()) {
    return false;
  }
  std::thread([=, answered = std::move(answered)] {
    answered(ask_portal(address, title, start, parent));
  }).detach();
  return true;
}

}  // namespace ui
