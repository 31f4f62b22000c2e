#include <windows.h>

#include <cstdlib>
#include <string>

#include "ui/screen.h"

namespace ui {

WorkArea work_area(tk::Interp& interp, double) {
  // Once shown, the window is on the monitor that holds most of it; before,
  // it opens on the primary one.
  HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  if (interp.call({"winfo", "ismapped", "."}).text() == "1") {
    const std::string frame = interp.call({"wm", "frame", "."}).text();
    HWND window = reinterpret_cast<HWND>(std::strtoull(frame.c_str(), nullptr, 0));
    monitor = MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY);
  }
  MONITORINFO info{};
  info.cbSize = sizeof info;
  WorkArea area{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 0, 0};
  if (GetMonitorInfoW(monitor, &info)) {
    area.width = info.rcWork.right - info.rcWork.left;
    area.height = info.rcWork.bottom - info.rcWork.top;
  }
  // The sizes of the frame around a resizable window with a title bar.
  RECT rect{0, 0, 100, 100};
  if (AdjustWindowRectEx(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0)) {
    area.frame_width = (rect.right - rect.left) - 100;
    area.frame_height = (rect.bottom - rect.top) - 100;
  }
  return area;
}

}  // namespace ui
