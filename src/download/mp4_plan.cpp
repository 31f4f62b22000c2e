// Reading ffmpeg's description of a file, and the plan of its MP4.
#include <algorithm>
#include <charconv>
#include <iterator>
#include <system_error>

#include "download/mp4.h"
#include "platform/text.h"

namespace download {
namespace {

// The codecs that an MP4 holds and players play, as ffmpeg names them. FLAC
// is left out: ffmpeg puts it into an MP4 only as an experiment.
constexpr std::string_view MP4_VIDEO[] = {"h264", "hevc", "av1", "vp9", "mpeg4"};
constexpr std::string_view MP4_SOUND[] = {"aac", "mp3", "opus", "ac3", "eac3", "alac"};

// The names that the log gives the codecs that are re-encoded.
struct CodecName {
  std::string_view codec;
  std::string_view name;
};
constexpr CodecName CODEC_NAMES[] = {
    {"vp8", "VP8"},
    {"theora", "Theora"},
    {"vorbis", "Vorbis"},
    {"flac", "FLAC"},
    {"mpeg2video", "MPEG-2"},
    {"mpeg1video", "MPEG-1"},
    {"flv1", "Sorenson"},
    {"wmv3", "WMV"},
    {"wmav2", "WMA"},
    {"speex", "Speex"},
    {"nellymoser", "Nellymoser"},
};

template <std::size_t N>
bool holds(const std::string_view (&codecs)[N], std::string_view codec) {
  return std::find(std::begin(codecs), std::end(codecs), codec) != std::end(codecs);
}

std::string codec_name(std::string_view codec) {
  for (const CodecName& named : CODEC_NAMES) {
    if (named.codec == codec) {
      return std::string(named.name);
    }
  }
  return std::string(codec);
}

// "HH:MM:SS.ss" as ffmpeg writes a duration; absent for "N/A" or anything else.
std::optional<double> read_clock(std::string_view text) {
  double parts[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const std::size_t end = i < 2 ? text.find(':') : text.find_first_of(", ");
    const std::string_view part = text.substr(0, end);
    const char* last = part.data() + part.size();
    auto read = std::from_chars(part.data(), last, parts[i], std::chars_format::fixed);
    if (part.empty() || read.ec != std::errc() || read.ptr != last || parts[i] < 0) {
      return std::nullopt;
    }
    if (i < 2 && end == std::string_view::npos) {
      return std::nullopt;
    }
    text = i < 2 ? text.substr(end + 1) : std::string_view();
  }
  return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

}  // namespace

void read_description_line(std::string_view text, MediaDescription& description) {
  const std::string trimmed = platform::trim_space(text);
  std::string_view line = trimmed;
  constexpr std::string_view DURATION = "Duration: ";
  if (line.starts_with(DURATION)) {
    if (!description.duration) {
      description.duration = read_clock(line.substr(DURATION.size()));
    }
    return;
  }
  // "Stream #0:1[0x2](eng): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, ..."
  // A line of metadata begins with its key, so it never begins so.
  constexpr std::string_view STREAM = "Stream #0:";
  if (!line.starts_with(STREAM)) {
    return;
  }
  line.remove_prefix(STREAM.size());
  MediaStream stream;
  const char* end = line.data() + line.size();
  auto read = std::from_chars(line.data(), end, stream.index);
  if (read.ec != std::errc() || read.ptr == line.data() || stream.index < 0 || read.ptr == end ||
      (*read.ptr != ':' && *read.ptr != '[' && *read.ptr != '(')) {
    return;
  }
  line.remove_prefix(static_cast<std::size_t>(read.ptr - line.data()));
  const std::size_t kind_at = line.find(": ");
  if (kind_at == std::string_view::npos) {
    return;
  }
  line.remove_prefix(kind_at + 2);
  const std::size_t kind_end = line.find(": ");
  if (kind_end == std::string_view::npos) {
    return;
  }
  const std::string_view kind = line.substr(0, kind_end);
  line.remove_prefix(kind_end + 2);
  stream.codec = std::string(line.substr(0, line.find_first_of(" ,(")));
  const bool picture = line.find("(attached pic)") != std::string_view::npos;
  stream.kind = kind == "Video" && !picture ? StreamKind::video
                : kind == "Audio"           ? StreamKind::audio
                                            : StreamKind::other;
  description.streams.push_back(std::move(stream));
}

std::optional<Mp4Plan> plan_mp4(const MediaDescription& description, bool has_x264) {
  if (std::none_of(description.streams.begin(), description.streams.end(),
                   [](const MediaStream& s) { return s.kind == StreamKind::video; })) {
    return std::nullopt;
  }
  Mp4Plan plan;
  int out = 0;  // the stream's number in the MP4
  auto add = [&plan](std::initializer_list<std::string> words) {
    plan.arguments.insert(plan.arguments.end(), words);
  };
  auto reencoded = [&plan](std::string what) {
    if (std::find(plan.reencoded.begin(), plan.reencoded.end(), what) == plan.reencoded.end()) {
      plan.reencoded.push_back(std::move(what));
    }
  };
  for (const MediaStream& stream : description.streams) {
    if (stream.kind == StreamKind::other) {
      continue;
    }
    const std::string n = std::to_string(out++);
    add({"-map", "0:" + std::to_string(stream.index)});
    if (stream.kind == StreamKind::video) {
      if (holds(MP4_VIDEO, stream.codec)) {
        add({"-c:" + n, "copy"});
        continue;
      }
      if (has_x264) {
        add({"-c:" + n, "libx264", "-preset:" + n, "veryfast", "-crf:" + n, "20"});
      } else {
        add({"-c:" + n, "mpeg4", "-q:" + n, "3"});
      }
      // The chroma that every player decodes, which needs an even size.
      add({"-pix_fmt:" + n, "yuv420p", "-filter:" + n, "scale=trunc(iw/2)*2:trunc(ih/2)*2"});
      plan.reencodes_video = true;
      reencoded(codec_name(stream.codec) + " video as " + (has_x264 ? "H.264" : "MPEG-4"));
    } else {
      if (holds(MP4_SOUND, stream.codec)) {
        add({"-c:" + n, "copy"});
        continue;
      }
      add({"-c:" + n, "aac", "-b:" + n, "192k"});
      reencoded(codec_name(stream.codec) + " sound as AAC");
    }
  }
  return plan;
}

}  // namespace download
