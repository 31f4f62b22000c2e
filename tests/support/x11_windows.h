// Looking at top-level windows on the test display, as a window manager would.
#pragma once

#include <sys/types.h>

#include <optional>
#include <vector>

namespace test_support {

// Finds the top-level window whose WM_CLASS class is `window_class` on $DISPLAY.
std::optional<unsigned long> find_window_of_class(const char* window_class);

// Asks a window to close the way a window manager's close button does:
// the WM_DELETE_WINDOW message of the ICCCM protocol.
void request_close(unsigned long window);

// The _NET_WM_ICON property of the top-level window that holds `window`: width, height, then one
// ARGB value per pixel, for each picture; empty when the window has no icon.
std::vector<unsigned long> window_icon(unsigned long window);

}  // namespace test_support
