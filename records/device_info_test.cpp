/*
 * Builds device-information entries byte by byte and checks how they unpack, how they fail and how
 * they print. The helpers each produce one section, and Entry joins them behind a handwritten
 * fixed part, so a test can swap the unit block, barcode list or version on its own. Failure tests
 * mostly cut a good entry at a section boundary plus a few bytes, which makes the length in the
 * expected message easy to derive.
 */
#include "records/device_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "records/byte_codec.h"
#include "records/record_text.h"

namespace VYK90 {
namespace {

// The unit id is a parameter because 0 gives a record that still packs but does not pass the list
// check.
ChlBarcodeS Barcode(uint8_t unitId)
{
  ChlBarcodeS rec;
  rec.DevType = 0x81;
  rec.MidNuid = 0x11223344;
  rec.UnitNuid = 0x55667788;
  rec.UnitID = unitId;
  rec.PhyChlID = 4;
  ChlBarcodeItem item;
  item.Number = 1002;
  std::memcpy(item.Barcode, "TRAY-7", 6);
  item.ScanTime = 1600000000000000ull;
  rec.Items.push_back(item);
  return rec;
}

// Writes the u32 count and then the records through their own Pack, whose result must equal
// PackedSize.
std::vector<uint8_t> BarcodeList(const std::vector<ChlBarcodeS>& list)
{
  ByteWriter w;
  w.WriteU32(static_cast<uint32_t>(list.size()));
  std::vector<uint8_t> out = w.Take();
  for (const ChlBarcodeS& rec : list) {
    std::vector<uint8_t> b(rec.PackedSize());
    std::string msg;
    EXPECT_EQ(rec.Pack(b.data(), b.size(), msg), b.size()) << msg;
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// The 74-byte unit block of the oldest form.
std::vector<uint8_t> OldUnitBlock()
{
  ByteWriter w;
  w.WriteU16(0x0A0B);
  w.WriteU32(0x11223344);
  w.WriteU32(0x55667788);
  w.WriteU16(0x0181);
  w.WriteU16(2);
  w.WriteU16(3);
  w.WriteU16(4);
  w.WriteU8(3);
  w.WriteU8(0xF0);
  w.WriteU16(0x1FFF);
  // Thirteen floats, 1.0 to 13.0, after the two-byte mask make the 54-byte range table; with the
  // 20 bytes before it the block has 74. The last float comes back as unit_range_temp.
  for (int i = 0; i < 13; ++i)
    w.WriteF32(1.0f + static_cast<float>(i));
  return w.Take();
}

std::vector<uint8_t> UnitBody()
{
  ChlMapInfoS body;
  body.unit_nuid = 0x55667788;
  body.unit_type = 0x0181;
  body.unit_id = 3;
  body.unit_chl_mask = 0x00FF;
  // A non-zero extended field, so the test can tell that the long form carries it.
  body.ext_word2 = 0x42;
  body.range.unit_range_mask = 0x0101;
  body.range.unit_range_volt0 = 5.0f;
  body.range.unit_range_dcurr0 = 20.0f;
  std::vector<uint8_t> b(body.PackedSize());
  std::string msg;
  EXPECT_EQ(body.Pack(b.data(), b.size(), msg), b.size());
  return b;
}

// A device-information entry with a middle-machine block of record version `unitForm`.
std::vector<uint8_t> Entry(uint16_t unitForm, const std::vector<uint8_t>& unitBlock,
                           const std::vector<uint8_t>& barcodes, uint16_t version = 12)
{
  // Everything up to the unit block adds up to 272 bytes: 16 for the head and twice 2 + 4 + 2 +
  // 120 for the version blocks.
  ByteWriter w;
  w.WriteU8(0x81);
  w.WriteU8(0xEE);  // not read
  w.WriteU8(3);
  w.WriteU8(4);
  w.WriteU16(version);
  w.WriteU32(0x11223344);
  w.WriteU32(0x55667788);
  w.WriteU16(258);
  // Middle-machine version block.
  w.WriteU16(0x0910);
  w.WriteU32(0xA0B0C0D0);
  w.WriteU16(unitForm);
  // Each byte holds its own index, so Rest[119] being 119 shows the block was copied to its end
  // without a shift.
  for (int i = 0; i < 120; ++i)
    w.WriteU8(static_cast<uint8_t>(i));
  // Lower-machine version block.
  w.WriteU16(0x0203);
  w.WriteU32(7);
  // Differs from the middle-machine version on purpose: it must not influence the unit block, and
  // it must read as 12 after unpacking.
  w.WriteU16(3);
  w.WriteZeros(120);
  w.WriteBytes(unitBlock.data(), unitBlock.size());
  // Channel key, stream form.
  w.WriteU16(258);
  w.WriteU8(0x81);
  w.WriteU8(0x5A);
  w.WriteU16(0xFFFF);
  w.WriteU32(0x11223344);
  w.WriteU32(0x55667788);
  // The key has 14 bytes before these five, 19 in all. The fourth value here is the one checked as
  // ChlIDCol.
  const uint8_t tail[5] = {3, 4, 1, 2, 0};
  w.WriteBytes(tail, sizeof tail);
  w.WriteBytes(barcodes.data(), barcodes.size());
  return w.Take();
}

TEST(DeviceInfoTest, DefaultState)
{
  const st_DeviceInfo d;
  EXPECT_EQ(d.VerSWJ, 12);
  EXPECT_EQ(d.MidVerInfo.VerSWJ, 12);
  EXPECT_EQ(d.LowVerInfo.VerSWJ, 12);
  EXPECT_EQ(d.ChlTestId.VerSWJ, 12);
  EXPECT_EQ(d.UnitInfo.unit_nuid, 0u);
  EXPECT_TRUE(d.BarcodeList.empty());
}

TEST(DeviceInfoTest, EachUnitBlockForm)
{
  const std::vector<uint8_t> barcodes = BarcodeList({Barcode(3)});
  const std::vector<uint8_t> oldBlock = OldUnitBlock();
  const std::vector<uint8_t> body = UnitBody();
  // The short form of the unit body: byte 13 is the channel mask, the range table follows.
  const std::vector<uint8_t> shortBody = {0x88, 0x77, 0x66, 0x55, 0x81, 0,    0, 0,
                                          0,    0,    0,    0,    3,    0x0F, 0, 0};
  // Versions 0, 1, 3 and 4 bring no unit block. Version 12 appears with both a long and a short
  // body, because the body's own bytes, not the version, tell those two apart.
  struct Case {
    uint16_t form;
    const std::vector<uint8_t>* block;
    size_t blockLen;
  } cases[] = {
      {0, nullptr, 0},    {1, nullptr, 0},         {3, nullptr, 0},          {4, nullptr, 0},
      {2, &oldBlock, 74}, {5, &body, body.size()}, {12, &body, body.size()}, {12, &shortBody, 16},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.form);
    const std::vector<uint8_t> none;
    const std::vector<uint8_t> bytes = Entry(k.form, k.block ? *k.block : none, barcodes);
    st_DeviceInfo d;
    // Markers in three extended fields show below which of them each form clears, overwrites or
    // leaves alone.
    d.UnitInfo.ext_block[5] = 0xAA;
    d.UnitInfo.ext_word1 = 0x99;
    d.UnitInfo.form_byte = 0x77;
    std::string msg = "untouched";
    const uint32_t n = d.Unpack(bytes.data(), static_cast<uint32_t>(bytes.size()), msg);
    // Stops the test on a wrong count, as the field checks after it would mean little. For version
    // 2 the sum is 272 + 74 + 19 plus the barcode list.
    ASSERT_EQ(n, 272 + k.blockLen + 19 + barcodes.size()) << msg;
    EXPECT_EQ(n, bytes.size());
    EXPECT_EQ(msg, "untouched");
    EXPECT_EQ(d.DevType, 0x81);
    EXPECT_EQ(d.Reserved, 0);
    EXPECT_EQ(d.UnitID, 3);
    EXPECT_EQ(d.ChlID, 4);
    EXPECT_EQ(d.MidNuid, 0x11223344u);
    EXPECT_EQ(d.UnitNuid, 0x55667788u);
    EXPECT_EQ(d.DevID, 258);
    EXPECT_EQ(d.MidVerInfo.DevVer, 0x0910);
    EXPECT_EQ(d.MidVerInfo.DevSN, 0xA0B0C0D0u);
    EXPECT_EQ(d.MidVerInfo.Rest[119], 119);
    // The entry carried k.form here; after unpacking the field holds the current version.
    EXPECT_EQ(d.MidVerInfo.VerSWJ, 12);
    EXPECT_EQ(d.LowVerInfo.VerSWJ, 12);
    // The braces make a temporary copy, so the macro binds no reference to a member that may be
    // unaligned in its record.
    EXPECT_EQ(uint16_t{d.ChlTestId.MidDevID}, 258);
    EXPECT_EQ(d.ChlTestId.StreamByte, 0x5A);
    EXPECT_EQ(d.ChlTestId.ChlIDCol, 2);
    ASSERT_EQ(d.BarcodeList.size(), 1u);
    EXPECT_EQ(d.BarcodeList[0], Barcode(3));
    // Without a block UnitInfo is not touched, so the marker survives.
    if (!k.block) {
      EXPECT_EQ(d.UnitInfo.unit_nuid, 0u);
      EXPECT_EQ(d.UnitInfo.ext_block[5], 0xAA);
    } else if (k.form == 2) {
      EXPECT_EQ(d.UnitInfo.MidDevID, 0x0A0B);
      EXPECT_EQ(d.UnitInfo.MidNuid, 0x11223344u);
      EXPECT_EQ(d.UnitInfo.unit_nuid, 0x55667788u);
      EXPECT_EQ(d.UnitInfo.unit_hard_ware_ver, 4);
      EXPECT_EQ(d.UnitInfo.unit_id, 3);
      // The old block stores the mask as one byte, 0xF0, and widening leaves the high byte 0.
      EXPECT_EQ(d.UnitInfo.unit_chl_mask, 0x00F0);
      // Viewing the body as raw bytes checks the offsets themselves: 22 to 37 must be zeroed, and
      // the range table must land at 52.
      const uint8_t* image = reinterpret_cast<const uint8_t*>(&d.UnitInfo);
      for (int i = 22; i < 38; ++i)
        EXPECT_EQ(image[i], 0) << i;
      EXPECT_EQ(d.UnitInfo.ext_word1, 0x99u);  // the other extended fields keep their values
      EXPECT_EQ(d.UnitInfo.form_byte, 0x77);
      EXPECT_EQ(d.UnitInfo.range.unit_range_mask, 0x1FFF);
      EXPECT_EQ(d.UnitInfo.range.unit_range_temp, 13.0f);
      EXPECT_TRUE(std::memcmp(image + 52, oldBlock.data() + 20, 54) == 0);
    } else if (k.block == &body) {
      EXPECT_EQ(d.UnitInfo.form_byte, 127);
      EXPECT_EQ(d.UnitInfo.unit_chl_mask, 0x00FF);
      EXPECT_EQ(uint32_t{d.UnitInfo.ext_word2}, 0x42u);
      EXPECT_EQ(d.UnitInfo.range.unit_range_dcurr0, 20.0f);
    } else {
      // In the short form byte 13 serves as both form byte and channel mask, so both read 0x0F,
      // and the extended marker stays.
      EXPECT_EQ(d.UnitInfo.form_byte, 0x0F);
      EXPECT_EQ(d.UnitInfo.unit_chl_mask, 0x0F);
      EXPECT_EQ(d.UnitInfo.ext_word1, 0x99u);
    }
  }
}

TEST(DeviceInfoTest, FailureMessages)
{
  const std::vector<uint8_t> barcodes = BarcodeList({Barcode(3)});
  const std::vector<uint8_t> good = Entry(12, UnitBody(), barcodes);
  // Offset of the channel key, from which the later cuts are counted.
  const uint32_t bodyEnd = 272 + static_cast<uint32_t>(UnitBody().size());
  std::string msg;

  st_DeviceInfo d;
  EXPECT_EQ(d.Unpack(good.data(), 5, msg), 0u);
  EXPECT_EQ(msg, "缓冲区长度过小:5, 不足:6");
  // 271 bytes pass the 6-byte minimum and the version test, then miss the fixed part by one.
  EXPECT_EQ(d.Unpack(good.data(), 271, msg), 0u);
  EXPECT_EQ(msg, "缓冲区长度过小:271, 不足:272");
  // The claimed length of 300 is ignored for a null source and reported as 0.
  EXPECT_EQ(d.Unpack(nullptr, 300, msg), 0u);
  EXPECT_EQ(msg, "缓冲区长度过小:0, 不足:6");

  // A newer entry version fails whatever its length, after the first identity bytes.
  const std::vector<uint8_t> newer = Entry(12, UnitBody(), barcodes, 13);
  for (uint32_t len : {6u, 300u, static_cast<uint32_t>(newer.size())}) {
    // A new object for each length, so the three identity bytes checked below must come from this
    // call.
    st_DeviceInfo n;
    EXPECT_EQ(n.Unpack(newer.data(), len, msg), 0u);
    EXPECT_EQ(msg, "软件版本过低: " + records_detail::SwjVerName(12) + ", 请使用 " +
                       records_detail::SwjVerName(13) + "版本或更高版本");
    EXPECT_EQ(n.DevType, 0x81);
    EXPECT_EQ(n.UnitID, 3);
    EXPECT_EQ(n.ChlID, 4);
  }

  // Unit block cut short: the body's own text after text 1170.
  EXPECT_EQ(d.Unpack(good.data(), 272 + 20, msg), 0u);
  EXPECT_EQ(msg, "无效通道量程信息, 缓冲区长度过小:20, 不足:46");
  // One missing byte gets past the body's first length check and fails further in, which adds
  // another text; only the start of the message is compared.
  EXPECT_EQ(d.Unpack(good.data(), bodyEnd - 1, msg), 0u);
  EXPECT_EQ(msg.rfind("无效通道量程信息, 解包失败: 缓冲区长度过小:", 0), 0u) << msg;
  const std::vector<uint8_t> old = Entry(2, OldUnitBlock(), barcodes);
  EXPECT_EQ(d.Unpack(old.data(), 272 + 73, msg), 0u);
  EXPECT_EQ(msg, "无效通道量程信息, 缓冲区长度过小:73, 不足:74");

  // Channel key cut short: the key's text and its dump.
  st_DeviceInfo k;
  EXPECT_EQ(k.Unpack(good.data(), bodyEnd + 10, msg), 0u);
  EXPECT_EQ(msg, "无效通道量程信息, 缓冲区长度过小:10, 不足:19: " + ChlTestIdS().ToStr());

  // Barcode list: unreadable, then readable but invalid.
  EXPECT_EQ(d.Unpack(good.data(), bodyEnd + 19 + 3, msg), 0u);
  EXPECT_EQ(msg.rfind("解包条码信息失败:", 0), 0u) << msg;
  // The second record has unit id 0. The list unpacks in full, and the check after it rejects that
  // record.
  const std::vector<uint8_t> bad = Entry(12, UnitBody(), BarcodeList({Barcode(3), Barcode(0)}));
  EXPECT_EQ(d.Unpack(bad.data(), static_cast<uint32_t>(bad.size()), msg), 0u);
  EXPECT_EQ(msg.rfind("无效条码信息:无效的单元号:0: VYK90::ChlBarcodeS::ToStr", 0), 0u) << msg;
}

TEST(DeviceInfoTest, DumpHasThreeLines)
{
  const std::vector<uint8_t> bytes = Entry(12, UnitBody(), BarcodeList({Barcode(3)}));
  st_DeviceInfo d;
  std::string msg;
  ASSERT_NE(d.Unpack(bytes.data(), static_cast<uint32_t>(bytes.size()), msg), 0u) << msg;
  EXPECT_EQ(
      d.ToStr(),
      "VYK90::st_DeviceInfo::ToStr: VYK9-258-0x11223344-0x55667788-3-4\n"
      "中位机版本:VYK90::st_DeviceVerInfo::ToStr: 设备版本号: 0x0910, 设备序列号: 0xA0B0C0D0, \n"
      "下位机版本:VYK90::st_DeviceVerInfo::ToStr: 设备版本号: 0x0203, 设备序列号: 0x00000007, \n");
  // A default object prints too: device type 0 gives the name Invld, and the numbers are zeros at
  // their full width.
  EXPECT_EQ(
      st_DeviceInfo().ToStr(),
      "VYK90::st_DeviceInfo::ToStr: Invld-0-0x00000000-0x00000000-0-0\n"
      "中位机版本:VYK90::st_DeviceVerInfo::ToStr: 设备版本号: 0x0000, 设备序列号: 0x00000000, \n"
      "下位机版本:VYK90::st_DeviceVerInfo::ToStr: 设备版本号: 0x0000, 设备序列号: 0x00000000, \n");
}

}  // namespace
}  // namespace VYK90
