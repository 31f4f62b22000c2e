#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <exception>
#include <string>
#include <vector>

#include "platform/process_output.h"

namespace {

struct ShellRun {
  std::vector<std::string> lines;
  std::string error_tail;
  platform::ExitStatus status;
};

ShellRun run_shell(const std::string& script) {
  platform::ChildProcess child({"/bin/sh", "-c", script});
  ShellRun run;
  platform::Output output =
      platform::read_output(child, [&](std::string_view line) { run.lines.emplace_back(line); });
  run.error_tail = output.error_tail;
  run.status = child.wait();
  return run;
}

// The blocked and ignored signals, as the shell's own child sees them.
constexpr const char* status_fields =
    "sed -n 's/^\\(SigIgn\\|SigBlk\\):[[:space:]]*/\\1 /p' /proc/self/status";

}  // namespace

// Standard error can be read line by line too, as it comes, beside its tail;
// a line too long to keep is dropped whole, on either stream.
TEST(ChildProcess, EachLineOfStandardErrorReachesItsOwnHandler) {
  platform::ChildProcess child(
      {"/bin/sh", "-c",
       "echo out1; printf 'err1\\nerr2\\n' >&2; head -c 5000 /dev/zero | tr '\\0' x >&2; "
       "printf '\\nerr3' >&2; echo out2"});
  std::vector<std::string> out, err;
  platform::OutputLimits limits;
  limits.max_line = 4000;
  platform::Output output = platform::read_output(
      child, [&](std::string_view line) { out.emplace_back(line); }, limits, {},
      [&](std::string_view line) { err.emplace_back(line); });
  EXPECT_TRUE(child.wait().succeeded());
  EXPECT_EQ(out, (std::vector<std::string>{"out1", "out2"}));
  EXPECT_EQ(err, (std::vector<std::string>{"err1", "err2", "err3"}));
  EXPECT_EQ(output.error_tail.substr(0, 10), "err1\nerr2\n");
  EXPECT_EQ(output.error_tail.size(), 10u + 5000u + 5u);
}

// Whatever the program ignores, blocks or leaves open, the engine starts clean:
// default signals, nothing blocked, no descriptor beyond the three standard
// ones, a process group of its own.
TEST(ChildProcess, StartsWithDefaultSignalsNoStrayDescriptorAndAGroupOfItsOwn) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous_pipe {};
  sigaction(SIGPIPE, &ignore, &previous_pipe);
  sigset_t term, previous_mask;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, &previous_mask);
  int stray = open("/dev/null", O_RDONLY);  // no close-on-exec
  ASSERT_GE(stray, 3);

  ShellRun run =
      run_shell(std::string(status_fields) + "; test -e /proc/self/fd/" + std::to_string(stray) +
                " && echo stray || echo closed; ps -o pgid= -p $$; echo $$");

  close(stray);
  pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
  sigaction(SIGPIPE, &previous_pipe, nullptr);

  ASSERT_TRUE(run.status.succeeded()) << run.error_tail;
  ASSERT_EQ(run.lines.size(), 5u) << run.error_tail;
  EXPECT_EQ(run.lines[0], "SigBlk 0000000000000000");
  EXPECT_EQ(run.lines[1], "SigIgn 0000000000000000");
  EXPECT_EQ(run.lines[2], "closed");
  EXPECT_EQ(std::stoi(run.lines[3]), std::stoi(run.lines[4]));  // group leader
  EXPECT_NE(std::stoi(run.lines[3]), getpgrp());
}

// A program started with its standard streams closed opens its own pipes on
// descriptors 0 to 2; the child must still get the null device, its output
// and its error on them.
TEST(ChildProcess, GetsItsStreamsWhenTheProgramHasNoneOfItsOwn) {
  int saved[3];
  for (int fd = 0; fd < 3; ++fd) {
    saved[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  }
  for (int fd = 0; fd < 3; ++fd) {
    close(fd);
  }
  ShellRun run;
  std::string failure;
  try {
    run = run_shell("readlink /proc/$$/fd/0; echo out; echo err >&2");
  } catch (const std::exception& error) {
    failure = error.what();
  }
  for (int fd = 0; fd < 3; ++fd) {
    dup2(saved[fd], fd);
    close(saved[fd]);
  }

  ASSERT_EQ(failure, "");
  EXPECT_TRUE(run.status.succeeded());
  EXPECT_EQ(run.lines, (std::vector<std::string>{"/dev/null", "out"}));
  EXPECT_EQ(run.error_tail, "err\n");
}

TEST(ChildProcess, AProgramThatCannotRunFailsToStartWithTheReason) {
  try {
    platform::ChildProcess child({"/no/such/program"});
    FAIL() << "started";
  } catch (const platform::StartFailed& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot start /no/such/program: No such file or directory");
  }
  // The child cannot enter its folder: the message says so, and which folder.
  const struct {
    const char* folder;
    const char* reason;
  } folders[] = {{"/no/such/folder", "No such file or directory"},
                 {"/etc/hostname", "Not a directory"}};
  for (const auto& c : folders) {
    try {
      platform::ChildProcess child({"/bin/true"}, c.folder);
      FAIL() << "started in " << c.folder;
    } catch (const platform::StartFailed& error) {
      EXPECT_EQ(std::string(error.what()), std::string("cannot enter the folder \"") + c.folder +
                                               "\" to start /bin/true: " + c.reason);
    }
  }
}

namespace {

int open_descriptors() {
  int count = 0;
  for (int fd = 0; fd < 1024; ++fd) {
    count += fcntl(fd, F_GETFD) != -1;
  }
  return count;
}

}  // namespace

// With the descriptor table all but full, a start fails on its pipes; what it
// had opened before them is closed again.
TEST(ChildProcess, AStartThatFailsLeavesNoDescriptorOpen) {
  const int before = open_descriptors();
  std::vector<int> fillers;
  while (fillers.empty() || fillers.back() < 1000) {
    const int fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    fillers.push_back(fd);
  }
  ASSERT_FALSE(fillers.empty());
  // Every descriptor below the last filler is taken; room for exactly one more.
  rlimit previous{};
  getrlimit(RLIMIT_NOFILE, &previous);
  rlimit tight = previous;
  tight.rlim_cur = static_cast<rlim_t>(fillers.back() + 2);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  // The failures are looked at once the table has room again: the
  // sanitizers' runtime needs descriptors of its own to check them.
  std::vector<std::exception_ptr> failures;
  for (int attempt = 0; attempt < 3; ++attempt) {
    try {
      platform::ChildProcess child({"/bin/true"});
    } catch (const platform::StartFailed&) {
      failures.push_back(std::current_exception());
    }
  }
  setrlimit(RLIMIT_NOFILE, &previous);
  EXPECT_EQ(failures.size(), 3u);
  failures.clear();
  for (int fd : fillers) {
    close(fd);
  }
  EXPECT_EQ(open_descriptors(), before);
}
