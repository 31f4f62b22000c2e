// Which JavaScript runtimes the engine is given: their versions read as the
// engine reads them, and the runtimes found through fake programs on PATH.
#include "engine/runtimes.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using engine::JsRuntime;
using test_support::TempDir;

TEST(JsRuntimes, EachIsTakenFromItsLeastSupportedVersionOn) {
  struct Case {
    const char* name;
    const char* output;  // of --version, or of --help for quickjs
    bool supported;
  };
  for (const Case& c : std::vector<Case>{
           {"deno", "deno 2.3.0 (stable, release, x86_64-unknown-linux-gnu)\nv8 13.5\n", true},
           {"deno", "deno 2.10.1 (stable)\n", true},  // numbers, not text, compared
           {"deno", "deno 2.2.12 (stable)\n", false},
           {"deno", "deno 1.46.3\n", false},
           {"node", "v22.0.0\n", true},
           {"node", "v100.1.0\n", true},
           {"node", "v20.19.2\n", false},
           {"node", "22.3.0\n", false},  // not node's own way of saying it
           {"bun", "1.2.11\n", true},
           {"bun", "1.3.0\n", true},
           {"bun", "1.2.9\n", false},
           {"quickjs", "QuickJS version 2023-12-09\nusage: qjs [options] [file [args]]\n", true},
           {"quickjs", "QuickJS version 2025-04-26\n", true},
           {"quickjs", "QuickJS version 2021-03-27\n", false},
           {"quickjs", "QuickJS-ng version 0.10.1\n", true},
           {"quickjs", "usage: qjs [options]\n", false},
           {"deno", "", false},
           {"rhino", "rhino 9.9.9\n", false},
       }) {
    EXPECT_EQ(engine::runtime_supported(c.name, c.output), c.supported)
        << c.name << ": " << c.output;
  }
}

namespace {

// A fake program that prints `output` and ends with `status`, and notes
// that it ran in `ran` beside it.
fs::path fake_program(TempDir& dir, const std::string& name, const std::string& output,
                      int status = 0) {
  return dir.write(name,
                   "#!/bin/sh\ntouch \"$0.ran\"\nprintf '%s\\n' '" + output + "'\nexit " +
                       std::to_string(status) + "\n",
                   fs::perms::owner_all);
}

}  // namespace

// Only an engine that takes --js-runtimes gets any, and then every supported
// runtime on PATH, in the engine's order, each by its full path.
TEST(JsRuntimes, AreLearntFromTheEnginesHelpAndTheProgramsOnPath) {
  TempDir bin;
  fake_program(bin, "deno", "deno 1.46.3");                   // too old
  fake_program(bin, "node", "v22.3.0");                       // supported
  fake_program(bin, "qjs", "QuickJS version 2024-01-13", 1);  // its --help fails
  fake_program(bin, "bun", "1.2.11");
  TempDir engines;
  const fs::path current = fake_program(
      engines, "current", "  --js-runtimes RUNTIME[:PATH]    Additional JavaScript runtime");
  const fs::path old = fake_program(engines, "old", "  --no-warnings    Ignore warnings");
  test_support::ScopedEnv path("PATH", bin.path().string());

  engine::JsSupport support = engine::learn_js_support(current);
  EXPECT_TRUE(support.engine_takes_runtimes);
  EXPECT_EQ(support.runtimes, (std::vector<JsRuntime>{{"node", bin.path() / "node"},
                                                      {"quickjs", bin.path() / "qjs"},
                                                      {"bun", bin.path() / "bun"}}));
  for (const char* name : {"deno", "node", "qjs", "bun"}) {
    fs::remove(bin.path() / (std::string(name) + ".ran"));
  }

  support = engine::learn_js_support(old);
  EXPECT_FALSE(support.engine_takes_runtimes);
  EXPECT_TRUE(support.runtimes.empty());
  EXPECT_FALSE(fs::exists(bin.path() / "node.ran"));  // not even asked

  EXPECT_FALSE(engine::learn_js_support(engines.path() / "missing").engine_takes_runtimes);
  fs::remove(bin.path() / "node");
  fs::remove(bin.path() / "qjs");
  fs::remove(bin.path() / "bun");
  EXPECT_EQ(engine::learn_js_support(current).runtimes, std::vector<JsRuntime>{});
}
