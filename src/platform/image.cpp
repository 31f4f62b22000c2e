#include "platform/image.h"

#include <cstring>
#include <vips/vips8>

namespace platform {

bool init_image_support(const char* argv0) {
  if (VIPS_INIT(argv0) != 0) {
    return false;
  }
  vips_block_untrusted_set(TRUE);
  return vips_type_find("VipsOperation", "thumbnail_buffer") != 0 &&
         vips_type_find("VipsOperation", "pngload_buffer") != 0;
}

std::optional<Rgba> decode_picture(std::span<const unsigned char> bytes) {
  if (bytes.empty()) {
    return std::nullopt;
  }
  try {
    vips::VImage image = vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "");
    image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    if (!image.has_alpha()) {
      image = image.bandjoin_const({255});
    }
    if (image.bands() > 4) {
      image = image.extract_band(0, vips::VImage::option()->set("n", 4));
    }
    image = image.cast(VIPS_FORMAT_UCHAR);
    std::size_t size = 0;
    void* memory = image.write_to_memory(&size);
    Rgba picture{image.width(), image.height(), {}};
    picture.pixels.assign(static_cast<unsigned char*>(memory),
                          static_cast<unsigned char*>(memory) + size);
    g_free(memory);
    if (picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height * 4) {
      return std::nullopt;
    }
    return picture;
  } catch (const vips::VError&) {
    vips_error_clear();  // the library keeps its error texts until they are cleared
    return std::nullopt;
  }
}

}  // namespace platform
