// A fake yt-dlp that answers the information pass at once; a download says
// what it found and then sends RATE progress reports a second for SECONDS
// seconds.
//   flood_engine RATE SECONDS [yt-dlp arguments...]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
  const int rate = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 5;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--simulate") == 0) {
      std::puts("{\"title\": \"Flood\"}");
      return 0;
    }
  }
  std::puts("found-media {\"title\": \"Flood\"}");
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const long total = static_cast<long>(rate) * seconds;
  for (long sent = 0; sent < total; ++sent) {
    std::printf(
        "{\"status\": \"downloading\", \"_percent_str\": \"%5.1f%%\", \"_speed_str\": "
        "\"  1.00MiB/s\"}\n",
        100.0 * sent / total);
    if (sent % 100 == 99) {
      std::fflush(stdout);
      std::this_thread::sleep_until(start +
                                    std::chrono::microseconds(1'000'000 * (sent + 1) / rate));
    }
  }
  std::puts("{\"status\": \"finished\"}");
  return 0;
}
