// The folder chooser of Browse: the desktop's own where one answers, the
// toolkit's otherwise. Each library's chooser lives in a file of its own:
// folder_chooser_portal.cpp (the XDG desktop portal, Linux),
// folder_chooser_win32.cpp (Windows, where the toolkit's is the system's)
// and folder_chooser_tk.cpp (the toolkit's, everywhere).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/tk/obj.h"

namespace ui {

// What a chooser gave.
struct ChosenFolder {
  enum class Outcome {
    chosen,      // `folder` holds the folder, as UTF-8
    cancelled,   // the user closed the chooser without a choice
    unavailable  // the desktop's chooser could not be asked
  };
  Outcome outcome = Outcome::unavailable;
  std::string folder;
};

// Asks the desktop's own folder chooser, titled `title`, to open in `start`
// (a folder that may not exist) over the window whose system handle is
// `parent` (as `wm frame` gives it). Gives false when the desktop has none
// that can be asked at all; otherwise `answered` is called exactly once
// with the outcome, perhaps on another thread and perhaps before this
// returns.
//
// On Linux the chooser is the XDG desktop portal's, asked over the session
// bus on a thread of its own, so that GNOME, KDE and sandboxed desktops
// show their own dialog while the window goes on working. On Windows the
// toolkit's chooser is the system's folder dialog already.
bool ask_desktop_folder(const std::string& title, const std::string& start,
                        const std::string& parent, std::function<void(ChosenFolder)> answered);

// The toolkit's own folder chooser, modal on the UI thread, opening in
// `start`; empty when the user cancelled. `show` runs the chooser's command
// as the window runs its dialogs.
using DialogRunner = std::function<tk::Obj(const std::vector<tk::Obj>& words)>;
std::string ask_toolkit_folder(const DialogRunner& show, const std::string& start);

}  // namespace ui
