#include <windows.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "ui/screen.h"

namespace ui {
namespace {

// The top-level window of the main window: the frame with the title bar,
// which is the one that the system tells of a new scale.
HWND main_frame(tk::Interp& interp) {
  const std::string id = interp.call({"winfo", "id", "."}).text();
  return GetAncestor(reinterpret_cast<HWND>(std::strtoull(id.c_str(), nullptr, 0)), GA_ROOT);
}

// There is one main window at a time, so one window procedure to chain to.
HWND followed_frame = nullptr;
WNDPROC toolkit_procedure = nullptr;
std::function<void(double)> scale_changed;

LRESULT CALLBACK frame_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_DPICHANGED && scale_changed) {
    // The window is laid out anew at the monitor's scale, and sized by the
    // layout rather than by the rectangle that the system suggests.
    scale_changed(HIWORD(w) / 96.0);
    return 0;
  }
  return CallWindowProcW(toolkit_procedure, window, message, w, l);
}

}  // namespace

// The system's own input methods need nothing readied.
void prepare_display() {}

void follow_monitor_scale(tk::Interp& interp, std::function<void(double)> changed) {
  // The frame exists once the window has been mapped.
  interp.call({"update", "idletasks"});
  HWND frame = main_frame(interp);
  if (!frame || frame == followed_frame) {
    return;
  }
  followed_frame = frame;
  scale_changed = std::move(changed);
  toolkit_procedure = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(frame_procedure)));
}

WorkArea work_area(tk::Interp& interp, double) {
  // Once shown, the window is on the monitor that holds most of it; before,
  // it opens on the primary one.
  HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  if (interp.call({"winfo", "ismapped", "."}).text() == "1") {
    monitor = MonitorFromWindow(main_frame(interp), MONITOR_DEFAULTTOPRIMARY);
  }
  MONITORINFO info{};
  info.cbSize = sizeof info;
  WorkArea area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 0, 0};
  if (GetMonitorInfoW(monitor, &info)) {
    area.left = info.rcWork.left;
    area.top = info.rcWork.top;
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
