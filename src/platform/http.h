// One HTTP(S) GET of a whole body.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct HttpLimits {
  // On connecting, and on each wait for data.
  std::chrono::seconds wait{10};
  // On the whole transfer, connecting included: a body that trickles in,
  // never silent for `wait`, is given up all the same.
  std::chrono::milliseconds whole{15'000};
  std::size_t max_body = 16u << 20;  // a longer body is a failure, never cut short
  long max_redirects = 5;
};

// Starts the HTTP client for the whole program. Call once, before any thread
// that may use http_get starts. (On Linux the client library itself is loaded
// at the first GET, on the thread that asks.)
void init_http();

// GETs `url` (http or https only; certificates verified; no cookies) and
// gives the whole body, or absent when anything fails: no connection, a
// time-out (on connecting, a wait for data or the whole), a status outside
// 200 to 299 after redirects, a body over the cap.
std::optional<std::vector<unsigned char>> http_get(const std::string& url,
                                                   const HttpLimits& limits = {});

}  // namespace platform
