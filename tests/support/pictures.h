// Encoded pictures, made with libvips, for tests and benchmarks.
#pragma once

#include <array>
#include <vector>

namespace test_support {

// A picture of one colour (red, green, blue) in `format`, such as ".png".
std::vector<unsigned char> solid_picture(int width, int height, const char* format,
                                         std::array<unsigned char, 3> colour);

// A picture of random noise: the hardest work for a codec.
std::vector<unsigned char> noise_picture(int width, int height, const char* format);

}  // namespace test_support
