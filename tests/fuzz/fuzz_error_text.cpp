// The engine's standard error, read for its first error text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/answers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const platform::ExitStatus status{
      data[0] & 1 ? platform::ExitStatus::How::signalled : platform::ExitStatus::How::exited,
      data[0] >> 1};
  std::string text = engine::error_text(
      std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), status);
  if (text.empty()) {
    __builtin_trap();  // a failure always has words
  }
  return 0;
}
