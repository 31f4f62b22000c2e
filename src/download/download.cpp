#include "download/download.h"

#include <charconv>
#include <cstddef>

#include "download/saving.h"
#include "platform/text.h"

namespace download {
namespace {

// Each choice with its text; the first is the form's default.
template <typename Choice>
struct Named {
  Choice choice;
  std::string_view text;
};
constexpr Named<Mode> MODES[] = {{Mode::video, "video"}, {Mode::audio, "audio"}};
constexpr Named<Quality> QUALITIES[] = {{Quality::best, "best"},
                                        {Quality::up_to_1080, "1080"},
                                        {Quality::up_to_720, "720"},
                                        {Quality::up_to_480, "480"},
                                        {Quality::up_to_360, "360"}};
constexpr Named<Browser> BROWSERS[] = {{Browser::chrome, "chrome"},
                                       {Browser::edge, "edge"},
                                       {Browser::firefox, "firefox"},
                                       {Browser::brave, "brave"},
                                       {Browser::opera, "opera"}};

template <typename Choice, std::size_t N>
std::string_view text_in(const Named<Choice> (&table)[N], Choice choice) {
  for (const Named<Choice>& named : table) {
    if (named.choice == choice) {
      return named.text;
    }
  }
  return table[0].text;
}

template <typename Choice, std::size_t N>
Choice choice_in(const Named<Choice> (&table)[N], std::string_view text) {
  for (const Named<Choice>& named : table) {
    if (named.text == text) {
      return named.choice;
    }
  }
  return table[0].choice;
}

// A plain decimal number: an optional sign, digits with at most one point,
// and an optional exponent. Nothing else (no "inf", "nan" or hex) counts.
bool is_plain_decimal(std::string_view text) {
  std::size_t at = 0;
  auto digits = [&] {
    std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      ++at;
    }
    return at - start;
  };
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    ++at;
  }
  std::size_t whole = digits();
  std::size_t fraction = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    fraction = digits();
  }
  if (whole + fraction == 0) {
    return false;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
      ++at;
    }
    if (digits() == 0) {
      return false;
    }
  }
  return at == text.size();
}

}  // namespace

std::string_view text_of(Mode mode) {
  return text_in(MODES, mode);
}
std::string_view text_of(Quality quality) {
  return text_in(QUALITIES, quality);
}
std::string_view text_of(Browser browser) {
  return text_in(BROWSERS, browser);
}

Mode read_mode(std::string_view text) {
  return choice_in(MODES, text);
}
Quality read_quality(std::string_view text) {
  return choice_in(QUALITIES, text);
}
Browser read_browser(std::string_view text) {
  return choice_in(BROWSERS, text);
}

std::string build_format(Mode mode, Quality quality) {
  if (mode == Mode::audio) {
    return "bestaudio/best";
  }
  if (quality != Quality::best) {
    // "<=?" keeps the streams whose height the engine does not know (a
    // direct file, an HLS stream that states none), which "<=" would drop.
    const std::string cap(text_of(quality));
    return "bestvideo[height<=?" + cap + "]+bestaudio/best[height<=?" + cap + "]";
  }
  return "bestvideo+bestaudio/best";
}

engine::Settings download_settings(const FormValues& form, const std::filesystem::path& work_folder,
                                   const std::optional<std::filesystem::path>& ffmpeg,
                                   engine::ProgressCallback progress) {
  engine::Settings settings;
  settings.output = engine::OutputTemplate{platform::utf8_of(work_folder), WORK_NAME};
  settings.format = build_format(form.mode, form.quality);
  settings.playlist =
      form.is_playlist ? engine::Playlist::whole_list : engine::Playlist::single_video;
  settings.progress = std::move(progress);
  settings.quiet = true;
  // The engine's warnings are read, and those that matter are told.
  settings.no_warnings = false;
  if (form.mode == Mode::video) {
    settings.merge_output_format = "mp4";
  } else {
    settings.extract_audio = engine::AudioExtraction{"mp3", "192"};
  }
  if (form.use_cookies) {
    settings.cookies_from_browser = std::string(text_of(form.cookie_browser));
  }
  settings.ffmpeg_location = ffmpeg;
  return settings;
}

double read_percent(std::string_view text) {
  std::string cleaned;
  for (char c : platform::trim_space(text)) {
    if (c != '%') {
      cleaned += c;
    }
  }
  cleaned = platform::trim_space(cleaned);
  if (!is_plain_decimal(cleaned)) {
    return 0.0;
  }
  double value = 0.0;
  const char* first = cleaned.data();
  if (*first == '+') {  // from_chars takes no plus sign
    ++first;
  }
  std::from_chars(first, cleaned.data() + cleaned.size(), value);
  return value;
}

std::string percentage_line(double percent, std::string_view speed) {
  // to_chars, unlike printf, never writes the locale's decimal comma.
  char number[512];
  auto written =
      std::to_chars(number, number + sizeof number, percent, std::chars_format::fixed, 1);
  // The speed is the engine's own text: shown on one short line, as all such.
  constexpr std::size_t SPEED_CHARACTERS = 40;
  return std::string(number, written.ptr) + "%   " +
         platform::shown_text(speed, SPEED_CHARACTERS, 1);
}

}  // namespace download
