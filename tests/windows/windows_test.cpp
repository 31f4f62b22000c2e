// The Windows platform code, run under Windows (or wine).
#include <windows.h>
#include <gtest/gtest.h>
#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/availability.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/image.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/process_output.h"
#include "platform/text.h"
#include "platform/windows_command_line.h"
#include "platform/windows_text.h"
#include "platform/work_folder.h"
#include "support/processes.h"
#include "support/wait.h"

using namespace std::chrono_literals;

namespace {

// Unbuffered, so that a test that crashes still shows how far the run got.
const bool unbuffered_output = [] { return std::setvbuf(stdout, nullptr, _IONBF, 0) == 0; }();

std::filesystem::path echo_child() {
  return platform::program_file().parent_path() / "echo_child.exe";
}

// The lines a child printed, read through the program's own reader.
std::vector<std::string> lines_of(platform::ChildProcess& child) {
  std::vector<std::string> lines;
  platform::read_output(child, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

}  // namespace

// The system's own splitting gives back exactly the arguments joined.
TEST(WindowsCommandLine, SplitsBackIntoTheSameArgumentsOnWindows) {
  const std::vector<std::string> argv{"C:\\Program Files\\yt-dlp.exe",
                                      "",
                                      "with space",
                                      "say \"hi\"",
                                      "C:\\My Videos\\",
                                      "a\\\\\"b",
                                      "-f",
                                      "--exec touch FILE",
                                      "Ünïcödé 動画",
                                      "tab\there",
                                      "\\\\server\\share\\"};
  int count = 0;
  wchar_t** split =
      CommandLineToArgvW(platform::widen(platform::windows_command_line(argv)).c_str(), &count);
  ASSERT_NE(split, nullptr);
  std::vector<std::string> back;
  for (int i = 0; i < count; ++i) {
    back.push_back(platform::narrow(split[i]));
  }
  LocalFree(split);
  EXPECT_EQ(back, argv);
}

TEST(WindowsProcess, ArgumentsArriveWholeAndTheExitStatusIsKept) {
  const std::vector<std::string> arguments{"--", "-x y", "say \"hi\"", "C:\\My Videos\\",
                                           "Ünïcödé 動画"};
  std::vector<std::string> argv{echo_child().string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  platform::ChildProcess child(argv);
  std::vector<std::string> lines = lines_of(child);
  std::vector<std::string> expected;
  for (const std::string& argument : arguments) {
    expected.push_back("arg:" + argument);
  }
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(child.wait().number, 7);
}

// The system's own text for an error, as a user reads it in a failure.
std::string system_text(DWORD code) {
  wchar_t* text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  const std::string message = text ? platform::narrow(text) : "";
  LocalFree(text);
  return message.substr(0, message.find_last_not_of(" .\r\n") + 1);
}

// How many handles this process has open, counted by asking the system
// about each handle value in turn: GetProcessHandleCount is not counted
// under wine.
int open_handles() {
  int open = 0;
  for (std::uintptr_t value = 4; value < (1u << 16); value += 4) {
    DWORD flags = 0;
    open += GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) ? 1 : 0;
  }
  return open;
}

// A start that fails names the program and gives the system's reason; what
// it had made by then (pipes, the null device, the job) is closed again.
TEST(WindowsProcess, AStartThatFailsNamesTheProgramAndTheSystemsReason) {
  const std::string program = echo_child().string();
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    std::filesystem::path folder;
    std::vector<DWORD> reasons;  // the system's errors that may say it
  };
  const std::vector<Case> cases{
      {"no such program",
       {"C:\\no\\such\\program.exe"},
       {},
       {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND}},
      {"no such folder",
       {program},
       "C:\\no\\such\\folder",
       {ERROR_DIRECTORY, ERROR_PATH_NOT_FOUND, ERROR_FILE_NOT_FOUND}},
  };
  const auto start_each = [&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      try {
        platform::ChildProcess child(c.argv, c.folder);
        ADD_FAILURE() << "started";
      } catch (const platform::StartFailed& failure) {
        const std::string message = failure.what();
        const std::string prefix = "cannot start " + c.argv[0] + ": ";
        ASSERT_TRUE(message.starts_with(prefix)) << message;
        const std::string reason = message.substr(prefix.size());
        bool known = false;
        for (DWORD code : c.reasons) {
          known = known || (!system_text(code).empty() && reason == system_text(code));
        }
        EXPECT_TRUE(known) << message;
      }
    }
  };
  start_each();  // the first failures may open what the system keeps for later
  const int handles_before = open_handles();
  start_each();
  EXPECT_EQ(open_handles(), handles_before);
}

// The child gets its three standard handles and nothing else that the
// program has open, even where a handle could be inherited.
TEST(WindowsProcess, TheChildInheritsOnlyItsStandardHandles) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE event = CreateEventW(&inherit, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  platform::ChildProcess child({echo_child().string(), "--set-event",
                                std::to_string(reinterpret_cast<std::uintptr_t>(event))});
  const platform::Output output = platform::read_output(child, nullptr);
  EXPECT_EQ(child.wait().number, 7);
  EXPECT_NE(output.collected.find("arg:--set-event"), std::string::npos);
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(event);
}

// A suspended child writes nothing; resumed, it goes on from where it stood.
TEST(WindowsProcess, SuspendHoldsTheChildAndResumeLetsItGoOn) {
  platform::ChildProcess child({echo_child().string(), "--count", "60"});
  std::atomic<std::size_t> lines{0};
  std::string last;
  std::atomic<bool> held_quiet{true};
  std::thread holder;
  platform::read_output(child, [&](std::string_view line) {
    ++lines;
    last = line;
    if (line == "count:5") {
      child.suspend();
      holder = std::thread([&] {
        std::this_thread::sleep_for(400ms);
        held_quiet = lines <= 7;  // at most a line already in the pipe
        child.resume();
      });
    }
  });
  holder.join();
  EXPECT_TRUE(held_quiet);
  EXPECT_EQ(last, "count:60");
  EXPECT_EQ(child.wait().number, 7);
}

TEST(WindowsProcess, EndingTheGroupStopsTheChildAtOnce) {
  platform::ChildProcess child({echo_child().string(), "--count", "100000"});
  // Ended once it has begun to write.
  ASSERT_TRUE(test_support::wait_until(
      [&] {
        DWORD waiting = 0;
        return PeekNamedPipe(child.stdout_pipe(), nullptr, 0, nullptr, &waiting, nullptr) &&
               waiting > 0;
      },
      10s));
  const auto started = std::chrono::steady_clock::now();
  child.end_group();
  EXPECT_NE(child.wait().number, 7);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

// A child's own child (the second process of a one-file yt-dlp.exe) is in
// the same job: held with it, and ended with it.
TEST(WindowsProcess, TheChildsOwnChildIsHeldAndEndedWithIt) {
  platform::ChildProcess child({echo_child().string(), "--spawn"});
  unsigned long grandchild = 0;
  std::atomic<std::size_t> counts{0};
  std::thread controller;
  std::atomic<bool> quiet_while_held{false};
  platform::read_output(child, [&](std::string_view line) {
    if (line.starts_with("child:")) {
      grandchild = std::stoul(std::string(line.substr(6)));
    } else if (line.starts_with("count:")) {
      if (++counts == 5) {
        child.suspend();
        controller = std::thread([&] {
          std::this_thread::sleep_for(100ms);  // a line already in the pipe is read
          const std::size_t held_at = counts;
          std::this_thread::sleep_for(400ms);
          quiet_while_held = counts == held_at;
          child.resume();
          test_support::wait_until([&] { return counts > held_at + 1; }, 10s);
          child.end_group();
        });
      }
    }
  });
  controller.join();
  child.wait();
  EXPECT_TRUE(quiet_while_held);
  EXPECT_GT(counts, 6u);  // it went on after the resume
  ASSERT_NE(grandchild, 0u);
  EXPECT_FALSE(test_support::is_alive(grandchild));
}

TEST(WindowsPaths, FindsProgramsByTheirExeNameInAbsoluteFoldersOnly) {
  const std::filesystem::path folder = echo_child().parent_path();
  const std::string search = "relative;" + platform::narrow(folder.wstring());
  EXPECT_EQ(platform::find_program("echo_child", search), folder / "echo_child.exe");
  EXPECT_FALSE(platform::find_program("echo_child", "."));
  EXPECT_FALSE(platform::find_program("no_such_program", search));
  EXPECT_FALSE(platform::home_folder().empty());
}

// lumarik.exe carries its icon for Explorer, and a manifest that asks for
// the current dialogs, long paths, UTF-8 as its code page and drawing at each
// monitor's own scale.
TEST(WindowsProgramFile, CarriesItsIconManifestAndVersion) {
  const std::wstring program = (echo_child().parent_path() / "lumarik.exe").wstring();
  EXPECT_GE(ExtractIconExW(program.c_str(), -1, nullptr, nullptr, 0), 1u);
  HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr);
  const char* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
  const std::string manifest(bytes, SizeofResource(module, found));
  for (const char* setting : {"Microsoft.Windows.Common-Controls", "asInvoker", "<longPathAware",
                              ">UTF-8</activeCodePage>", ">PerMonitorV2"}) {
    EXPECT_NE(manifest.find(setting), std::string::npos) << setting;
  }
  FreeLibrary(module);
  DWORD handle = 0;
  EXPECT_GT(GetFileVersionInfoSizeW(program.c_str(), &handle), 0u);
}

// Paths cross to text and back as UTF-8, not in the system's code page.
TEST(WindowsPaths, PathsAndTextMeetInUtf8) {
  const std::wstring wide = L"C:\\Users\\J\u00f6rg\\V\u00eddeos \u52d5\u753b";
  const std::string utf8 =
      "C:\\Users\\J\xc3\xb6rg\\V\xc3\xad"
      "deos \xe5\x8b\x95\xe7\x94\xbb";
  EXPECT_EQ(platform::path_of_utf8(utf8).wstring(), wide);
  EXPECT_EQ(platform::utf8_of(std::filesystem::path(wide)), utf8);
}

TEST(WindowsFolders, MakesEveryMissingFolderPastTheOldLengthLimit) {
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() /
      (L"lumarik-folders-" + std::to_wstring(GetCurrentProcessId()) + L" \u52d5\u753b");
  std::filesystem::path deep = base;
  for (int i = 0; i < 8; ++i) {
    deep /= std::wstring(40, static_cast<wchar_t>(L'a' + i));
  }
  ASSERT_GT(deep.wstring().size(), 300u);
  EXPECT_FALSE(platform::make_folders(deep));
  EXPECT_FALSE(platform::make_folders(deep));  // there already
  const std::wstring long_form = L"\\\\?\\" + deep.wstring();
  const DWORD attributes = GetFileAttributesW(long_form.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);

  // A file where a folder should be is refused, with the reason.
  const std::filesystem::path file = base / L"a file";
  CloseHandle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  EXPECT_TRUE(platform::make_folders(file));
  EXPECT_TRUE(platform::make_folders(file / L"below"));

  // Relative names are made below the working folder, as the user typed them.
  std::error_code error;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(base);
  EXPECT_FALSE(platform::make_folders(L"near\\by"));
  std::filesystem::current_path(previous);
  EXPECT_TRUE(std::filesystem::is_directory(base / L"near" / L"by"));

  // Remove the deep folders from the bottom, through their long form.
  for (std::filesystem::path folder = deep; folder != base; folder = folder.parent_path()) {
    RemoveDirectoryW((L"\\\\?\\" + folder.wstring()).c_str());
  }
  std::filesystem::remove_all(base, error);
}

// A finished file is moved into the user's folder, never over a file there;
// a work folder is held while its owner lives, and one whose owner is gone
// is swept with what it holds.
TEST(WindowsFiles, MovesWithoutReplacingAndSweepsOnlyWorkFoldersLeftBehind) {
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() /
      (L"lumarik-files-" + std::to_wstring(GetCurrentProcessId()) + L" \u52d5\u753b");
  std::filesystem::create_directories(base);
  auto write = [](const std::filesystem::path& file, const char* text) {
    std::ofstream(file, std::ios::binary) << text;
  };
  auto read = [](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  write(base / L"made", "new");
  write(base / L"taken", "the user's");
  EXPECT_EQ(platform::move_without_replacing(base / L"made", base / L"taken"),
            std::errc::file_exists);
  EXPECT_EQ(read(base / L"taken"), "the user's");
  EXPECT_FALSE(platform::move_without_replacing(base / L"made", base / L"free"));
  EXPECT_EQ(read(base / L"free"), "new");

  std::optional<platform::WorkFolder> live(std::in_place, base);
  write(live->path() / L"00001.mp4.part", "in use");
  EXPECT_FALSE(platform::FileLock::take(live->path() / platform::WORK_FOLDER_LOCK));
  // What a program that was killed leaves: its lock file, no longer held.
  const std::filesystem::path left = base / L".lumarik-0123456789abcdef.partial";
  std::filesystem::create_directories(left);
  write(left / platform::WORK_FOLDER_LOCK, "");
  write(left / L"00001.mp3", "half an mp3");
  platform::sweep_work_folders(base);
  EXPECT_FALSE(std::filesystem::exists(left));
  EXPECT_EQ(read(live->path() / L"00001.mp4.part"), "in use");
  const std::filesystem::path live_path = live->path();
  live.reset();
  EXPECT_FALSE(std::filesystem::exists(live_path));
  std::error_code error;
  std::filesystem::remove_all(base, error);
}

// As the program starts: yt-dlp.exe is found on PATH, and the program
// folder is the one of the running file.
TEST(WindowsStartup, FindsTheEngineOnThePathAndThePictureSupport) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("lumarik-path-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(echo_child(), folder / "yt-dlp.exe",
                             std::filesystem::copy_options::overwrite_existing);
  const wchar_t* had = _wgetenv(L"PATH");
  const std::wstring saved = had ? had : L"";
  _wputenv_s(L"PATH", (L"relative;" + folder.wstring() + L";" + saved).c_str());
  app::Startup startup = app::settle_startup("lumarik");
  _wputenv_s(L"PATH", saved.c_str());
  ASSERT_TRUE(startup.engine);
  EXPECT_EQ(*startup.engine, folder / "yt-dlp.exe");
  EXPECT_TRUE(startup.image_support);
  EXPECT_EQ(startup.app_dir, echo_child().parent_path());
  std::error_code error;
  std::filesystem::remove_all(folder, error);
}

// Against the tests' fixture site, served on this machine by the Linux
// build: scripts/windows-test.sh passes its address.
TEST(WindowsHttp, GivesTheWholeBodyOfASuccessAndNothingOfAFailure) {
  const char* site = std::getenv("LUMARIK_FIXTURE_SITE");
  if (!site) {
    GTEST_SKIP() << "no fixture site (LUMARIK_FIXTURE_SITE)";
  }
  const std::string base = site;
  std::optional<std::vector<unsigned char>> jpeg = platform::http_get(base + "/thumbs/basic.jpg");
  ASSERT_TRUE(jpeg);
  ASSERT_GT(jpeg->size(), 2u);
  EXPECT_EQ((*jpeg)[0], 0xff);
  EXPECT_EQ((*jpeg)[1], 0xd8);
  EXPECT_EQ(platform::http_get(base + "/thumbs/redirect"), jpeg);
  EXPECT_FALSE(platform::http_get(base + "/thumbs/missing"));
  EXPECT_FALSE(platform::http_get(base + "/thumbs/loop"));
  EXPECT_FALSE(platform::http_get(base + "/thumbs/huge"));  // over the cap
  EXPECT_FALSE(platform::http_get("file:///C:/windows/win.ini"));
  // A body that keeps coming is given up at the limit on the whole.
  platform::HttpLimits limits;
  limits.whole = std::chrono::seconds(2);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform::http_get(base + "/thumbs/endless", limits));
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, std::chrono::seconds(2));
  EXPECT_LT(took, std::chrono::seconds(8));
}
