// Starting the program (or a helper) as a child process in tests.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace test_support {

// A child process with its standard output and error going to files. The
// child is killed and reaped with its owner if it is still running.
class Child {
 public:
  // `env` changes this process's environment for the child: a value sets a
  // variable, an absent value removes it.
  Child(const std::vector<std::string>& argv,
        const std::map<std::string, std::optional<std::string>>& env = {},
        const std::filesystem::path& cwd = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // The exit status once the child has ended within `timeout` (a signal that
  // ended it reads as 128 + its number); absent when it is still running.
  std::optional<int> wait_for(std::chrono::milliseconds timeout);
  std::string out() const;
  std::string err() const;

 private:
  TempDir files_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace test_support
