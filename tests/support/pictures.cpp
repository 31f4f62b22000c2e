#include "support/pictures.h"

#include <vips/vips8>

namespace test_support {
namespace {

std::vector<unsigned char> encode(vips::VImage image, const char* format) {
  image = image.cast(VIPS_FORMAT_UCHAR)
              .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  void* buffer = nullptr;
  std::size_t size = 0;
  image.write_to_buffer(format, &buffer, &size);
  std::vector<unsigned char> bytes(static_cast<unsigned char*>(buffer),
                                   static_cast<unsigned char*>(buffer) + size);
  g_free(buffer);
  return bytes;
}

}  // namespace

std::vector<unsigned char> solid_picture(int width, int height, const char* format,
                                         std::array<unsigned char, 3> colour) {
  return encode(
      vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3))
          .linear({1.0, 1.0, 1.0}, {double(colour[0]), double(colour[1]), double(colour[2])}),
      format);
}

std::vector<unsigned char> noise_picture(int width, int height, const char* format) {
  return encode(vips::VImage::gaussnoise(width, height)
                    .bandjoin({vips::VImage::gaussnoise(width, height),
                               vips::VImage::gaussnoise(width, height)}),
                format);
}

}  // namespace test_support
