/*
 * Turns barcode records into bytes and back, checks their fields and prints them. Packing writes
 * one layout, while unpacking first works out from the leading bytes which layout it has, then
 * reads the part from UnitID on with the same code for them all. The list functions run the
 * single-record ones over consecutive records, moving on by the byte count each unpack returns. A
 * return of 0 bytes means failure, with the reason in the message.
 */
#include "records/barcode.h"

#include "common/conversions.h"
#include "records/byte_codec.h"
#include "records/device_types.h"
#include "records/record_text.h"

namespace VYK90 {

namespace rd = records_detail;

namespace {

constexpr int kPackShort = 1082;
constexpr int kUnpackShort = 1083;
// The smallest packed record: a short form with its body at byte 2 and no entries.
constexpr uint64_t kMinRecordSize = 2 + 68;

// The fields take 2 + 32 + 8 = 42 bytes, which must stay equal to kPackedSize because PackedSize
// and Unpack count with it. ReadItem has to follow the same order.
void WriteItem(ByteWriter& w, const ChlBarcodeItem& item)
{
  w.WriteU16(item.Number);
  w.WriteBytes(item.Barcode, sizeof item.Barcode);
  w.WriteU64(item.ScanTime);
}

void ReadItem(ByteReader& r, ChlBarcodeItem& item)
{
  item.Number = r.ReadU16();
  r.ReadBytes(item.Barcode, sizeof item.Barcode);
  item.ScanTime = r.ReadU64();
}

}  // namespace

uint32_t ChlBarcodeS::Pack(uint8_t* dest, uint64_t capacity, std::string& message) const
{
  const uint64_t needed = PackedSize();
  // Both refusals come before the first write, so a failed pack leaves dest as it was.
  if (!dest || capacity < needed) {
    message = rd::ShortBufferText(dest ? capacity : 0, needed, kPackShort);
    return 0;
  }
  if (Items.size() > 0xFFFF) {
    // The count field is 16 bits wide: more entries cannot be stored.
    message = rd::LangText(1072) + rd::Dec(Items.size()) + ", " + rd::LangText(1084) + "65535";
    return 0;
  }
  ByteWriter w(dest, needed);
  w.WriteU8(DevType);
  w.WriteU8(Flag);
  // The constant is written, not VerSWJ, because the bytes that follow have this version's layout
  // whatever the field holds.
  w.WriteU16(kRecordVersion);
  w.WriteU16(MidDevID);
  w.WriteU32(MidNuid);
  w.WriteU32(UnitNuid);
  w.WriteU8(UnitID);
  w.WriteU8(PhyChlID);
  w.WriteBytes(Block, sizeof Block);
  w.WriteU16(static_cast<uint16_t>(Items.size()));
  for (const ChlBarcodeItem& item : Items)
    WriteItem(w, item);
  return static_cast<uint32_t>(w.Size());
}

uint32_t ChlBarcodeS::Unpack(const uint8_t* src, uint64_t available, std::string& message)
{
  // A null source counts as zero bytes, so the length test below refuses it before anything is
  // read.
  if (!src)
    available = 0;
  if (available < 2) {
    message = rd::ShortBufferText(available, 2, kUnpackShort);
    return 0;
  }
  ByteReader r(src, available);
  DevType = r.ReadU8();
  const uint8_t flag = r.ReadU8();
  uint64_t body = 0;  // offset of a short form's body, 0 for the current form
  if (flag != 0) {
    MidNuid = flag;
    body = 2;
  } else {
    if (available < 4) {
      message = rd::ShortBufferText(available, 4, kUnpackShort);
      return 0;
    }
    const uint16_t version = r.ReadU16();
    if (version > kRecordVersion) {
      message = rd::NewerVersionText(version);
      return 0;
    }
    // Past these tests remain 0 and 1, the short forms, and 2, 3 and 8 up to kRecordVersion, which
    // share the current head.
    if (version >= 4 && version <= 7) {
      message = rd::OlderVersionText(version);
      return 0;
    }
    if (version == 0) {
      MidNuid = 0;
      body = 2;
    } else if (version == 1) {
      MidNuid = 0;
      body = 4;
    }
  }

  if (body == 0) {
    if (available < kHeadSize) {
      message = rd::ShortBufferText(available, kHeadSize, kUnpackShort);
      return 0;
    }
    MidDevID = r.ReadU16();
    MidNuid = r.ReadU32();
    UnitNuid = r.ReadU32();
  } else {
    if (available < body + 68) {
      message = rd::ShortBufferText(available, body + 68, kUnpackShort);
      return 0;
    }
    // For version 0 the reader already stands at byte 4 but the body starts at byte 2, so a fresh
    // reader is set to the body. UnitID and PhyChlID then come from the two zero version bytes.
    // MidDevID and UnitNuid are not in the short forms and keep their earlier values.
    r = ByteReader(src, available);
    r.Skip(body);
  }
  UnitID = r.ReadU8();
  PhyChlID = r.ReadU8();
  r.ReadBytes(Block, sizeof Block);
  const uint16_t count = r.ReadU16();
  // After the current head the position is 82, so two entries need 82 + 84 = 166 bytes. This is
  // tested before the resize, so a count without its bytes allocates nothing.
  const uint64_t needed = r.Position() + uint64_t{ChlBarcodeItem::kPackedSize} * count;
  if (available < needed) {
    message = rd::ShortBufferText(available, needed, kUnpackShort);
    return 0;
  }
  Items.resize(count);
  for (ChlBarcodeItem& item : Items)
    ReadItem(r, item);
  return static_cast<uint32_t>(needed);
}

// Stops at the first bad field and leaves message alone on success. A record unpacked from version
// 0 or 1 has MidNuid 0 and is refused until the caller fills it in.
bool ChlBarcodeS::Check(std::string& message) const
{
  if (!IsChannelDevType(DevType)) {
    message = rd::LangText(1076) + FormatStr(" 0x%02X", DevType);
    return false;
  }
  if (MidNuid == 0) {
    message = rd::LangText(1077) + rd::Dec(MidNuid);
    return false;
  }
  if (UnitNuid == 0) {
    message = rd::LangText(1077) + rd::Dec(UnitNuid);
    return false;
  }
  if (UnitID < 1 || UnitID > 250) {
    message = rd::LangText(1078) + rd::Dec(UnitID);
    return false;
  }
  if (PhyChlID < 1 || PhyChlID > 16) {
    message = rd::LangText(1079) + rd::Dec(PhyChlID);
    return false;
  }
  for (const ChlBarcodeItem& item : Items) {
    if (!(item.Number <= 250 || (item.Number >= 1001 && item.Number <= 9999))) {
      message = rd::LangText(1080) + rd::Dec(item.Number);
      return false;
    }
    if (item.ScanTime == 0) {
      message = rd::LangText(1081) + rd::Dec(item.ScanTime);
      return false;
    }
  }
  return true;
}

std::string ChlBarcodeS::ToStr() const
{
  std::string s = FormatStr("%s-0x%08X-%d-%d, ", rd::DevTypeName(DevType).c_str(),
                            static_cast<unsigned>(MidNuid), UnitID, PhyChlID);
  s += rd::LangText(1072) + rd::Dec(Items.size());
  for (const ChlBarcodeItem& item : Items) {
    s += "\n" + rd::LangText(1073) + rd::Dec(item.Number) + ", " + rd::LangText(1074) +
         rd::FixedField(item.Barcode, sizeof item.Barcode) + ", " + rd::LangText(1075) +
         rd::TimeMsText(item.ScanTime);
  }
  return s;
}

uint32_t ChlBarcodeS::UnpackList(std::vector<ChlBarcodeS>& list, const uint8_t* src,
                                 uint64_t available, std::string& message)
{
  if (!src)
    available = 0;
  if (available < 4) {
    message = rd::ShortBufferText(available, 4, kUnpackShort);
    return 0;
  }
  ByteReader r(src, available);
  const uint32_t count = r.ReadU32();
  if (count > kMaxListCount) {
    message = rd::LangText(1072) + rd::Dec(count) + ", " + rd::LangText(1084) + "10000";
    return 0;
  }
  // Every record takes at least the smallest short form: refuse a count the bytes cannot hold
  // before the list is resized.
  const uint64_t least = 4 + kMinRecordSize * count;
  if (available < least) {
    message = rd::ShortBufferText(available, least, kUnpackShort);
    return 0;
  }
  list.resize(count);
  uint64_t pos = 4;
  for (ChlBarcodeS& rec : list) {
    uint32_t used = rec.Unpack(src + pos, available - pos, message);
    // A record that was read takes at least 70 bytes, so 0 can only mean failure. The list keeps
    // its new size then, though not all its records were read.
    if (used == 0) {
      message = "解包错误, " + message;
      return 0;
    }
    pos += used;
    if (pos > UINT32_MAX) {
      // The result is 32 bits wide: a longer list cannot be reported as read.
      message = "解包错误, " + rd::Dec(pos) + " > 4294967295";
      return 0;
    }
  }
  return static_cast<uint32_t>(pos);
}

// An empty list passes. The message gives the reason but not which record failed.
bool ChlBarcodeS::CheckList(const std::vector<ChlBarcodeS>& list, std::string& message)
{
  for (const ChlBarcodeS& rec : list)
    if (!rec.Check(message))
      return false;
  return true;
}

std::string ChlBarcodeS::ToStr(const std::vector<ChlBarcodeS>& list)
{
  std::string s = "VYK90::ChlBarcodeS::ToStr" + rd::LangText(1072) + rd::Dec(list.size());
  for (const ChlBarcodeS& rec : list)
    s += "\n" + rec.ToStr();
  return s;
}

}  // namespace VYK90
