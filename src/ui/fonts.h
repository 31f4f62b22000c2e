// The two font families of the window.
#pragma once

#include <string>

#include "ui/layout.h"
#include "ui/tk/interp.h"
#include "ui/tk/obj.h"

namespace ui {

enum class Weight { normal, bold };

struct Fonts {
  std::string ui;    // labels, buttons and fields
  std::string mono;  // the activity log

  // A font of `points` at the layout's scale, given in pixels so that it
  // follows the layout rather than the toolkit's own scaling.
  tk::Obj ui_font(const Layout& layout, int points, Weight weight = Weight::normal) const;
  tk::Obj mono_font(const Layout& layout, int points) const;
};

// Starts finding the window's fonts where that can be done while the
// toolkit starts, on a thread of its own. Called once, before the toolkit
// starts; choose_fonts then takes its answer.
void prepare_fonts();

// "Segoe UI" and "Consolas" where they are installed; elsewhere the
// families of the toolkit's own default and fixed-width fonts, which follow
// the desktop's sans-serif and monospace choices.
Fonts choose_fonts(tk::Interp& interp);

}  // namespace ui
