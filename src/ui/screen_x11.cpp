#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <tk.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "ui/screen.h"

namespace ui {
namespace {

// A window manager's title bar and borders at a scale of 1; the true ones
// are known only once the window is shown, after its size has been chosen.
constexpr int TITLE_BAR = 30;
constexpr int BORDER = 2;

}  // namespace

std::optional<std::filesystem::path> compose_cache_folder(bool root, const char* home,
                                                          const char* cache_home,
                                                          const char* chosen) {
  // libX11 looks for a cache only with HOME set, whatever the folder.
  if (root || chosen || !home || *home == '\0') {
    return std::nullopt;
  }
  std::error_code error;
  if (std::filesystem::is_directory(std::filesystem::path(home) / ".compose-cache", error)) {
    return std::nullopt;
  }
  const std::filesystem::path base = cache_home && std::filesystem::path(cache_home).is_absolute()
                                         ? std::filesystem::path(cache_home)
                                         : std::filesystem::path(home) / ".cache";
  const std::filesystem::path folder = base / "lumarik" / "compose";
  // libX11 reads XCOMPOSECACHE as DIR=NAME: an "=" would send the cache elsewhere.
  if (folder.native().find('=') != std::string::npos) {
    return std::nullopt;
  }
  return folder;
}

// libX11 takes a cache only from a folder of the user's own that nobody else
// may write to, and only while it is newer than the table and less than a
// day old; otherwise it parses the table and writes the cache again.
bool use_compose_cache(const std::filesystem::path& folder) {
  // Each folder that is missing is made for the user alone as it is made,
  // so that none is ever open to others, whatever the umask.
  std::filesystem::path made;
  for (const std::filesystem::path& part : folder) {
    made /= part;
    if (mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
      return false;
    }
  }
  // The folder itself, never through a symbolic link: its rights are set on
  // the folder that was opened, once it is known to be the user's.
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat seen {};
  const bool owned = fstat(fd, &seen) == 0 && S_ISDIR(seen.st_mode) && seen.st_uid == geteuid() &&
                     ((seen.st_mode & 07777) == 0700 || fchmod(fd, 0700) == 0);
  close(fd);
  return owned && setenv("XCOMPOSECACHE", folder.c_str(), 1) == 0;
}

void prepare_display() {
  const bool root = geteuid() == 0 || geteuid() != getuid() || getegid() != getgid();
  if (std::optional<std::filesystem::path> folder = compose_cache_folder(
          root, std::getenv("HOME"), std::getenv("XDG_CACHE_HOME"), std::getenv("XCOMPOSECACHE"))) {
    use_compose_cache(*folder);
  }
}

WorkArea work_area(tk::Interp& interp, double scale) {
  Tk_Window main = Tk_MainWindow(interp.raw());
  Display* display = Tk_Display(main);
  const int screen = Tk_ScreenNumber(main);
  WorkArea area{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen), 0, 0};

  // A desktop with a window manager and panels says where windows may go in
  // _NET_WORKAREA: x, y, width and height for each desktop. Without one,
  // the window has the whole screen and no frame.
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  const Atom property = XInternAtom(display, "_NET_WORKAREA", True);
  if (property != None &&
      XGetWindowProperty(display, RootWindow(display, screen), property, 0, 4, False, XA_CARDINAL,
                         &type, &format, &count, &remaining, &data) == Success &&
      data) {
    if (format == 32 && count >= 4) {
      // Xlib hands 32-bit items back as longs.
      const auto* values = reinterpret_cast<const long*>(data);
      area.left = static_cast<int>(values[0]);
      area.top = static_cast<int>(values[1]);
      area.width = std::clamp(static_cast<int>(values[2]), 1, area.width);
      area.height = std::clamp(static_cast<int>(values[3]), 1, area.height);
      area.frame_width = static_cast<int>(std::lround(2 * BORDER * scale));
      area.frame_height = static_cast<int>(std::lround((TITLE_BAR + BORDER) * scale));
    }
    XFree(data);
  }
  return area;
}

void follow_monitor_scale(tk::Interp&, std::function<void(double)>) {}

}  // namespace ui
