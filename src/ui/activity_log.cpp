#include <algorithm>
#include <string>

#include "platform/text.h"
#include "ui/downloader_app.h"

namespace {

// Far more than any real title or error needs; a hostile page's text is cut
// here, where the log would take seconds to lay it out.
constexpr std::size_t LOG_CHARACTERS = 2000;
constexpr std::size_t LOG_LINES = 50;

}  // namespace

void DownloaderApp::log(std::string_view message) {
  interp_.assert_ui_thread();
  log_box.configure({"-state", "normal"});
  log_box.call({"insert", "end", platform::shown_text(message, LOG_CHARACTERS, LOG_LINES) + "\n"});
  log_box.configure({"-state", "disabled"});
  show_log_end();
}

// The view ends at the last line of text, not at the empty line after its
// line feed, and starts at a whole line: scrolled to the end by its bottom,
// a box whose height is no whole number of lines would cut its top line.
void DownloaderApp::show_log_end() {
  auto number = [this](std::initializer_list<tk::Obj> words) {
    return std::stoi(interp_.call(words).text());
  };
  const int inset =
      2 * (std::stoi(log_box.cget("-highlightthickness")) +
           std::stoi(log_box.cget("-borderwidth")) + std::stoi(log_box.cget("-pady")));
  const int line = number({"font", "metrics", log_box.cget("-font"), "-linespace"});
  const int lines = (number({"winfo", "height", log_box.path()}) - inset) / std::max(1, line);
  if (lines < 1) {
    // Not laid out yet.
    log_box.call({"see", "end"});
    return;
  }
  log_box.call({"yview", "end - 2 chars display linestart - " + std::to_string(lines - 1) +
                             " display lines"});
}
