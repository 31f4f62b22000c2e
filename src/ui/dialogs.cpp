// The program's dialogs: while one is open it keeps the keyboard (see
// tk::KeyboardFollowsGrab), and when it closes the focus goes back to where
// it was in the main window.
#include <string>

#include "ui/downloader_app.h"

using tk::Obj;

Obj DownloaderApp::show_modal(const std::vector<Obj>& words) {
  interp_.assert_ui_thread();
  const std::string before = _main_focus();
  Obj answer = interp_.call(words);
  _give_focus_back(before);
  return answer;
}

void DownloaderApp::hold_until_closed(const tk::Widget& dialog, const tk::Widget& first) {
  interp_.assert_ui_thread();
  const std::string before = _main_focus();
  interp_.call({"wm", "transient", dialog.path(), root.path()});
  // Only a window that shows can hold a grab.
  interp_.call({"update", "idletasks"});
  if (interp_.call({"winfo", "viewable", dialog.path()}).text() != "1") {
    interp_.call({"tkwait", "visibility", dialog.path()});
  }
  interp_.call({"grab", "set", dialog.path()});
  interp_.call({"focus", "-force", first.path()});
  // The grab goes with the window.
  interp_.call({"tkwait", "window", dialog.path()});
  _give_focus_back(before);
}

std::string DownloaderApp::_main_focus() {
  return interp_.call({"focus", "-lastfor", root.path()}).text();
}

void DownloaderApp::_give_focus_back(const std::string& control) {
  if (interp_.call({"winfo", "exists", control}).text() == "1") {
    interp_.call({"focus", control});
  }
  _keep_focus_live();
}
