// The measures of the window: every pixel size of the layout follows the
// display's scale, and a screen too small for the content makes the window
// lay itself out anew in a fixed order, its text shrinking only last.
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
// The lines of preview text under the thumbnail in the wide arrangement,
// and in the compact one.
inline constexpr int PREVIEW_LINES_BELOW = 4;
inline constexpr int PREVIEW_LINES_COMPACT = 3;

enum class Arrangement {
  // Every part under the one before, the preview text beside the thumbnail.
  stacked,
  // For a wide, short screen: the address, options and folder on the left,
  // the title and the preview on the right, the text under the thumbnail;
  // the buttons, the progress and the log under both, across the window.
  wide,
  // The wide arrangement for a shorter screen still: without the title, and
  // with the captions of the address and the folder beside their fields.
  compact,
};

struct Layout {
  // Pixels for each pixel at 96 dots per inch.
  double scale = 1.0;
  // The share of every vertical padding and margin that is kept.
  double vertical = 1.0;
  Arrangement arrangement = Arrangement::stacked;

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

// The smallest share of the display's scale that the window's text takes
// before it becomes hard to read.
inline constexpr double READABLE_SHARE = 15.0 / 16.0;

// The layouts to try, in order, until the content fits the screen: the
// natural one; vertical paddings and margins at half; the wide arrangement,
// with its paddings whole, at half and at a quarter; the compact one; that
// at a sixteenth less scale, the least that keeps the text readable; and
// only then the whole layout at a smaller scale, an eighth at a time, down
// to half of a scale of 1. No control is ever hidden.
std::vector<Layout> give_up_order(double scale);

}  // namespace ui
