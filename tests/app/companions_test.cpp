/*
 * Checks where the program looks for its companion ffmpeg: first by direct calls on temporary
 * folders, then by running a copied probe executable as a child process. The probe prints two
 * lines, its program folder and the ffmpeg location or "(absent)", which the tests compare whole.
 * Each probe test runs it twice, before and after an ffmpeg is put beside the real executable,
 * with a decoy elsewhere from the start.
 */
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
  // A folder of the right name must not pass for the program.
  with_folder.make_dir("ffmpeg");
  EXPECT_EQ(app::ffmpeg_location_in(with_file.path()), with_file.path());
  EXPECT_EQ(app::ffmpeg_location_in(with_folder.path()), std::nullopt);
  EXPECT_EQ(app::ffmpeg_location_in(without.path()), std::nullopt);
  // An empty folder path gives no location.
  EXPECT_EQ(app::ffmpeg_location_in({}), std::nullopt);

  // Asked afresh each time: a file placed or removed after start counts.
  without.write("ffmpeg", "", fs::perms::owner_all);
  // The file is empty this time, yet it counts: its content plays no part in the answer.
  EXPECT_EQ(app::ffmpeg_location_in(without.path()), without.path());
  fs::remove(without.path() / "ffmpeg");
  EXPECT_EQ(app::ffmpeg_location_in(without.path()), std::nullopt);
}

TEST(ProgramFolder, IsBesideTheProgramFileWhateverTheWorkingFolder) {
  TempDir program, elsewhere;
  fs::path probe = program.path() / "probe";
  // A copy in a temporary folder gives the probe a program folder whose contents the test
  // controls.
  fs::copy_file(APP_DIR_PROBE_EXE, probe);
  fs::permissions(probe, fs::perms::owner_all);
  // The decoy sits in the child's working folder; a lookup there would print that path in place of
  // "(absent)".
  elsewhere.write("ffmpeg", "#!/bin/sh\n", fs::perms::owner_all);

  {
    Child child({probe.string()}, {}, elsewhere.path());
    // Waiting for a clean exit comes first, so that the output compared next is complete.
    ASSERT_EQ(child.wait_for(std::chrono::seconds(20)), 0) << child.err();
    EXPECT_EQ(child.out(), program.path().string() + "\n(absent)\n");
  }

  // Only now does the second line change, from "(absent)" to the program folder.
  program.write("ffmpeg", "#!/bin/sh\n", fs::perms::owner_all);
  Child child({probe.string()}, {}, elsewhere.path());
  ASSERT_EQ(child.wait_for(std::chrono::seconds(20)), 0) << child.err();
  EXPECT_EQ(child.out(), program.path().string() + "\n" + program.path().string() + "\n");
}

// Installed, the command is a link in a folder of programs (ffmpeg's among
// them) to the program in a folder of its own: the program folder is the
// real file's, not the link's.
TEST(ProgramFolder, StartedThroughALinkIsTheFolderOfTheRealFile) {
  TempDir root;
  const fs::path own = root.path() / "lib" / "lumarik";
  const fs::path bin = root.path() / "bin";
  fs::create_directories(own);
  fs::create_directories(bin);
  fs::copy_file(APP_DIR_PROBE_EXE, own / "probe");
  fs::permissions(own / "probe", fs::perms::owner_all);
  // A relative link target is resolved from the link's own folder: from bin, it leads up to the
  // root and down to the copy in lib.
  fs::create_symlink("../lib/lumarik/probe", bin / "probe");
  // This decoy lies beside the link, where a lookup that did not follow the link would find it.
  root.write("bin/ffmpeg", "#!/bin/sh\n", fs::perms::owner_all);

  {
    Child child({(bin / "probe").string()}, {}, root.path());
    ASSERT_EQ(child.wait_for(std::chrono::seconds(20)), 0) << child.err();
    EXPECT_EQ(child.out(), own.string() + "\n(absent)\n");
  }
  root.write("lib/lumarik/ffmpeg", "#!/bin/sh\n", fs::perms::owner_all);
  Child child({(bin / "probe").string()}, {}, root.path());
  ASSERT_EQ(child.wait_for(std::chrono::seconds(20)), 0) << child.err();
  // Both lines name the real file's folder, although the child was started by the link's path and
  // bin has an ffmpeg too.
  EXPECT_EQ(child.out(), own.string() + "\n" + own.string() + "\n");
}
