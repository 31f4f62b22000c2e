// Pictures through the codec libraries themselves: libjpeg-turbo, libpng,
// libwebp, giflib and (where the build has it) libavif, each asked to decode
// no more pixels than the box needs, and stb_image_resize to fit what they
// give into the box.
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
#include <webp/demux.h>
#if LUMARIK_AVIF
#include <avif/avif.h>

#include "platform/run_time_library.h"
#endif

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

// The orientation that a JPEG's Exif data gives (1 to 8, as the TIFF tag
// Orientation numbers them), 1 where it gives none.
int exif_orientation(const jpeg_saved_marker_ptr markers) {
  for (jpeg_saved_marker_ptr marker = markers; marker; marker = marker->next) {
    const unsigned char* data = marker->data;
    const std::size_t size = marker->data_length;
    if (marker->marker != JPEG_APP0 + 1 || size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) {
      continue;
    }
    const unsigned char* tiff = data + 6;
    const std::size_t length = size - 6;
    const bool big_endian = tiff[0] == 'M' && tiff[1] == 'M';
    if (!big_endian && !(tiff[0] == 'I' && tiff[1] == 'I')) {
      return 1;
    }
    auto number = [&](std::size_t at, int bytes) -> std::uint32_t {
      std::uint32_t value = 0;
      for (int i = 0; i < bytes; ++i) {
        const std::uint32_t byte = tiff[at + (big_endian ? i : bytes - 1 - i)];
        value = value << 8 | byte;
      }
      return value;
    };
    const std::uint32_t ifd = number(4, 4);
    if (ifd > length || length - ifd < 2) {
      return 1;
    }
    const std::uint32_t entries = number(ifd, 2);
    for (std::uint32_t i = 0; i < entries; ++i) {
      const std::size_t entry = ifd + 2 + static_cast<std::size_t>(i) * 12;
      if (entry + 12 > length) {
        return 1;
      }
      // Orientation, one SHORT, held in the entry itself.
      if (number(entry, 2) == 0x0112 && number(entry + 2, 2) == 3) {
        const std::uint32_t value = number(entry + 8, 2);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
      }
    }
    return 1;
  }
  return 1;
}

// Orientations 5 to 8 turn the picture a quarter: its width becomes its height.
bool turns_quarter(int orientation) {
  return orientation >= 5;
}

// The picture as it is meant to be seen, by its Exif orientation.
Rgba oriented(Rgba picture, int orientation) {
  if (orientation <= 1 || orientation > 8) {
    return picture;
  }
  const int width = picture.width, height = picture.height;
  const bool turned = turns_quarter(orientation);
  Rgba upright{turned ? height : width, turned ? width : height,
               std::vector<unsigned char>(picture.pixels.size())};
  for (int y = 0; y < upright.height; ++y) {
    for (int x = 0; x < upright.width; ++x) {
      int from_x = x, from_y = y;
      switch (orientation) {
        case 2:
          from_x = width - 1 - x;
          break;  // mirrored
        case 3:
          from_x = width - 1 - x;
          from_y = height - 1 - y;
          break;  // upside down
        case 4:
          from_y = height - 1 - y;
          break;  // mirrored upside down
        case 5:
          from_x = y;
          from_y = x;
          break;  // mirrored, turned left
        case 6:
          from_x = y;
          from_y = height - 1 - x;
          break;  // turned left
        case 7:
          from_x = width - 1 - y;
          from_y = height - 1 - x;
          break;  // mirrored, turned right
        case 8:
          from_x = width - 1 - y;
          from_y = x;
          break;  // turned right
      }
      std::memcpy(&upright.pixels[(static_cast<std::size_t>(y) * upright.width + x) * 4],
                  &picture.pixels[(static_cast<std::size_t>(from_y) * width + from_x) * 4], 4);
    }
  }
  return upright;
}

// CMYK (libjpeg gives YCCK as CMYK too) to RGBA, in place. Adobe's
// programs, which mark their pictures with an APP14 marker, store the inks
// inverted: 255 is no ink.
void cmyk_to_rgba(std::vector<unsigned char>& pixels, bool inverted) {
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
    unsigned char* pixel = &pixels[i];
    const int k = inverted ? pixel[3] : 255 - pixel[3];
    for (int c = 0; c < 3; ++c) {
      const int ink = inverted ? pixel[c] : 255 - pixel[c];
      pixel[c] = static_cast<unsigned char>((ink * k + 127) / 255);
    }
    pixel[3] = 255;
  }
}

// Reads a JPEG at the smallest scale of eighths that still covers the box
// (the box turned a quarter when the picture is). Only plain data lives
// here: the library leaves by a long jump on any error.
bool read_jpeg(Bytes bytes, int box_width, int box_height, long long max_pixels,
               std::vector<unsigned char>* pixels, int* width, int* height, int* orientation) {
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
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xffff);  // Exif
  jpeg_read_header(&info, TRUE);
  if (info.image_width == 0 || info.image_height == 0 ||
      static_cast<long long>(info.image_width) * info.image_height > max_pixels) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  *orientation = exif_orientation(info.marker_list);
  const bool turned = turns_quarter(*orientation);
  const auto [fitted_width, fitted_height] =
      fitted_size(static_cast<int>(info.image_width), static_cast<int>(info.image_height),
                  turned ? box_height : box_width, turned ? box_width : box_height);
  // The library cannot turn CMYK into RGB itself; it gives the inks, four
  // bytes a pixel like RGBA, which are turned afterwards.
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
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
  const bool inverted = info.saw_Adobe_marker;
  jpeg_destroy_decompress(&info);
  if (cmyk) {
    cmyk_to_rgba(*pixels, inverted);
  }
  return true;
}

std::optional<Rgba> decode_jpeg(Bytes bytes, int box_width, int box_height, long long max_pixels) {
  Rgba picture;
  int orientation = 1;
  if (!read_jpeg(bytes, box_width, box_height, max_pixels, &picture.pixels, &picture.width,
                 &picture.height, &orientation)) {
    return std::nullopt;
  }
  return oriented(std::move(picture), orientation);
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

struct DemuxCloser {
  void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};

// The first frame of an animation, on a transparent canvas of the
// animation's size; the frames after it are never decoded.
std::optional<Rgba> decode_webp_animation(Bytes bytes, long long max_pixels) {
  const WebPData data{bytes.data(), bytes.size()};
  std::unique_ptr<WebPDemuxer, DemuxCloser> demux(WebPDemux(&data));
  if (!demux) {
    return std::nullopt;
  }
  const int width = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH));
  const int height = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
  if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > max_pixels) {
    return std::nullopt;
  }
  WebPIterator frame;
  if (!WebPDemuxGetFrame(demux.get(), 1, &frame)) {
    return std::nullopt;
  }
  WebPDecoderConfig config;
  std::optional<Rgba> picture;
  if (WebPInitDecoderConfig(&config) && frame.width > 0 && frame.height > 0 &&
      frame.x_offset + frame.width <= width && frame.y_offset + frame.height <= height) {
    picture = Rgba{width, height,
                   std::vector<unsigned char>(static_cast<std::size_t>(width) * height * 4)};
    // Decoded straight into its place on the canvas.
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba =
        picture->pixels.data() +
        (static_cast<std::size_t>(frame.y_offset) * width + frame.x_offset) * 4;
    config.output.u.RGBA.stride = width * 4;
    config.output.u.RGBA.size =
        picture->pixels.size() -
        (static_cast<std::size_t>(frame.y_offset) * width + frame.x_offset) * 4;
    if (WebPDecode(frame.fragment.bytes, frame.fragment.size, &config) != VP8_STATUS_OK ||
        config.output.width != frame.width || config.output.height != frame.height) {
      picture.reset();
    }
    WebPFreeDecBuffer(&config.output);
  }
  WebPDemuxReleaseIterator(&frame);
  return picture;
}

// A still picture, scaled while it is decoded; an animation gives its first frame.
std::optional<Rgba> decode_webp(Bytes bytes, int box_width, int box_height, long long max_pixels) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config) ||
      WebPGetFeatures(bytes.data(), bytes.size(), &config.input) != VP8_STATUS_OK) {
    return std::nullopt;
  }
  if (config.input.has_animation) {
    return decode_webp_animation(bytes, max_pixels);
  }
  if (config.input.width <= 0 || config.input.height <= 0 ||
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

// ---- AVIF

#if LUMARIK_AVIF
// libavif, loaded with the first AVIF picture: with the AV1 codecs it needs
// it is two dozen libraries, which a start would map for nothing.
struct Avif {
  decltype(&avifDecoderCreate) decoder_create = nullptr;
  decltype(&avifDecoderDestroy) decoder_destroy = nullptr;
  decltype(&avifDecoderSetIOMemory) decoder_set_io_memory = nullptr;
  decltype(&avifDecoderParse) decoder_parse = nullptr;
  decltype(&avifDecoderNextImage) decoder_next_image = nullptr;
  decltype(&avifRGBImageSetDefaults) rgb_image_set_defaults = nullptr;
  decltype(&avifImageYUVToRGB) image_yuv_to_rgb = nullptr;
};

// Absent when the library cannot be loaded: then no AVIF picture shows.
const Avif* avif_library() {
  // The library of the version that the program was built with, whose
  // structures it reads.
  return functions_of<Avif>(LUMARIK_AVIF_SONAME, [](const RunTimeLibrary& library, Avif& avif) {
    return library.find(avif.decoder_create, "avifDecoderCreate") &&
           library.find(avif.decoder_destroy, "avifDecoderDestroy") &&
           library.find(avif.decoder_set_io_memory, "avifDecoderSetIOMemory") &&
           library.find(avif.decoder_parse, "avifDecoderParse") &&
           library.find(avif.decoder_next_image, "avifDecoderNextImage") &&
           library.find(avif.rgb_image_set_defaults, "avifRGBImageSetDefaults") &&
           library.find(avif.image_yuv_to_rgb, "avifImageYUVToRGB");
  });
}

struct AvifCloser {
  const Avif* avif;
  void operator()(avifDecoder* decoder) const { avif->decoder_destroy(decoder); }
};

// The Exif orientation that does what a HEIF file's boxes ask: turn the
// picture anticlockwise by `irot` quarters, then mirror it (`imir`).
int avif_orientation(const avifImage& image) {
  const int quarters = image.transformFlags & AVIF_TRANSFORM_IROT ? image.irot.angle % 4 : 0;
  // Indexed by quarters: as turned, then mirrored left to right, then top
  // to bottom.
  constexpr int ORIENTATIONS[4][3] = {{1, 2, 4}, {8, 7, 5}, {3, 4, 2}, {6, 5, 7}};
  if (!(image.transformFlags & AVIF_TRANSFORM_IMIR)) {
    return ORIENTATIONS[quarters][0];
  }
  return ORIENTATIONS[quarters][image.imir.mode == 1 ? 1 : 2];
}

// The first picture (of a sequence too), decoded whole, as 8-bit RGBA, as
// it is meant to be seen.
std::optional<Rgba> decode_avif(Bytes bytes, long long max_pixels) {
  const Avif* avif = avif_library();
  if (!avif) {
    return std::nullopt;
  }
  std::unique_ptr<avifDecoder, AvifCloser> decoder(avif->decoder_create(), AvifCloser{avif});
  if (!decoder) {
    return std::nullopt;
  }
  // The library's own limits too, so that it refuses a giant before it
  // allocates for it; one thread, as the other decoders have.
  decoder->maxThreads = 1;
  decoder->imageSizeLimit = static_cast<std::uint32_t>(std::min<long long>(max_pixels, 1 << 30));
  decoder->imageCountLimit = 1;
  decoder->ignoreExif = AVIF_TRUE;
  decoder->ignoreXMP = AVIF_TRUE;
  // Pictures that other readers show, some encoders' without every box the
  // format asks for, show here too.
  decoder->strictFlags = AVIF_STRICT_DISABLED;
  if (avif->decoder_set_io_memory(decoder.get(), bytes.data(), bytes.size()) != AVIF_RESULT_OK ||
      avif->decoder_parse(decoder.get()) != AVIF_RESULT_OK) {
    return std::nullopt;
  }
  const avifImage* image = decoder->image;
  if (image->width == 0 || image->height == 0 ||
      static_cast<long long>(image->width) * image->height > max_pixels ||
      avif->decoder_next_image(decoder.get()) != AVIF_RESULT_OK) {
    return std::nullopt;
  }
  image = decoder->image;
  Rgba picture{
      static_cast<int>(image->width), static_cast<int>(image->height),
      std::vector<unsigned char>(static_cast<std::size_t>(image->width) * image->height * 4)};
  avifRGBImage rgb;
  avif->rgb_image_set_defaults(&rgb, image);
  rgb.format = AVIF_RGB_FORMAT_RGBA;
  rgb.depth = 8;
  rgb.pixels = picture.pixels.data();
  rgb.rowBytes = image->width * 4;
  if (avif->image_yuv_to_rgb(image, &rgb) != AVIF_RESULT_OK) {
    return std::nullopt;
  }
  return oriented(std::move(picture), avif_orientation(*image));
}
#endif

// An ISO media file (HEIF) whose brands name AVIF.
bool is_avif(Bytes bytes) {
  if (!starts_with(bytes, 4, "ftyp") || bytes.size() < 16) {
    return false;
  }
  const std::size_t box =
      std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(bytes[0]) << 24 |
                                              bytes[1] << 16 | bytes[2] << 8 | bytes[3]);
  // The major brand, then the compatible ones after the minor version.
  for (std::size_t at = 8; at + 4 <= box; at += at == 8 ? 8 : 4) {
    if (starts_with(bytes, at, "avif") || starts_with(bytes, at, "avis")) {
      return true;
    }
  }
  return false;
}

// A JPEG is read at as little as an eighth of its size and WebP scales as it
// decodes, but PNG and GIF are decoded whole, which costs about four times as
// much for the same number of pixels: they get a quarter of the bound. WebP
// reads every pixel of its data however small it scales, so it gets a
// quarter too, and so does AVIF, decoded whole.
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
  } else if (is_avif(bytes)) {
#if LUMARIK_AVIF
    picture = decode_avif(bytes, max_pixels / 4);
#endif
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
