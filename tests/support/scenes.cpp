#include "support/scenes.h"

#include <string>
#include <vector>

#include "platform/image.h"
#include "support/pictures.h"

namespace test_support {
namespace {

// A run held by PAUSE, with the widest texts that the buttons and the
// status line take.
void show_download(GuiHarness& gui) {
  DownloaderApp& app = gui.app();
  app.set_enabled(app.download_btn, false, {"-text", "DOWNLOADING..."});
  app.set_enabled(app.pause_btn, true);
  app.set_enabled(app.cancel_btn, true);
  app.update_progress({download::Phase::transfer, 57.3, "57.3%   12.34MiB/s"});
  app.toggle_pause();
  for (const char* line :
       {"Found: A video", "Download finished, post-processing...",
        "ERROR: a failure whose text is long enough to wrap over more than one line of the log"}) {
    app.log(line);
  }
}

// A title as long as the site allows (100 characters) and a long uploader,
// beside a picture fitted, as the lookup worker fits it, to the box at the
// window's scale.
void show_long_preview(GuiHarness& gui) {
  std::vector<unsigned char> picture = solid_picture(1280, 720, ".png", {40, 90, 200});
  tk::Widget box(gui.interp(), ".outer.preview_panel.preview_inner.thumb_box");
  gui.app().show_preview(
      "An extraordinarily long video title that goes on and on about nothing much at all [4K HDR]",
      "A channel with a rather long name indeed", 3725.0,
      platform::decode_fitted(picture, gui.pixels("reqwidth", box), gui.pixels("reqheight", box)));
}

// A title and an uploader of 300 characters each, as long as the preview
// takes them, made of words so that they wrap over many lines.
void show_wordy_preview(GuiHarness& gui) {
  auto words = [](const std::string& start) {
    std::string text = start;
    for (int i = 0; text.size() < 300; ++i) {
      text += " word" + std::to_string(i);
    }
    return text.substr(0, 300);
  };
  gui.app().show_preview(words("A title that tells the whole story"),
                         words("An uploader who signs with a long name"), 3725.0, std::nullopt);
}

}  // namespace

const char* scene_name(Scene scene) {
  switch (scene) {
    case Scene::empty:
      return "empty";
    case Scene::downloading:
      return "downloading";
    case Scene::long_preview:
      return "preview";
    case Scene::wordy_preview:
      return "wordy";
  }
  return "";
}

std::optional<Scene> scene_named(const std::string& name) {
  for (Scene scene :
       {Scene::empty, Scene::downloading, Scene::long_preview, Scene::wordy_preview}) {
    if (name == scene_name(scene)) {
      return scene;
    }
  }
  return std::nullopt;
}

void show_scene(GuiHarness& gui, Scene scene) {
  if (scene == Scene::downloading) {
    show_download(gui);
  } else if (scene == Scene::long_preview) {
    show_long_preview(gui);
  } else if (scene == Scene::wordy_preview) {
    show_wordy_preview(gui);
  }
  gui.update();
}

}  // namespace test_support
