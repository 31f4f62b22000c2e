// The engine against the real yt-dlp and ffmpeg and the fixture site.
#include "engine/engine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "platform/paths.h"
#include "support/child.h"
#include "support/fixture_site.h"
#include "support/processes.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using engine::Engine;
using engine::EngineError;
using engine::ProgressReport;
using engine::Settings;
using test_support::TempDir;

namespace {

// The file names expected below follow from this: the title "Fixture Clip" with the identifier
// "basic" and an mp4 file gives "Fixture Clip [basic].mp4".
const char* const NAME_TEMPLATE = "%(title)s [%(id)s].%(ext)s";

// The search of PATH is done once and its result kept. A local static is initialised under a lock,
// which matters because the test with two threads calls this from both. When nothing is found,
// value() throws, and the test fails here instead of running an empty path.
fs::path yt_dlp() {
  static const fs::path found = platform::find_program_on_path("yt-dlp").value();
  return found;
}

Settings quiet() {
  Settings settings;
  settings.quiet = true;
  settings.no_warnings = true;
  return settings;
}

// The common start of the download tests. It asks for a single video merged into mp4; a test for a
// list has to set whole_list itself, and one for audio has to reset the merge format.
Settings download_into(const fs::path& folder, std::string format) {
  Settings settings = quiet();
  settings.output = engine::OutputTemplate{folder.string(), NAME_TEMPLATE};
  settings.format = std::move(format);
  settings.playlist = engine::Playlist::single_video;
  settings.merge_output_format = "mp4";
  return settings;
}

// One ffprobe answer, such as "codec_name=mp3".
std::string probe(const fs::path& file, const std::string& entries) {
  // Without the wrappers ffprobe prints bare key=value lines, one for each entry of each stream,
  // so a file with two streams answers a question about codec_type with two lines. The tests
  // compare that text whole, line feeds included.
  test_support::Child child({"/usr/bin/ffprobe", "-v", "error", "-show_entries", entries, "-of",
                             "default=noprint_wrappers=1", file.string()});
  EXPECT_EQ(child.wait_for(30s), 0) << child.err();
  return child.out();
}

// googletest makes a new object of this class for each test, so the hit counts of the site and the
// contents of the folder do not carry over from one test to the next.
class EngineTest : public ::testing::Test {
 protected:
  // No request may leave a process behind, not even a zombie.
  void TearDown() override {
    // The site is still alive at this point, since members are destroyed after TearDown. It must
    // therefore not run as a child process itself, or it would be counted here.
    EXPECT_EQ(test_support::descendants_of(getpid()), std::vector<pid_t>{});
  }

  test_support::FixtureSite site;
  TempDir out;
};

}  // namespace

TEST_F(EngineTest, TheInformationRecordCarriesTitleUploaderDurationAndThumbnail) {
  Settings lookup = quiet();
  lookup.skip_download = true;
  // One engine serves several requests in a row, until close() ends its use: the request after
  // that has to throw.
  Engine engine(yt_dlp(), lookup);
  for (const char* page : {"/watch/basic", "/watch/redirect"}) {
    engine::MediaRecord record = engine.extract_info(site.url(page));
    EXPECT_EQ(record.title, "Fixture Clip") << page;
    EXPECT_EQ(record.uploader, "Fixture Uploader") << page;
    EXPECT_EQ(record.duration, 212.0) << page;
    EXPECT_EQ(record.thumbnail, site.url("/thumbs/basic.jpg")) << page;
  }
  engine::MediaRecord bare = engine.extract_info(site.url("/watch/no-thumb"));
  // A field that the page does not give is an empty optional, not an empty string.
  EXPECT_EQ(bare.uploader, std::nullopt);
  EXPECT_EQ(bare.thumbnail, std::nullopt);
  EXPECT_EQ(engine.extract_info(site.url("/watch/hostile")).title, test_support::HOSTILE_TITLE);
  EXPECT_EQ(engine.extract_info(site.url("/feed.rss")).title, "Fixture Feed");
  engine.close();
  EXPECT_THROW(engine.extract_info(site.url("/watch/basic")), EngineError);
}

TEST_F(EngineTest, AListIsNamedWithoutResolvingItsEntries) {
  // Resolved, the entries of the heavy feed make more than 64 MiB of
  // information, and take the engine many seconds to gather; that no entry
  // page is asked for shows that none was resolved.
  Settings lookup = quiet();
  // Both kinds of settings are tried, because a request for information must stay shallow even
  // when the settings describe a download of the whole list. The empty folder at the end shows
  // that such a request also saves nothing.
  lookup.skip_download = true;
  Settings whole_list = download_into(out.path(), "bestvideo+bestaudio/best");
  whole_list.playlist = engine::Playlist::whole_list;
  for (const Settings& settings : {lookup, whole_list}) {
    Engine engine(yt_dlp(), settings);
    EXPECT_EQ(engine.extract_info(site.url("/feed/heavy.rss")).title, "Heavy Feed");
    EXPECT_EQ(engine.extract_info(site.url("/feed/dead-entry.rss")).title,
              "Feed With A Dead Entry");
  }
  EXPECT_EQ(site.hits("/watch/heavy1"), 0);
  EXPECT_EQ(site.hits("/media/gone.mp4"), 0);
  EXPECT_TRUE(fs::is_empty(out.path()));
}

TEST_F(EngineTest, ADeadEntryOfAListIsNamedAndTheOthersAreSaved) {
  Settings settings = download_into(out.path(), "bestvideo+bestaudio/best");
  settings.playlist = engine::Playlist::whole_list;
  std::vector<std::string> found;
  settings.found = [&found](const engine::MediaRecord& record) {
    found.push_back(record.title.value_or("(none)"));
  };
  try {
    // The failure has to come after the whole list was worked through: the third entry is expected
    // on disk although the second one broke. The engine is a temporary, so it is gone by the time
    // the handler looks at the message.
    Engine(yt_dlp(), settings).download({site.url("/feed/dead-entry.rss")});
    ADD_FAILURE() << "the dead entry went unreported";
  } catch (const EngineError& failure) {
    const std::string message = failure.what();
    // rfind with position 0 can match only at the start, so this tests a prefix: 0 when the
    // message begins with the text, npos otherwise.
    EXPECT_EQ(message.rfind("Entry 2 of 3 (\"Gone Entry\") was not saved: ", 0), 0u) << message;
    EXPECT_NE(message.find("HTTP Error 404"), std::string::npos) << message;
  }
  // The callback is told of the list once, by the title of the list, and not of its entries.
  EXPECT_EQ(found, std::vector<std::string>{"Feed With A Dead Entry"});
  EXPECT_EQ(test_support::file_names(out.path()),
            (std::vector<std::string>{"First Entry [entry1].mp4", "Third Entry [entry3].mp4"}));
}

// The run that downloads says what it found before the first report, and
// asks for the page once: no pass of its own resolves it first.
TEST_F(EngineTest, ADownloadResolvesTheAddressOnceAndTellsWhatItFoundFirst) {
  struct Case {
    const char* page;
    engine::Playlist playlist;
    const char* title;  // as the page gives it, not as made safe for a name
    std::size_t files;
  };
  const std::vector<Case> cases{
      {"/watch/basic", engine::Playlist::single_video, "Fixture Clip", 1},
      {"/watch/hostile", engine::Playlist::single_video, test_support::HOSTILE_TITLE, 1},
      {"/feed.rss", engine::Playlist::whole_list, "Fixture Feed", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    // Each case gets a folder of its own, so the number of files checked below is that of this
    // case alone.
    TempDir folder;
    Settings settings = download_into(folder.path(), "bestvideo+bestaudio/best");
    settings.playlist = c.playlist;
    std::vector<std::string> events;
    std::optional<engine::MediaRecord> record;
    settings.found = [&](const engine::MediaRecord& found) {
      events.push_back("found");
      record = found;
    };
    settings.progress = [&](const ProgressReport&) { events.push_back("report"); };
    // The site goes on counting through the whole test, so the requests of this case are the
    // difference between two readings.
    const int before = site.hits(c.page);
    EXPECT_EQ(Engine(yt_dlp(), settings).download({site.url(c.page)}), 0);
    EXPECT_EQ(site.hits(c.page) - before, 1);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->title, c.title);
    // At least one report must have followed, or "found comes first" would hold for a run that
    // reported nothing.
    ASSERT_GT(events.size(), 1u);
    EXPECT_EQ(events[0], "found");
    EXPECT_EQ(std::count(events.begin(), events.end(), "found"), 1);
    EXPECT_EQ(test_support::file_names(folder.path()).size(), c.files);
    if (c.playlist == engine::Playlist::single_video) {
      EXPECT_EQ(record->uploader, "Fixture Uploader");
      EXPECT_EQ(record->duration, 212.0);
      EXPECT_EQ(record->thumbnail, site.url("/thumbs/basic.jpg"));
    }
  }
}

TEST_F(EngineTest, SeparateVideoAndAudioAreMergedIntoOneMp4OnTheCallingThread) {
  Settings settings = download_into(out.path(), "bestvideo+bestaudio/best");
  std::vector<std::string> statuses;
  bool on_caller = true;
  const std::thread::id caller = std::this_thread::get_id();
  // The flag can only go from true to false, so a single report on another thread is enough to
  // fail the test, however many right ones follow.
  settings.progress = [&](const ProgressReport& report) {
    on_caller = on_caller && std::this_thread::get_id() == caller;
    if (!report.step) {  // of a transfer, not of the merge after it
      statuses.push_back(report.status.value_or("(none)"));
    }
  };
  Engine engine(yt_dlp(), settings);
  EXPECT_EQ(engine.download({site.url("/dash/manifest.mpd")}), 0);
  engine.close();

  EXPECT_TRUE(on_caller);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "finished"), 2);  // video, then audio
  ASSERT_EQ(test_support::file_names(out.path()),
            std::vector<std::string>{"manifest [manifest].mp4"});
  // One line for each stream: exactly one video and one audio stream ended up in the file, and
  // neither was left beside it.
  EXPECT_EQ(probe(out.path() / "manifest [manifest].mp4", "stream=codec_type"),
            "codec_type=video\ncodec_type=audio\n");
}

TEST_F(EngineTest, AudioModeMakesAn192KilobitMp3NamedByTheTemplate) {
  Settings settings = download_into(out.path(), "bestaudio/best");
  // The mp4 setting from download_into has to go, as the result here is an mp3 file and nothing is
  // merged.
  settings.merge_output_format.reset();
  settings.extract_audio = engine::AudioExtraction{"mp3", "192"};
  Engine(yt_dlp(), settings).download({site.url("/watch/basic")});
  ASSERT_EQ(test_support::file_names(out.path()),
            std::vector<std::string>{"Fixture Clip [basic].mp3"});
  // The "192" of the settings means kilobits and ffprobe answers in bits per second, hence 192000.
  EXPECT_EQ(probe(out.path() / "Fixture Clip [basic].mp3", "stream=codec_name,bit_rate"),
            "codec_name=mp3\nbit_rate=192000\n");
}

TEST_F(EngineTest, AWholePlaylistGivesAFilePerEntry) {
  Settings settings = download_into(out.path(), "bestvideo+bestaudio/best");
  settings.playlist = engine::Playlist::whole_list;
  // The list succeeds as a whole here, so download must not throw; with an exception the test
  // would fail before it looks at the folder.
  Engine(yt_dlp(), settings).download({site.url("/feed.rss")});
  EXPECT_EQ(test_support::file_names(out.path()),
            (std::vector<std::string>{"First Entry [entry1].mp4", "Second Entry [entry2].mp4",
                                      "Third Entry [entry3].mp4"}));
}

// What a run needs to show one bar and name its phase comes with the
// reports: the streams selected, the stream and the entry in hand, and the
// steps after the transfer (which a quiet engine writes to standard error,
// and the old one without a line feed).
TEST_F(EngineTest, ReportsCarryTheSelectedStreamsTheEntryInHandAndTheStepsAfter) {
  struct Case {
    const char* what;
    std::string address;
    bool audio;
    bool list;
  };
  const std::vector<Case> cases{
      {"separate streams", site.url("/dash/manifest.mpd"), false, false},
      {"conversion", site.url("/media/clip.mp4"), true, false},
      {"list", site.url("/feed.rss"), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir folder;
    Settings settings = download_into(folder.path(), "bestvideo+bestaudio/best");
    if (c.audio) {
      settings.format = "bestaudio/best";
      settings.merge_output_format.reset();
      settings.extract_audio = engine::AudioExtraction{"mp3", "192"};
    }
    settings.playlist = c.list ? engine::Playlist::whole_list : engine::Playlist::single_video;
    std::vector<ProgressReport> reports;
    settings.progress = [&](const ProgressReport& report) { reports.push_back(report); };
    EXPECT_EQ(Engine(yt_dlp(), settings).download({c.address}), 0);
    // Reads the reports by reference, so it is of use only after the download has ended. A
    // transfer report has no step, and an empty optional equals no string, so only reports of a
    // step can match.
    auto step_started = [&](const char* step) {
      return std::any_of(reports.begin(), reports.end(), [step](const ProgressReport& r) {
        return r.step == std::string(step) && r.status == std::string("started");
      });
    };
    // Collects which streams and which entries the transfer reports spoke of. A report without its
    // identifier adds "?" and one without its index adds 0, and either makes the comparison of the
    // sets below fail.
    std::set<std::string> streams;
    std::set<int> entries;
    for (const ProgressReport& r : reports) {
      if (r.status == std::string("downloading") && !r.step) {
        streams.insert(r.format_id.value_or("?"));
        if (c.list) {
          EXPECT_EQ(r.entry_count, 3);
          entries.insert(r.entry_index.value_or(0));
        }
      }
    }
    // Takes the first such report; for a list that is the first selection and not one for each
    // entry.
    const auto selected = std::find_if(reports.begin(), reports.end(), [](const ProgressReport& r) {
      return r.status == std::string("selected");
    });
    ASSERT_NE(selected, reports.end());
    // Only the first case has an address with "dash" in it. Its two streams must be the very ones
    // that the transfers named later; sets are compared, so the order of the two does not matter.
    // In the other cases the selection names no separate streams.
    if (c.address.find("dash") != std::string::npos) {
      ASSERT_EQ(selected->streams.size(), 2u);
      EXPECT_EQ(streams, (std::set<std::string>{selected->streams[0].format_id,
                                                selected->streams[1].format_id}));
      EXPECT_TRUE(step_started("Merger"));
    } else {
      EXPECT_TRUE(selected->streams.empty());
    }
    // Checked in both directions: the conversion step must be reported for the audio case and must
    // not appear in the others.
    EXPECT_EQ(step_started("ExtractAudio"), c.audio);
    if (c.list) {
      EXPECT_EQ(entries, (std::set<int>{1, 2, 3}));
    }
  }
}

TEST_F(EngineTest, ABrowsersCookiesOpenAPageThatNeedsThem) {
  const std::string members = site.url("/members/video");
  // The request without cookies comes first and has to be refused with 403. Without this the
  // success further down would not show that the cookie made the difference.
  try {
    Engine(yt_dlp(), quiet()).extract_info(members);
    ADD_FAILURE() << "the page opened without its cookie";
  } catch (const EngineError& failure) {
    EXPECT_NE(std::string(failure.what()).find("403"), std::string::npos) << failure.what();
  }

  TempDir home;
  test_support::write_firefox_profile(home.path());
  const char* old_home = std::getenv("HOME");
  // The value is copied before setenv runs, because the pointer from getenv may no longer be valid
  // after the variable is changed.
  const std::string saved = old_home ? old_home : "";
  // yt-dlp looks for the Firefox profile below HOME, and a child process takes over the
  // environment as it is when it starts, so this must come before the requests.
  setenv("HOME", home.path().c_str(), 1);
  Settings settings = download_into(out.path(), "bestvideo+bestaudio/best");
  settings.cookies_from_browser = "firefox";
  Engine engine(yt_dlp(), settings);
  std::optional<std::string> title;
  // The macro catches an exception instead of letting it leave the test, so the line that puts
  // HOME back is reached even when a request fails.
  EXPECT_NO_THROW(title = engine.extract_info(members).title);
  EXPECT_NO_THROW(engine.download({members}));
  setenv("HOME", saved.c_str(), 1);
  EXPECT_EQ(title, "Members Only");
  EXPECT_EQ(test_support::file_names(out.path()),
            std::vector<std::string>{"Members Only [video].mp4"});
}

// The runtimes go to an engine that takes them in a form that it takes; an
// engine that does not would refuse the option, which is why it is asked.
TEST_F(EngineTest, JavaScriptRuntimesReachAnEngineThatTakesThemInItsOwnForm) {
  TempDir bin;
  const fs::path node = bin.write("node", "#!/bin/sh\necho v22.0.0\n", fs::perms::owner_all);
  Settings settings = download_into(out.path(), "best");
  settings.js_runtimes = {{"node", node}};
  Engine engine(yt_dlp(), settings);
  if (engine::learn_js_support(yt_dlp()).engine_takes_runtimes) {
    EXPECT_EQ(engine.extract_info(site.url("/watch/basic")).title, "Fixture Clip");
    EXPECT_EQ(engine.download({site.url("/watch/basic")}), 0);
    EXPECT_EQ(test_support::file_names(out.path()),
              std::vector<std::string>{"Fixture Clip [basic].mp4"});
  } else {
    // Here the refusal is the proof: the error text can name the option only if the engine was
    // really given it.
    try {
      engine.download({site.url("/watch/basic")});
      ADD_FAILURE() << "an old engine took --js-runtimes";
    } catch (const EngineError& failure) {
      EXPECT_NE(std::string(failure.what()).find("--js-runtimes"), std::string::npos)
          << failure.what();
    }
  }
}

TEST_F(EngineTest, AMissingCookieStoreIsTheReasonGiven) {
  // yt-dlp 2023.03.04 writes no error line then, only a trace that ends in
  // the cause; later ones write an error line.
  TempDir home;
  const char* old_home = std::getenv("HOME");
  const std::string saved = old_home ? old_home : "";
  setenv("HOME", home.path().c_str(), 1);
  Settings settings = quiet();
  settings.cookies_from_browser = "firefox";
  // Stays empty when the request does not fail, and then the search for the reason below fails the
  // test. Everything is checked after HOME has been put back.
  std::string message;
  try {
    Engine(yt_dlp(), settings).extract_info(site.url("/watch/basic"));
  } catch (const EngineError& failure) {
    message = failure.what();
  }
  setenv("HOME", saved.c_str(), 1);
  EXPECT_NE(message.find("could not find firefox cookies database"), std::string::npos) << message;
  // The reason must be a single line, so a trace of many lines has to be cut down to its cause.
  EXPECT_EQ(message.find('\n'), std::string::npos) << message;
}

TEST_F(EngineTest, ACallbackThatHasNotReturnedHoldsTheTransfer) {
  Settings settings = download_into(out.path(), "bestvideo+bestaudio/best");
  // yt-dlp writes an unfinished download under the final name with .part added; the callback
  // watches that file grow or stand still.
  const fs::path part = out.path() / "slow [slow].mp4.part";
  int reports = 0;
  std::uintmax_t size_early = 0, size_late = 0;
  settings.progress = [&](const ProgressReport& report) {
    // The counter moves only for "downloading" reports, since the first condition cuts the second
    // off. The third one is held; from the fourth on the count is no longer 3 and the callback
    // returns at once.
    if (report.status != "downloading" || ++reports != 3) {
      return;
    }
    // Hold for two seconds, reading the partial file once the hold has
    // surely taken effect and again near its end.
    auto start = std::chrono::steady_clock::now();
    // Each wait is measured from the same start, so the time spent reading the size does not add
    // up: the readings fall at about 300 ms and 1900 ms, and the hold ends at 2 s.
    std::this_thread::sleep_until(start + 300ms);
    size_early = fs::file_size(part);
    std::this_thread::sleep_until(start + 1900ms);
    size_late = fs::file_size(part);
    std::this_thread::sleep_until(start + 2s);
  };
  auto started = std::chrono::steady_clock::now();
  Engine(yt_dlp(), settings).download({site.url("/media/slow.mp4")});
  auto took = std::chrono::steady_clock::now() - started;

  ASSERT_EQ(reports >= 3, true);
  // Two equal sizes would prove nothing if both were zero, so the early one has to show that data
  // had already arrived. The comparison of bytes below shows that the transfer went on correctly
  // after the hold.
  EXPECT_GT(size_early, 0u);
  EXPECT_EQ(size_late, size_early);
  EXPECT_GE(took, 2s);
  ASSERT_EQ(test_support::file_names(out.path()), std::vector<std::string>{"slow [slow].mp4"});
  EXPECT_TRUE(test_support::read_bytes(out.path() / "slow [slow].mp4") ==
              test_support::read_bytes(test_support::fixture_media().big));
}

// The program may work on a finished file for long (it converts it): the
// engine is held meanwhile, so the next entry of a list waits for it.
TEST_F(EngineTest, ASavedFileCallbackThatHasNotReturnedHoldsTheEngine) {
  Settings settings = download_into(out.path(), "bestvideo+bestaudio/best");
  settings.playlist = engine::Playlist::whole_list;
  std::vector<std::string> saved;
  bool held = false;
  // Starts at -1, so a callback that never ran cannot be taken for zero requests.
  int next_entry_hits = -1;
  settings.saved_file = [&](const engine::SavedFile& file) {
    saved.push_back(fs::path(file.path).filename().string());
    if (saved.size() == 1) {
      // Linux shows a process stopped by a signal in state T. The processes may take a moment to
      // get there, hence the wait of up to five seconds. The test for an empty tree is needed
      // because all_of is true for an empty range.
      held = test_support::wait_until(
          [] {
            const std::vector<pid_t> tree = test_support::descendants_of(getpid());
            return !tree.empty() && std::all_of(tree.begin(), tree.end(), [](pid_t pid) {
              return test_support::process_state(pid) == 'T';
            });
          },
          5s);
      // Read while the callback for the first file is still running: a request for the second
      // entry by now would mean that the engine had gone on.
      next_entry_hits = site.hits("/media/entry2.mp4");
    }
  };
  Engine(yt_dlp(), settings).download({site.url("/feed.rss")});
  EXPECT_TRUE(held);
  EXPECT_EQ(next_entry_hits, 0);
  EXPECT_EQ(saved,
            (std::vector<std::string>{"First Entry [entry1].mp4", "Second Entry [entry2].mp4",
                                      "Third Entry [entry3].mp4"}));
}

namespace {
// A type of the test's own, which an EngineError cannot be caught as. A handler for it is reached
// only if the engine passes the thrown object on without turning it into its own error.
struct StopHere : std::runtime_error {
  using std::runtime_error::runtime_error;
};
}  // namespace

TEST_F(EngineTest, AnExceptionFromTheCallbackEndsTheTreeAndComesOutUnchanged) {
  Settings settings = download_into(out.path(), "bestvideo+bestaudio/best");
  int calls = 0;
  settings.progress = [&](const ProgressReport&) {
    ++calls;
    throw StopHere("stopped by the test");
  };
  auto started = std::chrono::steady_clock::now();
  try {
    Engine(yt_dlp(), settings).download({site.url("/media/slow.mp4")});
    ADD_FAILURE() << "the download did not fail";
  } catch (const StopHere& failure) {
    EXPECT_STREQ(failure.what(), "stopped by the test");
  }
  // One call means that no further report was delivered after the first one threw.
  EXPECT_EQ(calls, 1);
  // The clock started before the engine was made, so the ten seconds cover its start as well as
  // its end.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  // TearDown checks that no process of the tree is left.
}

// The stop check reaches the engine where no report comes: a page that never
// answers (the information pass) and a transfer gone silent. A stop there,
// or one before the request, comes out unchanged at once and leaves no
// process; one before the request starts none.
TEST_F(EngineTest, AStopCheckEndsARequestAtOnceWhereNoReportComes) {
  struct Case {
    const char* phase;
    std::string address;
    bool information;
    bool stop_at_once;
  };
  const std::vector<Case> cases{
      {"before the request", site.url("/watch/basic"), true, true},
      {"information pass of a page that never answers", site.url("/watch/never"), true, false},
      {"a transfer gone silent", site.url("/media/stall.mp4"), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    Settings settings = download_into(out.path(), "best");
    // The count goes on from case to case, so a case compares it with the value at its own
    // beginning.
    const int silent_before = site.silent();
    bool started_child = false;
    std::chrono::steady_clock::time_point stopped;
    // Throws on the first call in the case that stops at once. In the others it lets the calls
    // pass until the site has fallen silent, so the stop lands in the phase that the case is named
    // after. Children are looked for before the throw, so that the last call counts too.
    settings.stop_check = [&] {
      started_child = started_child || !test_support::descendants_of(getpid()).empty();
      if (c.stop_at_once || site.silent() > silent_before) {
        stopped = std::chrono::steady_clock::now();
        throw StopHere("stopped by the test");
      }
    };
    try {
      Engine engine(yt_dlp(), settings);
      if (c.information) {
        engine.extract_info(c.address);
      } else {
        engine.download({c.address});
      }
      ADD_FAILURE() << "the request did not fail";
    } catch (const StopHere& failure) {
      EXPECT_STREQ(failure.what(), "stopped by the test");
    }
    // Measured from the moment of the throw, so this is the time that ending the engine took,
    // without its start or the wait for silence.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 2s);
    EXPECT_EQ(started_child, !c.stop_at_once);
    // TearDown checks the same at the end; doing it here ties a leftover process to the case that
    // left it.
    EXPECT_EQ(test_support::descendants_of(getpid()), std::vector<pid_t>{});
  }
}

TEST_F(EngineTest, AnAddressThatLooksLikeAnOptionRunsNothing) {
  // The file would be created only if one of the addresses were carried out as an option. Both
  // spellings are tried, with a space and with an equals sign, and in both passes.
  const fs::path marker = out.path() / "ran";
  const std::string address = "--exec touch " + marker.string();
  Settings settings = download_into(out.path(), "best");
  EXPECT_THROW(Engine(yt_dlp(), settings).extract_info(address), EngineError);
  EXPECT_THROW(Engine(yt_dlp(), settings).download({address, "--exec=touch " + marker.string()}),
               EngineError);
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(EngineTest, AMissingPageFailsWithTheEnginesOwnText) {
  try {
    Engine(yt_dlp(), quiet()).extract_info(site.url("/watch/missing"));
    ADD_FAILURE() << "no failure";
  } catch (const EngineError& failure) {
    const std::string message = failure.what();
    EXPECT_NE(message.find("HTTP Error 404"), std::string::npos) << message;
    // The word ERROR that yt-dlp puts before its message must have been removed from the start of
    // the text.
    EXPECT_EQ(message.rfind("ERROR", 0), std::string::npos) << message;
  }
}

TEST_F(EngineTest, TwoInstancesWorkAtOnceOnTwoThreads) {
  TempDir first, second;
  // The starting text is replaced only when a run reaches its end or fails, and an empty text
  // means success. Each string is written by one thread and read after the joins, so no lock is
  // needed.
  std::string first_failure = "not run", second_failure = "not run";
  auto run = [this](const fs::path& folder, const char* address, std::string& failure) {
    // An exception that leaves the function of a std::thread ends the whole program, so it is
    // turned into text here for the main thread to check.
    try {
      Settings settings = download_into(folder, "bestvideo+bestaudio/best");
      const std::thread::id self = std::this_thread::get_id();
      bool own_thread = true;
      settings.progress = [&](const ProgressReport&) {
        own_thread = own_thread && std::this_thread::get_id() == self;
      };
      Engine engine(yt_dlp(), settings);
      engine.extract_info(site.url(address));
      engine.download({site.url(address)});
      failure = own_thread ? "" : "a callback ran on another thread";
    } catch (const std::exception& error) {
      failure = error.what();
    }
  };
  // std::thread copies its arguments, so std::ref is needed for the result to reach the variable
  // outside.
  std::thread a(run, first.path(), "/media/slow.mp4", std::ref(first_failure));
  std::thread b(run, second.path(), "/watch/basic", std::ref(second_failure));
  a.join();
  b.join();
  EXPECT_EQ(first_failure, "");
  EXPECT_EQ(second_failure, "");
  EXPECT_EQ(test_support::file_names(first.path()), std::vector<std::string>{"slow [slow].mp4"});
  EXPECT_EQ(test_support::file_names(second.path()),
            std::vector<std::string>{"Fixture Clip [basic].mp4"});
}

TEST_F(EngineTest, AFolderWithSignsTheEngineWouldExpandIsUsedLiterally) {
  for (const char* name : {"100% music", "a%(title)s", "$HOME", "${HOME}x", "~"}) {
    // The folder is created under the literal name before the engine runs. Had the engine expanded
    // the name, the file would be missing from this folder.
    fs::path folder = out.make_dir(name);
    Engine(yt_dlp(), download_into(folder, "best")).download({site.url("/media/clip.mp4")});
    EXPECT_EQ(test_support::file_names(folder), std::vector<std::string>{"clip [clip].mp4"})
        << name;
  }
  // The list of the parent folder shows that nothing was created beside the five, such as a folder
  // with an expanded name.
  EXPECT_EQ(test_support::file_names(out.path()),
            (std::vector<std::string>{"$HOME", "${HOME}x", "100% music", "a%(title)s", "~"}));
}
