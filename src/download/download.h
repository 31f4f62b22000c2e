// The pieces of a download run that need no window: the form's values as the
// run took them, the failure of a cancel, the format selector, the engine's
// settings and the reading of progress reports.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/engine.h"

namespace download {

// The form's closed choices. Its variables hold them as the texts that its
// radio buttons and lists set ("video", "720", "firefox"); the run reads
// each text once, into one of these.
enum class Mode { video, audio };
enum class Quality { best, up_to_1080, up_to_720, up_to_480, up_to_360 };
enum class Browser { chrome, edge, firefox, brave, opera };

// The text of a choice, as the form's variable holds it.
std::string_view text_of(Mode mode);
std::string_view text_of(Quality quality);
std::string_view text_of(Browser browser);

// The choice that a form variable's text names. The widgets set no other
// texts; any other reads as the form's default (video, best, chrome).
Mode read_mode(std::string_view text);
Quality read_quality(std::string_view text);
Browser read_browser(std::string_view text);

// The download form as it stood when the run began.
struct FormValues {
  Mode mode = Mode::video;
  Quality quality = Quality::best;
  std::string output_dir;  // as typed: not trimmed, not made absolute
  bool is_playlist = false;
  bool use_cookies = false;
  Browser cookie_browser = Browser::chrome;
};

// The failure that a cancel raises inside the progress callback; the run
// tells it from every other failure.
class DownloadCancelledError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The format selector for a mode and a height cap.
std::string build_format(Mode mode, Quality quality);

// The engine settings of a run, whose engine makes its files in
// `work_folder`. A video run's engine leaves each file in the container it
// came in: the program makes the MP4 itself (download/mp4.h). `ffmpeg` is the folder that holds
// ffmpeg, when the program brings its own.
engine::Settings download_settings(const FormValues& form, const std::filesystem::path& work_folder,
                                   const std::optional<std::filesystem::path>& ffmpeg,
                                   engine::ProgressCallback progress);

// The number in a percentage text such as " 45.3%": white space at the ends
// and every "%" removed, then read as a plain decimal number; 0 when it is none.
double read_percent(std::string_view text);

// The status line while reports arrive: the percentage with one decimal,
// "%", three spaces and the speed.
std::string percentage_line(double percent, std::string_view speed);

}  // namespace download
