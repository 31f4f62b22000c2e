// What the program finds at start, before its window exists. These facts
// hold for the whole run: installing the engine or the image library while
// the program runs takes effect at the next start.
#pragma once

#include <filesystem>
#include <optional>

namespace app {

struct Startup {
  // The engine's executable, found on PATH; absent when it is not installed.
  std::optional<std::filesystem::path> engine;
  bool image_support = false;
  // The program folder, where the companion files are looked for.
  std::filesystem::path app_dir;

  bool engine_available() const { return engine.has_value(); }
};

// Settles engine and image support availability and the program folder.
// The engine is looked for without being started.
Startup settle_startup(const char* argv0);

}  // namespace app
