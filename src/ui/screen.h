// What the screen offers a window.
#pragma once

#include <functional>

#include "ui/tk/interp.h"

namespace ui {

struct WorkArea {
  // The part of the screen that panels and task bars leave to windows.
  int left = 0;
  int top = 0;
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

// Calls `changed` with the new scale (1 at 96 dots per inch) whenever the
// main window moves to a monitor of another scale. Windows gives each
// monitor a scale of its own; an X11 screen has one, so there it never calls.
void follow_monitor_scale(tk::Interp& interp, std::function<void(double scale)> changed);

}  // namespace ui
