// Child processes: each in a group of its own (a process group on POSIX, a
// job object on Windows), so that the child and everything it starts can be
// held, resumed and ended together.
#pragma once

#ifdef _WIN32
#include "platform/windows_handle.h"
#else
#include <sys/types.h>
#endif

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

#ifdef _WIN32
using ProcessId = unsigned long;
#else
using ProcessId = pid_t;
#endif

// A child could not be started; the message names the program and the reason.
class StartFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a child ended: with an exit status, or ended by a signal.
struct ExitStatus {
  enum class How { exited, signalled };
  How how = How::exited;
  int number = 0;  // the exit status or the signal number

  bool succeeded() const { return how == How::exited && number == 0; }
};

// A running child with standard input from the null device and standard
// output and error on pipes. The child dies with the thread that started it
// (a parent-death signal; on Windows, its job object ends when the program
// does), so a crash of the program does not leave it running. An owner that goes away with the
// child still running ends the child's whole group and reaps it.
class ChildProcess {
 public:
  // Starts `argv[0]` with the arguments that follow; never through a shell.
  // The child runs in `folder` unless it is empty. Throws StartFailed when
  // the program cannot be run there.
  explicit ChildProcess(const std::vector<std::string>& argv,
                        const std::filesystem::path& folder = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  ProcessId pid() const { return pid_; }
#ifdef _WIN32
  void* stdout_pipe() const {
    return stdout_.get();
  }
  void* stderr_pipe() const {
    return stderr_.get();
  }
#else
  int stdout_fd() const {
    return stdout_fd_;
  }
  int stderr_fd() const {
    return stderr_fd_;
  }
#endif

  // Stops and continues every process of the group (SIGSTOP and SIGCONT;
  // on Windows, every process of the job, each through a handle that the
  // owner keeps until it resumes them, so that no process number can have
  // passed to another process meanwhile).
  void suspend();
  void resume();
  // Ends every process of the group at once (SIGKILL).
  void end_group();
  // True once the child itself has ended; it is not reaped yet.
  bool has_ended();
  // Waits for the child to end, then ends whatever of its group is left and
  // reaps them all. Closes the pipes. Gives how the child itself ended.
  ExitStatus wait();

 private:
  void close_pipes();

#ifdef _WIN32
  ProcessId pid_ = 0;
  Handle process_;
  Handle job_;
  Handle stdout_;
  Handle stderr_;
  std::vector<Handle> suspended_;  // the processes that suspend() stopped
#else
  ProcessId pid_ = -1;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
#endif
  bool reaped_ = false;
  ExitStatus status_;
};

// Ends every child group still running, at once. For the end of the program,
// which then exits without waiting for anything.
void end_all_children();

}  // namespace platform
