// A small video site on 127.0.0.1 for the engine's tests, with media that
// ffmpeg makes once per build.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace httplib {
class Server;
}

namespace test_support {

struct FixtureMedia {
  std::filesystem::path dir;
  std::filesystem::path clip;        // 3 s of picture and sound, MP4
  std::filesystem::path big;         // about 1 MB of MP4, served slowly
  std::filesystem::path dash;        // a DASH manifest with separate video and audio
  std::filesystem::path long_audio;  // ten minutes of sound, Ogg Opus: a conversion takes seconds
  std::filesystem::path long_vp8;    // five minutes of VP8 and Vorbis: re-encoding takes seconds
};

// Makes the media on first use; test processes share them through a lock.
const FixtureMedia& fixture_media();

// The title of the page /watch/hostile: Unicode, Tcl's special characters
// and characters that no file name may hold.
extern const char* const HOSTILE_TITLE;
// The title of /watch/cjk: 100 CJK characters, 300 bytes of UTF-8.
extern const char* const CJK_TITLE;
// /feed/heavy.rss lists this many entries, each a page with a description of
// this many bytes: more than 64 MiB of media information when resolved.
inline constexpr int HEAVY_ENTRIES = 9;
inline constexpr std::size_t HEAVY_DESCRIPTION = 8u << 20;
// The size of the title and the uploader of /watch/huge-title.
inline constexpr std::size_t HUGE_TITLE_SIZE = 5u << 20;
// The cookie that /members/ asks for.
inline constexpr const char* MEMBER_COOKIE_NAME = "session";
inline constexpr const char* MEMBER_COOKIE_VALUE = "fixture-secret";
// The size that /thumbs/endless announces.
inline constexpr std::size_t ENDLESS_THUMBNAIL_SIZE = 1u << 20;
// /media/slow.mp4 is sent at this many bytes a second.
inline constexpr std::size_t SLOW_RATE = 256 * 1024;
// The one-second segments of the long HLS stream.
inline constexpr int LONG_HLS_SEGMENTS = 120;

// Pages:
//   /watch/basic        JSON-LD video: "Fixture Clip" by "Fixture Uploader", 212 s, JPEG thumbnail
//   /watch/png, /watch/webp, /watch/small-thumb   the same with other thumbnails
//   /watch/no-thumb     no thumbnail, no uploader
//   /watch/slow-thumb   a thumbnail that never answers
//   /watch/huge-thumb   a thumbnail of 64 MiB
//   /watch/bad-thumb    a "thumbnail" that is an HTML page
//   /watch/cmyk-thumb, /watch/turned-thumb, /watch/avif-thumb   880x496 thumbnails: a
//                       JPEG in Adobe's CMYK, a JPEG turned by Exif (shown 496x880), AVIF
//   /watch/trickle-thumb  a thumbnail of five bytes sent one a second
//   /watch/endless-thumb  a thumbnail of ENDLESS_THUMBNAIL_SIZE bytes sent two a second
//   /watch/bomb-thumb   a PNG thumbnail of 30000x30000 pixels
//   /watch/hostile      the HOSTILE_TITLE
//   /watch/redirect     a redirect to /watch/basic
//   /thumbs/redirect    a redirect to /thumbs/basic.jpg; /thumbs/loop redirects to itself
//   /media/clip.mp4, /media/slow.mp4, /media/entry{1,2,3}.mp4
//   /media/clip.webm    VP9 and Opus in WebM; /dash-vp9/manifest.mpd the same as DASH
//   /media/vp8.webm, /media/theora.ogv, /media/vp9-vorbis.webm  3 s in codecs that an
//                       MP4 does not hold: VP8 and Vorbis, Theora and Vorbis, VP9 and Vorbis
//   /dash-vp8/manifest.mpd  /media/vp8.webm as DASH, separate streams
//   /media/long-vp8.webm  the long VP8 and Vorbis video
//   /watch/long-id, /watch/long-dash  CJK_TITLE, as one file or DASH; with a query, a
//                       long identifier
//   /media/long.ogg     the long sound, at full speed
//   /media/stall.mp4    half of /media/slow.mp4's bytes at once, then silence on an open connection
//   /watch/never        a page that never answers
//   /dash/manifest.mpd  DASH, separate video and audio streams
//   /feed.rss           three entries
//   /feed/dead-entry.rss  three entries, the second a 404
//   /feed/unmergeable.rss  /dash-vp8/manifest.mpd, then a 404
//   /feed/heavy.rss     HEAVY_ENTRIES entries /watch/heavyN with large descriptions
//   /watch/nul, /watch/emoji, /watch/cjk, /watch/dot, /watch/dotdot, /watch/hidden,
//   /watch/huge-title   titles with a NUL, an emoji, CJK_TITLE, ".", "..", ".hidden", 5 MiB
//   /watch/hls-no-height  an HLS stream whose master playlist states no resolution
//   /hls/master.m3u8    that stream
//   /members/video      403 without the member cookie
//   /slow-hls/DELAY/COUNT/index.m3u8  HLS of COUNT one-second segments, every
//                       request answered after DELAY milliseconds
//   /live/index.m3u8    a live HLS stream that never ends
//   /media/unsized.mp4  /media/slow.mp4's bytes at its rate, without a Content-Length
class FixtureSite {
 public:
  FixtureSite();
  ~FixtureSite();
  FixtureSite(const FixtureSite&) = delete;
  FixtureSite& operator=(const FixtureSite&) = delete;

  std::string url(std::string_view path) const;
  int port() const { return port_; }
  // How many requests for `path` the site has answered.
  int hits(const std::string& path);
  // How many requests the site has held without a word: /watch/never
  // unanswered, /media/stall.mp4 gone silent.
  int silent() const { return silent_; }

 private:
  std::mutex hits_mutex_;
  std::map<std::string, int> hits_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> silent_{0};
  int port_ = 0;
};

// Adds the streams of fixture_streams.cpp to the site's server.
void add_stream_pages(httplib::Server& server, const std::atomic<bool>& stopping);

// Writes a Firefox profile under `home` whose cookie store holds the member
// cookie for 127.0.0.1, as yt-dlp's --cookies-from-browser firefox reads it.
void write_firefox_profile(const std::filesystem::path& home);

}  // namespace test_support
