/*
 * Converts a middle machine, its units and their channels to and from one flat byte image.
 * MidInfoS handles a fixed head and then a counted list of units; a unit is its status, its body
 * and its channels, and the calls nest in the order of the bytes. A pack or unpack call returns
 * the bytes written or consumed, with 0 for failure and the reason in message. Positions are
 * summed in 64 bits and checked before they are narrowed to the 32-bit result. A failed unpack can
 * leave its object partly filled, so a 0 means the contents are incomplete.
 */
#include "common/records/unit_info.h"

#include <cstring>
#include <limits>
#include <utility>

#include "common/records/byte_codec.h"
#include "common/records/record_text.h"

namespace VYK90 {

namespace rd = records_detail;

namespace {

constexpr const char* kPackPrefix = "打包失败: ";
constexpr const char* kUnpackPrefix = "解包失败: ";
constexpr uint64_t kUint32Max = std::numeric_limits<uint32_t>::max();
// The smallest packed channel: its prefix and a head of record version 2 to 7.
constexpr uint64_t kMinChannelSize = UnitInfoS::kChlPrefixSize + ChlInfoS::kOldHeadSize;

// Callers up the nesting each add their own prefix, so the number of prefixes shows how deep the
// failure was. A unit body that does not fit during MidInfoS::Pack gets three: from
// UnitInfoS::Pack, PackUnits and MidInfoS::Pack.
void Prefix(std::string& message, const char* prefix) { message.insert(0, prefix); }

// Status word packed as two words: bit 0, then the word shifted right by one.
void WriteStatus(ByteWriter& w, uint32_t status)
{
  w.WriteU32(status & 1u);
  w.WriteU32(status >> 1);
}

uint32_t ReadStatus(ByteReader& r)
{
  // Reverses WriteStatus: a status of 5 is stored as the words 1 and 2 and comes back as 1 | (2 <<
  // 1) = 5. Only bit 0 of the first word counts, and the top bit of the second is shifted out.
  const uint32_t low = r.ReadU32() & 1u;
  const uint32_t high = r.ReadU32();
  return low | (high << 1);
}

// Checks a total against the 32-bit result; true when it fits.
bool FitsResult(uint64_t pos, const char* prefix, std::string& message)
{
  if (pos <= kUint32Max) return true;
  message = std::string(prefix) + rd::ShortBufferText(kUint32Max, pos);
  return false;
}

}  // namespace

// ---- unit body ----

uint32_t ChlMapInfoS::Pack(uint8_t* dest, uint64_t capacity, std::string& message) const
{
  // A null buffer counts as one of no capacity, so it ends in the ordinary short-buffer message
  // before anything is written through it.
  if (!dest) capacity = 0;
  const uint32_t size = PackedSize();
  if (capacity < size) {
    message = rd::ShortBufferText(capacity, size);
    return 0;
  }
  ByteWriter w(dest, kExtendedHeadSize);
  w.WriteU32(unit_nuid);
  w.WriteU16(unit_type);
  w.WriteU16(unit_sub_type);
  w.WriteU16(unit_firm_ware_ver);
  w.WriteU16(unit_hard_ware_ver);
  w.WriteU8(unit_id);
  // The extended form is written whatever form_byte holds, so a unit that was read in the short
  // form goes out in the extended one, with the ext_ fields as they stand in the object.
  w.WriteU8(kExtendedMark);
  w.WriteU16(unit_chl_mask);
  w.WriteBytes(ext_block, sizeof ext_block);
  w.WriteU32(ext_word1);
  w.WriteU16(ext_half1);
  w.WriteU8(ext_byte1);
  w.WriteU32(ext_word2);
  w.WriteU16(ext_half2);
  w.WriteU8(ext_byte2);
  if (!w.Ok() || range.Pack(dest + kExtendedHeadSize, capacity - kExtendedHeadSize) == 0) {
    message = rd::ShortBufferText(capacity, size);
    return 0;
  }
  return size;
}

uint32_t ChlMapInfoS::Unpack(const uint8_t* src, uint64_t available, std::string& message)
{
  if (!src) available = 0;
  // The form byte is the last of the 14 bytes that both forms share, so this much must be present
  // before the form can be told; the longer head is checked once it is known.
  if (available < kShortHeadSize) {
    message = rd::ShortBufferText(available, kShortHeadSize);
    return 0;
  }
  ByteReader r(src, available);
  unit_nuid = r.ReadU32();
  unit_type = r.ReadU16();
  unit_sub_type = r.ReadU16();
  unit_firm_ware_ver = r.ReadU16();
  unit_hard_ware_ver = r.ReadU16();
  unit_id = r.ReadU8();
  form_byte = r.ReadU8();
  uint32_t rangeAt = kShortHeadSize;
  // The form byte has two uses: the mark announces the longer head with a 16-bit mask, while
  // another value is itself the mask of a short head. The short form leaves the ext_ fields
  // untouched.
  if (form_byte == kExtendedMark) {
    if (available < kExtendedHeadSize) {
      message = rd::ShortBufferText(available, kExtendedHeadSize);
      return 0;
    }
    unit_chl_mask = r.ReadU16();
    r.ReadBytes(ext_block, sizeof ext_block);
    ext_word1 = r.ReadU32();
    ext_half1 = r.ReadU16();
    ext_byte1 = r.ReadU8();
    ext_word2 = r.ReadU32();
    ext_half2 = r.ReadU16();
    ext_byte2 = r.ReadU8();
    rangeAt = kExtendedHeadSize;
  } else {
    unit_chl_mask = form_byte;
  }
  const uint32_t n = range.Unpack(src + rangeAt, available - rangeAt);
  if (n == 0) {
    // The failed call gives only 0, so the size for the message is worked out separately, counted
    // from the start of the body like available.
    const uint64_t needed = rangeAt + ChlRangeInfoS::PackedSizeAt(src + rangeAt, available - rangeAt);
    message = std::string(kUnpackPrefix) + rd::ShortBufferText(available, needed);
    return 0;
  }
  return rangeAt + n;
}

// ---- unit ----

uint32_t UnitInfoS::Pack(uint8_t* dest, uint64_t capacity, std::string& message) const
{
  if (!dest) capacity = 0;
  if (capacity < kStatusSize) {
    message = rd::ShortBufferText(capacity, kStatusSize);
    return 0;
  }
  ByteWriter w(dest, kStatusSize);
  WriteStatus(w, unit_workstatus);
  uint64_t pos = kStatusSize;
  uint32_t n = body.Pack(dest + pos, capacity - pos, message);
  if (n == 0) {
    Prefix(message, kPackPrefix);
    return 0;
  }
  pos += n;
  n = ChlInfoS::PackUnitList(channels, dest + pos, capacity - pos, message);
  if (n == 0) {
    Prefix(message, kPackPrefix);
    return 0;
  }
  pos += n;
  if (!FitsResult(pos, kPackPrefix, message)) return 0;
  return static_cast<uint32_t>(pos);
}

uint32_t UnitInfoS::Unpack(const uint8_t* src, uint64_t available, std::string& message)
{
  if (!src) available = 0;
  if (available < kStatusSize) {
    message = rd::ShortBufferText(available, kStatusSize);
    return 0;
  }
  ByteReader r(src, kStatusSize);
  unit_workstatus = ReadStatus(r);
  uint64_t pos = kStatusSize;
  // The body has to be read before the channels, because UnpackChannels copies ids, type and range
  // from it into each channel.
  uint32_t n = UnpackBody(src + pos, available - pos, message);
  if (n == 0) {
    Prefix(message, kUnpackPrefix);
    return 0;
  }
  pos += n;
  n = UnpackChannels(src + pos, available - pos, message);
  if (n == 0) {
    Prefix(message, kUnpackPrefix);
    return 0;
  }
  pos += n;
  if (!FitsResult(pos, kUnpackPrefix, message)) return 0;
  return static_cast<uint32_t>(pos);
}

uint32_t UnitInfoS::UnpackChannels(const uint8_t* src, uint64_t available, std::string& message)
{
  if (!src) available = 0;
  if (available < 2) {
    message = rd::ShortBufferText(available, 2);
    return 0;
  }
  const uint16_t count = ByteReader(src, 2).ReadU16();
  // Checked before the resize, so the 16-bit count cannot allocate more channels than the bytes
  // could hold at the smallest size. A count of 0 needs just the 2 count bytes and succeeds with
  // an empty list.
  const uint64_t needed = 2 + kMinChannelSize * count;
  if (available < needed) {
    message = rd::ShortBufferText(available, needed);
    return 0;
  }
  channels.clear();
  channels.resize(count);
  uint64_t pos = 2;
  for (ChlInfoS& chl : channels) {
    chl.MidDevID = body.MidDevID;
    chl.MidNuid = body.MidNuid;
    chl.UnitNuid = body.unit_nuid;
    chl.DevType = static_cast<uint8_t>(body.unit_type & 0xFFu);
    chl.UnitID = body.unit_id;
    chl.chl_range = body.range;
    // The check above assumed the smallest channels; longer ones earlier in the list may have used
    // up the bytes, so the rest is measured again for each channel. It also keeps the subtraction
    // below from wrapping.
    if (available - pos < kChlPrefixSize) {
      message = std::string(kUnpackPrefix) + rd::ShortBufferText(available - pos, kChlPrefixSize);
      return 0;
    }
    ByteReader r(src + pos, kChlPrefixSize);
    const uint32_t bit31 = r.ReadU8() & 1u;
    const uint32_t bit0 = r.ReadU32() & 1u;
    const uint32_t value = r.ReadU32() & 0x0FFFFFFFu;
    // Rebuilds the status from its three stored parts: bit 31, bit 0 and a 28-bit value in bits 3
    // to 30. Bits 1 and 2 are not taken from these parts and keep what the channel already had.
    // Parts 1, 1 and 5 give 0x80000000 | 1 | 40 = 0x80000029, plus those two bits.
    chl.chl_workstatus = (chl.chl_workstatus & 0x6u) | (bit31 << 31) | bit0 | (value << 3);
    pos += kChlPrefixSize;
    const uint32_t n = chl.Unpack(src + pos, available - pos, message);
    if (n == 0) {
      Prefix(message, kUnpackPrefix);
      return 0;
    }
    pos += n;
  }
  if (!FitsResult(pos, kUnpackPrefix, message)) return 0;
  return static_cast<uint32_t>(pos);
}

// ---- middle machine ----

uint32_t MidInfoS::Pack(uint8_t* dest, uint64_t capacity, std::string& message) const
{
  if (!dest) capacity = 0;
  if (capacity < kHeadSize) {
    message = rd::ShortBufferText(capacity, kHeadSize);
    return 0;
  }
  ByteWriter w(dest, kHeadSize);
  WriteStatus(w, mid_workstatus);
  w.WriteU32(mid_nuid);
  w.WriteU16(mid_dev_type);
  w.WriteU16(mid_sub_type);
  w.WriteU16(mid_firm_ware_ver);
  w.WriteU16(mid_hard_ware_ver);
  // These 8 bytes carry no field, but Unpack skips the same number; changing one side alone would
  // shift mid_sn and the fields after it.
  w.WriteZeros(8);
  w.WriteBytes(mid_sn, sizeof mid_sn);
  w.WriteU16(mid_dev_id);
  w.WriteBytes(mid_dev_name, sizeof mid_dev_name);
  w.WriteBytes(mid_dev_ip, sizeof mid_dev_ip);
  uint64_t pos = kHeadSize;
  const uint32_t n = PackUnits(dest + pos, capacity - pos, message);
  if (n == 0) {
    Prefix(message, kPackPrefix);
    return 0;
  }
  pos += n;
  if (!FitsResult(pos, kPackPrefix, message)) return 0;
  return static_cast<uint32_t>(pos);
}

uint32_t MidInfoS::PackUnits(uint8_t* dest, uint64_t capacity, std::string& message) const
{
  if (!dest) capacity = 0;
  if (capacity < 4) {
    message = rd::ShortBufferText(capacity, 4);
    return 0;
  }
  if (units.size() > kUint32Max) {
    message = rd::ShortBufferText(capacity, kUint32Max);
    return 0;
  }
  ByteWriter(dest, 4).WriteU32(static_cast<uint32_t>(units.size()));
  uint64_t pos = 4;
  for (const UnitInfoS& unit : units) {
    const uint32_t n = unit.Pack(dest + pos, capacity - pos, message);
    if (n == 0) {
      Prefix(message, kPackPrefix);
      return 0;
    }
    pos += n;
    // Checked after each unit, so pos is known to fit when the loop ends and an oversized list
    // stops early.
    if (!FitsResult(pos, kPackPrefix, message)) return 0;
  }
  return static_cast<uint32_t>(pos);
}

uint32_t MidInfoS::Unpack(const uint8_t* src, uint64_t available, std::string& message)
{
  if (!src) available = 0;
  if (available < kHeadSize) {
    message = rd::ShortBufferText(available, kHeadSize);
    return 0;
  }
  ByteReader r(src, kHeadSize);
  mid_workstatus = ReadStatus(r);
  mid_nuid = r.ReadU32();
  mid_dev_type = r.ReadU16();
  mid_sub_type = r.ReadU16();
  mid_firm_ware_ver = r.ReadU16();
  mid_hard_ware_ver = r.ReadU16();
  r.Skip(8);
  r.ReadBytes(mid_sn, sizeof mid_sn);
  mid_dev_id = r.ReadU16();
  r.ReadBytes(mid_dev_name, sizeof mid_dev_name);
  r.ReadBytes(mid_dev_ip, sizeof mid_dev_ip);
  const uint32_t n = UnpackUnitInfoList(*this, src + kHeadSize, available - kHeadSize, message);
  if (n == 0) {
    Prefix(message, kUnpackPrefix);
    return 0;
  }
  // Widened before the addition, since n may be close to the 32-bit limit and a 32-bit sum could
  // wrap past the check below.
  const uint64_t pos = kHeadSize + uint64_t{n};
  if (!FitsResult(pos, kUnpackPrefix, message)) return 0;
  return static_cast<uint32_t>(pos);
}

// Needs mid_dev_id and mid_nuid already set in mid, as they are copied into the body of each unit;
// MidInfoS::Unpack reads the head first for this. The old units are dropped once the count is
// readable, and on a later failure the units read so far stay in the list.
uint32_t UnpackUnitInfoList(MidInfoS& mid, const uint8_t* src, uint64_t available,
                            std::string& message)
{
  if (!src) available = 0;
  if (available < 4) {
    message = rd::ShortBufferText(available, 4);
    return 0;
  }
  mid.units.clear();
  const uint32_t count = ByteReader(src, 4).ReadU32();
  // Units are appended as they are read, so the count sizes nothing; a count that the bytes
  // cannot hold ends at the first unit that runs out of them.
  uint64_t pos = 4;
  for (uint32_t i = 0; i < count; ++i) {
    UnitInfoS unit;
    const uint32_t n = unit.Unpack(src + pos, available - pos, message);
    if (n == 0) {
      Prefix(message, kUnpackPrefix);
      return 0;
    }
    unit.body.MidDevID = mid.mid_dev_id;
    unit.body.MidNuid = mid.mid_nuid;
    mid.units.push_back(std::move(unit));
    pos += n;
  }
  if (!FitsResult(pos, kUnpackPrefix, message)) return 0;
  return static_cast<uint32_t>(pos);
}

}  // namespace VYK90
