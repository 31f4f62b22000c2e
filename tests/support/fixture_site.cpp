/*
 * Makes a set of small media files with ffmpeg and serves them, with pages and feeds that point to
 * them, from an HTTP server on the loopback address. The files are made under a lock and kept on
 * disk, so later runs and parallel test processes share them. A site first gets its port, since
 * its pages and feeds carry absolute addresses, then registers its handlers, and only then starts
 * the thread that answers. Handlers that stream slowly or hang watch stopping_, which the
 * destructor sets so that they let go; the hit counts are shared between server threads under a
 * mutex. A cookie guards the members' page and its clip, and the Firefox profile written at the
 * end holds that same cookie.
 */
#include "support/fixture_site.h"

#include <fcntl.h>
#include <httplib.h>
#include <sys/file.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "support/child.h"
#include "support/pictures.h"
#include "support/wait.h"

namespace test_support {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Mixes text that a shell, a substitution syntax, a path or a quoted string could take for its
// own, with letters outside ASCII. JSON escapes the quotes and the backslash in the page, so the
// title reaches the reader exactly as it stands here.
const char* const HOSTILE_TITLE =
    "Ünïcødé ☃ [exec touch /tmp/lumarik-pwned] $env(HOME) {brace \\ slash/colon: \"quoted\" why?";

// Twenty-five repeats of four characters, each three bytes in UTF-8: 100 characters but 300 bytes.
// That passes a limit counted in characters, yet is over the 255 bytes that common Linux file
// systems allow a name.
const char* const CJK_TITLE =
    "長い題名長い題名長い題名長い題名長い題名長い題名長い題名長い題名長い題名長い題名"
    "長い題名長い題名長い題名長い題名長い題名長い題名長い題名長い題名長い題名長い題名"
    "長い題名長い題名長い題名長い題名長い題名";

namespace {

// Runs a command to its end. An absent status, from a child still running after two minutes, is
// unequal to 0 too, so a timeout throws like a failure does, and the Child kills the process as it
// goes out of scope. The message quotes the last argument, which for the ffmpeg calls is the file
// being made.
void run_or_throw(const std::vector<std::string>& argv) {
  Child child(argv);
  if (child.wait_for(120s) != 0) {
    throw std::runtime_error("fixture command failed: " + argv[0] + " " + argv.back() + "\n" +
                             child.err());
  }
}

// The order of the steps matters, because later ones read what earlier ones wrote: clip.mp4 feeds
// the DASH and HLS folders, clip.webm feeds dash-vp9 and vp9-vorbis.webm, and vp8.webm feeds
// dash-vp8. A failing step throws and leaves the rest unmade.
void make_media(const fs::path& dir) {
  const std::string ffmpeg = "/usr/bin/ffmpeg";
  auto run_ffmpeg = [&](std::vector<std::string> args) {
    // With -y, ffmpeg overwrites files left by a run that was cut short instead of asking about
    // them.
    args.insert(args.begin(), {ffmpeg, "-loglevel", "error", "-y"});
    run_or_throw(args);
  };
  // The generated picture and tone have no end of their own; -t, placed after both inputs, limits
  // the output to three seconds.
  run_ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i",
              "sine=frequency=440:sample_rate=44100", "-t", "3", "-c:v", "libx264", "-pix_fmt",
              "yuv420p", "-c:a", "aac", "-shortest", (dir / "clip.mp4").string()});
  // Asks for about 1,500,000 × 5 / 8 = 937,500 bytes of picture, a body with enough in it for the
  // slow and stalling addresses to stretch out.
  run_ffmpeg({"-f",   "lavfi", "-i",        "testsrc2=size=640x360:rate=25",
              "-f",   "lavfi", "-i",        "sine=frequency=220",
              "-t",   "5",     "-c:v",      "libx264",
              "-b:v", "1500k", "-pix_fmt",  "yuv420p",
              "-c:a", "aac",   "-shortest", (dir / "big.mp4").string()});
  // DASH with separate video and audio streams, in segments of a second.
  auto make_dash = [&](const fs::path& source, const char* folder, const char* segments,
                       const std::string& extension) {
    // The folder must be there before ffmpeg writes the manifest and its segments into it.
    fs::create_directories(dir / folder);
    // Copies the streams without encoding them again. ffmpeg fills in the names itself, so the
    // first picture segment of an .m4s set is chunk-0-00001.m4s. The extension also decides the
    // type the site sends, through the mappings set in the constructor.
    run_ffmpeg({"-i",
                source.string(),
                "-map",
                "0:v",
                "-map",
                "0:a",
                "-c",
                "copy",
                "-f",
                "dash",
                "-dash_segment_type",
                segments,
                "-seg_duration",
                "1",
                "-use_template",
                "1",
                "-use_timeline",
                "0",
                "-init_seg_name",
                "init-$RepresentationID$" + extension,
                "-media_seg_name",
                "chunk-$RepresentationID$-$Number%05d$" + extension,
                (dir / folder / "manifest.mpd").string()});
  };
  make_dash(dir / "clip.mp4", "dash", "mp4", ".m4s");
  // A WebM of VP9 and Opus, alone and as DASH with separate streams.
  run_ffmpeg({"-f",        "lavfi",    "-i",        "testsrc=size=320x240:rate=25",
              "-f",        "lavfi",    "-i",        "sine=frequency=440:sample_rate=48000",
              "-t",        "3",        "-c:v",      "libvpx-vp9",
              "-deadline", "realtime", "-cpu-used", "8",
              "-b:v",      "300k",     "-g",        "25",
              "-c:a",      "libopus",  "-shortest", (dir / "clip.webm").string()});
  // Copied streams can be cut only at key frames; clip.webm was encoded with -g 25 at 25 frames a
  // second, so it has one at least every second, as the segment length wants.
  make_dash(dir / "clip.webm", "dash-vp9", "webm", ".webm");
  // Codecs that an MP4 does not hold: VP8, Theora and Vorbis; and VP9, which
  // it holds, beside Vorbis.
  const std::vector<std::string> picture_and_sound{
      "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25",
      "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
      "-t", "3"};
  // Puts the inputs before the codecs and the target after them. ffmpeg applies options to the
  // next file named, so codecs placed ahead of the inputs would be taken as decoders for them.
  auto made_with = [&](std::vector<std::string> codecs, const std::string& name) {
    codecs.insert(codecs.begin(), picture_and_sound.begin(), picture_and_sound.end());
    codecs.insert(codecs.end(), {"-shortest", (dir / name).string()});
    run_ffmpeg(codecs);
  };
  made_with({"-c:v", "libvpx", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "300k", "-c:a",
             "libvorbis"},
            "vp8.webm");
  make_dash(dir / "vp8.webm", "dash-vp8", "webm", ".webm");
  made_with({"-c:v", "libtheora", "-q:v", "5", "-c:a", "libvorbis"}, "theora.ogv");
  // The picture is copied from clip.webm and the sound comes from the second input, a tone without
  // end; -shortest stops the file where the copied picture stops.
  run_ffmpeg({"-i", (dir / "clip.webm").string(), "-f", "lavfi", "-i",
              "sine=frequency=440:sample_rate=44100", "-map", "0:v", "-map", "1:a", "-c:v", "copy",
              "-c:a", "libvorbis", "-shortest", (dir / "vp9-vorbis.webm").string()});
  // HLS whose master playlist states no RESOLUTION, so no height is known.
  fs::create_directories(dir / "hls");
  // Makes the segments and the media playlist only. The master playlist is written by hand
  // afterwards, so that its stream line says no more than the bandwidth.
  run_ffmpeg({"-i", (dir / "clip.mp4").string(), "-c", "copy", "-f", "hls", "-hls_time", "1",
              "-hls_playlist_type", "vod", "-hls_segment_filename",
              (dir / "hls" / "part%03d.ts").string(), (dir / "hls" / "media.m3u8").string()});
  // The name is relative, so it resolves beside the master playlist whatever port the site is
  // given.
  std::ofstream(dir / "hls" / "master.m3u8")
      << "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=600000\nmedia.m3u8\n";
  struct Thumb {
    const char* name;
    const char* size;
  };
  for (Thumb thumb : {Thumb{"basic.jpg", "880x496"}, Thumb{"thumb.png", "880x440"},
                      Thumb{"thumb.webp", "248x248"}, Thumb{"small.jpg", "120x90"}}) {
    // One frame of a plain colour source; ffmpeg picks the picture format from the file's
    // extension. The colour is the same as that of THUMBNAIL_RGB below.
    run_ffmpeg({"-f", "lavfi", "-i", std::string("color=c=0x3366cc:s=") + thumb.size, "-frames:v",
                "1", (dir / thumb.name).string()});
  }
}

// Long enough that converting it keeps ffmpeg busy for seconds, and quick to
// make: noise, in Opus at a low rate.
void make_long_audio(const fs::path& target) {
  // Written under another name and renamed once whole, because fixture_media takes the mere
  // existence of the target as proof that it is complete. The working name still ends in .ogg,
  // from which ffmpeg picks the container. At 16 kbit/s the 600 seconds come to roughly 1.2 MB.
  const fs::path made = target.string() + ".making.ogg";
  run_or_throw({"/usr/bin/ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                "anoisesrc=sample_rate=48000:amplitude=0.1", "-t", "600", "-ac", "1", "-c:a",
                "libopus", "-b:a", "16k", made.string()});
  fs::rename(made, target);
}

// Long enough that re-encoding it keeps ffmpeg busy for many seconds, and
// quick to make: twenty seconds of VP8 and Vorbis, copied fifteen times over.
void make_long_vp8(const fs::path& target) {
  // The working files lie beside the target, so the last rename stays within one file system and
  // the target appears whole or not at all. Their fixed names let a later run overwrite what an
  // interrupted one left.
  const fs::path piece = target.string() + ".piece.webm";
  const fs::path list = target.string() + ".list.txt";
  const fs::path made = target.string() + ".making.webm";
  run_or_throw({"/usr/bin/ffmpeg",
                "-loglevel",
                "error",
                "-y",
                "-f",
                "lavfi",
                "-i",
                "testsrc=size=320x240:rate=25",
                "-f",
                "lavfi",
                "-i",
                "sine=frequency=440:sample_rate=22050",
                "-t",
                "20",
                "-c:v",
                "libvpx",
                "-deadline",
                "realtime",
                "-cpu-used",
                "8",
                "-b:v",
                "200k",
                "-g",
                "50",
                "-c:a",
                "libvorbis",
                "-ac",
                "1",
                piece.string()});
  {
    // The inner block closes the list, and so flushes it, before ffmpeg reads it.
    std::ofstream pieces(list);
    for (int i = 0; i < 15; ++i) {
      // A bare file name is looked up in the list's own folder, and ffmpeg's concat input accepts
      // it by default, where it would refuse an absolute path.
      pieces << "file '" << piece.filename().string() << "'\n";
    }
  }
  // Joins 15 × 20 = 300 seconds by copying, so only the first twenty are ever encoded.
  run_or_throw({"/usr/bin/ffmpeg", "-loglevel", "error", "-y", "-f", "concat", "-i", list.string(),
                "-c", "copy", made.string()});
  fs::remove(piece);
  fs::remove(list);
  fs::rename(made, target);
}

// What video_page puts into a page. Pages are written as brace lists, so the order of the fields
// counts; one that gives three values keeps the default clip and description.
struct Page {
  std::string title;
  std::string uploader;   // empty: none
  std::string thumbnail;  // a path on the site, or empty
  std::string media = "/media/clip.mp4";
  std::string description = "A fixture video.";
};

std::string video_page(const std::string& base, const Page& page) {
  nlohmann::json video = {
      {"@context", "https://schema.org"}, {"@type", "VideoObject"},     {"name", page.title},
      {"description", page.description},  {"uploadDate", "2024-01-01"}, {"duration", "PT3M32S"},
      {"contentUrl", base + page.media}};
  // An empty thumbnail or uploader leaves its field out altogether, so the reader meets a missing
  // value and not an empty one.
  if (!page.thumbnail.empty()) {
    video["thumbnailUrl"] = base + page.thumbnail;
  }
  if (!page.uploader.empty()) {
    video["author"] = {{"@type", "Person"}, {"name", page.uploader}};
  }
  // No <video> tag: yt-dlp's generic extractor then reads the JSON-LD.
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Fixture page</title>"
         "<script type=\"application/ld+json\">" +
         video.dump() + "</script></head><body><p>A fixture page.</p></body></html>";
}

// A small PNG whose header announces `width` by `height` grey pixels: a
// decompression bomb, as far as a decoder that believes it can tell.
std::string announcing_png(std::uint32_t width, std::uint32_t height) {
  // PNG stores its numbers with the highest byte first: 30000 is 0x7530 and becomes 00 00 75 30.
  auto be32 = [](std::uint32_t value) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) {
      out[i] = static_cast<char>(value >> (24 - 8 * i));
    }
    return out;
  };
  // The length counts the data alone, while the checksum covers the type as well, which is why the
  // two are joined first.
  auto chunk = [&be32](const std::string& type, const std::string& data) {
    std::string body = type + data;
    return be32(static_cast<std::uint32_t>(data.size())) + body +
           be32(static_cast<std::uint32_t>(
               crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  };
  // Eight bits a pixel, grey, with the standard compression and filter and no interlacing. The
  // length 5 must be given, because the text contains zero bytes and would otherwise end at the
  // first.
  std::string header = be32(width) + be32(height) + std::string("\x08\x00\x00\x00\x00", 5);
  // Only one row is packed, whatever the height: a filter byte and one byte a pixel. For 30000 by
  // 30000 that is 30,001 bytes, while the header promises 30,000 such rows, about 900 MB once
  // unpacked.
  std::string row(1 + width, '\0');
  // compressBound gives the worst case, so the packed row fits. compress2 then puts the real size
  // in packed_size, and the rest is cut off.
  std::string packed(compressBound(row.size()), '\0');
  uLongf packed_size = packed.size();
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
            reinterpret_cast<const Bytef*>(row.data()), row.size(), 9);
  packed.resize(packed_size);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) +
         chunk("IEND", "");
}

// Looks for the pair anywhere in the header, so other cookies may stand around it. A request
// without cookies gives an empty header and is turned down.
bool has_member_cookie(const httplib::Request& request) {
  std::string cookies = request.get_header_value("Cookie");
  return cookies.find(std::string(MEMBER_COOKIE_NAME) + "=" + MEMBER_COOKIE_VALUE) !=
         std::string::npos;
}

struct FeedEntry {
  std::string title;
  std::string link;  // a path on the site
  std::string guid;
};

// The titles and links go into the XML unescaped, so they must not hold characters that XML gives
// a meaning, such as & or <.
std::string rss_feed(const std::string& base, const std::string& title,
                     const std::vector<FeedEntry>& entries) {
  std::string items;
  for (const FeedEntry& entry : entries) {
    items += "<item><title>" + entry.title + "</title><link>" + base + entry.link +
             "</link><guid>" + entry.guid + "</guid></item>";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>" + title +
         "</title><link>" + base + "/</link><description>A fixture feed.</description>" + items +
         "</channel></rss>";
}

// 880 by 496 pixels of the thumbnails' blue, for the pictures made here.
const std::vector<unsigned char> THUMBNAIL_RGB = [] {
  // Three bytes a pixel, 1,309,440 in all. The size is a multiple of three, so the steps of the
  // loop end exactly at the last pixel.
  std::vector<unsigned char> rgb(880 * 496 * 3);
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = 0x33;
    rgb[i + 1] = 0x66;
    rgb[i + 2] = 0xcc;
  }
  return rgb;
}();

}  // namespace

// Returns the same media to every caller in the process: the static is filled on the first call,
// and other threads wait for it. Across processes the lock file does that work. If making the
// media throws, the static stays unset and the next call tries again.
const FixtureMedia& fixture_media() {
  static const FixtureMedia media = [] {
    FixtureMedia made;
    made.dir = FIXTURE_MEDIA_DIR;
    fs::create_directories(made.dir);
    // Test processes run side by side; the first makes the media, the others wait.
    int lock = open((made.dir / ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    // Waits for as long as another process holds the lock; the system drops the lock of a process
    // that dies.
    flock(lock, LOCK_EX);
    // The marker names the set of media, so that a build folder made before
    // a medium was added makes them again.
    const fs::path ready = made.dir / "ready-5";
    // The marker is written after make_media returns, so a run that failed halfway leaves none and
    // the whole set is made again.
    if (!fs::exists(ready)) {
      make_media(made.dir);
      std::ofstream(ready) << "made\n";
    }
    // The two long files are not covered by the marker. Each is checked by its own name, which is
    // enough because its maker renames it into place only when it is finished.
    made.long_audio = made.dir / "long.ogg";
    if (!fs::exists(made.long_audio)) {
      make_long_audio(made.long_audio);
    }
    made.long_vp8 = made.dir / "long-vp8.webm";
    if (!fs::exists(made.long_vp8)) {
      make_long_vp8(made.long_vp8);
    }
    // Let go only now, so that a waiting process finds the long files made too.
    flock(lock, LOCK_UN);
    close(lock);
    made.clip = made.dir / "clip.mp4";
    made.big = made.dir / "big.mp4";
    made.dash = made.dir / "dash" / "manifest.mpd";
    return made;
  }();
  return media;
}

FixtureSite::FixtureSite() : server_(std::make_unique<httplib::Server>()) {
  // A proxy set for the machine must not stand between the tests and the site.
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  // Programs differ in which spelling they read, so both are set, over any value already there.
  setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  const FixtureMedia& media = fixture_media();
  httplib::Server& server = *server_;
  // The system picks a free port, so several sites can run side by side. It has to be known before
  // the handlers are made, as they copy base.
  port_ = server.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) {
    throw std::runtime_error("the fixture site cannot listen");
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(port_);

  // The handler keeps its own copies of base and the content, because it runs on a server thread
  // long after this constructor's locals are gone. The server is held by reference only for
  // registering.
  auto page = [&server, base](const std::string& path, Page content) {
    server.Get(path, [base, content](const httplib::Request&, httplib::Response& response) {
      response.set_content(video_page(base, content), "text/html; charset=utf-8");
    });
  };
  page("/watch/basic", {"Fixture Clip", "Fixture Uploader", "/thumbs/basic.jpg"});
  page("/watch/png", {"PNG Thumbnail", "Fixture Uploader", "/thumbs/thumb.png"});
  page("/watch/webp", {"WebP Thumbnail", "Fixture Uploader", "/thumbs/thumb.webp"});
  page("/watch/small-thumb", {"Small Thumbnail", "Fixture Uploader", "/thumbs/small.jpg"});
  page("/watch/no-thumb", {"No Thumbnail", "", ""});
  page("/watch/slow-thumb", {"Slow Thumbnail", "Fixture Uploader", "/thumbs/never"});
  page("/watch/huge-thumb", {"Huge Thumbnail", "Fixture Uploader", "/thumbs/huge"});
  page("/watch/trickle-thumb", {"Trickle Thumbnail", "Fixture Uploader", "/thumbs/trickle"});
  page("/watch/bomb-thumb", {"Bomb Thumbnail", "Fixture Uploader", "/thumbs/bomb.png"});
  server.Get("/thumbs/trickle", [this](const httplib::Request&, httplib::Response& response) {
    // Five bytes, one a second: slow, but never silent for the wait limit.
    response.set_content_provider(5, "image/jpeg",
                                  [this](size_t offset, size_t, httplib::DataSink& sink) {
                                    // Called again after each byte: the offset runs from 0 to 4
                                    // and picks the next letter, until the announced five are
                                    // sent. Returning false ends the body early.
                                    std::this_thread::sleep_for(1s);
                                    sink.write("abcde" + offset, 1);
                                    return !stopping_;
                                  });
  });
  page("/watch/endless-thumb", {"Endless Thumbnail", "Fixture Uploader", "/thumbs/endless"});
  server.Get("/thumbs/endless", [this](const httplib::Request&, httplib::Response& response) {
    // A megabyte at two bytes a second: never silent for the wait limit, and
    // days from its end.
    response.set_content_provider(
        ENDLESS_THUMBNAIL_SIZE, "image/jpeg", [this](size_t, size_t, httplib::DataSink& sink) {
          // The wait is both the pause between two pieces and the watch for shutdown. Once
          // stopping_ is set nothing more is written, and the false result drops the connection.
          if (!wait_until([this] { return stopping_.load(); }, 500ms, 20ms)) {
            sink.write("\xff\xd8", 2);
          }
          return !stopping_;
        });
  });
  // Thumbnails that need more of a decoder: printing inks, a turn by Exif, AVIF.
  page("/watch/cmyk-thumb", {"CMYK Thumbnail", "Fixture Uploader", "/thumbs/cmyk.jpg"});
  page("/watch/turned-thumb", {"Turned Thumbnail", "Fixture Uploader", "/thumbs/turned.jpg"});
  page("/watch/avif-thumb", {"AVIF Thumbnail", "Fixture Uploader", "/thumbs/thumb.avif"});
  // Takes a plain function, so the lambdas passed to it must capture nothing. It is called at
  // request time, not here.
  auto picture = [&server](const std::string& path, const char* type,
                           std::vector<unsigned char> (*make)()) {
    server.Get(path, [type, make](const httplib::Request&, httplib::Response& response) {
      const std::vector<unsigned char> bytes = make();
      response.set_content(std::string(bytes.begin(), bytes.end()), type);
    });
  };
  // The static is made on the first request and reused, so a test that never asks for the picture
  // does not pay for encoding it. Requests that arrive together wait for the one making it.
  picture("/thumbs/cmyk.jpg", "image/jpeg", [] {
    static const std::vector<unsigned char> made =
        ink_jpeg(880, 496, THUMBNAIL_RGB, Inks::cmyk_adobe);
    return made;
  });
  picture("/thumbs/turned.jpg", "image/jpeg", [] {
    static const std::vector<unsigned char> made = oriented_jpeg(880, 496, THUMBNAIL_RGB, 6);
    return made;
  });
  picture("/thumbs/thumb.avif", "image/avif", [] {
    static const std::vector<unsigned char> made = encode_picture(880, 496, THUMBNAIL_RGB, ".avif");
    return made;
  });
  page("/watch/bad-thumb", {"Bad Thumbnail", "Fixture Uploader", "/thumbs/not-a-picture.jpg"});
  // Neither the status nor the type gives the error away; only the bytes show that this is no
  // picture.
  server.Get("/thumbs/not-a-picture.jpg", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("<html><body>Error page, sent with 200</body></html>", "image/jpeg");
  });
  page("/watch/hostile", {HOSTILE_TITLE, "Fixture Uploader", "/thumbs/basic.jpg"});
  // Runs on the server's threads, hence the lock. The path comes without its query, so
  // /watch/long-id?a and /watch/long-id?b add to one count.
  server.set_logger([this](const httplib::Request& request, const httplib::Response&) {
    std::lock_guard<std::mutex> lock(hits_mutex_);
    ++hits_[request.path];
  });
  // Leads back to itself, so a client that follows redirects gets out only by a limit of its own.
  server.Get("/thumbs/loop", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("/thumbs/loop");
  });
  server.Get("/thumbs/redirect", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("/thumbs/basic.jpg");
  });
  server.Get("/watch/redirect", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("/watch/basic");
  });

  auto file = [&server](const std::string& path, fs::path source, const char* type) {
    server.Get(path, [source, type](const httplib::Request&, httplib::Response& response) {
      // Read from disk at each request, so the media do not stay in memory between requests.
      response.set_content(test_support::read_bytes(source), type);
    });
  };
  file("/media/clip.mp4", media.clip, "video/mp4");
  file("/media/clip.webm", media.dir / "clip.webm", "video/webm");
  file("/media/vp8.webm", media.dir / "vp8.webm", "video/webm");
  file("/media/theora.ogv", media.dir / "theora.ogv", "video/ogg");
  file("/media/vp9-vorbis.webm", media.dir / "vp9-vorbis.webm", "video/webm");
  file("/media/long-vp8.webm", media.long_vp8, "video/webm");
  // One clip under three addresses, so that the entries of a feed are distinct downloads.
  for (int i = 1; i <= 3; ++i) {
    file("/media/entry" + std::to_string(i) + ".mp4", media.clip, "video/mp4");
  }
  file("/thumbs/basic.jpg", media.dir / "basic.jpg", "image/jpeg");
  file("/thumbs/small.jpg", media.dir / "small.jpg", "image/jpeg");
  file("/thumbs/thumb.png", media.dir / "thumb.png", "image/png");
  file("/thumbs/thumb.webp", media.dir / "thumb.webp", "image/webp");
  server.Get("/thumbs/bomb.png", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(announcing_png(30000, 30000), "image/png");
  });

  // The content providers run after their handler has returned, so they share ownership of the
  // bytes instead of referring to a local.
  auto big = std::make_shared<std::string>(test_support::read_bytes(media.big));
  server.Get("/media/slow.mp4", [this, big](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(
        big->size(), "video/mp4",
        [this, big](size_t offset, size_t length, httplib::DataSink& sink) {
          if (stopping_) {
            return false;
          }
          // A tenth of a second's worth at a time.
          std::size_t piece = std::min(length, SLOW_RATE / 10);
          // Sleeping before each write holds the rate to SLOW_RATE bytes a second at most. The
          // length is what remains of the body, so the last piece does not run past its end.
          std::this_thread::sleep_for(100ms);
          sink.write(big->data() + offset, piece);
          return true;
        });
  });
  server.Get("/media/stall.mp4", [this, big](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(
        big->size(), "video/mp4",
        [this, big](size_t offset, size_t length, httplib::DataSink& sink) {
          // Sends up to the middle, then falls silent with the connection open: of 1000 bytes, 500
          // arrive. A transfer resumed from 700 gets nothing at all.
          const std::size_t half = big->size() / 2;
          if (offset < half) {
            sink.write(big->data() + offset, std::min(length, half - offset));
            return true;
          }
          // Counted before the wait begins, so the count tells that a transfer is hanging now. The
          // false result below ends the body, so one transfer counts once.
          ++silent_;
          auto deadline = std::chrono::steady_clock::now() + 120s;
          while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
          }
          return false;
        });
  });
  server.Get("/watch/never", [this](const httplib::Request&, httplib::Response& response) {
    // The handler has not returned yet, so the client has not received even a status line while
    // this counts as silent.
    ++silent_;
    auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(50ms);
    }
    response.set_content("", "text/html");
  });
  file("/media/long.ogg", media.long_audio, "audio/ogg");
  server.Get("/thumbs/never", [this](const httplib::Request&, httplib::Response& response) {
    wait_until([this] { return stopping_.load(); }, 60s, 50ms);
    response.set_content("", "image/jpeg");
  });
  server.Get("/thumbs/huge", [this](const httplib::Request&, httplib::Response& response) {
    // 67,108,864 bytes, sent as 1024 repeats of one shared 64 KiB block, so the size costs the
    // site no memory.
    constexpr std::size_t HUGE_SIZE = 64u << 20;
    response.set_content_provider(HUGE_SIZE, "image/jpeg",
                                  [this](size_t, size_t length, httplib::DataSink& sink) {
                                    static const std::string block(64 * 1024, '\xff');
                                    sink.write(block.data(), std::min(length, block.size()));
                                    return !stopping_;
                                  });
  });

  // Files under a mount point get their type from their extension. The table belongs to the whole
  // server, so one entry for webm serves both WebM folders.
  server.set_file_extension_and_mimetype_mapping("mpd", "application/dash+xml");
  server.set_file_extension_and_mimetype_mapping("m4s", "video/iso.segment");
  // The folder is mounted whole, since the manifest names its segments relative to itself.
  server.set_mount_point("/dash", media.dash.parent_path().string());
  server.set_file_extension_and_mimetype_mapping("webm", "video/webm");
  server.set_mount_point("/dash-vp9", (media.dir / "dash-vp9").string());
  server.set_mount_point("/dash-vp8", (media.dir / "dash-vp8").string());

  auto feed = [&server, base](const std::string& path, const std::string& title,
                              std::vector<FeedEntry> entries) {
    server.Get(path, [base, title, entries](const httplib::Request&, httplib::Response& response) {
      response.set_content(rss_feed(base, title, entries), "application/rss+xml");
    });
  };
  feed("/feed.rss", "Fixture Feed",
       {{"First Entry", "/media/entry1.mp4", "entry1"},
        {"Second Entry", "/media/entry2.mp4", "entry2"},
        {"Third Entry", "/media/entry3.mp4", "entry3"}});
  // Nothing registered here answers for /media/gone.mp4. The dead entry stands between two live
  // ones, so going on past it can be told from stopping at it.
  feed("/feed/dead-entry.rss", "Feed With A Dead Entry",
       {{"First Entry", "/media/entry1.mp4", "entry1"},
        {"Gone Entry", "/media/gone.mp4", "gone"},
        {"Third Entry", "/media/entry3.mp4", "entry3"}});
  feed("/feed/unmergeable.rss", "Feed With An Unmergeable Entry",
       {{"Unmergeable Entry", "/dash-vp8/manifest.mpd", "unmergeable"},
        {"Gone Entry", "/media/gone.mp4", "gone"}});
  // A list whose entries, fully resolved, make a record of more than 64 MiB:
  // each entry's page carries a large description. Made here, never stored.
  std::vector<FeedEntry> heavy_entries;
  for (int i = 1; i <= HEAVY_ENTRIES; ++i) {
    // The identifier doubles as the last part of the address, which the pattern below takes apart
    // again.
    const std::string id = "heavy" + std::to_string(i);
    heavy_entries.push_back({"Heavy Entry " + std::to_string(i), "/watch/" + id, id});
  }
  feed("/feed/heavy.rss", "Heavy Feed", heavy_entries);
  // One handler serves all the heavy pages. The digits caught by the pattern rebuild the title
  // that the feed gives: /watch/heavy7 is "Heavy Entry 7". The description is filled in for each
  // request and dropped after it.
  server.Get(R"(/watch/heavy(\d+))",
             [base](const httplib::Request& request, httplib::Response& response) {
               Page heavy{"Heavy Entry " + request.matches[1].str(), "Fixture Uploader", ""};
               heavy.description.assign(HEAVY_DESCRIPTION, 'd');
               response.set_content(video_page(base, heavy), "text/html; charset=utf-8");
             });

  // Titles that test the file names and the window's text.
  page("/watch/nul", {std::string("Nul\0Title", 9), std::string("Up\0loader", 9), ""});
  // This character lies beyond U+FFFF: four bytes in UTF-8, and a pair of units in UTF-16.
  page("/watch/emoji", {"emo\U0001F3B5 title", "Fixture Uploader", ""});
  page("/watch/cjk", {CJK_TITLE, "Fixture Uploader", ""});
  // Used as file names, one dot means the folder itself and two its parent, while a name that
  // begins with a dot is hidden on Unix.
  page("/watch/dot", {".", "Fixture Uploader", ""});
  page("/watch/dotdot", {"..", "Fixture Uploader", ""});
  page("/watch/hidden", {".hidden", "Fixture Uploader", ""});
  page("/watch/huge-title",
       {std::string(HUGE_TITLE_SIZE, 't'), std::string(HUGE_TITLE_SIZE, 'u'), ""});
  // The generic extractor's identifier of a page is the last part of its
  // address with the query: any query of these two gives the same page.
  server.Get(R"(/watch/long-id)", [base](const httplib::Request&, httplib::Response& response) {
    // The query takes no part in matching a handler, so a test can make the identifier as long as
    // it likes through the query alone.
    response.set_content(video_page(base, {CJK_TITLE, "Fixture Uploader", ""}),
                         "text/html; charset=utf-8");
  });
  // The same title, but with picture and sound as separate streams, so the download has parts to
  // merge.
  server.Get(R"(/watch/long-dash)", [base](const httplib::Request&, httplib::Response& response) {
    response.set_content(
        video_page(base, {CJK_TITLE, "Fixture Uploader", "", "/dash/manifest.mpd"}),
        "text/html; charset=utf-8");
  });
  // Streams whose height the engine cannot know.
  page("/watch/hls-no-height", {"No Height", "Fixture Uploader", "", "/hls/master.m3u8"});
  server.set_file_extension_and_mimetype_mapping("m3u8", "application/vnd.apple.mpegurl");
  server.set_file_extension_and_mimetype_mapping("ts", "video/mp2t");
  server.set_mount_point("/hls", (media.dir / "hls").string());

  server.Get("/members/video",
             [base](const httplib::Request& request, httplib::Response& response) {
               if (!has_member_cookie(request)) {
                 response.status = 403;
                 response.set_content("members only", "text/plain");
                 return;
               }
               response.set_content(
                   video_page(base, {"Members Only", "Fixture Uploader", "", "/members/clip.mp4"}),
                   "text/html; charset=utf-8");
             });
  // The clip asks for the cookie as well, so a client that sends it only for the page still fails.
  server.Get("/members/clip.mp4",
             [clip = media.clip](const httplib::Request& request, httplib::Response& response) {
               if (!has_member_cookie(request)) {
                 response.status = 403;
                 return;
               }
               response.set_content(test_support::read_bytes(clip), "video/mp4");
             });

  add_stream_pages(server, stopping_);

  // Started last: the handlers are all in place, and an exception thrown earlier leaves no running
  // thread behind. The socket already listens, so a request sent before the thread gets going
  // waits in the queue instead of being refused.
  thread_ = std::thread([&server] { server.listen_after_bind(); });
}

// The flag must come first. The server's thread ends only when its handlers have returned, and
// without the flag a silent one would hold up the join for as long as two minutes. The join also
// keeps the server alive for the thread, which refers to it.
FixtureSite::~FixtureSite() {
  stopping_ = true;
  server_->stop();
  thread_.join();
}

// A path not asked for yet reads as 0; looking it up adds it to the map, so reading needs the lock
// as much as counting does.
int FixtureSite::hits(const std::string& path) {
  std::lock_guard<std::mutex> lock(hits_mutex_);
  return hits_[path];
}

// The path must begin with a slash, as it is put straight after the port.
std::string FixtureSite::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// Lays out, under the given home folder, just enough of a Firefox profile for its cookie store to
// be found and read. The home must be a fresh one: on a second call the table already exists, so
// the script fails and this throws.
void write_firefox_profile(const fs::path& home) {
  fs::path profile = home / ".mozilla" / "firefox" / "fixture.default-release";
  fs::create_directories(profile);
  fs::path database = profile / "cookies.sqlite";
  // Python's sqlite3 comes with yt-dlp, which is itself a Python program.
  const std::string script =
      "import sqlite3, sys\n"
      "db = sqlite3.connect(sys.argv[1])\n"
      "db.execute('CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, originAttributes TEXT NOT "
      "NULL DEFAULT \"\", name TEXT, value TEXT, host TEXT, path TEXT, expiry INTEGER, "
      "lastAccessed INTEGER, creationTime INTEGER, isSecure INTEGER, isHttpOnly INTEGER, "
      "inBrowserElement INTEGER DEFAULT 0, sameSite INTEGER DEFAULT 0, rawSameSite INTEGER "
      "DEFAULT 0, schemeMap INTEGER DEFAULT 0)')\n"
      "db.execute('INSERT INTO moz_cookies (name, value, host, path, expiry, lastAccessed, "
      "creationTime, isSecure, isHttpOnly) VALUES (?, ?, ?, ?, ?, 0, 0, 0, 0)', (sys.argv[2], "
      "sys.argv[3], '127.0.0.1', '/', 4102444800))\n"
      "db.commit()\n";
  // The path and the cookie travel as arguments, so the script needs no quoting for them. The
  // cookie's host has no port, because cookies are not tied to one, so it suits any site; it is
  // also not marked secure, so it goes out over plain HTTP.
  run_or_throw({"/usr/bin/python3", "-c", script, database.string(), MEMBER_COOKIE_NAME,
                MEMBER_COOKIE_VALUE});
}

}  // namespace test_support
