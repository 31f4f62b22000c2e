#include "ui/fonts.h"

namespace ui {
namespace {

tk::Obj font(const std::string& family, int pixels, Weight weight) {
  if (weight == Weight::bold) {
    return tk::Obj::list({family, pixels, "bold"});
  }
  return tk::Obj::list({family, pixels});
}

}  // namespace

tk::Obj Fonts::ui_font(const Layout& layout, int points, Weight weight) const {
  return font(ui, layout.font_pixels(points), weight);
}
tk::Obj Fonts::mono_font(const Layout& layout, int points) const {
  return font(mono, layout.font_pixels(points), Weight::normal);
}

Fonts choose_fonts(tk::Interp& interp) {
  // Asking which family a request resolves to is much cheaper than listing
  // every installed family, which fontconfig builds up font by font.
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
