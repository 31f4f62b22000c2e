// The desktop's folder chooser on Windows is the one the toolkit opens: Tk
// 8.6's tk_chooseDirectory shows the system's folder dialog itself (the
// common item dialog, IFileOpenDialog with FOS_PICKFOLDERS), modal over the
// window as the system's own programs show it. There is nothing else to
// ask first.
#include "ui/folder_chooser.h"

namespace ui {

bool ask_desktop_folder(const std::string&, const std::string&, const std::string&,
                        std::function<void(ChosenFolder)>) {
  return false;
}

}  // namespace ui
