// HTTP through libcurl, loaded at the first GET rather than at start: with
// the TLS, Kerberos, LDAP and other libraries it brings, it would map about
// thirty libraries into the program and cost several milliseconds and
// megabytes at every start, for a thumbnail that only a Fetch asks for.
#include <curl/curl.h>

#include <memory>

#include "platform/http.h"
#include "platform/run_time_library.h"

namespace platform {
namespace {

// The functions of libcurl that the program uses, once it is loaded.
struct Curl {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
};

// Absent when the library cannot be loaded: then every GET fails.
const Curl* curl_library() {
  return platform::functions_of<Curl>(
      "libcurl.so.4", [](const RunTimeLibrary& library, Curl& curl) {
        return library.find(curl.global_init, "curl_global_init") &&
               library.find(curl.easy_init, "curl_easy_init") &&
               library.find(curl.easy_setopt, "curl_easy_setopt") &&
               library.find(curl.easy_perform, "curl_easy_perform") &&
               library.find(curl.easy_getinfo, "curl_easy_getinfo") &&
               library.find(curl.easy_cleanup, "curl_easy_cleanup") &&
               curl.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
      });
}

struct Body {
  std::vector<unsigned char> bytes;
  std::size_t max = 0;
  bool too_large = false;
};

std::size_t take(char* data, std::size_t size, std::size_t count, void* target) {
  auto* body = static_cast<Body*>(target);
  const std::size_t length = size * count;
  if (body->bytes.size() + length > body->max) {
    body->too_large = true;
    return 0;  // ends the transfer as failed
  }
  body->bytes.insert(body->bytes.end(), data, data + length);
  return length;
}

struct EasyCleanup {
  const Curl* library;
  void operator()(CURL* handle) const { library->easy_cleanup(handle); }
};

}  // namespace

void init_http() {
  // Nothing to do before the first GET, which loads the library.
}

std::optional<std::vector<unsigned char>> http_get(const std::string& url,
                                                   const HttpLimits& limits) {
  const Curl* library = curl_library();
  if (!library) {
    return std::nullopt;
  }
  std::unique_ptr<CURL, EasyCleanup> handle(library->easy_init(), EasyCleanup{library});
  if (!handle) {
    return std::nullopt;
  }
  CURL* curl = handle.get();
  const auto curl_easy_setopt = library->easy_setopt;
  Body body;
  body.max = limits.max_body;
  const long wait = static_cast<long>(limits.wait.count());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Addresses come from the video site; nothing but the web is fetched.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, limits.max_redirects);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, wait);
  // No byte for `wait` seconds ends the transfer: a limit on each wait for
  // data, not on the whole.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, wait);
  // And the whole, however steadily the bytes come.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.whole.count()));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, take);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  if (library->easy_perform(curl) != CURLE_OK || body.too_large) {
    return std::nullopt;
  }
  long status = 0;
  library->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    return std::nullopt;
  }
  return std::move(body.bytes);
}

}  // namespace platform
