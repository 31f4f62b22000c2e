// A line of the engine's output, which may be anything.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/answers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::optional<engine::ProgressReport> report =
      engine::parse_report(std::string_view(reinterpret_cast<const char*>(data), size));
  if (report && report->percent) {
    (void)report->percent->size();
  }
  return 0;
}
