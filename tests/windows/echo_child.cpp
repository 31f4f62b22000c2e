// A Windows child for the tests: prints each of its arguments on a line of
// its own, in UTF-8, then, given "--count N", counts up once every 20 ms.
// Given "--spawn", it starts a copy of itself that counts on the same output
// (as a one-file yt-dlp.exe starts its second process), prints that copy's
// process id as "child:ID", and waits for it. Given "--set-event VALUE", it
// signals the event of that handle value, if it has inherited one.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/windows_text.h"

int wmain(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) {
    std::printf("arg:%s\n", platform::narrow(argv[i]).c_str());
  }
  std::fflush(stdout);
  if (argc == 2 && std::wcscmp(argv[1], L"--spawn") == 0) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --count 100000";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &child)) {
      return 9;
    }
    std::printf("child:%lu\n", child.dwProcessId);
    std::fflush(stdout);
    WaitForSingleObject(child.hProcess, INFINITE);
    return 7;
  }
  if (argc == 3 && std::wcscmp(argv[1], L"--set-event") == 0) {
    SetEvent(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(_wtoi64(argv[2]))));
    return 7;
  }
  if (argc == 3 && std::wcscmp(argv[1], L"--count") == 0) {
    const int count = _wtoi(argv[2]);
    for (int n = 1; n <= count; ++n) {
      std::printf("count:%d\n", n);
      std::fflush(stdout);
      Sleep(20);
    }
  }
  return 7;
}
