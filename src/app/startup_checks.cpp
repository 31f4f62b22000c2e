#include <string>

#include "app/dependencies.h"
#include "app/program_folder.h"
#include "ui/downloader_app.h"

void DownloaderApp::_startup_checks() {
  using namespace app;
  if (!startup_.engine_available()) {
    log(std::string("ERROR: ") + ENGINE_NAME + " is not installed. Run: " + ENGINE_INSTALL);
    set_enabled(download_btn, false);
  } else if (ffmpeg_location_in(startup_.app_dir)) {
    log("Using bundled ffmpeg.");
  }
  if (!startup_.image_support) {
    log(std::string("Note: ") + IMAGE_LIBRARY_NAME +
        " not installed \u2014 thumbnails won't show (" + IMAGE_LIBRARY_INSTALL + ").");
  }
}
