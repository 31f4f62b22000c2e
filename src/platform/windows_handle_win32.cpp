/*
 * Closes owned handles and words the calling thread's last error for messages.
 */
#include <windows.h>

#include "platform/windows_handle.h"
#include "platform/windows_text.h"

namespace platform {

Handle::Handle(void* handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}

void Handle::reset() {
  if (handle_) {
    // The member is emptied before the handle is closed, so a second reset() finds nothing to
    // close.
    CloseHandle(std::exchange(handle_, nullptr));
  }
}

std::string last_error_text() {
  const DWORD code = GetLastError();
  wchar_t* text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // Without a system text the number stands in, as in "error 5".
  std::string message = text ? narrow(text) : "error " + std::to_string(code);
  // The system allocated this buffer, and `message` already holds its own copy.
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == '.' || message.back() == ' ')) {
    message.pop_back();
  }
  return message;
}

}  // namespace platform
