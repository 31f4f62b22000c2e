// The window's parts, each built by one method, from the top down. Every
// part and every row that tests and tools address has a fixed path under
// ".outer", such as ".outer.opt_panel.row1".
#include <string>
#include <vector>

#include "ui/downloader_app.h"
#include "ui/theme.h"

using tk::Obj;
using namespace ui;

namespace {

// The command that a widget runs: one of the program's own in its namespace.
Obj command_word(const char* name) {
  return Obj::list({std::string(APP_NAMESPACE) + "::" + name});
}

Obj choices(std::initializer_list<const char*> values) {
  std::vector<std::string> list(values.begin(), values.end());
  return Obj::list(list);
}

// A margin given as (before, after) for -padx or -pady.
Obj pair(int before, int after) {
  return Obj::list({before, after});
}

void caption(const tk::Widget& panel, const Fonts& fonts, const char* text, Obj pady) {
  panel
      .child("label", "caption",
             {"-text", text, "-font", fonts.ui_font(8, Weight::bold), "-foreground", SUBTEXT,
              "-background", PANEL})
      .pack({"-anchor", "w", "-padx", 14, "-pady", pady});
}

tk::Widget row(const tk::Widget& panel, const char* name, Obj pady) {
  tk::Widget frame = panel.child("frame", name, {"-background", PANEL});
  frame.pack({"-fill", "x", "-padx", 14, "-pady", pady});
  return frame;
}

void form_label(const tk::Widget& parent, const Fonts& fonts, const char* name, const char* text) {
  parent
      .child("label", name,
             {"-text", text, "-font", fonts.ui_font(9), "-foreground", TEXT, "-background", PANEL,
              "-width", 10, "-anchor", "w"})
      .pack({"-side", "left"});
}

tk::Widget entry(const tk::Widget& parent, const Fonts& fonts, const char* name, int points,
                 std::initializer_list<Obj> more) {
  std::vector<Obj> options({"-font", fonts.ui_font(points), "-foreground", TEXT, "-background",
                            FIELD_BG, "-insertbackground", TEXT, "-relief", "flat",
                            "-highlightthickness", 1, "-highlightbackground", ENTRY_BORDER,
                            "-highlightcolor", ACCENT});
  options.insert(options.end(), more);
  return parent.child("entry", name, options);
}

// A button's focus ring is drawn in the colour behind it until the button
// has the keyboard focus; the toolkit's default on X11 is a light grey.
std::vector<Obj> ring(const char* behind) {
  return {"-highlightbackground", behind, "-highlightcolor", ACCENT};
}

tk::Widget grey_button(const tk::Widget& parent, const char* name, const char* text, Obj font,
                       const char* behind, std::initializer_list<Obj> more) {
  std::vector<Obj> options({"-text", text, "-font", font, "-foreground", TEXT, "-background",
                            BUTTON_FACE, "-activeforeground", TEXT, "-activebackground",
                            BUTTON_ACTIVE, "-relief", "flat"});
  std::vector<Obj> focus_ring = ring(behind);
  options.insert(options.end(), focus_ring.begin(), focus_ring.end());
  options.insert(options.end(), more);
  return parent.child("button", name, options);
}

}  // namespace

tk::Widget DownloaderApp::_panel(const tk::Widget& parent, const char* name, Expand expand) {
  tk::Widget panel = parent.child(
      "frame", name,
      {"-background", PANEL, "-highlightthickness", 1, "-highlightbackground", BUTTON_FACE});
  if (expand == Expand::yes) {
    panel.pack({"-fill", "both", "-expand", 1, "-pady", pair(0, 12)});
  } else {
    panel.pack({"-fill", "x", "-pady", pair(0, 12)});
  }
  return panel;
}

void DownloaderApp::_build_window() {
  tk::Widget outer = root.child("frame", "outer", {"-background", BG});
  outer.pack({"-fill", "both", "-expand", 1, "-padx", 18, "-pady", 16});
  _build_header(outer);
  _build_url_panel(outer);
  _build_preview_panel(outer);
  _build_options_panel(outer);
  _build_save_panel(outer);
  _build_action_row(outer);
  _build_progress(outer);
  _build_log_panel(outer);
}

void DownloaderApp::_build_header(const tk::Widget& outer) {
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
}

void DownloaderApp::_build_url_panel(const tk::Widget& outer) {
  tk::Widget url_panel = _panel(outer, "url_panel");
  caption(url_panel, fonts_, "VIDEO URL", pair(12, 4));
  tk::Widget url_row = row(url_panel, "url_row", pair(0, 14));
  url_entry = entry(url_row, fonts_, "url_entry", 10, {});
  url_entry.pack({"-side", "left", "-fill", "x", "-expand", 1, "-ipady", 6});
  fetch_btn = grey_button(url_row, "fetch_btn", "Fetch", fonts_.ui_font(9), PANEL,
                          {"-padx", 14, "-command", command_word("start_fetch")});
  fetch_btn.pack({"-side", "left", "-padx", pair(8, 0)});
}

void DownloaderApp::_build_preview_panel(const tk::Widget& outer) {
  preview_panel = _panel(outer, "preview_panel");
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
}

void DownloaderApp::_build_options_panel(const tk::Widget& outer) {
  tk::Widget opt_panel = _panel(outer, "opt_panel");
  caption(opt_panel, fonts_, "OPTIONS", pair(12, 6));

  tk::Widget row1 = row(opt_panel, "row1", pair(0, 10));
  form_label(row1, fonts_, "format_label", "Format");
  row1.child("ttk::radiobutton", "video",
             {"-text", "Video (MP4)", "-variable", mode.name(), "-value", "video", "-style",
              "Dark.TRadiobutton", "-command", command_word("on_mode_change")})
      .pack({"-side", "left", "-padx", pair(0, 16)});
  row1.child("ttk::radiobutton", "audio",
             {"-text", "Audio (MP3)", "-variable", mode.name(), "-value", "audio", "-style",
              "Dark.TRadiobutton", "-command", command_word("on_mode_change")})
      .pack({"-side", "left"});

  tk::Widget row2 = row(opt_panel, "row2", pair(0, 10));
  form_label(row2, fonts_, "quality_label", "Quality");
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
}

void DownloaderApp::_build_save_panel(const tk::Widget& outer) {
  tk::Widget save_panel = _panel(outer, "save_panel");
  caption(save_panel, fonts_, "SAVE TO", pair(12, 4));
  tk::Widget save_row = row(save_panel, "save_row", pair(0, 14));
  entry(save_row, fonts_, "folder_entry", 9, {"-textvariable", output_dir.name()})
      .pack({"-side", "left", "-fill", "x", "-expand", 1, "-ipady", 5});
  grey_button(save_row, "browse_btn", "Browse", fonts_.ui_font(9), PANEL,
              {"-padx", 12, "-command", command_word("browse_folder")})
      .pack({"-side", "left", "-padx", pair(8, 0)});
}

void DownloaderApp::_build_action_row(const tk::Widget& outer) {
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
}

void DownloaderApp::_build_progress(const tk::Widget& outer) {
  progress = outer.child("ttk::progressbar", "progress",
                         {"-orient", "horizontal", "-mode", "determinate", "-style",
                          "Dark.Horizontal.TProgressbar", "-value", 0});
  progress.pack({"-fill", "x"});
  progress_label = outer.child("label", "progress_label",
                               {"-text", "Idle", "-font", fonts_.ui_font(8), "-foreground", SUBTEXT,
                                "-background", BG, "-anchor", "w"});
  progress_label.pack({"-fill", "x", "-pady", pair(4, 10)});
}

void DownloaderApp::_build_log_panel(const tk::Widget& outer) {
  tk::Widget log_panel = _panel(outer, "log_panel", Expand::yes);
  log_box = log_panel.child("text", "log_box",
                            {"-font", fonts_.mono_font(9), "-background", DARK_BOX, "-foreground",
                             LOG_TEXT, "-relief", "flat", "-padx", 10, "-pady", 8, "-wrap", "word",
                             "-state", "disabled", "-highlightthickness", 0});
  log_box.pack({"-fill", "both", "-expand", 1, "-padx", 1, "-pady", 1});
}
