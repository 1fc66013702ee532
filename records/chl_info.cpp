/*
 * Packs and unpacks channel-information records, their range and sub-record blocks, and lists of
 * records. A record is a head ending in a flags byte, followed by the optional blocks those flags
 * name; VisitChlHead and CodeBlocks fix that order once for both directions. Each pack or unpack
 * step returns the bytes it used, which the caller adds to its position before passing on the
 * remaining room, or 0 on failure. Failure texts start in the innermost step and gain a prefix on
 * the way out. A failed call may leave the destination partly written.
 */
#include "records/chl_info.h"

#include <cstring>
#include <limits>
#include <utility>

#include "common/conversions.h"
#include "records/byte_codec.h"
#include "records/record_text.h"
#include "records/step_field_io.h"

namespace VYK90 {

namespace rd = records_detail;

namespace {

constexpr const char* kListUnpackPrefix = "解包错误: ";
constexpr const char* kListPackPrefix = "打包错误: ";
constexpr const char* kTooSmall = "缓冲区过小";

// The bytes PackUnitList puts before each record: one u8 and two u32.
constexpr uint32_t kChlPrefixSize = 9;

using step_detail::FieldReader;
using step_detail::FieldWriter;

// The head of a channel-information record after its version word, written once for both
// directions (FieldWriter packs, FieldReader unpacks; `Rec` is const when packing). Heads of
// record versions 2 to 7 lack the two extension words.
template <class IO, class Rec>
void VisitChlHead(IO& io, Rec& c, bool longHead)
{
  // The widths here add up to 30 bytes, or 22 without the extension words. With the 2-byte version
  // before them they must agree with kHeadSize and kOldHeadSize, from which the blocks' start is
  // taken.
  io.U16(c.MidDevID);
  io.U8(c.DevType);
  io.U32(c.MidNuid);
  io.U32(c.UnitNuid);
  io.U8(c.chl_type);
  io.U8(c.UnitID);
  io.U8(c.PhyChlID);
  io.U8(c.ChlIDRow);
  io.U8(c.ChlIDCol);
  io.U8(c.ChlIDAuxChlIndex);
  io.U32(c.chl_workstatus);
  // When a short head is read, these two words keep what the record already held.
  if (longHead) {
    io.U32(c.ext_words[6]);
    io.U32(c.ext_words[7]);
  }
  // CodeBlocks decides from the flags which blocks follow, so when unpacking they must be read
  // before it runs.
  io.U8(c.flags);
}

// The transfer block (flag 0x20).
template <class IO, class Rec>
void VisitTransfer(IO& io, Rec& c)
{
  // Four 32-bit words, 16 bytes. kTransferSize has to match, because it serves as both the room
  // check and the step to the end of the block.
  io.U32(c.test_id_dftrans);
  io.U32(c.test_datasn_dftrans);
  io.U32(c.dftrans_words[0]);
  io.U32(c.dftrans_words[1]);
}

// A text for a list whose element count does not fit its 16-bit count field.
std::string CountTooLargeText(uint64_t count)
{
  return rd::Dec(count) + ", " + rd::LangText(1084) + "65535";
}

}  // namespace

// ---- range table ----

float ChlRangeInfoS::Value(uint32_t i) const
{
  // The values follow the 2-byte mask directly, so value i starts at byte 2 + 4 * i (value 3 at
  // byte 14). Copying the bytes avoids an unaligned float access. An index out of range gives 0.
  float v = 0;
  if (i < kValueCount)
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(this) + 2 + 4 * i, sizeof v);
  return v;
}

void ChlRangeInfoS::SetValue(uint32_t i, float v)
{
  // An index out of range is ignored.
  if (i < kValueCount)
    std::memcpy(reinterpret_cast<uint8_t*>(this) + 2 + 4 * i, &v, sizeof v);
}

uint64_t ChlRangeInfoS::PackedSizeAt(const uint8_t* src, uint64_t available)
{
  // Without a readable mask the answer is the size of the mask itself, so a caller that compares
  // it with the available length fails.
  if (!src || available < 2)
    return 2;
  const uint16_t mask = static_cast<uint16_t>(src[0] | (src[1] << 8));
  // Bits 0 to 12 count as values. A mask of 0x2005 has bits 0, 2 and 13 set; bit 13 is dropped,
  // which leaves two values and 2 + 4 * 2 = 10 bytes.
  return 2 + 4 * static_cast<uint64_t>(std::popcount(static_cast<unsigned>(mask & 0x1FFFu)));
}

uint32_t ChlRangeInfoS::Pack(uint8_t* dest, uint64_t capacity) const
{
  const uint32_t size = PackedSize();
  if (!dest || capacity < size)
    return 0;
  ByteWriter w(dest, capacity);
  w.WriteU16(unit_range_mask);
  // Values are packed without gaps in rising bit order: mask 0x0005 is followed by value 0 and
  // then value 2.
  for (uint32_t i = 0; i < kValueCount; ++i)
    if (unit_range_mask & (1u << i))
      w.WriteF32(Value(i));
  return w.Ok() ? size : 0;
}

uint32_t ChlRangeInfoS::Unpack(const uint8_t* src, uint64_t available)
{
  if (!src)
    return 0;
  const uint64_t size = PackedSizeAt(src, available);
  // Also catches a source of 0 or 1 bytes, for which PackedSizeAt returned 2.
  if (available < size)
    return 0;
  ByteReader r(src, available);
  unit_range_mask = r.ReadU16();
  // Values whose bit is clear are not in the packed form and keep what the record held before.
  for (uint32_t i = 0; i < kValueCount; ++i)
    if (unit_range_mask & (1u << i))
      SetValue(i, r.ReadF32());
  return static_cast<uint32_t>(size);
}

// ---- sub-record item ----

uint32_t ChlSubItem::Pack(uint8_t* dest, uint64_t capacity, std::string& message) const
{
  // A null destination is handled as one without room, so the size check below refuses it.
  if (!dest)
    capacity = 0;
  // Has to come before the size sum and the copy, which both rely on data_len.
  if (data_len > kMaxData) {
    message = rd::ShortBufferText(data_len, kMaxData);
    return 0;
  }
  // The head is 4 + 8 + 4 + 4 + 9 * 4 + 4 = 60 bytes, so an item with 10 data bytes takes 70.
  const uint32_t size = kHeadSize + data_len;
  if (capacity < size) {
    message = rd::ShortBufferText(capacity, size);
    return 0;
  }
  ByteWriter w(dest, capacity);
  w.WriteU32(word0);
  w.WriteBytes(bytes8.data(), bytes8.size());
  w.WriteU32(word1);
  w.WriteU32(word2);
  for (uint32_t v : words)
    w.WriteU32(v);
  w.WriteU32(data_len);
  w.WriteBytes(data.data(), data_len);
  return w.Ok() ? size : 0;
}

uint32_t ChlSubItem::Unpack(const uint8_t* src, uint64_t available, std::string& message)
{
  if (!src)
    available = 0;
  if (available < kHeadSize) {
    message = rd::ShortBufferText(available, kHeadSize);
    return 0;
  }
  ByteReader r(src, available);
  // The head is read into locals because its length field comes last. If that length is refused,
  // the item has not been changed.
  const uint32_t w0 = r.ReadU32();
  std::array<uint8_t, 8> b8{};
  r.ReadBytes(b8.data(), b8.size());
  const uint32_t w1 = r.ReadU32();
  const uint32_t w2 = r.ReadU32();
  std::array<uint32_t, 9> nine{};
  for (uint32_t& v : nine)
    v = r.ReadU32();
  const uint32_t len = r.ReadU32();
  if (len > kMaxData) {
    message = rd::ShortBufferText(len, kMaxData);
    return 0;
  }
  if (available < uint64_t{kHeadSize} + len) {
    message = rd::ShortBufferText(available, uint64_t{kHeadSize} + len);
    return 0;
  }
  word0 = w0;
  bytes8 = b8;
  word1 = w1;
  word2 = w2;
  words = nine;
  data_len = len;
  // Clears the bytes behind the new length, so that a shorter item does not keep the tail of a
  // longer one.
  data.fill(0);
  r.ReadBytes(data.data(), len);
  return kHeadSize + len;
}

// ---- sub-record ----

ChlSubS& ChlSubS::operator=(const ChlSubS& other)
{
  if (this == &other)
    return *this;
  // An empty source does not empty the target: the words and the first item stay, and only the
  // items behind the first are dropped. A target with three items is left with one.
  if (!other.items.empty()) {
    items = other.items;
    words = other.words;
  } else if (items.size() > 1) {
    items.resize(1);
  }
  return *this;
}

ChlSubS& ChlSubS::operator=(ChlSubS&& other)
{
  // Moving the item vector onto itself could lose its contents.
  if (this == &other)
    return *this;
  // Follows the same rule for an empty source as the copy assignment.
  if (!other.items.empty()) {
    items = std::move(other.items);
    words = other.words;
  } else if (items.size() > 1) {
    items.resize(1);
  }
  return *this;
}

uint32_t ChlSubS::Pack(uint8_t* dest, uint64_t capacity, std::string& message) const
{
  if (!dest)
    capacity = 0;
  if (capacity < 4) {
    message = rd::ShortBufferText(capacity, 4);
    return 0;
  }
  if (items.size() > rd::kUint32Max) {
    message = rd::ShortBufferText(capacity, rd::kUint32Max);
    return 0;
  }
  ByteWriter(dest, 4).WriteU32(static_cast<uint32_t>(items.size()));
  uint64_t pos = 4;
  for (const ChlSubItem& item : items) {
    const uint32_t n = item.Pack(dest + pos, capacity - pos, message);
    // A packed item has at least its 60-byte head, so 0 can only mean failure. The item has then
    // set the message, and the lead is put before it.
    if (n == 0) {
      rd::PrefixFailure(message, rd::kPackFailedLead);
      return 0;
    }
    pos += n;
    // The size is returned in 32 bits, so a larger total is refused rather than cut.
    if (pos > rd::kUint32Max) {
      message = rd::ShortBufferText(rd::kUint32Max, pos);
      return 0;
    }
  }
  return static_cast<uint32_t>(pos);
}

uint32_t ChlSubS::Unpack(const uint8_t* src, uint64_t available, std::string& message)
{
  if (!src)
    available = 0;
  if (available < 4) {
    message = rd::ShortBufferText(available, 4);
    return 0;
  }
  const uint32_t count = ByteReader(src, 4).ReadU32();
  // Computed in 64 bits, so a large count cannot wrap. Two items need at least 4 + 2 * 60 = 124
  // bytes. The check precedes the resize, so a count that the buffer cannot hold allocates
  // nothing.
  const uint64_t needed = 4 + uint64_t{ChlSubItem::kHeadSize} * count;
  if (available < needed) {
    message = rd::ShortBufferText(available, needed);
    return 0;
  }
  // The sub-record's own words are not in the packed form and stay as they are. If an item fails
  // below, the list keeps its new length with the earlier items already filled.
  items.resize(count);
  uint64_t pos = 4;
  for (ChlSubItem& item : items) {
    const uint32_t n = item.Unpack(src + pos, available - pos, message);
    if (n == 0) {
      rd::PrefixFailure(message, rd::kUnpackFailedLead);
      return 0;
    }
    pos += n;
  }
  // At most 4 + count x 828 bytes of a buffer below 4 GiB of items: fits when available does.
  if (pos > rd::kUint32Max) {
    message = rd::ShortBufferText(rd::kUint32Max, pos);
    return 0;
  }
  return static_cast<uint32_t>(pos);
}

// ---- channel information ----

void ChlInfoS::AssignHead(const ChlInfoS& other)
{
  // The part that copy and move assignment share. The sub-record, barcode and step information are
  // left to the two operators, which copy or move them.
  DevType = other.DevType;
  MidDevID = other.MidDevID;
  MidNuid = other.MidNuid;
  UnitNuid = other.UnitNuid;
  VerSWJ = other.VerSWJ;
  chl_type = other.chl_type;
  UnitID = other.UnitID;
  PhyChlID = other.PhyChlID;
  ChlIDRow = other.ChlIDRow;
  ChlIDCol = other.ChlIDCol;
  ChlIDAuxChlIndex = other.ChlIDAuxChlIndex;
  chl_range = other.chl_range;
  chl_workstatus = other.chl_workstatus;
  test_info = other.test_info;
  test_id_dftrans = other.test_id_dftrans;
  test_datasn_dftrans = other.test_datasn_dftrans;
  dftrans_words = other.dftrans_words;
  flags = other.flags;
  store_mark = other.store_mark;
}

ChlInfoS& ChlInfoS::operator=(const ChlInfoS& other)
{
  if (this == &other)
    return *this;
  AssignHead(other);
  // Goes through the sub-record's own assignment, so an empty source can leave one item in the
  // target.
  chl_sub = other.chl_sub;
  chl_barcode = other.chl_barcode;
  step_info = other.step_info;
  return *this;
}

ChlInfoS& ChlInfoS::operator=(ChlInfoS&& other)
{
  if (this == &other)
    return *this;
  AssignHead(other);
  chl_sub = std::move(other.chl_sub);
  chl_barcode = std::move(other.chl_barcode);
  step_info = std::move(other.step_info);
  return *this;
}

namespace {

// The optional blocks behind a channel-information head, in their packed order, written once
// for both directions: packing writes each block that the head's flags name, unpacking fills it.
// `bytes` is the whole record of `room` bytes and `pos` the end of its head; `codeTestInfo`
// packs or unpacks the test information. The record's size, or 0 with the reason in message.
template <bool kPacking, class Rec, class Byte, class CodeTestInfo>
uint32_t CodeBlocks(Rec& c, Byte* bytes, uint64_t room, uint64_t pos, std::string& message,
                    CodeTestInfo codeTestInfo)
{
  const char* const prefix = kPacking ? rd::kPackFailedLead : rd::kUnpackFailedLead;
  // With a text, the message is replaced by prefix and text; with null, the prefix goes before the
  // message the block has already set.
  auto fail = [&](const char* text) {
    if (text)
      message = std::string(prefix) + text;
    else
      rd::PrefixFailure(message, prefix);
    return 0u;
  };
  // One block: its size, or 0 on failure. Blocks that explain a failure do so in message.
  auto code = [&](auto& block) -> uint32_t {
    // The requires test picks the call at compile time by whether the block's method accepts a
    // message. The range table's methods take none, which is why its failure uses a fixed text
    // below.
    if constexpr (kPacking) {
      if constexpr (requires { block.Pack(bytes, room, message); })
        return block.Pack(bytes + pos, room - pos, message);
      else
        return block.Pack(bytes + pos, room - pos);
    } else {
      if constexpr (requires { block.Unpack(bytes, room, message); })
        return block.Unpack(bytes + pos, room - pos, message);
      else
        return block.Unpack(bytes + pos, room - pos);
    }
  };
  uint32_t n = 0;
  if (c.flags & ChlInfoS::kFlagRange) {
    if ((n = code(c.chl_range)) == 0)
      return fail(kTooSmall);
    pos += n;
  }
  if (c.flags & ChlInfoS::kFlagSub) {
    if ((n = code(c.chl_sub)) == 0)
      return fail(nullptr);
    pos += n;
  }
  if (c.flags & ChlInfoS::kFlagBarcode) {
    if ((n = code(c.chl_barcode)) == 0)
      return fail(nullptr);
    pos += n;
  }
  if (c.flags & ChlInfoS::kFlagSteps) {
    if ((n = code(c.step_info)) == 0)
      return fail(nullptr);
    pos += n;
  }
  if (c.flags & ChlInfoS::kFlagTestInfo) {
    if ((n = codeTestInfo(bytes + pos, room - pos, message)) == 0)
      return fail(nullptr);
    pos += n;
  }
  if (c.flags & ChlInfoS::kFlagTransfer) {
    // Relies on no block having reported more bytes than it was given; otherwise room - pos would
    // wrap to a huge value and the check would pass.
    if (room - pos < ChlInfoS::kTransferSize)
      return fail(kTooSmall);
    if constexpr (kPacking) {
      ByteWriter t(bytes + pos, ChlInfoS::kTransferSize);
      FieldWriter tio(t);
      VisitTransfer(tio, c);
    } else {
      ByteReader t(bytes + pos, ChlInfoS::kTransferSize);
      FieldReader tio(t);
      VisitTransfer(tio, c);
    }
    pos += ChlInfoS::kTransferSize;
  }
  // The sum is kept in 64 bits and tested here because the result is returned in 32.
  if (pos > rd::kUint32Max) {
    message = std::string(prefix) + rd::ShortBufferText(rd::kUint32Max, pos);
    return 0;
  }
  return static_cast<uint32_t>(pos);
}

}  // namespace

uint32_t ChlInfoS::PackTestInfo(uint8_t* dest, uint64_t capacity, std::string& message) const
{
  if (test_info.VerSWJ >= TestInfo::kFirstNgCodeVersion)
    return test_info.Encode(dest, capacity, message);
  // The reader takes a test information of a version below 8 in its 381-byte older form (no
  // ng_code, the last byte at 380); written whole, the 4 bytes more would shift every block and
  // record behind it.
  if (capacity < TestInfo::kOldSize) {
    message = rd::ShortBufferText(capacity, TestInfo::kOldSize);
    return 0;
  }
  // Encoded whole into a local image, because dest may have room for just the 381 bytes of the
  // older form.
  uint8_t image[TestInfo::kSize];
  if (test_info.Encode(image, sizeof image, message) != TestInfo::kSize)
    return 0;
  constexpr size_t kNgCodeAt = offsetof(TestInfo, ng_code);
  // Bytes 0 to 379 are copied as they are. The 4 bytes of ng_code are left out, and the image's
  // last byte, 384, moves to 380.
  std::memcpy(dest, image, kNgCodeAt);
  dest[kNgCodeAt] = image[TestInfo::kSize - 1];
  return TestInfo::kOldSize;
}

uint32_t ChlInfoS::Pack(uint8_t* dest, uint64_t capacity, std::string& message) const
{
  if (!dest)
    capacity = 0;
  if (capacity < kHeadSize) {
    message = rd::ShortBufferText(capacity, kHeadSize);
    return 0;
  }
  ByteWriter w(dest, kHeadSize);
  FieldWriter io(w);
  // Writes the version of the layout, not the record's VerSWJ. The reader chooses the head length
  // from this word, and the head that follows is the long one.
  io.U16(kRecordVersion);
  VisitChlHead(io, *this, true);

  return CodeBlocks<true>(*this, dest, capacity, kHeadSize, message,
                          [this](uint8_t* at, uint64_t room, std::string& m) {
                            return PackTestInfo(at, room, m);
                          });
}

uint32_t ChlInfoS::Unpack(const uint8_t* src, uint64_t available, std::string& message)
{
  if (!src)
    available = 0;
  if (available < 2) {
    message = rd::ShortBufferText(available, 2);
    return 0;
  }
  ByteReader r(src, available);
  const uint16_t version = r.ReadU16();
  // There is a lower limit but no upper one: a version above kRecordVersion is read with the long
  // head.
  if (version < 2) {
    message = rd::LangText(1089) + FormatStr(" 0x%04X, ", version) + rd::LangText(1097) +
              FormatStr(" 0x%04X", kRecordVersion);
    return 0;
  }
  // The version read here selects the head length and is not stored in VerSWJ.
  const uint32_t headSize = version >= kFirstLongHeadVersion ? kHeadSize : kOldHeadSize;
  if (available < headSize) {
    message = rd::ShortBufferText(available, headSize);
    return 0;
  }
  FieldReader io(r);
  // Fills the record in place, so a failure in a later block leaves it with the new head and
  // whatever blocks were read before.
  VisitChlHead(io, *this, version >= kFirstLongHeadVersion);

  return CodeBlocks<false>(*this, src, available, headSize, message,
                           [this](const uint8_t* at, uint64_t room, std::string& m) {
                             return test_info.Decode(at, room, m);
                           });
}

uint32_t ChlInfoS::PackList(const std::vector<ChlInfoS>& list, uint8_t* dest, uint64_t capacity,
                            std::string& message)
{
  if (!dest)
    capacity = 0;
  if (capacity < 2) {
    message = rd::ShortBufferText(capacity, 2);
    return 0;
  }
  // The list starts with a 16-bit count, so 65535 records are the most it can state.
  if (list.size() > 0xFFFF) {
    message = std::string(kListPackPrefix) + CountTooLargeText(list.size());
    return 0;
  }
  ByteWriter(dest, 2).WriteU16(static_cast<uint16_t>(list.size()));
  uint64_t pos = 2;
  for (const ChlInfoS& rec : list) {
    const uint32_t n = rec.Pack(dest + pos, capacity - pos, message);
    // A packed record has at least its head, so 0 is unambiguous as a failure.
    if (n == 0) {
      rd::PrefixFailure(message, kListPackPrefix);
      return 0;
    }
    pos += n;
    if (pos > rd::kUint32Max) {
      message = std::string(kListPackPrefix) + rd::ShortBufferText(rd::kUint32Max, pos);
      return 0;
    }
  }
  return static_cast<uint32_t>(pos);
}

uint32_t ChlInfoS::PackUnitList(const std::vector<ChlInfoS>& list, uint8_t* dest, uint64_t capacity,
                                std::string& message)
{
  if (!dest)
    capacity = 0;
  if (capacity < 2) {
    message = rd::ShortBufferText(capacity, 2);
    return 0;
  }
  if (list.size() > 0xFFFF) {
    message = std::string(rd::kPackFailedLead) + CountTooLargeText(list.size());
    return 0;
  }
  ByteWriter(dest, 2).WriteU16(static_cast<uint16_t>(list.size()));
  uint64_t pos = 2;
  // Each record is preceded by a 9-byte status prefix that UnpackChlInfoList does not expect, so
  // the result is not input for that function.
  for (const ChlInfoS& rec : list) {
    if (capacity - pos < kChlPrefixSize) {
      message =
          std::string(rd::kPackFailedLead) + rd::ShortBufferText(capacity - pos, kChlPrefixSize);
      return 0;
    }
    ByteWriter w(dest + pos, kChlPrefixSize);
    // The prefix splits the work status: bit 31, then bit 0, then bits 3 to 30. The mask removes
    // bit 31, which the shift moves to bit 28. A status of 0x80000029 gives 1, 1 and 5. Bits 1 and
    // 2 are not in the prefix, but the record's head carries the whole status.
    w.WriteU8(static_cast<uint8_t>(rec.chl_workstatus >> 31));
    w.WriteU32(rec.chl_workstatus & 1u);
    w.WriteU32((rec.chl_workstatus >> 3) & 0x0FFFFFFFu);
    pos += kChlPrefixSize;
    // The remaining room is taken after pos has passed the prefix, so the record cannot run beyond
    // the buffer's end.
    const uint32_t n = rec.Pack(dest + pos, capacity - pos, message);
    if (n == 0) {
      rd::PrefixFailure(message, rd::kPackFailedLead);
      return 0;
    }
    pos += n;
    if (pos > rd::kUint32Max) {
      message = std::string(rd::kPackFailedLead) + rd::ShortBufferText(rd::kUint32Max, pos);
      return 0;
    }
  }
  return static_cast<uint32_t>(pos);
}

uint32_t UnpackChlInfoList(std::vector<ChlInfoS>& list, const uint8_t* src, uint64_t available,
                           std::string& message)
{
  // Cleared before the first check, and again on later failures, so a failed call leaves an empty
  // list and no half-read records.
  list.clear();
  if (!src)
    available = 0;
  if (available < 2) {
    message = rd::ShortBufferText(available, 2);
    return 0;
  }
  const uint16_t count = ByteReader(src, 2).ReadU16();
  // Every record needs at least its short head.
  const uint64_t needed = 2 + uint64_t{ChlInfoS::kOldHeadSize} * count;
  // Refuses a count that the buffer cannot hold before memory is reserved for it.
  if (available < needed) {
    message = std::string(kListUnpackPrefix) + rd::ShortBufferText(available, needed);
    return 0;
  }
  list.reserve(count);
  uint64_t pos = 2;
  for (uint32_t i = 0; i < count; ++i) {
    // Each record starts fresh, so fields absent from its packed form keep their defaults instead
    // of values from an earlier record.
    ChlInfoS& rec = list.emplace_back();
    const uint32_t n = rec.Unpack(src + pos, available - pos, message);
    if (n == 0) {
      rd::PrefixFailure(message, kListUnpackPrefix);
      list.clear();
      return 0;
    }
    pos += n;
  }
  if (pos > rd::kUint32Max) {
    message = std::string(kListUnpackPrefix) + rd::ShortBufferText(rd::kUint32Max, pos);
    list.clear();
    return 0;
  }
  return static_cast<uint32_t>(pos);
}

}  // namespace VYK90
