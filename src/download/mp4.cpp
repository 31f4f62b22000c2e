#include "download/mp4.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "engine/hold.h"
#include "platform/process.h"
#include "platform/process_output.h"
#include "platform/text.h"

namespace download {
namespace {

std::string with_extension(const std::filesystem::path& file, const char* extension) {
  return platform::utf8_of(file.stem()) + extension;
}

// Whether the ffmpeg program has the libx264 encoder, from its list of encoders.
bool ffmpeg_has_x264(const std::filesystem::path& ffmpeg, const Mp4Checks& checks) {
  platform::ChildProcess child(
      {platform::utf8_of(ffmpeg), "-hide_banner", "-nostdin", "-encoders"});
  bool found = false;
  engine::RequestWatch watch(child, checks.stop_check, checks.pause_check);
  platform::read_output(
      child,
      [&found](std::string_view line) {
        // " V....D libx264    libx264 H.264 / AVC / ..."
        const std::string flags = platform::trim_space(line);
        const std::size_t blank = flags.find(' ');
        found = found || (blank != std::string::npos &&
                          std::string_view(flags).substr(blank + 1).starts_with("libx264 "));
      },
      {}, watch.check());
  child.wait();
  return found;
}

// ffmpeg's description of `file`; `reason` gets the last line it wrote
// beside the description, which says why where it could not read the file.
MediaDescription describe(const std::filesystem::path& ffmpeg, const std::filesystem::path& file,
                          const Mp4Checks& checks, std::string& reason) {
  // With no output named, ffmpeg describes its input and ends with a status
  // that says so; the description is all that counts.
  platform::ChildProcess child(
      {platform::utf8_of(ffmpeg), "-hide_banner", "-nostdin", "-i", platform::utf8_of(file)},
      file.parent_path());
  MediaDescription description;
  engine::RequestWatch watch(child, checks.stop_check, checks.pause_check);
  platform::read_output(
      child, [](std::string_view) {}, {}, watch.check(),
      [&](std::string_view line) {
        read_description_line(line, description);
        std::string said = platform::trim_space(line);
        if (!said.empty() && !said.starts_with("At least one output file")) {
          reason = std::move(said);
        }
      });
  child.wait();
  return description;
}

// The reason in what ffmpeg wrote on failing: its first line that says anything.
std::string ffmpeg_reason(std::string_view error, const platform::ExitStatus& status) {
  while (!error.empty()) {
    const std::size_t end = error.find('\n');
    const std::string line = platform::trim_space(error.substr(0, end));
    if (!line.empty()) {
      return line;
    }
    error = end == std::string_view::npos ? std::string_view() : error.substr(end + 1);
  }
  return status.how == platform::ExitStatus::How::signalled
             ? "ffmpeg was ended by signal " + std::to_string(status.number)
             : "ffmpeg ended with status " + std::to_string(status.number);
}

// Runs ffmpeg's `argv`, which makes `made`, in `made`'s folder under the
// checks, giving `on_line` each line that it writes on standard output.
// Where it fails, `made` is removed and the error says `failing` and why.
void run_ffmpeg(const std::vector<std::string>& argv, const std::filesystem::path& made,
                const Mp4Checks& checks, const std::function<void(std::string_view)>& on_line,
                const std::string& failing) {
  platform::ChildProcess child(argv, made.parent_path());
  engine::RequestWatch watch(child, checks.stop_check, checks.pause_check);
  const platform::Output output = platform::read_output(child, on_line, {}, watch.check());
  const platform::ExitStatus status = child.wait();
  if (!status.succeeded()) {
    std::error_code ignored;
    std::filesystem::remove(made, ignored);
    throw std::runtime_error(failing + ": " + ffmpeg_reason(output.error_tail, status));
  }
}

bool is_whole_stream_of(const std::string& name, const std::string& stem) {
  // Fragments and transfers under way are "….part", "….part-Frag3", "….ytdl".
  return name.starts_with(stem + ".f") && name.find(".part") == std::string::npos &&
         !name.ends_with(".ytdl");
}

}  // namespace

MadeFile make_mp4(const std::optional<std::filesystem::path>& ffmpeg,
                  const std::filesystem::path& file, const Mp4Checks& checks) {
  // An MP4 that the engine made is saved as it is, without asking ffmpeg:
  // its description would cost every video download a tenth of a second
  // and more, for the rare MP4 whose sound players seldom play.
  if (file.extension() == ".mp4") {
    return {file, ""};
  }
  if (!ffmpeg) {
    throw std::runtime_error(
        "ffmpeg, which makes the MP4, was not found. Install ffmpeg, or put it beside the "
        "program, then try again.");
  }
  std::string reason;
  const MediaDescription description = describe(*ffmpeg, file, checks, reason);
  if (description.streams.empty()) {
    throw std::runtime_error("ffmpeg cannot read the download: " + reason);
  }
  std::optional<Mp4Plan> plan = plan_mp4(description, true);
  if (!plan) {
    return {file, ""};
  }
  if (plan->reencodes_video && !ffmpeg_has_x264(*ffmpeg, checks)) {
    plan = plan_mp4(description, false);
  }
  // Beside the engine's file, under a name that no file of the engine's has.
  const std::filesystem::path made =
      file.parent_path() / platform::path_of_utf8(with_extension(file, ".mp4"));
  std::vector<std::string> argv{platform::utf8_of(*ffmpeg),
                                "-hide_banner",
                                "-nostdin",
                                "-v",
                                "error",
                                "-nostats",
                                "-progress",
                                "pipe:1",
                                "-n",
                                "-i",
                                platform::utf8_of(file)};
  argv.insert(argv.end(), plan->arguments.begin(), plan->arguments.end());
  argv.insert(argv.end(), {"-movflags", "+faststart", "-f", "mp4", platform::utf8_of(made)});
  if (checks.converting) {
    checks.converting(std::nullopt);
  }
  int shown = -1;  // the whole percent last told
  auto on_line = [&](std::string_view line) {
    // "out_time_us=1234567"; an older ffmpeg writes only "out_time_ms=",
    // which counts microseconds too.
    const std::size_t equals = line.find('=');
    const std::string_view key = line.substr(0, equals);
    if (equals == std::string_view::npos || (key != "out_time_us" && key != "out_time_ms") ||
        !description.duration || *description.duration <= 0 || !checks.converting) {
      return;
    }
    long long microseconds = 0;
    const std::string_view value = line.substr(equals + 1);
    auto read = std::from_chars(value.data(), value.data() + value.size(), microseconds);
    if (read.ec != std::errc() || microseconds < 0) {
      return;
    }
    const double done = std::min(1.0, microseconds / (*description.duration * 1e6));
    const int percent = static_cast<int>(std::floor(100 * done));
    if (percent > shown) {
      shown = percent;
      checks.converting(percent / 100.0);
    }
  };
  run_ffmpeg(argv, made, checks, on_line, "ffmpeg could not make an MP4 of the download");
  // The engine's file is an intermediate now, and may be large.
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  std::string reencoded;
  for (const std::string& what : plan->reencoded) {
    reencoded += (reencoded.empty() ? "" : ", ") + what;
  }
  return {made, reencoded};
}

std::optional<std::filesystem::path> merge_streams(const std::filesystem::path& ffmpeg,
                                                   const std::filesystem::path& planned,
                                                   const Mp4Checks& checks) {
  const std::filesystem::path folder = planned.parent_path();
  const std::string stem = platform::utf8_of(planned.stem());
  std::vector<std::filesystem::path> streams;
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator(folder, failed)) {
    const std::string name = platform::utf8_of(entry.path().filename());
    if (is_whole_stream_of(name, stem) && entry.is_regular_file(failed)) {
      streams.push_back(entry.path());
    }
  }
  if (streams.size() < 2) {
    return std::nullopt;
  }
  std::sort(streams.begin(), streams.end());
  const std::filesystem::path made = folder / platform::path_of_utf8(stem + ".mkv");
  std::vector<std::string> argv{
      platform::utf8_of(ffmpeg), "-hide_banner", "-nostdin", "-v", "error", "-nostats", "-n"};
  for (const std::filesystem::path& stream : streams) {
    argv.insert(argv.end(), {"-i", platform::utf8_of(stream)});
  }
  // Each file's first video and first sound, as the engine's merge takes them.
  for (std::size_t i = 0; i < streams.size(); ++i) {
    const std::string input = std::to_string(i);
    argv.insert(argv.end(), {"-map", input + ":v:0?", "-map", input + ":a:0?"});
  }
  argv.insert(argv.end(), {"-c", "copy", "-f", "matroska", platform::utf8_of(made)});
  run_ffmpeg(
      argv, made, checks, [](std::string_view) {}, "ffmpeg could not merge the video and sound");
  std::error_code ignored;
  for (const std::filesystem::path& stream : streams) {
    std::filesystem::remove(stream, ignored);
  }
  std::filesystem::remove(
      folder / platform::path_of_utf8(stem + ".temp" + platform::utf8_of(planned.extension())),
      ignored);
  return made;
}

}  // namespace download
