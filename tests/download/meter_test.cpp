// What the bar and the status line make of the engine's reports, read with
// the engine's own parser from lines as the engines print them.
#include "download/meter.h"

#include <gtest/gtest.h>

#include "engine/answers.h"

using download::Meter;
using download::Phase;
using download::Reading;
using namespace std::chrono_literals;

namespace {

// Pairs a fresh meter with one fixed origin, so that tests place each report at an exact offset
// from it and measured speeds and elapsed times come out the same on any machine, with no
// sleeping.
struct Feed {
  Meter meter;
  Meter::Clock::time_point start = Meter::Clock::now();

  // The reading after `line`, which came `at` after the start.
  std::optional<Reading> take(const std::string& line, std::chrono::milliseconds at = 0ms) {
    // A line the parser refuses fails the test here, and the empty result that follows keeps the
    // failure from becoming a dereference of nothing. A report that parses can still give no
    // reading, so callers check the returned value as well.
    std::optional<engine::ProgressReport> report = engine::parse_report(line);
    EXPECT_TRUE(report) << line;
    return report ? meter.take(*report, start + at) : std::nullopt;
  }
};

// `progress` is a bare list of JSON members spliced in after the status, without braces and not
// empty, since the comma before it would otherwise make the line invalid JSON. `info` is a whole
// object.
std::string transfer(const std::string& progress, const std::string& info = "{}") {
  return R"({"progress": {"status": "downloading", )" + progress + R"(}, "info": )" + info + "}";
}

// Carries no byte counts: the meter has to take the stream's full share from the status alone, as
// when the sized video goes from 37.5 to 75.
std::string finished(const std::string& info) {
  return R"({"progress": {"status": "finished"}, "info": )" + info + "}";
}

}  // namespace

// Each case first feeds the selection, which sets the weights, and then the steps in order,
// because what a step may show depends on the highest percentage before it.
TEST(Meter, OneBarOverTheStreamsWeightedBySizeThatNeverGoesBack) {
  struct Step {
    std::string line;
    double percent;
  };
  // The ids tie a report to its entry in the selection. Without them the meter could not tell
  // which stream's share the bytes belong to.
  const std::string video = R"({"format_id": "v"})";
  const std::string audio = R"({"format_id": "a"})";
  struct Case {
    const char* what;
    std::string selected;
    std::vector<Step> steps;
  };
  // The sized case weighs video at 3000 of 4000 bytes: half of it gives 37.5, and half the sound
  // gives 75 + 12.5 = 87.5. With one size missing both streams weigh 50, so a quarter of the sound
  // gives 50 + 12.5 = 62.5. For a list, half of entry 3 of 4 gives (2 + 0.5) / 4 = 62.5; the later
  // 10 of 100 bytes would give 52.5 and is held.
  const std::vector<Case> cases{
      {"sized: video three quarters, sound one",
       R"({"selected": [{"format_id": "v", "filesize": 3000}, {"format_id": "a", "filesize_approx": 1000}]})",
       {{transfer(R"("downloaded_bytes": 1500, "total_bytes": 3000)", video), 37.5},
        {finished(video), 75},
        {transfer(R"("downloaded_bytes": 0, "total_bytes": 1000)", audio), 75},
        {transfer(R"("downloaded_bytes": 500, "total_bytes": 1000)", audio), 87.5},
        {finished(audio), 100}}},
      {"a size unknown: equal halves",
       R"({"selected": [{"format_id": "v", "filesize": 3000}, {"format_id": "a"}]})",
       {{transfer(R"("downloaded_bytes": 1500, "total_bytes": 3000)", video), 25},
        {transfer(R"("downloaded_bytes": 250, "total_bytes": 1000)", audio), 62.5}}},
      // The current engine's estimate from fragments runs back and ends
      // low (as on the DASH page: 33.4, 26.3, 25.6, then 75.7 at the end);
      // the fragments' count does not.
      {"fragments",
       R"({"selected": []})",
       {{transfer(
             R"("downloaded_bytes": 835, "total_bytes_estimate": 3340.0, "fragment_index": 0, "fragment_count": 4, "_percent_str": " 25.0%")"),
         0},
        {transfer(
             R"("downloaded_bytes": 16195, "total_bytes_estimate": 48504.0, "fragment_index": 1, "fragment_count": 4, "_percent_str": " 33.4%")"),
         25},
        {transfer(
             R"("downloaded_bytes": 17084, "total_bytes_estimate": 66666.0, "fragment_index": 2, "fragment_count": 4, "_percent_str": " 25.6%")"),
         50},
        {transfer(
             R"("downloaded_bytes": 28128, "total_bytes_estimate": 37173.0, "fragment_index": 4, "fragment_count": 4, "_percent_str": " 75.7%")"),
         100}}},
      {"entries of a list",
       R"({"selected": {}})",
       {{transfer(R"("downloaded_bytes": 50, "total_bytes": 100)",
                  R"({"playlist_index": 1, "n_entries": 4})"),
         12.5},
        {transfer(R"("downloaded_bytes": 50, "total_bytes": 100)",
                  R"({"playlist_index": 3, "n_entries": 4})"),
         62.5},
        // An estimate that falls back is held at what was shown.
        {transfer(R"("downloaded_bytes": 10, "total_bytes_estimate": 100)",
                  R"({"playlist_index": 3, "n_entries": 4})"),
         62.5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new meter for each case, since the bar does not go back: one that had reached 100 would
    // hold the next case there.
    Feed feed;
    // The selection prepares the meter but is nothing to show yet, so no reading comes of it.
    EXPECT_EQ(feed.take(c.selected), std::nullopt);
    for (const Step& step : c.steps) {
      std::optional<Reading> reading = feed.take(step.line);
      ASSERT_TRUE(reading) << step.line;
      // Two separate checks, since a reading can exist without a percentage, as it does for a
      // transfer of unknown size.
      ASSERT_TRUE(reading->percent) << step.line;
      EXPECT_DOUBLE_EQ(*reading->percent, step.percent) << step.line;
      EXPECT_EQ(reading->phase, Phase::transfer);
    }
  }
}

// The percentage is that of the whole list: entry 2 of 3 begins at 1/3, is at 1.5/3 = 50.0 when
// half done, and at 1.625/3 = 54.2 with 2621440 of 4194304 bytes.
TEST(Meter, TheLineSaysTheEntryThePercentageAndAMeasuredSpeed) {
  Feed feed;
  const std::string entry = R"({"playlist_index": 2, "n_entries": 3})";
  // The engine's own speed ("0.00B/s" at the start of fragments, one
  // thread's with fragments in parallel) is not shown.
  std::optional<Reading> first = feed.take(
      transfer(R"("downloaded_bytes": 0, "total_bytes": 4194304, "_speed_str": "0.00B/s")", entry));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text, "Entry 2 of 3   33.3%   speed unknown");
  // The second sample makes a speed possible: 2097152 bytes over one second are 2.00MiB/s. The
  // first report had nothing to be measured against.
  std::optional<Reading> later =
      feed.take(transfer(R"("downloaded_bytes": 2097152, "total_bytes": 4194304)", entry), 1000ms);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->text, "Entry 2 of 3   50.0%   2.00MiB/s");
  // After a pause the held time counts in no speed.
  feed.meter.hold_changed(true, feed.start + 1000ms);
  // The hold lasts 8 seconds. Measuring starts anew after it, so the first report says the speed
  // is unknown, and the next 524288 bytes in half a second read as 1.00MiB/s. With the held time
  // counted, the same bytes would be spread over 8.5 seconds.
  feed.meter.hold_changed(false, feed.start + 9000ms);
  std::optional<Reading> resumed =
      feed.take(transfer(R"("downloaded_bytes": 2097152, "total_bytes": 4194304)", entry), 9000ms);
  ASSERT_TRUE(resumed);
  EXPECT_EQ(resumed->text, "Entry 2 of 3   50.0%   speed unknown");
  std::optional<Reading> on =
      feed.take(transfer(R"("downloaded_bytes": 2621440, "total_bytes": 4194304)", entry), 9500ms);
  ASSERT_TRUE(on);
  EXPECT_EQ(on->text, "Entry 2 of 3   54.2%   1.00MiB/s");
}

TEST(Meter, AnUnknownSizeShowsTheBytesAndALiveStreamThatItRecords) {
  Feed feed;
  // With no total the percentage is absent and not 0, so that an unknown share can be told from a
  // transfer that has just begun.
  std::optional<Reading> unsized = feed.take(transfer(R"("downloaded_bytes": 1572864)"));
  ASSERT_TRUE(unsized);
  EXPECT_EQ(unsized->phase, Phase::transfer);
  EXPECT_EQ(unsized->percent, std::nullopt);
  EXPECT_EQ(unsized->text, "1.50MiB   speed unknown");
  unsized = feed.take(transfer(R"("downloaded_bytes": 2097152)"), 500ms);
  ASSERT_TRUE(unsized);
  EXPECT_EQ(unsized->text, "2.00MiB   1.00MiB/s");

  Feed live;
  // The estimate and the fragment count would both put this at 50 percent, but the live flag comes
  // first: the end of a live stream is not known, so no percentage is given.
  std::optional<Reading> recording = live.take(transfer(
      R"("downloaded_bytes": 10240, "total_bytes_estimate": 20480, "fragment_index": 1, "fragment_count": 2)",
      R"({"is_live": true})"));
  ASSERT_TRUE(recording);
  EXPECT_EQ(recording->phase, Phase::recording);
  EXPECT_EQ(recording->percent, std::nullopt);
  EXPECT_EQ(recording->text, "Recording   0:00   10.00KiB   speed unknown");

  // The current engine records a live stream with ffmpeg and reports
  // nothing: the line says for how long it has recorded, the time held not
  // counted.
  Feed quiet;
  // Here the selection line itself gives a reading, unlike the one of an ordinary download,
  // because no transfer report may follow to start the line.
  std::optional<Reading> begun = quiet.take(R"({"selected": [], "live": "True"})");
  ASSERT_TRUE(begun);
  EXPECT_EQ(begun->phase, Phase::recording);
  EXPECT_EQ(begun->text, "Recording   0:00");
  EXPECT_EQ(quiet.meter.tick(quiet.start + 500ms), std::nullopt);  // said a moment ago
  std::optional<Reading> later = quiet.meter.tick(quiet.start + 65s);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->text, "Recording   1:05");
  EXPECT_EQ(later->percent, std::nullopt);
  quiet.meter.hold_changed(true, quiet.start + 70s);
  EXPECT_EQ(quiet.meter.tick(quiet.start + 100s), std::nullopt);  // held
  quiet.meter.hold_changed(false, quiet.start + 130s);
  // Held from 70s to 130s, so 132 - 60 = 72 seconds have been recorded, which reads 1:12.
  later = quiet.meter.tick(quiet.start + 132s);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->text, "Recording   1:12");
  // Nothing ticks for a download that is not live.
  Feed plain;
  // The flag arrives as text, so its presence is not enough: "False" must leave the meter without
  // a recording to tick for.
  EXPECT_EQ(plain.take(R"({"selected": [], "live": "False"})"), std::nullopt);
  EXPECT_EQ(plain.meter.tick(plain.start + 5s), std::nullopt);
}

TEST(Meter, TheStepsAfterTheTransferNameThePhaseAndKeepTheBar) {
  Feed feed;
  // Brings the bar to 100 before the steps. The same feed then serves the whole test, which is how
  // the percentage is seen to be kept from step to step.
  ASSERT_TRUE(feed.take(finished("{}")));
  struct Case {
    const char* step;
    const char* status;
    std::optional<Phase> phase;  // none: nothing is shown
    const char* text;
  };
  // A step shows when it starts. Its end shows nothing, and neither does a step like MoveFiles,
  // for which the meter has no wording.
  const std::vector<Case> cases{
      {"Merger", "started", Phase::merging, "Merging video and sound\u2026"},
      {"ExtractAudio", "started", Phase::converting, "Converting to MP3\u2026"},
      {"FixupM3u8", "started", Phase::finishing, "Finishing the file\u2026"},
      {"ExtractAudio", "finished", std::nullopt, ""},
      {"MoveFiles", "started", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    std::optional<Reading> reading =
        feed.take(std::string(R"({"progress": {"status": ")") + c.status +
                  R"(", "postprocessor": ")" + c.step + R"("}, "info": {}})");
    ASSERT_EQ(reading.has_value(), c.phase.has_value()) << c.step << " " << c.status;
    if (reading) {
      EXPECT_EQ(reading->phase, *c.phase) << c.step;
      EXPECT_EQ(reading->percent, 100.0) << c.step;
      EXPECT_EQ(reading->text, c.text) << c.step;
    }
  }
  // The program's own step after the engine's, with its share done where known.
  for (auto [done, text] :
       {std::pair<std::optional<double>, const char*>{std::nullopt, "Converting to MP4\u2026"},
        {0.42, "Converting to MP4\u2026   42%"},
        {1.0, "Converting to MP4\u2026   100%"}}) {
    // Returns a reading outright, not an optional one. The share done goes into the text alone,
    // 0.42 as 42%, while the bar stays full.
    const Reading reading = feed.meter.converting_to_mp4(done);
    EXPECT_EQ(reading.phase, Phase::converting_to_mp4);
    EXPECT_EQ(reading.percent, 100.0);
    EXPECT_EQ(reading.text, text);
  }
}

TEST(Meter, PauseAndResumeSayWhatIsHeld) {
  struct Case {
    Phase phase;
    const char* paused;
    const char* resumed;
  };
  // Starting and transfer have no name of their own in either text, and recording is named only
  // while paused. The later steps return to the very line they showed before the pause.
  const std::vector<Case> cases{
      {Phase::starting, "Paused", "Resumed"},
      {Phase::transfer, "Paused", "Resumed"},
      {Phase::recording, "Paused: recording", "Resumed"},
      {Phase::merging, "Paused: merging video and sound", "Merging video and sound\u2026"},
      {Phase::converting, "Paused: converting to MP3", "Converting to MP3\u2026"},
      {Phase::converting_to_mp4, "Paused: converting to MP4", "Converting to MP4\u2026"},
      {Phase::finishing, "Paused: finishing the file", "Finishing the file\u2026"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(download::paused_text(c.phase), c.paused);
    EXPECT_EQ(download::resumed_text(c.phase), c.resumed);
  }
}

// A report with the engine's percentage text only, as fake engines write.
TEST(Meter, APercentageTextAloneIsReadAndKeptWithinTheBar) {
  struct Case {
    // The bare progress object, without the "progress" and "info" wrapper that the helpers above
    // write; the parser accepts both forms.
    const char* report;
    std::optional<double> percent;
    const char* text;
  };
  // Percent signs are dropped wherever they stand, so "1%2.5%" reads as 12.5. Text without a
  // number counts as 0, while a missing text leaves no percentage and falls back to the byte
  // count. Values outside the bar are clamped to 0 or 100. The percentage keeps its decimals; the
  // line rounds to one.
  const std::vector<Case> cases{
      {R"({"status": "downloading", "_percent_str": " 45.3%", "_speed_str": "  1.0MiB/s "})", 45.3,
       "45.3%   speed unknown"},
      {R"({"status": "downloading", "_percent_str": "33.333%"})", 33.333, "33.3%   speed unknown"},
      {R"({"status": "downloading", "_percent_str": "1%2.5%"})", 12.5, "12.5%   speed unknown"},
      {R"({"status": "downloading", "_percent_str": "abc%"})", 0, "0.0%   speed unknown"},
      {R"({"status": "downloading", "_percent_str": "150%"})", 100, "100.0%   speed unknown"},
      {R"({"status": "downloading", "_percent_str": "-5%"})", 0, "0.0%   speed unknown"},
      {R"({"status": "downloading"})", std::nullopt, "0.00B   speed unknown"},
  };
  for (const Case& c : cases) {
    // With one meter for all cases, 33.333 would be held at the 45.3 before it.
    Feed feed;
    std::optional<Reading> reading = feed.take(c.report);
    ASSERT_TRUE(reading) << c.report;
    EXPECT_EQ(reading->percent, c.percent) << c.report;
    EXPECT_EQ(reading->text, c.text) << c.report;
  }
  Feed other;
  EXPECT_EQ(other.take(R"({"status": "error"})"), std::nullopt);
  // The status is matched with its case, so a capital letter makes it no transfer, even with a
  // readable percentage.
  EXPECT_EQ(other.take(R"({"status": "Downloading", "_percent_str": "50%"})"), std::nullopt);
}

TEST(Meter, BytesReadAsTheEngineWritesThem) {
  EXPECT_EQ(download::byte_text(0), "0.00B");
  // The unit changes at 1024, not at 1000, so 1023 still reads in bytes.
  EXPECT_EQ(download::byte_text(1023), "1023.00B");
  EXPECT_EQ(download::byte_text(1536), "1.50KiB");
  EXPECT_EQ(download::byte_text(135.55 * 1024 * 1024), "135.55MiB");
  // The leading 3.0 makes the whole product floating point; in plain int it would overflow.
  EXPECT_EQ(download::byte_text(3.0 * 1024 * 1024 * 1024 * 1024), "3.00TiB");
}

// Reports that come closer together than the pacing show the latest of
// them once it is due; a new phase and a transfer's end show at once.
TEST(Pacer, ShowsAtMostEveryIntervalButANewPhaseOrAnEndAtOnce) {
  using download::Pacer;
  const Meter::Clock::time_point start = Meter::Clock::now();
  const auto at = [&](std::chrono::milliseconds after) { return start + after; };
  // Hides the file's function of the same name within this test and builds a reading directly,
  // since the pacer takes readings and not the engine's lines.
  const auto transfer = [](double percent) {
    return Reading{Phase::transfer, percent, std::to_string(percent)};
  };
  Pacer pacer;
  EXPECT_FALSE(pacer.due(at(0ms)));
  // Nothing has been shown before, so the first reading passes at once and starts the interval.
  // The flag after the reading marks the end of a transfer.
  ASSERT_TRUE(pacer.offer(transfer(1), false, at(0ms)));
  EXPECT_FALSE(pacer.offer(transfer(2), false, at(10ms)));
  EXPECT_FALSE(pacer.offer(transfer(3), false, at(20ms)));
  EXPECT_FALSE(pacer.due(at(99ms)));
  // The interval runs from the last reading shown, at 0ms, and not from the last one offered, at
  // 20ms: 99ms is too early and 100ms is due.
  std::optional<Reading> held = pacer.due(at(100ms));
  ASSERT_TRUE(held);
  EXPECT_EQ(held->percent, 3);         // the latest, the others dropped
  EXPECT_FALSE(pacer.due(at(140ms)));  // nothing is held now
  // Held, as only 50ms have passed since the reading shown at 100ms. It is still waiting when the
  // new phase comes and discards it.
  EXPECT_FALSE(pacer.offer(transfer(4), false, at(150ms)));
  std::optional<Reading> merging =
      pacer.offer(Reading{Phase::merging, 4, "Merging"}, false, at(160ms));
  ASSERT_TRUE(merging);
  EXPECT_EQ(merging->phase, Phase::merging);
  EXPECT_FALSE(pacer.due(at(300ms)));  // what the new phase replaced is gone
  // The same phase again is paced like any other reading: 150ms after the one at 160ms it passes,
  // and 10ms later the next is held.
  EXPECT_TRUE(pacer.offer(Reading{Phase::merging, 4, "Merging"}, false, at(310ms)));
  EXPECT_FALSE(pacer.offer(Reading{Phase::merging, 4, "Merging"}, false, at(320ms)));
  std::optional<Reading> end = pacer.offer(transfer(100), true, at(330ms));
  ASSERT_TRUE(end);
  EXPECT_EQ(end->percent, 100);
  EXPECT_FALSE(pacer.due(at(600ms)));  // nor is what the end replaced
}
