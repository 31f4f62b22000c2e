#include "support/pictures.h"

// jpeglib.h needs the definitions of <cstdio> before it.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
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

std::vector<unsigned char> jpeg(int width, int height, const std::vector<unsigned char>& rgb) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(rgb.data()) +
                   static_cast<std::size_t>(info.next_scanline) * width * 3;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<unsigned char> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

std::vector<unsigned char> png(int width, int height, const std::vector<unsigned char>& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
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
  const std::size_t size = WebPEncodeRGB(rgb.data(), width, height, width * 3, 90, &output);
  if (size == 0) {
    throw std::runtime_error("webp: the encoder failed");
  }
  std::vector<unsigned char> bytes(output, output + size);
  WebPFree(output);
  return bytes;
}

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
  for (std::size_t i = 0; i < pixels.size() && indices.size() <= 256; ++i) {
    const std::array<unsigned char, 3> colour{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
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
    written = written && WebPPictureImportRGB(&frame, rgb.data(), width * 3) &&
              WebPAnimEncoderAdd(encoder, &frame, timestamp, &config);
    WebPPictureFree(&frame);
    timestamp += 100;
  }
  WebPData data;
  WebPDataInit(&data);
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
  throw std::invalid_argument("no encoder for " + name);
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
  for (int cell = 256; cell >= 1; cell /= 2) {
    const int columns = width / cell + 2;
    const int rows = height / cell + 2;
    std::vector<double> grid(static_cast<std::size_t>(columns) * rows);
    for (double& value : grid) {
      value = level(random);
    }
    auto at = [&](int x, int y) { return grid[static_cast<std::size_t>(y) * columns + x]; };
    auto smooth = [](double t) { return t * t * (3 - 2 * t); };
    for (int y = 0; y < height; ++y) {
      const int gy = y / cell;
      const double ty = smooth(static_cast<double>(y % cell) / cell);
      for (int x = 0; x < width; ++x) {
        const int gx = x / cell;
        const double tx = smooth(static_cast<double>(x % cell) / cell);
        const double top = at(gx, gy) + (at(gx + 1, gy) - at(gx, gy)) * tx;
        const double bottom = at(gx, gy + 1) + (at(gx + 1, gy + 1) - at(gx, gy + 1)) * tx;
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
