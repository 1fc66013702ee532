/*
 * Round trips and failure cases for the packed device tree. The builders derive ids and values
 * from machine, unit and channel numbers, so records that changed places would not compare equal.
 * Some tests pack such objects, read them back and compare fields or byte images. Others feed
 * buffers cut at a chosen length and check the message, whose leads show how many levels the
 * failure passed.
 */
#include "records/unit_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace VYK90 {
namespace {

bool SameBytes(const void* a, const void* b, size_t n)
{
  return std::memcmp(a, b, n) == 0;
}

// The mask and the values it selects.
bool SameRange(const ChlRangeInfoS& a, const ChlRangeInfoS& b)
{
  // Values whose mask bit is clear are not compared, since the packed table does not carry them.
  if (a.unit_range_mask != b.unit_range_mask)
    return false;
  for (uint32_t i = 0; i < ChlRangeInfoS::kValueCount; ++i)
    if ((a.unit_range_mask & (1u << i)) && a.Value(i) != b.Value(i))
      return false;
  return true;
}

// Zero-fills the field, then copies at most its width, so a text of 16 bytes in a 16-byte field
// ends without a terminator.
void SetText(char* field, size_t width, const char* text)
{
  std::memset(field, 0, width);
  std::memcpy(field, text, std::min(width, std::strlen(text)));
}

// The two machine ids stay 0 here; a caller that compares whole images has to set them.
ChlMapInfoS Body(uint32_t seed)
{
  ChlMapInfoS b;
  b.unit_nuid = 0x50000000 + seed;
  b.unit_type = 0x0181;
  b.unit_sub_type = static_cast<uint16_t>(seed);
  b.unit_firm_ware_ver = 0x0203;
  b.unit_hard_ware_ver = 0x0405;
  b.unit_id = static_cast<uint8_t>(seed);
  b.unit_chl_mask = 0x0F0F;
  for (size_t i = 0; i < sizeof b.ext_block; ++i)
    b.ext_block[i] = static_cast<uint8_t>(i + seed);
  b.ext_word1 = 0x11111111;
  b.ext_half1 = 0x2222;
  b.ext_byte1 = 0x33;
  b.ext_word2 = 0x44444444;
  b.ext_half2 = 0x5555;
  b.ext_byte2 = 0x66;
  // Three mask bits for the three values below make a table of 2 + 4 * 3 = 14 bytes and a packed
  // body of 46 + 14 = 60.
  b.range.unit_range_mask = 0x1011;
  b.range.unit_range_volt0 = 5.0f;
  b.range.unit_range_ccurr0 = 10.0f + static_cast<float>(seed);
  b.range.unit_range_temp = 80.0f;
  return b;
}

// In the tree, unit is machine number * 10 + unit number, so unit / 10 gives the machine back and
// MidNuid matches Mid(). For unit 11, channel 1 the status word is 0x80000001 | (1101 << 3) | 4 =
// 0x8000226D.
ChlInfoS Channel(uint32_t unit, uint32_t chl)
{
  ChlInfoS c;
  c.DevType = 0x81;
  c.MidDevID = 7;
  c.MidNuid = 0x40000000 + unit / 10;
  c.UnitNuid = 0x50000000 + unit;
  c.chl_type = 1;
  c.UnitID = static_cast<uint8_t>(unit);
  c.PhyChlID = static_cast<uint8_t>(chl);
  c.ChlIDRow = 1;
  c.ChlIDCol = static_cast<uint8_t>(chl);
  // Online, historical auxiliary channel and a value in bits 3..30; bits 1 and 2 travel only in
  // the record's own head.
  c.chl_workstatus = 0x80000001u | ((unit * 100 + chl) << 3) | (chl & 1 ? 0x4u : 0u);
  c.ext_words[6] = unit * 1000 + chl;
  c.test_id_dftrans = unit * 10 + chl;
  c.test_datasn_dftrans = 5;
  c.flags = chl % 2 ? 0x21 : 0x20;  // odd channels carry their own range table
  if (c.flags & ChlInfoS::kFlagRange) {
    // Unlike the unit's mask 0x1011, so a channel that kept the unit's table by mistake would
    // show.
    c.chl_range.unit_range_mask = 0x0003;
    c.chl_range.unit_range_volt0 = static_cast<float>(chl);
    c.chl_range.unit_range_volt1 = 2.5f;
  }
  return c;
}

MidInfoS Mid(uint32_t m)
{
  MidInfoS mid;
  // Mid(1) gets 12 and Mid(2) gets 13, which tries bit 0 both clear and set.
  mid.mid_workstatus = 0x0000000B + m;
  mid.mid_nuid = 0x40000000 + m;
  mid.mid_dev_type = 0x81;
  mid.mid_sub_type = 2;
  mid.mid_firm_ware_ver = 3;
  mid.mid_hard_ware_ver = 4;
  SetText(mid.mid_sn, sizeof mid.mid_sn, "SN-0123456789ABC");  // fills the field
  mid.mid_dev_id = static_cast<uint16_t>(100 + m);
  SetText(mid.mid_dev_name, sizeof mid.mid_dev_name, "中位机");
  SetText(mid.mid_dev_ip, sizeof mid.mid_dev_ip, "192.168.1.10");
  for (uint32_t u = 1; u <= 3; ++u) {
    UnitInfoS unit;
    const uint32_t id = m * 10 + u;
    // Bit 0 is set for units 1 and 3, and the value above it is the id: unit 11 gets 2 * 11 + 1 =
    // 23.
    unit.unit_workstatus = 2 * id + (u & 1);
    unit.body = Body(id);
    // Reading a unit list fills these two from the machine, so the original must hold the same
    // values for ExpectSameBody to pass.
    unit.body.MidDevID = mid.mid_dev_id;
    unit.body.MidNuid = mid.mid_nuid;
    for (uint32_t c = 1; c <= 4; ++c)
      unit.channels.push_back(Channel(id, c));
    mid.units.push_back(unit);
  }
  return mid;
}

// If packing fails, the expectation records it and the result is an empty vector; the calling test
// goes on.
std::vector<uint8_t> PackMid(const MidInfoS& mid)
{
  std::vector<uint8_t> buf(1 << 16);
  std::string msg;
  const uint32_t n = mid.Pack(buf.data(), buf.size(), msg);
  EXPECT_NE(n, 0u) << msg;
  buf.resize(n);
  return buf;
}

// Raw bytes can be compared because the struct is byte-packed and has no padding. The form byte is
// left out since a built body holds 0 there and a read one 127.
void ExpectSameBody(const ChlMapInfoS& a, const ChlMapInfoS& b)
{
  // The whole 108-byte image apart from the form byte and the two bytes that are not packed.
  EXPECT_TRUE(SameBytes(&a, &b, offsetof(ChlMapInfoS, form_byte)));
  EXPECT_TRUE(SameBytes(&a.unit_chl_mask, &b.unit_chl_mask,
                        offsetof(ChlMapInfoS, tail) - offsetof(ChlMapInfoS, unit_chl_mask)));
}

// The machines lie back to back in one stream, so the second is found only if the first reports
// its exact length.
TEST(UnitInfoTreeTest, TwoMiddleMachinesOfThreeUnitsOfFourChannelsRoundTrip)
{
  std::vector<uint8_t> stream;
  const std::vector<MidInfoS> tree = {Mid(1), Mid(2)};
  for (const MidInfoS& m : tree) {
    const std::vector<uint8_t> b = PackMid(m);
    stream.insert(stream.end(), b.begin(), b.end());
  }
  size_t pos = 0;
  for (const MidInfoS& m : tree) {
    MidInfoS back;
    back.mid_max_test_id = 99;  // not packed: keeps its value
    std::string msg;
    const uint32_t n = back.Unpack(stream.data() + pos, stream.size() - pos, msg);
    ASSERT_NE(n, 0u) << msg;
    pos += n;
    EXPECT_EQ(back.mid_workstatus, m.mid_workstatus);
    EXPECT_EQ(back.mid_nuid, m.mid_nuid);
    EXPECT_EQ(back.mid_dev_id, m.mid_dev_id);
    EXPECT_EQ(back.mid_hard_ware_ver, 4);
    EXPECT_TRUE(SameBytes(back.mid_sn, m.mid_sn, 16));
    EXPECT_TRUE(SameBytes(back.mid_dev_name, m.mid_dev_name, 16));
    EXPECT_TRUE(SameBytes(back.mid_dev_ip, m.mid_dev_ip, 64));
    EXPECT_EQ(back.mid_max_test_id, 99u);
    ASSERT_EQ(back.units.size(), 3u);
    for (size_t u = 0; u < 3; ++u) {
      const UnitInfoS& a = m.units[u];
      const UnitInfoS& b = back.units[u];
      EXPECT_EQ(b.unit_workstatus, a.unit_workstatus);
      ExpectSameBody(a.body, b.body);
      EXPECT_EQ(b.body.form_byte, 127);
      ASSERT_EQ(b.channels.size(), 4u);
      for (size_t c = 0; c < 4; ++c) {
        const ChlInfoS& x = a.channels[c];
        const ChlInfoS& y = b.channels[c];
        EXPECT_EQ(y.chl_workstatus, x.chl_workstatus);
        EXPECT_EQ(y.UnitNuid, x.UnitNuid);
        EXPECT_EQ(y.PhyChlID, x.PhyChlID);
        EXPECT_EQ(y.ext_words[6], x.ext_words[6]);
        EXPECT_EQ(y.test_id_dftrans, x.test_id_dftrans);
        // A channel without block 0x01 ends with its unit's range table.
        const ChlRangeInfoS& want = (x.flags & ChlInfoS::kFlagRange) ? x.chl_range : a.body.range;
        EXPECT_TRUE(SameRange(y.chl_range, want)) << u << "/" << c;
      }
    }
    // Packing the copy again must give the same bytes, which also covers packed fields not
    // compared above.
    EXPECT_EQ(PackMid(back), PackMid(m));
  }
  EXPECT_EQ(pos, stream.size());
}

TEST(UnitInfoTest, StatusWordsAndChannelPrefix)
{
  // Unit status pairs (1, 5) and (0, 5).
  UnitInfoS unit;
  unit.body = Body(1);
  // The unit needs 70 bytes: 8 of status, 60 of body and 2 for an empty channel list.
  std::vector<uint8_t> b(256);
  std::string msg;
  const uint32_t n = unit.Pack(b.data(), b.size(), msg);
  ASSERT_NE(n, 0u) << msg;
  // Each row holds the first word, the second word and the expected status: (5 << 1) | 1 = 11 and
  // 5 << 1 = 10.
  const uint32_t pairs[][3] = {{1, 5, 11}, {0, 5, 10}};
  for (const auto& p : pairs) {
    // memcpy stores the words in the host's byte order, so this step relies on a little-endian
    // host.
    std::memcpy(b.data(), &p[0], 4);
    std::memcpy(b.data() + 4, &p[1], 4);
    UnitInfoS back;
    ASSERT_EQ(back.Unpack(b.data(), n, msg), n) << msg;
    EXPECT_EQ(back.unit_workstatus, p[2]);
  }

  // Channel prefix of the state word 0x80000009: bytes 1, then 1, then 1.
  ChlInfoS c;
  c.chl_workstatus = 0x80000009u;
  std::vector<uint8_t> list(64);
  ASSERT_EQ(ChlInfoS::PackUnitList({c}, list.data(), list.size(), msg), 2u + 9u + 32u) << msg;
  const uint8_t prefix[9] = {1, 1, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_TRUE(SameBytes(list.data() + 2, prefix, 9));

  // The record's own head, read after the prefix, sets the whole word again.
  const uint8_t headStatus[4] = {0x0E, 0, 0, 0};  // bits 1, 2, 3
  // The offset skips the 2-byte count and the 9-byte prefix; the record keeps its status word at
  // byte 19.
  std::memcpy(list.data() + 2 + 9 + 19, headStatus, 4);
  unit.channels.clear();
  ASSERT_EQ(unit.UnpackChannels(list.data(), 43, msg), 43u) << msg;
  // Bits 31 and 0 of the prefix are gone: the record's word replaces the earlier one and is not
  // merged with it.
  EXPECT_EQ(unit.channels[0].chl_workstatus, 0x0Eu);
}

TEST(UnitInfoTest, ChannelListBoundsAndPrefixes)
{
  UnitInfoS unit;
  unit.body = Body(3);
  std::string msg;
  // A unit with no channels at the end of a buffer: its 2-byte count suffices.
  const uint8_t zero[2] = {0, 0};
  EXPECT_EQ(unit.UnpackChannels(zero, 2, msg), 2u);
  EXPECT_EQ(unit.UnpackChannels(zero, 1, msg), 0u);
  EXPECT_EQ(msg, "缓冲区长度过小:1, 不足:2");
  // A count that the bytes cannot hold fails before the vector is sized.
  const uint8_t huge[4] = {0xFF, 0xFF, 0, 0};
  EXPECT_EQ(unit.UnpackChannels(huge, 4, msg), 0u);
  // The size asked for is 2 + 33 * 65535, with 33 bytes as the smallest prefix and record.
  EXPECT_EQ(msg, "缓冲区长度过小:4, 不足:2162657");
  EXPECT_TRUE(unit.channels.empty());

  // The smallest whole unit: status words, a short-form body without ranges, no channels.
  std::vector<uint8_t> small = {1,    0, 0, 0, 0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 0x81,
                                0x00, 0, 0, 0, 0, 0, 0, 4, 5,    0,    0,    0,    0};
  UnitInfoS s;
  // The 26 bytes are 8 of status, 14 of short head, 2 of empty range mask and 2 of channel count.
  ASSERT_EQ(s.Unpack(small.data(), small.size(), msg), small.size()) << msg;
  EXPECT_EQ(s.unit_workstatus, 1u);
  EXPECT_EQ(uint32_t{s.body.unit_nuid}, 0x12345678u);
  EXPECT_EQ(s.body.unit_id, 4);
  EXPECT_EQ(s.body.unit_chl_mask, 5);
  EXPECT_EQ(s.body.form_byte, 5);
  // No shorter piece of a unit may pass for a whole one, so each length from 0 to 25 must fail.
  for (size_t cut = 0; cut < small.size(); ++cut)
    EXPECT_EQ(UnitInfoS().Unpack(small.data(), cut, msg), 0u) << cut;
  EXPECT_EQ(UnitInfoS().Unpack(small.data(), 7, msg), 0u);
  EXPECT_EQ(msg, "缓冲区长度过小:7, 不足:8");
  // Status and body take 24 bytes, which leaves 1 of the 2 count bytes. The message from
  // UnpackChannels gains one lead in Unpack.
  EXPECT_EQ(UnitInfoS().Unpack(small.data(), 25, msg), 0u);
  EXPECT_EQ(msg, "解包失败: 缓冲区长度过小:1, 不足:2");

  // A failing channel record gets the prefix of each level it passes.
  UnitInfoS withChl;
  withChl.body = Body(3);
  withChl.channels = {Channel(3, 1)};
  std::vector<uint8_t> b(512);
  const uint32_t n = withChl.Pack(b.data(), b.size(), msg);
  ASSERT_NE(n, 0u) << msg;
  // With one byte missing, the only channel fails. UnpackChannels and Unpack add a lead each; the
  // third arrives with the channel's own message.
  EXPECT_EQ(UnitInfoS().Unpack(b.data(), n - 1, msg), 0u);
  EXPECT_EQ(msg, "解包失败: 解包失败: 解包失败: 缓冲区过小");
  // Pack adds one lead here, and the other two arrive from PackUnitList.
  EXPECT_EQ(withChl.Pack(b.data(), n - 1, msg), 0u);
  EXPECT_EQ(msg, "打包失败: 打包失败: 打包失败: 缓冲区过小");
  EXPECT_EQ(withChl.Pack(b.data(), 7, msg), 0u);
  EXPECT_EQ(msg, "缓冲区长度过小:7, 不足:8");
}

TEST(UnitBodyTest, ShortAndExtendedForms)
{
  // Byte 13 = 5: the short form, the range table at 14.
  uint8_t shortForm[14 + 6] = {0x01, 0x02, 0x03, 0x04, 0x81, 0x00, 0,    0,    0,    0,
                               0,    0,    9,    5,    0x01, 0x00, 0x00, 0x00, 0xA0, 0x40};
  // Starts from a filled body, so that fields the short form lacks can be seen to survive.
  ChlMapInfoS body = Body(1);
  std::string msg;
  ASSERT_EQ(body.Unpack(shortForm, sizeof shortForm, msg), 20u) << msg;
  EXPECT_EQ(uint32_t{body.unit_nuid}, 0x04030201u);
  EXPECT_EQ(body.unit_id, 9);
  EXPECT_EQ(body.unit_chl_mask, 5);
  EXPECT_EQ(body.form_byte, 5);
  EXPECT_EQ(uint32_t{body.ext_word1}, 0x11111111u);  // not carried by the short form
  EXPECT_EQ(body.range.unit_range_mask, 1);
  EXPECT_EQ(float{body.range.unit_range_volt0}, 5.0f);
  // The mask promises a 4-byte value but 3 bytes are left. The needed size counts from the start
  // of the body: 14 + 2 + 4 = 20.
  EXPECT_EQ(body.Unpack(shortForm, 19, msg), 0u);
  EXPECT_EQ(msg, "解包失败: 缓冲区长度过小:19, 不足:20");
  EXPECT_EQ(body.Unpack(shortForm, 13, msg), 0u);
  EXPECT_EQ(msg, "缓冲区长度过小:13, 不足:14");

  // A packed body has 127 at byte 13 and is 48 bytes with an empty range mask.
  ChlMapInfoS plain;
  plain.unit_nuid = 0xCAFEBABE;
  uint8_t buf[108];
  ASSERT_EQ(plain.Pack(buf, sizeof buf, msg), 48u);
  EXPECT_EQ(buf[13], 127);
  EXPECT_EQ(plain.Pack(buf, 47, msg), 0u);
  EXPECT_EQ(msg, "缓冲区长度过小:47, 不足:48");

  const ChlMapInfoS full = Body(4);
  const uint32_t n = full.Pack(buf, sizeof buf, msg);
  ASSERT_EQ(n, 46u + 2 + 12);
  ChlMapInfoS back;
  ASSERT_EQ(back.Unpack(buf, n, msg), n);
  EXPECT_EQ(back.ext_byte2, 0x66);
  EXPECT_EQ(uint16_t{back.ext_half2}, 0x5555);
  EXPECT_EQ(float{back.range.unit_range_temp}, 80.0f);
  // Byte 13 is 127, so the 46-byte minimum applies although 45 bytes would cover a short head.
  EXPECT_EQ(back.Unpack(buf, 45, msg), 0u);
  EXPECT_EQ(msg, "缓冲区长度过小:45, 不足:46");
  // The same codec under the unit's names.
  UnitInfoS unit;
  EXPECT_EQ(unit.UnpackBody(buf, n, msg), n);
  EXPECT_EQ(unit.PackBody(buf, sizeof buf, msg), n);
}

TEST(MidInfoTest, EmptyMachineAndUnitListFailures)
{
  MidInfoS mid = Mid(1);
  mid.units.clear();
  const std::vector<uint8_t> b = PackMid(mid);
  // The 126-byte head and a 4-byte unit count of 0.
  ASSERT_EQ(b.size(), 130u);
  for (int i = 20; i < 28; ++i)
    EXPECT_EQ(b[i], 0) << i;
  // Starts with three units, so the empty list afterwards shows that they were replaced.
  MidInfoS back = Mid(2);
  std::string msg;
  ASSERT_EQ(back.Unpack(b.data(), b.size(), msg), 130u);
  EXPECT_TRUE(back.units.empty());
  EXPECT_EQ(back.Unpack(b.data(), 125, msg), 0u);
  EXPECT_EQ(msg, "缓冲区长度过小:125, 不足:126");
  // The head fits and leaves 3 bytes for the 4-byte count; the list's message gains one lead in
  // MidInfoS::Unpack.
  EXPECT_EQ(back.Unpack(b.data(), 129, msg), 0u);
  EXPECT_EQ(msg, "解包失败: 缓冲区长度过小:3, 不足:4");

  // A unit list whose second unit is cut short keeps the first unit.
  const MidInfoS two = Mid(2);
  std::vector<uint8_t> list(1 << 14);
  const uint32_t n = two.PackUnits(list.data(), list.size(), msg);
  ASSERT_NE(n, 0u) << msg;
  std::vector<uint8_t> one(1 << 14);
  MidInfoS firstOnly = two;
  firstOnly.units.resize(1);
  // Without the 4-byte count this is the packed length of the first unit.
  const uint32_t firstLen = firstOnly.PackUnits(one.data(), one.size(), msg) - 4;
  MidInfoS target;
  target.mid_dev_id = 55;
  target.mid_nuid = 66;
  // The second unit gets 20 bytes: 8 for its status and 12 where its body needs at least 14. The
  // unit and the list add a lead each.
  EXPECT_EQ(UnpackUnitInfoList(target, list.data(), 4 + firstLen + 20, msg), 0u);
  ASSERT_EQ(target.units.size(), 1u);
  // The id comes from target, not from the 102 that Mid(2) gave its units, because the packed list
  // does not carry it.
  EXPECT_EQ(target.units[0].body.MidDevID, 55);
  EXPECT_EQ(uint32_t{target.units[0].body.MidNuid}, 66u);
  EXPECT_EQ(target.units[0].channels.size(), 4u);
  EXPECT_EQ(msg.rfind("解包失败: 解包失败: 缓冲区长度过小:", 0), 0u) << msg;

  // Packing: each level puts its prefix in front.
  std::vector<uint8_t> out(200);
  // Head 126, count 4, unit status 8 and body 60 take 198 of the 200 bytes, so the first unit's
  // channel list fails. The unit, PackUnits and Pack each add a lead.
  EXPECT_EQ(two.Pack(out.data(), out.size(), msg), 0u);
  EXPECT_EQ(msg.rfind("打包失败: 打包失败: 打包失败: ", 0), 0u) << msg;
  EXPECT_EQ(two.Pack(out.data(), 125, msg), 0u);
  EXPECT_EQ(msg, "缓冲区长度过小:125, 不足:126");
}

}  // namespace
}  // namespace VYK90
