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

#include "ui/folder_chooser.h"

namespace ui {
namespace {

constexpr const char* PORTAL = "org.freedesktop.portal.Desktop";
constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using Connection = std::unique_ptr<GDBusConnection, ObjectUnref>;

// The thread's own main context, the default for what GIO starts on it.
class ThreadContext {
 public:
  ThreadContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  ~ThreadContext() {
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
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
      gchar* escaped = g_dbus_address_escape_value(socket.c_str());
      std::string address = std::string("unix:path=") + escaped;
      g_free(escaped);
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
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
    return;
  }
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &answer->response, &results);
  const gchar** uris = nullptr;
  if (answer->response == 0 && g_variant_lookup(results, "uris", "^a&s", &uris) && uris &&
      uris[0]) {
    if (gchar* path = g_filename_from_uri(uris[0], nullptr, nullptr)) {
      answer->folder = path;
      g_free(path);
    }
  }
  g_free(uris);
  g_variant_unref(results);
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
  std::string sender = g_dbus_connection_get_unique_name(connection);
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
  return g_dbus_connection_signal_subscribe(
      connection, PORTAL, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_response, &answer, nullptr);
}

ChosenFolder ask_portal(const std::string& address, const std::string& title,
                        const std::string& start, const std::string& parent) {
  ThreadContext context;
  GError* error = nullptr;
  Connection connection(g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error));
  if (!connection) {
    g_clear_error(&error);
    return {};
  }
  static std::atomic<unsigned> requests{0};
  const std::string token = "lumarik" + std::to_string(getpid()) + "_" + std::to_string(++requests);
  Answer answer;
  std::string path = request_path(connection.get(), token);
  guint subscription = listen_for_response(connection.get(), path, answer);
  const gulong closed =
      g_signal_connect(connection.get(), "closed", G_CALLBACK(on_closed), &answer);

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "directory", g_variant_new_boolean(TRUE));
  g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
  if (!start.empty()) {
    // A path of bytes ending in a NUL, as file names are on Linux.
    g_variant_builder_add(&options, "{sv}", "current_folder",
                          g_variant_new_bytestring(start.c_str()));
  }
  const std::string window = parent.empty() ? "" : "x11:" + parent;
  GVariant* reply = g_dbus_connection_call_sync(
      connection.get(), PORTAL, PORTAL_PATH, "org.freedesktop.portal.FileChooser", "OpenFile",
      g_variant_new("(ssa{sv})", window.c_str(), title.c_str(), &options), G_VARIANT_TYPE("(o)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (!reply) {
    // No portal, or one without a file chooser: the toolkit's serves.
    g_clear_error(&error);
    g_dbus_connection_signal_unsubscribe(connection.get(), subscription);
    g_signal_handler_disconnect(connection.get(), closed);
    return {};
  }
  const gchar* handle = nullptr;
  g_variant_get(reply, "(&o)", &handle);
  if (path != handle) {
    // A portal older than the handle token names a request path of its own.
    g_dbus_connection_signal_unsubscribe(connection.get(), subscription);
    path = handle;
    subscription = listen_for_response(connection.get(), path, answer);
  }
  g_variant_unref(reply);
  const guint watch =
      g_bus_watch_name_on_connection(connection.get(), PORTAL, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                     nullptr, on_portal_gone, &answer, nullptr);
  while (!answer.done) {
    g_main_context_iteration(context.get(), TRUE);
  }
  g_bus_unwatch_name(watch);
  g_dbus_connection_signal_unsubscribe(connection.get(), subscription);
  g_signal_handler_disconnect(connection.get(), closed);
  if (answer.response == 0 && !answer.folder.empty()) {
    return {ChosenFolder::Outcome::chosen, answer.folder};
  }
  return {ChosenFolder::Outcome::cancelled, ""};
}

}  // namespace

bool ask_desktop_folder(const std::string& title, const std::string& start,
                        const std::string& parent, std::function<void(ChosenFolder)> answered) {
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
