/*
 * Lays out a Windows icon file in memory as a string of little-endian bytes. The entry functions
 * only fill in an IcoEntry; build_ico turns each one into image bytes, either its PNG data as
 * given or a bitmap made here, and then writes the header, the directory and the images. The
 * images are made first but come last in the file, because the directory must give their sizes and
 * offsets.
 */
#include "support/ico_builder.h"

namespace test_support {
namespace {

void put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>(value >> 8 & 0xff);
}
void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xffff);
  put16(out, value >> 16);
}
// Bitmap rows are padded to a multiple of four bytes. A row of 3 pixels at 24 bits holds 9 bytes,
// and (72 + 31) / 32 * 4 gives 12.
std::size_t stride(int width, int bits) {
  return (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
}

std::string bitmap(const IcoEntry& e) {
  std::string out;
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(e.width));
  // The height counts the colour rows and the mask rows together, so it is twice the picture's.
  put32(out, static_cast<std::uint32_t>(e.height * 2));
  put16(out, 1);
  put16(out, static_cast<std::uint32_t>(e.bits));
  put32(out, 0);  // no compression
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  put32(out, static_cast<std::uint32_t>(e.palette.size()));
  put32(out, 0);
  for (std::uint32_t colour : e.palette) {
    put32(out, colour);  // stored as blue, green, red, unused
  }
  // Rows are stored from the bottom up, while the entry's pixels run from the top.
  for (int y = e.height - 1; y >= 0; --y) {
    std::string row(stride(e.width, e.bits), '\0');
    for (int x = 0; x < e.width; ++x) {
      std::size_t i = static_cast<std::size_t>(y * e.width + x);
      if (e.bits >= 24) {
        std::size_t at = static_cast<std::size_t>(x) * (e.bits / 8);
        row[at] = static_cast<char>(e.rgba[i * 4 + 2]);
        row[at + 1] = static_cast<char>(e.rgba[i * 4 + 1]);
        row[at + 2] = static_cast<char>(e.rgba[i * 4]);
        if (e.bits == 32) {
          row[at + 3] = static_cast<char>(e.rgba[i * 4 + 3]);
        }
      } else if (e.bits == 16) {
        continue;  // left black: only used to show that the decoder refuses this depth
      } else {
        unsigned index = e.indices[i];
        std::size_t per_byte = 8 / static_cast<std::size_t>(e.bits);
        std::size_t at = static_cast<std::size_t>(x) / per_byte;
        // The leftmost pixel takes the highest bits of its byte. At 4 bits, x = 0 shifts by 4 and
        // x = 1 by 0; at 1 bit, x = 0 shifts by 7.
        int shift = 8 - e.bits * (1 + x % static_cast<int>(per_byte));
        row[at] = static_cast<char>(static_cast<unsigned char>(row[at]) | index << shift);
      }
    }
    out += row;
  }
  // The mask follows at one bit a pixel, a set bit meaning transparent. With no flags given its
  // rows are still written, all zero, since the doubled height promises them.
  for (int y = e.height - 1; y >= 0; --y) {
    std::string row(stride(e.width, 1), '\0');
    for (int x = 0; x < e.width && !e.transparent.empty(); ++x) {
      if (e.transparent[static_cast<std::size_t>(y * e.width + x)]) {
        row[static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
      }
    }
    out += row;
  }
  return out;
}

}  // namespace

IcoEntry bitmap_entry(int width, int height, int bits, std::vector<unsigned char> rgba,
                      std::vector<bool> transparent) {
  IcoEntry entry;
  entry.width = width;
  entry.height = height;
  entry.bits = bits;
  entry.rgba = std::move(rgba);
  entry.transparent = std::move(transparent);
  return entry;
}

IcoEntry palette_entry(int width, int height, int bits, std::vector<std::uint32_t> palette,
                       std::vector<unsigned char> indices) {
  IcoEntry entry = bitmap_entry(width, height, bits, {});
  entry.palette = std::move(palette);
  entry.indices = std::move(indices);
  return entry;
}

IcoEntry png_entry(int width, int height, std::string png) {
  IcoEntry entry = bitmap_entry(width, height, 32, {});
  entry.png = std::move(png);
  return entry;
}

std::string build_ico(const std::vector<IcoEntry>& entries) {
  std::vector<std::string> images;
  for (const IcoEntry& entry : entries) {
    images.push_back(entry.png.empty() ? bitmap(entry) : entry.png);
  }
  std::string out;
  put16(out, 0);
  put16(out, 1);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  // The first image starts after the 6-byte header and 16 bytes for each entry: at 38 for two
  // entries.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // One byte cannot hold 256, so the format writes that size as 0.
    out += static_cast<char>(entries[i].width >= 256 ? 0 : entries[i].width);
    out += static_cast<char>(entries[i].height >= 256 ? 0 : entries[i].height);
    out += '\0';
    out += '\0';
    put16(out, 1);
    put16(out, static_cast<std::uint32_t>(entries[i].bits));
    put32(out, static_cast<std::uint32_t>(images[i].size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const std::string& image : images) {
    out += image;
  }
  return out;
}

}  // namespace test_support
