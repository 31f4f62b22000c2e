#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#include <cstring>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include "platform/process.h"

namespace platform {
namespace {

// The groups of the children still running, for end_all_children.
std::mutex groups_mutex;
std::set<pid_t> live_groups;

void register_group(pid_t group) {
  std::lock_guard<std::mutex> lock(groups_mutex);
  live_groups.insert(group);
}

// Ends a group and forgets it in one step, so that end_all_children never
// signals a group whose number may already belong to someone else.
void end_and_forget_group(pid_t group) {
  std::lock_guard<std::mutex> lock(groups_mutex);
  kill(-group, SIGKILL);
  live_groups.erase(group);
}

// Orphaned descendants of our children (ffmpeg, when yt-dlp is killed first)
// are handed to this process rather than to init, so that they can be
// reaped with their group and none is left behind as a zombie.
void become_subreaper() {
  static std::once_flag once;
  std::call_once(once, [] { prctl(PR_SET_CHILD_SUBREAPER, 1); });
}

void close_fd(int& fd) {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
}

// Descriptors 0 to 2 are the child's to fill; a pipe end that landed there
// (when the program runs with a standard stream closed) moves above them.
int above_standard(int fd) {
  if (fd >= 0 && fd < 3) {
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
  }
  return fd;
}

// A descriptor that is closed with its owner, however a start fails.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int owned) : fd(owned) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { close_fd(fd); }
};

struct Pipe {
  Fd read;
  Fd write;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      throw StartFailed(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    read.fd = above_standard(fds[0]);
    write.fd = above_standard(fds[1]);
    if (read.fd < 0 || write.fd < 0) {
      throw StartFailed(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
  }
};

// What the child reports when it cannot start: the step and the reason.
enum class Step : int { streams, folder, program };
struct StartReport {
  Step step;
  int error;
};

struct ChildSetup {
  char* const* argv;
  const char* folder;
  pid_t parent;
  int null_fd;
  int out_fd;
  int err_fd;
  int report_fd;
};

// The child between clone and exec makes raw system calls only. No library
// code runs there, so nothing can wait on a lock that another thread held at
// the moment of the clone (the allocator's, a fork handler's, a sanitizer's).
// For the same reason this function is not instrumented.
[[noreturn]] __attribute__((no_sanitize("address", "thread", "undefined"))) void exec_child(
    const ChildSetup& setup) {
  syscall(SYS_setpgid, 0, 0);
  syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
  if (syscall(SYS_getppid) != setup.parent) {  // the parent died before the signal was armed
    syscall(SYS_exit_group, 127);
  }
  // Every signal is blocked since before the clone; handlers are set back to
  // the default before any can arrive, and ignored signals stop being ignored.
  unsigned long kernel_action[4] = {};  // SIG_DFL, no flags, empty mask
  for (int sig = 1; sig < 65; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) {
      syscall(SYS_rt_sigaction, sig, kernel_action, nullptr, 8);
    }
  }
  const int from[] = {setup.null_fd, setup.out_fd, setup.err_fd};
  StartReport report{Step::streams, 0};
  bool ready = true;
  for (int target = 0; target < 3 && ready; ++target) {
    ready = syscall(SYS_dup3, from[target], target, 0) == target;
  }
  if (ready && *setup.folder) {
    report.step = Step::folder;
    ready = syscall(SYS_chdir, setup.folder) == 0;
  }
  if (ready) {
    report.step = Step::program;
    // Descriptors that the program opened without close-on-exec (the
    // toolkit's display connection, say) must not leak into the child.
    syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */);
    unsigned long empty_mask = 0;
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &empty_mask, nullptr, 8);
    syscall(SYS_execve, setup.argv[0], setup.argv, environ);
  }
  report.error = errno;
  syscall(SYS_write, setup.report_fd, &report, sizeof report);
  syscall(SYS_exit_group, 127);
  __builtin_unreachable();
}

// Like fork and exec, but without running fork handlers or any library or
// instrumented code in the child. Returns the child's number, or -1.
__attribute__((no_sanitize("address", "thread", "undefined"))) pid_t start_child(
    const ChildSetup& setup) {
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  pid_t pid = static_cast<pid_t>(syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
  if (pid == 0) {
    exec_child(setup);
  }
  int error = errno;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return pid;
}

std::string start_failure(const StartReport& report, const std::string& program,
                          const std::string& folder) {
  const std::string reason = std::strerror(report.error);
  switch (report.step) {
    case Step::streams:
      return "cannot give " + program + " its standard streams: " + reason;
    case Step::folder:
      return "cannot enter the folder \"" + folder + "\" to start " + program + ": " + reason;
    case Step::program:
      break;
  }
  return "cannot start " + program + ": " + reason;
}

ExitStatus decode(int raw) {
  if (WIFSIGNALED(raw)) {
    return {ExitStatus::How::signalled, WTERMSIG(raw)};
  }
  return {ExitStatus::How::exited, WEXITSTATUS(raw)};
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::filesystem::path& folder) {
  if (argv.empty()) {
    throw StartFailed("no program to start");
  }
  become_subreaper();
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  const std::string folder_text = folder.string();

  Fd null(above_standard(open("/dev/null", O_RDONLY | O_CLOEXEC)));
  if (null.fd < 0) {
    throw StartFailed(std::string("cannot open /dev/null: ") + std::strerror(errno));
  }
  Pipe out, err, report;
  const pid_t parent = getpid();
  pid_ = start_child({args.data(), folder_text.c_str(), parent, null.fd, out.write.fd, err.write.fd,
                      report.write.fd});
  if (pid_ < 0) {
    throw StartFailed("cannot start " + argv[0] + ": " + std::strerror(errno));
  }
  // Set the group from both sides, so that it exists before either side
  // can signal it.
  setpgid(pid_, pid_);
  register_group(pid_);
  close_fd(null.fd);
  close_fd(out.write.fd);
  close_fd(err.write.fd);
  close_fd(report.write.fd);

  StartReport failed{};
  ssize_t got;
  do {
    got = read(report.read.fd, &failed, sizeof failed);
  } while (got < 0 && errno == EINTR);
  if (got == sizeof failed) {
    end_and_forget_group(pid_);
    waitpid(pid_, nullptr, 0);
    reaped_ = true;
    throw StartFailed(start_failure(failed, argv[0], folder_text));
  }
  stdout_fd_ = std::exchange(out.read.fd, -1);
  stderr_fd_ = std::exchange(err.read.fd, -1);
}

void ChildProcess::suspend() {
  if (!reaped_) {
    kill(-pid_, SIGSTOP);
  }
}

void ChildProcess::resume() {
  if (!reaped_) {
    kill(-pid_, SIGCONT);
  }
}

void ChildProcess::end_group() {
  if (!reaped_) {
    kill(-pid_, SIGKILL);
  }
}

bool ChildProcess::has_ended() {
  if (reaped_) {
    return true;
  }
  siginfo_t info{};
  // WNOWAIT leaves the child a zombie, so its number, which is also its
  // group's, cannot be taken by another process meanwhile.
  return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid_;
}

ExitStatus ChildProcess::wait() {
  if (reaped_) {
    return status_;
  }
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  end_and_forget_group(pid_);
  int raw = 0;
  pid_t got;
  while ((got = waitpid(pid_, &raw, 0)) < 0 && errno == EINTR) {
  }
  // Reaped elsewhere: only the end of the program does that, after ending
  // every child, so the child did not finish its work.
  status_ = got == pid_ ? decode(raw) : ExitStatus{ExitStatus::How::signalled, SIGKILL};
  // Whatever else was in the group has been ended; reap those that are ours.
  while (true) {
    pid_t got = waitpid(-pid_, nullptr, 0);
    if (got < 0 && errno != EINTR) {
      break;
    }
  }
  reaped_ = true;
  close_pipes();
  return status_;
}

void ChildProcess::close_pipes() {
  close_fd(stdout_fd_);
  close_fd(stderr_fd_);
}

void end_all_children() {
  std::lock_guard<std::mutex> lock(groups_mutex);
  for (pid_t group : live_groups) {
    kill(-group, SIGKILL);
  }
  live_groups.clear();
}

}  // namespace platform
