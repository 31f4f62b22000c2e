// Reads a selection as another program on the display does and writes its
// bytes unchanged to standard output: selection_probe SELECTION TARGET.
// Ends with 0 once answered, 2 when the owner refused, 3 when no answer came.
#include <chrono>
#include <cstdio>
#include <thread>

#include "support/wait.h"
#include "support/x11_windows.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: selection_probe SELECTION TARGET\n", stderr);
    return 1;
  }
  test_support::SelectionReader reader(argv[1], argv[2]);
  if (!test_support::wait_until([&] { return reader.poll(); }, std::chrono::seconds(20),
                                std::chrono::milliseconds(2))) {
    return 3;
  }
  if (!reader.bytes()) {
    return 2;
  }
  std::fwrite(reader.bytes()->data(), 1, reader.bytes()->size(), stdout);
  std::fprintf(stderr, "%s", reader.type().c_str());
  return 0;
}
