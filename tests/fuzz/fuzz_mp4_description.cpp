// ffmpeg's description of a downloaded file, whose metadata the site chose,
// and the plan of its MP4.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "download/mp4.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  download::MediaDescription description;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    download::read_description_line(text.substr(0, end), description);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  if (description.duration &&
      !(std::isfinite(*description.duration) && *description.duration >= 0)) {
    __builtin_trap();  // the share done is measured against it
  }
  for (const download::MediaStream& stream : description.streams) {
    if (stream.index < 0) {
      __builtin_trap();  // "-map 0:N" takes no sign
    }
  }
  for (bool has_x264 : {true, false}) {
    (void)download::plan_mp4(description, has_x264);
  }
  return 0;
}
