// Renders the program's icon artwork.
//   render_icon ARTWORK.svg OUT_FOLDER SIZE...
// writes OUT_FOLDER/SIZExSIZE/apps/lumarik.png for each size, for desktop menus;
//   render_icon ARTWORK.svg --ico OUT.ico SIZE...
// writes one Windows icon file holding a 32-bit picture of each size.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <vips/vips8>

#include "support/ico_builder.h"

namespace {

// The artwork is drawn again at each size rather than scaled from one
// bitmap, so small icons stay sharp.
vips::VImage render(const char* artwork_file, int artwork_width, int size) {
  return vips::VImage::new_from_file(
      artwork_file, vips::VImage::option()->set("scale", double(size) / artwork_width));
}

std::vector<unsigned char> rgba_of(const vips::VImage& picture) {
  vips::VImage rgba = picture.colourspace(VIPS_INTERPRETATION_sRGB).cast(VIPS_FORMAT_UCHAR);
  if (rgba.bands() == 3) {
    rgba = rgba.bandjoin(255);
  }
  std::size_t length = 0;
  void* memory = rgba.write_to_memory(&length);
  std::vector<unsigned char> pixels(static_cast<unsigned char*>(memory),
                                    static_cast<unsigned char*>(memory) + length);
  g_free(memory);
  return pixels;
}

}  // namespace

int main(int argc, char** argv) {
  const bool ico = argc >= 3 && std::strcmp(argv[2], "--ico") == 0;
  const int first_size = ico ? 4 : 3;
  if (argc <= first_size || VIPS_INIT(argv[0]) != 0) {
    std::fprintf(stderr,
                 "usage: render_icon ARTWORK.svg OUT_FOLDER SIZE...\n"
                 "       render_icon ARTWORK.svg --ico OUT.ico SIZE...\n");
    return 2;
  }
  try {
    const int artwork_width = vips::VImage::new_from_file(argv[1]).width();
    std::vector<test_support::IcoEntry> entries;
    for (int i = first_size; i < argc; ++i) {
      const int size = std::atoi(argv[i]);
      if (size <= 0 || size > 256) {
        std::fprintf(stderr, "render_icon: not a size: %s\n", argv[i]);
        return 2;
      }
      vips::VImage icon = render(argv[1], artwork_width, size);
      if (ico) {
        std::vector<unsigned char> pixels = rgba_of(icon);
        std::vector<bool> clear;  // the mask, for programs that draw without the alpha
        for (std::size_t p = 3; p < pixels.size(); p += 4) {
          clear.push_back(pixels[p] == 0);
        }
        entries.push_back(test_support::bitmap_entry(size, size, 32, std::move(pixels), clear));
        continue;
      }
      const std::filesystem::path folder = std::filesystem::path(argv[2]) /
                                           (std::to_string(size) + "x" + std::to_string(size)) /
                                           "apps";
      std::filesystem::create_directories(folder);
      icon.write_to_file((folder / "lumarik.png").c_str());
    }
    if (ico) {
      std::ofstream out(argv[3], std::ios::binary);
      out << test_support::build_ico(entries);
      if (!out.flush()) {
        std::fprintf(stderr, "render_icon: cannot write %s\n", argv[3]);
        return 1;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "render_icon: %s\n", e.what());
    return 1;
  }
  return 0;
}
