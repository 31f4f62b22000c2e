// Where libX11 keeps the compiled compose table for the program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.h"
#include "ui/screen.h"

namespace fs = std::filesystem;
using test_support::TempDir;

TEST(ComposeCache, AFolderOfTheProgramsOwnOnlyWhereTheUserHasNoneAndIsNotRoot) {
  TempDir dir;
  const std::string home = (dir.path() / "user").string();
  const std::string with_own = (dir.path() / "has-own").string();
  fs::create_directories(fs::path(with_own) / ".compose-cache");
  const fs::path under_home = fs::path(home) / ".cache" / "lumarik" / "compose";
  struct Case {
    const char* what;
    bool root;
    const char* home;
    const char* cache_home;
    const char* chosen;
    std::optional<fs::path> folder;
  };
  for (const Case& c : {
           Case{"plain", false, home.c_str(), nullptr, nullptr, under_home},
           Case{"XDG_CACHE_HOME", false, home.c_str(), "/var/cache/u", nullptr,
                fs::path("/var/cache/u/lumarik/compose")},
           Case{"a relative XDG_CACHE_HOME is ignored", false, home.c_str(), "rel", nullptr,
                under_home},
           Case{"root", true, home.c_str(), nullptr, nullptr, std::nullopt},
           Case{"a folder the user chose", false, home.c_str(), nullptr, "/elsewhere",
                std::nullopt},
           Case{"libX11's own folder", false, with_own.c_str(), nullptr, nullptr, std::nullopt},
           Case{"no HOME", false, nullptr, nullptr, nullptr, std::nullopt},
           Case{"an empty HOME", false, "", nullptr, nullptr, std::nullopt},
           // libX11 would read the part after "=" as the cache's file name.
           Case{"a HOME with =", false, "/home/a=b", nullptr, nullptr, std::nullopt},
           Case{"an XDG_CACHE_HOME with =", false, home.c_str(), "/var/cache/x=y", nullptr,
                std::nullopt},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ui::compose_cache_folder(c.root, c.home, c.cache_home, c.chosen), c.folder);
  }
}

TEST(ComposeCache, TheFolderIsMadeTheUsersAloneBeforeLibX11IsPointedAtIt) {
  TempDir dir;
  const char* before = std::getenv("XCOMPOSECACHE");
  const std::optional<std::string> saved =
      before ? std::optional<std::string>(before) : std::nullopt;

  // A folder that others may write to would be refused by libX11.
  const fs::path folder = dir.path() / "cache" / "lumarik" / "compose";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::all);
  ASSERT_TRUE(ui::use_compose_cache(folder));
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  EXPECT_EQ(std::string(std::getenv("XCOMPOSECACHE")), folder.string());

  // A file where the folder should be: nothing is pointed at.
  unsetenv("XCOMPOSECACHE");
  dir.write("blocked");
  EXPECT_FALSE(ui::use_compose_cache(dir.path() / "blocked" / "compose"));
  EXPECT_EQ(std::getenv("XCOMPOSECACHE"), nullptr);

  if (saved) {
    setenv("XCOMPOSECACHE", saved->c_str(), 1);
  }
}

TEST(ComposeCache, EachFolderIsTheUsersAloneAsItIsMadeAndNoLinkIsFollowed) {
  TempDir dir;
  const char* before = std::getenv("XCOMPOSECACHE");
  const std::optional<std::string> saved =
      before ? std::optional<std::string>(before) : std::nullopt;
  unsetenv("XCOMPOSECACHE");
  // With no umask to narrow them, the folders have just the rights they
  // were made with: a folder made open and narrowed later would show here.
  const mode_t umask_before = umask(0);
  const fs::path folder = dir.path() / "home" / ".cache" / "lumarik" / "compose";
  const bool used = ui::use_compose_cache(folder);
  umask(umask_before);
  ASSERT_TRUE(used);
  for (fs::path made = folder; made != dir.path(); made = made.parent_path()) {
    EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all) << made;
  }
  EXPECT_EQ(std::string(std::getenv("XCOMPOSECACHE")), folder.string());

  // A link where the folder should be, to a folder open to all: refused,
  // and the folder it leads to keeps its rights.
  unsetenv("XCOMPOSECACHE");
  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::permissions(elsewhere, fs::perms::all);
  const fs::path linked = dir.path() / "linked";
  fs::create_directories(linked / "lumarik");
  fs::create_directory_symlink(elsewhere, linked / "lumarik" / "compose");
  EXPECT_FALSE(ui::use_compose_cache(linked / "lumarik" / "compose"));
  EXPECT_EQ(fs::status(elsewhere).permissions(), fs::perms::all);
  EXPECT_EQ(std::getenv("XCOMPOSECACHE"), nullptr);

  if (saved) {
    setenv("XCOMPOSECACHE", saved->c_str(), 1);
  }
}
