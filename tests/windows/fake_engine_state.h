// What the tests' fake yt-dlp.exe writes in its working folder while it
// reports progress: its process id and the number of its last report. The
// program's engine works in a work folder inside the output folder.
#pragma once

#include <filesystem>
#include <fstream>

#include "platform/work_folder.h"

inline constexpr const char* FAKE_ENGINE_STATE_FILE = "fake-engine.txt";
// Beside the fake engine: how many reports its runs send, in place of 60.
inline constexpr const wchar_t* FAKE_ENGINE_REPORTS_FILE = L"fake-engine-reports.txt";

struct FakeEngineState {
  unsigned long pid = 0;  // 0 before the file exists
  int report = 0;         // the number of the last report
};

// How many reports the fake engine in `tools` sends from its next run on.
inline void set_fake_engine_reports(const std::filesystem::path& tools, int reports) {
  std::ofstream(tools / FAKE_ENGINE_REPORTS_FILE) << reports << "\n";
}

// The state in the output folder `folder` (in its work folder, or in it).
inline FakeEngineState fake_engine_state(const std::filesystem::path& folder) {
  std::filesystem::path file = folder / FAKE_ENGINE_STATE_FILE;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (platform::is_work_folder_name(entry.path().filename().string()) &&
        std::filesystem::exists(entry.path() / FAKE_ENGINE_STATE_FILE, error)) {
      file = entry.path() / FAKE_ENGINE_STATE_FILE;
    }
  }
  std::ifstream state(file);
  FakeEngineState read;
  state >> read.pid >> read.report;
  return read;
}
