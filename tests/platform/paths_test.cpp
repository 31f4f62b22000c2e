/*
 * Checks how programs are found on a search path and how the Downloads folder is worked out. Most
 * cases pass the search path, file text or home folder as arguments, in tables of input and
 * expected result. The others change the process's environment or working folder, so they keep the
 * results, put the old state back and only then compare.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

using test_support::TempDir;
namespace fs = std::filesystem;

TEST(FindProgram, FindsAnExecutableFileInTheAbsoluteFoldersOfTheSearchPath) {
  TempDir dir;
  const fs::perms executable = fs::perms::owner_all;
  fs::path first = dir.make_dir("first");
  fs::path second = dir.make_dir("second");
  dir.write("second/yt-dlp", "#!/bin/sh\n", executable);
  // Same name, but without permission to run. The search must pass over it and go on to later
  // folders, as the case with both folders shows.
  dir.write("first/yt-dlp", "not executable");
  // Folders usually carry the execute permission too, so that bit alone is not enough to tell a
  // program.
  dir.make_dir("folder/yt-dlp");
  dir.write("third/yt-dlp", "#!/bin/sh\n", executable);
  // This path does lead to a runnable file from the working folder, so finding nothing proves that
  // relative entries are skipped, not that the file is missing.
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
  // By shell custom an empty entry in PATH means the working folder, so a runnable file is placed
  // there. The path below has an empty entry at both ends.
  fs::current_path(dir.path());
  std::optional<fs::path> found = platform::find_program("yt-dlp", ":/nonexistent:");
  fs::current_path(before);
  EXPECT_FALSE(found);
}

TEST(FindProgram, LooksInThisProcesssPath) {
  TempDir dir;
  fs::path engine = dir.write("bin/yt-dlp", "#!/bin/sh\n", fs::perms::owner_all);
  const char* old = std::getenv("PATH");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  setenv("PATH", ("/nonexistent:" + engine.parent_path().string()).c_str(), 1);
  std::optional<fs::path> with = platform::find_program_on_path("yt-dlp");
  setenv("PATH", "/nonexistent", 1);
  std::optional<fs::path> without = platform::find_program_on_path("yt-dlp");
  // Both results are already held, so PATH is put back before a check can fail.
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(with, engine);
  EXPECT_EQ(without, std::nullopt);
}

TEST(DownloadsFolder, ReadsXdgDownloadDirAsTheUserDirsFormatSays) {
  const fs::path home = "/home/ana";
  struct Case {
    const char* text;
    std::optional<fs::path> expected;
  };
  // The last assignment wins, so $HOME/a followed by $HOME/b gives b. Comment lines are ignored,
  // and spaces around the equals sign are accepted. Inside the quotes a backslash makes the next
  // character literal, so \$x stays $x. The name after the dollar must be exactly HOME, which
  // rules out $HOMEWORK.
  for (const Case& c : std::vector<Case>{
           {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n",
            home / "Téléchargements"},
           {"# XDG_DOWNLOAD_DIR=\"$HOME/old\"\n  XDG_DOWNLOAD_DIR = \"/srv/dl\"", "/srv/dl"},
           {"XDG_DOWNLOAD_DIR=\"$HOME/My \\\"Files\\\" \\\\ \\$x\"", home / "My \"Files\" \\ $x"},
           {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", home},  // the home folder itself
           {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", home},
           {"XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n", home / "b"},
           {"XDG_DOWNLOAD_DIR=\"relative/dl\"\n", std::nullopt},  // not of the format
           {"XDG_DOWNLOAD_DIR=\"$HOMEWORK/dl\"\n", std::nullopt},
           {"XDG_DOWNLOAD_DIR=$HOME/dl\n", std::nullopt},  // the quotes are required
           {"XDG_DOWNLOAD_DIR=\"$HOME/unclosed\n", std::nullopt},
           {"XDG_DOWNLOAD_DIRS=\"/x\"\nXDG_MUSIC_DIR=\"/y\"\n", std::nullopt},
           {"", std::nullopt},
       }) {
    EXPECT_EQ(platform::xdg_download_dir(c.text, home), c.expected) << c.text;
  }
}

TEST(DownloadsFolder, ExpandsAHomeFolderAsPeopleTypeIt) {
  const fs::path home = "/home/ana";
  struct Case {
    const char* text;
    fs::path expected;
  };
  // Only a tilde that is the whole text or stands before a slash is expanded. In "~//Videos/new"
  // the extra slash has to go: joining home with "/Videos/new", an absolute path, would drop home
  // altogether.
  for (const Case& c : std::vector<Case>{
           {"~", home},
           {"~/", home},
           {"~/Videos", home / "Videos"},
           {"~//Videos/new", home / "Videos/new"},
           {"~ana/Videos", "~ana/Videos"},  // another user's home is not guessed
           {"~Videos", "~Videos"},
           {"/srv/~/x", "/srv/~/x"},
           {"Videos", "Videos"},
           {"", ""},
       }) {
    EXPECT_EQ(platform::with_home_expanded(c.text, home), c.expected) << c.text;
  }
}

#ifndef _WIN32
// The desktop's Downloads folder is read from the user's own user-dirs.dirs,
// under XDG_CONFIG_HOME where it is set, and ~/Downloads stands in without one.
TEST(DownloadsFolder, IsTheDesktopsOwnWithDownloadsInTheHomeFolderAsTheFallback) {
  TempDir dir;
  const fs::path home = dir.make_dir("home");
  const fs::path config = dir.make_dir("config");
  // Collected here and compared at the end, once the environment is restored.
  fs::path without_file, in_home_config, in_config_home, relative_config;
  {
    const test_support::ScopedEnv home_env("HOME", home.string());
    test_support::ScopedEnv config_env("XDG_CONFIG_HOME", std::nullopt);
    // Called before the file exists, to get the fallback. The same call after the write must see
    // the file, so an answer may not be remembered between calls.
    without_file = platform::downloads_folder();
    dir.write("home/.config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n");
    in_home_config = platform::downloads_folder();
  }
  {
    const test_support::ScopedEnv home_env("HOME", home.string());
    // The file in the home folder from the first block is still there, so the two files name
    // different folders and the result tells which one was read.
    dir.write("config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"/srv/Descargas\"\n");
    {
      // The inner scope ends this setting before the relative one begins. With the relative value
      // the lookup must return to .config in the home folder.
      const test_support::ScopedEnv config_env("XDG_CONFIG_HOME", config.string());
      in_config_home = platform::downloads_folder();
    }
    const test_support::ScopedEnv config_env("XDG_CONFIG_HOME", "relative");  // not used
    relative_config = platform::downloads_folder();
  }
  EXPECT_EQ(without_file, home / "Downloads");
  EXPECT_EQ(in_home_config, home / "Téléchargements");
  EXPECT_EQ(in_config_home, "/srv/Descargas");
  EXPECT_EQ(relative_config, home / "Téléchargements");
}
#endif
