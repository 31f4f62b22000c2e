// Renders the program's icon artwork.
//   render_icon ARTWORK.svg OUT_FOLDER SIZE...
// writes OUT_FOLDER/SIZExSIZE/apps/lumarik.png for each size, for desktop menus;
//   render_icon ARTWORK.svg --ico OUT.ico SIZE...
// writes one Windows icon file holding a 32-bit picture of each size.
#include <cairo.h>
#include <librsvg/rsvg.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ico_builder.h"

namespace {

// The artwork is drawn again at each size rather than scaled from one
// bitmap, so small icons stay sharp. Gives RGBA pixels, not premultiplied.
std::vector<unsigned char> render(RsvgHandle* artwork, double artwork_width, double artwork_height,
                                  int size) {
  // The surface is square whatever the artwork's shape, because only one size is given.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cairo = cairo_create(surface);
  // The width alone sets the scale: artwork 512 wide drawn at size 64 gets 0.125, and its height
  // is scaled by the same factor.
  const double scale = size / artwork_width;
  cairo_scale(cairo, scale, scale);
  // The viewport is in the artwork's own units, since the scale above already turns them into
  // pixels.
  const RsvgRectangle viewport{0, 0, artwork_width, artwork_height};
  const bool drawn = rsvg_handle_render_document(artwork, cairo, &viewport, nullptr);
  cairo_destroy(cairo);
  // Pending drawing must reach the pixel memory before it is read directly below.
  cairo_surface_flush(surface);
  if (!drawn) {
    cairo_surface_destroy(surface);
    // Empty means failure to the caller; a drawn picture never is, as sizes start at 1.
    return {};
  }
  // Cairo keeps premultiplied blue, green, red, alpha in a native-endian word.
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // Cairo may pad its rows, so the source is stepped by stride while the output is packed at size
  // * 4 bytes a row.
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<unsigned char> rgba(static_cast<std::size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      std::uint32_t word = 0;
      std::memcpy(&word, data + static_cast<std::size_t>(y) * stride + x * 4, 4);
      const unsigned alpha = word >> 24;
      unsigned char* out = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      // Skipping also keeps the divisions below from dividing by zero; the vector starts out
      // zeroed.
      if (alpha == 0) {
        continue;  // all zero
      }
      // Undoes the premultiplying: a stored red of 64 under alpha 128 gives 64 * 255 / 128 = 127,
      // rounded down.
      out[0] = static_cast<unsigned char>((word >> 16 & 0xff) * 255 / alpha);
      out[1] = static_cast<unsigned char>((word >> 8 & 0xff) * 255 / alpha);
      out[2] = static_cast<unsigned char>((word & 0xff) * 255 / alpha);
      out[3] = static_cast<unsigned char>(alpha);
    }
  }
  cairo_surface_destroy(surface);
  return rgba;
}

bool write_png(const std::filesystem::path& file, int size,
               const std::vector<unsigned char>& rgba) {
  // libpng needs the fields not set here to be zero.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  // The zero row stride tells libpng that the rows are packed, as render() leaves them.
  return png_image_write_to_file(&image, file.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool ico = argc >= 3 && std::strcmp(argv[2], "--ico") == 0;
  // With --ico the output file takes argv[3], so the sizes start one place later.
  const int first_size = ico ? 4 : 3;
  if (argc <= first_size) {
    std::fprintf(stderr,
                 "usage: render_icon ARTWORK.svg OUT_FOLDER SIZE...\n"
                 "       render_icon ARTWORK.svg --ico OUT.ico SIZE...\n");
    return 2;
  }
  GError* error = nullptr;
  RsvgHandle* artwork = rsvg_handle_new_from_file(argv[1], &error);
  gdouble artwork_width = 0, artwork_height = 0;
  // A file that fails to load sets `error`; one that loads without a usable size leaves it null,
  // hence the fallback text. Refusing a zero width also protects the division in render().
  if (!artwork ||
      !rsvg_handle_get_intrinsic_size_in_pixels(artwork, &artwork_width, &artwork_height) ||
      artwork_width <= 0 || artwork_height <= 0) {
    std::fprintf(stderr, "render_icon: cannot read %s: %s\n", argv[1],
                 error ? error->message : "no size in pixels");
    return 1;
  }
  std::vector<test_support::IcoEntry> entries;
  for (int i = first_size; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    // atoi gives 0 for text that is no number, so this refuses that too. 256 is the longest side
    // an icon file can state.
    if (size <= 0 || size > 256) {
      std::fprintf(stderr, "render_icon: not a size: %s\n", argv[i]);
      return 2;
    }
    std::vector<unsigned char> pixels = render(artwork, artwork_width, artwork_height, size);
    if (pixels.empty()) {
      std::fprintf(stderr, "render_icon: cannot draw %s\n", argv[1]);
      return 1;
    }
    if (ico) {
      std::vector<bool> clear;  // the mask, for programs that draw without the alpha
      // Starts at the first pixel's alpha byte and steps by whole pixels, giving one flag each.
      // This must come before the pixels are moved away below.
      for (std::size_t p = 3; p < pixels.size(); p += 4) {
        clear.push_back(pixels[p] == 0);
      }
      entries.push_back(test_support::bitmap_entry(size, size, 32, std::move(pixels), clear));
      continue;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[2]) /
                                         (std::to_string(size) + "x" + std::to_string(size)) /
                                         "apps";
    // Folders that exist already are fine; a failure throws.
    std::filesystem::create_directories(folder);
    if (!write_png(folder / "lumarik.png", size, pixels)) {
      std::fprintf(stderr, "render_icon: cannot write %s\n", (folder / "lumarik.png").c_str());
      return 1;
    }
  }
  g_object_unref(artwork);
  if (ico) {
    // Written only once every size has been drawn, so a bad size leaves an existing icon file
    // untouched.
    std::ofstream out(argv[3], std::ios::binary);
    out << test_support::build_ico(entries);
    // A failed open shows up here as well, as does a write error still held back in the buffer.
    if (!out.flush()) {
      std::fprintf(stderr, "render_icon: cannot write %s\n", argv[3]);
      return 1;
    }
  }
  return 0;
}
