#include "platform/http.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "platform/windows_text.h"

namespace platform {
namespace {

struct InternetCloser {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetCloser>;

}  // namespace

void init_http() {}

std::optional<std::vector<unsigned char>> http_get(const std::string& url,
                                                   const HttpLimits& limits) {
  std::wstring address;
  try {
    address = widen(url);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(address.c_str(), 0, 0, &parts) ||
      (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
    return std::nullopt;
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);

  Internet session(WinHttpOpen(L"Lumarik", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) {
    return std::nullopt;
  }
  // The same limit on connecting and on each wait for data. WinHTTP has none
  // on the whole, so each wait is cut to what is left of the whole.
  const auto deadline = std::chrono::steady_clock::now() + limits.whole;
  const auto wait_ms = [&]() -> int {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<long long>(
        std::min<long long>(left.count(), limits.wait.count() * 1000LL), 0, 0x7fffffff));
  };
  const int first_wait = wait_ms();
  if (first_wait == 0 ||
      !WinHttpSetTimeouts(session.get(), first_wait, first_wait, first_wait, first_wait)) {
    return std::nullopt;
  }
  Internet connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) {
    return std::nullopt;
  }
  Internet request(
      WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                         WINHTTP_DEFAULT_ACCEPT_TYPES,
                         parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
  if (!request) {
    return std::nullopt;
  }
  // A request that cannot have its limits is not sent.
  DWORD no_cookies = WINHTTP_DISABLE_COOKIES;
  DWORD redirects = static_cast<DWORD>(limits.max_redirects);
  if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &no_cookies,
                        sizeof no_cookies) ||
      !WinHttpSetOption(request.get(), WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects,
                        sizeof redirects)) {
    return std::nullopt;
  }
  // The next wait for data, cut to what is left of the whole; none is left
  // is a time-out (and 0 would mean no limit at all).
  const auto bound_wait = [&] {
    DWORD receive_ms = static_cast<DWORD>(wait_ms());
    return receive_ms > 0 &&
           WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &receive_ms,
                            sizeof receive_ms) &&
           WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &receive_ms,
                            sizeof receive_ms);
  };
  // Certificates are verified unless told otherwise, which this never does.
  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA,
                          0, 0, 0) ||
      !bound_wait() || !WinHttpReceiveResponse(request.get(), nullptr)) {
    return std::nullopt;
  }
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX) ||
      status < 200 || status > 299) {
    return std::nullopt;
  }
  std::vector<unsigned char> body;
  unsigned char buffer[64 * 1024];
  while (true) {
    // Asks what has come before reading it, so that a read never waits
    // longer than the wait limit or what is left of the whole.
    DWORD available = 0;
    DWORD got = 0;
    if (!bound_wait() || !WinHttpQueryDataAvailable(request.get(), &available) ||
        !WinHttpReadData(request.get(), buffer,
                         std::min<DWORD>(std::max<DWORD>(available, 1), sizeof buffer), &got)) {
      return std::nullopt;
    }
    if (got == 0) {
      return body;
    }
    if (body.size() + got > limits.max_body) {
      return std::nullopt;
    }
    body.insert(body.end(), buffer, buffer + got);
  }
}

}  // namespace platform
