// The JavaScript runtimes that the engine can use. yt-dlp solves YouTube's
// challenges with one; without it, YouTube gives few formats or none. Only
// deno is enabled by default, so the program enables each one it finds.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A runtime by the name that --js-runtimes takes, with its program.
struct JsRuntime {
  std::string name;  // "deno", "node", "quickjs" or "bun"
  std::filesystem::path program;

  bool operator==(const JsRuntime&) const = default;
};

// Whether what the runtime `name`'s program printed, asked for its version
// (--version; --help for quickjs, which has no --version), names a version
// that the engine supports: deno 2.3, node 22, quickjs 2023-12-09, bun
// 1.2.11 or later, and any QuickJS-ng.
bool runtime_supported(std::string_view name, std::string_view version_output);

// What the program learns of the engine once, off the UI thread.
struct JsSupport {
  bool engine_takes_runtimes = false;  // the engine has --js-runtimes
  std::vector<JsRuntime> runtimes;     // the supported ones found, when it has
};

// Asks the engine's --help whether it takes --js-runtimes and, when it
// does, finds the supported runtimes on PATH, in the engine's order of
// preference (deno, node, quickjs, bun), by running each one briefly.
JsSupport learn_js_support(const std::filesystem::path& engine_program);

}  // namespace engine
