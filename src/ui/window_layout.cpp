// The window's size and measures: scaled to the display and fitted to the
// screen's work area.
#include <algorithm>
#include <string>

#include "lookup/lookup.h"
#include "ui/downloader_app.h"
#include "ui/screen.h"

using tk::Obj;
using namespace ui;

namespace {

// The log lines that the window always shows, and those it opens with
// where the screen has room for them.
constexpr int LOG_LINES_ALWAYS = 3;
constexpr int LOG_LINES_AT_OPENING = 5;

// The window's parts, packed into its frame in this order.
constexpr const char* HEADER = ".outer.header";
constexpr const char* TAGLINE = ".outer.header.tagline";
constexpr const char* FORM_PARTS[] = {".outer.url_panel", ".outer.opt_panel", ".outer.save_panel"};
constexpr const char* PREVIEW = ".outer.preview_panel";
constexpr const char* THUMB_BOX = ".outer.preview_panel.preview_inner.thumb_box";
constexpr const char* BELOW_PARTS[] = {".outer.action_row", ".outer.progress",
                                       ".outer.progress_label"};
constexpr const char* LOG_PANEL = ".outer.log_panel";
constexpr const char* COLUMNS = ".outer.columns";
constexpr const char* LEFT = ".outer.left";
constexpr const char* RIGHT = ".outer.right";

// The first `count` characters of UTF-8 `text`.
std::string first_characters(const std::string& text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t seen = 0; end < text.size() && seen <= count; ++end) {
    if ((static_cast<unsigned char>(text[end]) & 0xc0) != 0x80 && seen++ == count) {
      break;
    }
  }
  return text.substr(0, end);
}

std::size_t character_count(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  }));
}

// The captions that the compact arrangement puts beside their fields.
constexpr std::pair<const char*, const char*> BESIDE_FIELDS[] = {
    {".outer.url_panel.caption", ".outer.url_panel.url_row"},
    {".outer.save_panel.caption", ".outer.save_panel.save_row"}};

}  // namespace

void DownloaderApp::_lay_out(const Layout& layout) {
  layout_ = layout;
  _arrange();
  for (const std::function<void()>& sizer : sizers_) {
    sizer();
  }
  if (layout_.arrangement == Arrangement::compact) {
    for (auto [caption, row] : BESIDE_FIELDS) {
      interp_.call(
          {"pack", "configure", caption, "-padx", Obj::list({0, layout_.px(8)}), "-pady", 0});
    }
  }
  _fit_preview_text();
}

// The builders pack every part in the stacked arrangement; a layout of
// another packs them anew in its own, and the sizers then set what follows
// the scale. The paddings of the arrangement's own are set here.
void DownloaderApp::_arrange() {
  auto pack = [this](std::initializer_list<Obj> words) {
    std::vector<Obj> call{"pack"};
    call.insert(call.end(), words);
    interp_.call(call);
  };
  const Arrangement arrangement = layout_.arrangement;
  if (arrangement != arranged_) {
    _pack_parts();
    arranged_ = arrangement;
  }
  if (arrangement != Arrangement::compact) {
    pack({"configure", HEADER, "-pady", Obj::list({0, layout_.vpx(14)})});
  }
  if (arrangement == Arrangement::stacked) {
    title_label.pack({"-padx", Obj::list({layout_.px(12), 0}), "-pady", 0});
  } else {
    pack({"configure", RIGHT, "-padx", Obj::list({layout_.px(12), 0})});
    title_label.pack({"-padx", 0, "-pady", Obj::list({layout_.vpx(8), 0})});
  }
}

void DownloaderApp::_pack_parts() {
  auto pack = [this](std::initializer_list<Obj> words) {
    std::vector<Obj> call{"pack"};
    call.insert(call.end(), words);
    interp_.call(call);
  };
  std::vector<Obj> forget{"pack", "forget", HEADER,    PREVIEW, COLUMNS,
                          LEFT,   RIGHT,    LOG_PANEL, TAGLINE};
  forget.insert(forget.end(), std::begin(FORM_PARTS), std::end(FORM_PARTS));
  forget.insert(forget.end(), std::begin(BELOW_PARTS), std::end(BELOW_PARTS));
  interp_.call(forget);
  if (layout_.arrangement == Arrangement::stacked) {
    pack({HEADER, "-in", ".outer", "-fill", "x"});
    pack({TAGLINE, "-in", HEADER, "-anchor", "w"});
    pack({FORM_PARTS[0], "-in", ".outer", "-fill", "x"});
    pack({PREVIEW, "-in", ".outer", "-fill", "x"});
    pack({FORM_PARTS[1], FORM_PARTS[2], "-in", ".outer", "-fill", "x"});
    pack({THUMB_BOX, "-side", "left"});
    title_label.pack({"-side", "left", "-fill", "both", "-expand", 1});
  } else {
    // The title gives up its tag line and its row: it heads the preview's
    // column, which is shorter than the form's. In the compact arrangement
    // it gives up its place, as the window's own title bar names it.
    pack({COLUMNS, "-in", ".outer", "-fill", "x"});
    pack({LEFT, "-in", COLUMNS, "-side", "left", "-fill", "both", "-expand", 1});
    pack({RIGHT, "-in", COLUMNS, "-side", "left", "-fill", "both"});
    pack({FORM_PARTS[0], FORM_PARTS[1], FORM_PARTS[2], "-in", LEFT, "-fill", "x"});
    if (layout_.arrangement == Arrangement::wide) {
      pack({HEADER, "-in", RIGHT, "-fill", "x"});
    }
    pack({PREVIEW, "-in", RIGHT, "-fill", "both", "-expand", 1});
    pack({THUMB_BOX, "-side", "top", "-anchor", "w"});
    title_label.pack({"-side", "top", "-fill", "both", "-expand", 1});
  }
  // A caption beside its field is raised over the row that holds it, which
  // was made after it.
  const bool beside = layout_.arrangement == Arrangement::compact;
  for (auto [caption, row] : BESIDE_FIELDS) {
    const std::string field = interp_.call({"pack", "slaves", row}).elements().front();
    if (beside) {
      pack({caption, "-in", row, "-side", "left", "-before", field});
      interp_.call({"raise", caption});
    } else {
      pack({caption, "-in", interp_.call({"winfo", "parent", caption}), "-side", "top", "-anchor",
            "w", "-before", row});
    }
  }
  pack({BELOW_PARTS[0], BELOW_PARTS[1], BELOW_PARTS[2], "-in", ".outer", "-fill", "x"});
  pack({LOG_PANEL, "-in", ".outer", "-fill", "both", "-expand", 1});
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
// lays itself out in the order of give_up_order, never by hiding a control.
// The log shows whole lines: the window's height leaves it room for a whole
// number of them. The size that it opens at is also its minimum.
void DownloaderApp::_fit_to_screen() {
  const WorkArea area = work_area(interp_, display_scale_);
  const int room_width = area.width - area.frame_width;
  const int room_height = area.height - area.frame_height;
  ContentSize content{};
  for (const Layout& layout : give_up_order(display_scale_)) {
    // The builders have set the first layout's measures already; only the
    // paddings of its arrangement are left to set.
    if (!(layout == layout_)) {
      _lay_out(layout);
    } else if (content.width == 0) {
      _arrange();
    }
    content = _content_size();
    if (content.height_with(LOG_LINES_ALWAYS) <= room_height && content.width <= room_width) {
      break;
    }
  }
  const int width = std::min(room_width, std::max(layout_.px(WINDOW_WIDTH), content.width));
  // As many lines as reach the window's least height, at least those it
  // opens with, and no more than the room takes.
  const int bare = content.height_with(0);
  const int to_floor = (layout_.px(WINDOW_HEIGHT) - bare + content.log_line - 1) / content.log_line;
  const int lines =
      std::max(LOG_LINES_ALWAYS, std::min(std::max(LOG_LINES_AT_OPENING, to_floor),
                                          (room_height - bare) / std::max(1, content.log_line)));
  const int height = std::min(room_height, content.height_with(lines));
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
    _fit_preview_text();
  }
}

void DownloaderApp::set_preview_text(const std::string& title, const std::string& uploader,
                                     std::optional<double> duration) {
  preview_ = Preview{title, uploader, duration, ""};
  _fit_preview_text();
}

// The preview text has the room beside the thumbnail box, or the lines
// under it, whatever its length: a longer text is cut, with an ellipsis,
// so that it never pushes the status line or the log out of the window.
// The title gives way first; the uploader keeps a line, and the length its own.
void DownloaderApp::_fit_preview_text() {
  const bool below = layout_.arrangement != Arrangement::stacked;
  const int lines_below =
      layout_.arrangement == Arrangement::wide ? PREVIEW_LINES_BELOW : PREVIEW_LINES_COMPACT;
  const std::string shown = title_label.cget("-text");
  // A text of the lookup's own, such as "Fetching video info...", is short.
  if (!preview_ || (!preview_->shown.empty() && shown != preview_->shown)) {
    title_label.configure({"-height", below ? lines_below : 0});
    return;
  }
  auto option = [this](const char* name) { return std::stoi(title_label.cget(name)); };
  title_label.configure({"-height", 0});
  const int inset = 2 * (option("-borderwidth") + option("-highlightthickness") + option("-pady"));
  const int line = std::max(
      1,
      std::stoi(interp_.call({"font", "metrics", title_label.cget("-font"), "-linespace"}).text()));
  const int room = below ? lines_below : std::max(1, (layout_.px(THUMB_BOX_HEIGHT) - inset) / line);
  auto lines = [&](const std::string& text) {
    title_label.configure({"-text", text});
    return (std::stoi(interp_.call({"winfo", "reqheight", title_label.path()}).text()) - inset) /
           line;
  };
  // The longest start of `text` that takes no more than `most` lines, with
  // an ellipsis where it is cut.
  auto cut = [&](const std::string& text, int most) {
    if (lines(text) <= most) {
      return text;
    }
    std::size_t fits = 0, fails = character_count(text);
    while (fails - fits > 1) {
      const std::size_t middle = (fits + fails) / 2;
      (lines(first_characters(text, middle) + "\u2026") <= most ? fits : fails) = middle;
    }
    return first_characters(text, fits) + "\u2026";
  };
  const Preview& preview = *preview_;
  std::string text = lookup::preview_text(preview.title, preview.uploader, preview.duration);
  if (lines(text) > room) {
    const std::string uploader = preview.uploader.empty() ? "" : cut(preview.uploader, 1);
    const int others = lines(lookup::preview_text("", uploader, preview.duration)) - 1;
    text = lookup::preview_text(cut(preview.title, std::max(1, room - others)), uploader,
                                preview.duration);
    // Too few lines even for that: the whole text is cut to the room.
    text = cut(text, room);
  }
  title_label.configure({"-text", text, "-height", below ? lines_below : 0});
  preview_->shown = text;
}
