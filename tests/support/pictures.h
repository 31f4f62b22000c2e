// Encoded pictures, made with the codec libraries' own encoders, for tests
// and benchmarks.
#pragma once

#include <array>
#include <vector>

namespace test_support {

// A picture of one colour (red, green, blue) in `format`: ".jpg", ".png",
// ".webp" (lossy) or ".gif".
std::vector<unsigned char> solid_picture(int width, int height, const char* format,
                                         std::array<unsigned char, 3> colour);

// A picture of random noise: the hardest work for a codec.
std::vector<unsigned char> noise_picture(int width, int height, const char* format);

// A picture with a photograph's statistics, in colour: detail at every
// scale, each octave finer with half the contrast (the fall of a natural
// scene's spectrum), over a little sensor grain. It weighs what a real
// thumbnail of its size does.
std::vector<unsigned char> photo_picture(int width, int height, const char* format);

// Encodes `rgb`, three bytes a pixel row after row, in `format`; a GIF takes
// the colours' top three, three and two bits.
std::vector<unsigned char> encode_picture(int width, int height,
                                          const std::vector<unsigned char>& rgb,
                                          const char* format);

// A GIF of one frame for each `frames` entry (RGB as above), each covering
// the whole picture.
std::vector<unsigned char> gif_frames(int width, int height,
                                      const std::vector<std::vector<unsigned char>>& frames);

// An animated WebP of one frame for each `frames` entry.
std::vector<unsigned char> animated_webp(int width, int height,
                                         const std::vector<std::vector<unsigned char>>& frames);

}  // namespace test_support
