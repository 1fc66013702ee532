/*
 * Checks the channel record's state text, its full log line, the type names and the identity copy.
 * Expected texts are written as UTF-8 literals and converted to GBK before comparing, because the
 * functions return GBK bytes. Output objects are filled with stale values first, so a function
 * that merely added to them would fail.
 */
#include <gtest/gtest.h>

#include "records/chl_info.h"
#include "platform/base/codepage.h"

namespace {

std::string Gbk(const char8_t* utf8)
{
  return platform::Utf8ToGbk(reinterpret_cast<const char*>(utf8));
}

TEST(ChlInfoText, StateWordsNameTheirBitsInOrder)
{
  // In 0x80000006 bits 1, 2 and 31 are set and bit 0 is clear, which gives the offline word
  // followed by all three suffixes.
  struct Case {
    uint32_t state;
    const char8_t* text;
  } cases[] = {
      {1, u8"在线"},
      {0, u8"离线"},
      {0x80000006u, u8"离线, 通道禁用, 通道需要回滚, 历史辅助通道"},
      {0x7FFFFFF9u, u8"在线"},  // bits 3 to 30 carry no text
      {0x80000001u, u8"在线, 历史辅助通道"},
  };
  for (const Case& c : cases) {
    std::string out = "old";
    EXPECT_EQ(VYK90::ChlInfoS::StateToStr(c.state, out), Gbk(c.text)) << c.state;
  }
}

TEST(ChlInfoText, RecordTextNamesTypeAddressAndState)
{
  VYK90::ChlInfoS chl;
  chl.chl_type = 1;
  chl.PhyChlID = 5;
  chl.ChlIDRow = 2;
  chl.ChlIDCol = 3;
  chl.ChlIDAuxChlIndex = 0;
  // 3 sets bits 0 and 1: online, and disabled as well.
  chl.chl_workstatus = 3;
  std::string out;
  EXPECT_EQ(
      chl.ToStr(out),
      Gbk(u8"主通道, PhyChlID: 5, ChlIDRow: 2, ChlIDCol: 3, ChlIDAuxChlIndex: 0, 在线, 通道禁用"));
  EXPECT_EQ(VYK90::ChlTypeName(2), Gbk(u8"带温度电压辅助通道"));
  EXPECT_EQ(VYK90::ChlTypeName(0x1FF), Gbk(u8"逻辑错误, 无效通道类型(0xFF)"));
}

TEST(ChlInfoText, TestIdCopiesTheHeadIntoAFreshIdentity)
{
  VYK90::ChlInfoS chl;
  chl.DevType = 0x81;
  chl.MidDevID = 7;
  chl.MidNuid = 0x11223344;
  chl.UnitNuid = 0x55667788;
  chl.UnitID = 9;
  chl.PhyChlID = 4;
  chl.ChlIDRow = 1;
  chl.ChlIDCol = 2;
  chl.ChlIDAuxChlIndex = 3;
  VYK90::ChlTestIdS id;
  id.VerSWJ = 99;
  id.StreamByte = 0xEE;
  id.Reserved = 0xDD;
  VYK90::ChlTestIdS& r = chl.GetTestId(id);
  EXPECT_EQ(&r, &id);
  // Unary plus yields a promoted copy, so byte fields print as numbers on failure and no reference
  // binds to the member.
  EXPECT_EQ(+id.VerSWJ, 12);
  EXPECT_EQ(+id.StreamByte, 0);
  EXPECT_EQ(+id.Reserved, 0);
  EXPECT_EQ(+id.DevType, 0x81);
  EXPECT_EQ(+id.MidDevID, 7);
  EXPECT_EQ(+id.MidNuid, 0x11223344u);
  EXPECT_EQ(+id.UnitNuid, 0x55667788u);
  EXPECT_EQ(+id.UnitID, 9);
  EXPECT_EQ(+id.PhyChlID, 4);
  EXPECT_EQ(+id.ChlIDRow, 1);
  EXPECT_EQ(+id.ChlIDCol, 2);
  EXPECT_EQ(+id.ChlIDAuxChlIndex, 3);
}

}  // namespace
