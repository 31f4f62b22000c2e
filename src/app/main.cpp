// Lumarik: downloads a video, or only its sound, from a video site.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "app/availability.h"
#include "platform/guardian.h"
#include "platform/process.h"
#include "platform/work_folder.h"
#include "ui/downloader_app.h"
#include "ui/fonts.h"
#include "ui/screen.h"
#include "ui/theme.h"
#include "ui/tk/interp.h"

namespace {

// Ends the program at once. A lookup or download still running on a worker
// is abandoned where it stands, and nothing waits for it; the engine
// processes it started end with the program. Nothing is destroyed on the
// way out (no destructor, no exit handler): a detached worker may still be
// reading the application object until the process is gone. The files of a
// run that is abandoned are partial, and go with its work folder.
[[noreturn]] void end_program(int status) {
  platform::end_all_children();
  platform::remove_work_folders_in_use();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace

int main(int, char** argv) {
  // First, while this is the only thread: nothing the program starts may
  // outlive it.
  platform::start_guardian();
  ui::prepare_display();
  // Both facts are settled before the window exists and hold for the whole run.
  app::Startup startup = app::settle_startup(argv[0]);
  ui::prepare_fonts();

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
    // The window is closed; `app` is left standing.
    end_program(0);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s: %s\n", ui::APP_NAME, failure.what());
    end_program(1);
  }
}
