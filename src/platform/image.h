// Image support: decoding pictures from bytes.
#pragma once

#include <optional>
#include <span>
#include <vector>

namespace platform {

// A decoded picture: `width` by `height` pixels, four bytes each (red,
// green, blue, alpha), row after row from the top.
struct Rgba {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;
};

// Checks once, for the whole program, that each picture codec (JPEG, PNG,
// WebP, GIF) decodes a small sample; false when one cannot, and then no
// thumbnail is shown.
bool init_image_support(const char* argv0);

// Decodes a JPEG, PNG, WebP, GIF or (where the build has libavif, which the
// Windows build has not) AVIF picture: a JPEG turned upright by its Exif
// orientation, the first frame of an animation. Absent when the bytes are none.
std::optional<Rgba> decode_picture(std::span<const unsigned char> bytes);

// Decodes a picture and shrinks it to fit within `width` by `height`,
// keeping its proportions and never enlarging it. Absent when the bytes are
// no picture, the picture is truncated, or its header announces more than
// `max_pixels` pixels for a JPEG, a quarter of that for any other format
// (which would stall whoever waits for it).
std::optional<Rgba> decode_fitted(std::span<const unsigned char> bytes, int width, int height,
                                  long long max_pixels = 16'000'000);

// Decodes the largest picture of a Windows icon (.ico) file, whose entries
// hold either PNG data or an uncompressed device-independent bitmap.
std::optional<Rgba> decode_ico(std::span<const unsigned char> bytes);

}  // namespace platform
