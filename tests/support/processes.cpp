#include "support/processes.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace test_support {
namespace {

struct Stat {
  char state = '?';
  pid_t parent = 0;
};

// The fields after the command name, which is in parentheses and may hold spaces.
bool read_stat(pid_t pid, Stat& stat) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::size_t close = text.rfind(')');
  if (close == std::string::npos) {
    return false;
  }
  std::istringstream rest(text.substr(close + 1));
  return static_cast<bool>(rest >> stat.state >> stat.parent);
}

}  // namespace

std::vector<pid_t> descendants_of(pid_t ancestor) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    Stat stat;
    pid_t pid = static_cast<pid_t>(std::stol(name));
    if (read_stat(pid, stat)) {
      children.emplace(stat.parent, pid);
    }
  }
  std::vector<pid_t> found;
  std::vector<pid_t> pending{ancestor};
  while (!pending.empty()) {
    pid_t parent = pending.back();
    pending.pop_back();
    auto [begin, end] = children.equal_range(parent);
    for (auto it = begin; it != end; ++it) {
      found.push_back(it->second);
      pending.push_back(it->second);
    }
  }
  return found;
}

bool is_alive(pid_t pid) {
  Stat stat;
  return read_stat(pid, stat) && stat.state != 'Z';
}

}  // namespace test_support
