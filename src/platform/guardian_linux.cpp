#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/guardian.h"
#include "platform/process.h"
#include "platform/work_folder.h"

namespace platform {
namespace {

// How the program learns that its guardian is gone.
int guardian_gone_signal() {
  return SIGRTMIN;
}

// The parent named in /proc/PID/stat, after the command name, which is in
// parentheses and may hold anything, parentheses too.
pid_t parent_of(const char* pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return -1;
  }
  char text[512];
  ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) {
    return -1;
  }
  text[got] = '\0';
  const char* close_paren = std::strrchr(text, ')');
  char state = 0;
  int parent = -1;
  if (!close_paren || std::sscanf(close_paren + 1, " %c %d", &state, &parent) != 2) {
    return -1;
  }
  return parent;
}

std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (!proc) {
    return children;
  }
  while (const dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') {
      continue;
    }
    if (parent_of(entry->d_name) == parent) {
      children.push_back(static_cast<pid_t>(std::atoi(entry->d_name)));
    }
  }
  closedir(proc);
  return children;
}

// Sends SIGKILL to `child` of `self` and to no other process, even one that
// has its number by now (another thread may have reaped the child): the
// process is held by a pidfd first, then checked to be the child still.
// Where the kernel has no pidfds, the number itself is signalled.
void kill_child(pid_t self, pid_t child) {
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  if (fd < 0) {
    if (errno != ESRCH) {  // gone already; otherwise no pidfd to be had
      kill(child, SIGKILL);
    }
    return;
  }
  char pid[16];
  std::snprintf(pid, sizeof pid, "%d", static_cast<int>(child));
  if (parent_of(pid) == self) {
    syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0);
  }
  close(fd);
}

using Clock = std::chrono::steady_clock;

// How long the tree has, once the guardian is asked to end, to die of
// SIGKILL. A process that outlives it is held by something outside the
// program (a debugger, a device that does not answer); it has its SIGKILL
// and goes when it is let go, and the guardian does not wait for it.
constexpr std::chrono::seconds GRACE{2};

timespec time_left(Clock::time_point deadline) {
  const auto left = std::max(Clock::duration::zero(), deadline - Clock::now());
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  return {static_cast<time_t>(seconds.count()),
          static_cast<long>(
              std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
}

// Ends every child of this process, and every orphan that the ending hands
// to this process in turn, until none is left. With `watched` (blocked in
// the calling thread), a signal of it that asks the program to end cuts the
// wait short and is given back, and so is -1 at `deadline`; 0 once none is
// left.
int end_tree(const sigset_t* watched, Clock::time_point deadline) {
  const pid_t self = getpid();
  // Each child that ends hands its own children to this process, so every
  // round looks again. Nothing here waits for a child to end: in the
  // program another thread may reap one first, and a blocking wait would
  // then wait on an orphan that arrived after the look and was never ended.
  while (true) {
    const std::vector<pid_t> children = children_of(self);
    for (pid_t child : children) {
      kill_child(self, child);
    }
    bool reaped = false;
    pid_t got;
    while ((got = waitpid(-1, nullptr, WNOHANG | __WALL)) > 0) {
      reaped = true;
    }
    if (got < 0 && errno == ECHILD && children.empty()) {
      return 0;
    }
    if (reaped) {
      continue;
    }
    const timespec pause{0, 5'000'000};
    if (!watched) {
      nanosleep(&pause, nullptr);
      continue;
    }
    siginfo_t info;
    const int sig = sigtimedwait(watched, &info, &pause);
    if (sig > 0 && sig != SIGCHLD) {
      return sig;
    }
    if (Clock::now() >= deadline) {
      return -1;
    }
  }
}

// Ends this process the way `sig` ends a process, as seen by its parent,
// without leaving a core file of its own.
[[noreturn]] void end_by_signal(int sig) {
  // A crash of the program has been recorded already, as the system records
  // one; the guardian's own end is no second crash. A core limit of 0 does
  // not stop a piped core handler (systemd-coredump, apport); a process
  // that may not be dumped leaves none at all.
  prctl(PR_SET_DUMPABLE, 0);
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  _exit(128 + sig);
}

// The guardian's life: waits for the program to end, or for a signal that
// asks the whole program to end, then ends what is left and ends as the
// program did. Asked to end, it gives the tree GRACE to die; asked again,
// it ends at once.
[[noreturn]] void guard(pid_t program, const sigset_t& watched) {
  const pid_t self = getpid();
  int program_status = 0;
  int asked_to_end = 0;
  Clock::time_point deadline = Clock::time_point::max();
  bool running = true;
  while (running) {
    siginfo_t info;
    int sig;
    if (asked_to_end) {
      const timespec left = time_left(deadline);
      sig = sigtimedwait(&watched, &info, &left);
      if (sig < 0 && errno == EAGAIN) {
        break;  // the program outlives its SIGKILL
      }
    } else {
      sig = sigwaitinfo(&watched, &info);
    }
    if (sig == SIGCHLD) {
      int raw = 0;
      pid_t got;
      while ((got = waitpid(-1, &raw, WNOHANG)) > 0) {
        if (got == program) {
          program_status = raw;
          running = false;
        }
      }
    } else if (sig > 0) {
      if (asked_to_end) {
        break;
      }
      // The program has nothing to save: it keeps no state, and partly
      // written files stay as they are whichever way it ends.
      asked_to_end = sig;
      deadline = Clock::now() + GRACE;
      kill_child(self, program);
    }
  }
  if (!running) {
    const int cut = end_tree(&watched, deadline);
    if (cut > 0 && !asked_to_end) {
      asked_to_end = cut;
    }
  }
  remove_work_folders_left_in_share();
  if (asked_to_end) {
    end_by_signal(asked_to_end);
  }
  if (WIFSIGNALED(program_status)) {
    end_by_signal(WTERMSIG(program_status));
  }
  _exit(WEXITSTATUS(program_status));
}

// The program's side: when the guardian is gone, the program ends its own
// tree and itself. The signal is blocked in every thread (each inherits the
// mask of the thread that made it) and taken by this one thread, so no
// handler runs at an arbitrary point of another thread.
void watch_guardian(pid_t guardian) {
  const int gone = guardian_gone_signal();
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, gone);
  pthread_sigmask(SIG_BLOCK, &only, nullptr);
  prctl(PR_SET_PDEATHSIG, gone);
  if (getppid() != guardian) {  // it was gone before the signal was armed
    kill(getpid(), gone);
  }
  std::thread([only] {
    int sig = 0;
    while (sigwait(&only, &sig) != 0) {
    }
    end_all_children();
    end_descendants();
    remove_work_folders_in_use();
    _exit(1);
  }).detach();
}

}  // namespace

void end_descendants() {
  end_tree(nullptr, Clock::time_point::max());
}

void start_guardian() {
  sigset_t watched, previous;
  sigemptyset(&watched);
  sigaddset(&watched, SIGCHLD);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    // One that the program was started with ignored stays ignored, here and
    // in the program: SIGHUP under nohup, SIGINT and SIGQUIT for a job that
    // a script starts in the background.
    struct sigaction inherited {};
    if (sigaction(sig, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) {
      continue;
    }
    sigaddset(&watched, sig);
  }
  sigprocmask(SIG_BLOCK, &watched, &previous);
  signal(SIGCHLD, SIG_DFL);  // an inherited "ignore" would reap the program unseen
  const pid_t guardian = getpid();
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  share_work_folders_with_guardian();
  const pid_t program = fork();
  if (program != 0) {
    if (program > 0) {
      guard(program, watched);
    }
    // No guardian: run unguarded, as before the split.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return;
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  watch_guardian(guardian);
}

}  // namespace platform
