// A Windows child for the tests: prints each of its arguments on a line of
// its own, in UTF-8, then, given "--count N", counts up once every 20 ms.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/windows_text.h"

int wmain(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) {
    std::printf("arg:%s\n", platform::narrow(argv[i]).c_str());
  }
  std::fflush(stdout);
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
