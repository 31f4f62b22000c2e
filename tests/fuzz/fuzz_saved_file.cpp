// A line of the engine's output that names a finished file, and the name it
// is saved under: the name fits the folder's limit and keeps whole characters.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "download/saving.h"
#include "engine/answers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::optional<engine::SavedFile> file =
      engine::parse_saved_file(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!file) {
    return 0;
  }
  const std::string made = std::filesystem::path(file->path).filename().string();
  const std::size_t dot = made.rfind('.');
  const std::string extension = dot == std::string::npos ? "" : made.substr(dot + 1);
  for (std::size_t longest : {std::size_t{255}, std::size_t{143}}) {
    const std::string name =
        download::saved_name(file->title.value_or(""), file->id.value_or(""), extension, longest);
    // An extension of sane length always leaves a name that fits.
    if (extension.size() <= 16 && name.size() > longest) {
      __builtin_trap();
    }
    // The cuts fall between characters: no continuation byte follows an ASCII one.
    for (std::size_t i = 1; i < name.size(); ++i) {
      const auto before = static_cast<unsigned char>(name[i - 1]);
      const auto at = static_cast<unsigned char>(name[i]);
      if ((at & 0xC0) == 0x80 && before < 0x80) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
