// lumarik.exe itself, driven as a user drives it: with a fake yt-dlp.exe on
// PATH, a click in the address field, the address typed, DOWNLOAD, PAUSE,
// RESUME, CANCEL, and a second run to the "Done" message.
#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "app/availability.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/windows_text.h"
#include "support/gui_harness.h"
#include "support/processes.h"
#include "support/wait.h"
#include "ui/downloader_app.h"
#include "ui/tk/interp.h"
#include "windows/fake_engine_state.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using test_support::Point;
using test_support::wait_until;

struct Layout {
  Point address, download, pause, cancel;
};

// Where a user clicks: the same window, built here under the same fonts, tells.
Layout measure_layout() {
  test_support::GuiHarness gui(test_support::all_available(platform::program_file().parent_path()));
  const DownloaderApp& app = gui.app();
  return {gui.middle_of(app.url_entry), gui.middle_of(app.download_btn),
          gui.middle_of(app.pause_btn), gui.middle_of(app.cancel_btn)};
}

struct WindowSearch {
  DWORD pid;
  const wchar_t* title;
  const wchar_t* window_class;  // or null for any
  HWND found;
};

BOOL CALLBACK check_window(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<WindowSearch*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  wchar_t title[256] = {};
  wchar_t window_class[256] = {};
  GetWindowTextW(window, title, 256);
  GetClassNameW(window, window_class, 256);
  if (pid == search->pid && IsWindowVisible(window) && std::wstring(title) == search->title &&
      (!search->window_class || std::wstring(window_class) == search->window_class)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// The visible top-level window of process `pid` titled `title`, waited for.
HWND wait_for_window(DWORD pid, const wchar_t* title, const wchar_t* window_class,
                     std::chrono::milliseconds timeout) {
  WindowSearch search{pid, title, window_class, nullptr};
  test_support::wait_until(
      [&] {
        EnumWindows(check_window, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
      },
      timeout, 50ms);
  return search.found;
}

void send(INPUT input) {
  SendInput(1, &input, sizeof input);
}

void click(HWND window, Point at) {
  POINT screen{at.x, at.y};
  ClientToScreen(window, &screen);
  SetCursorPos(screen.x, screen.y);
  std::this_thread::sleep_for(50ms);
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  send(input);
  std::this_thread::sleep_for(30ms);
  input.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  send(input);
  std::this_thread::sleep_for(100ms);
}

// Types printable ASCII with the keys that make it on the current layout.
void type_text(const std::string& text) {
  for (char c : text) {
    const SHORT key = VkKeyScanW(static_cast<wchar_t>(c));
    const bool shift = key & 0x100;
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    if (shift) {
      input.ki.wVk = VK_SHIFT;
      send(input);
    }
    input.ki.wVk = static_cast<WORD>(key & 0xff);
    send(input);
    input.ki.dwFlags = KEYEVENTF_KEYUP;
    send(input);
    if (shift) {
      input.ki.wVk = VK_SHIFT;
      send(input);
    }
    std::this_thread::sleep_for(5ms);
  }
}

// PATH for the program's run, restored when the test ends.
class PathPrefix {
 public:
  explicit PathPrefix(const fs::path& folder) {
    const wchar_t* current = _wgetenv(L"PATH");
    previous_ = current ? current : L"";
    SetEnvironmentVariableW(L"PATH", (folder.wstring() + L";" + previous_).c_str());
  }
  ~PathPrefix() { SetEnvironmentVariableW(L"PATH", previous_.c_str()); }

 private:
  std::wstring previous_;
};

}  // namespace

// lumarik.exe of the portable folder, started with the fake engine first on
// PATH, and its window once it shows.
class WindowsProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (fs::exists(clip_)) {
      GTEST_SKIP() << "a clip.mp4 is in " << platform::utf8_of(downloads_) << " already";
    }
    fs::create_directories(tools_);
    fs::copy_file(build_ / "fake_engine.exe", tools_ / "yt-dlp.exe",
                  fs::copy_options::overwrite_existing);
    // Runs that last a minute, until they are cancelled or killed: the
    // window of a busy machine may take seconds to take a click.
    set_fake_engine_reports(tools_, 1200);
    layout_ = measure_layout();
    {
      PathPrefix path(tools_);
      program_.emplace(
          std::vector<std::string>{platform::utf8_of(build_ / "Lumarik" / "lumarik.exe")});
    }
    window_ = wait_for_window(program_->pid(), L"Lumarik", nullptr, 30s);
    ASSERT_NE(window_, nullptr);
    // Input sent the moment the window shows can be lost, and nothing
    // outside the program tells when it takes input: it gets a moment first.
    std::this_thread::sleep_for(500ms);
    SetForegroundWindow(window_);
  }
  void TearDown() override {
    program_.reset();
    std::error_code error;
    fs::remove(clip_, error);
    fs::remove(state_file_, error);
    fs::remove_all(tools_, error);
  }

  FakeEngineState engine_state() { return fake_engine_state(downloads_); }
  void start_download() {
    click(window_, layout_.address);
    type_text("https://example.com/watch?v=fake");
    click(window_, layout_.download);
    ASSERT_TRUE(wait_until([&] { return engine_state().report >= 5; }, 20s))
        << "the engine reported nothing";
  }

  const fs::path build_ = platform::program_file().parent_path();
  // The default folder is the user's Downloads; the run's files are removed
  // at the end, and a clip there already is left alone.
  const fs::path downloads_ = platform::home_folder() / "Downloads";
  const fs::path clip_ = downloads_ / "clip.mp4";
  const fs::path state_file_ = downloads_ / FAKE_ENGINE_STATE_FILE;
  const fs::path tools_ = fs::temp_directory_path() /
                          (L"lumarik-program-test-" + std::to_wstring(GetCurrentProcessId()));
  Layout layout_;
  std::optional<platform::ChildProcess> program_;
  HWND window_ = nullptr;
};

TEST_F(WindowsProgram, ARunThroughTheProgramItselfPausesCancelsAndSucceeds) {
  RECT client{};
  GetClientRect(window_, &client);
  EXPECT_EQ(client.right - client.left, 640);
  EXPECT_GE(client.bottom - client.top, 680);
  start_download();

  // PAUSE holds the engine: its reports, one every 50 ms while it runs, stop
  // once the hold's short grace is over, and stay stopped until RESUME.
  click(window_, layout_.pause);
  int held_at = -1;
  ASSERT_TRUE(wait_until(
      [&] {
        const int now = engine_state().report;
        return std::exchange(held_at, now) == now;
      },
      30s, 200ms))
      << "the reports went on";
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(engine_state().report, held_at);
  click(window_, layout_.pause);
  EXPECT_TRUE(wait_until([&] { return engine_state().report > held_at; }, 20s));

  // CANCEL ends the engine's process.
  const unsigned long engine = engine_state().pid;
  click(window_, layout_.cancel);
  EXPECT_TRUE(wait_until([&] { return !test_support::is_alive(engine); }, 20s));
  fs::remove(state_file_);
  set_fake_engine_reports(tools_, 60);

  // A second run goes to the end and says so. DOWNLOAD takes the click once
  // the cancelled run has wound up; until then a click on it does nothing.
  ASSERT_TRUE(wait_until(
      [&] {
        click(window_, layout_.download);
        return wait_until([&] { return engine_state().pid != 0; }, 1s);
      },
      20s))
      << "the second run did not start";
  const HWND done = wait_for_window(program_->pid(), L"Done", L"#32770", 30s);
  EXPECT_NE(done, nullptr);
  EXPECT_TRUE(fs::exists(clip_));
  if (done) {
    PostMessageW(done, WM_COMMAND, IDOK, 0);
  }

  // Closing the window ends the program.
  EXPECT_TRUE(wait_until([&] { return !IsWindow(done); }, 5s));
  PostMessageW(window_, WM_CLOSE, 0, 0);
  EXPECT_TRUE(wait_until([&] { return program_->has_ended(); }, 10s));
  const platform::ExitStatus status = program_->wait();
  EXPECT_TRUE(status.succeeded()) << status.number;
}

// A program that is killed takes its engine with it: the engine's job ends
// when the last handle to it, the program's, is gone.
TEST_F(WindowsProgram, KilledMidDownloadLeavesNoEngineRunning) {
  start_download();
  const unsigned long engine = engine_state().pid;
  ASSERT_TRUE(test_support::is_alive(engine));
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, program_->pid());
  ASSERT_NE(process, nullptr);
  TerminateProcess(process, 9);
  CloseHandle(process);
  EXPECT_TRUE(wait_until([&] { return program_->has_ended(); }, 5s));
  EXPECT_TRUE(wait_until([&] { return !test_support::is_alive(engine); }, 2s));
}
