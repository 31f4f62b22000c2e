// The last step of a video run, the program's own: each file that the engine
// finished is made an MP4 in the work folder before it is saved.
//
// The engine's own remux copies streams only, and fails the whole run on a
// stream that an MP4 cannot hold (VP8 or Theora video, Vorbis sound). This
// step learns each stream's codec from ffmpeg, copies the streams that an
// MP4 holds and re-encodes only the others, under the same pause and cancel
// as every other child of the run.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace download {

enum class StreamKind { video, audio, other };

struct MediaStream {
  int index = 0;  // the input's stream number, as "-map 0:N" names it
  StreamKind kind = StreamKind::other;
  std::string codec;  // ffmpeg's name for it: "vp8", "vorbis"
};

// What ffmpeg says of its input before it does anything.
struct MediaDescription {
  std::vector<MediaStream> streams;
  std::optional<double> duration;  // seconds
};

// Takes one line of ffmpeg's description of its input (what "ffmpeg -i FILE"
// writes on standard error) into `description`: the input's duration and its
// streams. A cover picture counts as no video. The lines of the input's
// metadata, whatever they hold, are never taken for a stream.
void read_description_line(std::string_view line, MediaDescription& description);

// How the streams go into an MP4: the arguments for after the input, and
// what is re-encoded, as the log says it ("VP8 video as H.264").
struct Mp4Plan {
  std::vector<std::string> arguments;
  std::vector<std::string> reencoded;
  bool reencodes_video = false;
};

// The plan for a file with the streams of `description`. Video and sound
// that an MP4 holds are copied; other video becomes H.264 (MPEG-4 Part 2
// where ffmpeg has no libx264) and other sound AAC; subtitles, pictures and
// data are left out. Absent when the file has no video: sound alone stays
// in its own container.
std::optional<Mp4Plan> plan_mp4(const MediaDescription& description, bool has_x264);

struct Mp4Checks {
  std::function<void()> stop_check;   // throws to end the step at once
  std::function<bool()> pause_check;  // true while the step is to be held
  // Called as a conversion begins (with no figure) and as each whole
  // percent of it is done, with the share done, 0 to 1.
  std::function<void(std::optional<double>)> converting;
};

struct MadeFile {
  std::filesystem::path file;  // the file to save
  std::string reencoded;       // what was re-encoded, for the log; empty when nothing was
};

// The file that a video run saves of `file`, which the engine finished in
// the run's work folder: `file` itself when it is an MP4 already, or has no
// video; else an MP4 made beside it, which then replaces it. `ffmpeg` is
// the ffmpeg program; without one, only an MP4 is saved, as the engine
// made it. Throws std::runtime_error with ffmpeg's
// reason when the file cannot be read or the MP4 cannot be made, and
// whatever the checks throw; what is left half made stays in the work
// folder, which goes with the run.
MadeFile make_mp4(const std::optional<std::filesystem::path>& ffmpeg,
                  const std::filesystem::path& file, const Mp4Checks& checks);

// The streams that the engine fetched for the file `planned` in the run's
// work folder and could not merge, the whole files named "STEM.fFORMAT.EXT"
// beside it, copied into one Matroska file "STEM.mkv" (a container that
// holds every codec), which make_mp4 then takes. The streams' files and the
// engine's half-made merge are removed once it is made. Absent when the
// engine left fewer than two such files; throws as make_mp4 does.
std::optional<std::filesystem::path> merge_streams(const std::filesystem::path& ffmpeg,
                                                   const std::filesystem::path& planned,
                                                   const Mp4Checks& checks);

}  // namespace download
