// What the tests' fake yt-dlp.exe writes in its working folder while it
// reports progress: its process id and the number of its last report.
#pragma once

#include <filesystem>
#include <fstream>

inline constexpr const char* FAKE_ENGINE_STATE_FILE = "fake-engine.txt";

struct FakeEngineState {
  unsigned long pid = 0;  // 0 before the file exists
  int report = 0;         // the number of the last report
};

inline FakeEngineState fake_engine_state(const std::filesystem::path& folder) {
  std::ifstream state(folder / FAKE_ENGINE_STATE_FILE);
  FakeEngineState read;
  state >> read.pid >> read.report;
  return read;
}
