// The download engine: resolves page addresses into media information and
// downloads media, reporting progress through a callback. It is yt-dlp, run
// as a child process for each request.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/runtimes.h"

namespace engine {

// The engine's name as the user reads it.
inline constexpr const char* NAME = "yt-dlp";

// A failure of the engine; the message is the engine's own error text.
class EngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Playlist { single_video, whole_list };

// Where files go: a folder, taken literally (neither "%", "~" nor "$" in it
// means anything), and a name template in the engine's own language, such
// as "%(title)s [%(id)s].%(ext)s".
struct OutputTemplate {
  std::string folder;
  std::string name;
};

struct AudioExtraction {
  std::string codec;    // "mp3"
  std::string quality;  // kilobits per second, "192"
};

// A file of the engine's, named as the engine makes it.
struct SavedFile {
  std::string path;                  // as the engine gives it: relative to its working folder
  std::optional<std::string> title;  // the media's, made safe for a file name and cut
  std::optional<std::string> id;     // the media's identifier, made safe the same way
};

// One stream that a download selected, with its size where the engine
// knows it (exact or estimated).
struct SelectedStream {
  std::string format_id;
  std::optional<double> size;  // bytes
};

// One report of a download in progress. Every field may be absent.
struct ProgressReport {
  // "downloading", "finished" or another for a transfer; "started" or
  // "finished" of a step after it (with `step`); "selected" when the
  // streams of the next download are known (with `streams` and `live`).
  std::optional<std::string> status;
  std::optional<std::string> percent;  // the engine's text, such as " 45.3%"
  std::optional<std::string> speed;    // the engine's text, such as "  1.21MiB/s"
  std::optional<double> downloaded_bytes;
  std::optional<double> total_bytes;           // exact
  std::optional<double> total_bytes_estimate;  // guessed, such as from fragments
  std::optional<int> fragment_index;           // fragments done so far
  std::optional<int> fragment_count;
  // Of the media in hand: its stream, its place in a list and the list's
  // length, and whether it is a live broadcast being recorded.
  std::optional<std::string> format_id;
  std::optional<int> entry_index;
  std::optional<int> entry_count;
  bool live = false;
  // The step after the transfer that the report is of: "Merger",
  // "ExtractAudio" and the like, as the engine names them.
  std::optional<std::string> step;
  std::vector<SelectedStream> streams;
  // Of "selected": the file that the download is to make, its streams
  // merged into it where it selected several.
  std::optional<SavedFile> planned;
};

// Called for each report, on the thread that asked for the download, from
// inside the download. The transfer is held while a call has not returned;
// an exception thrown here ends the download and leaves it unchanged.
using ProgressCallback = std::function<void(const ProgressReport&)>;

struct MediaRecord;

// Called once in a download, on the thread that asked for it, as soon as
// the engine has resolved the address and before anything is fetched: what
// it found, a list's own title for a list. The engine resolves the address
// once, for this and the download alike. An exception thrown here ends the
// download and leaves it unchanged.
using FoundCallback = std::function<void(const MediaRecord&)>;

// Called on the thread that asked for the download, from inside it, as each
// file is finished and the engine will touch it no more. A call may work on
// the file for long (the program converts it); the engine is held for as
// long as a call lasts, so that the next entry of a list waits for it. An
// exception thrown here ends the download as the progress callback's do.
using SavedFileCallback = std::function<void(const SavedFile&)>;

// Called as the saved-file callback is, when the engine could not merge the
// streams of a download into the file `planned` (its ffmpeg step failed,
// such as on a codec that the container does not hold) and went on. Gives
// whether the program made and saved the file itself from the streams that
// the engine left; a merge so made good is no failure of the download.
using MergeFailedCallback = std::function<bool(const SavedFile& planned)>;

// Called on the thread that made a request, as the engine warns, with each
// warning that changes what the user gets (formats missing, a JavaScript
// runtime's trouble), without its "WARNING: ". The engine's other warnings
// are left unsaid. An exception thrown here ends the request.
using WarningCallback = std::function<void(const std::string&)>;

// Called on the thread that made a request before its child starts and then
// at least every tenth of a second while it runs, in every phase (resolving,
// transferring, a transfer that has gone silent, ffmpeg at work), whether or
// not the engine reports. An exception thrown here ends the request's whole
// process tree at once and leaves the request unchanged.
using StopCheck = std::function<void()>;

// Called right after the stop check, as often; true while the request is to
// be held. While it says so, the request's whole process tree (the engine
// and the ffmpeg it runs) is stopped in whatever phase it is, and it goes on
// where it was once the check says false. The stop check still ends a held
// request at once.
using PauseCheck = std::function<bool()>;

// The settings of an engine instance. What is absent is left to the engine.
struct Settings {
  bool quiet = false;          // the engine prints no messages of its own
  bool no_warnings = false;    // nor any warning
  bool skip_download = false;  // information only: no media is fetched
  std::optional<OutputTemplate> output;
  std::optional<std::string> format;  // a format selector
  std::optional<Playlist> playlist;
  ProgressCallback progress;
  FoundCallback found;  // download pass only
  WarningCallback warning;
  StopCheck stop_check;
  SavedFileCallback saved_file;
  MergeFailedCallback merge_failed;  // with saved_file
  PauseCheck pause_check;
  std::optional<std::string> merge_output_format;  // "mp4"
  std::optional<AudioExtraction> extract_audio;
  std::optional<std::string> cookies_from_browser;       // "chrome", "firefox", ...
  std::optional<std::filesystem::path> ffmpeg_location;  // the folder that holds ffmpeg
  // Enabled beside the engine's default; only for an engine that takes them.
  std::vector<JsRuntime> js_runtimes;
  // Fragments (HLS, DASH segments) several at a time. yt-dlp before its
  // 2025 releases loses a fragment's file when one fails while others are
  // fetched beside it, and the download then fails, so only for today's.
  bool concurrent_fragments = false;
};

// What the engine knows of an address. Any field may be absent.
struct MediaRecord {
  std::optional<std::string> title;
  std::optional<std::string> uploader;
  std::optional<double> duration;        // seconds
  std::optional<std::string> thumbnail;  // an address
  // A list's entries as the engine listed them, in order: their titles,
  // empty where an entry has none. Empty for a single video.
  std::vector<std::string> entry_titles;
};

// One engine instance. Requests run one at a time on the calling thread and
// end with their child process tree; two instances may work at once on two
// threads.
class Engine {
 public:
  // `program` is the engine's executable, found at start.
  Engine(std::filesystem::path program, Settings settings);

  // The media information of `address`, resolved without downloading.
  MediaRecord extract_info(const std::string& address);
  // Downloads what the addresses name; gives the engine's status, 0. When a
  // whole list fails with entries unsaved, the list is listed (flat, no entry
  // resolved) to name them, and what it found is told if nothing was before.
  int download(const std::vector<std::string>& addresses);
  // Ends the instance; a request after it fails.
  void close();

 private:
  void check_open() const;

  std::filesystem::path program_;
  Settings settings_;
  bool closed_ = false;
};

}  // namespace engine
