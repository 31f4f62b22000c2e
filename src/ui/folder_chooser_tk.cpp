#include "ui/folder_chooser.h"

namespace ui {

std::string ask_toolkit_folder(const DialogRunner& show, const std::string& start) {
  try {
    return show({"tk_chooseDirectory", "-initialdir", start}).text();
  } catch (const tk::TclError&) {
    // The toolkit's chooser fails before it opens when the folder exists but
    // cannot be entered; it opens where it would without one then.
    return show({"tk_chooseDirectory"}).text();
  }
}

}  // namespace ui
