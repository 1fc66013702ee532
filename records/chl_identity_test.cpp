/*
 * Pins down the byte layouts of the channel identity and the channel key: which offset feeds which
 * field, which bytes stay untouched, and what a refused buffer leaves behind. Whole records are
 * compared as memory where the layout itself is the point.
 */
#include "records/chl_identity.h"

#include <gtest/gtest.h>

#include <cstring>

namespace VYK90 {
namespace {

TEST(ChlIdentityTest, PackedFormKeepsBytesSevenToNineOfDestination)
{
  // Each byte is 0x10 plus its offset, so a value reveals where it came from: MidNuid at offsets 1
  // to 4 reads 0x14131211.
  uint8_t src[19];
  for (int i = 0; i < 19; ++i)
    src[i] = static_cast<uint8_t>(0x10 + i);
  ChlIdentity id;
  // Set to non-zero first, so that the zeros checked below prove FromPacked cleared them.
  id.test_id = 5;
  id.bgn_time = 6;
  id.req_time = 7;
  id.test_datasn = 8;
  id.FromPacked(src);
  EXPECT_EQ(id.DevType, 0x10);
  EXPECT_EQ(id.MidNuid, 0x14131211u);
  EXPECT_EQ(id.MidDevID, 0x1615);
  EXPECT_EQ(id.UnitNuid, 0x1D1C1B1Au);
  EXPECT_EQ(id.UnitID, 0x1E);
  EXPECT_EQ(id.PhyChlID, 0x1F);
  EXPECT_EQ(id.ChlIDRow, 0x20);
  EXPECT_EQ(id.ChlIDCol, 0x21);
  EXPECT_EQ(id.ChlIDAuxChlIndex, 0x22);
  EXPECT_EQ(id.test_id, 0u);
  EXPECT_EQ(id.bgn_time, 0u);
  EXPECT_EQ(id.req_time, 0u);
  EXPECT_EQ(id.test_datasn, 0u);

  // One byte longer than the packed form, to catch a write past its end.
  uint8_t dest[20];
  std::memset(dest, 0xAB, sizeof dest);
  EXPECT_EQ(id.ToPacked(dest), dest);
  EXPECT_EQ(0, std::memcmp(dest, src, 7));
  EXPECT_EQ(dest[7], 0xAB);
  EXPECT_EQ(dest[8], 0xAB);
  EXPECT_EQ(dest[9], 0xAB);
  EXPECT_EQ(0, std::memcmp(dest + 10, src + 10, 9));
  EXPECT_EQ(dest[19], 0xAB);  // nothing written past the 19 bytes

  id.Clear();
  EXPECT_EQ(id, ChlIdentity());
}

TEST(ChlTestIdSTest, DefaultImageIsVersionTwelveOnly)
{
  ChlTestIdS key;
  // Byte 8 is the low byte of VerSWJ. A memory comparison works because the packed struct has no
  // padding.
  uint8_t expected[20] = {};
  expected[8] = 12;
  EXPECT_EQ(0, std::memcmp(&key, expected, sizeof key));
}

TEST(ChlTestIdSTest, UnpacksStreamForm)
{
  const uint8_t stream[19] = {0x34, 0x12, 0x81, 0x77, 0xEE, 0xEE, 0x78, 0x56, 0x34, 0x12,
                              0x04, 0x03, 0x02, 0x01, 5,    6,    7,    8,    9};
  ChlTestIdS key;
  // Values other than the defaults, to show that Unpack leaves both fields alone.
  key.VerSWJ = 11;
  key.Reserved = 0x5A;
  std::string msg = "kept";
  ASSERT_EQ(key.Unpack(stream, sizeof stream, msg), 19u);
  EXPECT_EQ(msg, "kept");
  // The braces copy the value out, so the macro does not refer to an unaligned packed member.
  EXPECT_EQ(uint16_t{key.MidDevID}, 0x1234);
  EXPECT_EQ(key.DevType, 0x81);
  EXPECT_EQ(key.StreamByte, 0x77);
  EXPECT_EQ(uint32_t{key.MidNuid}, 0x12345678u);
  EXPECT_EQ(uint32_t{key.UnitNuid}, 0x01020304u);
  EXPECT_EQ(key.UnitID, 5);
  EXPECT_EQ(key.PhyChlID, 6);
  EXPECT_EQ(key.ChlIDRow, 7);
  EXPECT_EQ(key.ChlIDCol, 8);
  EXPECT_EQ(key.ChlIDAuxChlIndex, 9);
  EXPECT_EQ(key.VerSWJ, 11);
  EXPECT_EQ(key.Reserved, 0x5A);
  EXPECT_EQ(key.ToStr(), "VYK9-0x12345678-5-6, ChlID: 7-8-9");
}

TEST(ChlTestIdSTest, ShortStreamIsRefusedAndRecordUnchanged)
{
  const uint8_t stream[19] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  ChlTestIdS key;
  std::string msg;
  EXPECT_EQ(key.Unpack(stream, 18, msg), 0u);
  EXPECT_EQ(msg, "缓冲区长度过小:18, 不足:19");
  uint8_t expected[20] = {};
  expected[8] = 12;
  EXPECT_EQ(0, std::memcmp(&key, expected, sizeof key));
  // A null source counts as 0 bytes available, whatever length is passed with it.
  EXPECT_EQ(key.Unpack(nullptr, 19, msg), 0u);
}

}  // namespace
}  // namespace VYK90
