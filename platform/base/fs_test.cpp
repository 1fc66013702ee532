/*
 * Exercises the path, folder and clock helpers against the real file system and clock. The tests
 * that create folders work inside a temporary folder of their own, so they start from names that
 * are still free, and they check both the returned value and what then stands on disk.
 */
#include "platform/base/fs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/base/clock.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(Fs, ProgramDirIsTheExecutablesFolder)
{
  const std::string& dir = platform::ProgramDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_TRUE(platform::DirExists(dir));
  // Holds only while the test executable is built under this name.
  EXPECT_TRUE(platform::FileExists(dir + "platform_base_tests"));
}

TEST(Fs, DataFolderIsTheProgramFolderWhenWritableElseAPerUserFolder)
{
  const testsupport::TempDir temp("state");
  ASSERT_TRUE(temp.Made());
  const std::string root = temp.Path().substr(0, temp.Path().size() - 1);
  const std::string missing = root + "/no-such-program-folder/";
  const std::string state = root + "/state", home = root + "/home", home2 = root + "/home2";
  // The rows after the first name a missing program folder, so the environment decides: an
  // absolute XDG value beats the home folder, while a relative or null one falls through to it.
  // The two home folders differ so that each of those rows has to create its own.
  struct Case {
    std::string programDir;
    const char* xdg;  // null: unset
    const char* home;
    std::string expected;
  } cases[] = {
      {root + "/", nullptr, nullptr, root + "/"},
      {missing, state.c_str(), "/nowhere", state + "/ketrin/"},
      {missing, "relative/state", home.c_str(), home + "/.local/state/ketrin/"},
      {missing, nullptr, home2.c_str(), home2 + "/.local/state/ketrin/"},
  };
  for (const Case& c : cases) {
    const std::string dir = platform::ChooseWritableDataDir(c.programDir, c.xdg, c.home);
    EXPECT_EQ(dir, c.expected) << c.programDir;
    EXPECT_TRUE(platform::DirExists(dir)) << dir;
  }
}

TEST(Fs, CreateDirsMakesEveryLevelAndSizesAreSixtyFourBit)
{
  const testsupport::TempDir temp("fs");
  ASSERT_TRUE(temp.Made());
  const std::string root = temp.Path().substr(0, temp.Path().size() - 1);
  std::string deep = root + "/a/b/c";
  EXPECT_FALSE(platform::DirExists(deep));
  EXPECT_TRUE(platform::CreateDirs(deep));
  EXPECT_TRUE(platform::CreateDirs(deep));  // existing is fine
  EXPECT_TRUE(platform::DirExists(deep));
  EXPECT_FALSE(platform::FileExists(deep));

  std::string file = deep + "/sparse.bin";
  {
    std::ofstream f(file, std::ios::binary);
    // Seeking past the end and putting one byte gives a size of 5368709121, more than 32 bits
    // hold, without writing the gap.
    f.seekp(5LL * 1024 * 1024 * 1024);
    f.put('x');
  }
  EXPECT_EQ(platform::FileSize(file), 5LL * 1024 * 1024 * 1024 + 1);
  EXPECT_EQ(platform::FileSize(root + "/missing"), -1);
  // Making a folder below a plain file fails with ENOTDIR, which is not excused as EEXIST is.
  EXPECT_FALSE(platform::CreateDirs(file + "/below_a_file"));

  // One file under two names is the same file; two files, or a missing one, are not.
  const std::string other = deep + "/other.bin";
  std::ofstream(other) << "x";
  ASSERT_EQ(::symlink(file.c_str(), (deep + "/alias.bin").c_str()), 0);
  EXPECT_TRUE(platform::SameFile(file, deep + "/alias.bin"));
  EXPECT_TRUE(platform::SameFile(file, deep + "/./sparse.bin"));
  EXPECT_FALSE(platform::SameFile(file, other));
  EXPECT_FALSE(platform::SameFile(file, deep + "/missing.bin"));
}

TEST(Clock, LocalTimeFieldsAreInRange)
{
  platform::LocalTime t = platform::NowLocal();
  EXPECT_GE(t.year, 2020);
  EXPECT_TRUE(t.month >= 1 && t.month <= 12);
  EXPECT_LT(t.millisecond, 1000);
  // 1600000000 seconds after 1970 fall in September 2020, so a count in milliseconds would fail
  // here.
  EXPECT_GT(platform::NowMicroseconds(), 1600000000ull * 1000000ull);
  EXPECT_GT(platform::ProcessId(), 0u);
}

}  // namespace
