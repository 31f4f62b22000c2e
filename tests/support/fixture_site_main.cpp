// Serves the fixture site until interrupted, for trying the program by hand:
//   build/tests/fixture_site   then paste one of the printed addresses.
#include <csignal>
#include <cstdio>

#include "support/fixture_site.h"

int main() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // the server's threads inherit the mask
  test_support::FixtureSite site;
  for (const char* path : {"/watch/basic", "/watch/hostile", "/media/slow.mp4",
                           "/dash/manifest.mpd", "/feed.rss", "/watch/missing"}) {
    std::printf("%s\n", site.url(path).c_str());
  }
  std::fflush(stdout);
  int signal_number = 0;
  sigwait(&stop, &signal_number);
  return 0;
}
