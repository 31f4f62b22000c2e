// The pictures of the check boxes' indicators and of the focus ring around
// the labels of check boxes and radio buttons, drawn at the layout's scale.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace ui {

struct Rgb {
  unsigned char red = 0;
  unsigned char green = 0;
  unsigned char blue = 0;
};

// A colour given as "#rrggbb" or "#rgb".
Rgb rgb_of(std::string_view colour);

// A picture of rows of RGBA bytes.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;
};

// A check box of `side` pixels with a rim of `rim` pixels, filled, and
// with `mark` a check mark (a short stroke down to the lower left, a long
// one up to the upper right) over it. The box sits `top` pixels down and
// `right` pixels short of the picture's right edge; the rest is clear.
Picture check_box(int side, int rim, int top, int right, Rgb rim_colour, Rgb fill,
                  std::optional<Rgb> mark);

// A square ring, clear inside, `thickness` pixels wide, in `colour`; with
// none, the same square all clear. Drawn stretched round a label.
Picture focus_ring(int thickness, std::optional<Rgb> colour);

}  // namespace ui
