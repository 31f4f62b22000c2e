/*
 * Checks how the engine's printed lines are turned into values and its standard error into one
 * message. Each kind of line has its own reader, which gives an empty optional for a line of
 * another kind, so a caller can offer a line to one reader after another; parse_record differs and
 * throws when it finds no record. Fields inside an accepted line are optional, and one of the
 * wrong type reads as absent. Standard error is first freed of step reports or warnings, and
 * error_text then picks the cause from what is left.
 */
#include "engine/answers.h"

#include <gtest/gtest.h>

using engine::ProgressReport;
using platform::ExitStatus;
using Text = std::optional<std::string>;

TEST(Answers, ReadProgressReportsFromJsonLinesAndNothingElse) {
  struct Case {
    std::string line;
    std::optional<ProgressReport> expected;
  };
  // A JSON object is accepted whatever it holds: unknown keys are passed over, and a null, a
  // number or a list where text is meant leaves that field empty. Any other line gives no report,
  // be it plain text, an array, a bare string, a cut-off object, invalid UTF-8 or a NUL. The
  // length 14 is given because the literal would otherwise end at its NUL.
  const std::vector<Case> cases{
      {R"({"status": "downloading", "_percent_str": " 45.3%", "_speed_str": "  1.21MiB/s", "eta": 3})",
       ProgressReport{"downloading", " 45.3%", "  1.21MiB/s"}},
      {R"({"status": "finished", "downloaded_bytes": 45677})",
       ProgressReport{"finished", std::nullopt, std::nullopt}},
      {R"({"_percent_str": "5%"})", ProgressReport{std::nullopt, "5%", std::nullopt}},
      {R"({"status": null, "_percent_str": 45.3, "_speed_str": ["x"]})",
       ProgressReport{std::nullopt, std::nullopt, std::nullopt}},
      {R"({"status": "downloading", "_speed_str": "caf\u00e9 \ud83d\ude00"})",
       ProgressReport{"downloading", std::nullopt, "café 😀"}},
      {"", std::nullopt},
      {"[download] 45.3% of 10MiB", std::nullopt},
      {"[1, 2, 3]", std::nullopt},
      {"\"downloading\"", std::nullopt},
      {"{\"status\": \"downloading\"", std::nullopt},
      {"{\"status\": \"\xff\xfe bad utf-8\"}", std::nullopt},
      {std::string("{\"status\"\0: 1}", 14), std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<ProgressReport> got = engine::parse_report(c.line);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.line;
    // Past the assertion both sides are present or both are absent, so testing one is enough to
    // read the two.
    if (got) {
      EXPECT_EQ(got->status, c.expected->status) << c.line;
      EXPECT_EQ(got->percent, c.expected->percent) << c.line;
      EXPECT_EQ(got->speed, c.expected->speed) << c.line;
    }
  }
}

// The download pass prints the engine's progress beside the media's fields,
// and the streams it selected before each download.
TEST(Answers, ReadTheProgressNumbersTheMediaInHandAndTheSelectedStreams) {
  // In this form the report lies under "progress" and the media's fields under "info". The list
  // position comes from playlist_index and n_entries, and format_id stays text even when it looks
  // like a number.
  std::optional<ProgressReport> fragment = engine::parse_report(
      R"({"progress": {"status": "downloading", "downloaded_bytes": 8003,)"
      R"( "total_bytes_estimate": 34168.0, "fragment_index": 1, "fragment_count": 4,)"
      R"( "_percent_str": " 23.4%"}, "info": {"format_id": "0", "playlist_index": 2,)"
      R"( "n_entries": 3, "is_live": false}})");
  ASSERT_TRUE(fragment);
  EXPECT_EQ(fragment->status, Text("downloading"));
  EXPECT_EQ(fragment->percent, Text(" 23.4%"));
  EXPECT_EQ(fragment->downloaded_bytes, 8003.0);
  // The estimate doesn't fill in for the missing exact size, so a caller can tell which of the two
  // it has.
  EXPECT_EQ(fragment->total_bytes, std::nullopt);
  EXPECT_EQ(fragment->total_bytes_estimate, 34168.0);
  EXPECT_EQ(fragment->fragment_index, 1);
  EXPECT_EQ(fragment->fragment_count, 4);
  EXPECT_EQ(fragment->format_id, Text("0"));
  EXPECT_EQ(fragment->entry_index, 2);
  EXPECT_EQ(fragment->entry_count, 3);
  EXPECT_FALSE(fragment->live);
  EXPECT_EQ(fragment->step, std::nullopt);

  std::optional<ProgressReport> step = engine::parse_report(
      R"({"progress": {"status": "started", "postprocessor": "Merger"}, "info": {"is_live": true}})");
  ASSERT_TRUE(step);
  EXPECT_EQ(step->status, Text("started"));
  // The postprocessor's name lands in step. The download report above leaves step empty, which is
  // how the two kinds of report are told apart when both have a status.
  EXPECT_EQ(step->step, Text("Merger"));
  EXPECT_TRUE(step->live);

  // Numbers that are not numbers, or no whole number where one is meant.
  std::optional<ProgressReport> odd = engine::parse_report(
      R"({"progress": {"status": "downloading", "downloaded_bytes": "12", "fragment_index": 1.5,)"
      R"( "fragment_count": 1e300}, "info": {"playlist_index": null, "is_live": "yes"}})");
  ASSERT_TRUE(odd);
  // The text "12" is not converted to a number.
  EXPECT_EQ(odd->downloaded_bytes, std::nullopt);
  EXPECT_EQ(odd->fragment_index, std::nullopt);
  // 1e300 is a whole number but far beyond an int, where a plain conversion would be undefined, so
  // it reads as absent, as 1.5 does above.
  EXPECT_EQ(odd->fragment_count, std::nullopt);
  EXPECT_EQ(odd->entry_index, std::nullopt);
  // Only a JSON true makes a report live; the text "yes" does not.
  EXPECT_FALSE(odd->live);

  std::optional<ProgressReport> selected = engine::parse_report(
      R"({"selected": [{"format_id": "137", "filesize": 1000}, {"format_id": "140",)"
      R"( "filesize_approx": 250.5}, {"format_id": "x"}, 7]})");
  ASSERT_TRUE(selected);
  // The line has no status of its own; the reader sets "selected" so that callers can treat it
  // like other reports.
  EXPECT_EQ(selected->status, Text("selected"));
  // Four elements give three streams: the 7 is no object and is skipped, while the stream without
  // a size is kept with its size empty.
  ASSERT_EQ(selected->streams.size(), 3u);
  EXPECT_EQ(selected->streams[0].format_id, "137");
  EXPECT_EQ(selected->streams[0].size, 1000.0);
  // filesize_approx stands in when filesize is absent.
  EXPECT_EQ(selected->streams[1].size, 250.5);
  EXPECT_EQ(selected->streams[2].size, std::nullopt);
  // A single format selects no list of streams: the old engine prints {}.
  for (const char* line : {R"({"selected": {}})", R"({"selected": []})"}) {
    std::optional<ProgressReport> single = engine::parse_report(line);
    ASSERT_TRUE(single) << line;
    EXPECT_EQ(single->status, Text("selected"));
    EXPECT_TRUE(single->streams.empty());
  }
}

// The old engine writes the steps' reports to standard error with no line
// feed after them, so the error that follows shares their line.
TEST(Answers, TheStepReportsAreNoPartOfTheErrorText) {
  const std::string step =
      R"({"progress": {"status": "started", "postprocessor": "ExtractAudio"}})";
  // The mark 1E ends each step report in place of a line feed. The literal is split before ERROR
  // because E is a hexadecimal digit and "\x1eE" would be read as one longer escape.
  const std::string tail = "WARNING: kept\n" + step + "\x1e" + step +
                           "\x1e"
                           "ERROR: Postprocessing: disk full\n";
  // Both reports go with their marks, and the line feed before them stays. That puts ERROR back at
  // the start of a line, the only place where error_text looks for it.
  EXPECT_EQ(engine::without_step_reports(tail, '\x1e'),
            "WARNING: kept\nERROR: Postprocessing: disk full\n");
  EXPECT_EQ(engine::error_text(engine::without_step_reports(tail, '\x1e'),
                               ExitStatus{ExitStatus::How::exited, 1}),
            "Postprocessing: disk full");
}

TEST(Answers, ReadTheMediaRecordWithEveryFieldOptional) {
  engine::MediaRecord full = engine::parse_record(
      R"({"id": "x", "title": "A [title] $x", "uploader": "Someone", "duration": 212.5, )"
      R"("thumbnail": "https://i.example.com/t.webp", "ext": "mp4"})");
  EXPECT_EQ(full.title, Text("A [title] $x"));
  EXPECT_EQ(full.uploader, Text("Someone"));
  EXPECT_EQ(full.duration, std::optional<double>(212.5));
  EXPECT_EQ(full.thumbnail, Text("https://i.example.com/t.webp"));

  engine::MediaRecord empty =
      engine::parse_record(R"({"title": "", "uploader": null, "duration": "3"})");
  // An empty title is present and empty, unlike the null uploader, which is absent. The duration
  // "3" is text and is not converted.
  EXPECT_EQ(empty.title, Text(""));
  EXPECT_EQ(empty.uploader, std::nullopt);
  EXPECT_EQ(empty.duration, std::nullopt);
  EXPECT_EQ(empty.thumbnail, std::nullopt);

  // A whole number is accepted for the duration as well as a fraction.
  EXPECT_EQ(engine::parse_record(R"({"duration": 60})").duration, std::optional<double>(60));

  // "null" and "[]" are valid JSON but no object, so they fail like broken text. An object with no
  // known field would instead give an empty record.
  for (const char* nothing : {"", "null", "[]", "not json", "{\"title\": ", "\n\n[1]\n"}) {
    EXPECT_THROW(engine::parse_record(nothing), engine::EngineError) << nothing;
  }
}

TEST(Answers, AListsRecordIsItsOwnLineNotThatOfAnEntry) {
  struct Case {
    std::string answer;
    Text title;
  };
  // A playlist line wins over the other objects, and the last one wins among several. Without a
  // playlist line the first object counts, so "After noise" is taken and "Second object" is not.
  // The checks after the loop use the first two rows by position, so those have to stay in front.
  const std::vector<Case> cases{
      {"{\"title\": \"One video\", \"duration\": 3}\n", "One video"},
      {"{\"_type\": \"url\", \"title\": \"First\"}\n{\"_type\": \"url\", \"title\": \"Second\"}\n"
       "{\"_type\": \"playlist\", \"title\": \"The List\"}\n",
       "The List"},
      // A list within a list ends after its entries; the outer one ends last.
      {"{\"_type\": \"playlist\", \"title\": \"Inner\"}\n{\"_type\": \"playlist\", \"title\": "
       "\"Outer\"}",
       "Outer"},
      {"noise\n{\"title\": \"After noise\"}\n{\"title\": \"Second object\"}\n", "After noise"},
      {"{\"_type\": \"playlist\"}\n", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine::parse_record(c.answer).title, c.title) << c.answer;
  }
  using Titles = std::vector<std::string>;
  EXPECT_EQ(engine::parse_record(cases[0].answer).entry_titles, Titles{});
  EXPECT_EQ(engine::parse_record(cases[1].answer).entry_titles, (Titles{"First", "Second"}));
  // An entry without a title still adds an empty text. Leaving it out would shift the later
  // titles, and unsaved_entries finds a title by its entry's position.
  EXPECT_EQ(engine::parse_record("{\"_type\": \"url\"}\n{\"_type\": \"url\", \"title\": \"B\"}\n"
                                 "{\"_type\": \"playlist\", \"title\": \"L\"}")
                .entry_titles,
            (Titles{"", "B"}));
}

TEST(Answers, WhatTheDownloadFoundIsTheVideoOrElseItsList) {
  using Text = std::optional<std::string>;
  struct Case {
    const char* line;
    Text title;
    Text uploader;
    std::optional<double> duration;
  };
  // A playlist_title takes the place of the entry's own title, so the first entry of a list shows
  // as "The Feed". It has to be text: the 7 is passed over and "Clip" stays. An empty object still
  // gives a record, with nothing in it.
  for (const Case& c : std::vector<Case>{
           {R"(found-media {"title": "Clip", "uploader": "Up", "duration": 212})", "Clip", "Up",
            212.0},
           {R"(found-media {"title": "First Entry", "playlist_title": "The Feed"})", "The Feed",
            std::nullopt, std::nullopt},
           {R"(found-media {"title": "Clip", "playlist_title": 7, "duration": "long"})", "Clip",
            std::nullopt, std::nullopt},
           {"found-media {}", std::nullopt, std::nullopt, std::nullopt},
       }) {
    std::optional<engine::MediaRecord> record = engine::parse_found(c.line);
    ASSERT_TRUE(record) << c.line;
    EXPECT_EQ(record->title, c.title) << c.line;
    EXPECT_EQ(record->uploader, c.uploader) << c.line;
    EXPECT_EQ(record->duration, c.duration) << c.line;
  }
  // The prefix has to open the line and be followed by an object. A leading space, a missing
  // prefix or invalid UTF-8 gives no record.
  for (const char* other :
       {"", "found-media", "found-media [1]", "found-media {\"title\": \"\xff\"}",
        R"({"title": "Clip"})", R"( found-media {"title": "Clip"})"}) {
    EXPECT_FALSE(engine::parse_found(other)) << other;
  }
}

// Only the warnings that change what the user gets are told; none of them
// is ever taken for the reason of a failure.
TEST(Answers, WarningsThatChangeWhatTheUserGetsAreToldAndOnlyThose) {
  using Text = std::optional<std::string>;
  // The told text loses its "WARNING: " and the space and carriage return at its end. The prefix
  // has to open the line, so the same words after a space, after ERROR or with no prefix are not
  // told.
  const std::vector<std::pair<std::string, Text>> cases{
      {"WARNING: [youtube] No supported JavaScript runtime could be found. Only deno is enabled "
       "by default",
       "[youtube] No supported JavaScript runtime could be found. Only deno is enabled by default"},
      {"WARNING: [youtube] abc: n challenge solving failed: Some formats may be missing. \r",
       "[youtube] abc: n challenge solving failed: Some formats may be missing."},
      {"WARNING: [youtube] abc: Signature extraction failed: Some formats may be missing",
       "[youtube] abc: Signature extraction failed: Some formats may be missing"},
      {"WARNING: [youtube] abc: Some web client https formats have been skipped as they are "
       "missing a url.",
       "[youtube] abc: Some web client https formats have been skipped as they are missing a url."},
      {"WARNING: Error solving n challenge request using \"node\" provider: timed out.",
       "Error solving n challenge request using \"node\" provider: timed out."},
      {"WARNING: [generic] Falling back on generic information extractor", std::nullopt},
      {"WARNING: [youtube] Skipping unsupported client \"x\"", std::nullopt},
      {"ERROR: [youtube] abc: Requested format is not available", std::nullopt},
      {"[youtube] abc: Some formats may be missing", std::nullopt},  // no warning
      {" WARNING: formats may be missing", std::nullopt},
  };
  for (const auto& [line, told] : cases) {
    EXPECT_EQ(engine::telling_warning(line), told) << line;
  }
  // Whole lines go, the telling warnings among them, and so does the last one, which has no line
  // feed. The other lines keep their order and their line feeds.
  EXPECT_EQ(engine::without_warnings("WARNING: a\nTraceback\nWARNING: formats may be missing\n"
                                     "OSError: cause\nWARNING: last"),
            "Traceback\nOSError: cause\n");
  // With the warnings gone nothing is left to quote, so the message falls back to the exit status.
  EXPECT_EQ(engine::error_text(engine::without_warnings("WARNING: formats may be missing\n"),
                               platform::ExitStatus{platform::ExitStatus::How::exited, 3}),
            "yt-dlp stopped with exit status 3.");
}

TEST(Answers, SavedEntriesAreReadAndTheMissingOnesNamed) {
  struct Line {
    std::string line;
    std::optional<int> index;
    std::optional<int> count;
  };
  // The first number is the entry's index, the second the length of the list. Either may be
  // missing: "saved-entry 7 " has no count. A line with neither still reports a saved entry, so
  // the optional itself is set. A count of 0 reads as absent.
  for (const Line& c : std::vector<Line>{{"saved-entry 2 3", 2, 3},
                                         {"saved-entry 7 ", 7, std::nullopt},
                                         {"saved-entry  ", std::nullopt, std::nullopt},
                                         {"saved-entry x 0", std::nullopt, std::nullopt}}) {
    std::optional<engine::SavedEntry> entry = engine::parse_saved_entry(c.line);
    ASSERT_TRUE(entry) << c.line;
    EXPECT_EQ(entry->index, c.index) << c.line;
    EXPECT_EQ(entry->count, c.count) << c.line;
  }
  // The bare word without the space after it is not accepted, nor is a line that starts with a
  // space.
  for (const char* other : {"", "saved-entry", "{\"status\": \"finished\"}", " saved-entry 1 2"}) {
    EXPECT_FALSE(engine::parse_saved_entry(other)) << other;
  }

  struct Missing {
    std::set<int> saved;
    int count;
    std::string expected;
  };
  // Leaves out every 20th of 300 entries, which makes 15 missing ones. That is past the ten the
  // message names, so it lists 20 to 200 and sums up the last five.
  std::set<int> most;
  for (int i = 1; i <= 300; ++i) {
    if (i % 20 != 0) {
      most.insert(i);
    }
  }
  // Nothing missing gives an empty text. The others end in a colon and a space, and the wording
  // changes between one entry and several.
  const std::vector<Missing> cases{
      {{1, 2, 3}, 3, ""},
      {{1, 3}, 3, "Entry 2 of 3 was not saved: "},
      {{}, 2, "Entries 1 and 2 of 2 were not saved: "},
      {{2}, 4, "Entries 1, 3 and 4 of 4 were not saved: "},
      {most, 300,
       "Entries 20, 40, 60, 80, 100, 120, 140, 160, 180, 200 and 5 more of 300 were not saved: "},
  };
  for (const Missing& c : cases) {
    EXPECT_EQ(engine::unsaved_entries(c.saved, c.count), c.expected) << c.count;
  }
  // With the list's titles, a single missing entry is named by its title too.
  const std::vector<std::string> titles{"First", "Gone \"One\"", ""};
  // Entries count from 1 and titles from 0, so entry 2 takes the second title. The quotes inside
  // it are kept as they are.
  EXPECT_EQ(engine::unsaved_entries({1, 3}, 3, titles),
            "Entry 2 of 3 (\"Gone \"One\"\") was not saved: ");
  // The third title is empty, so the entry is named by its number alone.
  EXPECT_EQ(engine::unsaved_entries({1, 2}, 3, titles), "Entry 3 of 3 was not saved: ");
  // Titles are used for a single missing entry only. Here the list also has four entries and only
  // three titles, so the count can't be taken as the number of titles.
  EXPECT_EQ(engine::unsaved_entries({1}, 4, titles), "Entries 2, 3 and 4 of 4 were not saved: ");
}

TEST(Answers, ASavedFileIsReadFromItsLineAndOnlyFromIt) {
  const std::optional<engine::SavedFile> file = engine::parse_saved_file(
      R"(saved-file {"filepath": "00001.mp4", "name_title": "A \u29f8 B", "name_id": "x\uff1f"})");
  ASSERT_TRUE(file);
  // The path comes back just as the engine wrote it, relative here, with no folder added.
  EXPECT_EQ(file->path, "00001.mp4");
  EXPECT_EQ(file->title, "A \u29f8 B");
  EXPECT_EQ(file->id, "x\uff1f");
  const std::optional<engine::SavedFile> bare =
      engine::parse_saved_file(R"(saved-file {"filepath": "00002.mp3"})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->title, std::nullopt);
  // Without a usable path there is no file to speak of, so an empty, missing or non-text filepath
  // refuses the whole line, whereas a missing title or identifier does not.
  for (const char* other :
       {R"({"filepath": "00001.mp4"})", R"(saved-file {"filepath": ""})", "saved-file NA",
        R"(saved-file {"filepath": 5})", "saved-entry 1 3", R"(saved-file ["00001.mp4"])"}) {
    EXPECT_FALSE(engine::parse_saved_file(other)) << other;
  }
}

TEST(Answers, AFailureReadsAsTheEnginesOwnErrorText) {
  const ExitStatus failed{ExitStatus::How::exited, 1};
  struct Case {
    // A std::string and not a plain literal, because some rows hold a NUL inside the text.
    std::string standard_error;
    ExitStatus status;
    std::string expected;
  };
  // The first line that starts with ERROR and has text after it wins, along with the lines up to
  // the next ERROR. Failing that, the last line with something to show is used, trimmed. Failing
  // both, the exit status is put into words. The request to report the problem is cut only to the
  // end of its line, so "and more" survives. Control characters are dropped, so "a", NUL, "b"
  // gives "ab". An end by a signal is told in place of the traceback's last line.
  const std::vector<Case> cases{
      {"ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found\n", failed,
       "[generic] Unable to download webpage: HTTP Error 404: Not Found"},
      // The first error is the cause; those after it follow from it.
      {"WARNING: something\nERROR: the first\n  and its second line\nERROR: the last one\n\n",
       failed, "the first\n  and its second line"},
      {"ERROR: unable to open for writing: [Errno 36] File name too long: 'x.part-Frag1'\n"
       "ERROR: fragment 1 not found, unable to continue\n",
       failed, "unable to open for writing: [Errno 36] File name too long: 'x.part-Frag1'"},
      {"ERROR: \nERROR: the one that says something\n", failed, "the one that says something"},
      {"noise ERROR: not at a line start\n", failed, "noise ERROR: not at a line start"},
      // Without an error line, the last line that says something.
      {"Traceback (most recent call last):\n  File \"/usr/bin/yt-dlp\", line 8\nFileNotFoundError: "
       "could not find firefox cookies database in /home/u/.mozilla/firefox\n\n",
       failed,
       "FileNotFoundError: could not find firefox cookies database in /home/u/.mozilla/firefox"},
      {"WARNING: x\r\n  last words \r\n \r\n", ExitStatus{ExitStatus::How::exited, 2},
       "last words"},
      // The engine's request to report the failure is not for the window's user.
      {"ERROR: [generic] None: Unable to download webpage: HTTP Error 404: Not Found (caused by "
       "<HTTPError 404: 'Not Found'>); please report this issue on  "
       "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate issue template. "
       "Confirm you are on the latest version using  yt-dlp -U\n",
       failed,
       "[generic] None: Unable to download webpage: HTTP Error 404: Not Found (caused by "
       "<HTTPError 404: 'Not Found'>)"},
      {"ERROR: An extractor error has occurred.; please report this issue on  "
       "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate issue template. "
       "Confirm you are on the latest version using  yt-dlp -U\n  and more\n",
       failed, "An extractor error has occurred.\n  and more"},
      {"something broke\nPlease report this issue on  https://github.com/yt-dlp/yt-dlp/issues , "
       "filling out the template. Confirm you are on the latest version using  yt-dlp -U\n",
       failed, "something broke"},
      {"", ExitStatus{ExitStatus::How::exited, 3}, "yt-dlp stopped with exit status 3."},
      {"ERROR: \n", ExitStatus{ExitStatus::How::exited, 2}, "yt-dlp stopped with exit status 2."},
#ifdef _WIN32
      {"", ExitStatus{ExitStatus::How::exited, static_cast<int>(0xC0000005u)},
       "yt-dlp crashed (exception 0xC0000005)."},
#else
      {"Traceback (most recent call last):\n", ExitStatus{ExitStatus::How::signalled, 11},
       "yt-dlp was ended by signal 11 (Segmentation fault)."},
#endif
      {"ERROR: unterminated", failed, "unterminated"},
      {std::string("ERROR: a\0b\n", 11), failed, "ab"},
      {std::string("last\0 words\n", 12), failed, "last words"},
      // Nothing to read is no message.
      {std::string(" \0\n\x01\r\n", 6), failed, "yt-dlp stopped with exit status 1."},
      {"ERROR: \x1b\nERROR: \n", failed, "yt-dlp stopped with exit status 1."},
  };
  for (const Case& c : cases) {
    // The status matters only where the text gives no reason; the rows that share "failed" differ
    // in their text alone.
    EXPECT_EQ(engine::error_text(c.standard_error, c.status), c.expected) << c.standard_error;
  }
}
