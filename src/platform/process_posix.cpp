#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      throw StartFailed(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    close_fd(read);
    close_fd(write);
  }
};

// In the child between fork and exec only async-signal-safe calls are made.
[[noreturn]] void exec_child(char* const argv[], const char* folder, pid_t parent, int null_fd,
                             int out_fd, int err_fd, int report_fd) {
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) {  // the parent died before the signal was armed
    _exit(127);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) {
    signal(sig, SIG_DFL);
  }
  if (dup2(null_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0 ||
      (*folder && chdir(folder) != 0)) {
    int error = errno;
    (void)!write(report_fd, &error, sizeof error);
    _exit(127);
  }
  // Descriptors that the program opened without close-on-exec (the toolkit's
  // display connection, say) must not leak into the child.
  syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */);
  execv(argv[0], argv);
  int error = errno;
  (void)!write(report_fd, &error, sizeof error);
  _exit(127);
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

  int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_fd < 0) {
    throw StartFailed(std::string("cannot open /dev/null: ") + std::strerror(errno));
  }
  Pipe out, err, report;
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) {
    int error = errno;
    close(null_fd);
    throw StartFailed("cannot start " + argv[0] + ": " + std::strerror(error));
  }
  if (pid_ == 0) {
    exec_child(args.data(), folder_text.c_str(), parent, null_fd, out.write, err.write,
               report.write);
  }
  // Set the group from both sides, so that it exists before either side
  // can signal it.
  setpgid(pid_, pid_);
  register_group(pid_);
  close(null_fd);
  close_fd(out.write);
  close_fd(err.write);
  close_fd(report.write);

  int error = 0;
  ssize_t got;
  do {
    got = read(report.read, &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  if (got == sizeof error) {
    end_and_forget_group(pid_);
    waitpid(pid_, nullptr, 0);
    reaped_ = true;
    throw StartFailed("cannot start " + argv[0] + ": " + std::strerror(error));
  }
  stdout_fd_ = std::exchange(out.read, -1);
  stderr_fd_ = std::exchange(err.read, -1);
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
  while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  status_ = decode(raw);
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
