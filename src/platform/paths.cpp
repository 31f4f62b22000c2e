// What both platforms' paths do alike.
#include <system_error>

#include "platform/paths.h"

namespace platform {

bool is_existing_file(const std::filesystem::path& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

}  // namespace platform
