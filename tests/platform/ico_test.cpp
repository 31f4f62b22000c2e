/*
 * Builds small icon files in memory, decodes them with platform::decode_ico and compares the RGBA
 * pixels with those put in. The cases cover alpha from the bitmap or the mask, palettes, the
 * choice among several entries, and malformed files. The fixture sets up image support once before
 * its first test.
 */
#include <gtest/gtest.h>

#include "platform/image.h"
#include "support/ico_builder.h"
#include "support/pictures.h"

using test_support::build_ico;
using test_support::IcoEntry;

namespace {

// The span only borrows the text. A temporary from build_ico lives until the end of the full
// expression, so it must be decoded in that same expression.
std::span<const unsigned char> bytes_of(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Rows are packed without padding: in a picture 9 wide, pixel (8, 1) starts at byte (1 * 9 + 8) *
// 4 = 68. Nothing checks the range, so x and y must lie inside the picture.
std::vector<unsigned char> pixel(const platform::Rgba& picture, int x, int y) {
  auto at = picture.pixels.begin() + (y * picture.width + x) * 4;
  return {at, at + 4};
}

class Ico : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::init_image_support("lumarik_tests")); }
};

}  // namespace

TEST_F(Ico, ReadsA32BitBitmapWithItsOwnAlpha) {
  std::vector<unsigned char> rgba;
  // Each pixel has its own red, 0 to 200, so swapped rows or columns show up. Pixel 4, at (1, 1),
  // is fully transparent and must still keep its colour.
  for (int i = 0; i < 6; ++i) {
    rgba.insert(rgba.end(), {static_cast<unsigned char>(i * 40), 20, 30,
                             static_cast<unsigned char>(i == 4 ? 0 : 200)});
  }
  IcoEntry entry = test_support::bitmap_entry(3, 2, 32, rgba);
  std::optional<platform::Rgba> picture = platform::decode_ico(bytes_of(build_ico({entry})));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 3);
  EXPECT_EQ(picture->height, 2);
  EXPECT_EQ(picture->pixels, entry.rgba);  // top row first, colours in RGBA order
}

TEST_F(Ico, TakesTransparencyFromTheMaskWhenTheBitmapHasNoAlpha) {
  // The alpha bytes given here are all 0, yet pixels outside the mask must come out as 255. Only
  // the second mask flag is set, which is pixel (1, 0).
  IcoEntry entry = test_support::bitmap_entry(
      2, 2, 24, {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0, 1, 2, 3, 0},
      {false, true, false, false});
  std::optional<platform::Rgba> picture = platform::decode_ico(bytes_of(build_ico({entry})));
  ASSERT_TRUE(picture);
  EXPECT_EQ(pixel(*picture, 0, 0), (std::vector<unsigned char>{10, 20, 30, 255}));
  EXPECT_EQ(pixel(*picture, 1, 0), (std::vector<unsigned char>{40, 50, 60, 0}));
  EXPECT_EQ(pixel(*picture, 1, 1), (std::vector<unsigned char>{1, 2, 3, 255}));
}

TEST_F(Ico, ReadsPaletteBitmapsOfEveryDepth) {
  for (int bits : {8, 4, 1}) {
    std::vector<unsigned char> indices;
    // Nine pixels do not fill whole bytes at 1 or 4 bits, so the last column tests how rows are
    // unpacked and padded. Pixel (8, 1) is index 17, which is odd and takes the second colour,
    // blue.
    for (int i = 0; i < 27; ++i) {
      indices.push_back(static_cast<unsigned char>(i % 2));
    }
    IcoEntry entry = test_support::palette_entry(9, 3, bits, {0x00ff0000, 0x000000ff}, indices);
    std::optional<platform::Rgba> picture = platform::decode_ico(bytes_of(build_ico({entry})));
    ASSERT_TRUE(picture) << bits;
    EXPECT_EQ(pixel(*picture, 0, 0), (std::vector<unsigned char>{255, 0, 0, 255})) << bits;
    EXPECT_EQ(pixel(*picture, 8, 1), (std::vector<unsigned char>{0, 0, 255, 255})) << bits;
  }
}

TEST_F(Ico, PrefersTheLargestPictureAndReadsPngEntries) {
  // The small entry comes first, so a reader that took the first one would give a width of 2.
  IcoEntry small = test_support::bitmap_entry(2, 2, 32, std::vector<unsigned char>(16, 255));
  std::vector<unsigned char> png = test_support::solid_picture(48, 48, ".png", {0, 128, 255});
  IcoEntry large = test_support::png_entry(48, 48, std::string(png.begin(), png.end()));
  std::optional<platform::Rgba> picture = platform::decode_ico(bytes_of(build_ico({small, large})));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 48);
  EXPECT_EQ(pixel(*picture, 47, 47), (std::vector<unsigned char>{0, 128, 255, 255}));
}

TEST_F(Ico, RefusesWhatIsNoUsableIcon) {
  IcoEntry entry = test_support::bitmap_entry(4, 4, 32, std::vector<unsigned char>(64, 9));
  const std::string good = build_ico({entry});
  std::string bad_depth =
      build_ico({test_support::bitmap_entry(4, 4, 16, std::vector<unsigned char>(64, 9))});
  std::string huge = good;
  // Past the 6-byte file header, the 16-byte entry and the 4-byte size field lies the low byte of
  // the width, which goes from 4 to 127.
  huge[6 + 16 + 4] = '\x7f';  // the bitmap claims a width far beyond its bytes
  // The string of six bytes is a header that counts no entries; its length is passed because the
  // literal contains null bytes.
  for (const std::string& bytes :
       {std::string(), std::string("GIF89a not an icon"), good.substr(0, 6) /* no entries */,
        good.substr(0, good.size() / 2) /* truncated */, std::string("\0\0\1\0\0\0", 6), bad_depth,
        huge}) {
    EXPECT_FALSE(platform::decode_ico(bytes_of(bytes))) << bytes.size();
  }
}
