// The measures of the window: every pixel size of the layout follows the
// display's scale, and a screen too small for the content makes the window
// give up space in a fixed order.
#pragma once

#include <vector>

namespace ui {

// The window's size at a scale of 1 (96 dots per inch).
inline constexpr int WINDOW_WIDTH = 640;
inline constexpr int WINDOW_HEIGHT = 680;
// The thumbnail box, empty or not: the size that a picture is fitted to.
inline constexpr int THUMB_BOX_WIDTH = 220;
inline constexpr int THUMB_BOX_HEIGHT = 124;
// The widest that the preview text ever wraps.
inline constexpr int PREVIEW_WRAP = 380;

struct Layout {
  // Pixels for each pixel at 96 dots per inch.
  double scale = 1.0;
  // The share of every vertical padding and margin that is kept.
  double vertical = 1.0;
  // Points taken from every font.
  int font_step = 0;

  // A measure of `pixels` at a scale of 1; never less than 1 for a non-zero one.
  int px(int pixels) const;
  // A vertical padding or margin of `pixels` at a scale of 1.
  int vpx(int pixels) const;
  // A font's size in pixels (as Tk takes them, negative) for `points`.
  int font_pixels(int points) const;

  bool operator==(const Layout&) const = default;
};

// The display's scale from Tk's pixels per point: 1 at 96 dots per inch, in
// steps of an eighth, never below 1.
double display_scale(double tk_scaling);

// The layouts to try, in order, until the content fits the screen: the
// natural one; then vertical paddings and margins at half; then every font
// a point smaller; then the whole layout at a smaller scale, an eighth at a
// time, down to half of a scale of 1. Nothing is ever hidden.
std::vector<Layout> give_up_order(double scale);

}  // namespace ui
