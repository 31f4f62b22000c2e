// The pieces of a download run that need no window: the form's values as the
// run took them, the failure of a cancel, the format selector, the engine's
// settings and the reading of progress reports.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/engine.h"

namespace download {

// The download form as it stood when the run began.
struct FormValues {
  std::string mode;        // "video" or "audio"
  std::string quality;     // "best", "1080", "720", "480" or "360"
  std::string output_dir;  // as typed: not trimmed, not made absolute
  bool is_playlist = false;
  bool use_cookies = false;
  std::string cookie_browser;
};

// The failure that a cancel raises inside the progress callback; the run
// tells it from every other failure.
class DownloadCancelledError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The format selector for a mode and a height cap.
std::string build_format(const std::string& mode, const std::string& quality);

// The engine settings of a run. `ffmpeg` is the folder that holds ffmpeg,
// when the program brings its own.
engine::Settings download_settings(const FormValues& form,
                                   const std::optional<std::filesystem::path>& ffmpeg,
                                   engine::ProgressCallback progress);

// The number in a percentage text such as " 45.3%": white space at the ends
// and every "%" removed, then read as a plain decimal number; 0 when it is none.
double read_percent(std::string_view text);

// The status line while reports arrive: the percentage with one decimal,
// "%", three spaces and the speed.
std::string percentage_line(double percent, std::string_view speed);

}  // namespace download
