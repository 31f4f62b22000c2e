#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <array>

#include "platform/process_output.h"

namespace platform {
namespace {

// Splits standard output into lines, dropping any line longer than the limit.
class LineSplitter {
 public:
  LineSplitter(std::size_t max_line, const std::function<void(std::string_view)>& on_line)
      : max_line_(max_line), on_line_(on_line) {}

  void feed(std::string_view bytes) {
    while (!bytes.empty()) {
      std::size_t end = bytes.find('\n');
      std::string_view piece = bytes.substr(0, end);
      if (!dropping_) {
        if (line_.size() + piece.size() > max_line_) {
          dropping_ = true;
          line_.clear();
        } else {
          line_.append(piece);
        }
      }
      if (end == std::string_view::npos) {
        return;
      }
      if (!dropping_) {
        std::string line = std::move(line_);
        line_.clear();
        on_line_(line);
      }
      dropping_ = false;
      bytes.remove_prefix(end + 1);
    }
  }

  // A last line without a line feed still counts.
  void finish() {
    if (!dropping_ && !line_.empty()) {
      std::string line = std::move(line_);
      line_.clear();
      on_line_(line);
    }
  }

 private:
  std::size_t max_line_;
  const std::function<void(std::string_view)>& on_line_;
  std::string line_;
  bool dropping_ = false;
};

constexpr int SILENCE_CHECK_MS = 100;

}  // namespace

Output read_output(ChildProcess& child, const std::function<void(std::string_view)>& on_line,
                   const OutputLimits& limits) {
  Output output;
  LineSplitter lines(limits.max_line, on_line);
  std::array<pollfd, 2> fds{pollfd{child.stdout_fd(), POLLIN, 0},
                            pollfd{child.stderr_fd(), POLLIN, 0}};
  std::array<char, 64 * 1024> buffer;
  bool ended_leftovers = false;
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    int ready = poll(fds.data(), fds.size(), SILENCE_CHECK_MS);
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    if (ready == 0) {
      if (!ended_leftovers && child.has_ended()) {
        child.end_group();
        ended_leftovers = true;
      }
      continue;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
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
        output.error_tail.append(bytes);
        if (output.error_tail.size() > 2 * limits.error_tail) {
          output.error_tail.erase(0, output.error_tail.size() - limits.error_tail);
        }
      } else if (on_line) {
        lines.feed(bytes);
      } else if (!output.overflowed) {
        std::size_t room = limits.max_collected - output.collected.size();
        output.collected.append(bytes.substr(0, room));
        output.overflowed = bytes.size() > room;
      }
    }
  }
  if (on_line) {
    lines.finish();
  }
  if (output.error_tail.size() > limits.error_tail) {
    output.error_tail.erase(0, output.error_tail.size() - limits.error_tail);
  }
  return output;
}

}  // namespace platform
