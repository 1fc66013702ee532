/*
 * Serialises a StepSectionContent in two passes: the first fixes the offset and size of each
 * block, the second appends the bytes in the same order. The directory is written from the first
 * pass, so a change to what a block writes needs the same change to its size. The step list is
 * packed beforehand because its size goes into the directory. The CRC-32 covers the whole section
 * and is therefore patched into the finished bytes.
 */
#include "records/step_section_writer.h"

#include "common/crc32.h"
#include "records/byte_codec.h"
#include "records/step_section.h"

namespace VYK90 {
namespace {

// Hashes a copy whose four CRC bytes are zero, so the result does not depend on the value stored
// there and a finished section can be hashed again with the same outcome.
uint32_t SectionCrc(const std::vector<uint8_t>& s)
{
  std::vector<uint8_t> copy = s;
  for (int i = 0; i < 4; ++i)
    copy[VYK90::StepSectionHead::kCrcOffset + i] = 0;
  return Crc32(copy.data(), static_cast<int32_t>(copy.size()));
}

// Stores the low byte first: 0x11223344 becomes 44 33 22 11. The caller makes sure that the four
// bytes at `at` exist.
void PutU32(std::vector<uint8_t>& s, uint64_t at, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    s[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> WriteStepSection(const StepSectionContent& content, StepSectionLayout* layout)
{
  const uint32_t n = content.entryCount;
  const bool oldSection = n < 10;

  ByteWriter list;
  if (!content.stepInfo.PackTo(list))
    return {};
  const std::vector<uint8_t> stepList = list.Take();

  // Offsets of every block, in entry order.
  const uint64_t start = 64 + 16ull * n;
  std::vector<uint64_t> offsets(10, 0);
  std::vector<uint64_t> sizes(10, 0);
  uint64_t off = start;
  // Each block starts where the previous one ended, so the calls must come in entry order.
  auto place = [&](size_t entry, uint64_t size) {
    offsets[entry] = off;
    sizes[entry] = size;
    off += size;
  };
  place(0, 160);
  place(1, 0);
  place(2, 0);
  place(3, 4 + 4ull * content.words3.size());
  place(4, 4 + 4ull * content.words4.size());
  place(5, 16 + 32ull * content.varBlocks.size());
  // Block 6: blobs at 4-byte aligned section offsets, then the item ranges.
  std::vector<uint64_t> blobOffsets;
  std::vector<uint64_t> rangeOffsets;
  uint64_t b6 = off;
  for (const auto& blob : content.blobs) {
    // Rounds up to a multiple of 4, for example 409 to 412; the padding counts towards block 6.
    // Item ids count in units of 4 bytes, hence the alignment.
    b6 = (b6 + 3) & ~uint64_t{3};
    blobOffsets.push_back(b6);
    b6 += blob.size();
  }
  for (const auto& items : content.varBlocks) {
    rangeOffsets.push_back(b6);
    b6 += 8ull * items.size();
  }
  place(6, b6 - off);
  // 64 zero bytes, a 16-byte head, the count, then 32 bytes a description, which both forms
  // written below have to fill exactly.
  place(7, 64 + 16 + 4 + 32ull * content.shortDescs.size());
  if (oldSection) {
    place(8, stepList.size());
  } else {
    place(8, 4 + 16ull * content.item16Count);
    place(9, stepList.size());
  }

  ByteWriter w;
  // Head.
  for (uint32_t i = 0; i < 16; ++i) {
    uint32_t v = 0;
    if (i == 0)
      v = content.headVersion;
    if (i == 2)
      v = n;
    if (i == 8)
      v = content.recordBase;
    w.WriteU32(v);
  }
  for (uint32_t i = 0; i < n; ++i) {
    w.WriteU32(i);  // the four bytes of an entry: its number
    w.WriteU32(static_cast<uint32_t>(offsets[i]));
    w.WriteU32(static_cast<uint32_t>(sizes[i]));
    w.WriteU32(0);
  }
  // 0: info record.
  for (uint32_t v : content.infoWords)
    w.WriteU32(v);
  w.WriteZeros(8 * 16);
  // 3, 4: word lists.
  for (const auto* words : {&content.words3, &content.words4}) {
    w.WriteU32(static_cast<uint32_t>(words->size()));
    for (uint32_t v : *words)
      w.WriteU32(v);
  }
  // Item ranges (needed for the descriptors' CRC-32s).
  std::vector<std::vector<uint8_t>> ranges;
  for (const auto& items : content.varBlocks) {
    ByteWriter r;
    for (const SectionVarItem& item : items) {
      uint32_t id = item.varId;
      if (item.blob >= 0) {
        // With a record base of 0 and a blob at offset 1000 the index is 250, so id 0x12300000
        // becomes 0x123000FA. Twenty bits reach as long as base plus offset stays below 4 MiB.
        const uint64_t index =
            (content.recordBase + blobOffsets[static_cast<size_t>(item.blob)]) / 4;
        id = (id & 0xFFF00000u) | static_cast<uint32_t>(index & 0xFFFFFu);
      }
      r.WriteU32(id);
      r.WriteU32(item.word);
    }
    ranges.push_back(r.Take());
  }
  // 5: descriptors.
  w.WriteU32(static_cast<uint32_t>(content.varBlocks.size()));
  w.WriteZeros(12);
  for (size_t i = 0; i < ranges.size(); ++i) {
    w.WriteU32(static_cast<uint32_t>(i));
    w.WriteU32(static_cast<uint32_t>(rangeOffsets[i]));
    w.WriteU32(static_cast<uint32_t>(ranges[i].size()));
    w.WriteZeros(16);
    w.WriteU32(Crc32(ranges[i].data(), static_cast<int32_t>(ranges[i].size())));
  }
  // 6: blobs and ranges.
  for (size_t i = 0; i < content.blobs.size(); ++i) {
    // The writer began at section offset 0, so Size() is the current section offset and the gap is
    // 0 to 3 bytes. The difference is unsigned: earlier blocks must not exceed their planned
    // sizes.
    w.WriteZeros(blobOffsets[i] - w.Size());
    w.WriteBytes(content.blobs[i].data(), content.blobs[i].size());
  }
  for (const auto& r : ranges)
    w.WriteBytes(r.data(), r.size());
  // 7: short descriptions.
  w.WriteZeros(64);
  w.WriteU8(content.descHeadFirstByte);
  w.WriteZeros(15);
  w.WriteU32(static_cast<uint32_t>(content.shortDescs.size()));
  const bool textForm = content.descHeadFirstByte >= 2;
  for (const VarDesc244& d : content.shortDescs) {
    w.WriteU32(d.firstWord);
    w.WriteU32(d.flags);
    w.WriteU32(d.varId);
    w.WriteU32(d.wordsAfterId[0]);
    if (textForm && (d.firstWord & 0x80000000u)) {
      w.WriteBytes(d.texts[7].data(), d.texts[7].size());
    } else {
      w.WriteU32(d.wordsAfterId[1]);
      for (uint32_t v : d.wordsAfterFlags)
        w.WriteU32(v);
    }
  }
  // 8: 16-byte items (not in an old section).
  if (!oldSection) {
    w.WriteU32(content.item16Count);
    w.WriteZeros(16ull * content.item16Count);
  }
  const uint64_t listOffset = w.Size();
  w.WriteBytes(stepList.data(), stepList.size());

  std::vector<uint8_t> out = w.Take();
  FixStepSectionCrc(out);
  if (layout) {
    layout->stepListOffset = listOffset;
    layout->stepListSize = stepList.size();
    layout->blobOffsets = blobOffsets;
    layout->itemRangeOffsets = rangeOffsets;
  }
  return out;
}

// The default content has ten entries, and blocks without data still write their counts and heads,
// so the step list begins at offset 224 + 160 + 4 + 4 + 16 + 0 + 84 + 4 = 496.
std::vector<uint8_t> WriteStepListSection(const NewStepInfo& steps)
{
  StepSectionContent content;
  content.stepInfo = steps;
  return WriteStepSection(content);
}

void FixStepSectionCrc(std::vector<uint8_t>& section)
{
  // A vector shorter than the head has no complete place for the CRC and stays unchanged.
  if (section.size() < VYK90::StepSectionHead::kSize)
    return;
  PutU32(section, VYK90::StepSectionHead::kCrcOffset, SectionCrc(section));
}

}  // namespace VYK90
