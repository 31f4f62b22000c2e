// Shows the real window in one scene for scripts/screenshot.sh: prints where
// the window is on the screen ("x y width height") once it is drawn, then
// keeps it up until the file named by the second argument exists, or for a
// minute at most.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/scenes.h"
#include "support/wait.h"

#ifdef _WIN32
#include <windows.h>
#endif

int main(int argc, char** argv) {
  using namespace test_support;
  std::optional<Scene> scene = argc == 3 ? scene_named(argv[1]) : std::nullopt;
  if (!scene) {
    std::fprintf(stderr, "usage: window_screens empty|downloading|preview|wordy DONE_FILE\n");
    return 2;
  }
  const std::filesystem::path done = argv[2];
  GuiHarness gui;
  show_scene(gui, *scene);
  tk::Interp& interp = gui.interp();
  // Drawing happens on idle; a short wait lets every widget be drawn.
  gui.pump_until([] { return false; }, std::chrono::milliseconds(300));
#ifdef _WIN32
  const auto inner =
      reinterpret_cast<HWND>(std::stoull(interp.call({"winfo", "id", "."}).text(), nullptr, 0));
  RECT frame{};
  GetWindowRect(GetAncestor(inner, GA_ROOT), &frame);
  std::printf("%ld %ld %ld %ld\n", frame.left, frame.top, frame.right - frame.left,
              frame.bottom - frame.top);
#else
  auto number = [&](const char* query) { return interp.call({"winfo", query, "."}).text(); };
  std::printf("%s %s %s %s\n", number("rootx").c_str(), number("rooty").c_str(),
              number("width").c_str(), number("height").c_str());
#endif
  std::fflush(stdout);
  gui.pump_until([&] { return std::filesystem::exists(done); }, std::chrono::seconds(60));
  return 0;
}
