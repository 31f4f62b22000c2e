#include <optional>
#include <span>
#include <vector>

#include "app/availability.h"
#include "app/dependencies.h"
#include "app/program_folder.h"
#include "platform/files.h"
#include "platform/image.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "ui/downloader_app.h"
#include "ui/tk/photo.h"

#ifndef _WIN32
namespace {
// Icons hold a few pictures of at most 256 pixels a side; anything far
// larger is not an icon.
constexpr std::size_t MAX_ICON_BYTES = 4 << 20;

std::optional<platform::Rgba> read_picture(
    const std::filesystem::path& file,
    std::optional<platform::Rgba> (*decode)(std::span<const unsigned char>)) {
  std::optional<std::vector<unsigned char> > bytes = platform::read_file(file, MAX_ICON_BYTES);
  if (!bytes) {
    return std::nullopt;
  }
  return decode(*bytes);
}

// Without an icon.ico beside it, the window shows the program's own
// artwork, from the icons installed with it (PREFIX/share/icons, with the
// program in PREFIX/lib/lumarik or PREFIX/bin) or, in the build tree, drawn
// beside it in data/icons: the pictures of the first of those that has any.
std::vector<platform::Rgba> artwork_pictures(const std::filesystem::path& app_dir) {
  std::vector<platform::Rgba> pictures;
  if (app_dir.empty()) {
    return pictures;
  }
  const std::filesystem::path prefix = app_dir.parent_path();
  for (const std::filesystem::path& theme :
       {prefix.parent_path() / "share" / "icons" / "hicolor",
        prefix / "share" / "icons" / "hicolor", app_dir / "data" / "icons" / "hicolor"}) {
    for (const char* size : {"32x32", "48x48", "64x64", "128x128"}) {
      const std::filesystem::path file = theme / size / "apps" / "lumarik.png";
      if (platform::is_existing_file(file)) {
        if (std::optional<platform::Rgba> picture = read_picture(file, platform::decode_picture)) {
          pictures.push_back(std::move(*picture));
        }
      }
    }
    if (!pictures.empty()) {
      break;
    }
  }
  return pictures;
}

}  // namespace

namespace app {

std::vector<platform::Rgba> read_icon_pictures(const std::filesystem::path& app_dir,
                                               bool image_support) {
  std::optional<std::filesystem::path> icon = companion_file(app_dir, ICON_FILE);
  if (!icon) {
    return artwork_pictures(app_dir);
  }
  // X11 cannot take an .ico file, so its largest picture is decoded here.
  std::vector<platform::Rgba> pictures;
  if (image_support) {
    if (std::optional<platform::Rgba> picture = read_picture(*icon, platform::decode_ico)) {
      pictures.push_back(std::move(*picture));
    }
  }
  return pictures;
}

}  // namespace app
#endif

// The icon is a nicety: whatever goes wrong here, the window keeps the
// toolkit's default icon and nothing is reported.
void DownloaderApp::_set_icon() {
  try {
#ifdef _WIN32
    if (std::optional<std::filesystem::path> icon =
            app::companion_file(startup_.app_dir, app::ICON_FILE)) {
      interp_.call({"wm", "iconbitmap", ".", platform::utf8_of(*icon)});
    }
#else
    const std::vector<platform::Rgba> pictures =
        startup_.icon_pictures.valid()
            ? startup_.icon_pictures.get()
            : app::read_icon_pictures(startup_.app_dir, startup_.image_support);
    if (pictures.empty()) {
      return;
    }
    // The window manager is given a copy of the pixels: the photos go with
    // this call.
    std::vector<tk::Photo> photos;
    std::vector<tk::Obj> words{"wm", "iconphoto", "."};
    for (const platform::Rgba& picture : pictures) {
      photos.push_back(
          tk::Photo::from_rgba(interp_, picture.width, picture.height, picture.pixels));
      words.push_back(photos.back().name());
    }
    interp_.call(words);
#endif
  } catch (...) {
  }
}
