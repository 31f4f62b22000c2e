#include "platform/work_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/files.h"
#include "support/temp_dir.h"

using test_support::TempDir;
namespace fs = std::filesystem;

TEST(MoveWithoutReplacing, MovesToAFreeNameAndNeverOverAnother) {
  TempDir dir;
  const fs::path made = dir.write("made", "new");
  const fs::path taken = dir.write("taken", "the user's");
  EXPECT_EQ(platform::move_without_replacing(made, taken), std::errc::file_exists);
  EXPECT_EQ(test_support::read_bytes(taken), "the user's");
  EXPECT_EQ(test_support::read_bytes(made), "new");
  EXPECT_FALSE(platform::move_without_replacing(made, dir.path() / "free"));
  EXPECT_EQ(test_support::read_bytes(dir.path() / "free"), "new");
  EXPECT_FALSE(fs::exists(made));
  EXPECT_TRUE(platform::move_without_replacing(dir.path() / "missing", dir.path() / "other"));
}

// A program that is killed leaves its work folder behind: the next run in
// that folder removes it, and only it.
TEST(WorkFolder, ASweepRemovesWhatAKilledOwnerLeftAndNothingElse) {
  TempDir dir;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t owner = fork();
  ASSERT_GE(owner, 0);
  if (owner == 0) {
    platform::WorkFolder work(dir.path());
    std::ofstream(work.path() / "00001.mp3") << "half an mp3";
    (void)!write(ready[1], "x", 1);
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  close(ready[1]);
  kill(owner, SIGKILL);
  waitpid(owner, nullptr, 0);
  const std::vector<std::string> left = test_support::file_names(dir.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(platform::is_work_folder_name(left[0])) << left[0];
  EXPECT_EQ(test_support::file_names(dir.path() / left[0]),
            (std::vector<std::string>{".lock", "00001.mp3"}));

  // Beside it: a folder in use, one of the user's that only looks like a
  // work folder, and a link of such a name to a folder with a lock file.
  std::optional<platform::WorkFolder> live(std::in_place, dir.path());
  std::ofstream(live->path() / "00001.mp4.part") << "in use";
  dir.write(".lumarik-mine.partial/keep", "the user's");
  TempDir elsewhere;
  elsewhere.write(platform::WORK_FOLDER_LOCK);
  elsewhere.write("keep", "elsewhere");
  fs::create_directory_symlink(elsewhere.path(), dir.path() / ".lumarik-link.partial");

  platform::sweep_work_folders(dir.path());
  EXPECT_FALSE(fs::exists(dir.path() / left[0]));
  EXPECT_EQ(test_support::read_bytes(live->path() / "00001.mp4.part"), "in use");
  EXPECT_EQ(test_support::read_bytes(dir.path() / ".lumarik-mine.partial" / "keep"), "the user's");
  EXPECT_TRUE(fs::is_symlink(dir.path() / ".lumarik-link.partial"));
  EXPECT_EQ(test_support::read_bytes(elsewhere.path() / "keep"), "elsewhere");

  // Its owner removes a folder in use when it is done with it.
  const fs::path live_path = live->path();
  live.reset();
  EXPECT_FALSE(fs::exists(live_path));
}
