/*
 * Trims and shortens UTF-8 text by walking it one decoded character at a time, and turns paths
 * into UTF-8 and back. Both walks step by the length that decode_at gives, which is at least 1, so
 * they end even on broken bytes. No state is kept between calls.
 */
#include "platform/text.h"

namespace platform {
namespace {

bool is_space(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x1f) || c == 0x85 ||
         c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 ||
         c == 0x202f || c == 0x205f || c == 0x3000;
}

// The length of the UTF-8 sequence that starts with `lead`, or 0 for a byte
// that cannot start one.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) {
    return 1;
  }
  if ((lead & 0xe0) == 0xc0) {
    return 2;
  }
  if ((lead & 0xf0) == 0xe0) {
    return 3;
  }
  if ((lead & 0xf8) == 0xf0) {
    return 4;
  }
  return 0;
}

// The character at `at` and its length in bytes; a broken sequence reads as
// a non-space character of one byte.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = sequence_length(lead);
  // Checked before a continuation byte is read: a three-byte lead with one byte after it would
  // otherwise be read past the end of the text.
  if (length == 0 || at + length > text.size()) {
    return {0xfffd, 1};
  }
  if (length == 1) {
    return {lead, 1};
  }
  // The mask keeps the lead's own payload bits. For 0xc2 0xa0 it is 0x7f >> 2 = 0x1f, which leaves
  // 2; then 2 << 6 | 0x20 gives 0xa0, the no-break space.
  char32_t c = lead & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xc0) != 0x80) {
      return {0xfffd, 1};
    }
    c = c << 6 | (next & 0x3f);
  }
  return {c, length};
}

}  // namespace

std::string trim_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto [c, length] = decode_at(text, begin);
    if (!is_space(c)) {
      break;
    }
    begin += length;
  }
  // Walk forward to find where the trailing run of spaces starts.
  std::size_t end = begin;
  for (std::size_t at = begin; at < text.size();) {
    auto [c, length] = decode_at(text, at);
    at += length;
    if (!is_space(c)) {
      // Moves past every later non-space, so inner spaces stay: in "a b " it becomes 1, then 3,
      // and the last blank falls away.
      end = at;
    }
  }
  return std::string(text.substr(begin, end - begin));
}

std::string shown_text(std::string_view text, std::size_t max_characters, std::size_t max_lines) {
  std::string shown;
  std::size_t characters = 0;
  std::size_t lines = 1;
  for (std::size_t at = 0; at < text.size();) {
    auto [c, length] = decode_at(text, at);
    const std::string_view bytes = text.substr(at, length);
    at += length;
    const bool control = c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f);
    if (control && c != '\n' && c != '\t') {
      continue;
    }
    // Tested before the character is added, so text of exactly the allowed length gets no mark:
    // with a limit of 2, "ab" stays whole and "abc" becomes "ab…". Dropped control characters
    // never reach this test and do not count.
    if (characters == max_characters || (c == '\n' && lines == max_lines)) {
      return shown + "\u2026";
    }
    ++characters;
    if (c == '\n') {
      ++lines;
    }
    shown += c == '\t' ? std::string_view(" ") : bytes;
  }
  return shown;
}

std::string utf8_of(const std::filesystem::path& path) {
  // u8string() gives UTF-8 on every platform, but in char8_t, so the bytes are copied unchanged
  // into a plain string.
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path path_of_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace platform
