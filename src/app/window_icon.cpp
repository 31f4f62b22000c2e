#include "app/dependencies.h"
#include "app/program_folder.h"
#include "platform/files.h"
#include "platform/image.h"
#include "platform/text.h"
#include "ui/downloader_app.h"

namespace {
// Icons hold a few pictures of at most 256 pixels a side; anything far
// larger is not an icon.
constexpr std::size_t MAX_ICON_BYTES = 4 << 20;
}  // namespace

// The icon is a nicety: whatever goes wrong here, the window keeps the
// toolkit's default icon and nothing is reported.
void DownloaderApp::_set_icon() {
  std::optional<std::filesystem::path> icon = app::companion_file(startup_.app_dir, app::ICON_FILE);
  if (!icon) {
    return;
  }
  try {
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
