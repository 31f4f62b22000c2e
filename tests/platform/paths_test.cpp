#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/temp_dir.h"

using test_support::TempDir;
namespace fs = std::filesystem;

TEST(FindProgram, FindsAnExecutableFileInTheAbsoluteFoldersOfTheSearchPath) {
  TempDir dir;
  const fs::perms executable = fs::perms::owner_all;
  fs::path first = dir.make_dir("first");
  fs::path second = dir.make_dir("second");
  dir.write("second/yt-dlp", "#!/bin/sh\n", executable);
  dir.write("first/yt-dlp", "not executable");
  dir.make_dir("folder/yt-dlp");
  dir.write("third/yt-dlp", "#!/bin/sh\n", executable);
  fs::path relative = fs::relative(dir.path() / "third", fs::current_path());

  struct Case {
    std::string search_path;
    std::optional<fs::path> expected;
  };
  for (const Case& c : std::vector<Case>{
           {second.string(), second / "yt-dlp"},
           {first.string() + ":" + second.string(), second / "yt-dlp"},
           {"::" + (dir.path() / "folder").string() + ":" + second.string() + ":",
            second / "yt-dlp"},
           {first.string(), std::nullopt},                    // a file that cannot run
           {(dir.path() / "folder").string(), std::nullopt},  // a folder of that name
           {"", std::nullopt},
           {relative.string(), std::nullopt},  // relative folders are skipped
           {(dir.path() / "missing").string(), std::nullopt},
       }) {
    EXPECT_EQ(platform::find_program("yt-dlp", c.search_path), c.expected) << c.search_path;
  }
}

TEST(FindProgram, IgnoresTheWorkingFolderWhenThePathHasAnEmptyEntry) {
  TempDir dir;
  dir.write("yt-dlp", "#!/bin/sh\n", fs::perms::owner_all);
  fs::path before = fs::current_path();
  fs::current_path(dir.path());
  std::optional<fs::path> found = platform::find_program("yt-dlp", ":/nonexistent:");
  fs::current_path(before);
  EXPECT_FALSE(found);
}

TEST(FindProgram, LooksInThisProcesssPath) {
  TempDir dir;
  fs::path engine = dir.write("bin/yt-dlp", "#!/bin/sh\n", fs::perms::owner_all);
  const char* old = std::getenv("PATH");
  const std::string saved = old ? old : "";
  setenv("PATH", ("/nonexistent:" + engine.parent_path().string()).c_str(), 1);
  std::optional<fs::path> with = platform::find_program_on_path("yt-dlp");
  setenv("PATH", "/nonexistent", 1);
  std::optional<fs::path> without = platform::find_program_on_path("yt-dlp");
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(with, engine);
  EXPECT_EQ(without, std::nullopt);
}
