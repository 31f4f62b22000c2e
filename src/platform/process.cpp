// What both platforms' child processes do alike.
#include "platform/process.h"

namespace platform {

// An owner that goes away with the child still running ends its whole
// group and reaps it.
ChildProcess::~ChildProcess() {
  if (!reaped_) {
    end_group();
    wait();
  }
  close_pipes();
}

}  // namespace platform
