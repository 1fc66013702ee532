/*
 * Reads a step section from raw bytes and gives up with 0 or false as soon as a check fails.
 * StepSection9022::Read takes the head and directory first, because the version, the CRC range and
 * the block positions come from them; once the CRC agrees, the private readers take the blocks and
 * NewStepInfo::Unpack takes the step list. Counts and offsets are widened to 64 bits and tested
 * against the input length before they are used. A reused object has to be cleared before Read,
 * since varBlocks is appended to and an absent block leaves its vector as it was.
 */
#include "records/step_section.h"

#include <limits>

#include "records/step_crc.h"

namespace VYK90 {
namespace {

constexpr size_t kWordList3 = 3;
constexpr size_t kWordList4 = 4;
constexpr size_t kVarBlockEntry = 5;
constexpr size_t kDescEntry = 7;
constexpr size_t kItem16Entry = 8;
constexpr uint64_t kDescriptorsStart = 16;
constexpr uint64_t kDescSkip = 64;
constexpr uint64_t kShortDescSize = 32;
constexpr uint64_t kItemSize = 8;
constexpr uint64_t kItem16Size = 16;
constexpr uint64_t kTableHeadSize = 32;
constexpr uint64_t kTableEntrySize = 56;
constexpr uint32_t kTableMaxEntries = 16;

// A reader over the section positioned at `offset`; a failed reader when the offset lies
// beyond the bytes.
ByteReader ReaderAt(const uint8_t* data, uint64_t length, uint64_t offset)
{
  // An offset equal to the length still gives a reader, with no bytes left. The test also keeps
  // length - offset from wrapping.
  if (offset > length) {
    ByteReader r;
    r.Fail();
    return r;
  }
  return ByteReader(data + offset, length - offset);
}

// Section offset named by a variable id of kinds 0x200 / 0x201: 4 x index - head word 8.
// Negative offsets yield false.
bool IndexedOffset(uint32_t varId, uint32_t base, uint64_t& offset)
{
  const uint64_t scaled = 4ull * (varId & 0xFFFFFu);
  // Tested before the subtraction, which is unsigned and would wrap. Example: id 0x20000010 with
  // base 0x20 gives 4 x 16 - 32 = 32.
  if (scaled < base)
    return false;
  offset = scaled - base;
  return true;
}

}  // namespace

uint32_t StepSectionHead::Read(const uint8_t* src, uint64_t length)
{
  ByteReader r(src, length);
  if (!r.Has(kSize))
    return 0;
  for (auto& w : words)
    w = r.ReadU32();
  const uint32_t n = EntryCount();
  // Bounds n before it is used to index entries, which has 10 slots. With n = 10 the directory
  // takes 160 bytes and the result is 224. On refusal the words already hold the new head.
  if (n > kMaxEntries || !r.Has(kEntrySize * n))
    return 0;
  for (uint32_t i = 0; i < n; ++i) {
    StepSectionDirEntry& e = entries[i];
    r.ReadBytes(e.bytes.data(), e.bytes.size());
    e.offset = r.ReadU32();
    e.length = r.ReadU32();
    e.word = r.ReadU32();
  }
  return static_cast<uint32_t>(kSize + kEntrySize * n);
}

int StepSection9022::Version() const
{
  const uint32_t v = head.words[StepSectionHead::kVersionWord];
  if (v < 8)
    return head.EntryCount() < StepSectionHead::kMaxEntries ? 7 : 8;
  // Clamped because the result is signed: a plain cast of a huge value could turn negative and
  // fail the >= 8 and >= 10 tests on the version.
  return v > static_cast<uint32_t>(std::numeric_limits<int>::max())
             ? std::numeric_limits<int>::max()
             : static_cast<int>(v);
}

bool StepSection9022::ReadWordList(const uint8_t* data, uint64_t length, size_t entry,
                                   std::vector<uint32_t>& out)
{
  if (entry >= directory.size())
    return true;  // the section has no such block
  ByteReader r = ReaderAt(data, length, directory[entry].offset);
  if (!r.Has(4))
    return false;
  const uint64_t count = r.ReadU32();
  // With a 64-bit count, 4 x 0xFFFFFFFF does not wrap. The check stands before resize so that the
  // allocation stays within what the input can fill.
  if (!r.Has(4 * count))
    return false;
  out.resize(static_cast<size_t>(count));
  for (auto& w : out)
    w = r.ReadU32();
  return r.Ok();
}

bool StepSection9022::ReadVarItem(const uint8_t* data, uint64_t length, int version,
                                  const VarItem& item, VarDataBlock& block)
{
  const uint32_t kind12 = item.varId >> 20;
  const uint32_t base = head.words[StepSectionHead::kRecordBaseWord];
  if (kind12 == 0x200) {
    // A record goes to the first free slot in item order, whatever its id, so two items naming the
    // same offset fill two slots. With 32 slots taken the next record fails.
    size_t slot = 0;
    while (slot < VarDataBlock::kMaxRecords && block.present[slot])
      ++slot;
    if (slot == VarDataBlock::kMaxRecords)
      return false;
    uint64_t offset = 0;
    if (!IndexedOffset(item.varId, base, offset))
      return false;
    // 2 + 2 + 3 x 4 = 16 bytes, and two more words from version 10 on make 24. In older sections
    // words16 keeps its zeros.
    const uint64_t size = version >= 10 ? 24 : 16;
    ByteReader r = ReaderAt(data, length, offset);
    if (!r.Has(size))
      return false;
    VarRecord24& rec = block.records[slot];
    r.ReadBytes(rec.bytes.data(), rec.bytes.size());
    rec.half = r.ReadU16();
    for (auto& w : rec.words)
      w = r.ReadU32();
    if (version >= 10) {
      for (auto& w : rec.words16)
        w = r.ReadU32();
    }
    block.present[slot] = 1;
    return r.Ok();
  }
  if (kind12 == 0x201) {
    // A table of the shape of step parameter 25: checked, not kept.
    uint64_t offset = 0;
    if (!IndexedOffset(item.varId, base, offset))
      return false;
    ByteReader r = ReaderAt(data, length, offset);
    if (!r.Has(kTableHeadSize))
      return false;
    r.Skip(4 * StepParam25::kCountWord);
    const uint32_t count = r.ReadU32();
    // The count is bounded first; 16 entries then need 16 x 56 = 896 bytes after the table head.
    return count <= kTableMaxEntries && r.Has(kTableEntrySize * count);
  }
  if (kind12 == 0x00C || (kind12 >= 0x202 && kind12 <= 0x205))
    return true;
  const uint32_t kind = item.varId >> 24;
  return kind == 0x01 || kind == 0x06;
}

bool StepSection9022::ReadVarBlocks(const uint8_t* data, uint64_t length, int version)
{
  if (kVarBlockEntry >= directory.size())
    return true;
  const uint64_t start = directory[kVarBlockEntry].offset;
  ByteReader head5 = ReaderAt(data, length, start);
  if (!head5.Has(4))
    return false;
  const uint64_t count = head5.ReadU32();
  ByteReader r = ReaderAt(data, length, start + kDescriptorsStart);
  if (!r.Has(VarBlockDescriptor::kSize * count))
    return false;
  blockDescs.resize(static_cast<size_t>(count));
  for (VarBlockDescriptor& d : blockDescs) {
    r.ReadBytes(d.bytes.data(), d.bytes.size());
    for (auto& w : d.words)
      w = r.ReadU32();
  }
  if (!r.Ok())
    return false;

  varBlocks.reserve(blockDescs.size());
  for (const VarBlockDescriptor& d : blockDescs) {
    const uint64_t offset = d.Offset();
    const uint64_t size = d.Length();
    // The offset is tested first, so that length - offset cannot wrap.
    if (offset > length || size > length - offset)
      return false;
    const auto crc = step_detail::StepCrc32(data + offset, size);
    // The range has to match its CRC before an item in it is looked at; having no CRC result
    // counts as a mismatch.
    if (!crc || *crc != d.Crc())
      return false;
    varBlocks.emplace_back();
    VarDataBlock& block = varBlocks.back();
    ByteReader items(data + offset, size);
    // Rounds down: a range of 20 bytes gives 2 items.
    block.items.resize(static_cast<size_t>(size / kItemSize));
    for (VarItem& item : block.items) {
      item.varId = items.ReadU32();
      item.word = items.ReadU32();
      // Gets the whole section rather than the range, because record offsets count from the
      // section start. It may fill the block's records and present, but must not resize
      // block.items, which this loop is walking.
      if (!ReadVarItem(data, length, version, item, block))
        return false;
    }
  }
  return true;
}

bool StepSection9022::ReadShortDescriptions(const uint8_t* data, uint64_t length)
{
  if (kDescEntry >= directory.size())
    return true;
  ByteReader r = ReaderAt(data, length, directory[kDescEntry].offset);
  if (!r.Skip(kDescSkip))
    return false;
  StepInfoHead16 h;
  r.ReadBytes(h.bytes0.data(), h.bytes0.size());
  for (auto& w : h.words)
    w = r.ReadU32();
  r.ReadBytes(h.bytes12.data(), h.bytes12.size());
  if (!r.Has(4))
    return false;
  const uint64_t count = r.ReadU32();
  if (!r.Has(kShortDescSize * count))
    return false;
  // The first byte is the one value of h that is used; the rest is read to move on to the count.
  const bool textForm = h.bytes0[0] >= 2;
  varDescs.assign(static_cast<size_t>(count), VarDesc244());
  for (VarDesc244& d : varDescs) {
    d.firstWord = r.ReadU32();
    d.flags = r.ReadU32();
    d.varId = r.ReadU32();
    d.wordsAfterId[0] = r.ReadU32();
    // Both forms end in 16 bytes: a text, or one word of wordsAfterId and three of
    // wordsAfterFlags. With the 16 bytes before them a description takes 32. In the text form
    // those four words stay 0.
    if (textForm && (d.firstWord & 0x80000000u)) {
      r.ReadBytes(d.texts[7].data(), d.texts[7].size());
    } else {
      d.wordsAfterId[1] = r.ReadU32();
      for (auto& w : d.wordsAfterFlags)
        w = r.ReadU32();
    }
  }
  return r.Ok();
}

uint32_t StepSection9022::Read(const uint8_t* data, uint64_t length)
{
  if (data == nullptr || length < StepSectionHead::kSize)
    return 0;

  // 1. Head and directory; every entry must lie inside the given bytes.
  const uint64_t headSize = head.Read(data, length);
  if (headSize == 0)
    return 0;
  directory.assign(head.entries.begin(), head.entries.begin() + head.EntryCount());
  uint64_t sectionLength = headSize;
  for (const StepSectionDirEntry& e : directory) {
    // Added in 64 bits: 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and pass.
    if (static_cast<uint64_t>(e.offset) + e.length > length)
      return 0;
    sectionLength += e.length;
  }
  // Entries may overlap, so each can fit while their sum does not, and the CRC below runs over
  // sectionLength bytes.
  if (sectionLength > length)
    return 0;

  // 2. Version.
  const int version = Version();

  // 3. Section CRC with the CRC field taken as zero bytes.
  const auto crc =
      step_detail::StepCrc32ZeroField(data, sectionLength, StepSectionHead::kCrcOffset);
  if (!crc || *crc != head.words[StepSectionHead::kCrcWord])
    return 0;

  // 4. The info record after the directory.
  {
    ByteReader r = ReaderAt(data, length, headSize);
    if (!r.Has(StepSectionInfo160::kSize))
      return 0;
    for (auto& w : info.words)
      w = r.ReadU32();
    info.word3Top = static_cast<uint8_t>(info.words[3] >> 24);
    for (auto& b : info.blocks)
      r.ReadBytes(b.data(), b.size());
  }

  // 5. Word lists; 6. variable blocks; 7. short descriptions.
  if (!ReadWordList(data, length, kWordList3, words3))
    return 0;
  if (!ReadWordList(data, length, kWordList4, words4))
    return 0;
  if (!ReadVarBlocks(data, length, version))
    return 0;
  if (!ReadShortDescriptions(data, length))
    return 0;

  // 8. Items of entry 8 must fit.
  if (version >= 8 && kItem16Entry < directory.size()) {
    ByteReader r = ReaderAt(data, length, directory[kItem16Entry].offset);
    if (!r.Has(4))
      return 0;
    const uint64_t count = r.ReadU32();
    if (!r.Has(kItem16Size * count))
      return 0;
  }

  // 9. The step list.
  const size_t listEntry = version >= 8 ? 9 : 8;
  // Other blocks may be absent, but a section without a step list is refused.
  if (listEntry >= directory.size())
    return 0;
  const uint64_t listOffset = directory[listEntry].offset;
  if (listOffset > length)
    return 0;
  // Unpack is given the bytes up to the end of the input, not the entry's length, so the total
  // follows from what the list really took.
  const uint32_t consumed = stepInfo.Unpack(data + listOffset, length - listOffset);
  if (consumed == 0)
    return 0;
  const uint64_t total = listOffset + consumed;
  if (total > std::numeric_limits<uint32_t>::max())
    return 0;
  return static_cast<uint32_t>(total);
}

}  // namespace VYK90
