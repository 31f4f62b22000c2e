// Progress, pause and cancel: the callback on the download worker and the
// two buttons on the UI thread, which meet only in the two flags.
#include <chrono>
#include <thread>

#include "download/download.h"
#include "platform/text.h"
#include "ui/downloader_app.h"

namespace {
constexpr std::chrono::milliseconds PAUSE_POLL{300};
constexpr const char* CANCEL_MESSAGE = "Cancelled by user";
}  // namespace

void DownloaderApp::stop_if_cancelled() {
  if (cancelled.test()) {
    throw download::DownloadCancelledError(CANCEL_MESSAGE);
  }
}

void DownloaderApp::hook(const engine::ProgressReport& report) {
  stop_if_cancelled();
  // Not returning holds the engine's transfer; the UI thread stays free.
  while (paused.test()) {
    std::this_thread::sleep_for(PAUSE_POLL);
    stop_if_cancelled();
  }
  if (!report.status) {
    throw std::runtime_error(std::string("a progress report from ") + engine::NAME +
                             " has no status");
  }
  const tk::Poster poster = interp_.poster();
  if (*report.status == "downloading") {
    const double pct = download::read_percent(report.percent.value_or("0%"));
    std::string speed = platform::trim_space(report.speed.value_or(""));
    poster.post([this, pct, speed = std::move(speed)] { update_progress(pct, speed); });
  } else if (*report.status == "finished") {
    poster.post([this] { log("Download finished, post-processing..."); });
  }
}

void DownloaderApp::update_progress(double pct, const std::string& speed) {
  interp_.assert_ui_thread();
  progress.configure({"-value", pct});
  // A report that was on its way when PAUSE was pressed moves the bar, but
  // the line keeps saying "Paused" for as long as the download is held.
  if (!paused.test()) {
    progress_label.configure({"-text", download::percentage_line(pct, speed)});
  }
}

void DownloaderApp::toggle_pause() {
  interp_.assert_ui_thread();
  if (paused.test()) {
    paused.clear();
    pause_btn.configure({"-text", "PAUSE"});
    progress_label.configure({"-text", "Resumed"});
  } else {
    paused.set();
    pause_btn.configure({"-text", "RESUME"});
    progress_label.configure({"-text", "Paused"});
  }
}

void DownloaderApp::cancel_download() {
  interp_.assert_ui_thread();
  // Set before the pause is let go, so that a callback waiting in the pause
  // finds the cancel at its next wake-up and never returns to the transfer.
  cancelled.set();
  paused.clear();
  set_enabled(cancel_btn, false);
  _keep_focus_live();
}
