// The application: the main window, its download form and its actions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/availability.h"
#include "download/download.h"
#include "engine/engine.h"
#include "platform/flag.h"
#include "ui/fonts.h"
#include "ui/tk/interp.h"
#include "ui/tk/photo.h"
#include "ui/tk/widget.h"

enum class Expand { no, yes };

namespace ui {
// Program-owned names in the interpreter: the form's variables and the
// commands that the widgets run.
inline constexpr const char* APP_NAMESPACE = "::lumarik";
}  // namespace ui

// Owns the window, its widgets, the download form, the pause and cancel
// flags and the thumbnail on show. Exactly one exists, built on the UI
// thread; its button actions and every call posted to it run there too.
class DownloaderApp {
 public:
  // Builds the whole window from top to bottom, then writes the start-up
  // findings into the activity log.
  DownloaderApp(tk::Interp& interp, app::Startup startup);
  DownloaderApp(const DownloaderApp&) = delete;
  DownloaderApp& operator=(const DownloaderApp&) = delete;

  // Keeps the quality list usable in video mode only; its value is kept.
  void on_mode_change();
  // Lets the user pick the output folder, starting from the one in the form.
  void browse_folder();
  // Appends one line to the activity log. UI thread only.
  void log(std::string_view message);

  // Fetch: checks the address and the engine, then starts a lookup worker.
  void start_fetch();
  // The lookup worker's body; reports only by posting to the UI thread.
  void run_fetch(const std::string& address);
  // The outcomes of a lookup, posted by its worker.
  void show_preview(const std::string& title, const std::string& uploader,
                    std::optional<double> duration,
                    const std::optional<std::vector<unsigned char>>& thumbnail);
  void fetch_failed(const std::string& message);

  // DOWNLOAD: checks the address and the engine, then starts a download
  // worker with the address and a copy of the form.
  void start_download();
  // The download worker's body; reports only by posting to the UI thread.
  void run_download(const std::string& address, const download::FormValues& form);
  // The outcomes of a run, posted by its worker.
  void on_success(const std::string& output_dir);
  void on_cancelled();
  void on_error(const std::string& message);

  // The progress callback of a run, on the download worker: holds while
  // paused, fails once cancelled, and posts what it shows.
  void hook(const engine::ProgressReport& report);
  void update_progress(double pct, const std::string& speed);
  // PAUSE/RESUME and CANCEL.
  void toggle_pause();
  void cancel_download();

  tk::Widget root;
  tk::Widget url_entry;
  tk::Widget fetch_btn;
  tk::Widget preview_panel;
  tk::Widget thumb_label;
  tk::Widget title_label;
  tk::Widget quality_combo;
  tk::Widget cookie_combo;
  tk::Widget download_btn;
  tk::Widget pause_btn;
  tk::Widget cancel_btn;
  tk::Widget progress;
  tk::Widget progress_label;
  tk::Widget log_box;

  // The download form, each value bound to its widget.
  tk::Var output_dir;
  tk::Var mode;
  tk::Var quality;
  tk::Var is_playlist;
  tk::Var use_cookies;
  tk::Var cookie_browser;

  platform::Flag paused;
  platform::Flag cancelled;
  std::optional<tk::Photo> thumb_photo;

 private:
  // One builder for each part of the window, called from the top down.
  void _build_window();
  void _build_header(const tk::Widget& outer);
  void _build_url_panel(const tk::Widget& outer);
  void _build_preview_panel(const tk::Widget& outer);
  void _build_options_panel(const tk::Widget& outer);
  void _build_save_panel(const tk::Widget& outer);
  void _build_action_row(const tk::Widget& outer);
  void _build_progress(const tk::Widget& outer);
  void _build_log_panel(const tk::Widget& outer);
  // A framed panel named `name` in `parent`; with Expand::yes it takes the
  // parent's spare space.
  tk::Widget _panel(const tk::Widget& parent, const char* name, Expand expand = Expand::no);
  void _setup_style();
  void _set_icon();
  void _fit_opening_height();
  void _reset_buttons();
  // The trimmed address when it is there and the engine too; otherwise says
  // which is missing in a dialog and gives nothing.
  std::optional<std::string> _checked_address();
  // The download form's six values, read on the UI thread.
  download::FormValues _form_values();
  void _startup_checks();

  tk::Interp& interp_;
  const app::Startup startup_;
  ui::Fonts fonts_;
};
