// Measures how long a program takes from exec to its main window being
// shown, and how much memory it holds then; closes the window afterwards.
//
//   bench_startup TITLE PROGRAM [ARGS...]
// prints "<milliseconds> <resident KiB> <shared libraries mapped> <distinct KiB>"
//
// The window is found by its title, so the display must hold no other
// window of that title (scripts/bench gives it a display of its own).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

int ignore_error(Display*, XErrorEvent*) {
  return 0;
}

// A top-level window titled `title` that is on the screen.
std::optional<Window> shown_window(Display* display, const std::string& title) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned int count = 0;
  std::optional<Window> found;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) {
    return found;
  }
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    XWindowAttributes attributes{};
    if (XFetchName(display, children[i], &name) && name) {
      if (title == name && XGetWindowAttributes(display, children[i], &attributes) &&
          attributes.map_state == IsViewable) {
        found = children[i];
      }
      XFree(name);
    }
  }
  XFree(children);
  return found;
}

long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::stol(line.substr(6));
    }
  }
  return -1;
}

// The processes whose parent is `pid`.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> children;
  std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  pid_t child = 0;
  while (list >> child) {
    children.push_back(child);
  }
  return children;
}

// The memory of the program and of every process it keeps running beside its
// window (Lumarik's guardian and the window's process are two), counted in
// full for each: pages they share count twice, so the figure errs high.
long tree_resident_kib(pid_t pid) {
  long kib = resident_kib(pid);
  for (pid_t child : children_of(pid)) {
    kib += tree_resident_kib(child);
  }
  return kib;
}

// A field of /proc/PID/smaps_rollup, in KiB.
long rollup_kib(pid_t pid, const std::string& field) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line)) {
    if (line.rfind(field + ":", 0) == 0) {
      return std::stol(line.substr(field.size() + 1));
    }
  }
  return 0;
}

void tree_of(pid_t pid, std::vector<pid_t>& out) {
  out.push_back(pid);
  for (pid_t child : children_of(pid)) {
    tree_of(child, out);
  }
}

// The memory of the tree with each page counted once, near enough: the
// resident set of its largest process, and only the pages of its own
// (private) of every other one. The guardian beside Lumarik's window is a
// copy of the same program and maps the same libraries.
long distinct_resident_kib(pid_t pid) {
  std::vector<pid_t> tree;
  tree_of(pid, tree);
  pid_t largest = pid;
  for (pid_t member : tree) {
    if (resident_kib(member) > resident_kib(largest)) {
      largest = member;
    }
  }
  long kib = resident_kib(largest);
  for (pid_t member : tree) {
    if (member != largest) {
      kib += rollup_kib(member, "Private_Clean") + rollup_kib(member, "Private_Dirty");
    }
  }
  return kib;
}

// The shared libraries that the program and the processes it keeps beside
// its window have mapped, each counted once.
void mapped_libraries(pid_t pid, std::set<std::string>& names) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const std::size_t path = line.find('/');
    if (path == std::string::npos) {
      continue;
    }
    const std::string file = line.substr(path);
    const std::string name = file.substr(file.rfind('/') + 1);
    if (name.find(".so") != std::string::npos) {
      names.insert(file);
    }
  }
  for (pid_t child : children_of(pid)) {
    mapped_libraries(child, names);
  }
}

void close_window(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: bench_startup TITLE PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  XSetErrorHandler(ignore_error);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fputs("bench_startup: no display\n", stderr);
    return 2;
  }
  const std::string title = argv[1];
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const Clock::time_point started = Clock::now();
  const int spawn_failed = posix_spawn(&pid, argv[2], &actions, nullptr, argv + 2, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawn_failed) {
    std::fprintf(stderr, "bench_startup: cannot start %s\n", argv[2]);
    return 2;
  }
  std::optional<Window> window;
  while (!window && Clock::now() - started < std::chrono::seconds(60)) {
    window = shown_window(display, title);
    if (!window) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  // Memory once the first drawing is done.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long kib = tree_resident_kib(pid);
  const long distinct_kib = distinct_resident_kib(pid);
  std::set<std::string> libraries;
  mapped_libraries(pid, libraries);
  if (window) {
    close_window(display, *window);
  }
  for (int i = 0; i < 500 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  XCloseDisplay(display);
  if (!window) {
    std::fprintf(stderr, "bench_startup: no window titled %s\n", title.c_str());
    return 1;
  }
  std::printf("%.1f %ld %zu %ld\n", ms, kib, libraries.size(), distinct_kib);
  return 0;
}
