// A percentage text and a speed text from a progress report.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "download/download.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double percent = download::read_percent(text);
  if (!std::isfinite(percent)) {
    __builtin_trap();  // the bar and the status line take finite numbers only
  }
  (void)download::percentage_line(percent, platform::trim_space(text));
  return 0;
}
