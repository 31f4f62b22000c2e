// What the program finds at start, before its window exists. These facts
// hold for the whole run: installing the engine or the image library while
// the program runs takes effect at the next start.
#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <vector>

#include "engine/runtimes.h"
#include "platform/image.h"

namespace app {

struct Startup {
  // The engine's executable, found on PATH; absent when it is not installed.
  std::optional<std::filesystem::path> engine;
  bool image_support = false;
  // The program folder, where the companion files are looked for.
  std::filesystem::path app_dir;

  // The pictures of the window's icon, read and decoded on a thread of
  // their own while the toolkit starts. Not set when nothing started
  // reading them (the window then reads them itself), nor on Windows, where
  // the window takes the icon file itself.
  std::shared_future<std::vector<platform::Rgba>> icon_pictures;

  // Learns whether the engine takes JavaScript runtimes and which ones it
  // can use, by running the engine and the runtimes; the window calls it
  // once, off the UI thread, after it shows. Not set: nothing is learnt and
  // the engine gets no runtime of the program's.
  std::function<engine::JsSupport()> learn_js_support;

  bool engine_available() const { return engine.has_value(); }
};

#ifndef _WIN32
// The pictures that the window's icon is made of, largest last: those of
// the icon.ico file beside the program, else the artwork installed with it;
// none when there is nothing usable.
std::vector<platform::Rgba> read_icon_pictures(const std::filesystem::path& app_dir,
                                               bool image_support);
#endif

// Settles engine and image support availability and the program folder,
// and starts reading the window's icon. The engine is looked for without
// being started.
Startup settle_startup(const char* argv0);

}  // namespace app
