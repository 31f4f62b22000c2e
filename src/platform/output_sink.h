// What both platforms' readers do with the bytes of a child's two pipes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/process_output.h"

namespace platform {

// Splits standard output into lines, dropping any line longer than the limit.
// A line ends at a line feed, or at `also_ends` where that is another byte.
class LineSplitter {
 public:
  LineSplitter(std::size_t max_line, const std::function<void(std::string_view)>& on_line,
               char also_ends = '\n')
      : max_line_(max_line), on_line_(on_line), ends_{'\n', also_ends} {}

  void feed(std::string_view bytes) {
    while (!bytes.empty()) {
      std::size_t end = bytes.find_first_of(std::string_view(ends_, 2));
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
        // A program that writes text on Windows ends its lines with CR LF.
        if (!line.empty() && line.back() == '\r') {
          line.pop_back();
        }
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
  const char ends_[2];
  std::string line_;
  bool dropping_ = false;
};

// Keeps what the limits allow of the two pipes' bytes, as they arrive.
class OutputSink {
 public:
  OutputSink(const std::function<void(std::string_view)>& on_line, const OutputLimits& limits,
             const std::function<void(std::string_view)>& on_error_line)
      : on_line_(on_line),
        on_error_line_(on_error_line),
        limits_(limits),
        lines_(limits.max_line, on_line, limits.also_ends_line),
        error_lines_(limits.max_line, on_error_line, limits.also_ends_line) {}

  void standard_output(std::string_view bytes) {
    if (on_line_) {
      lines_.feed(bytes);
    } else if (!output_.overflowed) {
      std::size_t room = limits_.max_collected - output_.collected.size();
      output_.collected.append(bytes.substr(0, room));
      output_.overflowed = bytes.size() > room;
    }
  }

  void standard_error(std::string_view bytes) {
    if (on_error_line_) {
      error_lines_.feed(bytes);
    }
    output_.error_tail.append(bytes);
    if (output_.error_tail.size() > 2 * limits_.error_tail) {
      output_.error_tail.erase(0, output_.error_tail.size() - limits_.error_tail);
    }
  }

  // Both pipes are closed: what was read, in its final form.
  Output finish() {
    if (on_line_) {
      lines_.finish();
    }
    if (on_error_line_) {
      error_lines_.finish();
    }
    if (output_.error_tail.size() > limits_.error_tail) {
      output_.error_tail.erase(0, output_.error_tail.size() - limits_.error_tail);
    }
    return std::move(output_);
  }

 private:
  const std::function<void(std::string_view)>& on_line_;
  const std::function<void(std::string_view)>& on_error_line_;
  const OutputLimits& limits_;
  LineSplitter lines_;
  LineSplitter error_lines_;
  Output output_;
};

}  // namespace platform
