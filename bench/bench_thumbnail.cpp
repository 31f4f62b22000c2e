// Measures the thumbnail's two halves: decoding and fitting a 1280x720
// JPEG and WebP into the box, as the lookup worker does, and showing the
// fitted picture in the real window, as the UI thread does.
//
//   bench_thumbnail ROUNDS   prints "<what> <median milliseconds>" for
//                            jpg, webp (worker) and show (UI thread)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "lookup/lookup.h"
#include "platform/image.h"
#include "support/gui_harness.h"
#include "support/pictures.h"

namespace {

double median_ms(int rounds, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    auto started = std::chrono::steady_clock::now();
    work();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  if (!platform::init_image_support(argv[0])) {
    std::fputs("bench_thumbnail: no image support\n", stderr);
    return 2;
  }
  std::optional<platform::Rgba> fitted;
  for (const char* format : {".jpg", ".webp"}) {
    const std::vector<unsigned char> bytes = test_support::noise_picture(1280, 720, format);
    const double ms = median_ms(rounds, [&] {
      fitted = platform::decode_fitted(bytes, lookup::THUMB_WIDTH, lookup::THUMB_HEIGHT);
    });
    if (!fitted) {
      std::fprintf(stderr, "bench_thumbnail: the %s picture did not decode\n", format);
      return 1;
    }
    std::printf("%s %.2f\n", format + 1, ms);
  }
  // The UI thread's part: show_preview with the fitted picture, up to the
  // window drawn again.
  test_support::GuiHarness gui;
  gui.update();
  const double ms = median_ms(rounds, [&] {
    gui.app().show_preview("A title", "An uploader", 61.0, fitted);
    gui.update();
  });
  std::printf("show %.2f\n", ms);
  return 0;
}
