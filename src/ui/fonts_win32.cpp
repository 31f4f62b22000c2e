#include "ui/fonts.h"

namespace ui {

// The system's fonts need no setting up before the first one is used.
void prepare_fonts() {}

Fonts choose_fonts(tk::Interp& interp) {
  // Asking which family a request resolves to is much cheaper than listing
  // every installed family.
  auto installed = [&interp](const char* family) {
    return interp.call({"font", "actual", tk::Obj::list({family, 9}), "-family"}).text() == family;
  };
  auto family_of = [&interp](const char* named_font) {
    return interp.call({"font", "actual", named_font, "-family"}).text();
  };
  return Fonts{installed("Segoe UI") ? "Segoe UI" : family_of("TkDefaultFont"),
               installed("Consolas") ? "Consolas" : family_of("TkFixedFont")};
}

}  // namespace ui
