/*
 * Packs the device tree into bytes and reads it back, nested as machine, unit, and the unit's body
 * and channel list. A level passes its fixed fields through a shared visitor, hands the rest of
 * the buffer to the level below and adds up the byte counts that come back. A count of 0 means
 * failure, and the levels above put their lead before the message. A null buffer is treated as one
 * of size 0, so the first size check refuses it. Reading runs top down because lower records take
 * ids from fields already read.
 */
#include "records/unit_info.h"

#include <cstring>
#include <limits>
#include <utility>

#include "records/byte_codec.h"
#include "records/record_text.h"
#include "records/step_field_io.h"

namespace VYK90 {

namespace rd = records_detail;

namespace {

// The smallest packed channel: its prefix and a head of record version 2 to 7.
constexpr uint64_t kMinChannelSize = UnitInfoS::kChlPrefixSize + ChlInfoS::kOldHeadSize;

using step_detail::FieldReader;
using step_detail::FieldWriter;

// Each layout below is written once for both directions: FieldWriter packs the fields in this
// order, FieldReader unpacks them (see step_field_io.h). `Rec` is const when packing.

// Status word packed as two words: bit 0, then the word shifted right by one.
template <class IO, class Word>
void VisitStatus(IO& io, Word& status)
{
  // A status of 11 packs as 1 and 5 and comes back as 1 | (5 << 1) = 11. Reading keeps only bit 0
  // of the first word, and the shift drops bit 31 of the second.
  if constexpr (IO::kReading) {
    uint32_t low = 0, high = 0;
    io.U32(low);
    io.U32(high);
    status = (low & 1u) | (high << 1);
  } else {
    io.U32(status & 1u);
    io.U32(status >> 1);
  }
}

// The unit body is byte-packed: no reference may bind to its fields (they are misaligned), so
// a field is read into an aligned local and then assigned.
#define KETRIN_PACKED_FIELD(io, Kind, field) \
  do {                                       \
    if constexpr (IO::kReading) {            \
      auto value = (field);                  \
      io.Kind(value);                        \
      (field) = value;                       \
    } else {                                 \
      io.Kind(field);                        \
    }                                        \
  } while (0)

// Bytes 0 to 12 of the unit body; the form byte follows.
template <class IO, class Rec>
void VisitUnitHead(IO& io, Rec& b)
{
  // The order of these calls is the byte order. They cover 4 + 4 * 2 + 1 = 13 bytes, which leaves
  // byte 13 to the callers.
  KETRIN_PACKED_FIELD(io, U32, b.unit_nuid);
  KETRIN_PACKED_FIELD(io, U16, b.unit_type);
  KETRIN_PACKED_FIELD(io, U16, b.unit_sub_type);
  KETRIN_PACKED_FIELD(io, U16, b.unit_firm_ware_ver);
  KETRIN_PACKED_FIELD(io, U16, b.unit_hard_ware_ver);
  io.U8(b.unit_id);
}

// Bytes 14 to 45 of the extended unit body.
template <class IO, class Rec>
void VisitUnitExtension(IO& io, Rec& b)
{
  // These fields must total 32 bytes (2 + 16 + 4 + 2 + 1 + 4 + 2 + 1), so that the range table
  // starts at 14 + 32 = kExtendedHeadSize.
  KETRIN_PACKED_FIELD(io, U16, b.unit_chl_mask);
  io.Bytes(b.ext_block);
  KETRIN_PACKED_FIELD(io, U32, b.ext_word1);
  KETRIN_PACKED_FIELD(io, U16, b.ext_half1);
  io.U8(b.ext_byte1);
  KETRIN_PACKED_FIELD(io, U32, b.ext_word2);
  KETRIN_PACKED_FIELD(io, U16, b.ext_half2);
  io.U8(b.ext_byte2);
}

#undef KETRIN_PACKED_FIELD

// The middle machine's head after its status words, up to the unit count.
template <class IO, class Rec>
void VisitMidHead(IO& io, Rec& m)
{
  io.U32(m.mid_nuid);
  io.U16(m.mid_dev_type);
  io.U16(m.mid_sub_type);
  io.U16(m.mid_firm_ware_ver);
  io.U16(m.mid_hard_ware_ver);
  // The fields so far end at byte 20; without this gap mid_sn would not start at 28.
  io.Pad(8);
  io.Bytes(m.mid_sn);
  io.U16(m.mid_dev_id);
  io.Bytes(m.mid_dev_name);
  io.Bytes(m.mid_dev_ip);
}

// Checks a total against the 32-bit result; true when it fits.
bool FitsResult(uint64_t pos, const char* prefix, std::string& message)
{
  // Positions add up in 64 bits, but results are 32-bit with 0 for failure. Cut to 32 bits, a
  // total of 2^32 would read as a failure and 2^32 + 5 as 5 bytes.
  if (pos <= rd::kUint32Max)
    return true;
  message = std::string(prefix) + rd::ShortBufferText(rd::kUint32Max, pos);
  return false;
}

}  // namespace

// ---- unit body ----

uint32_t ChlMapInfoS::Pack(uint8_t* dest, uint64_t capacity, std::string& message) const
{
  if (!dest)
    capacity = 0;
  // The whole size, range table included, is checked before the first byte is written: 48 for an
  // empty range mask, 60 for three range values.
  const uint32_t size = PackedSize();
  if (capacity < size) {
    message = rd::ShortBufferText(capacity, size);
    return 0;
  }
  ByteWriter w(dest, kExtendedHeadSize);
  FieldWriter io(w);
  VisitUnitHead(io, *this);
  // The mark goes out whatever form_byte holds, so a body read in the short form is packed in the
  // extended one.
  io.U8(kExtendedMark);
  VisitUnitExtension(io, *this);
  if (!w.Ok() || range.Pack(dest + kExtendedHeadSize, capacity - kExtendedHeadSize) == 0) {
    message = rd::ShortBufferText(capacity, size);
    return 0;
  }
  return size;
}

// Reads the 14 bytes common to both forms, then lets byte 13 decide where the range table starts.
// Fields are assigned as they are read, so a later failure leaves the head already overwritten.
uint32_t ChlMapInfoS::Unpack(const uint8_t* src, uint64_t available, std::string& message)
{
  if (!src)
    available = 0;
  if (available < kShortHeadSize) {
    message = rd::ShortBufferText(available, kShortHeadSize);
    return 0;
  }
  ByteReader r(src, available);
  FieldReader io(r);
  VisitUnitHead(io, *this);
  io.U8(form_byte);
  uint32_t rangeAt = kShortHeadSize;
  if (form_byte == kExtendedMark) {
    if (available < kExtendedHeadSize) {
      message = rd::ShortBufferText(available, kExtendedHeadSize);
      return 0;
    }
    VisitUnitExtension(io, *this);
    rangeAt = kExtendedHeadSize;
  } else {
    // In the short form byte 13 is the mask itself: 5 gives unit_chl_mask 5, and the mask's upper
    // byte becomes 0.
    unit_chl_mask = form_byte;
  }
  const uint32_t n = range.Unpack(src + rangeAt, available - rangeAt);
  if (n == 0) {
    // The text names the total counted from the start of the body, such as 14 + 6 = 20 for a short
    // form with one range value.
    const uint64_t needed =
        rangeAt + ChlRangeInfoS::PackedSizeAt(src + rangeAt, available - rangeAt);
    message = std::string(rd::kUnpackFailedLead) + rd::ShortBufferText(available, needed);
    return 0;
  }
  return rangeAt + n;
}

// ---- unit ----

uint32_t UnitInfoS::Pack(uint8_t* dest, uint64_t capacity, std::string& message) const
{
  if (!dest)
    capacity = 0;
  if (capacity < kStatusSize) {
    message = rd::ShortBufferText(capacity, kStatusSize);
    return 0;
  }
  ByteWriter w(dest, kStatusSize);
  FieldWriter io(w);
  VisitStatus(io, unit_workstatus);
  uint64_t pos = kStatusSize;
  uint32_t n = body.Pack(dest + pos, capacity - pos, message);
  if (n == 0) {
    rd::PrefixFailure(message, rd::kPackFailedLead);
    return 0;
  }
  pos += n;
  // A unit without channels still packs its 2-byte count, so 0 here means failure and not an empty
  // list.
  n = ChlInfoS::PackUnitList(channels, dest + pos, capacity - pos, message);
  if (n == 0) {
    rd::PrefixFailure(message, rd::kPackFailedLead);
    return 0;
  }
  pos += n;
  if (!FitsResult(pos, rd::kPackFailedLead, message))
    return 0;
  return static_cast<uint32_t>(pos);
}

// The body must be read before the channels, because UnpackChannels copies ids and the range table
// out of it. After a failure the parts already read stay in the unit.
uint32_t UnitInfoS::Unpack(const uint8_t* src, uint64_t available, std::string& message)
{
  if (!src)
    available = 0;
  if (available < kStatusSize) {
    message = rd::ShortBufferText(available, kStatusSize);
    return 0;
  }
  ByteReader r(src, kStatusSize);
  FieldReader io(r);
  VisitStatus(io, unit_workstatus);
  uint64_t pos = kStatusSize;
  uint32_t n = UnpackBody(src + pos, available - pos, message);
  if (n == 0) {
    rd::PrefixFailure(message, rd::kUnpackFailedLead);
    return 0;
  }
  pos += n;
  n = UnpackChannels(src + pos, available - pos, message);
  if (n == 0) {
    rd::PrefixFailure(message, rd::kUnpackFailedLead);
    return 0;
  }
  pos += n;
  if (!FitsResult(pos, rd::kUnpackFailedLead, message))
    return 0;
  return static_cast<uint32_t>(pos);
}

// When called alone, body must already describe the unit, since its values seed the channels. A
// failure inside the loop leaves the vector at its full count, with the channels after the failing
// one at their defaults.
uint32_t UnitInfoS::UnpackChannels(const uint8_t* src, uint64_t available, std::string& message)
{
  if (!src)
    available = 0;
  if (available < 2) {
    message = rd::ShortBufferText(available, 2);
    return 0;
  }
  const uint16_t count = ByteReader(src, 2).ReadU16();
  const uint64_t needed = 2 + kMinChannelSize * count;
  if (available < needed) {
    message = rd::ShortBufferText(available, needed);
    return 0;
  }
  // Clearing first makes resize build each channel anew, so no old value survives in a field that
  // a record does not set.
  channels.clear();
  channels.resize(count);
  uint64_t pos = 2;
  for (ChlInfoS& chl : channels) {
    // These seeds must come before chl.Unpack, so that the record's own values win where it
    // carries them.
    chl.MidDevID = body.MidDevID;
    chl.MidNuid = body.MidNuid;
    chl.UnitNuid = body.unit_nuid;
    chl.DevType = static_cast<uint8_t>(body.unit_type & 0xFFu);
    chl.UnitID = body.unit_id;
    chl.chl_range = body.range;
    // The count check assumed the smallest records. Longer ones may have used up the bytes by now,
    // so the rest is measured again.
    if (available - pos < kChlPrefixSize) {
      message =
          std::string(rd::kUnpackFailedLead) + rd::ShortBufferText(available - pos, kChlPrefixSize);
      return 0;
    }
    ByteReader r(src + pos, kChlPrefixSize);
    // The three parts land in bit 31, bit 0 and bits 3 to 30: prefix values 1, 1, 1 give
    // 0x80000000 | 1 | 8 = 0x80000009. The prefix has no bits 1 and 2, so the mask 0x6 keeps the
    // channel's own.
    const uint32_t bit31 = r.ReadU8() & 1u;
    const uint32_t bit0 = r.ReadU32() & 1u;
    const uint32_t value = r.ReadU32() & 0x0FFFFFFFu;
    chl.chl_workstatus = (chl.chl_workstatus & 0x6u) | (bit31 << 31) | bit0 | (value << 3);
    pos += kChlPrefixSize;
    const uint32_t n = chl.Unpack(src + pos, available - pos, message);
    if (n == 0) {
      rd::PrefixFailure(message, rd::kUnpackFailedLead);
      return 0;
    }
    pos += n;
  }
  if (!FitsResult(pos, rd::kUnpackFailedLead, message))
    return 0;
  return static_cast<uint32_t>(pos);
}

// ---- middle machine ----

uint32_t MidInfoS::Pack(uint8_t* dest, uint64_t capacity, std::string& message) const
{
  if (!dest)
    capacity = 0;
  if (capacity < kHeadSize) {
    message = rd::ShortBufferText(capacity, kHeadSize);
    return 0;
  }
  ByteWriter w(dest, kHeadSize);
  FieldWriter io(w);
  VisitStatus(io, mid_workstatus);
  VisitMidHead(io, *this);
  uint64_t pos = kHeadSize;
  const uint32_t n = PackUnits(dest + pos, capacity - pos, message);
  if (n == 0) {
    rd::PrefixFailure(message, rd::kPackFailedLead);
    return 0;
  }
  pos += n;
  if (!FitsResult(pos, rd::kPackFailedLead, message))
    return 0;
  return static_cast<uint32_t>(pos);
}

// An empty list packs to 4 bytes, which keeps 0 free for failure. Units already written remain in
// dest when a later one fails.
uint32_t MidInfoS::PackUnits(uint8_t* dest, uint64_t capacity, std::string& message) const
{
  if (!dest)
    capacity = 0;
  if (capacity < 4) {
    message = rd::ShortBufferText(capacity, 4);
    return 0;
  }
  if (units.size() > rd::kUint32Max) {
    message = rd::ShortBufferText(capacity, rd::kUint32Max);
    return 0;
  }
  ByteWriter(dest, 4).WriteU32(static_cast<uint32_t>(units.size()));
  uint64_t pos = 4;
  for (const UnitInfoS& unit : units) {
    const uint32_t n = unit.Pack(dest + pos, capacity - pos, message);
    if (n == 0) {
      rd::PrefixFailure(message, rd::kPackFailedLead);
      return 0;
    }
    pos += n;
    if (!FitsResult(pos, rd::kPackFailedLead, message))
      return 0;
  }
  return static_cast<uint32_t>(pos);
}

// The head must be read before the list, which stamps mid_dev_id and mid_nuid from it into the
// units. If the list fails, the new head stays.
uint32_t MidInfoS::Unpack(const uint8_t* src, uint64_t available, std::string& message)
{
  if (!src)
    available = 0;
  if (available < kHeadSize) {
    message = rd::ShortBufferText(available, kHeadSize);
    return 0;
  }
  ByteReader r(src, kHeadSize);
  FieldReader io(r);
  VisitStatus(io, mid_workstatus);
  VisitMidHead(io, *this);
  const uint32_t n = UnpackUnitInfoList(*this, src + kHeadSize, available - kHeadSize, message);
  if (n == 0) {
    rd::PrefixFailure(message, rd::kUnpackFailedLead);
    return 0;
  }
  // Widening n keeps the sum of 126 and a length near 2^32 from wrapping before FitsResult sees
  // it.
  const uint64_t pos = kHeadSize + uint64_t{n};
  if (!FitsResult(pos, rd::kUnpackFailedLead, message))
    return 0;
  return static_cast<uint32_t>(pos);
}

// Each unit is built in a local and moved into mid.units only when read whole, so no half-read
// unit enters the list. With fewer than 4 bytes the function returns before the clear and the old
// units stay.
uint32_t UnpackUnitInfoList(MidInfoS& mid, const uint8_t* src, uint64_t available,
                            std::string& message)
{
  if (!src)
    available = 0;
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
    // A unit that succeeds uses at least 8 + 14 + 2 + 2 = 26 bytes, which bounds the number of
    // rounds by the buffer, not by the count.
    const uint32_t n = unit.Unpack(src + pos, available - pos, message);
    if (n == 0) {
      rd::PrefixFailure(message, rd::kUnpackFailedLead);
      return 0;
    }
    unit.body.MidDevID = mid.mid_dev_id;
    unit.body.MidNuid = mid.mid_nuid;
    mid.units.push_back(std::move(unit));
    pos += n;
  }
  if (!FitsResult(pos, rd::kUnpackFailedLead, message))
    return 0;
  return static_cast<uint32_t>(pos);
}

}  // namespace VYK90
