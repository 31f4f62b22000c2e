// Renders the program's icon artwork into the PNG sizes that desktop menus use.
//   render_icon ARTWORK.svg OUT_FOLDER SIZE...
// writes OUT_FOLDER/SIZExSIZE/apps/lumarik.png for each size.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vips/vips8>

int main(int argc, char** argv) {
  if (argc < 4 || VIPS_INIT(argv[0]) != 0) {
    std::fprintf(stderr, "usage: render_icon ARTWORK.svg OUT_FOLDER SIZE...\n");
    return 2;
  }
  try {
    const vips::VImage artwork = vips::VImage::new_from_file(argv[1]);
    for (int i = 3; i < argc; ++i) {
      const int size = std::atoi(argv[i]);
      if (size <= 0) {
        std::fprintf(stderr, "render_icon: not a size: %s\n", argv[i]);
        return 2;
      }
      const std::filesystem::path folder = std::filesystem::path(argv[2]) /
                                           (std::to_string(size) + "x" + std::to_string(size)) /
                                           "apps";
      std::filesystem::create_directories(folder);
      // The artwork is drawn again at each size rather than scaled from one
      // bitmap, so small icons stay sharp.
      vips::VImage icon = vips::VImage::new_from_file(
          argv[1], vips::VImage::option()->set("scale", double(size) / artwork.width()));
      icon.write_to_file((folder / "lumarik.png").c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "render_icon: %s\n", e.what());
    return 1;
  }
  return 0;
}
