/*
 * Pins down the byte layout, the refusals and the exact message texts of the barcode records. One
 * valid record feeds many of the tests: it is packed and read back field by field, compared after
 * a round trip, repeated in a list, and spoiled one field at a time for the checks. Short forms
 * and broken heads are built by hand, since Pack writes only the current form. Several tests walk
 * a table of cases, with a trace that names the case at hand.
 */
#include "records/barcode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "records/byte_codec.h"

namespace VYK90 {
namespace {

ChlBarcodeItem Item(uint16_t number, const char* code, uint64_t time)
{
  ChlBarcodeItem item;
  item.Number = number;
  // Copies no terminator: a text of 32 characters or more fills the field, and a shorter one is
  // ended by the zeros the item starts with.
  std::memcpy(item.Barcode, code, std::min(std::strlen(code), sizeof item.Barcode));
  item.ScanTime = time;
  return item;
}

// Passes Check, so a test can spoil one field and know that the refusal comes from it. Channel 16
// and number 0 sit on the edges of their ranges.
ChlBarcodeS ValidRecord()
{
  ChlBarcodeS rec;
  rec.DevType = 0x81;
  rec.MidDevID = 0x0102;
  rec.MidNuid = 0x11223344;
  rec.UnitNuid = 0x55667788;
  rec.UnitID = 3;
  rec.PhyChlID = 16;
  // Each byte differs from the others, so a block copied from the wrong offset would not compare
  // equal.
  for (size_t i = 0; i < sizeof rec.Block; ++i)
    rec.Block[i] = static_cast<uint8_t>(i);
  rec.Items.push_back(Item(0, "CELL-0001", 1600000000123456ull));
  // This text is exactly 32 characters long (5 + 26 + 1), which covers the barcode without a
  // terminator.
  rec.Items.push_back(Item(1002, "TRAY-ABCDEFGHIJKLMNOPQRSTUVWXYZ1", 1600000001000000ull));
  return rec;
}

// Uses EXPECT rather than ASSERT because a fatal assertion cannot be used in a function that
// returns a value.
std::vector<uint8_t> Packed(const ChlBarcodeS& rec)
{
  std::vector<uint8_t> buf(rec.PackedSize());
  std::string msg;
  EXPECT_EQ(rec.Pack(buf.data(), buf.size(), msg), buf.size()) << msg;
  return buf;
}

TEST(ChlBarcodeSTest, EmptyRecordPacksToGoldenBytes)
{
  ChlBarcodeS rec;
  std::vector<uint8_t> expected(82, 0);
  // Version 12 is stored low byte first, so it shows at byte 2 and byte 3 stays 0.
  expected[2] = 12;
  EXPECT_EQ(Packed(rec), expected);

  ChlBarcodeS back;
  // The three entries left over from before must be gone after reading a record whose count is 0.
  back.Items.resize(3);
  std::string msg;
  EXPECT_EQ(back.Unpack(expected.data(), expected.size(), msg), 82u);
  EXPECT_TRUE(back.Items.empty());
}

TEST(ChlBarcodeSTest, PackLayoutAndRoundTrip)
{
  ChlBarcodeS rec = ValidRecord();
  rec.Flag = 0;
  rec.ExtByte[0] = 9;  // copied but never packed
  std::vector<uint8_t> buf = Packed(rec);
  ASSERT_EQ(buf.size(), 82u + 2 * 42u);
  // Walks the bytes in the documented order without Unpack, so that an error made alike in Pack
  // and Unpack would still show here.
  ByteReader r(buf);
  EXPECT_EQ(r.ReadU8(), 0x81);
  EXPECT_EQ(r.ReadU8(), 0);
  EXPECT_EQ(r.ReadU16(), 12);
  EXPECT_EQ(r.ReadU16(), 0x0102);
  EXPECT_EQ(r.ReadU32(), 0x11223344u);
  EXPECT_EQ(r.ReadU32(), 0x55667788u);
  EXPECT_EQ(r.ReadU8(), 3);
  EXPECT_EQ(r.ReadU8(), 16);
  r.Skip(64);
  EXPECT_EQ(r.ReadU16(), 2);
  EXPECT_EQ(r.ReadU16(), 0);
  EXPECT_EQ(r.ReadFixedString(32), "CELL-0001");
  EXPECT_EQ(r.ReadU64(), 1600000000123456ull);

  ChlBarcodeS back;
  back.VerSWJ = 7;  // never changed by unpacking
  std::string msg;
  ASSERT_EQ(back.Unpack(buf.data(), buf.size(), msg), buf.size()) << msg;
  EXPECT_EQ(back.VerSWJ, 7);
  // The comparison covers every field, so the two that do not travel in the bytes, VerSWJ and
  // ExtByte, are set equal by hand first.
  back.VerSWJ = rec.VerSWJ;
  back.ExtByte[0] = 9;
  EXPECT_EQ(back, rec);
}

TEST(ChlBarcodeSTest, PackRefusesSmallCapacity)
{
  ChlBarcodeS rec = ValidRecord();
  // One byte less than the 82 + 2 * 42 = 166 needed. The 0xCC filling shows that a refused pack
  // writes nothing, not even the part that would fit.
  std::vector<uint8_t> buf(rec.PackedSize() - 1, 0xCC);
  std::string msg;
  EXPECT_EQ(rec.Pack(buf.data(), buf.size(), msg), 0u);
  EXPECT_EQ(msg, "打包错误, 缓冲区长度过小:165, 不足:166");
  for (uint8_t b : buf)
    ASSERT_EQ(b, 0xCC);
}

// A short-form body: UnitID, PhyChlID, 64-byte block, count, entries.
std::vector<uint8_t> ShortForm(std::vector<uint8_t> prefix, uint16_t count)
{
  ByteWriter w;
  w.WriteBytes(prefix.data(), prefix.size());
  w.WriteU8(4);
  w.WriteU8(5);
  w.WriteZeros(64);
  w.WriteU16(count);
  // Entries are numbered 10, 11 and so on, which lets a test tell them apart. With the prefix, the
  // whole form takes prefix + 68 + 42 * count bytes.
  for (uint16_t i = 0; i < count; ++i) {
    w.WriteU16(static_cast<uint16_t>(10 + i));
    w.WriteFixedString("SHORT", 32);
    w.WriteU64(99);
  }
  return w.Take();
}

TEST(ChlBarcodeSTest, ReadsShortForms)
{
  struct Case {
    const char* name;
    std::vector<uint8_t> prefix;
    uint32_t mid_nuid;
  };
  const Case cases[] = {
      {"flag byte", {0x82, 3}, 3},
      {"version 0", {0x82, 0, 0, 0}, 0},  // body at 2: the version word is the body's start
      {"version 1", {0x82, 0, 1, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> prefix = c.prefix;
    // Version 0: the body starts at byte 2, over the version word itself.
    if (prefix.size() == 4 && prefix[2] == 0)
      prefix.resize(2);
    std::vector<uint8_t> bytes = ShortForm(prefix, 2);
    if (c.prefix.size() == 4 && c.prefix[2] == 0) {
      // Bytes 2-3 must read as version 0, so the body starts with UnitID 0 and PhyChlID 0.
      bytes[2] = 0;
      bytes[3] = 0;
    }
    ChlBarcodeS rec;
    // The odd starting values show what Unpack touches: MidNuid must be replaced, even by 0, while
    // MidDevID and UnitNuid must survive.
    rec.MidNuid = 0xFFFFFFFF;
    rec.MidDevID = 0x4242;
    rec.UnitNuid = 0x4343;
    std::string msg;
    ASSERT_EQ(rec.Unpack(bytes.data(), bytes.size(), msg), bytes.size()) << msg;
    EXPECT_EQ(rec.DevType, 0x82);
    EXPECT_EQ(rec.MidNuid, c.mid_nuid);
    EXPECT_EQ(rec.MidDevID, 0x4242);  // not part of the short forms
    EXPECT_EQ(rec.UnitNuid, 0x4343u);
    ASSERT_EQ(rec.Items.size(), 2u);
    EXPECT_EQ(rec.Items[1].Number, 11);
    EXPECT_STREQ(rec.Items[1].Barcode, "SHORT");
    // A buffer one byte short is refused with the needed length.
    msg.clear();
    // The fixed part is still complete here, so it is the test for the entries that refuses. In
    // the flag form that is 153 bytes where 2 + 68 + 84 = 154 are needed.
    EXPECT_EQ(rec.Unpack(bytes.data(), bytes.size() - 1, msg), 0u);
    EXPECT_EQ(msg, "解包错误, 缓冲区长度过小:" + std::to_string(bytes.size() - 1) +
                       ", 不足:" + std::to_string(bytes.size()));
  }
}

TEST(ChlBarcodeSTest, RefusesShortAndVersionedInput)
{
  // A current head of zeros with only the version set. Byte 1 stays 0, as otherwise Unpack would
  // take it for a NUID and never look at the version.
  auto head = [](uint16_t version) {
    std::vector<uint8_t> b(82, 0);
    b[2] = static_cast<uint8_t>(version);
    b[3] = static_cast<uint8_t>(version >> 8);
    return b;
  };
  std::vector<uint8_t> withCount = head(12);
  withCount[80] = 2;  // two entries announced, none present
  std::vector<uint8_t> headShort = head(12);
  headShort.resize(81);
  std::vector<uint8_t> one = {0x81};
  std::vector<uint8_t> three = {0x81, 0, 12};
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  const Case cases[] = {
      {"one byte", one, "解包错误, 缓冲区长度过小:1, 不足:2"},
      {"three bytes", three, "解包错误, 缓冲区长度过小:3, 不足:4"},
      {"version 13", head(13),
       "软件版本过低: 9.1.4.5(Current), 请使用 Invalid SWJ Version(0x000D)"
       "版本或更高版本"},
      {"version 5", head(5), "历史版本:9.1.3.1, 应写兼容代码"},
      {"version 4", head(4), "历史版本:9.1.3, 应写兼容代码"},
      {"version 7", head(7), "历史版本:9.1.3.3, 应写兼容代码"},
      {"head short", headShort, "解包错误, 缓冲区长度过小:81, 不足:82"},
      {"entries short", withCount, "解包错误, 缓冲区长度过小:82, 不足:166"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChlBarcodeS rec;
    // The old text shows that a refusal replaces the message instead of adding to it.
    std::string msg = "old";
    EXPECT_EQ(rec.Unpack(c.bytes.data(), c.bytes.size(), msg), 0u);
    EXPECT_EQ(msg, c.message);
    EXPECT_TRUE(rec.Items.empty());  // nothing resized before the length is known to suffice
  }
  // Versions 2, 3 and 8 to 12 are the current form.
  for (uint16_t v : {2, 3, 8, 11, 12}) {
    // With a count of 0 the head alone is a whole record, hence 82 bytes read. The versions lie on
    // both sides of the refused range 4 to 7.
    std::vector<uint8_t> b = head(v);
    ChlBarcodeS rec;
    std::string msg;
    EXPECT_EQ(rec.Unpack(b.data(), b.size(), msg), 82u) << v;
  }
}

TEST(ChlBarcodeSTest, CheckRefusesInvalidFields)
{
  struct Case {
    const char* name;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    void (*change)(ChlBarcodeS&);
    std::string message;  // empty: passes
  };
  const Case cases[] = {
      {"valid", [](ChlBarcodeS&) {}, ""},
      {"dev type 0", [](ChlBarcodeS& r) { r.DevType = 0; }, ""},
      {"dev type 0x89", [](ChlBarcodeS& r) { r.DevType = 0x89; }, ""},
      {"dev type 0x85", [](ChlBarcodeS& r) { r.DevType = 0x85; }, "无效的设备类型: 0x85"},
      {"dev type 0x88", [](ChlBarcodeS& r) { r.DevType = 0x88; }, "无效的设备类型: 0x88"},
      {"dev type 0x8A", [](ChlBarcodeS& r) { r.DevType = 0x8A; }, "无效的设备类型: 0x8A"},
      {"mid nuid", [](ChlBarcodeS& r) { r.MidNuid = 0; }, "无效的设备号:0"},
      {"unit nuid", [](ChlBarcodeS& r) { r.UnitNuid = 0; }, "无效的设备号:0"},
      {"unit 0", [](ChlBarcodeS& r) { r.UnitID = 0; }, "无效的单元号:0"},
      {"unit 251", [](ChlBarcodeS& r) { r.UnitID = 251; }, "无效的单元号:251"},
      {"unit 250", [](ChlBarcodeS& r) { r.UnitID = 250; }, ""},
      {"channel 17", [](ChlBarcodeS& r) { r.PhyChlID = 17; }, "无效的通道号:17"},
      {"channel 0", [](ChlBarcodeS& r) { r.PhyChlID = 0; }, "无效的通道号:0"},
      {"number 250", [](ChlBarcodeS& r) { r.Items[0].Number = 250; }, ""},
      {"number 1001", [](ChlBarcodeS& r) { r.Items[0].Number = 1001; }, ""},
      {"number 9999", [](ChlBarcodeS& r) { r.Items[0].Number = 9999; }, ""},
      {"number 251", [](ChlBarcodeS& r) { r.Items[0].Number = 251; }, "条码类型无效:251"},
      {"number 1000", [](ChlBarcodeS& r) { r.Items[1].Number = 1000; }, "条码类型无效:1000"},
      {"number 10000", [](ChlBarcodeS& r) { r.Items[1].Number = 10000; }, "条码类型无效:10000"},
      {"scan time", [](ChlBarcodeS& r) { r.Items[1].ScanTime = 0; }, "扫描时间无效:0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh record for each case, so that the changes do not add up.
    ChlBarcodeS rec = ValidRecord();
    c.change(rec);
    std::string msg = "untouched";
    EXPECT_EQ(rec.Check(msg), c.message.empty());
    // A passing check must leave the message as it was.
    EXPECT_EQ(msg, c.message.empty() ? "untouched" : c.message);
  }
}

// The count and the copies always agree here; tests that need a false count patch the leading
// bytes afterwards.
std::vector<uint8_t> List(uint32_t count, const std::vector<uint8_t>& record)
{
  ByteWriter w;
  w.WriteU32(count);
  for (uint32_t i = 0; i < count; ++i)
    w.WriteBytes(record.data(), record.size());
  return w.Take();
}

TEST(ChlBarcodeSTest, UnpacksListsWithinTheCountLimit)
{
  std::vector<uint8_t> one = Packed(ValidRecord());
  std::vector<uint8_t> two = List(2, one);
  std::vector<ChlBarcodeS> list;
  std::string msg;
  ASSERT_EQ(ChlBarcodeS::UnpackList(list, two.data(), two.size(), msg), two.size()) << msg;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(ChlBarcodeS::CheckList(list, msg)) << msg;

  // The limit itself is allowed: 10000 empty records make 4 + 820000 bytes. The list still holds
  // two records from above and must be resized.
  std::vector<uint8_t> many = List(10000, Packed(ChlBarcodeS()));
  EXPECT_EQ(ChlBarcodeS::UnpackList(list, many.data(), many.size(), msg), many.size());
  EXPECT_EQ(list.size(), 10000u);
}

TEST(ChlBarcodeSTest, RefusesBadLists)
{
  std::vector<uint8_t> empty = Packed(ChlBarcodeS());
  std::vector<uint8_t> tooMany = List(0, empty);
  // Low byte first, 0x2711 is 10001. No records follow, yet the message is about the count,
  // because the limit is tested before the length.
  tooMany[0] = 0x11;  // 10001
  tooMany[1] = 0x27;
  std::vector<uint8_t> truncated = List(2, empty);
  // 167 bytes remain, more than the 4 + 2 * 70 = 144 that the list test asks for, so only the
  // second record's own unpack finds its head one byte short. That is why the expected message
  // carries the unpack prefix twice.
  truncated.resize(truncated.size() - 1);
  std::vector<uint8_t> badSecond = List(1, empty);
  std::vector<uint8_t> v13 = empty;
  v13[2] = 13;
  badSecond.insert(badSecond.end(), v13.begin(), v13.end());
  // The list was built with a count of 1 and the newer record appended by hand, so the count is
  // raised to match.
  badSecond[0] = 2;
  std::vector<uint8_t> three = {0, 0, 0};
  // At 70 bytes for the smallest record, 10000 of them need 4 + 700000 = 700004 bytes, the figure
  // in the expected message.
  std::vector<uint8_t> huge = {0x10, 0x27, 0, 0};  // 10000 records announced, none present

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  const Case cases[] = {
      {"three bytes", three, "解包错误, 缓冲区长度过小:3, 不足:4"},
      {"count 10001", tooMany, "条码个数:10001, 超过:10000"},
      {"count beyond the bytes", huge, "解包错误, 缓冲区长度过小:4, 不足:700004"},
      {"truncated", truncated, "解包错误, 解包错误, 缓冲区长度过小:81, 不足:82"},
      {"second record newer", badSecond,
       "解包错误, 软件版本过低: 9.1.4.5(Current), 请使用 Invalid SWJ "
       "Version(0x000D)版本或更高版本"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ChlBarcodeS> list;
    std::string msg;
    EXPECT_EQ(ChlBarcodeS::UnpackList(list, c.bytes.data(), c.bytes.size(), msg), 0u);
    EXPECT_EQ(msg, c.message);
  }
}

TEST(ChlBarcodeSTest, CheckListStopsAtFirstFailure)
{
  std::vector<ChlBarcodeS> list(3, ValidRecord());
  list[1].UnitID = 0;
  // A second fault of another kind: the message must name the unit number of the record before it,
  // which shows that the walk ended there.
  list[2].PhyChlID = 0;
  std::string msg;
  EXPECT_FALSE(ChlBarcodeS::CheckList(list, msg));
  EXPECT_EQ(msg, "无效的单元号:0");
}

TEST(ChlBarcodeSTest, Dumps)
{
  // The expected texts hold UTC times, so the zone is fixed first; it stays set for the rest of
  // the process.
  setenv("TZ", "UTC", 1);
  tzset();
  ChlBarcodeS rec = ValidRecord();
  const std::string one =
      "VYK9-0x11223344-3-16, 条码个数:2"
      "\n序号:0, 条码:CELL-0001, 录时:2020-09-13 12:26:40.123"
      "\n序号:1002, 条码:TRAY-ABCDEFGHIJKLMNOPQRSTUVWXYZ1, 录时:2020-09-13 12:26:41.000";
  // 1600000000123456 microseconds print as .123: the digits below a millisecond are dropped.
  EXPECT_EQ(rec.ToStr(), one);
  EXPECT_EQ(ChlBarcodeS::ToStr({rec, ChlBarcodeS()}),
            "VYK90::ChlBarcodeS::ToStr条码个数:2\n" + one + "\nInvld-0x00000000-0-0, 条码个数:0");
}

}  // namespace
}  // namespace VYK90
