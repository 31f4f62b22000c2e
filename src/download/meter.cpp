/*
 * Turns the engine's progress reports into status lines and bar positions, and limits how often
 * they are handed on. Meter::take is the main path: it keeps the selected streams, the entry and
 * the byte totals between reports, then answers with a live recording line, a step line or a
 * transfer percentage. tick and hold_changed work on the same recording clock, so a held run adds
 * no recorded time. Pacer is separate from Meter: it takes finished readings and either passes
 * them on or keeps the latest until due releases it.
 */
#include "download/meter.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "download/download.h"

namespace download {
namespace {

// The span of reports over which the speed is measured, and the least that
// gives a figure at all.
constexpr std::chrono::milliseconds SPEED_WINDOW{3000};
constexpr std::chrono::milliseconds SPEED_LEAST{300};

// take and converting_to_mp4 show these texts and resumed_text shows them again, so a step reads
// the same before and after a pause.
const char* const MERGING = "Merging video and sound\u2026";
const char* const CONVERTING = "Converting to MP3\u2026";
const char* const CONVERTING_TO_MP4 = "Converting to MP4\u2026";
const char* const FINISHING = "Finishing the file\u2026";

std::string speed_text(std::optional<double> speed) {
  return speed ? byte_text(*speed) + "/s" : "speed unknown";
}

// The share of its stream that a transfer report says is done, from 0 to 1;
// absent when nothing tells it. An exact size is believed; the engine's
// estimate from fragments is not (it runs back and ends low), so the
// fragments' count is used there.
std::optional<double> stream_fraction(const engine::ProgressReport& report) {
  auto clamp = [](double value) { return std::clamp(value, 0.0, 1.0); };
  // Tested before any size, so a finished stream counts as 1 even when its report carries no byte
  // counts.
  if (report.status == "finished") {
    return 1.0;
  }
  const double bytes = report.downloaded_bytes.value_or(0);
  if (report.total_bytes && *report.total_bytes > 0 && report.downloaded_bytes) {
    return clamp(bytes / *report.total_bytes);
  }
  if (report.fragment_count && *report.fragment_count > 0 && report.fragment_index) {
    return clamp(static_cast<double>(*report.fragment_index) / *report.fragment_count);
  }
  if (report.total_bytes_estimate && *report.total_bytes_estimate > 0 && report.downloaded_bytes) {
    return clamp(bytes / *report.total_bytes_estimate);
  }
  // Reached only without a byte count. A report with bytes but no usable total, fragment count or
  // estimate gives no fraction, and take then shows the bytes alone.
  if (!report.downloaded_bytes && report.percent) {
    // A report with the engine's percentage only.
    return clamp(read_percent(*report.percent) / 100);
  }
  return std::nullopt;
}

}  // namespace

std::string paused_text(Phase phase) {
  switch (phase) {
    case Phase::starting:
    case Phase::transfer:
      break;
    case Phase::recording:
      return "Paused: recording";
    case Phase::merging:
      return "Paused: merging video and sound";
    case Phase::converting:
      return "Paused: converting to MP3";
    case Phase::converting_to_mp4:
      return "Paused: converting to MP4";
    case Phase::finishing:
      return "Paused: finishing the file";
  }
  return "Paused";
}

std::string resumed_text(Phase phase) {
  // A step after the transfer reports nothing more until it ends, so the
  // line names it again at once.
  switch (phase) {
    case Phase::merging:
      return MERGING;
    case Phase::converting:
      return CONVERTING;
    case Phase::converting_to_mp4:
      return CONVERTING_TO_MP4;
    case Phase::finishing:
      return FINISHING;
    default:
      return "Resumed";
  }
}

std::string byte_text(double bytes) {
  static const char* const UNITS[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
  std::size_t unit = 0;
  // Stops at the last unit, so larger numbers stay in PiB. 1536 is divided once and gives
  // "1.50KiB"; a negative number is written as "0.00B".
  while (bytes >= 1024 && unit + 1 < std::size(UNITS)) {
    bytes /= 1024;
    ++unit;
  }
  // to_chars, unlike printf, never writes the locale's decimal comma.
  char number[64];
  auto written = std::to_chars(number, number + sizeof number, std::max(bytes, 0.0),
                               std::chars_format::fixed, 2);
  return std::string(number, written.ptr) + UNITS[unit];
}

std::optional<double> Meter::speed(double run_bytes, Clock::time_point now) {
  samples_.push_back({now, run_bytes});
  // Drops the oldest sample only while the next one is itself old enough to cover the window. With
  // samples at 1, 2.5, 4 and 5.5 s, the one at 1 s goes and the speed is taken over the 3 s from
  // 2.5 to 5.5. Two samples always stay, so reports that come far apart still give a speed.
  while (samples_.size() > 2 && now - samples_[1].at >= SPEED_WINDOW) {
    samples_.pop_front();
  }
  const Sample& first = samples_.front();
  const std::chrono::duration<double> span = now - first.at;
  // A first report is its own oldest sample, with a span of zero, so this also keeps the division
  // below from dividing by zero.
  if (span < SPEED_LEAST || run_bytes <= first.bytes) {
    return std::nullopt;
  }
  return (run_bytes - first.bytes) / span.count();
}

void Meter::hold_changed(bool held, Clock::time_point now) {
  // Samples from before the change would stretch the span over the time held and make the speed
  // too low.
  samples_.clear();
  if (!live_) {
    return;
  }
  // An empty recording_since_ means that the clock is stopped. Testing it makes a repeated hold or
  // resume harmless: time is added once, and a running clock is not restarted.
  if (held && recording_since_) {
    recorded_ += now - *recording_since_;
    recording_since_.reset();
  } else if (!held && !recording_since_) {
    recording_since_ = now;
  }
}

Reading Meter::recording(Clock::time_point now, double run_bytes, const std::string& speed_shown) {
  last_shown_ = now;
  // Time already banked by hold_changed plus the stretch now running, if there is one. 125 seconds
  // show as "2:05"; minutes are not carried into hours, so 3700 seconds show as "61:40".
  const Clock::duration span =
      recorded_ + (recording_since_ ? now - *recording_since_ : Clock::duration{});
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(span).count();
  std::string text = "Recording   " + std::to_string(seconds / 60) + ":" +
                     (seconds % 60 < 10 ? "0" : "") + std::to_string(seconds % 60);
  if (run_bytes > 0) {
    text += "   " + byte_text(run_bytes) + "   " + speed_shown;
  }
  return Reading{Phase::recording, std::nullopt, entry_prefix() + text};
}

std::optional<Reading> Meter::tick(Clock::time_point now) {
  constexpr std::chrono::seconds EVERY{1};
  // recording sets last_shown_ for reports and ticks alike, so a tick answers only after a full
  // second without either, and not while the recording is held.
  if (!live_ || !recording_since_ || now - last_shown_ < EVERY) {
    return std::nullopt;
  }
  return recording(now, done_bytes_ + stream_bytes_, speed_text(std::nullopt));
}

void Meter::stream_share(const std::optional<std::string>& format_id, double& before,
                         double& share) const {
  before = 0;
  share = 1;
  auto found =
      std::find_if(selected_.begin(), selected_.end(),
                   [&](const engine::SelectedStream& s) { return s.format_id == format_id; });
  // With a single stream, or a format that was not selected, the stream takes the entry's whole
  // share.
  if (selected_.size() < 2 || found == selected_.end()) {
    return;
  }
  const bool sized =
      std::all_of(selected_.begin(), selected_.end(),
                  [](const engine::SelectedStream& s) { return s.size && *s.size > 0; });
  auto weight = [&](const engine::SelectedStream& s) { return sized ? *s.size : 1.0; };
  double total = 0;
  for (const engine::SelectedStream& s : selected_) {
    total += weight(s);
  }
  for (auto at = selected_.begin(); at != found; ++at) {
    before += weight(*at) / total;
  }
  share = weight(*found) / total;
}

std::string Meter::entry_prefix() const {
  if (!entry_index_ || !entry_count_ || *entry_count_ < 2) {
    return "";
  }
  return "Entry " + std::to_string(*entry_index_) + " of " + std::to_string(*entry_count_) + "   ";
}

Reading Meter::step(Phase phase, std::string text) const {
  return Reading{phase, determinate_ ? std::optional<double>(best_) : std::nullopt,
                 entry_prefix() + text};
}

Reading Meter::converting_to_mp4(std::optional<double> done) const {
  std::string text = CONVERTING_TO_MP4;
  // Adding 0.5 before the cast rounds to the nearest percent: 0.456 shows as 46%.
  if (done) {
    text += "   " + std::to_string(static_cast<int>(std::clamp(*done, 0.0, 1.0) * 100 + 0.5)) + "%";
  }
  return step(Phase::converting_to_mp4, text);
}

std::optional<Reading> Meter::take(const engine::ProgressReport& report, Clock::time_point now) {
  if (report.status == "selected") {
    selected_ = report.streams;
    live_ = report.live;
    if (!live_) {
      return std::nullopt;
    }
    recording_since_ = now;
    recorded_ = {};
    return recording(now, 0, "");
  }
  // Done before the step and transfer branches, so their lines carry the right entry. A report
  // without these fields leaves the last known entry in place.
  if (report.entry_index && report.entry_count && *report.entry_count > 0) {
    entry_index_ = report.entry_index;
    entry_count_ = report.entry_count;
  }
  if (report.step) {
    if (report.status != "started" || *report.step == "MoveFiles") {
      return std::nullopt;
    }
    if (*report.step == "Merger") {
      return step(Phase::merging, MERGING);
    }
    if (*report.step == "ExtractAudio") {
      return step(Phase::converting, CONVERTING);
    }
    return step(Phase::finishing, FINISHING);
  }
  if (report.status != "downloading" && report.status != "finished") {
    return std::nullopt;
  }
  const Stream stream{report.entry_index, report.format_id};
  // The entry is part of the comparison, because two entries may use the same format. On a change
  // the old stream's bytes move to done_bytes_, so the run's total, and the speed taken from it,
  // carry on without a drop.
  if (stream_ != stream) {
    done_bytes_ += stream_bytes_;
    stream_bytes_ = 0;
    stream_ = stream;
  }
  // A report with a lower count or none, as a "finished" one may be, does not take bytes back.
  stream_bytes_ = std::max(stream_bytes_, report.downloaded_bytes.value_or(0));
  const double run_bytes = done_bytes_ + stream_bytes_;
  const std::string speed_shown = speed_text(speed(run_bytes, now));
  // A transfer report can itself turn the run live; the clock then starts at that report. Live
  // runs return here and never reach the bar.
  if (report.live || live_) {
    if (!live_) {
      live_ = true;
      recording_since_ = now;
    }
    return recording(now, run_bytes, speed_shown);
  }
  const std::optional<double> fraction = stream_fraction(report);
  if (fraction) {
    double entry_before = 0, entry_share = 1;
    if (entry_index_ && entry_count_ && *entry_index_ >= 1 && *entry_index_ <= *entry_count_) {
      entry_before = static_cast<double>(*entry_index_ - 1) / *entry_count_;
      entry_share = 1.0 / *entry_count_;
    }
    double stream_before = 0, stream_share_ = 1;
    stream_share(report.format_id, stream_before, stream_share_);
    // Nests the stream's share in the entry's. In entry 2 of 4, halfway through the second of two
    // equal streams: 100 * (0.25 + 0.25 * (0.5 + 0.5 * 0.5)) = 43.75.
    const double percent =
        100 * (entry_before + entry_share * (stream_before + stream_share_ * *fraction));
    best_ = std::max(best_, percent);
    determinate_ = true;
  }
  if (!fraction) {
    // The size is unknown: the bytes so far say how far it is.
    return Reading{Phase::transfer, determinate_ ? std::optional<double>(best_) : std::nullopt,
                   entry_prefix() + byte_text(run_bytes) + "   " + speed_shown};
  }
  return Reading{Phase::transfer, best_, entry_prefix() + percentage_line(best_, speed_shown)};
}

std::optional<Reading> Pacer::offer(Reading reading, bool at_once, Meter::Clock::time_point now) {
  // The first reading always shows, so shown_at_ is set whenever something is held; due relies on
  // this when it reads shown_at_ without a test.
  if (at_once || !shown_at_ || reading.phase != shown_phase_ || now - *shown_at_ >= SHOW_EVERY) {
    // A reading held from earlier is older than the one shown now, and would turn the display back
    // if due released it later.
    held_.reset();
    shown_at_ = now;
    shown_phase_ = reading.phase;
    return reading;
  }
  held_ = std::move(reading);
  return std::nullopt;
}

std::optional<Reading> Pacer::due(Meter::Clock::time_point now) {
  if (!held_ || now - *shown_at_ < SHOW_EVERY) {
    return std::nullopt;
  }
  // shown_phase_ needs no update: offer holds back only readings of the phase already shown.
  shown_at_ = now;
  return std::exchange(held_, std::nullopt);
}

}  // namespace download
