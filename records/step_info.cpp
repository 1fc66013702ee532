/*
 * Converts the step list to and from its packed bytes. Layouts such as VarDesc244 are written once
 * as visitor templates, driven by a FieldWriter or a FieldReader, so both directions share one
 * field order. Pack and Unpack wrap PackTo and UnpackFrom, which walk head, steps and tables in a
 * fixed sequence over one stream position. Writing uses the current version; reading takes the
 * version from the head and passes it down to the steps and variable descriptions.
 */
#include "records/step_info.h"

#include <limits>

#include "records/step_crc.h"
#include "records/step_field_io.h"

namespace VYK90 {
namespace {

using step_detail::FieldReader;
using step_detail::FieldWriter;

// ReadList multiplies these by the count, so each must equal the bytes its visitor reads, whatever
// number the type name carries: VisitItem68 reads 4 + 4 + 9 + 9 + 4 + 32 = 62.
constexpr uint64_t kItem36Size = 36;
constexpr uint64_t kDesc608Size = 608;
constexpr uint64_t kItem68Size = 62;
constexpr uint64_t kItem248Size = 233;
constexpr uint64_t kChecksumIdLimit = 256;

// Must match what VisitVarDesc244 moves for the same version, as readers check the room with it
// first: 96 bytes below version 5, then 169, 177 from version 7 and 241 from version 9.
uint64_t VarDesc244PackedSize(int version)
{
  uint64_t n = 32 + 64;  // eight words, texts 8, 5, 6, 7
  if (version >= 5)
    n += 9 + 64;
  if (version >= 7)
    n += 8;
  if (version >= 9)
    n += 64;
  return n;
}

// The packed order is not the member order: the flag word precedes the id, and the eighth text
// precedes the fifth to seventh. Moving a line changes the format for reader and writer alike.
template <class IO, class D>
void VisitVarDesc244(IO& io, D& d, int version)
{
  io.U32(d.firstWord);
  io.U32(d.flags);
  io.U32(d.varId);
  io.U32s(d.wordsAfterId);
  io.U32s(d.wordsAfterFlags);
  if (version >= 5) {
    io.U8(d.byte);
    io.U32s(d.wordsAfterByte);
    for (size_t i = 0; i < 4; ++i)
      io.U8s(d.texts[i]);
  }
  io.U8s(d.texts[7]);
  io.U8s(d.texts[4]);
  io.U8s(d.texts[5]);
  io.U8s(d.texts[6]);
  if (version >= 7) {
    io.U8(d.byteAfterTexts);
    io.U32(d.word170);
    io.U16(d.half174);
    io.U8(d.lastByte);
  }
  if (version >= 9) {
    for (size_t i = 8; i < 12; ++i)
      io.U8s(d.texts[i]);
  }
}

template <class IO, class T>
void VisitItem36(IO& io, T& t)
{
  io.U32s(t.words0);
  io.U8s(t.bytes);
  io.U8s(t.block);
  io.U32s(t.words28);
}

template <class IO, class T>
void VisitDesc608(IO& io, T& t)
{
  io.U32(t.varId);
  io.U32(t.word4);
  io.U8s(t.bytes);
  io.U32(t.word12);
  for (auto& text : t.texts)
    io.U8s(text);
  io.U8s(t.tail);
}

template <class IO, class T>
void VisitHead16(IO& io, T& t)
{
  io.U8s(t.bytes0);
  io.U32s(t.words);
  io.U8s(t.bytes12);
}

// The second group is packed ahead of the first, unlike in VisitItem248.
template <class IO, class T>
void VisitItem68(IO& io, T& t)
{
  io.U8s(t.bytes);
  io.U32(t.word);
  io.U8(t.second.byte);
  io.U32s(t.second.words);
  io.U8(t.first.byte);
  io.U32s(t.first.words);
  io.U32(t.lone);
  io.U8s(t.blocks[0]);
  io.U8s(t.blocks[1]);
}

template <class IO, class T>
void VisitItem248(IO& io, T& t)
{
  io.U8s(t.bytes);
  io.U32(t.first.word);
  io.U8(t.first.byte);
  io.U32s(t.first.words);
  io.U32(t.second.word);
  io.U8(t.second.byte);
  io.U32s(t.second.words);
  io.U32(t.lastWord);
  io.U8(t.byteA);
  io.U8(t.byteB);
  for (auto& b : t.blocksA)
    io.U8s(b);
  for (auto& b : t.blocksB)
    io.U8s(b);
}

// Writes a count and the entries of a list.
template <class T, class Fn>
bool WriteList(ByteWriter& w, const std::vector<T>& list, Fn visit)
{
  if (list.size() > std::numeric_limits<uint32_t>::max())
    return false;
  w.WriteU32(static_cast<uint32_t>(list.size()));
  FieldWriter io(w);
  for (const T& e : list) {
    visit(io, e);
    if (!w.Ok())
      return false;
  }
  return w.Ok();
}

// Reads a count and that many entries of `entrySize` bytes each, checking the whole size
// against what is left before anything is allocated.
template <class T, class Fn>
bool ReadList(ByteReader& r, uint64_t entrySize, std::vector<T>& list, Fn visit)
{
  if (!r.Has(4))
    return false;
  const uint64_t count = r.ReadU32();
  // A 32-bit count times an entry size of at most 608 cannot wrap in 64 bits. A count of 1,000
  // with 36-byte entries needs 36,000 bytes left, otherwise the list stays as it was.
  if (!r.Has(count * entrySize))
    return false;
  // Fresh entries replace the old contents, so fields a visitor skips for older versions hold
  // their defaults.
  list.assign(static_cast<size_t>(count), T());
  FieldReader io(r);
  for (T& e : list)
    visit(io, e);
  return r.Ok();
}

}  // namespace

uint8_t VarDesc244::FlagCount() const
{
  // Six bits give 0 to 63, so the result is at most 64. Flags 0x190000 hold 3 in bits 19 to 24 and
  // have bit 16 set, which makes 4.
  uint8_t count = static_cast<uint8_t>((flags >> 19) & 0x3Fu);
  if (flags & 0x70000u)
    ++count;
  return count;
}

uint32_t VarIdChecksum(const std::vector<VarIdEntry>& ids)
{
  if (ids.size() >= kChecksumIdLimit)
    return 0;
  std::array<uint8_t, 4 * kChecksumIdLimit> buffer{};
  ByteWriter w(buffer.data(), buffer.size());
  for (const VarIdEntry& e : ids)
    w.WriteU32(e.varId);
  // The whole buffer is summed however few ids there are, so the zero words after the last id
  // count too.
  return step_detail::StepCrc32(buffer.data(), buffer.size()).value_or(0);
}

namespace step_detail {

bool ReadVarDesc244(ByteReader& r, int version, VarDesc244& d)
{
  if (!r.Has(VarDesc244PackedSize(version)))
    return false;
  FieldReader io(r);
  VisitVarDesc244(io, d, version);
  // Below version 9 the ninth text is not packed and takes a copy of the eighth. The descs244
  // reader in UnpackFrom repeats this rule, so change both together.
  if (version < 9)
    d.texts[8] = d.texts[7];
  return r.Ok();
}

bool WriteVarDesc244(ByteWriter& w, const VarDesc244& d)
{
  FieldWriter io(w);
  VisitVarDesc244(io, d, NewStepInfo::kVersion);
  return w.Ok();
}

}  // namespace step_detail

bool NewStepInfo::PackTo(ByteWriter& w) const
{
  if (steps.size() > kMaxSteps)
    return false;
  // Constants go out instead of firstByte and headMarker, so a list read from an older form is
  // written as version 12.
  w.WriteU8(kFirstByte);
  w.WriteU8(0);
  w.WriteI16(static_cast<int16_t>(kVersion));
  w.WriteU8(field3);
  w.WriteU32(words4[0]);
  w.WriteU32(words4[1]);
  w.WriteU8(bytes5[0]);
  w.WriteU8(bytes5[1]);
  w.WriteU32(word6);
  w.WriteU32(static_cast<uint32_t>(steps.size()));
  if (!w.Ok())
    return false;
  for (const StepS& s : steps) {
    if (!s.PackTo(w))
      return false;
  }
  if (!WriteList(w, varIds, [](FieldWriter& io, const VarIdEntry& e) {
        io.U32(e.varId);
        io.U8s(e.bytes);
      })) {
    return false;
  }
  if (!WriteList(w, items36, [](FieldWriter& io, const StepInfoItem36& e) { VisitItem36(io, e); }))
    return false;
  if (!WriteList(w, descs608, [](FieldWriter& io, const VarDesc608& e) { VisitDesc608(io, e); }))
    return false;
  FieldWriter io(w);
  io.U8s(reserved64);
  VisitHead16(io, head16);
  if (!WriteList(w, descs244, [](FieldWriter& fio, const VarDesc244& e) {
        VisitVarDesc244(fio, e, kVersion);
      })) {
    return false;
  }
  io.U32s(words14);
  io.U8s(bytes14);
  io.U32(varIdChecksum);
  io.U32s(words16);
  if (!WriteList(w, items68,
                 [](FieldWriter& fio, const StepInfoItem68& e) { VisitItem68(fio, e); }))
    return false;
  if (!WriteList(w, items248,
                 [](FieldWriter& fio, const StepInfoItem248& e) { VisitItem248(fio, e); }))
    return false;
  io.U32s(words20);
  io.U8s(bytes19);
  return w.Ok();
}

bool NewStepInfo::UnpackFrom(ByteReader& r)
{
  if (!r.Has(2))
    return false;
  firstByte = r.ReadU8();
  headMarker = r.ReadU8();
  int version = 1;
  if (headMarker == 0) {
    if (!r.Has(2))
      return false;
    version = r.ReadI16();
    if (version > kVersion)
      return false;
  }
  field3 = r.ReadU8();
  words4[0] = r.ReadU32();
  words4[1] = r.ReadU32();
  bytes5[0] = r.ReadU8();
  bytes5[1] = r.ReadU8();
  word6 = r.ReadU32();
  const uint32_t stepCount = r.ReadU32();
  // Reads past the end yield zeros, so a cut-off head could pass as one with no steps if Ok() were
  // not tested. The limit comes before reserve.
  if (!r.Ok() || stepCount > kMaxSteps)
    return false;
  steps.clear();
  steps.reserve(stepCount);
  for (uint32_t i = 0; i < stepCount; ++i) {
    steps.emplace_back();
    if (!steps.back().UnpackFrom(r, version))
      return false;
  }

  const uint64_t idSize = version <= 9 ? 4 : 8;
  if (!ReadList(r, idSize, varIds, [version](FieldReader& io, VarIdEntry& e) {
        io.U32(e.varId);
        if (version > 9)
          io.U8s(e.bytes);
      })) {
    return false;
  }
  if (!ReadList(r, kItem36Size, items36,
                [](FieldReader& io, StepInfoItem36& e) { VisitItem36(io, e); }))
    return false;
  if (!ReadList(r, kDesc608Size, descs608,
                [](FieldReader& io, VarDesc608& e) { VisitDesc608(io, e); }))
    return false;

  FieldReader io(r);
  io.U8s(reserved64);
  VisitHead16(io, head16);
  if (!r.Ok())
    return false;
  if (!ReadList(r, VarDesc244PackedSize(version), descs244,
                [version](FieldReader& fio, VarDesc244& e) {
                  VisitVarDesc244(fio, e, version);
                  if (version < 9)
                    e.texts[8] = e.texts[7];
                })) {
    return false;
  }

  if (!r.Has(8))
    return false;
  io.U32s(words14);
  if (version > 5) {
    io.U8s(bytes14);
    io.U32(varIdChecksum);
    io.U32s(words16);
  }
  if (!r.Ok())
    return false;
  // Zero stands for no stored checksum, as versions up to 5 lack the field; with 256 ids or more
  // it stays 0.
  if (varIdChecksum == 0)
    varIdChecksum = VarIdChecksum(varIds);

  if (version >= 8) {
    if (!ReadList(r, kItem68Size, items68,
                  [](FieldReader& fio, StepInfoItem68& e) { VisitItem68(fio, e); }))
      return false;
    if (!ReadList(r, kItem248Size, items248,
                  [](FieldReader& fio, StepInfoItem248& e) { VisitItem248(fio, e); }))
      return false;
    io.U32s(words20);
    io.U8s(bytes19);
  } else {
    // Older forms end here, with neither the two item lists nor bytes19.
    io.U32s(words20);
  }
  return r.Ok();
}

uint32_t NewStepInfo::Pack(uint8_t* dst, uint64_t capacity) const
{
  ByteWriter w(dst, capacity);
  // A size beyond the 32-bit result counts as failure; dst may hold part of the list when 0 is
  // returned.
  if (!PackTo(w) || w.Size() > std::numeric_limits<uint32_t>::max())
    return 0;
  return static_cast<uint32_t>(w.Size());
}

uint32_t NewStepInfo::Unpack(const uint8_t* src, uint64_t available)
{
  ByteReader r(src, available);
  // Bytes after the list are no error; the result tells the caller where it ended.
  if (!UnpackFrom(r) || r.Position() > std::numeric_limits<uint32_t>::max())
    return 0;
  return static_cast<uint32_t>(r.Position());
}

}  // namespace VYK90
