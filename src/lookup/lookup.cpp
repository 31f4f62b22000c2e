#include "lookup/lookup.h"

#include <cmath>

namespace lookup {

engine::Settings lookup_settings(std::optional<std::string> cookies_from_browser) {
  engine::Settings settings;
  settings.cookies_from_browser = std::move(cookies_from_browser);
  settings.quiet = true;
  settings.no_warnings = true;
  settings.skip_download = true;
  settings.playlist = engine::Playlist::single_video;
  return settings;
}

std::string preview_text(const std::string& title, const std::string& uploader,
                         std::optional<double> duration) {
  std::string text = title;
  if (!uploader.empty()) {
    text += "\n" + uploader;
  }
  // The test for zero comes before the fraction is dropped: 0.4 s shows 0:00.
  // A length beyond any real video is not shown rather than overflowing.
  if (duration && *duration != 0 && std::abs(*duration) < 1e15) {
    const long long seconds = static_cast<long long>(std::trunc(*duration));
    long long minutes = seconds / 60;
    long long rest = seconds % 60;
    if (rest < 0) {  // whole minutes round down, as for any count of seconds
      rest += 60;
      minutes -= 1;
    }
    text += "\n" + std::to_string(minutes) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
  }
  return text;
}

}  // namespace lookup
