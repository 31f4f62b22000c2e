/*
 * Builds the line from the program in plain quotes and the other arguments through
 * quote_windows_argument, with a blank between them. Backslashes are gathered in runs, because
 * what follows a run decides how many must be written.
 */
#include "platform/windows_command_line.h"

#include <stdexcept>

namespace platform {

std::string quote_windows_argument(std::string_view argument) {
  // An empty argument needs quotes too; bare, it would vanish from the line.
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(argument);
  }
  std::string quoted = "\"";
  std::size_t i = 0;
  while (true) {
    std::size_t backslashes = 0;
    while (i < argument.size() && argument[i] == '\\') {
      ++backslashes;
      ++i;
    }
    if (i == argument.size()) {
      // Before the closing quote every backslash must be doubled, or the
      // last one would escape the quote.
      quoted.append(backslashes * 2, '\\');
      break;
    }
    if (argument[i] == '"') {
      // Doubling keeps the backslashes literal and the extra one escapes the quote: one backslash
      // before a quote becomes three.
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    quoted.push_back(argument[i]);
    ++i;
  }
  quoted.push_back('"');
  return quoted;
}

std::string windows_command_line(const std::vector<std::string>& argv) {
  if (argv.empty()) {
    throw std::invalid_argument("a command line needs a program");
  }
  if (argv[0].find('"') != std::string::npos) {
    throw std::invalid_argument("a program path cannot hold a quote");
  }
  std::string line = "\"" + argv[0] + "\"";
  for (std::size_t i = 1; i < argv.size(); ++i) {
    line += ' ';
    line += quote_windows_argument(argv[i]);
  }
  return line;
}

}  // namespace platform
