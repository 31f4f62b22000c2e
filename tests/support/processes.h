// Looking at processes through /proc, to see that none is left behind.
#pragma once

#include <sys/types.h>

#include <vector>

namespace test_support {

// Every process below `ancestor`, zombies included.
std::vector<pid_t> descendants_of(pid_t ancestor);

// True while `pid` runs: it exists and is not a zombie.
bool is_alive(pid_t pid);

}  // namespace test_support
