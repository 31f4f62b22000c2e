// The test programs' main: GoogleTest, then a check that the tests left no
// process behind (yt-dlp, ffmpeg, a fake engine, anything they started).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "support/processes.h"
#include "support/x11_windows.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  std::vector<pid_t> left = test_support::descendants_of(getpid());
  std::erase_if(left, [kept = test_support::lasting_display_servers()](pid_t pid) {
    return std::find(kept.begin(), kept.end(), pid) != kept.end();
  });
  if (!left.empty()) {
    std::fprintf(stderr, "processes left behind by the tests:");
    for (pid_t pid : left) {
      std::fprintf(stderr, " %d", static_cast<int>(pid));
    }
    std::fprintf(stderr, "\n");
    return 1;
  }
  return result;
}
