// Starts the way the program does, downloads an address through the engine
// on a worker thread (its sound only, as MP3, with "audio") and, once the
// file named `go` exists, ends the way the program does when its window
// closes ("exit") or dies at once ("crash"); with "wait" it waits to be
// ended from outside. FFMPEG is the folder of the ffmpeg to use.
//
//   engine_probe PROGRAM ADDRESS FOLDER GO exit|crash|wait [audio [FFMPEG]]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/engine.h"
#include "platform/guardian.h"
#include "platform/process.h"
#include "support/wait.h"

int main(int argc, char** argv) {
  if (argc < 6 || argc > 8) {
    std::fputs("usage: engine_probe PROGRAM ADDRESS FOLDER GO exit|crash|wait [audio [FFMPEG]]\n",
               stderr);
    return 2;
  }
  platform::start_guardian();
  const std::string program = argv[1], address = argv[2], folder = argv[3], go = argv[4],
                    mode = argv[5];
  const bool audio = argc >= 7 && std::string(argv[6]) == "audio";
  const char* ffmpeg = argc == 8 ? argv[7] : nullptr;
  std::atomic<bool> transferring{false};
  std::thread([&] {
    engine::Settings settings;
    settings.quiet = true;
    settings.no_warnings = true;
    settings.output = engine::OutputTemplate{folder, "%(title)s [%(id)s].%(ext)s"};
    if (audio) {
      settings.extract_audio = engine::AudioExtraction{"mp3", "192"};
    }
    if (ffmpeg) {
      settings.ffmpeg_location = ffmpeg;
    }
    settings.progress = [&](const engine::ProgressReport&) {
      if (!transferring.exchange(true)) {
        std::puts("transferring");
        std::fflush(stdout);
      }
    };
    try {
      engine::Engine(program, settings).download({address});
      std::puts("finished");
    } catch (const std::exception& failure) {
      std::printf("failed: %s\n", failure.what());
    }
    std::fflush(stdout);
  }).detach();

  test_support::wait_until([&] { return std::filesystem::exists(go); }, std::chrono::seconds(60));
  if (mode == "crash") {
    std::abort();
  }
  platform::end_all_children();
  std::fflush(nullptr);
  std::_Exit(0);
}
