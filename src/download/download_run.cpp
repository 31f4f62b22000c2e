// DOWNLOAD: the run from the press to its one outcome.
#include <system_error>
#include <thread>

#include "app/program_folder.h"
#include "download/advice.h"
#include "download/download.h"
#include "download/mp4.h"
#include "download/output_folder.h"
#include "download/saving.h"
#include "platform/files.h"
#include "platform/text.h"
#include "ui/downloader_app.h"

using download::DownloadCancelledError;

void DownloaderApp::start_download() {
  interp_.assert_ui_thread();
  if (download_running_) {
    return;
  }
  const std::optional<std::string> address = _checked_address();
  if (!address) {
    return;
  }
  download_running_ = true;
  paused.clear();
  cancelled.clear();
  set_enabled(download_btn, false, {"-text", ui::DOWNLOADING_TEXT});
  set_enabled(pause_btn, true, {"-text", "PAUSE"});
  set_enabled(cancel_btn, true);
  _keep_focus_live();
  _still_bar(0);
  shown_phase_ = download::Phase::starting;
  progress_label.configure({"-text", "Starting..."});
  // The worker gets its own copy of the form, so that later changes to the
  // form do not reach the run, and it never reads a widget itself.
  std::thread([this, address = *address, form = _form_values()] {
    run_download(address, form);
  }).detach();
}

download::FormValues DownloaderApp::_form_values() {
  download::FormValues form;
  form.mode = download::read_mode(mode.text());
  form.quality = download::read_quality(quality.text());
  form.output_dir = output_dir.text();
  form.is_playlist = is_playlist.truth();
  form.use_cookies = use_cookies.truth();
  form.cookie_browser = download::read_browser(cookie_browser.text());
  return form;
}

void DownloaderApp::run_download(const std::string& address, const download::FormValues& typed) {
  const tk::Poster poster = interp_.poster();
  try {
    // The run saves into the absolute folder that the typed text names.
    download::FormValues form = typed;
    form.output_dir = download::ready_output_folder(typed.output_dir);
    // Outlives the engine, and takes what the engine left with it before
    // the outcome is posted.
    download::Meter meter;
    download::Pacer pacer;
    std::optional<download::Saving> saving(std::in_place, platform::path_of_utf8(form.output_dir),
                                           form.mode);
    engine::Settings settings = download::download_settings(
        form, saving->work_folder(), app::ffmpeg_location_in(startup_.app_dir),
        [this, &meter, &pacer](const engine::ProgressReport& report) {
          hook(meter, pacer, report);
        });
    // CANCEL ends the engine, and PAUSE holds it, at once in every phase,
    // not only at a report: a page that never answers, a transfer gone
    // silent and ffmpeg at work send none. The program's own step after
    // the engine's shares the checks.
    settings.stop_check = [this] { stop_if_cancelled(); };
    std::function<bool()> pause_check = [this, &meter, &pacer, held = false]() mutable {
      const bool paused_now = paused.test();
      const auto now = download::Meter::Clock::now();
      if (paused_now != held) {
        meter.hold_changed(paused_now, now);
        held = paused_now;
      }
      std::optional<download::Reading> reading = meter.tick(now);
      reading = reading ? pacer.offer(std::move(*reading), false, now) : pacer.due(now);
      if (reading) {
        interp_.poster().post([this, reading = std::move(*reading)] { update_progress(reading); });
      }
      return paused_now;
    };
    settings.pause_check = [&pause_check] { return pause_check(); };
    download::Mp4Checks mp4_checks{
        settings.stop_check, settings.pause_check,
        [this, &meter, &pacer, &poster](std::optional<double> done) {
          if (std::optional<download::Reading> reading = pacer.offer(
                  meter.converting_to_mp4(done), false, download::Meter::Clock::now())) {
            poster.post([this, reading = std::move(*reading)] { update_progress(reading); });
          }
        }};
    // A video run's files are made MP4s in the work folder before they are saved.
    std::optional<std::filesystem::path> ffmpeg;
    if (form.mode == download::Mode::video) {
      ffmpeg = app::ffmpeg_program_in(startup_.app_dir);
    }
    const engine::SavedFileCallback save = [this, &saving, &poster, &mp4_checks, &ffmpeg,
                                            mode = form.mode](const engine::SavedFile& file) {
      engine::SavedFile made = file;
      std::string reencoded;
      if (mode == download::Mode::video) {
        download::MadeFile mp4 = download::make_mp4(
            ffmpeg, saving->work_folder() / platform::path_of_utf8(file.path).filename(),
            mp4_checks);
        made.path = platform::utf8_of(mp4.file.filename());
        reencoded = std::move(mp4.reencoded);
      }
      for (std::string& note : saving->keep(made, reencoded)) {
        poster.post([this, note = std::move(note)] { log(note); });
      }
    };
    settings.saved_file = save;
    // Streams that the engine cannot merge into an MP4 (VP8 video, Vorbis
    // sound) are merged by the program, then made an MP4 as any other file.
    if (ffmpeg) {
      settings.merge_failed = [&saving, &mp4_checks, &ffmpeg,
                               &save](const engine::SavedFile& planned) {
        std::optional<std::filesystem::path> merged = download::merge_streams(
            *ffmpeg, saving->work_folder() / platform::path_of_utf8(planned.path).filename(),
            mp4_checks);
        if (!merged) {
          return false;
        }
        engine::SavedFile file = planned;
        file.path = platform::utf8_of(merged->filename());
        save(file);
        return true;
      };
    }
    // The run that downloads tells what it found before it fetches, so the
    // page is resolved once.
    settings.found = [this, &poster, &address](const engine::MediaRecord& record) {
      poster.post([this, title = record.title.value_or(address)] { log("Found: " + title); });
    };
    // What the engine warns of that changes what the user gets, such as
    // formats left out for want of a JavaScript runtime.
    settings.warning = [this, &poster](const std::string& warning) {
      poster.post([this, warning] { log("Warning: " + warning); });
    };
    settings.js_runtimes = _js_runtimes(settings.stop_check);
    settings.concurrent_fragments = _engine_is_current(settings.stop_check);
    engine::Engine engine(*startup_.engine, std::move(settings));
    try {
      engine.download({address});
    } catch (...) {
      engine.close();
      throw;
    }
    engine.close();
    saving.reset();
    poster.post([this, folder = form.output_dir] { on_success(folder); });
  } catch (const DownloadCancelledError&) {
    poster.post([this] { on_cancelled(); });
  } catch (const download::FolderError& failure) {
    poster.post([this, message = std::string(failure.what())] {
      on_error(message, download::Wording::plain);
    });
  } catch (const std::exception& failure) {
    poster.post([this, message = std::string(failure.what())] { on_error(message); });
  } catch (...) {
    poster.post([this] { on_error("The download failed for an unknown reason."); });
  }
}

void DownloaderApp::on_success(const std::string& output_dir) {
  interp_.assert_ui_thread();
  _still_bar(100);
  progress_label.configure({"-text", "Done"});
  log("Saved to: " + output_dir);
  _reset_buttons();
  show_modal({"tk_messageBox", "-icon", "info", "-type", "ok", "-title", "Done", "-message",
              "Download complete."});
}

void DownloaderApp::on_cancelled() {
  interp_.assert_ui_thread();
  progress_label.configure({"-text", "Cancelled"});
  log("Download cancelled by user.");
  _reset_buttons();
}

void DownloaderApp::on_error(const std::string& message, download::Wording wording) {
  interp_.assert_ui_thread();
  log("ERROR: " + message);
  progress_label.configure({"-text", "Failed"});
  _reset_buttons();
  // Plain words for a failure of a known kind, with the engine's text below
  // them; any other text speaks for itself.
  const std::string advice =
      wording == download::Wording::engine ? download::advice_for(message) : "";
  if (advice.empty()) {
    _error_dialog("Download failed", message, "");
  } else {
    _error_dialog("Download failed", advice, message);
  }
}

void DownloaderApp::_reset_buttons() {
  // A bar that moved for a transfer of unknown size stops with the run.
  if (bar_moving_) {
    _still_bar(0);
  }
  set_enabled(download_btn, true, {"-text", ui::DOWNLOAD_TEXT});
  set_enabled(pause_btn, false, {"-text", "PAUSE"});
  set_enabled(cancel_btn, false);
  download_running_ = false;
  _keep_focus_live();
}
