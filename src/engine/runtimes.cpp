#include "engine/runtimes.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/process_output.h"
#include "platform/text.h"

namespace engine {
namespace {

struct Known {
  const char* name;     // as --js-runtimes takes it
  const char* program;  // as found on PATH
  const char* version_option;
};
// In the engine's own order of preference.
constexpr Known KNOWN[] = {
    {"deno", "deno", "--version"},
    {"node", "node", "--version"},
    {"quickjs", "qjs", "--help"},
    {"bun", "bun", "--version"},
};

// How long a program may take to say its version; a runtime that takes
// longer counts as missing. The engine, a Python program, starts slowly on
// a busy machine.
constexpr std::chrono::seconds RUNTIME_TIME{5};
constexpr std::chrono::seconds ENGINE_TIME{30};

// The word after `opening` at the start of a line of `text`.
std::optional<std::string_view> word_after(std::string_view text, std::string_view opening) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.substr(0, opening.size()) != opening) {
      continue;
    }
    line.remove_prefix(opening.size());
    const std::size_t word_end = line.find_first_of(" \t\r");
    std::string_view word = line.substr(0, word_end);
    if (!word.empty()) {
      return word;
    }
  }
  return std::nullopt;
}

// The numbers of a version such as "2.3.1", "v22.1.0" or "2024-01-13": each
// part's leading digits, 0 where a part has none.
std::vector<long> numbers_of(std::string_view version) {
  std::vector<long> numbers;
  while (true) {
    const std::size_t end = version.find_first_of(".-");
    std::string_view part = version.substr(0, end);
    long number = 0;
    for (std::size_t at = 0;
         at < part.size() && part[at] >= '0' && part[at] <= '9' && number < 1'000'000'000; ++at) {
      number = number * 10 + (part[at] - '0');
    }
    numbers.push_back(number);
    if (end == std::string_view::npos) {
      return numbers;
    }
    version.remove_prefix(end + 1);
  }
}

bool at_least(std::optional<std::string_view> version, std::vector<long> least) {
  if (!version) {
    return false;
  }
  std::vector<long> numbers = numbers_of(*version);
  numbers.resize(std::max(numbers.size(), least.size()), 0);
  least.resize(numbers.size(), 0);
  return numbers >= least;
}

// What `argv` writes on both its outputs, or nothing when it cannot be run
// or takes longer than `time`.
std::optional<std::string> output_of(const std::vector<std::string>& argv,
                                     std::chrono::seconds time) {
  struct TooLong {};
  const auto deadline = std::chrono::steady_clock::now() + time;
  try {
    platform::ChildProcess child(argv);
    platform::OutputLimits limits;
    limits.max_collected = 1u << 20;
    platform::Output output = platform::read_output(child, nullptr, limits, [deadline] {
      if (std::chrono::steady_clock::now() > deadline) {
        throw TooLong{};
      }
    });
    child.wait();
    return output.collected + "\n" + output.error_tail;
  } catch (const platform::StartFailed&) {
    return std::nullopt;
  } catch (const TooLong&) {
    return std::nullopt;  // the child's owner has ended it
  }
}

}  // namespace

bool runtime_supported(std::string_view name, std::string_view output) {
  if (name == "deno") {
    return at_least(word_after(output, "deno "), {2, 3, 0});
  }
  if (name == "node") {
    return at_least(word_after(output, "v"), {22, 0, 0});
  }
  if (name == "bun") {
    return at_least(word_after(output, ""), {1, 2, 11});
  }
  if (name == "quickjs") {
    if (std::optional<std::string_view> ng = word_after(output, "QuickJS-ng version ")) {
      const std::vector<long> numbers = numbers_of(*ng);
      return std::any_of(numbers.begin(), numbers.end(), [](long n) { return n > 0; });
    }
    return at_least(word_after(output, "QuickJS version "), {2023, 12, 9});
  }
  return false;
}

JsSupport learn_js_support(const std::filesystem::path& engine_program) {
  JsSupport support;
  const std::optional<std::string> help =
      output_of({platform::utf8_of(engine_program), "--ignore-config", "--help"}, ENGINE_TIME);
  support.engine_takes_runtimes = help && help->find("--js-runtimes") != std::string::npos;
  if (!support.engine_takes_runtimes) {
    return support;
  }
  for (const Known& known : KNOWN) {
    const std::optional<std::filesystem::path> program =
        platform::find_program_on_path(known.program);
    if (!program) {
      continue;
    }
    const std::optional<std::string> output =
        output_of({platform::utf8_of(*program), known.version_option}, RUNTIME_TIME);
    if (output && runtime_supported(known.name, *output)) {
      support.runtimes.push_back({known.name, *program});
    }
  }
  return support;
}

}  // namespace engine
