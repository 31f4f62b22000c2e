#include "platform/image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vips/vips8>

namespace platform {

bool init_image_support(const char* argv0) {
  // At start libvips loads its optional modules (ImageMagick, PDF, HEIF,
  // JPEG XL, OpenSlide), which cost start-up time and several megabytes. The
  // program reads JPEG, PNG, WebP and GIF, all built in, so libvips is
  // pointed at a prefix without modules while it starts.
  const char* had_home = std::getenv("VIPSHOME");
  const std::string saved_home = had_home ? had_home : "";
  setenv("VIPSHOME", "/nonexistent/lumarik-without-vips-modules", 1);
  const bool started = VIPS_INIT(argv0) == 0;
  if (had_home) {
    setenv("VIPSHOME", saved_home.c_str(), 1);
  } else {
    unsetenv("VIPSHOME");
  }
  if (!started) {
    return false;
  }
  // The program writes nothing to a console; a picture it cannot read is
  // simply not shown.
  g_log_set_handler(
      "VIPS",
      static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO |
                                  G_LOG_LEVEL_DEBUG),
      [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
  vips_block_untrusted_set(TRUE);
  // With several workers, libvips 8.14 sometimes loses the error of a worker
  // that read past the end of a cut-off picture, so a truncated JPEG came back
  // as a whole one now and then, and two workers could trip an assertion that
  // aborts the process. A thumbnail is small: one worker decodes it as fast.
  vips_concurrency_set(1);
  // Every picture is new, so the operation cache would only hold memory.
  vips_cache_set_max(0);
  return vips_type_find("VipsOperation", "thumbnail_buffer") != 0 &&
         vips_type_find("VipsOperation", "pngload_buffer") != 0;
}

namespace {

// Pixels in memory as RGBA bytes, whatever the picture's own bands and format.
std::optional<Rgba> to_rgba(vips::VImage image) {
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
}

}  // namespace

std::optional<Rgba> decode_picture(std::span<const unsigned char> bytes) {
  if (bytes.empty()) {
    return std::nullopt;
  }
  try {
    return to_rgba(vips::VImage::new_from_buffer(bytes.data(), bytes.size(), ""));
  } catch (const vips::VError&) {
    vips_error_clear();  // the library keeps its error texts until they are cleared
    return std::nullopt;
  }
}

std::optional<Rgba> decode_fitted(std::span<const unsigned char> bytes, int width, int height,
                                  long long max_pixels) {
  if (bytes.empty()) {
    return std::nullopt;
  }
  try {
    // Opening reads only the header, so an absurd size is refused before
    // any decoding starts; a picture that ends early fails when it is read.
    vips::VImage image = vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "");
    const std::string loader = image.get_string("vips-loader");
    const bool jpeg = loader == "jpegload_buffer";
    // A JPEG is decoded at as little as an eighth of its size when that still
    // covers the box; every other format is decoded whole (WebP scales as it
    // goes, but reads every pixel), which costs about four times as much for
    // the same number of pixels, so it gets a quarter of the bound.
    const long long pixels = static_cast<long long>(image.width()) * image.height();
    if (pixels > (jpeg ? max_pixels : max_pixels / 4)) {
      return std::nullopt;
    }
    const double fit = std::min(1.0, std::min(static_cast<double>(width) / image.width(),
                                              static_cast<double>(height) / image.height()));
    const int fitted_width = std::max(1, static_cast<int>(std::lround(image.width() * fit)));
    const int fitted_height = std::max(1, static_cast<int>(std::lround(image.height() * fit)));

    vips::VOption* load = vips::VImage::option()
                              ->set("fail_on", VIPS_FAIL_ON_TRUNCATED)
                              ->set("access", VIPS_ACCESS_SEQUENTIAL);
    if (jpeg) {
      int shrink = 1;
      while (shrink < 8 && fit * shrink * 2 <= 1.0) {
        shrink *= 2;
      }
      load->set("shrink", shrink);
    } else if (loader == "webpload_buffer") {
      load->set("scale", fit);  // libwebp scales while it decodes
    }
    image = vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "", load);
    // A plain resize to the exact fitted size: the thumbnail operation would
    // also convert to linear light and back, which doubles the time and shows
    // nothing at 220 pixels.
    if (image.width() != fitted_width || image.height() != fitted_height) {
      image = image.resize(static_cast<double>(fitted_width) / image.width(),
                           vips::VImage::option()->set(
                               "vscale", static_cast<double>(fitted_height) / image.height()));
    }
    return to_rgba(image);
  } catch (const vips::VError&) {
    vips_error_clear();
    return std::nullopt;
  }
}

}  // namespace platform
