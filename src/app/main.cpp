// Lumarik: downloads a video, or only its sound, from a video site.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "app/availability.h"
#include "platform/guardian.h"
#include "platform/process.h"
#include "ui/downloader_app.h"
#include "ui/theme.h"
#include "ui/tk/interp.h"

int main(int, char** argv) {
  // First, while this is the only thread: nothing the program starts may
  // outlive it.
  platform::start_guardian();
  // Both facts are settled before the window exists and hold for the whole run.
  app::Startup startup = app::settle_startup(argv[0]);

  std::unique_ptr<tk::Interp> interp;
  try {
    interp = std::make_unique<tk::Interp>(argv[0], "lumarik");
  } catch (const tk::StartError& failure) {
    std::fprintf(stderr, "%s: cannot open the window: %s\n", ui::APP_NAME, failure.what());
    return 1;
  }
  try {
    DownloaderApp app(*interp, std::move(startup));
    interp->run_until_closed();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s: %s\n", ui::APP_NAME, failure.what());
    return 1;
  }
  // The window is closed: end at once. A lookup or download still running
  // on a worker is abandoned where it stands, and nothing waits for it; the
  // engine processes it started end with the program.
  platform::end_all_children();
  std::fflush(nullptr);
  std::_Exit(0);
}
