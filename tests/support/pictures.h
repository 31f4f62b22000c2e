// Encoded pictures, made with the codec libraries' own encoders, for tests
// and benchmarks.
#pragma once

#include <array>
#include <vector>

namespace test_support {

// The formats named below, each one that the program decodes: ".avif" only
// where the build has libavif (not on Windows).
const std::vector<const char*>& picture_formats();

// A picture of one colour (red, green, blue) in `format`: ".jpg", ".png",
// ".webp" (lossy), ".gif" or (where the build has libavif) ".avif".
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

// How a JPEG holds its colours as printing inks: CMYK or YCCK (its
// brightness and colour differences and the black) with Adobe's marker and
// inks stored inverted, as Adobe's programs write them, or CMYK with plain
// inks and no marker.
enum class Inks { cmyk_adobe, ycck_adobe, cmyk_plain };

// A JPEG of `rgb` (as above) as inks.
std::vector<unsigned char> ink_jpeg(int width, int height, const std::vector<unsigned char>& rgb,
                                    Inks inks);

// A JPEG of `rgb` whose Exif data gives `orientation` (1 to 8): the
// picture is stored as it is given, to be shown turned or mirrored.
std::vector<unsigned char> oriented_jpeg(int width, int height,
                                         const std::vector<unsigned char>& rgb, int orientation);

// An AVIF of `rgb` whose boxes ask for it to be turned anticlockwise by
// `quarters` (irot), then mirrored (imir: 0 top to bottom, 1 left to right,
// below 0 not at all). Throws where the build has no libavif.
std::vector<unsigned char> oriented_avif(int width, int height,
                                         const std::vector<unsigned char>& rgb, int quarters,
                                         int mirror);

// A GIF of one frame for each `frames` entry (RGB as above), each covering
// the whole picture.
std::vector<unsigned char> gif_frames(int width, int height,
                                      const std::vector<std::vector<unsigned char>>& frames);

// An animated WebP of one frame for each `frames` entry.
std::vector<unsigned char> animated_webp(int width, int height,
                                         const std::vector<std::vector<unsigned char>>& frames);

}  // namespace test_support
