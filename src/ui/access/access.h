// The window for screen readers and other assistive technology. Everything
// it serves is read from the widgets themselves; the program only names the
// few that say nothing of themselves (an entry, a combo box, the log).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/access/model.h"
#include "ui/tk/interp.h"

namespace a11y {

// A widget's name, and its role where its class does not tell it.
struct Label {
  std::string path;
  std::string name;
  std::optional<Role> role = std::nullopt;
};

class TkModel;

// Serves the main window "." once it is first shown, where assistive
// technology can be listening; until then, and where none can, it does
// nothing at all.
class Window {
 public:
  Window(tk::Interp& interp, std::string app_name, std::vector<Label> labels);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The description of an image widget: what the picture shows.
  void describe(const std::string& path, const std::string& description);

 private:
  std::unique_ptr<TkModel> model_;
};

// The system's bridge for `model`, or none where no assistive technology can
// be listening. One per system: access_atk_loader.cpp, access_win32.cpp.
std::unique_ptr<Observer> connect_bridge(Model& model, tk::Interp& interp);

}  // namespace a11y
