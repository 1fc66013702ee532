/*
 * Decodes one device-information entry from its packed bytes and writes device data as log text.
 * Unpack reads the fixed 272 bytes, then moves a running offset over the unit block, channel key
 * and barcode list, each of which starts where the one before ended. The nested unpackers return
 * the bytes they used, and 0 stops the whole entry with their reason placed behind a text of this
 * level.
 */
#include "records/device_info.h"

#include <cstring>

#include "common/conversions.h"
#include "records/byte_codec.h"
#include "records/record_text.h"

namespace VYK90 {

namespace rd = records_detail;

namespace {

constexpr uint16_t kOldUnitBlockVersion = 2;
constexpr uint16_t kFirstUnitBodyVersion = 5;

// The older 74-byte unit block onto the unit body.
void ReadOldUnitBlock(const uint8_t* src, ChlMapInfoS& body)
{
  // The caller must have checked that 74 bytes are present. The fields up to the channel mask take
  // 20 and the range table the other 54.
  ByteReader r(src, st_DeviceInfo::kOldUnitBlockSize);
  body.MidDevID = r.ReadU16();
  body.MidNuid = r.ReadU32();
  body.unit_nuid = r.ReadU32();
  body.unit_type = r.ReadU16();
  body.unit_sub_type = r.ReadU16();
  body.unit_firm_ware_ver = r.ReadU16();
  body.unit_hard_ware_ver = r.ReadU16();
  body.unit_id = r.ReadU8();
  body.unit_chl_mask = r.ReadU8();
  std::memset(body.ext_block, 0, sizeof body.ext_block);
  // The range table in its fixed 54-byte image (little-endian, as in memory).
  r.ReadBytes(&body.range, sizeof body.range);
}

}  // namespace

std::string st_DeviceVerInfo::ToStr() const
{
  return std::string("VYK90::st_DeviceVerInfo::ToStr") + ": " + rd::LangText(1164) +
         FormatStr(" 0x%04X, ", DevVer) + rd::LangText(1165) + FormatStr(" 0x%08X, ", DevSN);
}

uint32_t st_DeviceInfo::Unpack(const uint8_t* src, uint32_t length, std::string& message)
{
  // A null source counts as empty, so the length test below rejects it before any byte is read.
  if (!src)
    length = 0;
  if (length < kMinSize) {
    message =
        rd::LangText(841) + IntToStr(static_cast<int32_t>(length)) + ", " + rd::LangText(842) + "6";
    return 0;
  }
  DevType = src[0];
  UnitID = src[2];
  ChlID = src[3];
  const uint16_t version = static_cast<uint16_t>(src[4] | (src[5] << 8));
  // The version is judged before the full length, so a newer entry is reported as newer even when
  // only 6 bytes are given.
  if (version > kRecordVersion) {
    message = rd::NewerVersionText(version);
    return 0;
  }
  if (length < kFixedSize) {
    message = rd::LangText(841) + IntToStr(static_cast<int32_t>(length)) + ", " +
              rd::LangText(842) + "272";
    return 0;
  }
  ByteReader r(src + 6, kFixedSize - 6);
  MidNuid = r.ReadU32();
  UnitNuid = r.ReadU32();
  DevID = r.ReadU16();
  r.ReadBytes(&MidVerInfo, sizeof MidVerInfo);
  r.ReadBytes(&LowVerInfo, sizeof LowVerInfo);
  LowVerInfo.VerSWJ = kRecordVersion;

  uint64_t pos = kFixedSize;
  // Must be read before VerSWJ is overwritten with the current version below, since it decides
  // which unit block follows.
  const uint16_t unitForm = MidVerInfo.VerSWJ;
  if (unitForm == kOldUnitBlockVersion) {
    // length is at least 272 here, so the subtraction cannot wrap.
    if (length - pos < kOldUnitBlockSize) {
      message = rd::LangText(1170) + ", " + rd::ShortBufferText(length - pos, kOldUnitBlockSize);
      return 0;
    }
    ReadOldUnitBlock(src + pos, UnitInfo);
    pos += kOldUnitBlockSize;
  } else if (unitForm >= kFirstUnitBodyVersion) {
    // The nested call writes into a copy, so the caller's message changes only when the entry
    // fails.
    std::string inner = message;
    const uint32_t n = UnitInfo.Unpack(src + pos, length - pos, inner);
    if (n == 0) {
      message = rd::LangText(1170) + ", " + inner;
      return 0;
    }
    pos += n;
  }
  MidVerInfo.VerSWJ = kRecordVersion;

  {
    std::string inner = message;
    const uint32_t n = ChlTestId.Unpack(src + pos, length - pos, inner);
    if (n == 0) {
      message = rd::LangText(1170) + ", " + inner + ": " + ChlTestId.ToStr();
      return 0;
    }
    pos += n;
  }
  {
    std::string inner = message;
    const uint32_t n = ChlBarcodeS::UnpackList(BarcodeList, src + pos, length - pos, inner);
    if (n == 0) {
      message = rd::LangText(1173) + inner;
      return 0;
    }
    pos += n;
  }
  {
    std::string inner = message;
    // A list can be read completely and still hold invalid records; that fails the entry too,
    // although its bytes were consumed.
    if (!ChlBarcodeS::CheckList(BarcodeList, inner)) {
      message = rd::LangText(1172) + inner + ": " + ChlBarcodeS::ToStr(BarcodeList);
      return 0;
    }
  }
  // Bytes after the barcode list are no error; the result tells where the entry ends.
  return static_cast<uint32_t>(pos);
}

std::string st_DeviceInfo::ToStr() const
{
  std::string s =
      FormatStr("%s: %s-%d-0x%08x-0x%08x-%d-%d\n", "VYK90::st_DeviceInfo::ToStr",
                rd::DevTypeName(DevType).c_str(), DevID, MidNuid, UnitNuid, UnitID, ChlID);
  s += rd::LangText(1166) + MidVerInfo.ToStr() + "\n";
  s += rd::LangText(1167) + LowVerInfo.ToStr() + "\n";
  return s;
}

}  // namespace VYK90
