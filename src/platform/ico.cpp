// Windows icon files. An .ico file is a directory of pictures; each entry
// is a PNG file or a device-independent bitmap (a BMP without its file
// header, twice as high as the picture because a 1-bit transparency mask
// follows the colours).
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "platform/image.h"

namespace platform {
namespace {

using Bytes = std::span<const unsigned char>;

// Little-endian reads without a bounds check: the caller must already know that the last byte read
// lies inside `b`.
std::uint32_t u16(Bytes b, std::size_t at) {
  return b[at] | b[at + 1] << 8;
}
std::uint32_t u32(Bytes b, std::size_t at) {
  // The top byte is widened to unsigned first; as an int, a byte of 0x80 or more would be shifted
  // into the sign.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::int32_t s32(Bytes b, std::size_t at) {
  return static_cast<std::int32_t>(u32(b, at));
}

constexpr std::array<unsigned char, 8> PNG_SIGNATURE{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr int MAX_ICON_SIDE = 1024;

// Rows are padded to whole groups of four bytes: 3 pixels of 24 bits are 72 bits, so 9 bytes
// become 12.
std::size_t row_bytes(std::size_t width, std::size_t bits) {
  return (width * bits + 31) / 32 * 4;
}

std::optional<Rgba> decode_bitmap(Bytes dib) {
  if (dib.size() < 40 || u32(dib, 0) < 40 || u32(dib, 0) > dib.size()) {
    return std::nullopt;
  }
  const std::size_t header = u32(dib, 0);
  const std::int32_t width = s32(dib, 4);
  const std::int32_t height = s32(dib, 8) / 2;
  const std::uint32_t bits = u16(dib, 14);
  const std::uint32_t compression = u32(dib, 16);
  // A negative height, which marks rows stored from the top down, is refused here too. The bound
  // on the sides keeps the sizes computed below small.
  if (width <= 0 || width > MAX_ICON_SIDE || height <= 0 || height > MAX_ICON_SIDE ||
      compression != 0) {
    return std::nullopt;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
    return std::nullopt;
  }
  std::size_t palette_size = 0;
  if (bits <= 8) {
    // A colour count of 0 means the full palette for the depth, 16 entries at 4 bits.
    palette_size = u32(dib, 32) ? u32(dib, 32) : 1u << bits;
    if (palette_size > 256) {
      return std::nullopt;
    }
  }
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t h = static_cast<std::size_t>(height);
  // Header, palette, colours and mask follow one another. A 16 by 16 picture of 4 bits with a
  // 40-byte header has its colours at 104, its mask at 232 and its end at 296.
  const std::size_t palette_at = header;
  const std::size_t colours_at = palette_at + palette_size * 4;
  const std::size_t colour_stride = row_bytes(w, bits);
  const std::size_t mask_at = colours_at + colour_stride * h;
  const std::size_t mask_stride = row_bytes(w, 1);
  // The mask starts where the colours end, so this one check covers each palette and colour read
  // below. A cut-off mask is tolerated and ignored.
  if (mask_at > dib.size()) {
    return std::nullopt;
  }
  const bool has_mask = mask_at + mask_stride * h <= dib.size();

  Rgba picture{width, height, std::vector<unsigned char>(w * h * 4)};
  bool any_alpha = false;
  for (std::size_t y = 0; y < h; ++y) {
    // Rows are stored from the bottom up.
    const std::size_t row = colours_at + (h - 1 - y) * colour_stride;
    for (std::size_t x = 0; x < w; ++x) {
      unsigned char* out = &picture.pixels[(y * w + x) * 4];
      std::size_t at = 0;
      if (bits >= 24) {
        at = row + x * (bits / 8);
      } else {
        std::size_t index = 0;
        if (bits == 8) {
          index = dib[row + x];
        } else if (bits == 4) {
          // The left pixel of a pair is in the high half of the byte.
          index = dib[row + x / 2] >> (x % 2 ? 0 : 4) & 0x0f;
        } else {
          index = dib[row + x / 8] >> (7 - x % 8) & 0x01;
        }
        // An index past the palette would take colour data for a palette entry.
        if (index >= palette_size) {
          return std::nullopt;
        }
        at = palette_at + index * 4;
      }
      // Stored as blue, green, red. The fourth byte of a palette entry is not used.
      out[0] = dib[at + 2];
      out[1] = dib[at + 1];
      out[2] = dib[at];
      out[3] = bits == 32 ? dib[at + 3] : 255;
      any_alpha = any_alpha || (bits == 32 && out[3] != 0);
    }
  }
  // A 32-bit entry carries its own transparency; an older one, or a 32-bit
  // one whose alpha is all zero, takes it from the mask.
  if ((bits != 32 || !any_alpha) && has_mask) {
    for (std::size_t y = 0; y < h; ++y) {
      const std::size_t row = mask_at + (h - 1 - y) * mask_stride;
      for (std::size_t x = 0; x < w; ++x) {
        bool transparent = dib[row + x / 8] >> (7 - x % 8) & 0x01;
        picture.pixels[(y * w + x) * 4 + 3] = transparent ? 0 : 255;
      }
    }
  } else if (bits == 32 && !any_alpha) {
    // With neither alpha nor mask, the picture would be wholly invisible, so it is made opaque.
    for (std::size_t i = 3; i < picture.pixels.size(); i += 4) {
      picture.pixels[i] = 255;
    }
  }
  return picture;
}

}  // namespace

// Picks one entry by its directory data alone and decodes only that: if it turns out damaged, no
// other entry is tried.
std::optional<Rgba> decode_ico(Bytes bytes) {
  if (bytes.size() < 6 || u16(bytes, 0) != 0 || u16(bytes, 2) != 1) {
    return std::nullopt;
  }
  const std::size_t count = u16(bytes, 4);
  if (count == 0 || 6 + 16 * count > bytes.size()) {
    return std::nullopt;
  }
  std::optional<Bytes> best;
  std::uint64_t best_score = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + 16 * i;
    // A side of 256 does not fit in the byte and is stored as 0.
    const std::uint64_t width = bytes[entry] ? bytes[entry] : 256;
    const std::uint64_t height = bytes[entry + 1] ? bytes[entry + 1] : 256;
    const std::uint64_t bits = u16(bytes, entry + 6);
    const std::uint64_t size = u32(bytes, entry + 8);
    const std::uint64_t offset = u32(bytes, entry + 12);
    // The sum is made in 64 bits, so two large 32-bit values cannot wrap past the check. A bad
    // entry is skipped and the others still count.
    if (size == 0 || offset + size > bytes.size()) {
      continue;
    }
    // Area decides and depth breaks ties: 48 by 48 at 8 bits (589832) beats 32 by 32 at 32 bits
    // (262176). Among equals the first entry stays.
    const std::uint64_t score = (width * height) << 8 | (bits & 0xff);
    if (score > best_score) {
      best_score = score;
      best = bytes.subspan(offset, size);
    }
  }
  if (!best) {
    return std::nullopt;
  }
  if (best->size() >= PNG_SIGNATURE.size() &&
      std::equal(PNG_SIGNATURE.begin(), PNG_SIGNATURE.end(), best->begin())) {
    return decode_picture(*best);
  }
  return decode_bitmap(*best);
}

}  // namespace platform
