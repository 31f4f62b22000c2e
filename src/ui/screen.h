// What the screen offers a window.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "ui/tk/interp.h"

namespace ui {

// Readies what the toolkit finds when it opens the display; called once,
// before it starts and before any thread that reads the environment.
void prepare_display();

#ifndef _WIN32
// The folder where libX11 may keep, for this program, the compiled table
// of the input method's compose sequences, which it otherwise parses anew
// at every start (twice, as the toolkit opens the input method twice):
// some 40 % of the start-up. None where the user has chosen a folder
// (XCOMPOSECACHE) or has libX11's own (~/.compose-cache), and none for root,
// for whom libX11 keeps no cache, nor where the folder's name holds "=",
// which libX11 would read as a folder and a file name. `cache_home` is
// XDG_CACHE_HOME.
std::optional<std::filesystem::path> compose_cache_folder(bool root, const char* home,
                                                          const char* cache_home,
                                                          const char* chosen);

// Makes `folder` (and what leads to it) if need be, each folder it makes
// the user's alone from the start, makes `folder` itself the user's alone,
// and points libX11 at it; false, and nothing pointed at, when it cannot be
// made so: it is not a folder of the user's own, or it is a symbolic link.
bool use_compose_cache(const std::filesystem::path& folder);
#endif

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
