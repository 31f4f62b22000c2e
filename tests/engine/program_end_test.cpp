// No engine process outlives the program, whether it ends or crashes.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>

#include "platform/paths.h"
#include "support/child.h"
#include "support/fixture_site.h"
#include "support/processes.h"
#include "support/temp_dir.h"
#include "support/wait.h"

using namespace std::chrono_literals;
using test_support::Child;

TEST(ProgramEnd, EndsTheEnginesWholeTreeWithinASecondHoweverItEnds) {
  test_support::FixtureSite site;
  const std::string engine = platform::find_program_on_path("yt-dlp").value().string();
  struct Case {
    const char* mode;
    int status;
  };
  // "kill": the program is killed from outside, with no chance to clean up.
  for (Case c : {Case{"exit", 0}, Case{"crash", 128 + SIGABRT}, Case{"kill", 128 + SIGKILL}}) {
    SCOPED_TRACE(c.mode);
    test_support::TempDir dir;
    const std::string go = (dir.path() / "go").string();
    Child probe(
        {ENGINE_PROBE_EXE, engine, site.url("/media/slow.mp4"), dir.path().string(), go, c.mode});
    test_support::wait_until(
        [&] {
          return probe.out().find("transferring") != std::string::npos || probe.wait_for(0ms);
        },
        60s, 20ms);
    ASSERT_NE(probe.out().find("transferring"), std::string::npos) << probe.out() << probe.err();
    std::vector<pid_t> tree = test_support::descendants_of(probe.pid());
    ASSERT_FALSE(tree.empty());

    if (std::string(c.mode) == "kill") {
      kill(probe.pid(), SIGKILL);
    } else {
      std::ofstream(go) << "go\n";
    }
    ASSERT_EQ(probe.wait_for(20s), c.status);
    auto alive = [&] { return std::count_if(tree.begin(), tree.end(), test_support::is_alive); };
    test_support::wait_until([&] { return alive() == 0; }, 1s);
    EXPECT_EQ(alive(), 0);
    EXPECT_EQ(probe.out().find("finished"), std::string::npos);
  }
}
