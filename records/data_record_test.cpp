/*
 * Covers the fixed-part copy and clear of the data record and the kind checks of the two file
 * records. The check tests are tables: a row with a null message must pass and leave the caller's
 * text alone, and the others must fail with exactly the given text.
 */
#include "records/data_record.h"

#include <gtest/gtest.h>

#include <cstring>

namespace VYK90 {
namespace {

TEST(DataRecordTest, CopyFixedNeedsThirtySixBytes)
{
  uint8_t src[36];
  // Bytes 1 to 36 make every offset distinct: TestID at offset 4 takes 5, 6, 7, 8 and reads as
  // 0x08070605 in little-endian order.
  for (int i = 0; i < 36; ++i)
    src[i] = static_cast<uint8_t>(i + 1);
  uint8_t var[768] = {};
  st_NEWDFDATA_9022 rec;
  rec.VarData = var;
  // One byte short must copy nothing, so Fixed still holds its initial zeros.
  EXPECT_EQ(rec.CopyFixed(src, 35), 0u);
  const uint8_t zeros[36] = {};
  EXPECT_EQ(0, std::memcmp(&rec.Fixed, zeros, 36));
  EXPECT_EQ(rec.CopyFixed(src, 36), 36u);
  EXPECT_EQ(0, std::memcmp(&rec.Fixed, src, 36));
  EXPECT_EQ(rec.Fixed.TestID, 0x08070605u);
  EXPECT_EQ(rec.VarData, var);  // the reference is not touched by the copy

  st_NEWDFDATA_9022 copy = rec;  // copies share the variable part
  EXPECT_EQ(copy.VarData, var);
  rec.Clear();
  EXPECT_EQ(0, std::memcmp(&rec.Fixed, zeros, 36));
  EXPECT_EQ(rec.VarData, nullptr);
}

TEST(DataRecordTest, DfHeadCheckKind)
{
  struct Case {
    uint8_t kind;
    uint32_t test_no;
    const char* message;  // nullptr: passes
  };
  // Kind 170 passes with test number 0 while 108 does not. The last two rows have a valid test
  // number, so only the kind can fail them.
  const Case cases[] = {
      {170, 0, nullptr},
      {0x55, 1, nullptr},
      {0xCC, 9, nullptr},
      {108, 0, "无效测试编号:0"},
      {0x5A, 1, "DF 数据类型错误:0x5A"},
      {0x00, 1, "DF 数据类型错误:0x00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    DfHead head{c.kind, {}, c.test_no};
    std::string msg = "old";
    EXPECT_EQ(head.CheckKind(msg), c.message == nullptr);
    EXPECT_EQ(msg, c.message ? c.message : "old");
  }
}

TEST(DataRecordTest, CycleStackCheckKind)
{
  struct Case {
    const char* name;
    uint32_t nuid;
    uint8_t kind, dev, unit, chl;
    const char* message;
  };
  // The limits are tried from both sides: channel 16 passes and 17 fails, unit 250 passes and 251
  // fails. In the last row every field but the channel-independent body is bad, and only the kind,
  // checked first, is reported.
  const Case cases[] = {
      {"valid", 1, 108, 0x81, 1, 16, nullptr},
      {"kind", 1, 109, 0x81, 1, 1, "DF 数据类型错误:0x6D"},
      {"device 0x85", 1, 108, 0x85, 1, 1, "设备类型错误:0x85"},
      {"device 0x8B", 1, 108, 0x8B, 1, 1, "设备类型错误:0x8B"},
      {"nuid", 0, 108, 0x89, 1, 1, "无效设备 Nuid:0x00000000"},
      {"unit", 1, 108, 0, 251, 1, "无效单元号:251"},
      {"channel", 1, 108, 0, 250, 17, "无效物理通道号:17"},
      {"first failure wins", 0, 1, 0x85, 0, 0, "DF 数据类型错误:0x01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CycleStackS rec{};
    rec.MidNuid = c.nuid;
    rec.Kind = c.kind;
    rec.DevType = c.dev;
    rec.UnitID = c.unit;
    rec.PhyChlID = c.chl;
    std::string msg = "old";
    EXPECT_EQ(rec.CheckKind(msg), c.message == nullptr);
    EXPECT_EQ(msg, c.message ? c.message : "old");
  }
}

}  // namespace
}  // namespace VYK90
