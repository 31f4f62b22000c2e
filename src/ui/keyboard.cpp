// The keys of the main window, as on any desktop, and where the focus goes
// when an action takes it away.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "ui/downloader_app.h"

using tk::Obj;

namespace {

std::string qualified(const char* name) {
  return std::string(ui::APP_NAMESPACE) + "::" + name;
}

// How long a button pressed from the keyboard shows pressed before it acts,
// as the toolkit's own keyboard press does.
constexpr int PRESS_MILLISECONDS = 100;

constexpr const char* FOLDER_ENTRY = ".outer.save_panel.save_row.folder_entry";
constexpr const char* BROWSE_BUTTON = ".outer.save_panel.save_row.browse_btn";
constexpr const char* URL_CAPTION = ".outer.url_panel.caption";
constexpr const char* FOLDER_CAPTION = ".outer.save_panel.caption";

}  // namespace

void DownloaderApp::_bind_buttons() {
  interp_.add_handler(qualified("press"), [this](const std::vector<std::string>& args) {
    _press(args.at(0));
    return Obj();
  });
  interp_.add_handler(qualified("release"), [this](const std::vector<std::string>& args) {
    _release(args.at(0), args.at(1));
    return Obj();
  });
  // The toolkit's own keyboard press saves the button's state and puts it
  // back when it acts, 100 ms later: a second press meanwhile puts back an
  // enabled state over the disabled one that the first press's action set,
  // and acts again. The program's press leaves the state to the action.
  const std::string press = qualified("press") + " %W";
  for (const char* key : {"<Key-space>", "<Key-Return>", "<<Invoke>>"}) {
    interp_.call({"bind", "Button", key, press});
  }
  // The themed buttons of the toolkit's dialogs; the dialog's own Enter
  // would press the focused button a second time.
  interp_.call({"bind", "TButton", "<Key-Return>", "ttk::button::activate %W; break"});
  // Keypad Enter is Enter everywhere, in the dialogs too.
  interp_.call({"bind", "all", "<Key-KP_Enter>", "event generate %W <Key-Return>"});
  interp_.call({"bind", url_entry.path(), "<Key-Return>",
                Obj::list({qualified("press"), fetch_btn.path()})});
}

void DownloaderApp::_press(const std::string& path) {
  tk::Widget button(interp_, path);
  if (button.cget("-state") == "disabled" || pressing_.contains(path)) {
    return;
  }
  pressing_.insert(path);
  const std::string relief = button.cget("-relief");
  button.configure({"-relief", "sunken"});
  interp_.call({"after", PRESS_MILLISECONDS, Obj::list({qualified("release"), path, relief})});
}

void DownloaderApp::_release(const std::string& path, const std::string& relief) {
  pressing_.erase(path);
  if (interp_.call({"winfo", "exists", path}).text() != "1") {
    return;
  }
  tk::Widget button(interp_, path);
  button.configure({"-relief", relief});
  // A disabled button does nothing when invoked.
  button.call({"invoke"});
}

void DownloaderApp::_bind_format_arrows() {
  interp_.add_handler(qualified("step_in_group"), [this](const std::vector<std::string>& args) {
    _step_in_group(args.at(0), std::stoi(args.at(1)));
    return Obj();
  });
  for (const char* name : {"video", "audio"}) {
    const std::string radio = std::string(".outer.opt_panel.row1.") + name;
    for (auto [key, step] : {std::pair{"<Key-Left>", "-1"},
                             {"<Key-Up>", "-1"},
                             {"<Key-Right>", "1"},
                             {"<Key-Down>", "1"}}) {
      // The break keeps the toolkit's Up and Down, which only move the focus.
      interp_.call({"bind", radio, key, qualified("step_in_group") + " %W " + step + "; break"});
    }
  }
}

// As in every desktop's radio groups, the arrow keys move to the next
// button of the group, round from the last to the first, and choose it.
void DownloaderApp::_step_in_group(const std::string& radio, int step) {
  const std::string parent = interp_.call({"winfo", "parent", radio}).text();
  const std::string variable = interp_.call({radio, "cget", "-variable"}).text();
  std::vector<std::string> group;
  for (const std::string& sibling : interp_.call({"winfo", "children", parent}).elements()) {
    if (interp_.call({"winfo", "class", sibling}).text() == "TRadiobutton" &&
        interp_.call({sibling, "cget", "-variable"}).text() == variable && !_is_disabled(sibling)) {
      group.push_back(sibling);
    }
  }
  const auto at = std::find(group.begin(), group.end(), radio);
  if (at == group.end()) {
    return;
  }
  const int count = static_cast<int>(group.size());
  const int index = static_cast<int>(at - group.begin());
  const std::string& next =
      group[static_cast<std::size_t>(((index + step) % count + count) % count)];
  interp_.call({"focus", next});
  interp_.call({next, "invoke"});
}

void DownloaderApp::_bind_log_keys() {
  // Read-only, but a stop on the way round the window, so that a keyboard
  // user can scroll it and copy from it; Ctrl+C copies the selection with
  // the toolkit's own binding. The keys move the view, as in any read-only
  // text: the log shows no insertion cursor to move.
  log_box.configure({"-takefocus", 1});
  for (auto [key, script] : {std::pair{"<Key-Up>", "%W yview scroll -1 units; break"},
                             {"<Key-Down>", "%W yview scroll 1 units; break"},
                             {"<Key-Prior>", "%W yview scroll -1 pages; break"},
                             {"<Key-Next>", "%W yview scroll 1 pages; break"},
                             {"<Key-Home>", "%W yview moveto 0; break"},
                             {"<Control-Key-Home>", "%W yview moveto 0; break"},
                             // The end as a new line shows it: the last line whole.
                             {"<Key-End>", "::lumarik::show_log_end; break"},
                             {"<Control-Key-End>", "::lumarik::show_log_end; break"},
                             {"<Control-Key-a>", "%W tag add sel 1.0 {end - 1 char}; break"},
                             {"<Control-Key-A>", "%W tag add sel 1.0 {end - 1 char}; break"}}) {
    interp_.call({"bind", log_box.path(), key, script});
  }
}

void DownloaderApp::_bind_access_keys() {
  for (const std::string& path :
       {fetch_btn.path(), std::string(BROWSE_BUTTON), download_btn.path(), pause_btn.path(),
        cancel_btn.path(), std::string(URL_CAPTION), std::string(FOLDER_CAPTION)}) {
    interp_.call({path, "configure", "-underline", 0});
  }
  interp_.add_handler(qualified("access_key"), [this](const std::vector<std::string>& args) {
    _access_key(args.at(0));
    return Obj();
  });
  interp_.call({"bind", root.path(), "<Alt-Key>", qualified("access_key") + " %K"});
}

// The letter is the one underlined in the button's text as it reads now,
// so PAUSE answers to Alt+P and RESUME to Alt+R.
void DownloaderApp::_access_key(const std::string& key) {
  if (key.size() != 1) {
    return;
  }
  const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
  auto underlined = [this](const std::string& path) {
    const std::string text = interp_.call({path, "cget", "-text"}).text();
    const int at = std::stoi(interp_.call({path, "cget", "-underline"}).text());
    return at >= 0 && at < static_cast<int>(text.size())
               ? static_cast<char>(std::tolower(static_cast<unsigned char>(text[at])))
               : '\0';
  };
  for (const std::string& button : {fetch_btn.path(), std::string(BROWSE_BUTTON),
                                    download_btn.path(), pause_btn.path(), cancel_btn.path()}) {
    if (underlined(button) == letter) {
      _press(button);
      return;
    }
  }
  for (auto [caption, field] : {std::pair{std::string(URL_CAPTION), url_entry.path()},
                                {std::string(FOLDER_CAPTION), std::string(FOLDER_ENTRY)}}) {
    if (underlined(caption) == letter) {
      interp_.call({"focus", field});
      interp_.call({field, "selection", "range", 0, "end"});
      interp_.call({field, "icursor", "end"});
      return;
    }
  }
}

void DownloaderApp::_keep_button_widths() {
  // With an image, even an empty one, a button's width is in pixels rather
  // than in characters, so it can be exactly that of its widest text.
  const std::string blank = qualified("blank");
  interp_.call({"image", "create", "photo", blank, "-width", 1, "-height", 1});
  for (auto [button, texts] :
       {std::pair{fetch_btn, std::vector<const char*>{ui::FETCH_TEXT, ui::FETCHING_TEXT}},
        {download_btn, std::vector<const char*>{ui::DOWNLOAD_TEXT, ui::DOWNLOADING_TEXT}}}) {
    button.configure({"-image", blank, "-compound", "center"});
    _sized([this, button, texts] {
      const Obj font = Obj(button.cget("-font"));
      int widest = 0;
      for (const char* text : texts) {
        widest = std::max(widest, std::stoi(interp_.call({"font", "measure", font, text}).text()));
      }
      button.configure({"-width", widest});
    });
  }
}

bool DownloaderApp::_is_disabled(const std::string& control) {
  if (control.empty() || interp_.call({"winfo", "exists", control}).text() != "1") {
    return false;
  }
  try {
    return interp_.call({control, "cget", "-state"}).text() == "disabled";
  } catch (const tk::TclError&) {
    return false;  // a frame or the window itself: nothing to disable
  }
}

void DownloaderApp::_keep_focus_live() {
  const std::string focused = _main_focus();
  if (!_is_disabled(focused)) {
    return;
  }
  // Fetch gives the focus to the address, never to DOWNLOAD, so that a key
  // pressed twice does not start a download.
  const bool run_button =
      focused == download_btn.path() || focused == pause_btn.path() || focused == cancel_btn.path();
  const tk::Widget& next =
      run_button && !_is_disabled(download_btn.path()) ? download_btn : url_entry;
  interp_.call({"focus", next.path()});
}
