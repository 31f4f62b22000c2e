// What the progress bar and the status line show of a run, read from the
// engine's reports: one bar over the whole run (every entry of a list, every
// stream of an entry) that never goes back, and a line that names the phase.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace download {

// `converting` is the engine's conversion to MP3; `converting_to_mp4` the
// program's own step after a video run's transfer.
enum class Phase {
  starting,
  transfer,
  recording,
  merging,
  converting,
  converting_to_mp4,
  finishing
};

struct Reading {
  Phase phase = Phase::starting;
  // The bar, 0 to 100; absent while the size is unknown, when the bar moves
  // as an indeterminate one.
  std::optional<double> percent;
  std::string text;  // the status line
};

// The status line while a run is held in `phase`.
std::string paused_text(Phase phase);
// The status line when a run held in `phase` goes on.
std::string resumed_text(Phase phase);

// A number of bytes as the engine writes it, such as "12.30MiB".
std::string byte_text(double bytes);

// Reads the reports of one run, on the thread that gets them.
class Meter {
 public:
  using Clock = std::chrono::steady_clock;

  // What to show after a report that came at `now`; nothing when the
  // report changes nothing that is shown.
  std::optional<Reading> take(const engine::ProgressReport& report, Clock::time_point now);
  // What to show at `now` where no report comes: a live broadcast that the
  // engine records without reporting shows for how long it has recorded.
  std::optional<Reading> tick(Clock::time_point now);
  // The run is held or goes on at `now`: the time held counts in no speed
  // and no recording.
  void hold_changed(bool held, Clock::time_point now);
  // What to show while the program makes an MP4 of a finished file, with
  // the share of it done where known. The bar stays where it was.
  Reading converting_to_mp4(std::optional<double> done) const;

 private:
  struct Stream {
    std::optional<int> entry;
    std::optional<std::string> format_id;
    bool operator==(const Stream&) const = default;
  };
  // The run's speed in bytes a second, when it has been measured.
  std::optional<double> speed(double run_bytes, Clock::time_point now);
  // The share of the entry's bar that the stream `format_id` has, after those before it.
  void stream_share(const std::optional<std::string>& format_id, double& before,
                    double& share) const;
  std::string entry_prefix() const;
  // A step after the transfer, which moves no bar.
  Reading step(Phase phase, std::string text) const;
  Reading recording(Clock::time_point now, double run_bytes, const std::string& speed_shown);

  std::vector<engine::SelectedStream> selected_;
  std::optional<Stream> stream_;  // the stream in hand
  double stream_bytes_ = 0;       // its bytes so far
  double done_bytes_ = 0;         // of the streams before it
  std::optional<int> entry_index_;
  std::optional<int> entry_count_;
  double best_ = 0;  // the bar never goes below what it showed
  bool determinate_ = false;
  struct Sample {
    Clock::time_point at;
    double bytes;
  };
  std::deque<Sample> samples_;
  // A live recording: since when it runs (unless held), what it ran before
  // that, and when the line last said so.
  bool live_ = false;
  std::optional<Clock::time_point> recording_since_;
  Clock::duration recorded_{};
  Clock::time_point last_shown_{};
};

// Paces what a run shows: the bar and the line are drawn again at most
// every SHOW_EVERY, since each drawing costs the window far more than a
// report costs the engine, and no eye follows more. A new phase, and a
// reading that must show at once (a transfer's end), show at once; a
// reading held back shows once it is due. On the thread that gets them.
class Pacer {
 public:
  static constexpr std::chrono::milliseconds SHOW_EVERY{100};

  // `reading` if it is to show now; else it is held back, in place of any
  // other held back.
  std::optional<Reading> offer(Reading reading, bool at_once, Meter::Clock::time_point now);
  // The reading held back, once it is due at `now`.
  std::optional<Reading> due(Meter::Clock::time_point now);

 private:
  std::optional<Reading> held_;
  std::optional<Meter::Clock::time_point> shown_at_;
  Phase shown_phase_ = Phase::starting;
};

}  // namespace download
