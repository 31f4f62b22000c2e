#include <string>

#include "ui/downloader_app.h"

void DownloaderApp::log(std::string_view message) {
  interp_.assert_ui_thread();
  log_box.configure({"-state", "normal"});
  log_box.call({"insert", "end", std::string(message) + "\n"});
  log_box.call({"see", "end"});
  log_box.configure({"-state", "disabled"});
}
