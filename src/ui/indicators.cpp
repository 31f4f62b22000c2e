#include "ui/indicators.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ui {
namespace {

void set(Picture& picture, int x, int y, Rgb colour, double cover) {
  unsigned char* pixel = &picture.rgba[(static_cast<std::size_t>(y) * picture.width + x) * 4];
  // Over what is there already: the mark is drawn over the box's fill.
  const double under = pixel[3] / 255.0;
  const double alpha = cover + under * (1 - cover);
  if (alpha <= 0) {
    return;
  }
  const unsigned char parts[3] = {colour.red, colour.green, colour.blue};
  for (int i = 0; i < 3; ++i) {
    pixel[i] = static_cast<unsigned char>(
        std::lround((parts[i] * cover + pixel[i] * under * (1 - cover)) / alpha));
  }
  pixel[3] = static_cast<unsigned char>(std::lround(alpha * 255));
}

// How far the point (x, y) is from the segment from (ax, ay) to (bx, by).
double distance_to_segment(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double along = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(x - (ax + along * dx), y - (ay + along * dy));
}

Picture clear(int width, int height) {
  return Picture{width, height,
                 std::vector<unsigned char>(static_cast<std::size_t>(width) * height * 4)};
}

}  // namespace

Rgb rgb_of(std::string_view colour) {
  std::string digits(colour.substr(colour.empty() || colour[0] != '#' ? 0 : 1));
  if (digits.size() == 3) {
    digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
  }
  const unsigned long value = digits.size() == 6 ? std::stoul(digits, nullptr, 16) : 0;
  return Rgb{static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 8),
             static_cast<unsigned char>(value)};
}

Picture check_box(int side, int rim, int top, int right, Rgb rim_colour, Rgb fill,
                  std::optional<Rgb> mark) {
  Picture picture = clear(side + right, side + 2 * top);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const bool on_rim = x < rim || y < rim || x >= side - rim || y >= side - rim;
      set(picture, x, top + y, on_rim ? rim_colour : fill, 1.0);
    }
  }
  if (mark) {
    // In the box's own measure, 0 to 1 across and down.
    const double ax = 0.24, ay = 0.52, bx = 0.42, by = 0.70, cx = 0.77, cy = 0.31;
    const double half_width = std::max(0.75, side * 0.07);
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const double px = x + 0.5, py = y + 0.5;
        const double distance =
            std::min(distance_to_segment(px, py, ax * side, ay * side, bx * side, by * side),
                     distance_to_segment(px, py, bx * side, by * side, cx * side, cy * side));
        // A pixel's share of the stroke, for smooth edges.
        const double cover = std::clamp(half_width + 0.5 - distance, 0.0, 1.0);
        if (cover > 0) {
          set(picture, x, top + y, *mark, cover);
        }
      }
    }
  }
  return picture;
}

Picture focus_ring(int thickness, std::optional<Rgb> colour) {
  // The image element stretches the middle and keeps `thickness` on each side.
  const int side = 2 * thickness + 1;
  Picture picture = clear(side, side);
  if (colour) {
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        if (x != thickness || y != thickness) {
          set(picture, x, y, *colour, 1.0);
        }
      }
    }
  }
  return picture;
}

}  // namespace ui
