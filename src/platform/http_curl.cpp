#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "platform/http.h"

namespace platform {
namespace {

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
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

}  // namespace

void init_http() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::optional<std::vector<unsigned char>> http_get(const std::string& url,
                                                   const HttpLimits& limits) {
  init_http();
  std::unique_ptr<CURL, EasyCleanup> handle(curl_easy_init());
  if (!handle) {
    return std::nullopt;
  }
  CURL* curl = handle.get();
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
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, take);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  if (curl_easy_perform(curl) != CURLE_OK || body.too_large) {
    return std::nullopt;
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    return std::nullopt;
  }
  return std::move(body.bytes);
}

}  // namespace platform
