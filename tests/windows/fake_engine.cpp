// A stand-in for yt-dlp.exe in the Windows tests. With --help it prints a
// line of usage, as an engine that knows no JavaScript runtimes does. With
// --simulate (the information pass) it prints a media record. Otherwise it
// says what it found, then sends progress reports of about a mebibyte a
// second, one every 50 ms, writing its process id and the number of the last
// report to its state file in its working folder, then a finished report, and
// writes "clip.mp4", which it names as yt-dlp does a finished file when asked
// with "-O after_move:...". It sends 60 reports, or as many as the file
// FAKE_ENGINE_REPORTS_FILE beside it says, so that a test can make a run
// that lasts until it is paused, cancelled or killed, however slowly the
// machine runs.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "windows/fake_engine_state.h"

int main(int argc, char** argv) {
  bool names_files = false;
  int reports = 60;
  wchar_t program[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
  if (length > 0 && length < MAX_PATH) {
    std::wstring beside(program, length);
    beside.resize(beside.find_last_of(L"\\/") + 1);
    if (std::FILE* count = _wfopen((beside + FAKE_ENGINE_REPORTS_FILE).c_str(), L"r")) {
      std::fscanf(count, "%d", &reports);
      std::fclose(count);
    }
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf("Usage: yt-dlp [OPTIONS] URL [URL...]\n");
      return 0;
    }
    if (std::strncmp(argv[i], "after_move:", 11) == 0) {
      names_files = true;
    }
    if (std::strcmp(argv[i], "--simulate") == 0) {
      std::printf(
          "{\"title\": \"Fake Clip\", \"uploader\": \"Fake Uploader\", \"duration\": 75}\n");
      return 0;
    }
  }
  std::printf("found-media {\"title\": \"Fake Clip\", \"uploader\": \"Fake Uploader\"}\n");
  for (int n = 1; n <= reports; ++n) {
    if (std::FILE* state = std::fopen(FAKE_ENGINE_STATE_FILE, "w")) {
      std::fprintf(state, "%lu %d\n", GetCurrentProcessId(), n);
      std::fclose(state);
    }
    // About a mebibyte a second.
    constexpr long long PIECE = 52429;
    std::printf(
        "{\"status\": \"downloading\", \"_percent_str\": \"%5.1f%%\", "
        "\"_speed_str\": \"1.00MiB/s\", \"downloaded_bytes\": %lld, \"total_bytes\": %lld}\n",
        100.0 * n / reports, PIECE * n, PIECE * reports);
    std::fflush(stdout);
    Sleep(50);
  }
  std::printf("{\"status\": \"finished\"}\n");
  if (std::FILE* clip = std::fopen("clip.mp4", "wb")) {
    std::fputs("not really a video", clip);
    std::fclose(clip);
  }
  if (names_files) {
    std::printf("saved-file {\"filepath\": \"clip.mp4\", \"name_title\": \"clip\"}\n");
  }
  return 0;
}
