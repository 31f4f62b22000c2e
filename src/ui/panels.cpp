// The window's parts, each built by one method, from the top down. Every
// part and every row that tests and tools address has a fixed path under
// ".outer", such as ".outer.opt_panel.row1".
//
// A builder creates its widgets with what never changes, and registers with
// `_sized` what follows the layout (fonts, paddings, margins, borders and
// sizes), so that the window can be laid out again at another scale or with
// less room.
#include <string>
#include <vector>

#include "lookup/lookup.h"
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

// Vertical margins as (above, below) for -pady, at the layout's vertical share.
Obj vpair(const Layout& layout, int before, int after) {
  return Obj::list({layout.vpx(before), layout.vpx(after)});
}

// Horizontal margins as (left, right) for -padx.
Obj hpair(const Layout& layout, int before, int after) {
  return Obj::list({layout.px(before), layout.px(after)});
}

}  // namespace

void DownloaderApp::_sized(std::function<void()> sizer) {
  sizer();
  sizers_.push_back(std::move(sizer));
}

Obj DownloaderApp::_font(int points, Weight weight) const {
  return fonts_.ui_font(layout_, points, weight);
}

void DownloaderApp::_caption(const tk::Widget& panel, const char* text, int above, int below) {
  tk::Widget label = panel.child("label", "caption",
                                 {"-text", text, "-foreground", SUBTEXT, "-background", PANEL});
  label.pack({"-anchor", "w"});
  _sized([=, this] {
    label.configure({"-font", _font(8, Weight::bold)});
    label.pack({"-padx", layout_.px(14), "-pady", vpair(layout_, above, below)});
  });
}

tk::Widget DownloaderApp::_row(const tk::Widget& panel, const char* name, int above, int below) {
  tk::Widget frame = panel.child("frame", name, {"-background", PANEL});
  frame.pack({"-fill", "x"});
  _sized([=, this] {
    frame.pack({"-padx", layout_.px(14), "-pady", vpair(layout_, above, below)});
  });
  return frame;
}

void DownloaderApp::_form_label(const tk::Widget& row, const char* name, const char* text) {
  tk::Widget label = row.child(
      "label", name,
      {"-text", text, "-foreground", TEXT, "-background", PANEL, "-width", 10, "-anchor", "w"});
  label.pack({"-side", "left"});
  _sized([=, this] { label.configure({"-font", _font(9)}); });
}

tk::Widget DownloaderApp::_entry(const tk::Widget& row, const char* name, int points, int ipady,
                                 std::initializer_list<Obj> more) {
  std::vector<Obj> options({"-foreground", TEXT, "-background", FIELD_BG, "-insertbackground", TEXT,
                            "-relief", "flat", "-highlightbackground", ENTRY_BORDER,
                            "-highlightcolor", ACCENT, "-selectbackground", ACCENT,
                            "-selectforeground", "white"});
  options.insert(options.end(), more);
  tk::Widget field = row.child("entry", name, options);
  field.pack({"-side", "left", "-fill", "x", "-expand", 1});
  _sized([=, this] {
    field.configure({"-font", _font(points), "-highlightthickness", layout_.px(1), "-insertwidth",
                     layout_.px(2)});
    field.pack({"-ipady", layout_.vpx(ipady)});
  });
  return field;
}

// A button's focus ring is drawn in the colour behind it until the button
// has the keyboard focus, and then in a colour that stands out from both.
tk::Widget DownloaderApp::_button(const tk::Widget& parent, const char* name, const Look& look,
                                  std::initializer_list<Obj> more) {
  std::vector<Obj> options({"-text", look.text, "-foreground", look.text_colour, "-background",
                            look.face, "-activeforeground", look.text_colour, "-activebackground",
                            look.active_face, "-relief", "flat", "-highlightbackground",
                            look.behind, "-highlightcolor", look.focus});
  options.insert(options.end(), more);
  options.insert(options.end(), {"-disabledforeground", DISABLED_TEXT});
  tk::Widget button = parent.child("button", name, options);
  button_looks_[button.path()] = {look.face, look.behind, button.cget("-cursor")};
  set_enabled(button, button.cget("-state") != "disabled");
  _sized([=, this] {
    button.configure(
        {"-font", _font(look.points, look.weight), "-highlightthickness", layout_.px(FOCUS_RING)});
    if (look.padx != 0) {
      button.configure({"-padx", layout_.px(look.padx)});
    }
  });
  return button;
}

void DownloaderApp::set_enabled(const tk::Widget& button, bool enabled,
                                std::initializer_list<Obj> more) {
  const ButtonLook& look = button_looks_.at(button.path());
  std::vector<Obj> call{button.path(), "configure",
                        "-state",      enabled ? "normal" : "disabled",
                        "-background", enabled ? look.face : look.behind,
                        "-cursor",     enabled ? look.cursor : std::string()};
  call.insert(call.end(), more);
  interp_.call(call);
}

tk::Widget DownloaderApp::_panel(const tk::Widget& parent, const char* name, Expand expand) {
  // The border keeps its colour while a field inside has the focus: it is
  // a border, not a focus ring.
  tk::Widget panel = parent.child("frame", name,
                                  {"-background", PANEL, "-highlightbackground", PANEL_BORDER,
                                   "-highlightcolor", PANEL_BORDER, "-takefocus", 0});
  if (expand == Expand::yes) {
    panel.pack({"-fill", "both", "-expand", 1});
  } else {
    panel.pack({"-fill", "x"});
  }
  _sized([=, this] {
    panel.configure({"-highlightthickness", layout_.px(1)});
    panel.pack({"-pady", vpair(layout_, 0, 12)});
  });
  return panel;
}

void DownloaderApp::_build_window() {
  // The form's widgets are made with its own fonts, so that the toolkit's
  // default fonts are not loaded for each one only to be replaced.
  interp_.call({"option", "add", "*outer*font", _font(9)});
  interp_.call({"option", "add", "*outer*Text.font", fonts_.mono_font(layout_, 9)});
  tk::Widget outer = root.child("frame", "outer", {"-background", BG});
  outer.pack({"-fill", "both", "-expand", 1});
  _sized([=, this] { outer.pack({"-padx", layout_.px(18), "-pady", layout_.vpx(16)}); });
  // The columns of the wide arrangement (see _arrange), made before the
  // parts, so that they lie under the parts that they hold.
  for (const char* name : {"columns", "left", "right"}) {
    outer.child("frame", name, {"-background", BG});
  }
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
  header.pack({"-fill", "x"});
  tk::Widget title =
      header.child("label", "title", {"-text", APP_NAME, "-foreground", TEXT, "-background", BG});
  title.pack({"-anchor", "w"});
  tk::Widget tagline =
      header.child("label", "tagline",
                   {"-text", "Paste a link, fetch it, pick your format, hit download.",
                    "-foreground", SUBTEXT, "-background", BG});
  tagline.pack({"-anchor", "w"});
  _sized([=, this] {
    title.configure({"-font", _font(16, Weight::bold)});
    tagline.configure({"-font", _font(9)});
  });
}

void DownloaderApp::_build_url_panel(const tk::Widget& outer) {
  tk::Widget url_panel = _panel(outer, "url_panel");
  _caption(url_panel, "VIDEO URL", 12, 4);
  tk::Widget url_row = _row(url_panel, "url_row", 0, 14);
  url_entry = _entry(url_row, "url_entry", 10, 6, {});
  fetch_btn = _button(url_row, "fetch_btn", {FETCH_TEXT, 9, Weight::normal, 14, PANEL},
                      {"-command", command_word("start_fetch")});
  fetch_btn.pack({"-side", "left"});
  _sized([=, this] { fetch_btn.pack({"-padx", hpair(layout_, 8, 0)}); });
}

void DownloaderApp::_build_preview_panel(const tk::Widget& outer) {
  preview_panel = _panel(outer, "preview_panel");
  tk::Widget preview_inner = preview_panel.child("frame", "preview_inner", {"-background", PANEL});
  preview_inner.pack({"-fill", "x"});
  // The box keeps the size of the picture that it shows, with or without
  // one, so the form does not move when the first picture comes.
  tk::Widget thumb_box = preview_inner.child("frame", "thumb_box", {"-background", DARK_BOX});
  thumb_box.pack({"-side", "left"});
  interp_.call({"pack", "propagate", thumb_box.path(), 0});
  thumb_label = thumb_box.child(
      "label", "thumb_label", {"-background", DARK_BOX, "-borderwidth", 0, "-padx", 0, "-pady", 0});
  thumb_label.pack({"-fill", "both", "-expand", 1});
  // The text asks for no width of its own: it takes the room left beside
  // the box and wraps within it (see _wrap_preview).
  title_label =
      preview_inner.child("label", "title_label",
                          {"-text", "No video fetched yet.", "-foreground", TEXT, "-background",
                           PANEL, "-justify", "left", "-anchor", "nw", "-width", 1});
  title_label.pack({"-side", "left", "-fill", "both", "-expand", 1});
  interp_.add_handler(std::string(APP_NAMESPACE) + "::wrap_preview",
                      [this](const std::vector<std::string>&) {
                        _wrap_preview();
                        return Obj("");
                      });
  interp_.call({"bind", title_label.path(), "<Configure>", command_word("wrap_preview")});
  _sized([=, this] {
    preview_inner.pack({"-padx", layout_.px(14), "-pady", layout_.vpx(12)});
    thumb_box.configure(
        {"-width", layout_.px(lookup::THUMB_WIDTH), "-height", layout_.px(lookup::THUMB_HEIGHT)});
    title_label.configure({"-font", _font(10)});
    _wrap_preview();
  });
}

void DownloaderApp::_build_options_panel(const tk::Widget& outer) {
  tk::Widget opt_panel = _panel(outer, "opt_panel");
  _caption(opt_panel, "OPTIONS", 12, 6);

  tk::Widget row1 = _row(opt_panel, "row1", 0, 10);
  _form_label(row1, "format_label", "Format");
  tk::Widget video =
      row1.child("ttk::radiobutton", "video",
                 {"-text", "Video (MP4)", "-variable", mode.name(), "-value", "video", "-style",
                  "Dark.TRadiobutton", "-command", command_word("on_mode_change")});
  video.pack({"-side", "left"});
  row1.child("ttk::radiobutton", "audio",
             {"-text", "Audio (MP3)", "-variable", mode.name(), "-value", "audio", "-style",
              "Dark.TRadiobutton", "-command", command_word("on_mode_change")})
      .pack({"-side", "left"});

  tk::Widget row2 = _row(opt_panel, "row2", 0, 10);
  _form_label(row2, "quality_label", "Quality");
  quality_combo = row2.child(
      "ttk::combobox", "quality_combo",
      {"-textvariable", quality.name(), "-state", "readonly", "-values",
       choices({"best", "1080", "720", "480", "360"}), "-width", 10, "-style", "Dark.TCombobox"});
  quality_combo.pack({"-side", "left"});
  tk::Widget playlist = row2.child(
      "ttk::checkbutton", "playlist",
      {"-text", "Full playlist", "-variable", is_playlist.name(), "-style", "Dark.TCheckbutton"});
  playlist.pack({"-side", "left"});

  tk::Widget row3 = _row(opt_panel, "row3", 0, 14);
  row3.child("ttk::checkbutton", "cookies",
             {"-text", "Use browser login (age-restricted videos)", "-variable", use_cookies.name(),
              "-style", "Dark.TCheckbutton"})
      .pack({"-side", "left"});
  cookie_combo = row3.child("ttk::combobox", "cookie_combo",
                            {"-textvariable", cookie_browser.name(), "-state", "readonly",
                             "-values", choices({"chrome", "edge", "firefox", "brave", "opera"}),
                             "-width", 9, "-style", "Dark.TCombobox"});
  cookie_combo.pack({"-side", "left"});
  _sized([=, this] {
    video.pack({"-padx", hpair(layout_, 0, 16)});
    playlist.pack({"-padx", hpair(layout_, 24, 0)});
    cookie_combo.pack({"-padx", layout_.px(8)});
    // The lists take the window's font, so that they follow its scale.
    for (const tk::Widget& combo : {quality_combo, cookie_combo}) {
      combo.configure({"-font", _font(9)});
    }
  });
}

void DownloaderApp::_build_save_panel(const tk::Widget& outer) {
  tk::Widget save_panel = _panel(outer, "save_panel");
  _caption(save_panel, "SAVE TO", 12, 4);
  tk::Widget save_row = _row(save_panel, "save_row", 0, 14);
  _entry(save_row, "folder_entry", 9, 5, {"-textvariable", output_dir.name()});
  tk::Widget browse = _button(save_row, "browse_btn", {"Browse", 9, Weight::normal, 12, PANEL},
                              {"-command", command_word("browse_folder")});
  browse.pack({"-side", "left"});
  _sized([=, this] { browse.pack({"-padx", hpair(layout_, 8, 0)}); });
}

void DownloaderApp::_build_action_row(const tk::Widget& outer) {
  tk::Widget action_row = outer.child("frame", "action_row", {"-background", BG});
  action_row.pack({"-fill", "x"});
  // A light ring: a red one would vanish against the red face.
  download_btn =
      _button(action_row, "download_btn",
              {DOWNLOAD_TEXT, 11, Weight::bold, 0, BG, ACCENT, ACCENT_ACTIVE, "white", TEXT},
              {"-cursor", "hand2", "-command", command_word("start_download")});
  download_btn.pack({"-side", "left", "-fill", "x", "-expand", 1});
  pause_btn = _button(action_row, "pause_btn", {"PAUSE", 10, Weight::bold, 0, BG},
                      {"-cursor", "hand2", "-width", 10, "-state", "disabled", "-command",
                       command_word("toggle_pause")});
  pause_btn.pack({"-side", "left"});
  cancel_btn = _button(action_row, "cancel_btn", {"CANCEL", 10, Weight::bold, 0, BG},
                       {"-cursor", "hand2", "-width", 10, "-state", "disabled", "-command",
                        command_word("cancel_download")});
  cancel_btn.pack({"-side", "left"});
  _sized([=, this] {
    action_row.pack({"-pady", vpair(layout_, 14, 10)});
    download_btn.pack({"-ipady", layout_.vpx(10)});
    for (const tk::Widget& button : {pause_btn, cancel_btn}) {
      button.pack({"-padx", hpair(layout_, 8, 0), "-ipady", layout_.vpx(10)});
    }
  });
}

void DownloaderApp::_build_progress(const tk::Widget& outer) {
  progress = outer.child("ttk::progressbar", "progress",
                         {"-orient", "horizontal", "-mode", "determinate", "-style",
                          "Dark.Horizontal.TProgressbar", "-value", 0});
  progress.pack({"-fill", "x"});
  progress_label =
      outer.child("label", "progress_label",
                  {"-text", "Idle", "-foreground", SUBTEXT, "-background", BG, "-anchor", "w"});
  progress_label.pack({"-fill", "x"});
  _sized([=, this] {
    progress_label.configure({"-font", _font(8)});
    progress_label.pack({"-pady", vpair(layout_, 4, 10)});
  });
}

void DownloaderApp::_build_log_panel(const tk::Widget& outer) {
  tk::Widget log_panel = _panel(outer, "log_panel", Expand::yes);
  // Its focus ring is drawn in the log's own colour until it has the focus,
  // so that the strip of panel colour around it stays one pixel wide.
  log_box = log_panel.child("text", "log_box",
                            {"-background",
                             DARK_BOX,
                             "-foreground",
                             LOG_TEXT,
                             "-relief",
                             "flat",
                             "-wrap",
                             "word",
                             "-state",
                             "disabled",
                             "-highlightbackground",
                             DARK_BOX,
                             "-highlightcolor",
                             ACCENT,
                             "-selectbackground",
                             ACCENT,
                             "-selectforeground",
                             "white",
                             "-insertbackground",
                             LOG_TEXT});
  log_box.pack({"-fill", "both", "-expand", 1});
  interp_.add_command(std::string(APP_NAMESPACE) + "::show_log_end", [this] { show_log_end(); });
  interp_.call({"bind", log_box.path(), "<Configure>", command_word("show_log_end")});
  _sized([=, this] {
    log_box.configure({"-font", fonts_.mono_font(layout_, 9), "-padx", layout_.px(10), "-pady",
                       layout_.vpx(8), "-highlightthickness", layout_.px(1)});
    log_box.pack({"-padx", layout_.px(1), "-pady", layout_.px(1)});
  });
}
