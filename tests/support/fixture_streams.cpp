// The fixture site's streams whose progress is hard to tell: a long HLS
// stream served with a delay on every request, a live HLS stream, and a
// file sent without its length.
#include <fcntl.h>
#include <httplib.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>

#include "support/child.h"
#include "support/fixture_site.h"
#include "support/temp_dir.h"

namespace test_support {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// LONG_HLS_SEGMENTS one-second segments of a small picture and sound, in
// `dir`, as segNNN.ts. Made once; the marker says they are whole.
void make_long_hls(const fs::path& dir) {
  const fs::path ready = dir / "ready";
  if (fs::exists(ready)) {
    return;
  }
  fs::create_directories(dir);
  const std::string seconds = std::to_string(LONG_HLS_SEGMENTS);
  Child child({"/usr/bin/ffmpeg",
               "-loglevel",
               "error",
               "-y",
               "-f",
               "lavfi",
               "-i",
               "testsrc=size=160x90:rate=10",
               "-f",
               "lavfi",
               "-i",
               "sine=frequency=330:sample_rate=22050",
               "-t",
               seconds,
               "-c:v",
               "libx264",
               "-g",
               "10",
               "-b:v",
               "40k",
               "-pix_fmt",
               "yuv420p",
               "-c:a",
               "aac",
               "-b:a",
               "24k",
               "-f",
               "hls",
               "-hls_time",
               "1",
               "-hls_playlist_type",
               "vod",
               "-hls_segment_filename",
               (dir / "seg%03d.ts").string(),
               (dir / "made.m3u8").string()});
  if (child.wait_for(120s) != 0) {
    throw std::runtime_error("cannot make the long HLS stream: " + child.err());
  }
  std::ofstream(ready) << "made\n";
}

std::string segment_name(int index) {
  char name[32];
  std::snprintf(name, sizeof name, "seg%03d.ts", index);
  return name;
}

// A media playlist of the segments `first` to `last`, ended when `ended`.
std::string media_playlist(int first, int last, bool ended) {
  std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:" +
                     std::to_string(first) + "\n";
  if (ended) {
    text += "#EXT-X-PLAYLIST-TYPE:VOD\n";
  }
  for (int i = first; i <= last; ++i) {
    text += "#EXTINF:1.000000,\n" + segment_name(i) + "\n";
  }
  if (ended) {
    text += "#EXT-X-ENDLIST\n";
  }
  return text;
}

}  // namespace

void add_stream_pages(httplib::Server& server, const std::atomic<bool>& stopping) {
  const fs::path dir = fixture_media().dir / "long-hls";
  {
    // Test processes run side by side; one makes the segments.
    const int lock =
        open((fixture_media().dir / ".lock-hls").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    flock(lock, LOCK_EX);
    make_long_hls(dir);
    flock(lock, LOCK_UN);
    close(lock);
  }
  auto segment = [dir](const std::string& name, httplib::Response& response) {
    const fs::path file = dir / name;
    if (name.find('/') != std::string::npos || !fs::exists(file)) {
      response.status = 404;
      return;
    }
    std::ifstream in(file, std::ios::binary);
    response.set_content(std::string(std::istreambuf_iterator<char>(in), {}), "video/mp2t");
  };

  // /slow-hls/DELAY/COUNT/index.m3u8: the first COUNT segments, each request
  // answered after DELAY milliseconds.
  server.Get(R"(/slow-hls/(\d+)/(\d+)/(index\.m3u8|seg\d+\.ts))",
             [segment](const httplib::Request& request, httplib::Response& response) {
               const int delay = std::stoi(request.matches[1]);
               const int count = std::min(std::stoi(request.matches[2]), LONG_HLS_SEGMENTS);
               std::this_thread::sleep_for(std::chrono::milliseconds(delay));
               const std::string name = request.matches[3];
               if (name == "index.m3u8") {
                 response.set_content(media_playlist(0, count - 1, true),
                                      "application/vnd.apple.mpegurl");
               } else {
                 segment(name, response);
               }
             });

  // /live/index.m3u8: a live stream with no end, whose window of three
  // segments moves on by one a second from its first request.
  auto started = std::make_shared<std::chrono::steady_clock::time_point>();
  auto started_mutex = std::make_shared<std::mutex>();
  server.Get("/live/index.m3u8", [started, started_mutex](const httplib::Request&,
                                                          httplib::Response& response) {
    std::lock_guard<std::mutex> lock(*started_mutex);
    const auto now = std::chrono::steady_clock::now();
    if (*started == std::chrono::steady_clock::time_point()) {
      *started = now;
    }
    const int newest =
        static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(now - *started).count() %
                         (LONG_HLS_SEGMENTS - 3));
    response.set_content(media_playlist(newest, newest + 2, false),
                         "application/vnd.apple.mpegurl");
  });
  server.Get(R"(/live/(seg\d+\.ts))",
             [segment](const httplib::Request& request, httplib::Response& response) {
               segment(request.matches[1], response);
             });

  // /media/unsized.mp4: the bytes of /media/slow.mp4 at its rate, in chunks,
  // with no Content-Length.
  auto big = std::make_shared<std::string>(read_bytes(fixture_media().big));
  server.Get(
      "/media/unsized.mp4", [big, &stopping](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider(
            "video/mp4", [big, &stopping](size_t offset, httplib::DataSink& sink) {
              if (stopping) {
                return false;
              }
              if (offset >= big->size()) {
                sink.done();
                return true;
              }
              std::this_thread::sleep_for(100ms);
              sink.write(big->data() + offset, std::min(big->size() - offset, SLOW_RATE / 10));
              return true;
            });
      });
}

}  // namespace test_support
