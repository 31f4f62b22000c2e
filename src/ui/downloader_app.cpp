#include "ui/downloader_app.h"

#include <algorithm>
#include <string>

#include "engine/engine.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "ui/screen.h"
#include "ui/theme.h"

using tk::Obj;
using namespace ui;

namespace {

std::string qualified(const char* name) {
  return std::string(APP_NAMESPACE) + "::" + name;
}

}  // namespace

DownloaderApp::DownloaderApp(tk::Interp& interp, app::Startup startup)
    : interp_(interp), startup_(std::move(startup)) {
  interp_.assert_ui_thread();

  root = tk::Widget(interp_, ".");
  // Measuring the content would otherwise show the window at its natural
  // size for a moment, before it takes the size chosen for the screen.
  interp_.call({"wm", "withdraw", "."});
  interp_.call({"wm", "title", ".", APP_NAME});
  root.configure({"-background", BG});
  // Every pixel measure follows the display's scale; the window's size is
  // set once its content is built and measured (_fit_to_screen).
  display_scale_ = display_scale(std::stod(interp_.call({"tk", "scaling"}).text()));
  layout_ = give_up_order(display_scale_).front();

  _set_icon();

  fonts_ = choose_fonts(interp_);
  _setup_style();

  interp_.add_namespace(APP_NAMESPACE);
  output_dir =
      tk::Var(interp_, qualified("output_dir"), platform::utf8_of(platform::downloads_folder()));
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
  _keep_button_widths();
  _bind_keys();
  _fit_to_screen();
  _startup_checks();
  _serve_assistive_technology();
  interp_.call({"wm", "deiconify", "."});
  if (startup_.engine_available() && startup_.learn_js_support) {
    _learn_js_support();
  }
  follow_monitor_scale(interp_, [this](double scale) { _rescale(scale); });
  // A user can paste an address at once.
  interp_.call({"focus", url_entry.path()});
}

// Every desktop program selects all of a field's text with Ctrl+A, and a
// paste then replaces it; Tk's X11 bindings move to the line's start
// instead and paste beside the selection. The toolkit's dialogs share the
// same bindings, as their fields are of the same classes.
void DownloaderApp::_bind_keys() {
  for (const char* entry_class : {"Entry", "TEntry"}) {
    for (const char* key : {"<Control-Key-a>", "<Control-Key-A>"}) {
      interp_.call({"bind", entry_class, key, "%W selection range 0 end; %W icursor end; break"});
    }
  }
  interp_.call(
      {"bind", "Entry", "<<Paste>>",
       "catch {%W delete sel.first sel.last}\n"
       "catch {%W insert insert [::tk::GetSelection %W CLIPBOARD]; tk::EntrySeeInsert %W}"});
  _bind_buttons();
  _bind_format_arrows();
  _bind_log_keys();
  _bind_access_keys();
}

std::optional<std::string> DownloaderApp::_checked_address() {
  std::string address = platform::trim_space(url_entry.call({"get"}).text());
  if (address.empty()) {
    show_modal({"tk_messageBox", "-icon", "warning", "-type", "ok", "-title", "No URL", "-message",
                "Paste a YouTube URL first."});
    return std::nullopt;
  }
  if (!startup_.engine_available()) {
    show_modal({"tk_messageBox", "-icon", "error", "-type", "ok", "-title", "Missing dependency",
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
  std::string chosen;
  try {
    chosen = show_modal({"tk_chooseDirectory", "-initialdir", output_dir.text()}).text();
  } catch (const tk::TclError&) {
    // The toolkit's own chooser fails before it opens when the folder exists
    // but cannot be entered; it opens where it would without one then.
    chosen = show_modal({"tk_chooseDirectory"}).text();
  }
  if (!chosen.empty()) {
    output_dir.set(chosen);
  }
}
