/*
 * Builds Tk font descriptions as lists of family, size and optional style, sizing them through the
 * layout.
 */
#include "ui/fonts.h"

namespace ui {
namespace {

tk::Obj font(const std::string& family, int pixels, Weight weight) {
  if (weight == Weight::bold) {
    // As a list element, a family name with spaces, such as "Segoe UI", stays one word.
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

}  // namespace ui
