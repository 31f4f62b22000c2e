// The engine's JSON answer for an address.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/answers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    engine::MediaRecord record =
        engine::parse_record(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)record;
  } catch (const engine::EngineError&) {
    // An answer without a record is an ordinary failure.
  }
  return 0;
}
