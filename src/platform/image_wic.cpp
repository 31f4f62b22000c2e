// Pictures through the Windows Imaging Component, the system's own codecs,
// for JPEG, PNG and GIF, and through libwebp for WebP, which not every
// Windows has a codec for.
#include <windows.h>
#include <webp/decode.h>
#include <wincodec.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/image.h"

namespace platform {
namespace {

// Owns one COM reference.
template <typename T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_) {
      p_->Release();
    }
  }
  // A copy would hold the same pointer, and both destructors would then release one reference
  // twice.
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  // Lends the address of the pointer for a creating call to fill in. It doesn't release what is
  // already held, so it is meant for a holder that is still empty.
  T** out() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

bool start_com() {
  // The toolkit's thread may already be in an apartment of another kind;
  // any apartment will do for decoding.
  const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // A thread that already has an apartment of this kind answers S_FALSE, which SUCCEEDED accepts
  // too.
  return SUCCEEDED(result) || result == RPC_E_CHANGED_MODE;
}

// The size that fits `width` by `height` within the box, never larger.
std::pair<int, int> fitted_size(int width, int height, int box_width, int box_height) {
  // A box with a zero or negative side means no box, and the picture keeps its own size.
  double fit = 1.0;
  if (box_width > 0 && box_height > 0) {
    // The tighter side decides: 4000 by 3000 in a 200 by 200 box gives min(0.05, 0.067) = 0.05, so
    // 200 by 150.
    fit = std::min(1.0, std::min(static_cast<double>(box_width) / width,
                                 static_cast<double>(box_height) / height));
  }
  // A very flat picture would otherwise lose a side: 5000 by 10 in a 100 by 100 box scales by
  // 0.02, and 0.2 rows would round to none.
  return {std::max(1, static_cast<int>(std::lround(width * fit))),
          std::max(1, static_cast<int>(std::lround(height * fit)))};
}

bool is_webp(std::span<const unsigned char> bytes) {
  // The length is tested first so that neither comparison reads past the end. Bytes 4 to 7 hold
  // the RIFF size, which differs from file to file, and are skipped.
  return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
         std::memcmp(bytes.data() + 8, "WEBP", 4) == 0;
}

// A still WebP picture, scaled while it is decoded. Its header is read
// first, and the bound is that of every format decoded whole.
std::optional<Rgba> decode_webp(std::span<const unsigned char> bytes, int box_width, int box_height,
                                long long max_pixels) {
  WebPDecoderConfig config;
  // The configuration must be initialised before the header is read into it. With max_pixels at
  // 16,000,000 the bound is 4,000,000: 2000 by 2000 passes, 2001 by 2000 doesn't.
  if (!WebPInitDecoderConfig(&config) ||
      WebPGetFeatures(bytes.data(), bytes.size(), &config.input) != VP8_STATUS_OK ||
      config.input.has_animation || config.input.width <= 0 || config.input.height <= 0 ||
      static_cast<long long>(config.input.width) * config.input.height > max_pixels / 4) {
    return std::nullopt;
  }
  const auto [width, height] =
      fitted_size(config.input.width, config.input.height, box_width, box_height);
  if (width != config.input.width || height != config.input.height) {
    config.options.use_scaling = 1;
    config.options.scaled_width = width;
    config.options.scaled_height = height;
  }
  // Matches the byte order of Rgba, and has to be set before decoding.
  config.output.colorspace = MODE_RGBA;
  if (WebPDecode(bytes.data(), bytes.size(), &config) != VP8_STATUS_OK) {
    WebPFreeDecBuffer(&config.output);
    return std::nullopt;
  }
  Rgba picture{width, height, {}};
  const WebPRGBABuffer& decoded = config.output.u.RGBA;
  picture.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  // The decoder's rows lie `stride` bytes apart, which may be more than width * 4, while those of
  // Rgba follow each other without gaps; hence a copy for each row.
  for (int row = 0; row < height; ++row) {
    std::memcpy(picture.pixels.data() + static_cast<std::size_t>(row) * width * 4,
                decoded.rgba + static_cast<std::size_t>(row) * decoded.stride,
                static_cast<std::size_t>(width) * 4);
  }
  WebPFreeDecBuffer(&config.output);
  return picture;
}

std::optional<Rgba> decode(std::span<const unsigned char> bytes, int box_width, int box_height,
                           long long max_pixels) {
  if (is_webp(bytes)) {
    return decode_webp(bytes, box_width, box_height, max_pixels);
  }
  // The stream takes its length as a 32-bit DWORD, so a larger size would be cut short by the cast
  // below.
  if (bytes.empty() || bytes.size() > 0xffffffffu || !start_com()) {
    return std::nullopt;
  }
  Com<IWICImagingFactory> factory;
  Com<IWICStream> stream;
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  UINT width = 0, height = 0;
  GUID container{};
  // Each step uses what the one before it filled in, and the chain stops at the first failure, so
  // no empty pointer is followed. The stream reads the caller's bytes in place, which must
  // therefore stay valid until the pixels are copied.
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(factory.out()))) ||
      FAILED(factory->CreateStream(stream.out())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()),
                                          static_cast<DWORD>(bytes.size()))) ||
      FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                              decoder.out())) ||
      FAILED(decoder->GetContainerFormat(&container)) ||
      FAILED(decoder->GetFrame(0, frame.out())) || FAILED(frame->GetSize(&width, &height)) ||
      width == 0 || height == 0) {
    return std::nullopt;
  }
  // The same bound as elsewhere: JPEG decodes scaled down cheaply, the rest whole.
  const long long pixels = static_cast<long long>(width) * height;
  // With max_pixels at 16,000,000, a JPEG of 4000 by 4000 is still decoded, while a PNG or GIF may
  // have 4,000,000 pixels at most.
  if (pixels > (container == GUID_ContainerFormatJpeg ? max_pixels : max_pixels / 4)) {
    return std::nullopt;
  }
  const auto [box_fit_width, box_fit_height] =
      fitted_size(static_cast<int>(width), static_cast<int>(height), box_width, box_height);
  const auto fitted_width = static_cast<UINT>(box_fit_width);
  const auto fitted_height = static_cast<UINT>(box_fit_height);
  Com<IWICBitmapScaler> scaler;
  Com<IWICFormatConverter> converter;
  // Builds a chain, frame to scaler to converter, in which each stage draws on the one before. The
  // scaler is there even when the size stays the same, and the converter comes last so that the
  // output is RGBA whatever the frame's own format.
  if (FAILED(factory->CreateBitmapScaler(scaler.out())) ||
      FAILED(scaler->Initialize(frame.get(), fitted_width, fitted_height,
                                WICBitmapInterpolationModeFant)) ||
      FAILED(factory->CreateFormatConverter(converter.out())) ||
      FAILED(converter->Initialize(scaler.get(), GUID_WICPixelFormat32bppRGBA,
                                   WICBitmapDitherTypeNone, nullptr, 0,
                                   WICBitmapPaletteTypeCustom))) {
    return std::nullopt;
  }
  Rgba picture{static_cast<int>(fitted_width), static_cast<int>(fitted_height), {}};
  picture.pixels.resize(static_cast<std::size_t>(fitted_width) * fitted_height * 4);
  // The null rectangle asks for the whole picture, and a stride of four bytes per pixel leaves no
  // padding, as Rgba expects. Pixels are pulled through the chain here, so damaged data may fail
  // only now, after the header was accepted.
  if (FAILED(converter->CopyPixels(nullptr, fitted_width * 4,
                                   static_cast<UINT>(picture.pixels.size()),
                                   picture.pixels.data()))) {
    return std::nullopt;
  }
  return picture;
}

}  // namespace

bool init_image_support(const char*) {
  if (!start_com()) {
    return false;
  }
  Com<IWICImagingFactory> factory;
  // This factory is released on return; decode creates its own for each picture.
  return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_PPV_ARGS(factory.out())));
}

std::optional<Rgba> decode_picture(std::span<const unsigned char> bytes) {
  // The zero box turns fitting off, so the picture comes back at full size.
  return decode(bytes, 0, 0, 16'000'000);
}

std::optional<Rgba> decode_fitted(std::span<const unsigned char> bytes, int width, int height,
                                  long long max_pixels) {
  return decode(bytes, width, height, max_pixels);
}

}  // namespace platform
