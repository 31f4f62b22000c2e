// Linux: the ATK bridge is a module of its own beside the program, loaded
// only where a screen reader could reach the window, so that the program
// maps none of GLib, ATK or D-Bus where none can.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <tk.h>

#include <cstdlib>
#include <cstring>

#include "app/program_folder.h"
#include "ui/access/access.h"

namespace a11y {
namespace {

// The module, in its folder beside the program file.
constexpr const char* FOLDER = "access";
constexpr const char* MODULE = "lumarik-atk.so";

bool is_set(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

// The accessibility bus's launcher puts the bus's address on the root
// window of the display it serves.
bool display_has_bus(tk::Interp& interp) {
  Tk_Window main = Tk_MainWindow(interp.raw());
  if (!main) {
    return false;
  }
  Display* display = Tk_Display(main);
  const Atom property = XInternAtom(display, "AT_SPI_BUS", True);
  if (property == None) {
    return false;
  }
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1, False,
                                        AnyPropertyType, &type, &format, &items, &left, &data);
  if (data) {
    XFree(data);
  }
  return status == Success && type != None;
}

}  // namespace

std::unique_ptr<Observer> connect_bridge(Model& model, tk::Interp& interp) {
  // The convention of the desktop's toolkits for leaving the bridge out.
  if (is_set("NO_AT_BRIDGE") && std::strcmp(std::getenv("NO_AT_BRIDGE"), "0") != 0) {
    return nullptr;
  }
  // Without the accessibility bus, or a session bus that starts it, no
  // assistive technology can reach the window.
  if (!is_set("AT_SPI_BUS_ADDRESS") && !is_set("DBUS_SESSION_BUS_ADDRESS") &&
      !display_has_bus(interp)) {
    return nullptr;
  }
  const std::filesystem::path folder = app::get_app_dir() / FOLDER;
  if (!app::companion_file(folder, MODULE)) {
    return nullptr;
  }
  void* library = dlopen((folder / MODULE).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    return nullptr;
  }
  using Attach = Observer* (*)(Model*);
  auto attach = reinterpret_cast<Attach>(dlsym(library, "lumarik_access_attach"));
  if (!attach) {
    return nullptr;
  }
  // The module stays loaded for the whole run: its types live in GLib's registry.
  return std::unique_ptr<Observer>(attach(&model));
}

}  // namespace a11y
