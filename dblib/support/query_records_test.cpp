/*
 * Checks the condition bitmaps, the log text and the packed form against fixed values. The bitmap
 * tests set the words directly, because SetCnd reaches the first word only, and cover both intact
 * and broken chains. The packing test first packs with ample room and then with rooms one byte too
 * short for each part in turn.
 */
#include "dblib/support/query_records.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct BitmapCase {
  uint32_t words[6];
  int32_t kind;
  bool has;
};

TEST(QueryCnd, HasCndFollowsTheChainOfWords)
{
  // The all-ones rows show that 32, 160 and 161 are refused by number, whatever the bits say. In
  // the last row kind 129 has its bit in word 5, but word 2 is 0 and breaks the chain.
  const std::vector<BitmapCase> cases = {
      {{0x1, 0, 0, 0, 0, 0}, 1, true},
      {{0x100, 0, 0, 0, 0, 0}, 9, true},
      {{0x800, 0, 0, 0, 0, 0}, 12, true},
      {{0xffffffff, 0, 0, 0, 0, 0}, 0, false},
      {{0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff}, 32, false},
      {{0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff}, 160, false},
      {{0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff}, 161, false},
      {{0xffffffff, 0, 0, 0, 0, 0}, -1, false},
      {{0x1, 0x1, 0, 0, 0, 0}, 33, false},  // word 1 does not announce word 2
      {{0x80000000, 0x1, 0, 0, 0, 0}, 33, true},
      {{0x80000000, 0x80000000, 0x80000000, 0x80000000, 0x40000000, 0}, 159, true},
      {{0x80000000, 0, 0x80000000, 0x80000000, 0x1, 0}, 129, false},
  };
  for (const BitmapCase& c : cases) {
    QueryCnd cnd;
    cnd.m_Bitmap1 = c.words[0];
    cnd.m_Bitmap2 = c.words[1];
    cnd.m_Bitmap3 = c.words[2];
    cnd.m_Bitmap4 = c.words[3];
    cnd.m_Bitmap5 = c.words[4];
    cnd.m_Bitmap6 = c.words[5];
    EXPECT_EQ(cnd.HasCnd(c.kind), c.has) << "kind " << c.kind;
  }
}

TEST(QueryCnd, CountGoesOnOnlyWhileAWordAnnouncesTheNext)
{
  QueryCnd cnd;
  cnd.m_Bitmap1 = 0x80000001;
  cnd.m_Bitmap2 = 0x3;
  EXPECT_EQ(cnd.GetCndCount(), 3);
  cnd.m_Bitmap1 = 0x1;
  EXPECT_EQ(cnd.GetCndCount(), 1);
  // Five words holding nothing but the link add 0 each; word 6 adds 31, since its own bit 31 is
  // masked out too.
  cnd.m_Bitmap1 = 0x80000000;
  cnd.m_Bitmap2 = 0x80000000;
  cnd.m_Bitmap3 = 0x80000000;
  cnd.m_Bitmap4 = 0x80000000;
  cnd.m_Bitmap5 = 0x80000000;
  cnd.m_Bitmap6 = 0xffffffff;
  EXPECT_EQ(cnd.GetCndCount(), 31);
}

TEST(QueryCnd, LogTextListsTheSetKindsInDisplayOrder)
{
  QueryCnd cnd;
  cnd.m_Len = 40;
  // Set out of order on purpose. The bits add up to 0x800 + 0x40 + 0x20 + 0x2 + 0x80 = 0x8E2, and
  // kind 8 makes the count 5 although four lines follow.
  for (uint32_t kind : {12u, 7u, 6u, 2u, 8u})
    cnd.SetCnd(kind);
  cnd.m_Creators = {"ann", "bob"};
  cnd.m_DevIds = {5, 6};
  cnd.m_PrdSNs = {"SN1"};
  cnd.m_RcrdCountLimit = 10;
  EXPECT_EQ(cnd.GetSetTypes(), (std::vector<uint32_t>{2, 7, 6, 12}));
  EXPECT_EQ(cnd.ToStr(),
            "QueryCnd: 长度:40, 参数个数:5\n"
            "位图:0x000008E2, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000\n"
            "    创建者: ann, bob\n"
            "    设备号: 5, 6(设备ID: 5, 6)\n"
            "    产品序号: SN1\n"
            "    查询条数限制: 10");
  EXPECT_EQ(cnd.CndToStr(8), "");
  EXPECT_EQ(cnd.CndToStr(10), "测试开始时间: 0000-00-00 00:00:00.000(0)");
}

TEST(QueryResult, PackWritesTheThreePartsOrTheReasonOfTheFirstThatDoesNotFit)
{
  QueryResult r;
  r.Clear();
  r.m_ChlTestId.MidDevID = 0x0102;
  r.m_ChlTestId.UnitNuid = 0x0a0b0c0d;
  r.m_TestInfo.test_id = 77;
  // The filler 0xee lets the check of buf[486] show that nothing was written behind the packed
  // form.
  std::vector<uint8_t> buf(600, 0xee);
  std::string error;
  ASSERT_EQ(r.Pack(buf.data(), 600, error), 486u) << error;
  EXPECT_EQ(buf[0], 0x02);
  EXPECT_EQ(buf[4], 12);
  EXPECT_EQ(buf[10], 0x0d);
  EXPECT_EQ(buf[404 + 2], 12);  // the barcode block's version word
  EXPECT_EQ(buf[486], 0xee);

  // Each room is one byte short of a part's end: 486 for the barcode block, 404 for the test
  // information, 19 for the channel key.
  const std::vector<std::pair<uint32_t, std::string>> shortRooms = {
      {485, "打包条码信息失败: "}, {403, "打包测试信息失败: "}, {18, "打包通道信息失败: "}};
  for (const auto& [room, reason] : shortRooms) {
    error.clear();
    EXPECT_EQ(r.Pack(buf.data(), room, error), 0u) << room;
    // Only the start of the message is compared; the rest is the reason given by the part that
    // failed.
    EXPECT_EQ(error.rfind(reason, 0), 0u) << error;
  }
}

}  // namespace
