/*
 * Drains the child's two pipes on the calling thread and feeds the bytes to an OutputSink, whose
 * finish makes the result. A pipe counts as open while its `fds` entry holds a descriptor, and the
 * loop ends when neither does or poll fails. Each turn runs `check` before waiting at most 100 ms,
 * so a silent child does not hold it up.
 */
#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <array>

#include "platform/output_sink.h"
#include "platform/process_output.h"

namespace platform {
namespace {

constexpr int SILENCE_CHECK_MS = 100;

}  // namespace

Output read_output(ChildProcess& child, const std::function<void(std::string_view)>& on_line,
                   const OutputLimits& limits, const std::function<void()>& check,
                   const std::function<void(std::string_view)>& on_error_line) {
  OutputSink sink(on_line, limits, on_error_line);
  std::array<pollfd, 2> fds{pollfd{child.stdout_fd(), POLLIN, 0},
                            pollfd{child.stderr_fd(), POLLIN, 0}};
  std::array<char, 64 * 1024> buffer;
  bool ended_leftovers = false;
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (check) {
      check();
    }
    int ready = poll(fds.data(), fds.size(), SILENCE_CHECK_MS);
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    if (ready == 0) {
      // Looked at only after a silent turn, so output already waiting is read first. has_ended
      // does not reap the child, so its group number is still its own when end_group signals it.
      if (!ended_leftovers && child.has_ended()) {
        child.end_group();
        ended_leftovers = true;
      }
      continue;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // A hang-up can come with bytes still in the pipe, so it leads to a read too; only a read of
      // nothing or a real error closes the entry. poll skips negative descriptors.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
        continue;
      }
      ssize_t got = read(fds[i].fd, buffer.data(), buffer.size());
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        continue;
      }
      if (got <= 0) {
        fds[i].fd = -1;  // closed; the child's owner closes the descriptor
        continue;
      }
      std::string_view bytes(buffer.data(), static_cast<std::size_t>(got));
      if (i == 1) {
        sink.standard_error(bytes);
      } else {
        sink.standard_output(bytes);
      }
    }
  }
  return sink.finish();
}

}  // namespace platform
