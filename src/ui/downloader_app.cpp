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

std::string qualified(const char* name) {
  return std::string(APP_NAMESPACE) + "::" + name;
}

constexpr int OPENING_WIDTH = 640;
constexpr int OPENING_HEIGHT = 680;
constexpr int LOG_LINES_AT_OPENING = 5;
// Room left on the screen for a title bar and a task bar.
constexpr int SCREEN_MARGIN = 80;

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

  interp_.add_namespace(APP_NAMESPACE);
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

  _build_window();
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
