/*
 * Looks up running processes by id, through a Tool Help snapshot on Windows and through /proc
 * elsewhere. child_table captures parent and child ids at one moment, and descendants_of walks
 * that table without asking the system again. A process may end during a lookup, so one that
 * cannot be read counts as absent and is not an error. The functions for arguments, name and state
 * exist only outside Windows.
 */
#include "support/processes.h"

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

namespace test_support {
namespace {

using platform::ProcessId;

#ifdef _WIN32

// Each running process under its parent.
std::multimap<ProcessId, ProcessId> child_table() {
  std::multimap<ProcessId, ProcessId> children;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    return children;
  }
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is filled in first.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    // Process 0 is the system's idle entry. Listed as its own child, it would keep descendants_of
    // from ever finishing.
    if (entry.th32ProcessID != 0) {
      children.emplace(entry.th32ParentProcessID, entry.th32ProcessID);
    }
  }
  CloseHandle(snapshot);
  return children;
}

#else

struct Stat {
  char state = '?';
  pid_t parent = 0;
};

// The fields after the command name, which is in parentheses and may hold spaces.
// A process that ends while it is read fails the read (the stream library
// would throw for that), so it is read with plain stdio.
bool read_stat(pid_t pid, Stat& stat) {
  std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!file) {
    return false;
  }
  char buffer[1024];
  const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  const std::string text(buffer, got);
  // The search runs from the end because the name may itself hold a ")". In "42 (a) b) S 7" the
  // fields after the last one give state S and parent 7. A failed read leaves the text empty and
  // ends here too.
  std::size_t close = text.rfind(')');
  if (close == std::string::npos) {
    return false;
  }
  std::istringstream rest(text.substr(close + 1));
  return static_cast<bool>(rest >> stat.state >> stat.parent);
}

std::multimap<ProcessId, ProcessId> child_table() {
  std::multimap<ProcessId, ProcessId> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only the directories named by a number are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    Stat stat;
    pid_t pid = static_cast<pid_t>(std::stol(name));
    if (read_stat(pid, stat)) {
      children.emplace(stat.parent, pid);
    }
  }
  return children;
}

#endif

}  // namespace

// Goes through the tree with a stack, so depth costs no recursion. The ancestor itself is not in
// the result, and a parent comes before its children. Outside Windows the result can include ended
// processes that nobody has waited for yet; is_alive tells them apart.
std::vector<ProcessId> descendants_of(ProcessId ancestor) {
  const std::multimap<ProcessId, ProcessId> children = child_table();
  std::vector<ProcessId> found;
  std::vector<ProcessId> pending{ancestor};
  while (!pending.empty()) {
    ProcessId parent = pending.back();
    pending.pop_back();
    auto [begin, end] = children.equal_range(parent);
    for (auto it = begin; it != end; ++it) {
      found.push_back(it->second);
      pending.push_back(it->second);
    }
  }
  return found;
}

#ifdef _WIN32

bool is_alive(ProcessId pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!process) {
    return false;
  }
  // An ended process can still be opened while someone holds a handle to it, so opening it proves
  // nothing. Its handle is signalled once it ends; a wait of 0 that times out means it is still
  // running.
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

ProcessId this_process() {
  return GetCurrentProcessId();
}

#else

bool is_alive(ProcessId pid) {
  Stat stat;
  // A zombie keeps its /proc entry until its parent waits for it, but it has ended.
  return read_stat(pid, stat) && stat.state != 'Z';
}

ProcessId this_process() {
  return getpid();
}

// The kernel separates the arguments with zero bytes, and these stay in the result. It is empty
// for a process that is gone or a zombie.
std::string process_arguments(ProcessId pid) {
  std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), "r");
  if (!file) {
    return {};
  }
  std::string arguments;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    arguments.append(buffer, got);
  }
  std::fclose(file);
  return arguments;
}

// The kernel cuts this name to 15 characters, so a longer program name must be compared by its
// beginning.
std::string process_name(ProcessId pid) {
  std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "r");
  if (!file) {
    return {};
  }
  char buffer[64];
  const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  std::string name(buffer, got);
  if (!name.empty() && name.back() == '\n') {
    name.pop_back();
  }
  return name;
}

char process_state(ProcessId pid) {
  std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!file) {
    return 0;
  }
  char buffer[512];
  const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  // The state follows the command name, which is in parentheses and may
  // hold anything, so it is found after the last ")".
  const std::string stat(buffer, got);
  const std::size_t close = stat.rfind(')');
  // The state stands one space after the bracket, hence close + 2. The result is the number 0, not
  // a letter, when there is none to read.
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
}

#endif

}  // namespace test_support
