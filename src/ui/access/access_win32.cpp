// Windows: MSAA for the controls that Tk draws itself.
#include "ui/access/access.h"

namespace a11y {

std::unique_ptr<Observer> connect_bridge(Model&, tk::Interp&) {
  return nullptr;
}

}  // namespace a11y
