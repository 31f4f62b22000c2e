#include <string>

#include "platform/text.h"
#include "ui/downloader_app.h"

namespace {

// Far more than any real title or error needs; a hostile page's text is cut
// here, where the log would take seconds to lay it out.
constexpr std::size_t LOG_CHARACTERS = 2000;
constexpr std::size_t LOG_LINES = 50;

}  // namespace

void DownloaderApp::log(std::string_view message) {
  interp_.assert_ui_thread();
  log_box.configure({"-state", "normal"});
  log_box.call({"insert", "end", platform::shown_text(message, LOG_CHARACTERS, LOG_LINES) + "\n"});
  log_box.call({"see", "end"});
  log_box.configure({"-state", "disabled"});
}
