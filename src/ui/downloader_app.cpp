#include "ui/downloader_app.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "app/dependencies.h"
#include "engine/engine.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "ui/folder_chooser.h"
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
  interp_.add_handler(qualified("error_dialog"), [this](const std::vector<std::string>& args) {
    if (args.size() != 3) {
      throw std::invalid_argument("error_dialog takes a title, a message and a detail");
    }
    _show_error_dialog(args[0], args[1], args[2]);
    return Obj();
  });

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
    // The command that installs the engine can be copied from the dialog.
    _error_dialog("Missing dependency",
                  std::string(engine::NAME) +
                      " is not installed. Install it with the command below, then start " +
                      APP_NAME + " again.",
                  app::ENGINE_INSTALL);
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
  // One chooser at a time: the desktop's stays open while the window works.
  if (chooser_open_) {
    return;
  }
  chooser_open_ = true;
  const std::string start = output_dir.text();
  std::string parent = interp_.call({"wm", "frame", root.path()}).text();
  if (parent.starts_with("0x")) {
    parent.erase(0, 2);
  }
  const tk::Poster poster = interp_.poster();
  const bool asked = ask_desktop_folder(
      "Choose the folder to save into",
      platform::utf8_of(platform::with_home_expanded(start, platform::home_folder())), parent,
      [this, poster](ChosenFolder answer) {
        poster.post([this, answer = std::move(answer)] { _folder_chosen(answer); });
      });
  if (!asked) {
    _folder_chosen({});
  }
}

void DownloaderApp::_folder_chosen(const ChosenFolder& answer) {
  interp_.assert_ui_thread();
  std::string chosen = answer.folder;
  if (answer.outcome == ChosenFolder::Outcome::unavailable) {
    chosen = ask_toolkit_folder([this](const std::vector<Obj>& words) { return show_modal(words); },
                                output_dir.text());
  }
  chooser_open_ = false;
  if (!chosen.empty()) {
    output_dir.set(chosen);
  }
}
