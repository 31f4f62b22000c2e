// An icon file beside the program.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/image.h"

// Feeds arbitrary bytes to the icon decoder, after setting up image support once, and traps if a
// decoded picture's buffer is not four bytes per pixel.
extern "C" int LLVMFuzzerInitialize(int*, char*** argv) {
  platform::init_image_support((*argv)[0]);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::optional<platform::Rgba> picture = platform::decode_ico(std::span(data, size));
  // Input that gives no picture passes. The cast comes first so that the whole product is computed
  // in size_t.
  if (picture &&
      picture->pixels.size() != static_cast<std::size_t>(picture->width) * picture->height * 4) {
    __builtin_trap();
  }
  return 0;
}
