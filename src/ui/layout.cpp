/*
 * Turns measures at a scale of 1 into whole pixels, rounds the display's scale to eighths, and
 * lists the layouts to try in turn.
 */
#include "ui/layout.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

int scaled(int pixels, double factor) {
  if (pixels == 0) {
    return 0;
  }
  // The floor of 1 keeps a thin border from rounding away: 1 pixel at 0.25 rounds to 0 and becomes
  // 1. A negative measure also gives 1.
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
  return -std::max(1, static_cast<int>(std::lround(points * 4.0 / 3.0 * scale)));
}

double display_scale(double tk_scaling) {
  const double raw = tk_scaling * 72.0 / 96.0;
  // A tk_scaling of 1.4 gives 1.05, or 8.4 steps, rounded to 8: a scale of 1.
  return std::max(1.0, std::round(raw / SCALE_STEP) * SCALE_STEP);
}

std::vector<Layout> give_up_order(double scale) {
  using enum Arrangement;
  std::vector<Layout> order{{scale, 1.0, stacked},
                            {scale, 0.5, stacked},
                            {scale, 1.0, wide},
                            {scale, 0.5, wide},
                            {scale, 0.25, wide},
                            {scale, 0.25, compact},
                            {scale * READABLE_SHARE, 0.25, compact}};
  // A narrow screen may take the stacked arrangement where no other fits.
  for (double smaller = scale * READABLE_SHARE - SCALE_STEP; smaller >= SMALLEST_SCALE - 1e-9;
       smaller -= SCALE_STEP) {
    // From a scale of 1, the loop takes 0.8125, 0.6875 and 0.5625.
    order.push_back({smaller, 0.25, compact});
    order.push_back({smaller, 0.25, stacked});
  }
  return order;
}

}  // namespace ui
