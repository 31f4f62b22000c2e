#include "ui/layout.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

int scaled(int pixels, double factor) {
  if (pixels == 0) {
    return 0;
  }
  return std::max(1, static_cast<int>(std::lround(pixels * factor)));
}

constexpr double SCALE_STEP = 0.125;
constexpr double SMALLEST_SCALE = 0.5;

}  // namespace

int Layout::px(int pixels) const {
  return scaled(pixels, scale);
}

int Layout::vpx(int pixels) const {
  return scaled(pixels, scale * vertical);
}

int Layout::font_pixels(int points) const {
  // 96 pixels to the inch are 4 pixels for every 3 points.
  const int size = std::max(1, points - font_step);
  return -std::max(1, static_cast<int>(std::lround(size * 4.0 / 3.0 * scale)));
}

double display_scale(double tk_scaling) {
  const double raw = tk_scaling * 72.0 / 96.0;
  return std::max(1.0, std::round(raw / SCALE_STEP) * SCALE_STEP);
}

std::vector<Layout> give_up_order(double scale) {
  std::vector<Layout> order{{scale, 1.0, 0}, {scale, 0.5, 0}, {scale, 0.5, 1}};
  for (double smaller = scale - SCALE_STEP; smaller >= SMALLEST_SCALE - 1e-9;
       smaller -= SCALE_STEP) {
    order.push_back({smaller, 0.5, 1});
  }
  return order;
}

}  // namespace ui
