// Progress, pause and cancel: the callback on the download worker and the
// two buttons on the UI thread, which meet only in the two flags.
#include "download/download.h"
#include "download/meter.h"
#include "ui/downloader_app.h"

namespace {
constexpr const char* CANCEL_MESSAGE = "Cancelled by user";
// The indeterminate bar's step, in milliseconds.
constexpr int BAR_STEP_MS = 50;
}  // namespace

void DownloaderApp::stop_if_cancelled() {
  if (cancelled.test()) {
    throw download::DownloadCancelledError(CANCEL_MESSAGE);
  }
}

void DownloaderApp::hook(download::Meter& meter, download::Pacer& pacer,
                         const engine::ProgressReport& report) {
  stop_if_cancelled();
  if (!report.status) {
    throw std::runtime_error(std::string("a progress report from ") + engine::NAME +
                             " has no status");
  }
  const tk::Poster poster = interp_.poster();
  const auto now = download::Meter::Clock::now();
  if (std::optional<download::Reading> reading = meter.take(report, now)) {
    // The end of a transfer shows as it comes, whatever follows it.
    if (std::optional<download::Reading> shown =
            pacer.offer(std::move(*reading), *report.status == "finished", now)) {
      poster.post([this, shown = std::move(*shown)] { update_progress(shown); });
    }
  }
  if (*report.status == "finished" && !report.step) {
    poster.post([this] { log("Download finished, post-processing..."); });
  }
}

void DownloaderApp::update_progress(const download::Reading& reading) {
  interp_.assert_ui_thread();
  shown_phase_ = reading.phase;
  if (reading.percent) {
    if (bar_moving_) {
      progress.call({"stop"});
      bar_moving_ = false;
    }
    progress.configure({"-mode", "determinate", "-value", *reading.percent});
  } else if (!bar_moving_) {
    // The size is unknown: the bar moves to say that the transfer runs.
    progress.configure({"-mode", "indeterminate", "-value", 0});
    if (!paused.test()) {
      progress.call({"start", BAR_STEP_MS});
      bar_moving_ = true;
    }
  }
  // A report that was on its way when PAUSE was pressed moves the bar, but
  // the line keeps saying what is paused for as long as the run is held.
  progress_label.configure(
      {"-text", paused.test() ? download::paused_text(reading.phase) : reading.text});
}

void DownloaderApp::_still_bar(double value) {
  if (bar_moving_) {
    progress.call({"stop"});
    bar_moving_ = false;
  }
  progress.configure({"-mode", "determinate", "-value", value});
}

void DownloaderApp::toggle_pause() {
  interp_.assert_ui_thread();
  const bool indeterminate = progress.cget("-mode") == "indeterminate";
  if (paused.test()) {
    paused.clear();
    pause_btn.configure({"-text", "PAUSE"});
    progress_label.configure({"-text", download::resumed_text(shown_phase_)});
    if (indeterminate && !bar_moving_) {
      progress.call({"start", BAR_STEP_MS});
      bar_moving_ = true;
    }
  } else {
    paused.set();
    pause_btn.configure({"-text", "RESUME"});
    progress_label.configure({"-text", download::paused_text(shown_phase_)});
    if (bar_moving_) {
      progress.call({"stop"});
      bar_moving_ = false;
    }
  }
}

void DownloaderApp::cancel_download() {
  interp_.assert_ui_thread();
  // Set before the pause is let go, so that the run finds the cancel at its
  // next check and its tree never goes on.
  cancelled.set();
  paused.clear();
  set_enabled(cancel_btn, false);
  _keep_focus_live();
}
