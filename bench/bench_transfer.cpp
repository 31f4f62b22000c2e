// Transfers through the real engine and the real window, against sites that
// this instrument serves from a process of its own (so that serving costs
// nothing in the process measured).
//   bench_transfer overhead MEGABYTES [TURNS]     (3 turns by default)
//     "bare WALL YTDLP_CPU", "engine WALL OWN_CPU YTDLP_CPU",
//     "bare_both WALL" (an information pass, then the download), "window WALL OWN_CPU YTDLP_CPU",
//     in seconds
//   bench_transfer first_report
//     "bare_first MS" (yt-dlp started to its first report of the transfer),
//     "window_first MS" (DOWNLOAD to the first percentage shown)
//   bench_transfer controls
//     "hold MS", "resume MS", "cancel_running MS", "cancel_paused MS"
//   bench_transfer fragments [TURNS]             (3 turns by default)
//     "bare_fragments WALL" (yt-dlp with its defaults), "window_fragments WALL", in seconds:
//     an HLS stream of 120 one-second segments, each request answered after 80 ms
//   bench_transfer lookup
//     "bare_lookup MS", "window_lookup MS"
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "download/download.h"
#include "download/meter.h"
#include "engine/answers.h"
#include "engine/arguments.h"
#include "engine/engine.h"
#include "engine/runtimes.h"
#include "lookup/lookup.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/process_output.h"
#include "support/fixture_site.h"
#include "support/gui_harness.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double cpu_seconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The sites, served by a child process: the fixture site, and one file of
// `large_bytes` bytes at /large.mp4 on a second port.
struct Sites {
  pid_t server = -1;
  int fixture_port = 0;
  int large_port = 0;

  std::string fixture(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(fixture_port) + path;
  }
  std::string large() const {
    return "http://127.0.0.1:" + std::to_string(large_port) + "/large.mp4";
  }

  explicit Sites(std::size_t large_bytes) {
    int ports[2];
    if (pipe(ports) != 0) {
      throw std::runtime_error("no pipe");
    }
    server = fork();
    if (server == 0) {
      close(ports[0]);
      test_support::FixtureSite site;
      httplib::Server large;
      // Bytes that do not repeat within a block, sent as fast as they are read.
      auto block = std::make_shared<std::string>(1 << 20, '\0');
      for (std::size_t i = 0; i < block->size(); ++i) {
        (*block)[i] = static_cast<char>((i * 2654435761u) >> 13);
      }
      large.Get("/large.mp4",
                [block, large_bytes](const httplib::Request&, httplib::Response& response) {
                  response.set_content_provider(
                      large_bytes, "video/mp4",
                      [block](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                        const std::size_t at = offset % block->size();
                        sink.write(block->data() + at, std::min(length, block->size() - at));
                        return true;
                      });
                });
      const int port = large.bind_to_any_port("127.0.0.1");
      const int both[2] = {site.port(), port};
      (void)!write(ports[1], both, sizeof both);
      close(ports[1]);
      large.listen_after_bind();
      _exit(0);
    }
    close(ports[1]);
    int both[2] = {0, 0};
    if (read(ports[0], both, sizeof both) != sizeof both) {
      throw std::runtime_error("the sites did not start");
    }
    close(ports[0]);
    fixture_port = both[0];
    large_port = both[1];
  }
  ~Sites() {
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
  }
};

// Runs `argv` in `folder` with its output thrown away, and waits for it.
void run_bare(const std::vector<std::string>& argv, const fs::path& folder) {
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    throw std::runtime_error("cannot start " + argv[0]);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(argv[0] + " failed");
  }
}

download::FormValues video_form(const fs::path& folder) {
  return {download::Mode::video,    download::Quality::best, folder.string(), false, false,
          download::Browser::chrome};
}

// The progress callback's own work in a download run, without a window.
engine::ProgressCallback reading_callback() {
  return [meter = std::make_shared<download::Meter>()](const engine::ProgressReport& report) {
    static std::optional<download::Reading> reading;
    reading = meter->take(report, download::Meter::Clock::now());
  };
}

bool window_idle(test_support::GuiHarness& gui) {
  return gui.app().download_btn.cget("-text") == "DOWNLOAD" &&
         gui.app().download_btn.cget("-state") != "disabled";
}

// The bytes of the partial transfers in `folder` and in the run's work
// folder inside it.
std::uintmax_t partial_size(const fs::path& folder) {
  std::uintmax_t size = 0;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().extension() == ".part") {
      std::error_code gone;  // the file may be renamed at any moment
      size += it->file_size(gone);
    }
  }
  return size;
}

void clear(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    fs::remove_all(entry.path());
  }
}

int overhead(std::size_t megabytes, int turns) {
  // The files go to memory where it can hold them: written to disk, the
  // kernel's write-back of hundreds of megabytes swamps what is measured.
  if (access("/dev/shm", W_OK) == 0) {
    setenv("TMPDIR", "/dev/shm", 1);
  }
  Sites sites(megabytes << 20);
  const fs::path program = platform::find_program_on_path("yt-dlp").value();
  test_support::TempDir dir;
  const engine::Settings settings = download::download_settings(video_form(dir.path()), dir.path(),
                                                                std::nullopt, reading_callback());

  const std::vector<std::string> download_args =
      engine::build_arguments(program, settings, engine::Pass::download, {sites.large()});
  const std::vector<std::string> information_args =
      engine::build_arguments(program, settings, engine::Pass::information, {sites.large()});
  const fs::path folder = engine::working_folder(settings);

  // yt-dlp's own time varies a lot from one transfer to the next, so the
  // program and its baseline take turns, several times.
  test_support::GuiHarness gui;
  gui.app().output_dir.set(dir.path().string());
  gui.type_address(sites.large());
  gui.update();
  for (int turn = 0; turn < turns; ++turn) {
    double children = cpu_seconds(RUSAGE_CHILDREN);
    Clock::time_point start = Clock::now();
    run_bare(download_args, folder);
    std::printf("bare %.3f %.3f\n", seconds_since(start), cpu_seconds(RUSAGE_CHILDREN) - children);
    clear(dir.path());

    double own = cpu_seconds(RUSAGE_SELF);
    children = cpu_seconds(RUSAGE_CHILDREN);
    start = Clock::now();
    engine::Engine engine(program, settings);
    engine.download({sites.large()});
    engine.close();
    std::printf("engine %.3f %.3f %.3f\n", seconds_since(start), cpu_seconds(RUSAGE_SELF) - own,
                cpu_seconds(RUSAGE_CHILDREN) - children);
    clear(dir.path());

    start = Clock::now();
    run_bare(information_args, folder);
    run_bare(download_args, folder);
    std::printf("bare_both %.3f\n", seconds_since(start));
    clear(dir.path());

    own = cpu_seconds(RUSAGE_SELF);
    children = cpu_seconds(RUSAGE_CHILDREN);
    start = Clock::now();
    gui.invoke(gui.app().download_btn);
    // Woken only by events (and four times a second, for the deadline), as
    // the program's own event loop is: the harness's usual 10 ms wake-ups
    // would be counted as the program's CPU.
    if (!test_support::pump_until(
            gui.interp(), [&] { return window_idle(gui); }, std::chrono::seconds(300),
            std::chrono::milliseconds(250)) ||
        gui.app().progress_label.cget("-text") != "Done") {
      throw std::runtime_error("the window's run did not complete: " + gui.log_text());
    }
    std::printf("window %.3f %.3f %.3f\n", seconds_since(start), cpu_seconds(RUSAGE_SELF) - own,
                cpu_seconds(RUSAGE_CHILDREN) - children);
    clear(dir.path());
  }
  return 0;
}

using Wall = std::chrono::system_clock;

// Services events for `wait`, noting when the partial file last grew and
// when it first grew after `since`; with `until_growth`, it stops there.
struct Growth {
  Wall::time_point last{}, first_after{};
};
Growth watch(test_support::GuiHarness& gui, const fs::path& folder, Wall::time_point since,
             std::chrono::milliseconds wait, bool until_growth = false) {
  Growth growth;
  std::uintmax_t size = partial_size(folder);
  const Clock::time_point end = Clock::now() + wait;
  while (Clock::now() < end) {
    gui.pump_until([] { return false; }, std::chrono::milliseconds(2));
    const std::uintmax_t now_size = partial_size(folder);
    if (now_size != size) {
      size = now_size;
      growth.last = Wall::now();
      if (growth.first_after == Wall::time_point{} && growth.last > since) {
        growth.first_after = growth.last;
        if (until_growth) {
          break;
        }
      }
    }
  }
  return growth;
}

double ms_between(Wall::time_point from, Wall::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The first time in the relay's log (seconds since the epoch, one line per
// report that passed) at or after `since`.
std::optional<Wall::time_point> report_after(const fs::path& log, Wall::time_point since) {
  std::FILE* file = std::fopen(log.c_str(), "r");
  if (!file) {
    return std::nullopt;
  }
  std::optional<Wall::time_point> found;
  double at = 0;
  while (!found && std::fscanf(file, "%lf", &at) == 1) {
    const Wall::time_point when{
        std::chrono::duration_cast<Wall::duration>(std::chrono::duration<double>(at))};
    if (when >= since) {
      found = when;
    }
  }
  std::fclose(file);
  return found;
}

int controls() {
  Sites sites(1);
  test_support::TempDir dir;
  test_support::TempDir output;
  // yt-dlp behind a relay that notes when each of its lines (the reports)
  // reached the program; the relay is in the engine's process group, so a
  // hold stops it with yt-dlp.
  const fs::path log = dir.path() / "reports.log";
  const fs::path relay = dir.write("yt-dlp",
                                   "#!/bin/bash\nset -o pipefail\n'" +
                                       platform::find_program_on_path("yt-dlp").value().string() +
                                       "' \"$@\" | while IFS= read -r line; do printf '%s\\n' "
                                       "\"$line\"; echo \"$EPOCHREALTIME\" >>'" +
                                       log.string() + "'; done\n",
                                   fs::perms::owner_all);
  app::Startup startup = test_support::all_available();
  startup.engine = relay;
  test_support::GuiHarness gui(startup);
  gui.app().output_dir.set(output.path().string());
  gui.type_address(sites.fixture("/media/slow.mp4"));
  auto idle = [&] { return window_idle(gui); };
  auto start_run = [&] {
    clear(output.path());
    gui.invoke(gui.app().download_btn);
    if (!gui.pump_until([&] { return partial_size(output.path()) > 0; },
                        std::chrono::seconds(30))) {
      throw std::runtime_error("a transfer did not start");
    }
  };
  auto cancel_now = [&](const char* figure) {
    const Wall::time_point pressed = Wall::now();
    gui.invoke(gui.app().cancel_btn);
    if (!gui.pump_until([&] { return gui.app().progress_label.cget("-text") == "Cancelled"; },
                        std::chrono::seconds(10))) {
      throw std::runtime_error(std::string("no cancelled outcome for ") + figure);
    }
    std::printf("%s %.0f\n", figure, ms_between(pressed, Wall::now()));
    gui.pump_until(idle, std::chrono::seconds(10));
  };

  start_run();
  watch(gui, output.path(), Wall::now(), std::chrono::milliseconds(300));
  Wall::time_point pressed = Wall::now();
  gui.invoke(gui.app().pause_btn);
  Growth held = watch(gui, output.path(), pressed, std::chrono::milliseconds(1000));
  // The whole tree stops at PAUSE, so no report may come after it; the
  // figure runs from the press, or from a report that was on its way.
  std::optional<Wall::time_point> next_report = report_after(log, pressed);
  const Wall::time_point from = next_report ? std::min(*next_report, pressed) : pressed;
  std::printf("hold %.0f\n", std::max(0.0, ms_between(from, held.last)));
  pressed = Wall::now();
  gui.invoke(gui.app().pause_btn);
  Growth resumed = watch(gui, output.path(), pressed, std::chrono::milliseconds(1500), true);
  if (resumed.first_after == Wall::time_point{}) {
    throw std::runtime_error("the transfer did not resume");
  }
  std::printf("resume %.0f\n", ms_between(pressed, resumed.first_after));
  // The rest of this transfer is left to finish; each cancel gets a run of its own.
  gui.pump_until(idle, std::chrono::seconds(30));

  start_run();
  watch(gui, output.path(), Wall::now(), std::chrono::milliseconds(300));
  cancel_now("cancel_running");

  start_run();
  gui.invoke(gui.app().pause_btn);
  watch(gui, output.path(), Wall::now(), std::chrono::milliseconds(800));
  cancel_now("cancel_paused");
  return 0;
}

// How long a download takes to its first progress report: yt-dlp alone,
// started with the window's arguments and read until its first report of
// the transfer, and the window from DOWNLOAD until the status line shows a
// percentage. Each run is stopped there; the two take turns.
int first_report() {
  Sites sites(1);
  const std::string address = sites.fixture("/media/slow.mp4");
  const fs::path program = platform::find_program_on_path("yt-dlp").value();
  test_support::TempDir dir;
  const engine::Settings settings = download::download_settings(video_form(dir.path()), dir.path(),
                                                                std::nullopt, reading_callback());
  const std::vector<std::string> args =
      engine::build_arguments(program, settings, engine::Pass::download, {address});
  test_support::GuiHarness gui;
  gui.app().output_dir.set(dir.path().string());
  gui.type_address(address);
  gui.update();
  struct FirstReport {};
  for (int turn = 0; turn < 3; ++turn) {
    Clock::time_point start = Clock::now();
    platform::ChildProcess child(args, engine::working_folder(settings));
    try {
      platform::read_output(child, [](std::string_view line) {
        // The first report of the transfer, the one that the window shows
        // as a percentage; the fields printed before it are no progress.
        const std::optional<engine::ProgressReport> report = engine::parse_report(line);
        if (report && report->status == "downloading") {
          throw FirstReport{};
        }
      });
      throw std::runtime_error("yt-dlp sent no report");
    } catch (const FirstReport&) {
      std::printf("bare_first %.0f\n", seconds_since(start) * 1000);
    }
    child.end_group();
    child.wait();
    clear(dir.path());

    start = Clock::now();
    gui.invoke(gui.app().download_btn);
    if (!gui.pump_until(
            [&] {
              return gui.app().progress_label.cget("-text").find('%') != std::string::npos ||
                     window_idle(gui);
            },
            std::chrono::seconds(60)) ||
        window_idle(gui)) {
      throw std::runtime_error("the window showed no report: " + gui.log_text());
    }
    std::printf("window_first %.0f\n", seconds_since(start) * 1000);
    gui.invoke(gui.app().cancel_btn);
    gui.pump_until([&] { return window_idle(gui); }, std::chrono::seconds(30));
    clear(dir.path());
  }
  return 0;
}

// Fragments over a link with a delay on every request: the window against
// yt-dlp with its defaults, taking turns.
int fragments(int turns) {
  Sites sites(1);
  const std::string stream = sites.fixture(
      "/slow-hls/80/" + std::to_string(test_support::LONG_HLS_SEGMENTS) + "/index.m3u8");
  const fs::path program = platform::find_program_on_path("yt-dlp").value();
  test_support::TempDir dir;
  // The window learns what the engine takes, as the program does at start:
  // fragments go four at a time on an engine of today only.
  app::Startup startup = test_support::all_available();
  startup.learn_js_support = [program] { return engine::learn_js_support(program); };
  test_support::GuiHarness gui(startup);
  gui.app().output_dir.set(dir.path().string());
  gui.type_address(stream);
  gui.update();
  for (int turn = 0; turn < turns; ++turn) {
    Clock::time_point start = Clock::now();
    run_bare({program.string(), "--ignore-config", "-q", "-o", "%(id)s.%(ext)s", "--", stream},
             dir.path());
    std::printf("bare_fragments %.3f\n", seconds_since(start));
    clear(dir.path());

    start = Clock::now();
    gui.invoke(gui.app().download_btn);
    if (!test_support::pump_until(
            gui.interp(), [&] { return window_idle(gui); }, std::chrono::seconds(300),
            std::chrono::milliseconds(50)) ||
        gui.app().progress_label.cget("-text") != "Done") {
      throw std::runtime_error("the window's run did not complete: " + gui.log_text());
    }
    std::printf("window_fragments %.3f\n", seconds_since(start));
    clear(dir.path());
  }
  return 0;
}

int time_lookup() {
  Sites sites(1);
  const std::string page = sites.fixture("/watch/no-thumb");
  const fs::path program = platform::find_program_on_path("yt-dlp").value();
  test_support::GuiHarness gui;
  gui.type_address(page);
  gui.update();
  // yt-dlp's own start varies by a fifth from one run to the next: the two
  // take turns, three times.
  for (int turn = 0; turn < 3; ++turn) {
    Clock::time_point start = Clock::now();
    run_bare(engine::build_arguments(program, lookup::lookup_settings(), engine::Pass::information,
                                     {page}),
             fs::current_path());
    std::printf("bare_lookup %.0f\n", seconds_since(start) * 1000);

    const std::string before = gui.app().title_label.cget("-text");
    start = Clock::now();
    gui.invoke(gui.app().fetch_btn);
    if (!gui.pump_until(
            [&] {
              const std::string text = gui.app().title_label.cget("-text");
              return text != before && text != "Fetching video info...";
            },
            std::chrono::seconds(60))) {
      std::fputs("bench_transfer: no preview\n", stderr);
      return 1;
    }
    gui.update();
    std::printf("window_lookup %.0f\n", seconds_since(start) * 1000);
    // The next turn sees the preview change again.
    gui.app().title_label.configure({"-text", "No video fetched yet."});
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const std::string mode = argc > 1 ? argv[1] : "";
  try {
    if (mode == "overhead" && (argc == 3 || argc == 4)) {
      return overhead(std::stoul(argv[2]), argc == 4 ? std::stoi(argv[3]) : 3);
    }
    if (mode == "controls" && argc == 2) {
      return controls();
    }
    if (mode == "fragments" && (argc == 2 || argc == 3)) {
      return fragments(argc == 3 ? std::stoi(argv[2]) : 3);
    }
    if (mode == "lookup" && argc == 2) {
      return time_lookup();
    }
    if (mode == "first_report" && argc == 2) {
      return first_report();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_transfer: %s\n", e.what());
    return 1;
  }
  std::fputs(
      "usage: bench_transfer overhead MEGABYTES [TURNS] | controls | lookup | first_report\n",
      stderr);
  return 2;
}
