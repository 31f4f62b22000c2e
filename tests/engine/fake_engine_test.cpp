// What the real engine will not do on demand, played by small fake engines.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "engine/engine.h"
#include "support/processes.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using engine::Engine;
using engine::EngineError;
using engine::ProgressReport;
using Text = std::optional<std::string>;

namespace {

// Each test writes a shell script in place of yt-dlp, or names a file that cannot run, passes it
// to a real Engine, and checks what comes back: progress reports through the callback, a failure
// as the text of an EngineError. The scripts live in a temporary directory that belongs to the
// test, so nothing is shared between tests. After each test the process must have no descendants
// left, which makes every test here a check on clean-up as well.
class FakeEngine : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(test_support::descendants_of(getpid()), std::vector<pid_t>{});
  }

  // A fake yt-dlp: a shell script with `body`.
  fs::path fake(const std::string& body) {
    // Every fake gets the same path, so a test has one at a time. The execute permission is
    // needed: the last test shows the refusal without it.
    return dir.write("yt-dlp", "#!/bin/sh\n" + body + "\n", fs::perms::owner_all);
  }

  // Downloads through `program`, collecting the reports; gives the failure text, if any.
  std::string download(const fs::path& program, std::vector<ProgressReport>* reports = nullptr) {
    engine::Settings settings;
    // The callback holds the pointer by value; with the default null the reports are dropped and
    // only the outcome counts.
    settings.progress = [reports](const ProgressReport& report) {
      if (reports) {
        reports->push_back(report);
      }
    };
    try {
      // The Engine is a temporary, destroyed at the end of this statement, before the result is
      // returned. Anything thrown other than an EngineError escapes and fails the test.
      Engine(program, settings).download({"https://example.com/v"});
      return "";
    } catch (const EngineError& failure) {
      return failure.what();
    }
  }

  test_support::TempDir dir;
};

// On Linux ru_maxrss is in KiB and is a peak that never falls, so a difference of two readings
// shows only growth beyond the earlier peak.
long max_resident_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

TEST_F(FakeEngine, EachReportLineReachesTheCallbackOnceAndInOrder) {
  // Eight lines go out and four reports come back: the plain text, the bytes that are not UTF-8,
  // the 2 MiB line and the JSON array give none and must not stop the reading. The last line has
  // no newline and still counts.
  fs::path program = fake(R"(
echo '{"_percent_str": " 5%", "_speed_str": "1KiB/s"}'
echo 'plain text from the engine'
printf '{"status": "\377\376"}\n'
head -c 2097152 /dev/zero | tr '\0' 'x'; echo
echo '{"status": "downloading", "_percent_str": "abc", "_speed_str": "  "}'
echo '{"status": "downloading", "_percent_str": "1%2.5%"}'
echo '[1, 2]'
printf '{"status": "finished"}')");
  std::vector<ProgressReport> reports;
  EXPECT_EQ(download(program, &reports), "");
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[0].status, std::nullopt);
  EXPECT_EQ(reports[0].percent, Text(" 5%"));
  // The texts arrive as the engine wrote them, neither parsed nor trimmed, even when they are no
  // percentage at all.
  EXPECT_EQ(reports[1].percent, Text("abc"));
  EXPECT_EQ(reports[1].speed, Text("  "));
  EXPECT_EQ(reports[2].percent, Text("1%2.5%"));
  EXPECT_EQ(reports[3].status, Text("finished"));
}

TEST_F(FakeEngine, AnEngineThatDiesOrFailsSilentlyIsNamedWithHowItEnded) {
  // In the script $$ is the shell's own process, so the engine itself dies by the signal after a
  // valid report.
  EXPECT_EQ(download(fake("echo '{\"status\": \"downloading\"}'\nkill -SEGV $$")),
            "yt-dlp was ended by signal 11 (Segmentation fault).");
  EXPECT_EQ(download(fake("exit 3")), "yt-dlp stopped with exit status 3.");
  // Words on standard error take precedence over the exit status, and the leading "ERROR: " is cut
  // off.
  EXPECT_EQ(download(fake("echo 'ERROR: [site] the video is private' >&2\nexit 1")),
            "[site] the video is private");
}

TEST_F(FakeEngine, AFloodOfOutputNeitherStallsTheReaderNorFillsMemory) {
  const long before = max_resident_kib();
  std::vector<ProgressReport> reports;
  // Three writers send 30,000,000 bytes each, one to standard error and two to standard output.
  // Both must be drained at the same time, or a writer blocks and the script never gets past its
  // wait. The newline before each closing message ends whatever unfinished line the flood left.
  std::string failure = download(fake(R"(
head -c 30000000 /dev/zero | tr '\0' 'e' >&2 &
head -c 30000000 /dev/zero | tr '\0' 'o' &
head -c 30000000 /dev/zero | tr '\0' '\n' &
wait
printf '\n{"status": "finished"}\n'
printf '\nERROR: flooded\n' >&2
exit 1)"),
                                 &reports);
  EXPECT_EQ(failure, "flooded");
  EXPECT_EQ(reports.size(), 1u);
  // ThreadSanitizer's shadow of every byte the process touches counts in its
  // resident size too, about five times the program's own.
#if defined(__SANITIZE_THREAD__)
  constexpr long SHADOW_FACTOR = 5;
#else
  constexpr long SHADOW_FACTOR = 1;
#endif
  // The bound is 50 MiB without the sanitizer. Keeping all 60,000,000 bytes of standard output,
  // about 57 MiB, would break it.
  EXPECT_LT(max_resident_kib() - before, SHADOW_FACTOR * 50 * 1024);
}

TEST_F(FakeEngine, TooMuchInformationIsAFailureNotAnEndlessRead) {
  Engine engine(fake("head -c 80000000 /dev/zero | tr '\\0' ' '"), engine::Settings{});
  try {
    engine.extract_info("https://example.com/v");
    // Without this line an extract_info that returned normally would pass unnoticed.
    ADD_FAILURE() << "no failure";
  } catch (const EngineError& failure) {
    EXPECT_STREQ(failure.what(), "the media information from yt-dlp is too large");
  }
  // A clean exit that printed no record is a failure too.
  EXPECT_THROW(Engine(fake("exit 0"), engine::Settings{}).extract_info("x"), EngineError);
}

TEST_F(FakeEngine, WhatTheEngineLeavesBehindIsEndedWithIt) {
  const fs::path pid_file = dir.path() / "left-behind";
  auto started = std::chrono::steady_clock::now();
  // The sleep keeps the engine's standard output open after the engine ends.
  EXPECT_EQ(download(fake("sleep 300 &\necho $! > '" + pid_file.string() +
                          "'\necho '{\"status\": \"finished\"}'")),
            "");
  // A reader that waited for the end of the output would sit out the 300 seconds of the sleep; 10
  // seconds tells the two apart.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  std::ifstream file(pid_file);
  pid_t left_behind = 0;
  // The test stops here if the pid was not written, since the check below would otherwise ask
  // about process 0.
  ASSERT_TRUE(file >> left_behind);
  EXPECT_FALSE(test_support::is_alive(left_behind));
  // TearDown checks that it has been reaped, too.
}

TEST_F(FakeEngine, AProgramThatCannotRunIsAnErrorThatSaysWhy) {
  std::string missing = download(dir.path() / "no-such-engine");
  EXPECT_NE(missing.find("No such file or directory"), std::string::npos) << missing;
  std::string refused = download(dir.write("not-executable", "#!/bin/sh\n"));
  EXPECT_NE(refused.find("Permission denied"), std::string::npos) << refused;
}
