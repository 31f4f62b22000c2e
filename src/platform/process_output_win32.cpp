#include <windows.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/output_sink.h"
#include "platform/process_output.h"

namespace platform {
namespace {

constexpr DWORD SILENCE_CHECK_MS = 100;
// What the two readers may hold that the caller has not taken yet; past it
// they wait, and the child's writes wait for them.
constexpr std::size_t MAX_QUEUED = 1u << 20;

struct Chunk {
  int pipe = 0;       // 0: standard output, 1: standard error
  std::string bytes;  // empty: the pipe is closed
};

// Windows pipes cannot be waited on together, so each has a thread of its
// own that reads and queues; the caller's thread takes the chunks in order.
class PipeReaders {
 public:
  PipeReaders(HANDLE out, HANDLE err)
      : out_([this, out] { read(out, 0); }), err_([this, err] { read(err, 1); }) {}
  ~PipeReaders() {
    out_.join();
    err_.join();
  }

  // The next chunk, or absent after `wait` without one.
  std::optional<Chunk> next(DWORD wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::milliseconds(wait),
                           [this] { return !queue_.empty(); })) {
      return std::nullopt;
    }
    Chunk chunk = std::move(queue_.front());
    queue_.pop_front();
    queued_ -= chunk.bytes.size();
    changed_.notify_all();
    return chunk;
  }

 private:
  void read(HANDLE pipe, int which) {
    std::string buffer(64 * 1024, '\0');
    DWORD got = 0;
    while (ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) &&
           got > 0) {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return queued_ < MAX_QUEUED; });
      queue_.push_back(Chunk{which, buffer.substr(0, got)});
      queued_ += got;
      changed_.notify_all();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(Chunk{which, {}});
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Chunk> queue_;
  std::size_t queued_ = 0;
  std::thread out_;
  std::thread err_;
};

}  // namespace

Output read_output(ChildProcess& child, const std::function<void(std::string_view)>& on_line,
                   const OutputLimits& limits, const std::function<void()>& check,
                   const std::function<void(std::string_view)>& on_error_line) {
  OutputSink sink(on_line, limits, on_error_line);
  PipeReaders readers(child.stdout_pipe(), child.stderr_pipe());
  int open_pipes = 2;
  bool ended_leftovers = false;
  try {
    while (open_pipes > 0) {
      if (check) {
        check();
      }
      std::optional<Chunk> chunk = readers.next(SILENCE_CHECK_MS);
      if (!chunk) {
        if (!ended_leftovers && child.has_ended()) {
          child.end_group();
          ended_leftovers = true;
        }
        continue;
      }
      if (chunk->bytes.empty()) {
        --open_pipes;
      } else if (chunk->pipe == 1) {
        sink.standard_error(chunk->bytes);
      } else {
        sink.standard_output(chunk->bytes);
      }
    }
  } catch (...) {
    // The readers cannot be joined while the child still writes: it goes
    // now, which its owner would do next in any case.
    child.end_group();
    while (open_pipes > 0) {
      std::optional<Chunk> chunk = readers.next(SILENCE_CHECK_MS);
      if (chunk && chunk->bytes.empty()) {
        --open_pipes;
      }
    }
    throw;
  }
  return sink.finish();
}

}  // namespace platform
