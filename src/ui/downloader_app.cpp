#include "ui/downloader_app.h"

#include <algorithm>
#include <string>

#include "engine/engine.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "ui/theme.h"

using tk::Obj;
using namespace ui;

namespace {

// Program-owned names in the interpreter: the form's variables and the
// commands that the widgets run.
constexpr const char* NAMESPACE = "::lumarik";
std::string qualified(const char* name) {
  return std::string(NAMESPACE) + "::" + name;
}
Obj command_word(const char* name) {
  return Obj::list({qualified(name)});
}

Obj choices(std::initializer_list<const char*> values) {
  std::vector<std::string> list(values.begin(), values.end());
  return Obj::list(list);
}

constexpr int OPENING_WIDTH = 640;
constexpr int OPENING_HEIGHT = 680;
constexpr int LOG_LINES_AT_OPENING = 5;
// Room left on the screen for a title bar and a task bar.
constexpr int SCREEN_MARGIN = 80;

// A margin given as (before, after) for -padx or -pady.
Obj pair(int before, int after) {
  return Obj::list({before, after});
}

}  // namespace

DownloaderApp::DownloaderApp(tk::Interp& interp, app::Startup startup)
    : interp_(interp), startup_(std::move(startup)) {
  interp_.assert_ui_thread();

  root = tk::Widget(interp_, ".");
  interp_.call({"wm", "title", ".", APP_NAME});
  interp_.call({"wm", "geometry", ".",
                std::to_string(OPENING_WIDTH) + "x" + std::to_string(OPENING_HEIGHT)});
  interp_.call({"wm", "minsize", ".", OPENING_WIDTH, OPENING_HEIGHT});
  root.configure({"-background", BG});

  _set_icon();

  fonts_ = choose_fonts(interp_);
  _setup_style();

  interp_.add_namespace(NAMESPACE);
  output_dir = tk::Var(interp_, qualified("output_dir"),
                       platform::utf8_of(platform::home_folder() / "Downloads"));
  mode = tk::Var(interp_, qualified("mode"), "video");
  quality = tk::Var(interp_, qualified("quality"), "best");
  is_playlist = tk::Var(interp_, qualified("is_playlist"), 0);
  use_cookies = tk::Var(interp_, qualified("use_cookies"), 0);
  cookie_browser = tk::Var(interp_, qualified("cookie_browser"), "chrome");

  interp_.add_command(qualified("on_mode_change"), [this] { on_mode_change(); });
  interp_.add_command(qualified("browse_folder"), [this] { browse_folder(); });
  interp_.add_command(qualified("start_fetch"), [this] { start_fetch(); });
  interp_.add_command(qualified("start_download"), [this] { start_download(); });
  interp_.add_command(qualified("toggle_pause"), [this] { toggle_pause(); });
  interp_.add_command(qualified("cancel_download"), [this] { cancel_download(); });

  const Obj caption_font = fonts_.ui_font(8, Weight::bold);
  auto caption = [&](const tk::Widget& panel, const char* text, Obj pady) {
    panel
        .child("label", "caption",
               {"-text", text, "-font", caption_font, "-foreground", SUBTEXT, "-background", PANEL})
        .pack({"-anchor", "w", "-padx", 14, "-pady", pady});
  };
  auto row = [](const tk::Widget& panel, const char* name, Obj pady) {
    tk::Widget frame = panel.child("frame", name, {"-background", PANEL});
    frame.pack({"-fill", "x", "-padx", 14, "-pady", pady});
    return frame;
  };
  auto form_label = [&](const tk::Widget& parent, const char* name, const char* text) {
    parent
        .child("label", name,
               {"-text", text, "-font", fonts_.ui_font(9), "-foreground", TEXT, "-background",
                PANEL, "-width", 10, "-anchor", "w"})
        .pack({"-side", "left"});
  };
  auto entry = [&](const tk::Widget& parent, const char* name, int points,
                   std::initializer_list<Obj> more) {
    std::vector<Obj> options({"-font", fonts_.ui_font(points), "-foreground", TEXT, "-background",
                              FIELD_BG, "-insertbackground", TEXT, "-relief", "flat",
                              "-highlightthickness", 1, "-highlightbackground", ENTRY_BORDER,
                              "-highlightcolor", ACCENT});
    options.insert(options.end(), more);
    return parent.child("entry", name, options);
  };
  // A button's focus ring is drawn in the colour behind it until the button
  // has the keyboard focus; the toolkit's default on X11 is a light grey.
  auto ring = [](const char* behind) {
    return std::vector<Obj>{"-highlightbackground", behind, "-highlightcolor", ACCENT};
  };
  auto grey_button = [&](const tk::Widget& parent, const char* name, const char* text, Obj font,
                         const char* behind, std::initializer_list<Obj> more) {
    std::vector<Obj> options({"-text", text, "-font", font, "-foreground", TEXT, "-background",
                              BUTTON_FACE, "-activeforeground", TEXT, "-activebackground",
                              BUTTON_ACTIVE, "-relief", "flat"});
    std::vector<Obj> focus_ring = ring(behind);
    options.insert(options.end(), focus_ring.begin(), focus_ring.end());
    options.insert(options.end(), more);
    return parent.child("button", name, options);
  };

  tk::Widget outer = root.child("frame", "outer", {"-background", BG});
  outer.pack({"-fill", "both", "-expand", 1, "-padx", 18, "-pady", 16});

  tk::Widget header = outer.child("frame", "header", {"-background", BG});
  header.pack({"-fill", "x", "-pady", pair(0, 14)});
  header
      .child("label", "title",
             {"-text", APP_NAME, "-font", fonts_.ui_font(16, Weight::bold), "-foreground", TEXT,
              "-background", BG})
      .pack({"-anchor", "w"});
  header
      .child("label", "tagline",
             {"-text", "Paste a link, fetch it, pick your format, hit download.", "-font",
              fonts_.ui_font(9), "-foreground", SUBTEXT, "-background", BG})
      .pack({"-anchor", "w"});

  tk::Widget url_panel = _panel(outer);
  caption(url_panel, "VIDEO URL", pair(12, 4));
  tk::Widget url_row = row(url_panel, "url_row", pair(0, 14));
  url_entry = entry(url_row, "url_entry", 10, {});
  url_entry.pack({"-side", "left", "-fill", "x", "-expand", 1, "-ipady", 6});
  fetch_btn = grey_button(url_row, "fetch_btn", "Fetch", fonts_.ui_font(9), PANEL,
                          {"-padx", 14, "-command", command_word("start_fetch")});
  fetch_btn.pack({"-side", "left", "-padx", pair(8, 0)});

  preview_panel = _panel(outer);
  tk::Widget preview_inner = preview_panel.child("frame", "preview_inner", {"-background", PANEL});
  preview_inner.pack({"-fill", "x", "-padx", 14, "-pady", 12});
  thumb_label = preview_inner.child("label", "thumb_label",
                                    {"-background", DARK_BOX, "-width", 32, "-height", 9});
  thumb_label.pack({"-side", "left"});
  title_label = preview_inner.child(
      "label", "title_label",
      {"-text", "No video fetched yet.", "-font", fonts_.ui_font(10), "-foreground", TEXT,
       "-background", PANEL, "-wraplength", 380, "-justify", "left", "-anchor", "nw"});
  title_label.pack({"-side", "left", "-fill", "both", "-expand", 1, "-padx", pair(12, 0)});

  tk::Widget opt_panel = _panel(outer);
  caption(opt_panel, "OPTIONS", pair(12, 6));
  tk::Widget row1 = row(opt_panel, "row1", pair(0, 10));
  form_label(row1, "format_label", "Format");
  row1.child("ttk::radiobutton", "video",
             {"-text", "Video (MP4)", "-variable", mode.name(), "-value", "video", "-style",
              "Dark.TRadiobutton", "-command", command_word("on_mode_change")})
      .pack({"-side", "left", "-padx", pair(0, 16)});
  row1.child("ttk::radiobutton", "audio",
             {"-text", "Audio (MP3)", "-variable", mode.name(), "-value", "audio", "-style",
              "Dark.TRadiobutton", "-command", command_word("on_mode_change")})
      .pack({"-side", "left"});
  tk::Widget row2 = row(opt_panel, "row2", pair(0, 10));
  form_label(row2, "quality_label", "Quality");
  quality_combo = row2.child(
      "ttk::combobox", "quality_combo",
      {"-textvariable", quality.name(), "-state", "readonly", "-values",
       choices({"best", "1080", "720", "480", "360"}), "-width", 10, "-style", "Dark.TCombobox"});
  quality_combo.pack({"-side", "left"});
  row2.child("ttk::checkbutton", "playlist",
             {"-text", "Full playlist", "-variable", is_playlist.name(), "-style",
              "Dark.TCheckbutton"})
      .pack({"-side", "left", "-padx", pair(24, 0)});
  tk::Widget row3 = row(opt_panel, "row3", pair(0, 14));
  row3.child("ttk::checkbutton", "cookies",
             {"-text", "Use browser login (age-restricted videos)", "-variable", use_cookies.name(),
              "-style", "Dark.TCheckbutton"})
      .pack({"-side", "left"});
  cookie_combo = row3.child("ttk::combobox", "cookie_combo",
                            {"-textvariable", cookie_browser.name(), "-state", "readonly",
                             "-values", choices({"chrome", "edge", "firefox", "brave", "opera"}),
                             "-width", 9, "-style", "Dark.TCombobox"});
  cookie_combo.pack({"-side", "left", "-padx", 8});

  tk::Widget save_panel = _panel(outer);
  caption(save_panel, "SAVE TO", pair(12, 4));
  tk::Widget save_row = row(save_panel, "save_row", pair(0, 14));
  entry(save_row, "folder_entry", 9, {"-textvariable", output_dir.name()})
      .pack({"-side", "left", "-fill", "x", "-expand", 1, "-ipady", 5});
  grey_button(save_row, "browse_btn", "Browse", fonts_.ui_font(9), PANEL,
              {"-padx", 12, "-command", command_word("browse_folder")})
      .pack({"-side", "left", "-padx", pair(8, 0)});

  tk::Widget action_row = outer.child("frame", "action_row", {"-background", BG});
  action_row.pack({"-fill", "x", "-pady", pair(14, 10)});
  std::vector<Obj> download_options(
      {"-text", "DOWNLOAD", "-font", fonts_.ui_font(11, Weight::bold), "-foreground", "white",
       "-background", ACCENT, "-activeforeground", "white", "-activebackground", ACCENT_ACTIVE,
       "-relief", "flat", "-cursor", "hand2", "-command", command_word("start_download")});
  std::vector<Obj> download_ring = ring(BG);
  download_options.insert(download_options.end(), download_ring.begin(), download_ring.end());
  download_btn = action_row.child("button", "download_btn", download_options);
  download_btn.pack({"-side", "left", "-fill", "x", "-expand", 1, "-ipady", 10});
  pause_btn = grey_button(action_row, "pause_btn", "PAUSE", fonts_.ui_font(10, Weight::bold), BG,
                          {"-cursor", "hand2", "-width", 10, "-state", "disabled", "-command",
                           command_word("toggle_pause")});
  pause_btn.pack({"-side", "left", "-padx", pair(8, 0), "-ipady", 10});
  cancel_btn = grey_button(action_row, "cancel_btn", "CANCEL", fonts_.ui_font(10, Weight::bold), BG,
                           {"-cursor", "hand2", "-width", 10, "-state", "disabled", "-command",
                            command_word("cancel_download")});
  cancel_btn.pack({"-side", "left", "-padx", pair(8, 0), "-ipady", 10});

  progress = outer.child("ttk::progressbar", "progress",
                         {"-orient", "horizontal", "-mode", "determinate", "-style",
                          "Dark.Horizontal.TProgressbar", "-value", 0});
  progress.pack({"-fill", "x"});
  progress_label = outer.child("label", "progress_label",
                               {"-text", "Idle", "-font", fonts_.ui_font(8), "-foreground", SUBTEXT,
                                "-background", BG, "-anchor", "w"});
  progress_label.pack({"-fill", "x", "-pady", pair(4, 10)});

  tk::Widget log_panel = _panel(outer, Expand::yes);
  log_box = log_panel.child("text", "log_box",
                            {"-font", fonts_.mono_font(9), "-background", DARK_BOX, "-foreground",
                             LOG_TEXT, "-relief", "flat", "-padx", 10, "-pady", 8, "-wrap", "word",
                             "-state", "disabled", "-highlightthickness", 0});
  log_box.pack({"-fill", "both", "-expand", 1, "-padx", 1, "-pady", 1});

  _fit_opening_height();
  _startup_checks();
}

// Where the platform's fonts make the content taller than the opening size
// (the default X11 fonts are), the packer takes the missing height from the
// log, the last element, and then from the status line: the window would
// open with neither showing. It then opens just tall enough for a few log
// lines instead, within the screen, and that becomes its minimum size.
void DownloaderApp::_fit_opening_height() {
  interp_.call({"update", "idletasks"});
  auto number = [this](std::initializer_list<Obj> words) {
    return std::stoi(interp_.call(words).text());
  };
  const int requested = number({"winfo", "reqheight", "."});
  const int line = number({"font", "metrics", log_box.cget("-font"), "-linespace"});
  const int log_lines = std::stoi(log_box.cget("-height"));
  const int screen = number({"winfo", "screenheight", "."});
  const int needed =
      std::min(requested - (log_lines - LOG_LINES_AT_OPENING) * line, screen - SCREEN_MARGIN);
  if (needed > OPENING_HEIGHT) {
    interp_.call(
        {"wm", "geometry", ".", std::to_string(OPENING_WIDTH) + "x" + std::to_string(needed)});
    interp_.call({"wm", "minsize", ".", OPENING_WIDTH, needed});
  }
}

void DownloaderApp::_setup_style() {
  interp_.call({"ttk::style", "theme", "use", "clam"});
  const Obj button_font = fonts_.ui_font(9);
  for (const char* style : {"Dark.TRadiobutton", "Dark.TCheckbutton"}) {
    interp_.call({"ttk::style", "configure", style, "-background", PANEL, "-foreground", TEXT,
                  "-font", button_font});
    // Keeps the buttons on the panel colour while the pointer is over them.
    interp_.call({"ttk::style", "map", style, "-background", Obj::list({"active", PANEL})});
  }
  interp_.call({"ttk::style", "configure", "Dark.TCombobox", "-fieldbackground", FIELD_BG,
                "-background", FIELD_BG, "-foreground", TEXT, "-arrowcolor", TEXT});
  // The theme maps a read-only or disabled field to its light frame colour,
  // which would put the light text on a light field; keep the field dark.
  interp_.call({"ttk::style", "map", "Dark.TCombobox", "-fieldbackground",
                Obj::list({"readonly", FIELD_BG, "disabled", FIELD_BG})});
  interp_.call({"ttk::style", "configure", "Dark.Horizontal.TProgressbar", "-troughcolor",
                BUTTON_FACE, "-background", ACCENT, "-thickness", 8, "-borderwidth", 0});
}

tk::Widget DownloaderApp::_panel(const tk::Widget& parent, Expand expand) {
  tk::Widget panel = parent.child(
      "frame", "panel" + std::to_string(++panel_count_),
      {"-background", PANEL, "-highlightthickness", 1, "-highlightbackground", BUTTON_FACE});
  if (expand == Expand::yes) {
    panel.pack({"-fill", "both", "-expand", 1, "-pady", pair(0, 12)});
  } else {
    panel.pack({"-fill", "x", "-pady", pair(0, 12)});
  }
  return panel;
}

std::optional<std::string> DownloaderApp::_checked_address() {
  std::string address = platform::trim_space(url_entry.call({"get"}).text());
  if (address.empty()) {
    interp_.call({"tk_messageBox", "-icon", "warning", "-type", "ok", "-title", "No URL",
                  "-message", "Paste a YouTube URL first."});
    return std::nullopt;
  }
  if (!startup_.engine_available()) {
    interp_.call({"tk_messageBox", "-icon", "error", "-type", "ok", "-title", "Missing dependency",
                  "-message", std::string(engine::NAME) + " is not installed."});
    return std::nullopt;
  }
  return address;
}

void DownloaderApp::on_mode_change() {
  interp_.assert_ui_thread();
  const bool audio = download::read_mode(mode.text()) == download::Mode::audio;
  quality_combo.configure({"-state", audio ? "disabled" : "readonly"});
}

void DownloaderApp::browse_folder() {
  interp_.assert_ui_thread();
  std::string chosen =
      interp_.call({"tk_chooseDirectory", "-initialdir", output_dir.text()}).text();
  if (!chosen.empty()) {
    output_dir.set(chosen);
  }
}
