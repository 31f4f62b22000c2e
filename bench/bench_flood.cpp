// The window under a flood of progress reports: a real run in the real
// window against flood_engine, with a 10 ms heartbeat timer on the UI thread.
//   bench_flood FLOOD_ENGINE   prints "<p99 lag ms> <worst lag ms> <beats>"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "support/gui_harness.h"
#include "support/temp_dir.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: bench_flood FLOOD_ENGINE\n", stderr);
    return 2;
  }
  test_support::TempDir dir;
  // The run starts the engine with yt-dlp's arguments after RATE and SECONDS.
  const std::filesystem::path engine =
      dir.write("yt-dlp", std::string("#!/bin/sh\nexec '") + argv[1] + "' 10000 5 \"$@\"\n",
                std::filesystem::perms::owner_all);
  app::Startup startup = test_support::all_available();
  startup.engine = engine;
  test_support::GuiHarness gui(startup);
  gui.app().output_dir.set(dir.path().string());

  using Clock = std::chrono::steady_clock;
  std::vector<double> lags;
  Clock::time_point due = Clock::now();
  bool beating = true;
  gui.interp().add_command("::beat", [&] {
    const Clock::time_point now = Clock::now();
    lags.push_back(std::max(0.0, std::chrono::duration<double, std::milli>(now - due).count()));
    if (beating) {
      due = Clock::now() + std::chrono::milliseconds(10);
      gui.interp().call({"after", 10, "::beat"});
    }
  });
  gui.type_address("https://example.com/flood");
  gui.invoke(gui.app().download_btn);
  due = Clock::now() + std::chrono::milliseconds(10);
  gui.interp().call({"after", 10, "::beat"});
  const bool ended = gui.pump_until(
      [&] { return gui.app().download_btn.cget("-text") == "DOWNLOAD"; }, std::chrono::seconds(60));
  beating = false;
  if (!ended || lags.empty()) {
    std::fputs("bench_flood: the run did not end\n", stderr);
    return 1;
  }
  std::sort(lags.begin(), lags.end());
  std::printf("%.1f %.1f %zu\n", lags[lags.size() * 99 / 100], lags.back(), lags.size());
  return 0;
}
