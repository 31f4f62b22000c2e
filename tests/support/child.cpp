/*
 * Runs a program with its output going to files in a temporary folder, so nothing has to drain a
 * pipe while it runs. The constructor builds the environment and spawns; wait_for polls and
 * records the exit status, and the destructor goes by that record to decide whether the child must
 * still be killed and reaped. out() and err() read the files as they stand, even while the child
 * runs.
 */
#include "support/child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/wait.h"

extern char** environ;

namespace test_support {

Child::Child(const std::vector<std::string>& argv,
             const std::map<std::string, std::optional<std::string>>& env,
             const std::filesystem::path& cwd) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    // A variable named in env is left out here and comes back below only if it has a value: HOME
    // with an absent value is dropped altogether.
    if (!env.contains(text.substr(0, text.find('=')))) {
      environment.push_back(text);
    }
  }
  for (const auto& [name, value] : env) {
    if (value) {
      environment.push_back(name + "=" + *value);
    }
  }
  // These pointers borrow from argv and environment, so neither may change until posix_spawn has
  // returned.
  std::vector<char*> args, envp;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  for (std::string& entry : environment) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::string out = (files_.path() / "out").string(), err = (files_.path() / "err").string();
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!cwd.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  }
  // The child starts as from a terminal, with every signal at its default
  // and none blocked, however the tests were started (a job that a script
  // starts in the background has SIGINT and SIGQUIT ignored).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // args[0] is taken as a path, with no search of PATH, and an error comes back as the return
  // value, not in errno.
  int failed = posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) {
    throw std::runtime_error(std::string("cannot start ") + argv[0] + ": " + std::strerror(failed));
  }
}

Child::~Child() {
  if (!status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::optional<int> Child::wait_for(std::chrono::milliseconds timeout) {
  wait_until(
      [this] {
        int raw = 0;
        if (!status_ && waitpid(pid_, &raw, WNOHANG) == pid_) {
          // Death by SIGKILL reads as 128 + 9 = 137. Once set, the status stops further waitpid
          // and kill calls: a reaped number may pass to another process.
          status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        }
        return status_.has_value();
      },
      timeout);
  return status_;
}

std::string Child::out() const {
  return test_support::read_bytes(files_.path() / "out");
}
std::string Child::err() const {
  return test_support::read_bytes(files_.path() / "err");
}

}  // namespace test_support
