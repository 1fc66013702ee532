/*
 * Pins the exact text of shared constants whose length or wording matters, so that an accidental
 * edit fails here.
 */
#include "common/shared_constants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

namespace {

TEST(SharedConstants, EmptyXmlDocument)
{
  const std::string_view doc = g_EmptyXmlDoc;
  EXPECT_EQ(doc.size(), 53u);
  // The array also holds the terminating zero, which is why readers take sizeof minus 1. The 53
  // characters are 39 of declaration, one line feed and 13 of root element.
  EXPECT_EQ(sizeof(g_EmptyXmlDoc), 54u);
  EXPECT_EQ(std::count(doc.begin(), doc.end(), '\n'), 1);
  EXPECT_EQ(doc.find('\r'), std::string_view::npos);
  EXPECT_TRUE(doc.starts_with("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"));
  EXPECT_TRUE(doc.ends_with("<root></root>"));
}

TEST(SharedConstants, RamDiskCommandTemplates)
{
  const std::string_view mount = g_RamDiskMountCmd;
  EXPECT_EQ(mount.size(), 44u);
  EXPECT_TRUE(mount.starts_with("imdisk -a -s %ldm -m %c: -p \""));
  EXPECT_TRUE(mount.ends_with("/fs:ntfs /y /q\""));
  EXPECT_EQ(std::string_view(g_RamDiskUnmountCmd), "imdisk -D -m %c:");
}

TEST(SharedConstants, NamesDeclaredTwiceHoldTheSameValue)
{
  // Compares the text, since the two names are separate arrays.
  EXPECT_STREQ(g_ProcNameExport, g_ProcNameExport2);
  EXPECT_STREQ(g_ProcNameMonitorServer, g_ProcNameMonitorServer2);
  EXPECT_STREQ(g_ProcNameStandardReport, g_ProcNameStandardReport2);
  EXPECT_STREQ(ServerProgramName, "Tarvox_VYK9_Server");
}

}  // namespace
