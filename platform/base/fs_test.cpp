#include "platform/base/fs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/base/clock.h"

namespace {

TEST(Fs, ProgramDirIsTheExecutablesFolder)
{
  const std::string& dir = platform::ProgramDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_TRUE(platform::DirExists(dir));
  EXPECT_TRUE(platform::FileExists(dir + "platform_base_tests"));
}

TEST(Fs, CreateDirsMakesEveryLevelAndSizesAreSixtyFourBit)
{
  char tmpl[] = "/tmp/ketrin_fs_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string root = tmpl;
  std::string deep = root + "/a/b/c";
  EXPECT_FALSE(platform::DirExists(deep));
  EXPECT_TRUE(platform::CreateDirs(deep));
  EXPECT_TRUE(platform::CreateDirs(deep));  // existing is fine
  EXPECT_TRUE(platform::DirExists(deep));
  EXPECT_FALSE(platform::FileExists(deep));

  std::string file = deep + "/sparse.bin";
  {
    std::ofstream f(file, std::ios::binary);
    f.seekp(5LL * 1024 * 1024 * 1024);
    f.put('x');
  }
  EXPECT_EQ(platform::FileSize(file), 5LL * 1024 * 1024 * 1024 + 1);
  EXPECT_EQ(platform::FileSize(root + "/missing"), -1);
  EXPECT_FALSE(platform::CreateDirs(file + "/below_a_file"));
  std::system(("rm -rf " + root).c_str());
}

TEST(Clock, LocalTimeFieldsAreInRange)
{
  platform::LocalTime t = platform::NowLocal();
  EXPECT_GE(t.year, 2020);
  EXPECT_TRUE(t.month >= 1 && t.month <= 12);
  EXPECT_LT(t.millisecond, 1000);
  EXPECT_GT(platform::NowMicroseconds(), 1600000000ull * 1000000ull);
  EXPECT_GT(platform::ProcessId(), 0u);
}

}  // namespace
