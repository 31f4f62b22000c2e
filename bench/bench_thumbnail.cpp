// Measures the thumbnail's work on the UI thread: decode, fit into the box
// and make the photo image, for a 1280x720 JPEG and WebP.
//
//   bench_thumbnail ROUNDS   prints "<format> <median milliseconds>" per format
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lookup/lookup.h"
#include "platform/image.h"
#include "support/pictures.h"
#include "ui/tk/interp.h"
#include "ui/tk/photo.h"

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  if (!platform::init_image_support(argv[0])) {
    std::fputs("bench_thumbnail: no image support\n", stderr);
    return 2;
  }
  tk::Interp interp(argv[0], "bench_thumbnail");
  for (const char* format : {".jpg", ".webp"}) {
    const std::vector<unsigned char> bytes = test_support::noise_picture(1280, 720, format);
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
      auto started = std::chrono::steady_clock::now();
      std::optional<platform::Rgba> fitted =
          platform::decode_fitted(bytes, lookup::THUMB_WIDTH, lookup::THUMB_HEIGHT);
      tk::Photo photo = tk::Photo::from_rgba(interp, fitted->width, fitted->height, fitted->pixels);
      times.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
              .count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%s %.2f\n", format + 1, times[times.size() / 2]);
  }
  return 0;
}
