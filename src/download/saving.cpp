#include "download/saving.h"

#include <cstdint>
#include <stdexcept>
#include <system_error>

#include "platform/files.h"
#include "platform/text.h"

namespace download {
namespace {

// Room that a name keeps beside its title, as the limit allows: the
// identifier in brackets and the extension.
constexpr std::size_t NAME_ROOM = 100;
constexpr std::size_t LEAST_TITLE = 16;
// Identifiers longer than this are cut, with a hash of the whole.
constexpr std::size_t LONGEST_ID = 64;
constexpr std::size_t HASH_DIGITS = 8;
// Room for the number that a taken name gets: " (99999)".
constexpr std::size_t NUMBER_ROOM = 8;
constexpr int MOST_NUMBERS = 99999;

// The longest start of `text` of at most `bytes` bytes that ends between
// two characters of UTF-8.
std::string_view cut_whole(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) {
    return text;
  }
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;
  }
  return text.substr(0, end);
}

// FNV-1a, 64 bits: stable across runs, builds and systems, which the name
// of a file needs; no secret is at stake.
std::uint64_t name_hash(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string id_in_name(std::string_view id) {
  if (id.size() <= LONGEST_ID) {
    return std::string(id);
  }
  const std::uint64_t hash = name_hash(id);
  std::string digits(HASH_DIGITS, '0');
  for (std::size_t i = 0; i < HASH_DIGITS; ++i) {
    digits[i] = "0123456789abcdef"[(hash >> (60 - 4 * i)) & 0xf];
  }
  return std::string(cut_whole(id, LONGEST_ID - 1 - HASH_DIGITS)) + "~" + digits;
}

// The folder, once the work folders that killed runs left in it are gone.
const std::filesystem::path& swept(const std::filesystem::path& folder) {
  platform::sweep_work_folders(folder);
  return folder;
}

std::string_view extension_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

}  // namespace

std::string saved_name(std::string_view title, std::string_view id, std::string_view extension,
                       std::size_t longest_name) {
  std::string tail = (id.empty() ? std::string() : " [" + id_in_name(id) + "]") +
                     (extension.empty() ? std::string() : "." + std::string(extension));
  std::size_t title_room =
      longest_name > NAME_ROOM + LEAST_TITLE ? longest_name - NAME_ROOM : LEAST_TITLE;
  if (tail.size() + NUMBER_ROOM < longest_name) {
    title_room = std::min(title_room, longest_name - tail.size() - NUMBER_ROOM);
  }
  return std::string(cut_whole(title, title_room)) + tail;
}

std::string numbered_name(std::string_view name, int number) {
  const std::size_t dot = name.rfind('.');
  const std::size_t at = dot == std::string_view::npos || dot == 0 ? name.size() : dot;
  return std::string(name.substr(0, at)) + " (" + std::to_string(number) + ")" +
         std::string(name.substr(at));
}

Saving::Saving(const std::filesystem::path& folder, Mode mode)
    : folder_(folder),
      mode_(mode),
      longest_name_(platform::longest_name(folder)),
      work_(swept(folder)) {}

std::vector<std::string> Saving::keep(const engine::SavedFile& file, std::string_view reencoded) {
  // The engine names the file in its working folder; only the name counts.
  const std::filesystem::path made = work_.path() / platform::path_of_utf8(file.path).filename();
  const std::string made_name = platform::utf8_of(made.filename());
  const std::string_view extension = extension_of(made_name);
  const std::string name =
      saved_name(file.title.value_or(std::string(made_name.substr(0, made_name.rfind('.')))),
                 file.id.value_or(""), extension, longest_name_);
  std::vector<std::string> notes;
  std::string saved = name;
  for (int number = 2;; ++number) {
    const std::error_code error =
        platform::move_without_replacing(made, folder_ / platform::path_of_utf8(saved));
    if (!error) {
      break;
    }
    if (error != std::errc::file_exists || number > MOST_NUMBERS) {
      throw std::runtime_error("Cannot save \"" + name + "\" in the folder: " + error.message());
    }
    saved = numbered_name(name, number);
  }
  if (saved != name) {
    notes.push_back("Note: \"" + name + "\" is in the folder already and stays as it is; " +
                    "this download is saved as \"" + saved + "\".");
  }
  if (!reencoded.empty()) {
    notes.push_back("Note: re-encoded for MP4: " + std::string(reencoded) + "; it is saved as \"" +
                    saved + "\".");
  }
  if (mode_ == Mode::video && extension != "mp4") {
    notes.push_back("Note: this address gives sound only; it is saved as \"" + saved + "\".");
  }
  return notes;
}

}  // namespace download
