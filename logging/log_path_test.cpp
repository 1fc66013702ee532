#include "logging/log_path.h"

#include <gtest/gtest.h>

#include <string>

#include "logging/log_test_fixture.h"
#include "platform/base/codepage.h"
#include "platform/base/fs.h"

namespace {

using logtest::Gbk;

std::string Utf8(const char8_t* utf8)
{
  return reinterpret_cast<const char*>(utf8);
}

TEST(LogPath, MapsSeparatorsAfterDecodingAndAnchorsRelativePaths)
{
  struct Case {
    std::string gbk;
    std::string want;
  } cases[] = {
      {"/var/tmp/log\\KETRIN", "/var/tmp/log/KETRIN"},
      {"log\\", platform::ProgramDir() + "log/"},
      {"log\\Dovrel", platform::ProgramDir() + "log/Dovrel"},
      {Gbk(u8"/数据\\日志\\"), Utf8(u8"/数据/日志/")},
      // The second byte of 乗 (81 5C) and of 癨 (B0 5C) is the byte of '\': not a separator.
      {Gbk(u8"/a\\乗\\癨b"), Utf8(u8"/a/乗/癨b")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LogPathToFs(c.gbk), c.want) << c.gbk;
  ASSERT_EQ(Gbk(u8"乗"), std::string("\x81\x5C"));
}

}  // namespace
