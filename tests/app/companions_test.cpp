#include <gtest/gtest.h>

#include <filesystem>

#include "app/program_folder.h"
#include "support/child.h"
#include "support/temp_dir.h"

using test_support::Child;
using test_support::TempDir;
namespace fs = std::filesystem;

TEST(ProgramFolder, FfmpegCountsOnlyAsAFileInThatFolder) {
  TempDir with_file, with_folder, without;
  with_file.write("ffmpeg", "#!/bin/sh\n", fs::perms::owner_all);
  with_folder.make_dir("ffmpeg");
  EXPECT_EQ(app::ffmpeg_location_in(with_file.path()), with_file.path());
  EXPECT_EQ(app::ffmpeg_location_in(with_folder.path()), std::nullopt);
  EXPECT_EQ(app::ffmpeg_location_in(without.path()), std::nullopt);
  EXPECT_EQ(app::ffmpeg_location_in({}), std::nullopt);

  // Asked afresh each time: a file placed or removed after start counts.
  without.write("ffmpeg", "", fs::perms::owner_all);
  EXPECT_EQ(app::ffmpeg_location_in(without.path()), without.path());
  fs::remove(without.path() / "ffmpeg");
  EXPECT_EQ(app::ffmpeg_location_in(without.path()), std::nullopt);
}

TEST(ProgramFolder, IsBesideTheProgramFileWhateverTheWorkingFolder) {
  TempDir program, elsewhere;
  fs::path probe = program.path() / "probe";
  fs::copy_file(APP_DIR_PROBE_EXE, probe);
  fs::permissions(probe, fs::perms::owner_all);
  elsewhere.write("ffmpeg", "#!/bin/sh\n", fs::perms::owner_all);

  {
    Child child({probe.string()}, {}, elsewhere.path());
    ASSERT_EQ(child.wait_for(std::chrono::seconds(20)), 0) << child.err();
    EXPECT_EQ(child.out(), program.path().string() + "\n(absent)\n");
  }

  program.write("ffmpeg", "#!/bin/sh\n", fs::perms::owner_all);
  Child child({probe.string()}, {}, elsewhere.path());
  ASSERT_EQ(child.wait_for(std::chrono::seconds(20)), 0) << child.err();
  EXPECT_EQ(child.out(), program.path().string() + "\n" + program.path().string() + "\n");
}
