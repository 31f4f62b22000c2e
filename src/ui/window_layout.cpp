// The window's size and measures: scaled to the display and fitted to the
// screen's work area.
#include <algorithm>
#include <string>

#include "ui/downloader_app.h"
#include "ui/screen.h"

using tk::Obj;
using namespace ui;

namespace {

// The log lines that the window always shows, and those it opens with
// where the screen has room for them.
constexpr int LOG_LINES_ALWAYS = 3;
constexpr int LOG_LINES_AT_OPENING = 5;

}  // namespace

void DownloaderApp::_lay_out(const Layout& layout) {
  layout_ = layout;
  for (const std::function<void()>& sizer : sizers_) {
    sizer();
  }
}

DownloaderApp::ContentSize DownloaderApp::_content_size() {
  // Each update waits for the display to catch up: one lays out everything.
  interp_.call({"update", "idletasks"});
  auto number = [this](std::initializer_list<Obj> words) {
    return std::stoi(interp_.call(words).text());
  };
  return ContentSize{number({"winfo", "reqwidth", "."}), number({"winfo", "reqheight", "."}),
                     number({"font", "metrics", log_box.cget("-font"), "-linespace"}),
                     std::stoi(log_box.cget("-height"))};
}

// The content's natural height is set by its fonts, which differ between
// systems; the window's specified size is only a floor. When even the
// content with the fewest log lines does not fit the work area, the window
// gives up space in the fixed order of give_up_order, never by hiding a
// control. The size that it opens at is also its minimum.
void DownloaderApp::_fit_to_screen() {
  const WorkArea area = work_area(interp_, display_scale_);
  const int room_width = area.width - area.frame_width;
  const int room_height = area.height - area.frame_height;
  ContentSize content{};
  for (const Layout& layout : give_up_order(display_scale_)) {
    if (!(layout == layout_)) {
      _lay_out(layout);
    }
    content = _content_size();
    if (content.height_with(LOG_LINES_ALWAYS) <= room_height && content.width <= room_width) {
      break;
    }
  }
  const int width = std::min(room_width, std::max(layout_.px(WINDOW_WIDTH), content.width));
  const int height = std::min(
      room_height, std::max(layout_.px(WINDOW_HEIGHT), content.height_with(LOG_LINES_AT_OPENING)));
  // In the middle of the work area, so that a window as tall as the work
  // area allows is not pushed past its bottom by where the system would put it.
  const int x = area.left + std::max(0, (room_width - width) / 2);
  const int y = area.top + std::max(0, (room_height - height) / 2);
  interp_.call({"wm", "geometry", ".",
                std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) +
                    "+" + std::to_string(y)});
  interp_.call({"wm", "minsize", ".", width, height});
  _wrap_preview();
}

void DownloaderApp::_rescale(double scale) {
  // Fonts given in points, such as those of the toolkit's dialogs, follow
  // the toolkit's own scaling: pixels per point.
  interp_.call({"tk", "scaling", scale * 96.0 / 72.0});
  display_scale_ = display_scale(scale * 96.0 / 72.0);
  // The minimum size of the old scale would keep the window from shrinking.
  interp_.call({"wm", "minsize", ".", 1, 1});
  _lay_out(give_up_order(display_scale_).front());
  _fit_to_screen();
}

void DownloaderApp::_wrap_preview() {
  auto option = [this](const char* name) { return std::stoi(title_label.cget(name)); };
  const int inset = 2 * (option("-borderwidth") + option("-highlightthickness") + option("-padx"));
  const int width = std::stoi(interp_.call({"winfo", "width", title_label.path()}).text());
  // Before the first layout the label has no width yet.
  const int room = width > 1 ? width - inset : layout_.px(PREVIEW_WRAP);
  const int wrap = std::clamp(room, 1, layout_.px(PREVIEW_WRAP));
  if (option("-wraplength") != wrap) {
    title_label.configure({"-wraplength", wrap});
  }
}
