// Measures the thumbnail's two halves: decoding and fitting a 1280x720
// JPEG and WebP into the box, as the lookup worker does, and showing the
// fitted picture in the real window, as the UI thread does.
//
//   bench_thumbnail ROUNDS   prints "<what> <median milliseconds> <median
//                            CPU milliseconds of the thread> [KiB]" for jpg,
//                            webp, jpg_noise, webp_noise (worker, with the
//                            picture's size) and show (UI thread)
//
// The CPU time leaves out the waits of a busy machine's scheduler.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lookup/lookup.h"
#include "platform/image.h"
#include "support/gui_harness.h"
#include "support/pictures.h"

namespace {

double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The medians of the wall-clock and the CPU time of `work`.
std::pair<double, double> median_ms(int rounds, const std::function<void()>& work) {
  std::vector<double> times, cpu_times;
  for (int i = 0; i < rounds; ++i) {
    const auto started = std::chrono::steady_clock::now();
    const double cpu_started = thread_cpu_ms();
    work();
    cpu_times.push_back(thread_cpu_ms() - cpu_started);
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count());
  }
  std::sort(times.begin(), times.end());
  std::sort(cpu_times.begin(), cpu_times.end());
  return {times[times.size() / 2], cpu_times[cpu_times.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  if (!platform::init_image_support(argv[0])) {
    std::fputs("bench_thumbnail: no image support\n", stderr);
    return 2;
  }
  std::optional<platform::Rgba> fitted;
  // A picture of a real thumbnail's weight, then the hardest work for a
  // codec, random noise, which weighs five times as much.
  const std::pair<const char*, std::vector<unsigned char> (*)(int, int, const char*)> pictures[] = {
      {"", test_support::photo_picture}, {"_noise", test_support::noise_picture}};
  for (const auto& [kind, picture] : pictures) {
    for (const char* format : {".jpg", ".webp"}) {
      const std::vector<unsigned char> bytes = picture(1280, 720, format);
      const auto [ms, cpu_ms] = median_ms(rounds, [&] {
        fitted = platform::decode_fitted(bytes, lookup::THUMB_WIDTH, lookup::THUMB_HEIGHT);
      });
      if (!fitted) {
        std::fprintf(stderr, "bench_thumbnail: the %s picture did not decode\n", format);
        return 1;
      }
      std::printf("%s%s %.2f %.2f %zu\n", format + 1, kind, ms, cpu_ms, bytes.size() / 1024);
    }
  }
  // The UI thread's part: show_preview with the fitted picture, up to the
  // window drawn again.
  test_support::GuiHarness gui;
  gui.update();
  const auto [ms, cpu_ms] = median_ms(rounds, [&] {
    gui.app().show_preview("A title", "An uploader", 61.0, fitted);
    gui.update();
  });
  std::printf("show %.2f %.2f\n", ms, cpu_ms);
  return 0;
}
