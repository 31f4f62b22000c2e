// A thumbnail from the network: bytes in, a picture that fits the box or
// nothing out. Built once for each format, seeded with pictures of it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/image.h"

extern "C" int LLVMFuzzerInitialize(int*, char*** argv) {
  if (!platform::init_image_support((*argv)[0])) {
    __builtin_trap();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A bound that keeps a run fast; the program's own is larger.
  std::optional<platform::Rgba> picture =
      platform::decode_fitted(std::span(data, size), 220, 124, 4'000'000);
  if (picture &&
      (picture->width < 1 || picture->width > 220 || picture->height < 1 || picture->height > 124 ||
       picture->pixels.size() != static_cast<std::size_t>(picture->width) * picture->height * 4)) {
    __builtin_trap();
  }
  return 0;
}
