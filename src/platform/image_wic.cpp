// Pictures through the Windows Imaging Component, the system's own codecs
// (JPEG, PNG and GIF everywhere; WebP where the system has its codec).
#include <windows.h>

#include <wincodec.h>

#include <algorithm>
#include <cmath>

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
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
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
  return SUCCEEDED(result) || result == RPC_E_CHANGED_MODE;
}

std::optional<Rgba> decode(std::span<const unsigned char> bytes, int box_width, int box_height,
                           long long max_pixels) {
  if (bytes.empty() || bytes.size() > 0xffffffffu || !start_com()) {
    return std::nullopt;
  }
  Com<IWICImagingFactory> factory;
  Com<IWICStream> stream;
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  UINT width = 0, height = 0;
  GUID container{};
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(factory.out()))) ||
      FAILED(factory->CreateStream(stream.out())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()),
                                          static_cast<DWORD>(bytes.size()))) ||
      FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr,
                                              WICDecodeMetadataCacheOnDemand, decoder.out())) ||
      FAILED(decoder->GetContainerFormat(&container)) ||
      FAILED(decoder->GetFrame(0, frame.out())) || FAILED(frame->GetSize(&width, &height)) ||
      width == 0 || height == 0) {
    return std::nullopt;
  }
  // The same bound as elsewhere: JPEG decodes scaled down cheaply, the rest whole.
  const long long pixels = static_cast<long long>(width) * height;
  if (pixels > (container == GUID_ContainerFormatJpeg ? max_pixels : max_pixels / 4)) {
    return std::nullopt;
  }
  double fit = 1.0;
  if (box_width > 0 && box_height > 0) {
    fit = std::min(1.0, std::min(static_cast<double>(box_width) / width,
                                 static_cast<double>(box_height) / height));
  }
  const UINT fitted_width = std::max(1u, static_cast<UINT>(std::lround(width * fit)));
  const UINT fitted_height = std::max(1u, static_cast<UINT>(std::lround(height * fit)));
  Com<IWICBitmapScaler> scaler;
  Com<IWICFormatConverter> converter;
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
  return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_PPV_ARGS(factory.out())));
}

std::optional<Rgba> decode_picture(std::span<const unsigned char> bytes) {
  return decode(bytes, 0, 0, 16'000'000);
}

std::optional<Rgba> decode_fitted(std::span<const unsigned char> bytes, int width, int height,
                                  long long max_pixels) {
  return decode(bytes, width, height, max_pixels);
}

}  // namespace platform
