// The application: the main window, its download form and its actions.
#pragma once

#include <functional>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/availability.h"
#include "download/advice.h"
#include "download/download.h"
#include "download/meter.h"
#include "engine/engine.h"
#include "platform/flag.h"
#include "platform/image.h"
#include "ui/access/access.h"
#include "ui/folder_chooser.h"
#include "ui/fonts.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/tk/grab_focus.h"
#include "ui/tk/interp.h"
#include "ui/tk/photo.h"
#include "ui/tk/selection.h"
#include "ui/tk/widget.h"

enum class Expand { no, yes };

namespace ui {
// Program-owned names in the interpreter: the form's variables and the
// commands that the widgets run.
inline constexpr const char* APP_NAMESPACE = "::lumarik";

// The texts of the buttons whose text changes: each keeps the width of the
// wider one, so that nothing beside it moves.
inline constexpr const char* FETCH_TEXT = "Fetch";
inline constexpr const char* FETCHING_TEXT = "Fetching...";
inline constexpr const char* DOWNLOAD_TEXT = "DOWNLOAD";
inline constexpr const char* DOWNLOADING_TEXT = "DOWNLOADING...";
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
  // Scrolls the log to its last line, with its top line shown whole.
  void show_log_end();
  // The layout that the window has now: the scale and paddings that a
  // dialog of the program takes to look like the window. The toolkit's named
  // fonts (TkDefaultFont, TkCaptionFont...) are the window's at that scale.
  const ui::Layout& layout() const { return layout_; }

  // Fetch: checks the address and the engine, then starts a lookup worker.
  void start_fetch();
  // The lookup worker's body; reports only by posting to the UI thread. The
  // thumbnail is fitted into `box_width` by `box_height` pixels; `browser`
  // is the browser whose login the form asks for, if any.
  void run_fetch(const std::string& address, const std::optional<std::string>& browser,
                 int box_width, int box_height);
  // The outcomes of a lookup, posted by its worker; the thumbnail comes
  // decoded and fitted into the box.
  void show_preview(const std::string& title, const std::string& uploader,
                    std::optional<double> duration, const std::optional<platform::Rgba>& thumbnail);
  void fetch_failed(const std::string& message);
  // Shows a lookup's title, uploader and length in the preview, cut to the
  // room that the layout gives it.
  void set_preview_text(const std::string& title, const std::string& uploader,
                        std::optional<double> duration);

  // DOWNLOAD: checks the address and the engine, then starts a download
  // worker with the address and a copy of the form.
  void start_download();
  // The download worker's body; reports only by posting to the UI thread.
  void run_download(const std::string& address, const download::FormValues& form);
  // The outcomes of a run, posted by its worker.
  void on_success(const std::string& output_dir);
  void on_cancelled();
  // A failure in the engine's words gets plain ones beside them in the
  // dialog where its kind is known; the log keeps the text as it came.
  void on_error(const std::string& message, download::Wording wording = download::Wording::engine);

  // The progress callback of a run, on the download worker: fails once
  // cancelled, and posts what `meter` makes of the report, as `pacer` lets
  // it. (The pause holds the engine's whole tree through the run's pause
  // check, not here.)
  void hook(download::Meter& meter, download::Pacer& pacer, const engine::ProgressReport& report);
  // The engine's stop check of a run, on the download worker: fails once
  // cancelled, whatever the engine is doing.
  void stop_if_cancelled();
  // The one place where a run's reports reach the bar and the status line.
  void update_progress(const download::Reading& reading);
  // PAUSE/RESUME and CANCEL.
  void toggle_pause();
  void cancel_download();

  // Enables or disables one of the window's buttons, with the look of that
  // state, and sets `more` of its options with it: a disabled button takes
  // the colour behind it for its face, dim text and the normal cursor.
  void set_enabled(const tk::Widget& button, bool enabled,
                   std::initializer_list<tk::Obj> more = {});
  // Every dialog of the program opens through one of these two (dialogs.cpp).
  // While one is open it keeps the keyboard: a click on the main window, which
  // a window manager answers by giving the main window the focus, sends the
  // focus straight back to the dialog (tk::KeyboardFollowsGrab). When it
  // closes, the focus goes back to where it was in the main window, or on
  // to the next control if that one can no longer be used.
  //
  // Runs a dialog command that returns once its dialog has closed and gives
  // its answer: the toolkit's tk_messageBox and tk_chooseDirectory, which
  // grab the pointer themselves, or a command of the program's own whose
  // window waits in hold_until_closed.
  tk::Obj show_modal(const std::vector<tk::Obj>& words);
  // For a dialog window that the program builds itself, its contents made:
  // makes it a transient of the main window, waits until it shows, grabs
  // the pointer for it, puts the focus on `first` and returns once the
  // window is destroyed (the grab goes with it). The window answers through
  // its own buttons; Enter and keypad Enter press the focused one.
  void hold_until_closed(const tk::Widget& dialog, const tk::Widget& first);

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
  // The pieces that the panels are made of; margins are given at a scale of 1.
  void _caption(const tk::Widget& panel, const char* text, int above, int below);
  tk::Widget _row(const tk::Widget& panel, const char* name, int above, int below);
  void _form_label(const tk::Widget& row, const char* name, const char* text);
  tk::Widget _entry(const tk::Widget& row, const char* name, int points, int ipady,
                    std::initializer_list<tk::Obj> more);
  struct Look {
    const char* text;
    int points;
    ui::Weight weight;
    int padx;  // 0 keeps the toolkit's own
    const char* behind;
    const char* face = ui::BUTTON_FACE;
    const char* active_face = ui::BUTTON_ACTIVE;
    const char* text_colour = ui::TEXT;
    const char* focus = ui::ACCENT;
  };
  tk::Widget _button(const tk::Widget& parent, const char* name, const Look& look,
                     std::initializer_list<tk::Obj> more);
  // Runs `sizer`, which sets what follows the layout, now and at every new layout.
  void _sized(std::function<void()> sizer);
  tk::Obj _font(int points, ui::Weight weight = ui::Weight::normal) const;

  // Sets every measure of the window from `layout`.
  void _lay_out(const ui::Layout& layout);
  // Packs the window's parts in the layout's arrangement, with its paddings.
  void _arrange();
  void _pack_parts();
  // Cuts the preview text to the room that it has.
  void _fit_preview_text();
  // Picks the first layout, in the give-up order, whose content fits the
  // screen's work area, and sizes the window to it.
  void _fit_to_screen();
  // Lays the window out anew for a monitor of `scale` (1 at 96 dots per inch).
  void _rescale(double scale);
  // The preview text wraps at the room beside the thumbnail box, at most
  // the widest wrap.
  void _wrap_preview();
  // What the window's content asks for once laid out.
  struct ContentSize {
    int width;
    int height;    // with the log's own number of lines
    int log_line;  // the height of one more or one fewer
    int log_lines;
    // The height with `lines` lines of log.
    int height_with(int lines) const { return height - (log_lines - lines) * log_line; }
  };
  ContentSize _content_size();
  void _setup_style();
  // The check box's indicator and the focus ring of check boxes and radio
  // buttons, as pictures at the layout's scale.
  void _draw_indicators();
  // Dark colours for the toolkit's own dialogs, where it draws them itself.
  void _dark_dialogs();
  // Ctrl+A selects all in an entry, and a paste replaces the selection;
  // then the keys that every desktop program has (_bind_*).
  void _bind_keys();
  // Space, Enter and keypad Enter press the focused button; Enter in the
  // address field presses Fetch.
  void _bind_buttons();
  // A press from the keyboard: the button shows pressed for a moment and then
  // acts once, however often the key comes meanwhile.
  void _press(const std::string& button);
  void _release(const std::string& button, const std::string& relief);
  // The arrow keys move between the format's radio buttons and choose.
  void _bind_format_arrows();
  void _step_in_group(const std::string& radio, int step);
  // The log takes the focus; the keys scroll it, select all of it and copy.
  void _bind_log_keys();
  // Alt and the underlined letter of a button presses it, of a field's
  // caption goes to the field.
  void _bind_access_keys();
  void _access_key(const std::string& key);
  // Buttons whose text changes keep the width of their widest text.
  void _keep_button_widths();
  // When the control with the focus can no longer be used, the focus goes to
  // the next one that can: DOWNLOAD from the run's buttons once it can be
  // pressed, the address field otherwise. Every focus move that an action
  // makes goes through here.
  void _keep_focus_live();
  bool _is_disabled(const std::string& control);

  // The control of the main window that has the focus, or last had it.
  std::string _main_focus();
  void _give_focus_back(const std::string& control);
  void _set_icon();
  void _reset_buttons();
  // The answer of the folder chooser that Browse opened: the toolkit's
  // chooser opens where the desktop's could not be asked.
  void _folder_chosen(const ui::ChosenFolder& answer);
  // The program's error dialog (error_dialog.cpp): `message` in plain words
  // and, when there is one, `detail`, the engine's own text, below it where
  // it can be selected and copied. Returns once the user has closed it.
  void _error_dialog(const std::string& title, const std::string& message,
                     const std::string& detail);
  // The dialog itself, behind the command that _error_dialog runs.
  void _show_error_dialog(const std::string& title, const std::string& message,
                          const std::string& detail);
  // The bar stands still, determinate, at `value`.
  void _still_bar(double value);
  // The trimmed address when it is there and the engine too; otherwise says
  // which is missing in a dialog and gives nothing.
  std::optional<std::string> _checked_address();
  // The download form's six values, read on the UI thread.
  download::FormValues _form_values();
  void _startup_checks();
  // Names the widgets for assistive technology, which is served once the
  // window first shows.
  void _serve_assistive_technology();
  // Learns, once the window shows and off the UI thread, which JavaScript
  // runtimes the engine can use, and notes it when a current engine has none.
  void _learn_js_support();
  // The runtimes that a run passes to the engine, on the run's worker: waits
  // for _learn_js_support where it has not finished, calling `check` (which
  // may end the run) meanwhile. None where nothing is learnt.
  std::vector<engine::JsRuntime> _js_runtimes(const std::function<void()>& check);
  // Whether the engine is of today (it takes --js-runtimes), learnt as
  // above; false where nothing is learnt.
  bool _engine_is_current(const std::function<void()>& check);

  tk::Interp& interp_;
  // Every dialog keeps the keyboard while it is open.
  tk::KeyboardFollowsGrab keyboard_follows_grab_{interp_};
  // Text copied out of the window reaches other programs as real UTF-8.
  tk::Utf8Selections utf8_selections_{interp_};
  const app::Startup startup_;
  ui::Fonts fonts_;
  ui::Layout layout_;
  double display_scale_ = 1.0;
  std::vector<std::function<void()>> sizers_;
  // Each button's face and cursor while it is enabled, and the colour behind it.
  struct ButtonLook {
    std::string face;
    std::string behind;
    std::string cursor;
  };
  std::map<std::string, ButtonLook> button_looks_;
  // The pictures of the indicators and focus rings, and the focus rings made
  // so far, by width.
  // The preview of the last lookup in full, and the text shown of it.
  struct Preview {
    std::string title;
    std::string uploader;
    std::optional<double> duration;
    std::string shown;
  };
  std::optional<Preview> preview_;
  // The arrangement that the window's parts are packed in.
  ui::Arrangement arranged_ = ui::Arrangement::stacked;
  std::vector<tk::Photo> indicator_photos_;
  bool indicators_made_ = false;
  std::set<int> focus_rings_;
  // The buttons pressed from the keyboard that have not acted yet.
  std::set<std::string> pressing_;
  // One press, one run: a press while a lookup or a download of its own is
  // under way starts nothing.
  bool fetch_running_ = false;
  bool download_running_ = false;
  std::unique_ptr<a11y::Window> access_;
  // What _learn_js_support learns; not valid where the start-up learns nothing.
  std::shared_future<engine::JsSupport> js_support_;
  bool chooser_open_ = false;
  // What the status line last said of the run (UI thread), and whether the
  // bar moves as an indeterminate one.
  download::Phase shown_phase_ = download::Phase::starting;
  bool bar_moving_ = false;
};
