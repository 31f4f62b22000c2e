/*
 * Converts between UTF-8 and UTF-16 with two calls each way: the first asks for the size, the
 * second fills a string of that size. Lengths are passed explicitly, so the input needs no
 * terminator and none is counted.
 */
#include <windows.h>

#include <stdexcept>

#include "platform/windows_text.h"

namespace platform {

std::wstring widen(std::string_view text) {
  // The API fails on a length of zero, which would be reported below as bad UTF-8.
  if (text.empty()) {
    return {};
  }
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                       static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) {
    throw std::invalid_argument("not UTF-8 text");
  }
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      wide.data(), size);
  return wide;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  // A failed size query gives an empty string here, where widen throws.
  std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  return bytes;
}

}  // namespace platform
