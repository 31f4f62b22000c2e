// The window in the states worth looking at on every screen: as it opens,
// during a download, with a long preview, and with a preview far longer
// than the room it has. The states are reached
// through the window's own handlers, as a run and a lookup reach them.
#pragma once

#include <optional>
#include <string>

#include "support/gui_harness.h"

namespace test_support {

enum class Scene { empty, downloading, long_preview, wordy_preview };

const char* scene_name(Scene scene);
std::optional<Scene> scene_named(const std::string& name);

// Brings the window of `gui` into `scene`.
void show_scene(GuiHarness& gui, Scene scene);

}  // namespace test_support
