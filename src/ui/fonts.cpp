#include "ui/fonts.h"

#include <algorithm>

namespace ui {
namespace {

tk::Obj font(const std::string& family, int points, Weight weight) {
  if (weight == Weight::bold) {
    return tk::Obj::list({family, points, "bold"});
  }
  return tk::Obj::list({family, points});
}

}  // namespace

tk::Obj Fonts::ui_font(int points, Weight weight) const {
  return font(ui, points, weight);
}
tk::Obj Fonts::mono_font(int points) const {
  return font(mono, points, Weight::normal);
}

Fonts choose_fonts(tk::Interp& interp) {
  std::vector<std::string> families = interp.call({"font", "families"}).elements();
  auto installed = [&families](const char* family) {
    return std::find(families.begin(), families.end(), family) != families.end();
  };
  auto family_of = [&interp](const char* named_font) {
    return interp.call({"font", "actual", named_font, "-family"}).text();
  };
  return Fonts{installed("Segoe UI") ? "Segoe UI" : family_of("TkDefaultFont"),
               installed("Consolas") ? "Consolas" : family_of("TkFixedFont")};
}

}  // namespace ui
