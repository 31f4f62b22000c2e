#include "app/dependencies.h"
#include "app/program_folder.h"
#include "platform/files.h"
#include "platform/image.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "ui/downloader_app.h"

namespace {
// Icons hold a few pictures of at most 256 pixels a side; anything far
// larger is not an icon.
constexpr std::size_t MAX_ICON_BYTES = 4 << 20;

#ifndef _WIN32
// Without an icon.ico beside it, the window shows the program's own
// artwork, from the icons installed with it (PREFIX/share/icons, with the
// program in PREFIX/lib/lumarik or PREFIX/bin) or, in the build tree, drawn
// beside it in data/icons.
void set_artwork_icon(tk::Interp& interp, const std::filesystem::path& app_dir) {
  if (app_dir.empty()) {
    return;
  }
  const std::filesystem::path prefix = app_dir.parent_path();
  for (const std::filesystem::path& theme :
       {prefix.parent_path() / "share" / "icons" / "hicolor",
        prefix / "share" / "icons" / "hicolor", app_dir / "data" / "icons" / "hicolor"}) {
    std::vector<tk::Obj> words{"wm", "iconphoto", "."};
    for (const char* size : {"32x32", "48x48", "64x64", "128x128"}) {
      const std::filesystem::path file = theme / size / "apps" / "lumarik.png";
      if (platform::is_existing_file(file)) {
        words.push_back(interp
                            .call({"image", "create", "photo", "-format", "png", "-file",
                                   platform::utf8_of(file)})
                            .text());
      }
    }
    if (words.size() > 3) {
      interp.call(words);
      return;
    }
  }
}
#endif

}  // namespace

// The icon is a nicety: whatever goes wrong here, the window keeps the
// toolkit's default icon and nothing is reported.
void DownloaderApp::_set_icon() {
  std::optional<std::filesystem::path> icon = app::companion_file(startup_.app_dir, app::ICON_FILE);
  try {
    if (!icon) {
#ifndef _WIN32
      set_artwork_icon(interp_, startup_.app_dir);
#endif
      return;
    }
#ifdef _WIN32
    interp_.call({"wm", "iconbitmap", ".", platform::utf8_of(*icon)});
#else
    // X11 cannot take an .ico file, so the picture is decoded here and set
    // as a photo, on the main window only.
    if (!startup_.image_support) {
      return;
    }
    std::optional<std::vector<unsigned char> > bytes = platform::read_file(*icon, MAX_ICON_BYTES);
    if (!bytes) {
      return;
    }
    std::optional<platform::Rgba> picture = platform::decode_ico(*bytes);
    if (!picture) {
      return;
    }
    tk::Photo photo =
        tk::Photo::from_rgba(interp_, picture->width, picture->height, picture->pixels);
    interp_.call({"wm", "iconphoto", ".", photo.name()});
#endif
  } catch (...) {
  }
}
