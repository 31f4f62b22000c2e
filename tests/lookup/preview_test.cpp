#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>

#include "lookup/lookup.h"
#include "platform/image.h"
#include "support/pictures.h"

using lookup::preview_text;

TEST(LookupSettings, InformationOnlyQuietAndOneVideoNotItsList) {
  engine::Settings settings = lookup::lookup_settings();
  EXPECT_TRUE(settings.quiet);
  EXPECT_TRUE(settings.no_warnings);
  EXPECT_TRUE(settings.skip_download);
  EXPECT_EQ(settings.playlist, engine::Playlist::single_video);
  EXPECT_FALSE(settings.output || settings.format || settings.progress ||
               settings.merge_output_format || settings.extract_audio ||
               settings.cookies_from_browser || settings.ffmpeg_location);
  // With the browser login that the form asks for, and nothing else more.
  engine::Settings with_login = lookup::lookup_settings("firefox");
  EXPECT_EQ(with_login.cookies_from_browser, "firefox");
  EXPECT_TRUE(with_login.quiet && with_login.no_warnings && with_login.skip_download);
  EXPECT_EQ(with_login.playlist, engine::Playlist::single_video);
}

TEST(PreviewText, TitleThenUploaderThenMinutesAndSeconds) {
  struct Case {
    std::string title;
    std::string uploader;
    std::optional<double> duration;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{
           {"Title", "Someone", 212, "Title\nSomeone\n3:32"},
           {"Title", "", 212, "Title\n3:32"},
           {"Title", "", std::nullopt, "Title"},
           {"Title", "Someone", std::nullopt, "Title\nSomeone"},
           {"Title", "", 0, "Title"},
           {"Title", "", 0.4, "Title\n0:00"},
           {"Title", "", 59.9, "Title\n0:59"},
           {"Title", "", 60, "Title\n1:00"},
           {"Title", "", 3725, "Title\n62:05"},
           {"Unknown title", "", 5, "Unknown title\n0:05"},
           {"", "", std::nullopt, ""},
           {"  [x] $y {  ", " ", 61, "  [x] $y {  \n \n1:01"},
       }) {
    EXPECT_EQ(preview_text(c.title, c.uploader, c.duration), c.expected)
        << c.title << " / " << c.uploader;
  }
}

namespace {

std::vector<unsigned char> picture(int width, int height, const char* format) {
  return test_support::solid_picture(width, height, format, {200, 40, 90});
}

class Thumbnail : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::init_image_support("lumarik_tests")); }
};

}  // namespace

TEST_F(Thumbnail, ShrinksToFitTheBoxKeepingProportionsAndNeverEnlarges) {
  struct Case {
    int width, height, fitted_width, fitted_height;
  };
  for (const char* format : test_support::picture_formats()) {
    for (Case c : {Case{880, 496, 220, 124}, Case{880, 440, 220, 110}, Case{248, 248, 124, 124},
                   Case{120, 90, 120, 90}}) {
      SCOPED_TRACE(testing::Message() << format << " " << c.width << "x" << c.height);
      std::optional<platform::Rgba> fitted =
          platform::decode_fitted(picture(c.width, c.height, format), 220, 124);
      ASSERT_TRUE(fitted);
      EXPECT_EQ(fitted->width, c.fitted_width);
      EXPECT_EQ(fitted->height, c.fitted_height);
      ASSERT_EQ(fitted->pixels.size(), std::size_t(c.fitted_width) * c.fitted_height * 4);
      EXPECT_NEAR(fitted->pixels[0], 200, 4);
      EXPECT_EQ(fitted->pixels[3], 255);
    }
  }
}

TEST_F(Thumbnail, WhatIsNoWholePictureGivesNothing) {
  std::vector<unsigned char> jpeg = picture(880, 496, ".jpg");
  const std::string text = "<html>not a picture</html>";
  for (const std::vector<unsigned char>& bytes :
       {std::vector<unsigned char>{}, std::vector<unsigned char>(text.begin(), text.end())}) {
    EXPECT_FALSE(platform::decode_fitted(bytes, 220, 124)) << bytes.size();
  }
  // Cut off in its pixel data, and (noise leaves no run for a codec to skip)
  // at any point after its header.
  for (const char* format : test_support::picture_formats()) {
    const std::vector<unsigned char> whole = test_support::noise_picture(300, 200, format);
    ASSERT_TRUE(platform::decode_fitted(whole, 220, 124)) << format;
    for (double part : {0.9, 0.5, 0.2}) {
      const std::vector<unsigned char> cut(whole.begin(), whole.begin() + whole.size() * part);
      EXPECT_FALSE(platform::decode_fitted(cut, 220, 124)) << format << " " << part;
      EXPECT_FALSE(platform::decode_picture(cut)) << format << " " << part;
    }
  }
  // The end of a cut-off picture is found by whichever worker reads it; that
  // must fail the decode every time, not most times.
  const std::vector<unsigned char> half(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
  int decoded = 0;
  for (int i = 0; i < 300; ++i) {
    decoded += platform::decode_fitted(half, 220, 124) ? 1 : 0;
  }
  EXPECT_EQ(decoded, 0);
  // A header that announces more pixels than allowed is refused before decoding.
  EXPECT_FALSE(platform::decode_fitted(jpeg, 220, 124, 880 * 496 - 1));
  EXPECT_TRUE(platform::decode_fitted(jpeg, 220, 124, 880 * 496));
  // AVIF is decoded whole, and the first frame of an animation on the
  // animation's whole canvas: a quarter of the bound.
  const std::vector<unsigned char> rgb(880 * 496 * 3, 128);
  std::vector<std::vector<unsigned char>> whole_pictures{
      test_support::animated_webp(880, 496, {rgb, rgb})};
  if (std::find(test_support::picture_formats().begin(), test_support::picture_formats().end(),
                std::string_view(".avif")) != test_support::picture_formats().end()) {
    whole_pictures.push_back(picture(880, 496, ".avif"));
  }
  for (const std::vector<unsigned char>& bytes : whole_pictures) {
    EXPECT_FALSE(platform::decode_fitted(bytes, 220, 124, 880 * 496 * 4 - 1));
    EXPECT_TRUE(platform::decode_fitted(bytes, 220, 124, 880 * 496 * 4));
  }
}

// JPEGs in printing inks, as photographs from print work come: in their
// colours, whether the inks are stored inverted (Adobe's, with its marker)
// or plain, in CMYK or YCCK.
TEST_F(Thumbnail, PrintingInksShowInTheirColours) {
  using test_support::Inks;
  for (Inks inks : {Inks::cmyk_adobe, Inks::ycck_adobe, Inks::cmyk_plain}) {
    for (std::array<unsigned char, 3> colour :
         {std::array<unsigned char, 3>{200, 40, 90}, {20, 160, 230}, {250, 250, 250}, {0, 0, 0}}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(inks) << " " << int(colour[0]) << ","
                                      << int(colour[1]) << "," << int(colour[2]));
      std::vector<unsigned char> rgb(880 * 496 * 3);
      for (std::size_t i = 0; i < rgb.size(); i += 3) {
        std::copy(colour.begin(), colour.end(), rgb.begin() + i);
      }
      std::optional<platform::Rgba> fitted =
          platform::decode_fitted(test_support::ink_jpeg(880, 496, rgb, inks), 220, 124);
      ASSERT_TRUE(fitted);
      EXPECT_EQ(fitted->width, 220);
      EXPECT_EQ(fitted->height, 124);
      const unsigned char* middle = &fitted->pixels[(62 * 220 + 110) * 4];
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(middle[c], colour[c], 8) << "channel " << c;
      }
      EXPECT_EQ(middle[3], 255);
    }
  }
}

// A camera stores the picture as its sensor saw it and says in Exif how to
// turn it; each of the eight orientations shows it upright. An AVIF says
// the same with its irot and imir boxes.
TEST_F(Thumbnail, AJpegOrAvifShowsUprightByItsOrientation) {
  // Stored: red, green on top, blue, white below, 64 by 32.
  enum Colour { red, green, blue, white };
  constexpr unsigned char RGB[4][3] = {
      {230, 20, 20}, {20, 230, 20}, {20, 20, 230}, {240, 240, 240}};
  const int width = 64, height = 32;
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int quarter = (y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1);
      std::copy_n(RGB[quarter], 3, &rgb[(static_cast<std::size_t>(y) * width + x) * 3]);
    }
  }
  const bool avif =
      std::find(test_support::picture_formats().begin(), test_support::picture_formats().end(),
                std::string_view(".avif")) != test_support::picture_formats().end();
  struct Case {
    int orientation;
    int quarters, mirror;  // the same in AVIF's boxes: anticlockwise, then mirrored
    int width, height;
    Colour top_left, top_right, bottom_left, bottom_right;
  };
  for (Case c : {Case{1, 0, -1, 64, 32, red, green, blue, white},     // as stored
                 Case{2, 0, 1, 64, 32, green, red, white, blue},      // mirrored
                 Case{3, 2, -1, 64, 32, white, blue, green, red},     // upside down
                 Case{4, 0, 0, 64, 32, blue, white, red, green},      // mirrored upside down
                 Case{5, 1, 0, 32, 64, red, blue, green, white},      // mirrored and turned
                 Case{6, 3, -1, 32, 64, blue, red, white, green},     // turned a quarter right
                 Case{7, 1, 1, 32, 64, white, green, blue, red},      // mirrored and turned
                 Case{8, 1, -1, 32, 64, green, white, red, blue}}) {  // turned a quarter left
    std::vector<std::pair<const char*, std::vector<unsigned char>>> files{
        {"JPEG", test_support::oriented_jpeg(width, height, rgb, c.orientation)}};
    if (avif) {
      files.emplace_back("AVIF",
                         test_support::oriented_avif(width, height, rgb, c.quarters, c.mirror));
    }
    for (const auto& [format, bytes] : files) {
      SCOPED_TRACE(testing::Message() << format << ", orientation " << c.orientation);
      std::optional<platform::Rgba> shown = platform::decode_picture(bytes);
      ASSERT_TRUE(shown);
      ASSERT_EQ(shown->width, c.width);
      ASSERT_EQ(shown->height, c.height);
      auto expect_colour = [&](int x, int y, Colour colour) {
        const unsigned char* pixel =
            &shown->pixels[(static_cast<std::size_t>(y) * c.width + x) * 4];
        for (int channel = 0; channel < 3; ++channel) {
          EXPECT_NEAR(pixel[channel], RGB[colour][channel], 30) << x << "," << y;
        }
      };
      // Inside each quarter, away from where the colours meet.
      expect_colour(4, 4, c.top_left);
      expect_colour(c.width - 5, 4, c.top_right);
      expect_colour(4, c.height - 5, c.bottom_left);
      expect_colour(c.width - 5, c.height - 5, c.bottom_right);
    }
  }
  // Turned, a picture fits the box by its shown size.
  const std::vector<unsigned char> wide(880 * 496 * 3, 100);
  std::optional<platform::Rgba> fitted =
      platform::decode_fitted(test_support::oriented_jpeg(880, 496, wide, 6), 220, 124);
  ASSERT_TRUE(fitted);
  EXPECT_EQ(fitted->width, 70);
  EXPECT_EQ(fitted->height, 124);
}

// Shrinking a picture of lines one pixel wide must average them, not pick
// some of them: a scaler that samples shows stripes or one colour.
TEST_F(Thumbnail, FineDetailAveragesToGreyWithoutStripes) {
  for (const char* format : {".png", ".jpg", ".webp"}) {
    for (bool across : {false, true}) {
      SCOPED_TRACE(testing::Message() << format << (across ? " rows" : " columns"));
      const int width = 1280, height = 720;
      std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const bool white = (across ? y : x) % 2 == 0;
          std::fill_n(&rgb[(static_cast<std::size_t>(y) * width + x) * 3], 3, white ? 255 : 0);
        }
      }
      std::optional<platform::Rgba> fitted = platform::decode_fitted(
          test_support::encode_picture(width, height, rgb, format), 220, 124);
      ASSERT_TRUE(fitted);
      ASSERT_EQ(fitted->width, 220);
      int lowest = 255, highest = 0;
      // Away from the edges, where a lossy codec's blocks end.
      for (int y = 8; y < fitted->height - 8; ++y) {
        for (int x = 8; x < fitted->width - 8; ++x) {
          const int value = fitted->pixels[(static_cast<std::size_t>(y) * fitted->width + x) * 4];
          lowest = std::min(lowest, value);
          highest = std::max(highest, value);
        }
      }
      EXPECT_GT(lowest, 100);
      EXPECT_LT(highest, 155);
    }
  }
}

// Where a picture is partly transparent, the colour of its invisible pixels
// must not show at the edge of the visible ones once it is shrunk, and the
// transparency itself is kept.
TEST_F(Thumbnail, TransparentPixelsKeepTheirColourOutOfTheFittedPicture) {
  const int width = 880, height = 496;
  std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char* pixel = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      const bool visible = x < width / 2;  // red on the left, invisible green on the right
      pixel[0] = visible ? 255 : 0;
      pixel[1] = visible ? 0 : 255;
      pixel[2] = 0;
      pixel[3] = visible ? 255 : 0;
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
  std::vector<unsigned char> png(size);
  ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr));

  std::optional<platform::Rgba> fitted = platform::decode_fitted(png, 220, 124);
  ASSERT_TRUE(fitted);
  ASSERT_EQ(fitted->width, 220);
  for (int y = 0; y < fitted->height; ++y) {
    for (int x = 0; x < fitted->width; ++x) {
      const unsigned char* pixel =
          &fitted->pixels[(static_cast<std::size_t>(y) * fitted->width + x) * 4];
      SCOPED_TRACE(testing::Message() << x << "," << y);
      if (pixel[3] >= 16) {
        ASSERT_LT(pixel[1], 16);  // no green where anything shows
        ASSERT_GT(pixel[0], 200);
      }
    }
  }
  const unsigned char* left = &fitted->pixels[(60 * 220 + 20) * 4];
  const unsigned char* right = &fitted->pixels[(60 * 220 + 200) * 4];
  EXPECT_EQ(left[3], 255);
  EXPECT_EQ(right[3], 0);
}

// An animation shows its first frame, and the frames after the first are
// never decoded.
TEST_F(Thumbnail, AnAnimationGivesItsFirstFrame) {
  const int width = 300, height = 200;
  auto solid = [&](std::array<unsigned char, 3> colour) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
      std::copy(colour.begin(), colour.end(), rgb.begin() + i);
    }
    return rgb;
  };
  const std::vector<std::vector<unsigned char>> frames{solid({250, 0, 0}), solid({0, 0, 250})};
  std::vector<unsigned char> gif = test_support::gif_frames(width, height, frames);
  std::vector<unsigned char> webp = test_support::animated_webp(width, height, frames);
  for (std::vector<unsigned char>* animation : {&gif, &webp}) {
    SCOPED_TRACE(animation == &gif ? "GIF" : "WebP");
    std::optional<platform::Rgba> first = platform::decode_fitted(*animation, 220, 124);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width, 186);
    EXPECT_EQ(first->height, 124);
    const unsigned char* middle = &first->pixels[(62 * 186 + 93) * 4];
    EXPECT_NEAR(middle[0], 250, 8);
    EXPECT_NEAR(middle[2], 0, 8);
    EXPECT_EQ(middle[3], 255);
  }
  // A second frame cut off changes nothing: it is never read.
  gif.resize(gif.size() - 100);
  EXPECT_TRUE(platform::decode_fitted(gif, 220, 124));
}

namespace {

// A PNG whose header announces `width` by `height` pixels but holds almost no data.
std::vector<unsigned char> announcing_png(std::uint32_t width, std::uint32_t height) {
  std::vector<unsigned char> png = picture(1, 1, ".png");
  auto put = [&png](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      png[at + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
    }
  };
  put(16, width);  // IHDR's width and height follow the signature and the chunk header
  put(20, height);
  put(29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)));
  return png;
}

}  // namespace

TEST_F(Thumbnail, HostilePicturesGiveNothingAndTakeNoTime) {
  std::vector<unsigned char> gif = picture(300, 200, ".gif");
  std::optional<platform::Rgba> fitted = platform::decode_fitted(gif, 220, 124);
  ASSERT_TRUE(fitted);  // a GIF is a picture like any other
  EXPECT_EQ(fitted->width, 186);

  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'><rect width='100' "
      "height='100'/></svg>";
  std::vector<unsigned char> webp = picture(64, 64, ".webp");
  webp[8] = 'X';  // "WEBP" in the header no longer
  // Whole, valid pictures of 16 million pixels that pack into a few kilobytes:
  // decoding one at full size would hold up the window for a second.
  std::vector<unsigned char> big_png = picture(4000, 4000, ".png");
  std::vector<unsigned char> big_gif = picture(4000, 4000, ".gif");
  for (const std::vector<unsigned char>& bytes :
       {announcing_png(30000, 30000), std::vector<unsigned char>(svg.begin(), svg.end()), webp,
        big_png, big_gif}) {
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform::decode_fitted(bytes, 220, 124));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
  }
}
