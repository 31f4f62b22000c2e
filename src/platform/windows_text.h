// UTF-8 inside the program, UTF-16 at the Windows API.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Throws std::invalid_argument for bytes that are not UTF-8.
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

}  // namespace platform
