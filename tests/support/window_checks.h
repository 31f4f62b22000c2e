// Checks of the real window as it is shown on a screen.
#pragma once

#include <map>
#include <string>

#include "support/gui_harness.h"

namespace test_support {

// A rectangle of the screen, in pixels.
struct Area {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The contrast ratio of two colours (0xRRGGBB) as WCAG measures it, from
// 1 (the same light) to 21 (black and white).
double contrast(unsigned long a, unsigned long b);

// A colour as the toolkit reads it for `widget` ("#333", "gray20"), as 0xRRGGBB.
unsigned long colour_of(GuiHarness& gui, const std::string& widget, const std::string& colour);

// What the window measures where it has room to spare: the size of each
// widget's text, in pixels, by widget, and the progress bar's height.
struct Measures {
  std::map<std::string, int> text_pixels;
  int bar_height = 0;
};
Measures measures_of(GuiHarness& gui);

// Every text of the window (each control's, the status line's and the
// log's) is no smaller than `share` of its size in `natural` at `scale`,
// and so is the progress bar's thickness; the toolkit's dialogs, which take
// its named fonts, have text of the window's size.
void expect_readable(GuiHarness& gui, const Measures& natural, double scale, double share);

// The window's content lies inside `area`, and so does every control of
// it, the status line and at least three lines of log; no widget is
// squeezed below what it asks for, and no label's or button's text is
// wider than the widget that shows it.
void expect_window_shows_everything(GuiHarness& gui, Area area);

}  // namespace test_support
