// Pictures through the codec libraries themselves: libjpeg-turbo, libpng,
// libwebp and giflib, each asked to decode no more pixels than the box
// needs, and stb_image_resize to fit what they give into the box.
#include "platform/image.h"

// jpeglib.h needs the definitions of <cstdio> before it.
// clang-format off
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>
// clang-format on
#include <gif_lib.h>
#include <png.h>
#include <stb_image_resize.h>
#include <webp/decode.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <utility>

namespace platform {
namespace {

using Bytes = std::span<const unsigned char>;

// No box: the picture at its own size.
constexpr int WHOLE = 0;

// The size that fits `width` by `height` within the box, never larger.
std::pair<int, int> fitted_size(int width, int height, int box_width, int box_height) {
  double fit = 1.0;
  if (box_width > 0 && box_height > 0) {
    fit = std::min(1.0, std::min(static_cast<double>(box_width) / width,
                                 static_cast<double>(box_height) / height));
  }
  return {std::max(1, static_cast<int>(std::lround(width * fit))),
          std::max(1, static_cast<int>(std::lround(height * fit)))};
}

bool starts_with(Bytes bytes, std::size_t at, const char* text) {
  const std::size_t size = std::strlen(text);
  return bytes.size() >= at + size && std::memcmp(bytes.data() + at, text, size) == 0;
}

// A picture shrunk to exactly `width` by `height`, with a filter that
// averages what it drops (no aliasing on fine detail).
std::optional<Rgba> resized(Rgba picture, int width, int height) {
  if (picture.width == width && picture.height == height) {
    return picture;
  }
  Rgba fitted{width, height,
              std::vector<unsigned char>(static_cast<std::size_t>(width) * height * 4)};
  // Colours are weighted by their opacity only where there is transparency,
  // which costs a third more.
  bool opaque = true;
  for (std::size_t i = 3; i < picture.pixels.size() && opaque; i += 4) {
    opaque = picture.pixels[i] == 255;
  }
  if (!stbir_resize_uint8_generic(picture.pixels.data(), picture.width, picture.height,
                                  picture.width * 4, fitted.pixels.data(), width, height, width * 4,
                                  4, opaque ? STBIR_ALPHA_CHANNEL_NONE : 3, 0, STBIR_EDGE_CLAMP,
                                  STBIR_FILTER_MITCHELL, STBIR_COLORSPACE_LINEAR, nullptr)) {
    return std::nullopt;
  }
  return fitted;
}

// ---- JPEG

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf failed;
};

[[noreturn]] void jpeg_failed(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->failed, 1);
}

// The library only warns of a picture that ends early, and makes up the rest
// in grey; here that is a failure, as any error is. Other warnings (stray
// bytes between markers, say) leave a picture that shows as it should.
void jpeg_message(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
    jpeg_failed(info);
  }
}

// A progressive picture of thousands of tiny scans costs seconds to read.
constexpr int MAX_JPEG_SCANS = 500;

void jpeg_progress(j_common_ptr info) {
  if (info->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > MAX_JPEG_SCANS) {
    jpeg_failed(info);
  }
}

// Reads a JPEG at the smallest scale of eighths that still covers the box.
// Only plain data lives here: the library leaves by a long jump on any error.
bool read_jpeg(Bytes bytes, int box_width, int box_height, long long max_pixels,
               std::vector<unsigned char>* pixels, int* width, int* height) {
  jpeg_decompress_struct info{};
  JpegErrors errors{};
  jpeg_progress_mgr progress{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpeg_failed;
  errors.manager.emit_message = jpeg_message;
  if (setjmp(errors.failed)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  progress.progress_monitor = jpeg_progress;
  info.progress = &progress;
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  if (info.image_width == 0 || info.image_height == 0 ||
      static_cast<long long>(info.image_width) * info.image_height > max_pixels) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  const auto [fitted_width, fitted_height] =
      fitted_size(static_cast<int>(info.image_width), static_cast<int>(info.image_height),
                  box_width, box_height);
  info.out_color_space = JCS_EXT_RGBA;
  info.scale_denom = 8;
  for (info.scale_num = 1; info.scale_num < 8; ++info.scale_num) {
    jpeg_calc_output_dimensions(&info);
    if (static_cast<int>(info.output_width) >= fitted_width &&
        static_cast<int>(info.output_height) >= fitted_height) {
      break;
    }
  }
  jpeg_start_decompress(&info);
  *width = static_cast<int>(info.output_width);
  *height = static_cast<int>(info.output_height);
  pixels->resize(static_cast<std::size_t>(*width) * *height * 4);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels->data() + static_cast<std::size_t>(info.output_scanline) * *width * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

std::optional<Rgba> decode_jpeg(Bytes bytes, int box_width, int box_height, long long max_pixels) {
  Rgba picture;
  if (!read_jpeg(bytes, box_width, box_height, max_pixels, &picture.pixels, &picture.width,
                 &picture.height)) {
    return std::nullopt;
  }
  return picture;
}

// ---- PNG

std::optional<Rgba> decode_png(Bytes bytes, long long max_pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    return std::nullopt;
  }
  if (static_cast<long long>(image.width) * image.height > max_pixels) {
    png_image_free(&image);
    return std::nullopt;
  }
  image.format = PNG_FORMAT_RGBA;
  Rgba picture{static_cast<int>(image.width), static_cast<int>(image.height),
               std::vector<unsigned char>(PNG_IMAGE_SIZE(image))};
  // A picture that ends early or whose data is damaged fails here; the
  // library frees what it holds on failure.
  if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
    return std::nullopt;
  }
  return picture;
}

// ---- WebP

// A still picture, scaled while it is decoded; an animation gives nothing.
std::optional<Rgba> decode_webp(Bytes bytes, int box_width, int box_height, long long max_pixels) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config) ||
      WebPGetFeatures(bytes.data(), bytes.size(), &config.input) != VP8_STATUS_OK ||
      config.input.has_animation || config.input.width <= 0 || config.input.height <= 0 ||
      static_cast<long long>(config.input.width) * config.input.height > max_pixels) {
    return std::nullopt;
  }
  const auto [width, height] =
      fitted_size(config.input.width, config.input.height, box_width, box_height);
  if (width != config.input.width || height != config.input.height) {
    config.options.use_scaling = 1;
    config.options.scaled_width = width;
    config.options.scaled_height = height;
  }
  // Decoded straight into the picture's own memory.
  Rgba picture{width, height,
               std::vector<unsigned char>(static_cast<std::size_t>(width) * height * 4)};
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = picture.pixels.data();
  config.output.u.RGBA.stride = width * 4;
  config.output.u.RGBA.size = picture.pixels.size();
  const bool decoded = WebPDecode(bytes.data(), bytes.size(), &config) == VP8_STATUS_OK;
  WebPFreeDecBuffer(&config.output);
  if (!decoded) {
    return std::nullopt;
  }
  return picture;
}

// ---- GIF

struct GifInput {
  Bytes bytes;
  std::size_t at = 0;
};

int read_gif_bytes(GifFileType* gif, GifByteType* into, int wanted) {
  auto* input = static_cast<GifInput*>(gif->UserData);
  const std::size_t count =
      std::min(static_cast<std::size_t>(std::max(wanted, 0)), input->bytes.size() - input->at);
  std::memcpy(into, input->bytes.data() + input->at, count);
  input->at += count;
  return static_cast<int>(count);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// The first frame, on a transparent canvas of the picture's size; the
// frames after it are never read.
std::optional<Rgba> decode_gif(Bytes bytes, long long max_pixels) {
  GifInput input{bytes};
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&input, read_gif_bytes, &error));
  if (!gif || gif->SWidth <= 0 || gif->SHeight <= 0 ||
      static_cast<long long>(gif->SWidth) * gif->SHeight > max_pixels) {
    return std::nullopt;
  }
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR || record == TERMINATE_RECORD_TYPE) {
      return std::nullopt;  // no frame at all
    }
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) {
        return std::nullopt;
      }
      if (code == GRAPHICS_EXT_FUNC_CODE && block) {
        GraphicsControlBlock control{};
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
          transparent = control.TransparentColor;
        }
      }
      while (block) {
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) {
          return std::nullopt;
        }
      }
      continue;
    }
    if (record == IMAGE_DESC_RECORD_TYPE) {
      break;
    }
  }
  if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
    return std::nullopt;
  }
  const GifImageDesc& frame = gif->Image;
  const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!colours || !colours->Colors || frame.Width <= 0 || frame.Height <= 0 ||
      static_cast<long long>(frame.Width) * frame.Height > max_pixels) {
    return std::nullopt;
  }
  Rgba picture{
      gif->SWidth, gif->SHeight,
      std::vector<unsigned char>(static_cast<std::size_t>(gif->SWidth) * gif->SHeight * 4)};
  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  // An interlaced frame stores every eighth row from the first, then every
  // eighth from the fifth, every fourth from the third, every second from the second.
  constexpr std::array<std::pair<int, int>, 4> INTERLACED{{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};
  constexpr std::array<std::pair<int, int>, 1> PLAIN{{{0, 1}}};
  const std::span<const std::pair<int, int>> passes =
      frame.Interlace ? std::span<const std::pair<int, int>>(INTERLACED)
                      : std::span<const std::pair<int, int>>(PLAIN);
  for (const auto& [first, step] : passes) {
    for (int row = first; row < frame.Height; row += step) {
      if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) {
        return std::nullopt;  // cut off or damaged
      }
      const int y = frame.Top + row;
      if (y < 0 || y >= picture.height) {
        continue;
      }
      for (int column = 0; column < frame.Width; ++column) {
        const int x = frame.Left + column;
        const int index = line[static_cast<std::size_t>(column)];
        if (x < 0 || x >= picture.width || index == transparent || index >= colours->ColorCount) {
          continue;
        }
        unsigned char* out = &picture.pixels[(static_cast<std::size_t>(y) * picture.width + x) * 4];
        out[0] = colours->Colors[index].Red;
        out[1] = colours->Colors[index].Green;
        out[2] = colours->Colors[index].Blue;
        out[3] = 255;
      }
    }
  }
  return picture;
}

// A JPEG is read at as little as an eighth of its size and WebP scales as it
// decodes, but PNG and GIF are decoded whole, which costs about four times as
// much for the same number of pixels: they get a quarter of the bound. WebP
// reads every pixel of its data however small it scales, so it gets a
// quarter too.
std::optional<Rgba> decode(Bytes bytes, int box_width, int box_height, long long max_pixels) {
  std::optional<Rgba> picture;
  if (starts_with(bytes, 0, "\xff\xd8\xff")) {
    picture = decode_jpeg(bytes, box_width, box_height, max_pixels);
  } else if (starts_with(bytes, 0, "\x89PNG\r\n\x1a\n")) {
    picture = decode_png(bytes, max_pixels / 4);
  } else if (starts_with(bytes, 0, "RIFF") && starts_with(bytes, 8, "WEBP")) {
    picture = decode_webp(bytes, box_width, box_height, max_pixels / 4);
  } else if (starts_with(bytes, 0, "GIF87a") || starts_with(bytes, 0, "GIF89a")) {
    picture = decode_gif(bytes, max_pixels / 4);
  }
  if (!picture) {
    return std::nullopt;
  }
  const auto [width, height] = fitted_size(picture->width, picture->height, box_width, box_height);
  return resized(std::move(*picture), width, height);
}

}  // namespace

bool init_image_support(const char*) {
  // A red picture in each format, 8 by 8 pixels (the GIF 1 by 1), made by
  // ffmpeg's encoders: a codec that is there but cannot decode counts as missing.
  static const std::vector<unsigned char> samples[] = {
      {0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x02, 0x00, 0x00,
       0x01, 0x00, 0x01, 0x00, 0x00, 0xff, 0xfe, 0x00, 0x10, 0x4c, 0x61, 0x76, 0x63, 0x35, 0x39,
       0x2e, 0x33, 0x37, 0x2e, 0x31, 0x30, 0x30, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x08, 0x04,
       0x04, 0x04, 0x04, 0x04, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x06, 0x06, 0x06, 0x06, 0x06,
       0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x07, 0x07, 0x07, 0x08, 0x08, 0x08, 0x07,
       0x07, 0x07, 0x06, 0x06, 0x07, 0x07, 0x08, 0x08, 0x08, 0x08, 0x09, 0x09, 0x09, 0x08, 0x08,
       0x08, 0x08, 0x09, 0x09, 0x0a, 0x0a, 0x0a, 0x0c, 0x0c, 0x0b, 0x0b, 0x0e, 0x0e, 0x0e, 0x11,
       0x11, 0x14, 0xff, 0xc4, 0x00, 0x4d, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x01, 0x01, 0x01, 0x01, 0x00,
       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x07,
       0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
       0x00, 0x00, 0x00, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xc0, 0x00, 0x11, 0x08, 0x00, 0x08, 0x00, 0x08,
       0x03, 0x01, 0x12, 0x00, 0x02, 0x12, 0x00, 0x03, 0x12, 0x00, 0xff, 0xda, 0x00, 0x0c, 0x03,
       0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00, 0x8b, 0x12, 0x83, 0x7f, 0x1f, 0xff,
       0xd9},
      {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
       0x44, 0x52, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x08, 0x02, 0x00, 0x00,
       0x00, 0x4b, 0x6d, 0x29, 0xdc, 0x00, 0x00, 0x00, 0x09, 0x70, 0x48, 0x59, 0x73, 0x00,
       0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x4f, 0x25, 0xc4, 0xd6, 0x00, 0x00,
       0x00, 0x12, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcb, 0xc0, 0x80, 0x15,
       0x61, 0x17, 0x1d, 0xb4, 0x12, 0x00, 0xf6, 0x70, 0x3f, 0x41, 0xb6, 0x1a, 0x41, 0x4d,
       0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82},
      {0x52, 0x49, 0x46, 0x46, 0x1c, 0x00, 0x00, 0x00, 0x57, 0x45, 0x42, 0x50,
       0x56, 0x50, 0x38, 0x4c, 0x0f, 0x00, 0x00, 0x00, 0x2f, 0x07, 0xc0, 0x01,
       0x00, 0x07, 0x10, 0xf5, 0x8f, 0xfe, 0x07, 0x22, 0xa2, 0xff, 0x01, 0x00},
      {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
       0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00,
       0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b},
  };
  for (const std::vector<unsigned char>& sample : samples) {
    const std::optional<Rgba> red = decode(sample, WHOLE, WHOLE, 256);
    if (!red || red->pixels.size() < 4 || red->pixels[0] < 200 || red->pixels[1] > 60 ||
        red->pixels[3] != 255) {
      return false;
    }
  }
  return true;
}

std::optional<Rgba> decode_picture(Bytes bytes) {
  return decode(bytes, WHOLE, WHOLE, 16'000'000);
}

std::optional<Rgba> decode_fitted(Bytes bytes, int width, int height, long long max_pixels) {
  return decode(bytes, width, height, max_pixels);
}

}  // namespace platform
