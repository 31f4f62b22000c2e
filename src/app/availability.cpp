/*
 * Gathers the start-up facts in one pass. Image support is set up before the icon reader starts,
 * since that thread is handed the result.
 */
#include "app/availability.h"

#include "app/dependencies.h"
#include "app/program_folder.h"
#include "platform/http.h"
#include "platform/image.h"
#include "platform/paths.h"

namespace app {

Startup settle_startup(const char* argv0) {
  Startup startup;
  startup.engine = platform::find_program_on_path(ENGINE_PROGRAM);
  if (startup.engine) {
    // Keeps its own copy of the path, so it outlives this Startup object.
    startup.learn_js_support = [engine = *startup.engine] {
      return engine::learn_js_support(engine);
    };
  }
  startup.image_support = platform::init_image_support(argv0);
  platform::init_http();
  startup.app_dir = get_app_dir();
#ifndef _WIN32
  startup.icon_pictures =
      std::async(std::launch::async, read_icon_pictures, startup.app_dir, startup.image_support)
          .share();
#endif
  return startup;
}

}  // namespace app
