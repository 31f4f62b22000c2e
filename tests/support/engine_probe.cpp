// Downloads an address through the engine on a worker thread and, once the
// transfer runs and the file named `go` exists, ends the way the program
// does when its window closes ("exit") or dies at once ("crash").
//
//   engine_probe PROGRAM ADDRESS FOLDER GO exit|crash|kill   ("kill": waits to be killed)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/engine.h"
#include "platform/process.h"
#include "support/wait.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fputs("usage: engine_probe PROGRAM ADDRESS FOLDER GO exit|crash|kill\n", stderr);
    return 2;
  }
  const std::string program = argv[1], address = argv[2], folder = argv[3], go = argv[4],
                    mode = argv[5];
  std::atomic<bool> transferring{false};
  std::thread([&] {
    engine::Settings settings;
    settings.quiet = true;
    settings.no_warnings = true;
    settings.output = engine::OutputTemplate{folder, "%(title)s [%(id)s].%(ext)s"};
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
