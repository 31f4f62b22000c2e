// Builds Windows icon files: small ones for tests, and the program's own
// icon from its rendered artwork.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// One picture of an icon: either PNG bytes, or a bitmap entry described by
// its pixels (RGBA rows from the top), bit depth and transparency mask.
struct IcoEntry {
  int width = 0;
  int height = 0;
  int bits = 32;                       // 32, 24, 8, 4 or 1 for a bitmap
  std::vector<unsigned char> rgba;     // bitmap pixels; unused for PNG
  std::vector<bool> transparent;       // the mask, one per pixel; may be empty
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB, for 8 bits or fewer
  std::vector<unsigned char> indices;  // palette index per pixel, for 8 bits or fewer
  std::string png;                     // PNG file bytes instead of a bitmap
};

// A bitmap entry of 32 or 24 bits; `transparent` is the mask, one flag per pixel, or empty.
IcoEntry bitmap_entry(int width, int height, int bits, std::vector<unsigned char> rgba,
                      std::vector<bool> transparent = {});
// A palette bitmap entry of 8, 4 or 1 bits.
IcoEntry palette_entry(int width, int height, int bits, std::vector<std::uint32_t> palette,
                       std::vector<unsigned char> indices);
IcoEntry png_entry(int width, int height, std::string png);

std::string build_ico(const std::vector<IcoEntry>& entries);

}  // namespace test_support
