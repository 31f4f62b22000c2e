// What the screen offers a window.
#pragma once

#include "ui/tk/interp.h"

namespace ui {

struct WorkArea {
  // The part of the screen that panels and task bars leave to windows.
  int width = 0;
  int height = 0;
  // What the window system adds around a window's content: title bar and
  // borders, in pixels, across and down.
  int frame_width = 0;
  int frame_height = 0;
};

// The work area of the screen (on Windows, of the monitor) that the main
// window is on, with the frame that the window system draws at `scale`.
WorkArea work_area(tk::Interp& interp, double scale);

}  // namespace ui
