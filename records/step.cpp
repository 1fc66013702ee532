/*
 * Converts a test step between its members and a packed byte form that depends on the version.
 * Visitor templates run with either a FieldWriter or a FieldReader, so both directions share one
 * field order. PackTo measures the step, then writes an 18-byte head, the blocks in StepParamOrder
 * and a zero terminator; UnpackFrom follows the same path in the layout of the given version.
 * PackParam and UnpackParam handle one block in a raw buffer. Writing uses the current version
 * only.
 */
#include "records/step.h"

#include <limits>

#include "records/step_field_io.h"

namespace VYK90 {
namespace {

using step_detail::FieldReader;
using step_detail::FieldWriter;

// One of these markers precedes each parameter-27 entry; the reader tests only for the absent one
// and takes any other value as present.
constexpr uint32_t kMarkerPresent = 0xAAAAAAAAu;
constexpr uint32_t kMarkerAbsent = 0xFFFFFFFFu;
// Length, firstWord, stepNo and flags take 4 bytes each, stepType and fifthByte one each.
constexpr uint64_t kStepHeadSize = 18;
constexpr uint64_t kTerminatorSize = 4;
constexpr uint64_t kParam24Size = 43;
constexpr uint64_t kParam25HeadSize = 32;
constexpr uint64_t kParam25EntrySize = 96;
constexpr uint64_t kParam28EntrySize = 39;
constexpr uint64_t kParam31EmptySize = 4;
// Includes the four bytes that an absent block also has.
constexpr uint64_t kParam31FullSize = 918;

const char kLogicError[] = "逻辑错误";
const char kUnpackError[] = "解包错误";
const char kPackFailed[] = "打包失败: ";

// Value blocks carry a 4-byte float up to version 10 and an 8-byte double after it.
bool ShortValues(int version)
{
  return version <= 10;
}

// Size of one present parameter-27 entry after its marker.
uint64_t Param27FieldSize(int version)
{
  // Gives 38 bytes up to version 7, 43 for versions 8 and 9, and 51 from 10 on. It must agree with
  // VisitParam27Entry, because the reader checks this length beforehand.
  uint64_t n = 38;
  if (version >= 8)
    n += 5;
  if (version >= 10)
    n += 8;
  return n;
}

// The order of the calls is the stored layout: 9 bytes with a float, 13 with a double. A change
// here alters reading and writing together.
template <class IO, class Slot>
void VisitSlot(IO& io, Slot& s, bool shortValue)
{
  io.U32(s.word);
  io.U8(s.byte);
  if (shortValue) {
    io.F32(s.value);
  } else {
    io.F64(s.value);
  }
}

template <class IO, class P>
void VisitParam19(IO& io, P& p)
{
  io.U32(p.word);
  io.U8(p.byte);
  io.U32s(p.words);
}

// Besides its own fields this block stores slots[1], which SlotOf never returns. It takes 142
// bytes with a double and 138 with a float.
template <class IO, class H, class Slot>
void VisitParam30(IO& io, H& h, Slot& slot1, bool shortValue)
{
  io.U8(h.byte0);
  io.U32(h.word1);
  io.U8(h.byte5);
  io.U32(h.word6);
  io.U32s(h.words);
  io.U8(h.byte118);
  io.Pad(3);
  io.U32(h.word122);
  io.U32(slot1.word);
  io.U8(slot1.byte);
  io.Pad(3);
  if (shortValue) {
    io.F32(slot1.value);
  } else {
    io.F64(slot1.value);
  }
}

template <class IO, class P>
void VisitParam24(IO& io, P& p)
{
  io.U8s(p.bytes);
  io.U32s(p.words);
  io.U8(p.byte);
  io.U32s(p.tail);
}

template <class IO, class E>
void VisitParam25Entry(IO& io, E& e)
{
  io.U8(e.byte);
  io.U32s(e.words);
  for (auto& g : e.groups) {
    io.U8(g.byte);
    io.U32s(g.words);
  }
  io.U32s(e.tail);
}

template <class IO, class E>
void VisitParam27Entry(IO& io, E& e, int version)
{
  io.U32s(e.words);
  io.U8(e.byte12);
  io.U32(e.word13);
  io.U64(e.value17);
  io.U32s(e.words25);
  io.U8(e.byte33);
  io.U32(e.word34);
  // Fields a version lacks are not touched and keep the defaults that UnpackParamFrom assigned.
  if (version >= 8) {
    io.U8(e.byte38);
    io.U32(e.words39[0]);
  }
  if (version >= 10) {
    io.U32(e.words39[1]);
    io.U32(e.words39[2]);
  }
}

template <class IO, class E>
void VisitParam28Entry(IO& io, E& e)
{
  io.U32s(e.words0);
  io.U8(e.byte8);
  io.U32s(e.words9);
  io.U8(e.byte17);
  io.U32s(e.words18);
  io.U8(e.byte30);
  io.U32s(e.words31);
}

template <class IO, class G>
void VisitGroup5(IO& io, G& g)
{
  io.U8(g.byte);
  io.U64s(g.values);
}

// The part of parameter 31 after its first four bytes (present blocks only).
template <class IO, class P>
void VisitParam31Body(IO& io, P& p)
{
  // The numbers in the member names are offsets from the start of the block, so values790 runs up
  // to its end at 918.
  io.U8(p.byte4);
  io.U32s(p.words5);
  io.U8s(p.bytes13);
  for (auto& g : p.groupsA)
    VisitGroup5(io, g);
  io.U8(p.byte261);
  io.U64s(p.values262);
  io.U8s(p.bytes278);
  io.U64s(p.values280);
  io.U8(p.byte304);
  io.U64s(p.values305);
  io.U8(p.byte329);
  io.U64s(p.values330);
  io.U8(p.byte354);
  io.U32(p.word355);
  io.U8(p.byte359);
  io.U64s(p.values360);
  io.U8s(p.bytes376);
  io.U64s(p.values378);
  io.U8(p.byte402);
  io.U64s(p.values403);
  io.U8(p.byte427);
  io.U64s(p.values428);
  io.U8(p.byte452);
  io.U32(p.word453);
  io.U8(p.byte457);
  io.U32(p.word458);
  io.U8s(p.bytes462);
  for (auto& g : p.groupsB)
    VisitGroup5(io, g);
  io.U8s(p.bytes710);
  io.U32s(p.words726);
  io.U64s(p.values790);
}

// The value slot that holds parameter `code` (2..18, 20, 21); nullptr for other codes.
template <class Step>
auto* SlotOf(Step& s, int code)
{
  // Becomes a pointer to const when packing and a mutable one when unpacking.
  decltype(&s.param20) slot = nullptr;
  if (code == 2) {
    slot = &s.slots[0];
  } else if (code >= 3 && code <= 18) {
    // Code 3 maps to slots[2] and code 18 to slots[17]; slots[1] is left to parameter 30.
    slot = &s.slots[static_cast<size_t>(code - 1)];
  } else if (code == 20) {
    slot = &s.param20;
  } else if (code == 21) {
    slot = &s.param21;
  }
  return slot;
}

// Packed size of a step in the current version; 0 when it cannot be packed.
uint64_t PackedSize(const StepS& s)
{
  // 0 can serve as the failure value because the head alone takes 18 bytes.
  if (s.param25.Count() > StepParam25::kMaxEntries)
    return 0;
  uint64_t n = kStepHeadSize;
  // Parameter 19 is no value slot but has the same 13 bytes.
  n += 20 * 13;  // parameters 2..21
  n += 4;        // 22
  n += 142;      // 30
  n += 4;        // 23
  n += kParam24Size;
  n += kParam25HeadSize + kParam25EntrySize * s.param25.Count();
  n += 4;  // 26
  const uint64_t present = Param27FieldSize(kStepFormatVersion) + 4;
  for (size_t i = 0; i < StepS::kParam27Entries; ++i) {
    n += ((s.param26Mask >> i) & 1u) ? present : 4;
  }
  n += 4 + kParam28EntrySize * static_cast<uint64_t>(s.param28.size());
  n += s.param31.present ? kParam31FullSize : kParam31EmptySize;
  // With an empty mask, no entries in 25 and 28 and no parameter 31, the sum is 519 plus 4 for
  // each parameter-27 marker.
  n += kTerminatorSize;
  return n;
}

}  // namespace

// The order of the blocks in the stored form, used by both directions. Version 11 gives 28 codes
// and version 12 gives 29; code 30 sits between 22 and 23, and 29 does not occur.
std::vector<int> StepParamOrder(int version)
{
  std::vector<int> order;
  order.reserve(30);
  for (int code = 2; code <= 22; ++code)
    order.push_back(code);
  order.push_back(30);
  for (int code = 23; code <= 28; ++code)
    order.push_back(code);
  if (version >= 12)
    order.push_back(31);
  return order;
}

StepS::StepS() : param27(kParam27Entries) {}

// Writes one block at the writer's position, with 8-byte values whatever version the step was read
// from. Not every failure sets message.
bool StepS::PackParamTo(int code, ByteWriter& w, std::string& message) const
{
  FieldWriter io(w);
  if (code == 1) {
    message = kLogicError;
    return false;
  }
  if (const StepParamSlot* slot = SlotOf(*this, code)) {
    VisitSlot(io, *slot, false);
    return io.Ok();
  }
  switch (code) {
    case 19: VisitParam19(io, param19); return io.Ok();
    case 22: io.U32(param22); return io.Ok();
    case 23: io.U8s(param23); return io.Ok();
    case 24:
      // Checking first keeps a short buffer from receiving part of the block. The lead goes in
      // front of whatever message already holds.
      if (w.Remaining() < kParam24Size) {
        message.insert(0, kPackFailed);
        return false;
      }
      VisitParam24(io, param24);
      return io.Ok();
    case 25: {
      const uint64_t count = param25.Count();
      // The limit on count also keeps the loop below inside the entries.
      if (count > StepParam25::kMaxEntries ||
          w.Remaining() < kParam25HeadSize + kParam25EntrySize * count) {
        message.insert(0, kPackFailed);
        return false;
      }
      io.U32s(param25.head);
      for (uint64_t i = 0; i < count; ++i)
        VisitParam25Entry(io, param25.entries[i]);
      return io.Ok();
    }
    case 26: io.U32(param26Mask); return io.Ok();
    case 27: {
      // The mask decides which entries are written, not their content.
      const StepParam27Entry empty;
      for (size_t i = 0; i < kParam27Entries; ++i) {
        if ((param26Mask >> i) & 1u) {
          io.U32(kMarkerPresent);
          // A set bit past the end of a shorter param27 writes a default entry, so the length
          // still matches PackedSize.
          VisitParam27Entry(io, i < param27.size() ? param27[i] : empty, kStepFormatVersion);
        } else {
          io.U32(kMarkerAbsent);
        }
      }
      return io.Ok();
    }
    case 28: {
      if (param28.size() > std::numeric_limits<uint32_t>::max())
        return false;
      io.U32(static_cast<uint32_t>(param28.size()));
      for (const auto& e : param28) {
        VisitParam28Entry(io, e);
        if (!io.Ok())
          return false;
      }
      return io.Ok();
    }
    case 30: VisitParam30(io, param30, slots[1], false); return io.Ok();
    case 31:
      io.U8(param31.present);
      io.U8s(param31.bytes1);
      if (param31.present)
        VisitParam31Body(io, param31);
      return io.Ok();
    default: return false;
  }
}

// Reads one block in the layout of `version`. A failure can leave members already changed, and
// message is set only on some paths.
bool StepS::UnpackParamFrom(int code, ByteReader& r, int version, std::string& message)
{
  FieldReader io(r);
  const bool shortValue = ShortValues(version);
  if (code == 1) {
    message = kLogicError;
    return false;
  }
  if (StepParamSlot* slot = SlotOf(*this, code)) {
    // Codes 8 and 9 are doubles in every version: in version 10, code 7 takes 9 bytes and code 8
    // takes 13.
    VisitSlot(io, *slot, (code == 8 || code == 9) ? false : shortValue);
    return io.Ok();
  }
  auto unpackError = [&message]() {
    message = kUnpackError;
    return false;
  };
  switch (code) {
    case 19: VisitParam19(io, param19); return io.Ok();
    case 22: io.U32(param22); return io.Ok();
    case 23: io.U8s(param23); return io.Ok();
    case 24:
      if (!r.Has(kParam24Size))
        return unpackError();
      VisitParam24(io, param24);
      return io.Ok();
    case 25: {
      if (!r.Has(kParam25HeadSize))
        return unpackError();
      // The reset drops entries of an earlier read. The head has to be read before Count() is
      // asked.
      param25 = StepParam25();
      io.U32s(param25.head);
      const uint64_t count = param25.Count();
      if (count > StepParam25::kMaxEntries || !r.Has(kParam25EntrySize * count)) {
        return unpackError();
      }
      for (uint64_t i = 0; i < count; ++i)
        VisitParam25Entry(io, param25.entries[i]);
      return io.Ok();
    }
    case 26: io.U32(param26Mask); return io.Ok();
    case 27: {
      param27.assign(kParam27Entries, StepParam27Entry());
      const uint64_t fields = Param27FieldSize(version);
      for (size_t i = 0; i < kParam27Entries; ++i) {
        if (!r.Has(4))
          return unpackError();
        // The marker alone decides here; param26Mask is not consulted.
        if (r.ReadU32() == kMarkerAbsent)
          continue;
        if (!r.Has(fields))
          return unpackError();
        VisitParam27Entry(io, param27[i], version);
      }
      return io.Ok();
    }
    case 28: {
      if (!r.Has(4))
        return unpackError();
      // In 64 bits 39 * count cannot wrap. A count of 1000 needs 39000 bytes in the buffer before
      // assign takes memory for it.
      const uint64_t count = r.ReadU32();
      if (!r.Has(kParam28EntrySize * count))
        return unpackError();
      param28.assign(static_cast<size_t>(count), StepParam28Entry());
      for (auto& e : param28)
        VisitParam28Entry(io, e);
      return io.Ok();
    }
    case 30: VisitParam30(io, param30, slots[1], shortValue); return io.Ok();
    case 31: {
      if (!r.Has(kParam31EmptySize))
        return unpackError();
      param31 = StepParam31();
      io.U8(param31.present);
      io.U8s(param31.bytes1);
      if (param31.present) {
        // Another 914 bytes must follow the four already read.
        if (!r.Has(kParam31FullSize - kParam31EmptySize))
          return unpackError();
        VisitParam31Body(io, param31);
      }
      return io.Ok();
    }
    default: return false;
  }
}

// Returns the bytes written. A block that succeeds has at least 4, so 0 always means failure.
uint32_t StepS::PackParam(int code, uint8_t* dst, uint64_t capacity, std::string& message) const
{
  ByteWriter w(dst, capacity);
  if (!PackParamTo(code, w, message))
    return 0;
  return static_cast<uint32_t>(w.Size());
}

uint32_t StepS::UnpackParam(int code, const uint8_t* src, int version, uint64_t available,
                            std::string& message)
{
  ByteReader r(src, available);
  if (!UnpackParamFrom(code, r, version, message))
    return 0;
  // The bytes consumed, which is the distance to the next block.
  return static_cast<uint32_t>(r.Position());
}

bool StepS::PackTo(ByteWriter& w) const
{
  if (stepNo == 0 || stepType == kNoStepType)
    return false;
  // The size is needed up front because the length field comes first, and a step that does not fit
  // leaves the writer untouched.
  const uint64_t size = PackedSize(*this);
  if (size == 0 || size > std::numeric_limits<uint32_t>::max() || w.Remaining() < size) {
    return false;
  }
  const uint64_t start = w.Size();
  // Counts the entire step, including this field and the terminator.
  w.WriteU32(static_cast<uint32_t>(size));
  w.WriteU32(firstWord);
  w.WriteU32(stepNo);
  w.WriteU8(stepType);
  w.WriteU8(fifthByte);
  w.WriteU32(flags);
  // Block messages end here; the caller learns only that packing failed.
  std::string scratch;
  for (int code : StepParamOrder(kStepFormatVersion)) {
    if (!PackParamTo(code, w, scratch))
      return false;
  }
  w.WriteU32(0);
  // Measured from start because the writer may already hold other data. A new field must be added
  // to PackedSize as well, or this comparison fails.
  return w.Ok() && w.Size() - start == size;
}

// Members are overwritten as they are read, so a false return can leave the step partly replaced.
bool StepS::UnpackFrom(ByteReader& r, int version)
{
  if (!r.Has(kStepHeadSize))
    return false;
  r.Skip(4);  // the length field is not checked
  firstWord = r.ReadU32();
  stepNo = r.ReadU32();
  if (stepNo == 0)
    return false;
  stepType = r.ReadU8();
  if (stepType == kNoStepType)
    return false;
  fifthByte = r.ReadU8();
  flags = r.ReadU32();
  std::string scratch;
  // Below version 12 the list has no code 31, and param31 keeps what it held.
  for (int code : StepParamOrder(version)) {
    if (!UnpackParamFrom(code, r, version, scratch))
      return false;
  }
  return r.Skip(kTerminatorSize);  // the terminator is not checked
}

uint32_t StepS::Pack(uint8_t* dst, uint64_t capacity) const
{
  ByteWriter w(dst, capacity);
  if (!PackTo(w))
    return 0;
  return static_cast<uint32_t>(w.Size());
}

uint32_t StepS::Unpack(const uint8_t* src, int version, uint64_t available)
{
  ByteReader r(src, available);
  if (!UnpackFrom(r, version))
    return 0;
  // The result is 32 bits wide, so a longer step is reported as a failure instead of a truncated
  // length.
  if (r.Position() > std::numeric_limits<uint32_t>::max())
    return 0;
  return static_cast<uint32_t>(r.Position());
}

}  // namespace VYK90
