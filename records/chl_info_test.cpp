/*
 * Checks the packed channel record, its range table, its sub-record and the list form by packing
 * to bytes, comparing these with expected bytes or unpacking them again, and matching the exact
 * message text on failure. FullChannel fills all the blocks of a record from a seed while its
 * flags argument decides which of them reach the buffer, and the Pack and PackList helpers trim
 * the buffer to the bytes written. ExpectSamePacked then compares just the head fields and the
 * blocks named by the flags. The failure tests take a valid buffer and shorten it by a byte or
 * change single bytes in it.
 */
#include "records/chl_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "records/unit_info.h"

namespace VYK90 {
namespace {

bool SameBytes(const void* a, const void* b, size_t n)
{
  return std::memcmp(a, b, n) == 0;
}

// The mask and the values it selects (the packed content of a range table).
bool SameRange(const ChlRangeInfoS& a, const ChlRangeInfoS& b)
{
  // The whole mask is compared, bits 13 to 15 included, because they travel although they select
  // no value.
  if (a.unit_range_mask != b.unit_range_mask)
    return false;
  // Values whose bit is clear are skipped: unpacking leaves the target's old content there, so
  // they may differ after a correct round trip.
  for (uint32_t i = 0; i < ChlRangeInfoS::kValueCount; ++i)
    if ((a.unit_range_mask & (1u << i)) && a.Value(i) != b.Value(i))
      return false;
  return true;
}

// Items without the words that are not packed.
bool SameSubItems(std::deque<ChlSubItem> a, std::deque<ChlSubItem> b)
{
  // The deques are passed by value, so zeroing the hidden words changes copies. Without it the
  // defaulted == would fail, since SubItem sets those words to non-zero and a freshly unpacked
  // item has them at 0.
  for (ChlSubItem& item : a)
    item.hidden = {};
  for (ChlSubItem& item : b)
    item.hidden = {};
  return a == b;
}

// Every field that the packed form carries.
void ExpectSamePacked(const ChlInfoS& a, const ChlInfoS& b)
{
  EXPECT_EQ(a.DevType, b.DevType);
  EXPECT_EQ(a.MidDevID, b.MidDevID);
  EXPECT_EQ(a.MidNuid, b.MidNuid);
  EXPECT_EQ(a.UnitNuid, b.UnitNuid);
  EXPECT_EQ(a.chl_type, b.chl_type);
  EXPECT_EQ(a.UnitID, b.UnitID);
  EXPECT_EQ(a.PhyChlID, b.PhyChlID);
  EXPECT_EQ(a.ChlIDRow, b.ChlIDRow);
  EXPECT_EQ(a.ChlIDCol, b.ChlIDCol);
  EXPECT_EQ(a.ChlIDAuxChlIndex, b.ChlIDAuxChlIndex);
  EXPECT_EQ(a.chl_workstatus, b.chl_workstatus);
  // Words 6 and 7 are in the long head alone, so this comparison suits records packed in the
  // current form, not a version below 8.
  EXPECT_EQ(a.ext_words[6], b.ext_words[6]);
  EXPECT_EQ(a.ext_words[7], b.ext_words[7]);
  EXPECT_EQ(a.flags, b.flags);
  if (a.flags & ChlInfoS::kFlagRange) {
    EXPECT_TRUE(SameRange(a.chl_range, b.chl_range));
  }
  if (a.flags & ChlInfoS::kFlagSub) {
    EXPECT_TRUE(SameSubItems(a.chl_sub.items, b.chl_sub.items));
  }
  if (a.flags & ChlInfoS::kFlagBarcode) {
    EXPECT_EQ(a.chl_barcode, b.chl_barcode);
  }
  if (a.flags & ChlInfoS::kFlagSteps) {
    EXPECT_EQ(a.step_info, b.step_info);
  }
  if (a.flags & ChlInfoS::kFlagTestInfo) {
    EXPECT_TRUE(SameBytes(&a.test_info, &b.test_info, TestInfo::kSize));
  }
  if (a.flags & ChlInfoS::kFlagTransfer) {
    EXPECT_EQ(a.test_id_dftrans, b.test_id_dftrans);
    EXPECT_EQ(a.test_datasn_dftrans, b.test_datasn_dftrans);
    EXPECT_EQ(a.dftrans_words, b.dftrans_words);
  }
}

// Builds an item whose content follows from the seed: SubItem(3, 10) has word0 3, word1 4, word2
// 5, words 30 to 38 and data bytes 3, 10, 17 up to 66. `len` must not exceed 768, because the data
// loop indexes the array without a check.
ChlSubItem SubItem(uint32_t seed, uint32_t len)
{
  ChlSubItem item;
  item.word0 = seed;
  item.bytes8 = {1, 2, 3, 4, 5, 6, 7, static_cast<uint8_t>(seed)};
  item.word1 = seed + 1;
  item.word2 = seed + 2;
  // Non-zero on purpose: after a round trip the hidden words must read 0, which shows that they
  // were not packed.
  item.hidden = {0xDEAD, 0xBEEF};
  for (uint32_t i = 0; i < item.words.size(); ++i)
    item.words[i] = seed * 10 + i;
  item.data_len = len;
  for (uint32_t i = 0; i < len; ++i)
    item.data[i] = static_cast<uint8_t>(i * 7 + seed);
  return item;
}

// A channel with every block filled; `flags` chooses what travels.
ChlInfoS FullChannel(uint8_t flags, uint32_t seed = 1)
{
  ChlInfoS c;
  c.DevType = 0x81;
  c.MidDevID = static_cast<uint16_t>(0x0100 + seed);
  c.MidNuid = 0x11223344 + seed;
  c.UnitNuid = 0x55667788 + seed;
  c.chl_type = 1;
  c.UnitID = static_cast<uint8_t>(seed);
  c.PhyChlID = static_cast<uint8_t>(seed + 1);
  c.ChlIDRow = 2;
  c.ChlIDCol = 3;
  c.ChlIDAuxChlIndex = 0;
  // Sets bits 31, 3 and 0, and puts the seed above the three low state bits. Seed 1 gives
  // 0x80000009, as its bit 3 is already set; seed 2 gives 0x80000019.
  c.chl_workstatus = 0x80000009u | (seed << 3);
  c.ext_words[6] = 0x6000 + seed;
  c.ext_words[7] = 0x7000 + seed;
  // Bits 0 to 3 and 8 to 12 are set, nine values in all, so the packed table takes 2 + 4 * 9 = 38
  // bytes. The charge-current values are left out.
  c.chl_range.unit_range_mask = 0x1F0F;
  // All 13 values are filled, also the four whose bits are clear. Multiples of 0.5 are exact in a
  // float, so they can be compared with ==.
  for (uint32_t i = 0; i < ChlRangeInfoS::kValueCount; ++i)
    c.chl_range.SetValue(i, 0.5f * static_cast<float>(i + seed));
  // One item with data and one without, so the block takes 4 + 70 + 60 = 134 bytes and the
  // empty-data case is covered as well.
  c.chl_sub.items = {SubItem(seed, 10), SubItem(seed + 5, 0)};
  c.chl_barcode.DevType = 0x81;
  c.chl_barcode.MidNuid = c.MidNuid;
  c.chl_barcode.UnitNuid = c.UnitNuid;
  c.chl_barcode.UnitID = 1;
  c.chl_barcode.PhyChlID = 2;
  ChlBarcodeItem bc;
  bc.Number = 1002;
  std::memcpy(bc.Barcode, "TRAY-0001", 9);
  bc.ScanTime = 1600000000000000ull + seed;
  c.chl_barcode.Items.push_back(bc);
  c.step_info.varIds = {{0x01700023, {1, 2, 3, 4}}, {0x02400001, {}}};
  // Computed from the finished id list, so it has to come after the assignment above; a later
  // change to varIds needs a new checksum.
  c.step_info.varIdChecksum = VarIdChecksum(c.step_info.varIds);
  c.step_info.firstByte = NewStepInfo::kFirstByte;
  c.step_info.words20[5] = seed;
  c.test_info.test_id = 900 + seed;
  c.test_info.test_datasn = 77;
  std::memcpy(c.test_info.creator, "张三", sizeof("张三") - 1);
  c.test_info.bgn_time = 1700000000000000ull;
  c.test_id_dftrans = 31 + seed;
  c.test_datasn_dftrans = 32;
  c.dftrans_words = {33, 34};
  c.flags = flags;
  return c;
}

std::vector<uint8_t> Pack(const ChlInfoS& c)
{
  // 64 KiB to pack into. A failed pack is reported but does not stop the test, and the caller then
  // gets an empty vector; tests that index the result should assert its size first.
  std::vector<uint8_t> buf(1 << 16);
  std::string msg;
  const uint32_t n = c.Pack(buf.data(), buf.size(), msg);
  EXPECT_NE(n, 0u) << msg;
  buf.resize(n);
  return buf;
}

TEST(ChlInfoSTest, DefaultRecordPacksToHeadOfZerosAfterVersion)
{
  const ChlInfoS c;
  EXPECT_EQ(c.VerSWJ, 12);
  // This word starts at 1 but is not among the two that travel, so the head below is still zero
  // after its version.
  EXPECT_EQ(c.ext_words[2], 1u);
  std::vector<uint8_t> expected(32, 0);
  expected[0] = 0x0C;
  EXPECT_EQ(Pack(c), expected);
}

TEST(ChlInfoSTest, HeadOffsetsOfTheCurrentForm)
{
  const ChlInfoS c = FullChannel(0);
  const std::vector<uint8_t> b = Pack(c);
  ASSERT_EQ(b.size(), 32u);
  // Little-endian fields back to back with seed 1: MidDevID 0x0101 at 2, MidNuid 0x11223345 at 5,
  // UnitNuid 0x55667789 at 9, the state 0x80000009 at 19, then 0x6001 at 23, 0x7001 at 27 and the
  // flags at 31.
  const std::vector<uint8_t> expected = {0x0C, 0x00, 0x01, 0x01, 0x81, 0x45, 0x33, 0x22,
                                         0x11, 0x89, 0x77, 0x66, 0x55, 0x01, 0x01, 0x02,
                                         0x02, 0x03, 0x00, 0x09, 0x00, 0x00, 0x80, 0x01,
                                         0x60, 0x00, 0x00, 0x01, 0x70, 0x00, 0x00, 0x00};
  EXPECT_EQ(b, expected);
}

TEST(ChlInfoSTest, EveryBlockRoundTrips)
{
  const ChlInfoS c = FullChannel(0x3F);
  const std::vector<uint8_t> b = Pack(c);
  ChlInfoS back;
  // A marker text: success must leave the caller's message as it was.
  std::string msg = "untouched";
  ASSERT_EQ(back.Unpack(b.data(), b.size(), msg), b.size()) << msg;
  EXPECT_EQ(msg, "untouched");
  ExpectSamePacked(c, back);
  // The sub-record items keep their data bytes; the words that are not packed stay default.
  EXPECT_EQ(back.chl_sub.items[0].data[9], c.chl_sub.items[0].data[9]);
  EXPECT_EQ(back.chl_sub.items[0].hidden[0], 0u);
  // Packing the result again must give the same bytes, which also covers packed content that the
  // field comparison might not look at.
  EXPECT_EQ(Pack(back), b);
}

TEST(ChlInfoSTest, OlderTestInformationKeepsItsShortForm)
{
  // A test information of version 7 is read in its 381-byte form; written again it must keep
  // that length, or the transfer block behind it would be read 4 bytes too early.
  ChlInfoS c = FullChannel(0x30);
  c.test_info.VerSWJ = 7;
  c.test_info.last_byte = 0x5C;
  const std::vector<uint8_t> b = Pack(c);
  // Head, short test information and transfer block: 429 bytes. The transfer block therefore
  // starts at 413, and the checks on test_id_dftrans below show that the reader finds it there.
  ASSERT_EQ(b.size(), 32u + 381 + 16);
  EXPECT_EQ(b[32 + 380], 0x5C);
  ChlInfoS back;
  std::string msg;
  ASSERT_EQ(back.Unpack(b.data(), b.size(), msg), b.size()) << msg;
  EXPECT_EQ(back.test_info.last_byte, 0x5C);
  EXPECT_EQ(back.test_info.test_id, c.test_info.test_id);
  EXPECT_EQ(back.test_id_dftrans, c.test_id_dftrans);
  // One byte too few for the short form: after the 32-byte head 380 bytes remain, and 381 are
  // needed.
  std::vector<uint8_t> small(32 + 380);
  EXPECT_EQ(c.Pack(small.data(), small.size(), msg), 0u);
  EXPECT_EQ(msg, "打包失败: 缓冲区长度过小:380, 不足:381");
}

TEST(ChlInfoSTest, OlderShortHeadAndNewerVersions)
{
  // Version 5: 24-byte head, the flags at byte 23; the two version-8 words keep their values.
  std::vector<uint8_t> b(24 + 16, 0);
  b[0] = 5;
  b[14] = 7;     // UnitID
  b[19] = 0x01;  // status
  b[23] = 0x20;  // flags: transfer block
  b[24] = 0x2A;  // test_id_dftrans
  // The target gets recognisable values in words 6 and 7 first, so that a reader that cleared or
  // overwrote them for a short head would be noticed.
  ChlInfoS c;
  c.ext_words[6] = 66;
  c.ext_words[7] = 77;
  std::string msg;
  ASSERT_EQ(c.Unpack(b.data(), b.size(), msg), 40u) << msg;
  EXPECT_EQ(c.UnitID, 7);
  EXPECT_EQ(c.chl_workstatus, 1u);
  EXPECT_EQ(c.flags, 0x20);
  EXPECT_EQ(c.test_id_dftrans, 0x2Au);
  EXPECT_EQ(c.ext_words[6], 66u);
  EXPECT_EQ(c.ext_words[7], 77u);
  EXPECT_EQ(c.VerSWJ, 12);
  // A version-5 head of 23 bytes is short.
  EXPECT_EQ(c.Unpack(b.data(), 23, msg), 0u);
  EXPECT_EQ(msg, "缓冲区长度过小:23, 不足:24");

  // Version 13 reads as the current form.
  std::vector<uint8_t> cur = Pack(FullChannel(0x01));
  // Changes the low byte of the little-endian version, 12 to 13; the rest of the record stays in
  // the long form.
  cur[0] = 13;
  ChlInfoS d;
  ASSERT_EQ(d.Unpack(cur.data(), cur.size(), msg), cur.size());
  EXPECT_EQ(d.ext_words[7], 0x7001u);
  EXPECT_EQ(d.VerSWJ, 12);
}

TEST(ChlInfoSTest, RefusedVersionsAndShortHeads)
{
  // The order of the checks shows in the messages: two bytes are needed to read the version, the
  // version is judged next, and the head length last. So three bytes with version 1 report the
  // version, while three bytes with version 12 report the missing length.
  struct Case {
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {{}, "缓冲区长度过小:0, 不足:2"},
      {{0x0C}, "缓冲区长度过小:1, 不足:2"},
      {std::vector<uint8_t>(40, 0), "上位机版本字段无效: 0x0000, 不为: 0x000C"},
      {{0x01, 0x00, 0x00}, "上位机版本字段无效: 0x0001, 不为: 0x000C"},
      {{0x0C, 0x00, 0x00}, "缓冲区长度过小:3, 不足:32"},
  };
  for (const Case& k : cases) {
    ChlInfoS c;
    std::string msg;
    EXPECT_EQ(c.Unpack(k.bytes.data(), k.bytes.size(), msg), 0u);
    EXPECT_EQ(msg, k.message);
  }
  ChlInfoS c;
  std::string msg;
  uint8_t buf[31];
  EXPECT_EQ(c.Pack(buf, sizeof buf, msg), 0u);
  EXPECT_EQ(msg, "缓冲区长度过小:31, 不足:32");
}

TEST(ChlInfoSTest, ShortBlocksFailWithTheirPrefix)
{
  // Transfer block: 16 bytes exactly succeed, 15 fail.
  const ChlInfoS t = FullChannel(0x20);
  std::vector<uint8_t> b = Pack(t);
  ASSERT_EQ(b.size(), 48u);
  std::string msg;
  ChlInfoS back;
  EXPECT_EQ(back.Unpack(b.data(), 48, msg), 48u);
  EXPECT_EQ(back.Unpack(b.data(), 47, msg), 0u);
  EXPECT_EQ(msg, "解包失败: 缓冲区过小");
  std::vector<uint8_t> out(48);
  EXPECT_EQ(t.Pack(out.data(), 48, msg), 48u);
  EXPECT_EQ(t.Pack(out.data(), 47, msg), 0u);
  EXPECT_EQ(msg, "打包失败: 缓冲区过小");

  // Range table cut short.
  const ChlInfoS r = FullChannel(0x01);
  b = Pack(r);
  // The record is 32 + 38 = 70 bytes, so the table is one byte short here. `back` is reused after
  // failures because each call reads its own head and flags.
  EXPECT_EQ(back.Unpack(b.data(), b.size() - 1, msg), 0u);
  EXPECT_EQ(msg, "解包失败: 缓冲区过小");
  // One byte is left after the head, not even enough for the mask.
  EXPECT_EQ(r.Pack(out.data(), 33, msg), 0u);
  EXPECT_EQ(msg, "打包失败: 缓冲区过小");

  // Test information: its own text stays after the prefix.
  const ChlInfoS ti = FullChannel(0x10);
  b = Pack(ti);
  EXPECT_EQ(back.Unpack(b.data(), b.size() - 1, msg), 0u);
  // rfind with position 0 matches at the start alone, so this tests for a prefix and leaves the
  // rest of the text open.
  EXPECT_EQ(msg.rfind("解包失败: VYK90::TestInfo::Decode: ", 0), 0u) << msg;
  std::vector<uint8_t> small(100);
  EXPECT_EQ(ti.Pack(small.data(), small.size(), msg), 0u);
  EXPECT_EQ(msg.rfind("打包失败: VYK90::TestInfo::Encode: ", 0), 0u) << msg;

  // Barcodes and steps.
  const ChlInfoS bc = FullChannel(0x04);
  b = Pack(bc);
  EXPECT_EQ(back.Unpack(b.data(), b.size() - 1, msg), 0u);
  EXPECT_EQ(msg.rfind("解包失败: 解包错误, 缓冲区长度过小:", 0), 0u) << msg;
  const ChlInfoS st = FullChannel(0x08);
  b = Pack(st);
  // The step reader leaves no text of its own. Clearing the message keeps the barcode failure's
  // text from standing behind the prefix, so the next check can ask for the bare prefix.
  msg.clear();
  EXPECT_EQ(back.Unpack(b.data(), b.size() - 1, msg), 0u);
  EXPECT_EQ(msg, "解包失败: ");
  // The 48-byte buffer leaves 16 bytes after the head, too few for the steps.
  EXPECT_EQ(st.Pack(out.data(), out.size(), msg), 0u);
}

TEST(ChlRangeInfoSTest, MaskSelectsValues)
{
  ChlRangeInfoS r;
  // Bits 0 and 12 give 2 + 4 * 2 = 10 bytes, with the voltage at offset 2 and the temperature
  // right behind it at 6, with no gap for the absent values.
  r.unit_range_mask = 0x1001;
  r.unit_range_volt0 = 5.0f;
  r.unit_range_volt1 = 9.0f;  // bit clear: not packed
  r.unit_range_temp = 100.0f;
  uint8_t buf[64] = {};
  ASSERT_EQ(r.Pack(buf, sizeof buf), 10u);
  EXPECT_EQ(buf[0], 0x01);
  EXPECT_EQ(buf[1], 0x10);
  float v;
  std::memcpy(&v, buf + 2, 4);
  EXPECT_EQ(v, 5.0f);
  std::memcpy(&v, buf + 6, 4);
  EXPECT_EQ(v, 100.0f);
  EXPECT_EQ(r.Pack(buf, 9), 0u);

  ChlRangeInfoS back;
  back.unit_range_volt1 = 3.0f;
  EXPECT_EQ(back.Unpack(buf, 9), 0u);
  ASSERT_EQ(back.Unpack(buf, 10), 10u);
  // The braces make a temporary copy. The structure is byte-packed, and the macro takes its
  // arguments by reference, which must not bind to an unaligned member.
  EXPECT_EQ(float{back.unit_range_volt0}, 5.0f);
  EXPECT_EQ(float{back.unit_range_temp}, 100.0f);
  EXPECT_EQ(float{back.unit_range_volt1}, 3.0f);  // clear bit keeps the previous value

  // Bits 13 to 15 travel with the mask and select nothing.
  r.unit_range_mask = 0xE000;
  EXPECT_EQ(r.Pack(buf, sizeof buf), 2u);
  EXPECT_EQ(back.Unpack(buf, 2), 2u);
  EXPECT_EQ(back.unit_range_mask, 0xE000);
}

TEST(ChlSubTest, ItemNeedsHeadAndDataOnlyAndKeepsData)
{
  const ChlSubItem item = SubItem(3, 10);
  uint8_t buf[836] = {};
  std::string msg;
  ASSERT_EQ(item.Pack(buf, 70, msg), 70u) << msg;  // not the 836 bytes of memory
  EXPECT_EQ(item.Pack(buf, 69, msg), 0u);
  EXPECT_EQ(msg, "缓冲区长度过小:69, 不足:70");
  EXPECT_EQ(buf[56], 10);

  ChlSubItem back;
  // Filled with a non-zero pattern so that the clearing of the bytes behind data_len can be seen.
  back.data.fill(0xEE);
  ASSERT_EQ(back.Unpack(buf, 70, msg), 70u);
  EXPECT_EQ(back.data_len, 10u);
  EXPECT_TRUE(SameBytes(back.data.data(), item.data.data(), 10));
  EXPECT_EQ(back.data[10], 0);  // the rest is cleared
  EXPECT_EQ(back.data[767], 0);
  EXPECT_EQ(back.Unpack(buf, 69, msg), 0u);
  EXPECT_EQ(msg, "缓冲区长度过小:69, 不足:70");

  // A data length above 768 is refused both ways.
  buf[56] = 0x01;
  buf[57] = 0x03;  // 769
  EXPECT_EQ(back.Unpack(buf, sizeof buf, msg), 0u);
  EXPECT_EQ(msg, "缓冲区长度过小:769, 不足:768");
  ChlSubItem big;
  big.data_len = 769;
  EXPECT_EQ(big.Pack(buf, sizeof buf, msg), 0u);
}

TEST(ChlSubTest, CountIsCheckedBeforeTheQueueGrows)
{
  uint8_t buf[4 + 60] = {0xFF, 0xFF, 0xFF, 0xFF};
  ChlSubS sub;
  std::string msg;
  EXPECT_EQ(sub.Unpack(buf, sizeof buf, msg), 0u);
  // The needed size is 4 + 60 * 4294967295 = 257698037704, which does not fit in 32 bits; the
  // check has to be done in 64 bits.
  EXPECT_EQ(msg, "缓冲区长度过小:64, 不足:257698037704");
  EXPECT_TRUE(sub.items.empty());
  EXPECT_EQ(sub.Unpack(buf, 3, msg), 0u);
  EXPECT_EQ(msg, "缓冲区长度过小:3, 不足:4");

  // A failing item gets the prefix.
  buf[0] = 1;
  buf[1] = buf[2] = buf[3] = 0;
  // With a count of 1 the 64 bytes pass the count check (4 + 60), so the failure comes from the
  // item itself: it has 60 bytes left and needs 60 + 5.
  buf[4 + 56] = 5;  // data length 5, but no data bytes follow
  EXPECT_EQ(sub.Unpack(buf, sizeof buf, msg), 0u);
  EXPECT_EQ(msg, "解包失败: 缓冲区长度过小:60, 不足:65");
}

TEST(ChlSubTest, AssignmentRule)
{
  ChlSubS target;
  target.items = {SubItem(1, 1), SubItem(2, 2)};
  target.words = {7, 8};
  ChlSubS empty;
  empty.words = {9, 9};
  // An empty source is the special case: the second item goes, while the first item and the words
  // 7 and 8 stay.
  target = empty;
  ASSERT_EQ(target.items.size(), 1u);
  EXPECT_EQ(target.items[0].word0, 1u);
  EXPECT_EQ(target.words[0], 7u);

  ChlSubS full;
  full.items = {SubItem(4, 4), SubItem(5, 5), SubItem(6, 6)};
  full.words = {1, 2};
  target = full;
  EXPECT_EQ(target.items, full.items);
  EXPECT_EQ(target.words[1], 2u);
}

TEST(ChlInfoSTest, AssignmentKeepsUnpackedFieldsOfTarget)
{
  // Flags 0x3D name all the blocks but the sub-record. Assignment does not depend on them; they
  // are simply copied along.
  ChlInfoS src = FullChannel(0x3D, 4);
  src.ext_blocks[1][2] = 5;
  src.ext_words[0] = 11;
  src.ext_words[6] = 12;
  src.sub_item.word0 = 13;
  src.store_mark = 1;

  ChlInfoS copy(src);  // copy construction takes everything
  EXPECT_EQ(copy.ext_blocks, src.ext_blocks);
  EXPECT_EQ(copy.ext_words, src.ext_words);
  EXPECT_EQ(copy.sub_item, src.sub_item);

  ChlInfoS target;
  // Declared and assigned in two steps on purpose: `ChlInfoS target = src;` would run the copy
  // constructor, which takes all fields and would hide the assignment rule.
  target = src;
  EXPECT_EQ(target.PhyChlID, src.PhyChlID);
  EXPECT_EQ(target.step_info, src.step_info);
  EXPECT_EQ(target.chl_barcode, src.chl_barcode);
  EXPECT_EQ(target.store_mark, 1);
  EXPECT_EQ(target.ext_blocks[1][2], 0u);
  EXPECT_EQ(target.ext_words[0], 0u);
  EXPECT_EQ(target.ext_words[2], 1u);
  // Word 6 travels in the packed head and yet is not assigned, so a record that is unpacked and
  // then assigned elsewhere loses it.
  EXPECT_EQ(target.ext_words[6], 0u);
  EXPECT_EQ(target.sub_item.word0, 0u);
  ChlInfoS moved;
  moved = std::move(copy);
  // Compared with src, because `copy` has just been moved from and its content can no longer be
  // relied on.
  EXPECT_EQ(moved.step_info, src.step_info);
  EXPECT_EQ(moved.ext_words[6], 0u);
}

std::vector<uint8_t> PackList(const std::vector<ChlInfoS>& list)
{
  std::vector<uint8_t> buf(1 << 18);
  std::string msg;
  const uint32_t n = ChlInfoS::PackList(list, buf.data(), buf.size(), msg);
  EXPECT_NE(n, 0u) << msg;
  buf.resize(n);
  return buf;
}

TEST(ChlInfoListTest, RoundTripKeepsVersionEightWords)
{
  const std::vector<ChlInfoS> list = {FullChannel(0x3D, 1), FullChannel(0x01, 2),
                                      FullChannel(0x3F, 3)};
  const std::vector<uint8_t> b = PackList(list);
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(b[1], 0);
  // Starts with five elements to show that the reader empties the vector instead of appending to
  // it.
  std::vector<ChlInfoS> back(5);
  std::string msg;
  ASSERT_EQ(UnpackChlInfoList(back, b.data(), b.size(), msg), b.size()) << msg;
  ASSERT_EQ(back.size(), 3u);
  for (size_t i = 0; i < 3; ++i)
    ExpectSamePacked(list[i], back[i]);
  // These words survive because the records are unpacked directly into the vector's elements;
  // going through an assignment would have dropped them.
  EXPECT_EQ(back[2].ext_words[6], 0x6003u);
  EXPECT_EQ(back[2].ext_words[7], 0x7003u);

  // An empty list is its 2-byte count.
  const std::vector<uint8_t> e = PackList({});
  EXPECT_EQ(e, std::vector<uint8_t>({0, 0}));
  EXPECT_EQ(UnpackChlInfoList(back, e.data(), e.size(), msg), 2u);
  EXPECT_TRUE(back.empty());
}

TEST(ChlInfoListTest, FailuresLeaveTheVectorEmpty)
{
  const std::vector<ChlInfoS> list = {FullChannel(0x01, 1), FullChannel(0x01, 2)};
  std::vector<uint8_t> b = PackList(list);
  // Both records have the same flags and thus the same length, 70 bytes, so half of what follows
  // the 2-byte count leads to the second one: 2 + 140 / 2 = 72.
  const size_t second = 2 + (b.size() - 2) / 2;
  b[second] = 0;  // version 0
  std::vector<ChlInfoS> back;
  std::string msg;
  EXPECT_EQ(UnpackChlInfoList(back, b.data(), b.size(), msg), 0u);
  EXPECT_TRUE(back.empty());
  EXPECT_EQ(msg, "解包错误: 上位机版本字段无效: 0x0000, 不为: 0x000C");

  // A count that the bytes cannot hold fails before anything is sized.
  const uint8_t huge[] = {0xFF, 0xFF, 0x0C, 0x00};
  EXPECT_EQ(UnpackChlInfoList(back, huge, sizeof huge, msg), 0u);
  // The count 65535 is weighed with the shortest head, 24 bytes, since older records are accepted
  // too: 2 + 24 * 65535 = 1572842.
  EXPECT_EQ(msg, "解包错误: 缓冲区长度过小:4, 不足:1572842");
  EXPECT_TRUE(back.empty());
  EXPECT_EQ(UnpackChlInfoList(back, huge, 1, msg), 0u);
  EXPECT_EQ(msg, "缓冲区长度过小:1, 不足:2");

  // Packing: a record that does not fit fails the list with its prefix.
  std::vector<uint8_t> out(2 + 40);
  EXPECT_EQ(ChlInfoS::PackList(list, out.data(), out.size(), msg), 0u);
  EXPECT_EQ(msg, "打包错误: 打包失败: 缓冲区过小");
}

TEST(ChlInfoSTest, HandOverBlockOfOneMebibyte)
{
  // The record grid's block for the test-building program: the record with flags 0x1D at the
  // start of a zeroed 1 MiB buffer, the unit body right behind it.
  ChlInfoS c = FullChannel(0x1D, 6);
  ChlMapInfoS body;
  body.unit_nuid = 0xA1B2C3D4;
  body.unit_type = 0x0281;
  body.unit_id = 6;
  body.unit_chl_mask = 0x00FF;
  body.ext_word2 = 0x12345678;
  body.range = c.chl_range;
  std::vector<uint8_t> block(1048576, 0);
  std::string msg;
  // The returned length is also the offset of the unit body; nothing else in the block records
  // where that begins.
  const uint32_t n = c.Pack(block.data(), block.size(), msg);
  ASSERT_NE(n, 0u) << msg;
  const uint32_t m = body.Pack(block.data() + n, block.size() - n, msg);
  // The range table here has nine values, so the body takes 46 + 38 = 84 bytes.
  ASSERT_EQ(m, 46u + body.range.PackedSize()) << msg;
  EXPECT_EQ(block[n + 13], 127);
  // A sample of one byte in 4096, enough to notice a large stray write but not a single changed
  // byte.
  for (size_t i = n + m; i < block.size(); i += 4096)
    ASSERT_EQ(block[i], 0);

  ChlInfoS back;
  // The reader is given the whole block and must still return n: the record's length follows from
  // its own flags and counts, and the caller needs it to find the body.
  ASSERT_EQ(back.Unpack(block.data(), block.size(), msg), n) << msg;
  ExpectSamePacked(c, back);
  EXPECT_EQ(back.chl_type, 1);
  ChlMapInfoS bodyBack;
  ASSERT_EQ(bodyBack.Unpack(block.data() + n, block.size() - n, msg), m) << msg;
  EXPECT_EQ(uint32_t{bodyBack.unit_nuid}, uint32_t{body.unit_nuid});
  EXPECT_EQ(bodyBack.unit_chl_mask, body.unit_chl_mask);
  EXPECT_EQ(uint32_t{bodyBack.ext_word2}, uint32_t{body.ext_word2});
  EXPECT_EQ(bodyBack.form_byte, 127);
  EXPECT_TRUE(SameRange(bodyBack.range, body.range));
}

}  // namespace
}  // namespace VYK90
