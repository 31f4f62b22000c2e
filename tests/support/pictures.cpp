/*
 * Encodes RGB pixels held in memory as JPEG, PNG, WebP, GIF and, where built in, AVIF. The solid,
 * noise and photo makers fill a buffer of width * height * 3 bytes and hand it to encode_picture,
 * which picks the encoder by the format's name; the ink, orientation and multi-frame functions go
 * to their encoders directly. A pixel buffer must match the given width and height, since the
 * encoders read that much from it. The random pictures use fixed seeds, so repeated runs of a
 * build get the same pixels.
 */
#include "support/pictures.h"

// jpeglib.h needs the definitions of <cstdio> before it.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#if LUMARIK_AVIF
#include <avif/avif.h>
#endif
#include <gif_lib.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

namespace test_support {
namespace {

// `pixels` of `components` bytes each, in `space` as the input, stored in
// `stored`; `exif`, when not empty, goes into an APP1 marker.
std::vector<unsigned char> jpeg_of(int width, int height, const std::vector<unsigned char>& pixels,
                                   int components, J_COLOR_SPACE space, J_COLOR_SPACE stored,
                                   bool adobe_marker, const std::vector<unsigned char>& exif) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // libjpeg's standard handler ends the process on a fatal error, so a failed JPEG does not reach
  // the caller as an exception, unlike the other formats.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Given a null buffer, the library allocates the memory itself and enlarges it as needed. It
  // stays ours to free after the compressor is destroyed.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = space;
  // The defaults depend on the input colour space, so that must be set first. They also choose a
  // stored colour space, which the next call replaces.
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, stored);
  // This must follow jpeg_set_colorspace, which sets the flag by itself: it turns it on for CMYK,
  // so plain inks would otherwise get the marker.
  info.write_Adobe_marker = adobe_marker ? TRUE : FALSE;
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  if (!exif.empty()) {
    // Extra markers can only go between the start of compression and the first row of pixels.
    jpeg_write_marker(&info, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
  }
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(pixels.data()) +
                   static_cast<std::size_t>(info.next_scanline) * width * components;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<unsigned char> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

std::vector<unsigned char> jpeg(int width, int height, const std::vector<unsigned char>& rgb) {
  return jpeg_of(width, height, rgb, 3, JCS_RGB, JCS_YCbCr, false, {});
}

#if LUMARIK_AVIF
// `quarters` and `mirror` as the irot and imir boxes hold them; a mirror
// below 0 writes no imir box.
std::vector<unsigned char> avif(int width, int height, const std::vector<unsigned char>& rgb,
                                int quarters = 0, int mirror = -1) {
  avifImage* image = avifImageCreate(width, height, 8, AVIF_PIXEL_FORMAT_YUV444);
  if (quarters != 0) {
    image->transformFlags |= AVIF_TRANSFORM_IROT;
    image->irot.angle = static_cast<std::uint8_t>(quarters);
  }
  if (mirror >= 0) {
    image->transformFlags |= AVIF_TRANSFORM_IMIR;
    image->imir.mode = static_cast<std::uint8_t>(mirror);
  }
  avifRGBImage pixels;
  avifRGBImageSetDefaults(&pixels, image);
  pixels.format = AVIF_RGB_FORMAT_RGB;
  pixels.pixels = const_cast<unsigned char*>(rgb.data());
  pixels.rowBytes = static_cast<std::uint32_t>(width) * 3;
  avifEncoder* encoder = avifEncoderCreate();
  encoder->speed = AVIF_SPEED_FASTEST;
  encoder->minQuantizer = 10;
  encoder->maxQuantizer = 10;
  avifRWData output = AVIF_DATA_EMPTY;
  // The outcome is only noted here, so that the encoder, the image and the output are released
  // before the throw. The output starts empty, so after a failed conversion the copy below takes
  // no bytes.
  const bool written = avifImageRGBToYUV(image, &pixels) == AVIF_RESULT_OK &&
                       avifEncoderWrite(encoder, image, &output) == AVIF_RESULT_OK;
  std::vector<unsigned char> bytes(output.data, output.data + output.size);
  avifRWDataFree(&output);
  avifEncoderDestroy(encoder);
  avifImageDestroy(image);
  if (!written) {
    throw std::runtime_error("avif: the encoder failed");
  }
  return bytes;
}
#endif

std::vector<unsigned char> png(int width, int height, const std::vector<unsigned char>& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // The call without a buffer only works out the size; the second one writes. The row stride of 0
  // says that the rows follow each other without padding.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
    throw std::runtime_error(std::string("png: ") + image.message);
  }
  std::vector<unsigned char> bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr)) {
    throw std::runtime_error(std::string("png: ") + image.message);
  }
  bytes.resize(size);
  return bytes;
}

std::vector<unsigned char> webp(int width, int height, const std::vector<unsigned char>& rgb) {
  std::uint8_t* output = nullptr;
  // The encoder allocates the output and reports failure as a size of 0. The rows are width * 3
  // bytes apart, and 90 is the lossy quality.
  const std::size_t size = WebPEncodeRGB(rgb.data(), width, height, width * 3, 90, &output);
  if (size == 0) {
    throw std::runtime_error("webp: the encoder failed");
  }
  std::vector<unsigned char> bytes(output, output + size);
  WebPFree(output);
  return bytes;
}

// giflib calls this with each piece of its output. UserData is the vector that was passed to
// EGifOpen, and returning the full count tells the library that the write succeeded.
int write_gif_bytes(GifFileType* gif, const GifByteType* bytes, int count) {
  auto* out = static_cast<std::vector<unsigned char>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + count);
  return count;
}

// The picture's own colours when it has at most 256 of them, its colours'
// top three, three and two bits otherwise.
std::vector<GifPixelType> palette_of(const std::vector<unsigned char>& rgb,
                                     std::vector<GifColorType>& palette) {
  std::map<std::array<unsigned char, 3>, GifPixelType> indices;
  std::vector<GifPixelType> pixels(rgb.size() / 3);
  // The loop ends once a 257th distinct colour turns up, as its index no longer fits in a byte.
  // The indices found so far are then replaced using the fixed palette below.
  for (std::size_t i = 0; i < pixels.size() && indices.size() <= 256; ++i) {
    const std::array<unsigned char, 3> colour{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
    // A new colour's index is the number of colours before it, which is also its position in the
    // palette. That holds only if the caller passes an empty palette.
    auto [at, added] = indices.try_emplace(colour, static_cast<GifPixelType>(indices.size()));
    if (added && indices.size() <= 256) {
      palette.push_back({colour[0], colour[1], colour[2]});
    }
    pixels[i] = at->second;
  }
  if (indices.size() <= 256) {
    palette.resize(256);  // giflib writes a table of a power of two
    return pixels;
  }
  palette.clear();
  for (int i = 0; i < 256; ++i) {
    // An index holds red in its top three bits, green in the next three and blue in the last two,
    // each scaled to 0 to 255. The colour (200, 100, 50) becomes 6 << 5 | 3 << 2 | 0 = 204, which
    // the palette shows as (218, 109, 0).
    palette.push_back({static_cast<GifByteType>((i >> 5) * 255 / 7),
                       static_cast<GifByteType>((i >> 2 & 7) * 255 / 7),
                       static_cast<GifByteType>((i & 3) * 255 / 3)});
  }
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<GifPixelType>((rgb[i * 3] >> 5) << 5 | (rgb[i * 3 + 1] >> 5) << 2 |
                                          rgb[i * 3 + 2] >> 6);
  }
  return pixels;
}

}  // namespace

std::vector<unsigned char> gif_frames(int width, int height,
                                      const std::vector<std::vector<unsigned char>>& frames) {
  std::vector<unsigned char> bytes;
  int error = 0;
  GifFileType* file = EGifOpen(&bytes, write_gif_bytes, &error);
  bool written = file != nullptr;
  for (std::size_t f = 0; written && f < frames.size(); ++f) {
    std::vector<GifColorType> palette;
    const std::vector<GifPixelType> pixels = palette_of(frames[f], palette);
    ColorMapObject* colours = GifMakeMapObject(256, palette.data());
    // The screen is described once, before the first frame, and without a shared palette; each
    // frame brings its own table of 256 colours instead. The chain stops at the first failed step.
    written = colours &&
              (f > 0 || EGifPutScreenDesc(file, width, height, 8, 0, nullptr) == GIF_OK) &&
              EGifPutImageDesc(file, 0, 0, width, height, false, colours) == GIF_OK;
    for (int y = 0; written && y < height; ++y) {
      written =
          EGifPutLine(
              file, const_cast<GifPixelType*>(pixels.data()) + static_cast<std::size_t>(y) * width,
              width) == GIF_OK;
    }
    GifFreeMapObject(colours);
  }
  // Closing also frees the file object, so it happens after a failure too. It writes the end of
  // the GIF as well, so its own result counts.
  if (file && EGifCloseFile(file, &error) != GIF_OK) {
    written = false;
  }
  if (!written) {
    throw std::runtime_error("gif: the encoder failed");
  }
  return bytes;
}

std::vector<unsigned char> animated_webp(int width, int height,
                                         const std::vector<std::vector<unsigned char>>& frames) {
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
  WebPConfig config;
  WebPConfigInit(&config);
  int timestamp = 0;
  bool written = encoder != nullptr;
  for (const std::vector<unsigned char>& rgb : frames) {
    WebPPicture frame;
    WebPPictureInit(&frame);
    frame.width = width;
    frame.height = height;
    // Once a step has failed the encoder is no longer called, which also covers a null encoder,
    // but each frame's picture is still initialised and freed.
    written = written && WebPPictureImportRGB(&frame, rgb.data(), width * 3) &&
              WebPAnimEncoderAdd(encoder, &frame, timestamp, &config);
    WebPPictureFree(&frame);
    timestamp += 100;
  }
  WebPData data;
  WebPDataInit(&data);
  // Adding a null frame marks the end and so gives the last frame its duration: three frames start
  // at 0, 100 and 200 ms, and this call ends the animation at 300 ms.
  written = written && WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr) &&
            WebPAnimEncoderAssemble(encoder, &data);
  std::vector<unsigned char> bytes(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  if (!written) {
    throw std::runtime_error("webp: the animation encoder failed");
  }
  return bytes;
}

namespace {

std::vector<unsigned char> gif(int width, int height, const std::vector<unsigned char>& rgb) {
  return gif_frames(width, height, {rgb});
}

}  // namespace

// The list must agree with the branches of encode_picture, or a test that walks it would get an
// exception; both therefore depend on LUMARIK_AVIF.
const std::vector<const char*>& picture_formats() {
  static const std::vector<const char*> formats {
    ".jpg", ".png", ".webp", ".gif",
#if LUMARIK_AVIF
        ".avif"
#endif
  };
  return formats;
}

// The name is compared exactly, with its dot and in lower case, so ".jpeg" or ".JPG" ends in the
// exception.
std::vector<unsigned char> encode_picture(int width, int height,
                                          const std::vector<unsigned char>& rgb,
                                          const char* format) {
  const std::string name = format;
  if (name == ".jpg") {
    return jpeg(width, height, rgb);
  }
  if (name == ".png") {
    return png(width, height, rgb);
  }
  if (name == ".webp") {
    return webp(width, height, rgb);
  }
  if (name == ".gif") {
    return gif(width, height, rgb);
  }
#if LUMARIK_AVIF
  if (name == ".avif") {
    return avif(width, height, rgb);
  }
#endif
  throw std::invalid_argument("no encoder for " + name);
}

// Takes out the black that a pixel's three colours share, then expresses the rest as cyan, magenta
// and yellow. For (200, 100, 50) the black is 55 and 200 is left, giving inks of 0, 127, 191 and
// 55, stored inverted as 255, 128, 64 and 200.
std::vector<unsigned char> ink_jpeg(int width, int height, const std::vector<unsigned char>& rgb,
                                    Inks inks) {
  const bool inverted = inks != Inks::cmyk_plain;
  std::vector<unsigned char> cmyk(rgb.size() / 3 * 4);
  for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
    const int r = rgb[i * 3], g = rgb[i * 3 + 1], b = rgb[i * 3 + 2];
    const int k = 255 - std::max({r, g, b});
    const int left = 255 - k;  // what the black leaves to the colours
    // Pure black leaves nothing for the colours, so their inks are 0 and the division by zero is
    // avoided.
    const int ink[4] = {left ? (left - r) * 255 / left : 0, left ? (left - g) * 255 / left : 0,
                        left ? (left - b) * 255 / left : 0, k};
    for (int c = 0; c < 4; ++c) {
      cmyk[i * 4 + c] = static_cast<unsigned char>(inverted ? 255 - ink[c] : ink[c]);
    }
  }
  return jpeg_of(width, height, cmyk, 4, JCS_CMYK, inks == Inks::ycck_adobe ? JCS_YCCK : JCS_CMYK,
                 inverted, {});
}

std::vector<unsigned char> oriented_avif(int width, int height,
                                         const std::vector<unsigned char>& rgb, int quarters,
                                         int mirror) {
#if LUMARIK_AVIF
  return avif(width, height, rgb, quarters, mirror);
#else
  throw std::runtime_error("avif: this build has no libavif");
#endif
}

// The Exif block is passed to jpeg_of for the APP1 marker; the pixels themselves are not turned.
// Offsets inside it count from the first 'M', not from the Exif name. The value is a two-byte
// number at the front of a four-byte field, so orientation 6 is stored as 0, 6, 0, 0.
std::vector<unsigned char> oriented_jpeg(int width, int height,
                                         const std::vector<unsigned char>& rgb, int orientation) {
  // Exif: a big-endian TIFF header and one directory with one entry, the
  // orientation, a SHORT held in the entry.
  const std::vector<unsigned char> exif{'E',  'x',
                                        'i',  'f',
                                        0,    0,  // the Exif marker's name
                                        'M',  'M',
                                        0,    42,
                                        0,    0,
                                        0,    8,  // TIFF, big-endian, directory at 8
                                        0,    1,  // one entry
                                        0x01, 0x12,
                                        0,    3,
                                        0,    0,
                                        0,    1,  // Orientation, SHORT, one
                                        0,    static_cast<unsigned char>(orientation),
                                        0,    0,  // its value
                                        0,    0,
                                        0,    0};  // no next directory
  return jpeg_of(width, height, rgb, 3, JCS_RGB, JCS_YCbCr, false, exif);
}

std::vector<unsigned char> solid_picture(int width, int height, const char* format,
                                         std::array<unsigned char, 3> colour) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    std::memcpy(&rgb[i], colour.data(), 3);
  }
  return encode_picture(width, height, rgb, format);
}

std::vector<unsigned char> noise_picture(int width, int height, const char* format) {
  std::mt19937 random(42);
  std::normal_distribution<double> grey(128, 30);
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
  for (unsigned char& value : rgb) {
    // Each channel is drawn separately, so the noise is coloured. The clamp is needed because
    // converting a double outside 0 to 255 to a byte is undefined.
    value = static_cast<unsigned char>(std::clamp(grey(random), 0.0, 255.0));
  }
  return encode_picture(width, height, rgb, format);
}

namespace {

// Detail at every scale, each octave with half the contrast of the one
// twice as coarse: random values on a grid of `cell` pixels, smoothly
// interpolated, summed over the octaves. Around 0, within about +-1.
std::vector<double> fractal(int width, int height, std::mt19937& random) {
  std::uniform_real_distribution<double> level(-1, 1);
  std::vector<double> sum(static_cast<std::size_t>(width) * height, 0.0);
  // Nine octaves, with cells of 256 down to 1 pixel.
  for (int cell = 256; cell >= 1; cell /= 2) {
    // Each pixel reads the grid point after its own as well, so the grid must reach past the edge:
    // at width 300 and cell 256 the last pixel uses columns 1 and 2 of the 3.
    const int columns = width / cell + 2;
    const int rows = height / cell + 2;
    std::vector<double> grid(static_cast<std::size_t>(columns) * rows);
    for (double& value : grid) {
      value = level(random);
    }
    auto at = [&](int x, int y) { return grid[static_cast<std::size_t>(y) * columns + x]; };
    // The curve is flat at 0 and 1, so neighbouring cells join without a visible crease along the
    // grid lines. At t = 0.25 it gives 0.15625.
    auto smooth = [](double t) { return t * t * (3 - 2 * t); };
    for (int y = 0; y < height; ++y) {
      const int gy = y / cell;
      const double ty = smooth(static_cast<double>(y % cell) / cell);
      for (int x = 0; x < width; ++x) {
        const int gx = x / cell;
        const double tx = smooth(static_cast<double>(x % cell) / cell);
        const double top = at(gx, gy) + (at(gx + 1, gy) - at(gx, gy)) * tx;
        const double bottom = at(gx, gy + 1) + (at(gx + 1, gy + 1) - at(gx, gy + 1)) * tx;
        // The weights run from 256 / 512 = 0.5 down to 1 / 512 and add up to 511 / 512, which
        // keeps the sum inside -1 to 1.
        sum[static_cast<std::size_t>(y) * width + x] += cell / 512.0 * (top + (bottom - top) * ty);
      }
    }
  }
  return sum;
}

}  // namespace

std::vector<unsigned char> photo_picture(int width, int height, const char* format) {
  std::mt19937 random(7);
  // Brightness carries the detail; the colours vary less, as in a scene.
  const std::vector<double> light = fractal(width, height, random);
  const std::vector<double> warm = fractal(width, height, random);
  const std::vector<double> green = fractal(width, height, random);
  std::normal_distribution<double> grain(0, 3);
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < light.size(); ++i) {
    // Brightness lies between 18 and 238. The warm field pushes red and blue in opposite
    // directions by up to 40 and the other shifts green alone, so with the grain a shade can leave
    // the byte range and is clamped.
    const double y = 128 + 110 * light[i];
    const double shades[3] = {y + 40 * warm[i], y + 40 * green[i], y - 40 * warm[i]};
    for (int c = 0; c < 3; ++c) {
      rgb[i * 3 + c] =
          static_cast<unsigned char>(std::clamp(shades[c] + grain(random), 0.0, 255.0));
    }
  }
  return encode_picture(width, height, rgb, format);
}

}  // namespace test_support
