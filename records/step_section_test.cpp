/*
 * Checks the section reader against bytes built by writer helpers. RichContent describes a full
 * version-10 section; tests write it out, read it back, or damage one spot and expect Read to
 * return 0. Where a damaged section should get past the CRC, FixStepSectionCrc makes the stored
 * value agree again, as the mismatch would otherwise end the read. Other tests set one quantity on
 * both sides of a limit, such as 32 and 33 records or 16 and 17 table entries, and the last one
 * builds a column table from the ids that were read.
 */
#include "records/step_section.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "records/step_section_writer.h"
#include "records/var_info.h"
#include "tests/support/step_section_writer.h"

namespace VYK90 {
namespace {

using testsupport::SectionVarItem;
using testsupport::StepSectionContent;
using testsupport::VarRecordBytes;
using testsupport::WriteStepSection;

// 30 steps, 80 variable ids (auxiliary triples among them), three variable blocks with
// records, word lists and short descriptions.
StepSectionContent RichContent()
{
  StepSectionContent content;
  content.headVersion = 10;
  content.recordBase = 0x40;
  // The top byte of word 3, 0xAB, must also turn up in word3Top.
  content.infoWords = {1, 2, 3, 0xAB000004, 5, 6, 7, 8};
  content.words3 = {31, 32, 33};
  content.words4 = {41};
  for (uint32_t i = 1; i <= 30; ++i) {
    StepS s;
    s.stepNo = i;
    s.stepType = static_cast<uint8_t>(1 + i % 7);
    s.slots[0].value = 0.5 * i;
    content.stepInfo.steps.push_back(s);
  }
  for (uint32_t k = 0; k < 20; ++k) {  // 20 auxiliary triples = 60 ids
    // The ids run from 0x01700048 to 0x01700083, three in a row for each triple.
    // ColumnTableOfASection counts on this order and on the plain ids coming after them.
    for (uint32_t m = 0; m < 3; ++m)
      content.stepInfo.varIds.push_back({0x01700048 + 3 * k + m, {}});
  }
  for (uint32_t i = 0; i < 20; ++i)
    content.stepInfo.varIds.push_back({0x01400001 + i, {}});
  for (int i = 0; i < 4; ++i) {
    // The values tell the blobs apart: blob i starts with byte i and its first word is 10 + i, so
    // a 13 there means blob 3.
    content.blobs.push_back(VarRecordBytes(static_cast<uint8_t>(i), 0xEE, 0x1234,
                                           {10u + i, 20u + i, 30u + i}, true, {40u + i, 50}));
  }
  // For items of kind 0x200 the third value picks the blob. Block 0 names blobs 0 and 1, block 2
  // names 2 and 3, and block 1 has no record at all.
  content.varBlocks = {
      {{0x20000000, 1, 0}, {0x01400002, 2}, {0x20000000, 3, 1}},
      {{0x06000001, 4}, {0x00C00002, 5}, {0x20200003, 6}},
      {{0x20000000, 7, 2}, {0x20000000, 8, 3}, {0x20500000, 9}},
  };
  VarDesc244 text;
  // The set top bit asks for the text form, which has no room for the four trailing words; the
  // second description leaves the bit clear and carries words instead.
  text.firstWord = 0x80000100;
  text.varId = 0x02400001;
  std::memcpy(text.texts[7].data(), "short text", 10);
  VarDesc244 words;
  words.firstWord = 0x00000200;
  words.varId = 0x02400002;
  words.wordsAfterId = {0xA1, 0xA2};
  words.wordsAfterFlags = {0xF1, 0xF2, 0xF3};
  content.shortDescs = {text, words};
  content.item16Count = 2;
  return content;
}

TEST(StepSection9022, RichSectionReadsBack)
{
  const StepSectionContent content = RichContent();
  testsupport::StepSectionLayout layout;
  const std::vector<uint8_t> bytes = WriteStepSection(content, &layout);
  ASSERT_FALSE(bytes.empty());
  const std::vector<uint8_t> original = bytes;

  StepSection9022 sec;
  // The result is the end of the step list; it equals the size because that list stands last in
  // the section.
  ASSERT_EQ(sec.Read(bytes.data(), bytes.size()), bytes.size());
  EXPECT_EQ(bytes, original);  // the input is never written
  EXPECT_EQ(sec.Version(), 10);
  EXPECT_EQ(sec.directory.size(), 10u);
  EXPECT_EQ(sec.info.words[3], 0xAB000004u);
  EXPECT_EQ(sec.info.word3Top, 0xAB);
  EXPECT_EQ(sec.words3, content.words3);
  EXPECT_EQ(sec.words4, content.words4);
  ASSERT_EQ(sec.stepInfo.steps.size(), 30u);
  EXPECT_EQ(sec.stepInfo.steps[29].stepNo, 30u);
  EXPECT_EQ(sec.stepInfo.steps[29].slots[0].value, 15.0);
  EXPECT_EQ(sec.stepInfo.varIds.size(), 80u);

  ASSERT_EQ(sec.blockDescs.size(), 3u);
  ASSERT_EQ(sec.varBlocks.size(), 3u);
  const VarDataBlock& b0 = sec.varBlocks[0];
  ASSERT_EQ(b0.items.size(), 3u);
  EXPECT_EQ(b0.items[1].varId, 0x01400002u);  // accepted, no record
  EXPECT_EQ(b0.items[1].word, 2u);
  // The two records take slots 0 and 1 although a plain item stands between them: slots count
  // records, not items.
  EXPECT_EQ(b0.present[0], 1);
  EXPECT_EQ(b0.present[1], 1);
  EXPECT_EQ(b0.present[2], 0);
  EXPECT_EQ(b0.records[1].bytes[0], 1);
  EXPECT_EQ(b0.records[1].half, 0x1234);
  EXPECT_EQ(b0.records[1].words[2], 31u);
  EXPECT_EQ(b0.records[1].words16[0], 41u);  // version 10: 24-byte records
  EXPECT_EQ(sec.varBlocks[1].present[0], 0);
  // Slots start again at 0 in each block, so record 1 of block 2 is blob 3 and its first word is
  // 10 + 3 = 13.
  EXPECT_EQ(sec.varBlocks[2].records[1].words[0], 13u);

  ASSERT_EQ(sec.varDescs.size(), 2u);
  EXPECT_STREQ(sec.varDescs[0].texts[7].data(), "short text");
  EXPECT_EQ(sec.varDescs[0].wordsAfterFlags[0], 0u);
  EXPECT_EQ(sec.varDescs[1].wordsAfterId[1], 0xA2u);
  EXPECT_EQ(sec.varDescs[1].wordsAfterFlags[2], 0xF3u);

  sec.Clear();
  EXPECT_TRUE(sec.stepInfo.steps.empty());
  EXPECT_TRUE(sec.varBlocks.empty());
}

TEST(StepSection9022, AStepListAloneReadsBackAsWritten)
{
  NewStepInfo steps = RichContent().stepInfo;
  steps.word6 = 3;
  steps.words4 = {0x01020304, 0x0a0b0c0d};
  for (const NewStepInfo& list : {steps, NewStepInfo()}) {
    const std::vector<uint8_t> section = WriteStepListSection(list);
    ASSERT_FALSE(section.empty());
    StepSection9022 read;
    ASSERT_NE(read.Read(section.data(), section.size()), 0u);
    EXPECT_EQ(read.Version(), 10);
    // Compared field by field rather than with ==, because the lists go in with a varIdChecksum of
    // 0 and it comes back computed.
    const NewStepInfo& got = read.stepInfo;
    EXPECT_EQ(got.word6, list.word6);
    EXPECT_EQ(got.words4, list.words4);
    ASSERT_EQ(got.steps.size(), list.steps.size());
    for (size_t i = 0; i < got.steps.size(); ++i) {
      EXPECT_EQ(got.steps[i].stepNo, list.steps[i].stepNo);
      EXPECT_EQ(got.steps[i].stepType, list.steps[i].stepType);
      EXPECT_EQ(got.steps[i].slots[0].value, list.steps[i].slots[0].value);
    }
    ASSERT_EQ(got.varIds.size(), list.varIds.size());
    for (size_t i = 0; i < got.varIds.size(); ++i)
      EXPECT_EQ(got.varIds[i].varId, list.varIds[i].varId);
    EXPECT_TRUE(read.varBlocks.empty());
    EXPECT_TRUE(read.varDescs.empty());
  }
}

TEST(StepSection9022, FlippingAnyByteOutsideTheCrcFieldFails)
{
  const std::vector<uint8_t> bytes = WriteStepSection(RichContent());
  ASSERT_FALSE(bytes.empty());
  std::vector<uint8_t> work = bytes;
  for (size_t i = 0; i < work.size(); ++i) {
    if (i >= StepSectionHead::kCrcOffset && i < StepSectionHead::kCrcOffset + 4)
      continue;
    work[i] ^= 0x01;
    StepSection9022 sec;
    // A flip in the head or directory may be refused before the CRC is compared; one in the bytes
    // after them has to be caught by the CRC.
    ASSERT_EQ(sec.Read(work.data(), work.size()), 0u) << "byte " << i;
    // Restored so that each pass differs from the good section in a single bit.
    work[i] = bytes[i];
  }
}

TEST(StepSection9022, ShortOrInconsistentInputIsRefused)
{
  const std::vector<uint8_t> bytes = WriteStepSection(RichContent());
  StepSection9022 sec;
  // Too short in turn for any byte, for the head, for the directory, for the directory by one byte
  // (it ends at 64 + 160), and for the whole section.
  for (size_t len : {size_t{0}, size_t{63}, size_t{64}, size_t{64 + 159}, bytes.size() - 1}) {
    EXPECT_EQ(sec.Read(bytes.data(), len), 0u) << len;
    sec.Clear();
  }
  // 100 bytes would pass the size test, so here the null pointer has to be what refuses.
  EXPECT_EQ(sec.Read(nullptr, 100), 0u);

  // An entry beyond the end, and eleven entries.
  std::vector<uint8_t> beyond = bytes;
  const uint32_t huge = 0xFFFFFFF0u;
  // Entry 4 starts at 64 + 64 = 128 and its offset field 4 bytes later, at 132.
  std::memcpy(beyond.data() + 64 + 16 * 4 + 4, &huge, 4);  // offset of entry 4
  testsupport::FixStepSectionCrc(beyond);
  EXPECT_EQ(sec.Read(beyond.data(), beyond.size()), 0u);
  std::vector<uint8_t> eleven = bytes;
  eleven.at(8) = 11;
  testsupport::FixStepSectionCrc(eleven);
  EXPECT_EQ(sec.Read(eleven.data(), eleven.size()), 0u);
}

TEST(StepSection9022, BlockCrcIsChecked)
{
  const StepSectionContent content = RichContent();
  testsupport::StepSectionLayout layout;
  std::vector<uint8_t> bytes = WriteStepSection(content, &layout);
  // An item is an id followed by a word, so + 4 lands in the word of the range's first item. The
  // id stays acceptable, which leaves the block CRC to refuse the section.
  bytes.at(layout.itemRangeOffsets[1] + 4) ^= 0x80;  // the word of an item
  testsupport::FixStepSectionCrc(bytes);             // the section CRC agrees again
  StepSection9022 sec;
  EXPECT_EQ(sec.Read(bytes.data(), bytes.size()), 0u);
}

TEST(StepSection9022, VariableItemKinds)
{
  struct Case {
    uint32_t varId;
    bool accepted;
  };
  // Neighbours on both sides of the limits: top bits 0x205 pass and 0x206 do not, 0x00C pass and
  // 0x00D do not. 0x02400001 is refused for its top byte, 0x02, though descriptions carry such
  // ids.
  const Case cases[] = {
      {0x01400002, true},  {0x06123456, true},  {0x00C00001, true},  {0x20200001, true},
      {0x20300000, true},  {0x20500000, true},  {0x05000001, false}, {0x20600000, false},
      {0x00000001, false}, {0x02400001, false}, {0x00D00000, false},
  };
  for (const Case& c : cases) {
    StepSectionContent content;
    content.varBlocks = {{{c.varId, 0}}};
    const std::vector<uint8_t> bytes = WriteStepSection(content);
    StepSection9022 sec;
    EXPECT_EQ(sec.Read(bytes.data(), bytes.size()) != 0, c.accepted) << std::hex << c.varId;
  }
}

TEST(StepSection9022, VariableRecordsAreBounded)
{
  // 32 records in one block are kept, a 33rd refuses the section.
  for (int records : {32, 33}) {
    StepSectionContent content;
    content.blobs.push_back(VarRecordBytes(1, 2, 3, {4, 5, 6}, true));
    // The items name the same blob, and each repeat still takes a slot of its own, so 33 of them
    // need one slot too many.
    std::vector<SectionVarItem> items(static_cast<size_t>(records),
                                      SectionVarItem{0x20000000, 0, 0});
    content.varBlocks = {items};
    const std::vector<uint8_t> bytes = WriteStepSection(content);
    StepSection9022 sec;
    EXPECT_EQ(sec.Read(bytes.data(), bytes.size()) != 0, records == 32) << records;
  }
  // A record whose offset lies before the record base or past the end is refused.
  for (uint32_t id : {0x20000000u, 0x200FFFFFu}) {
    StepSectionContent content;
    // With base 8, index 0 would give 0 - 8, and index 0xFFFFF gives 4194300 - 8 = 4194292, far
    // past the end.
    content.recordBase = 8;
    content.varBlocks = {{{id, 0}}};
    const std::vector<uint8_t> bytes = WriteStepSection(content);
    StepSection9022 sec;
    EXPECT_EQ(sec.Read(bytes.data(), bytes.size()), 0u) << std::hex << id;
  }
  // A version-9 section reads 16-byte records: one ending at the last byte fits there.
  StepSectionContent v9;
  v9.headVersion = 9;
  v9.blobs.push_back(VarRecordBytes(1, 2, 3, {4, 5, 6}, false));
  v9.varBlocks = {{{0x20000000, 0, 0}}};
  const std::vector<uint8_t> bytes = WriteStepSection(v9);
  StepSection9022 sec;
  ASSERT_NE(sec.Read(bytes.data(), bytes.size()), 0u);
  EXPECT_EQ(sec.varBlocks[0].records[0].words[2], 6u);
}

TEST(StepSection9022, TableItemIsCheckedNotKept)
{
  // A table shaped like step parameter 25 (56-byte entries): up to 16 entries are accepted.
  for (uint32_t count : {2u, 16u, 17u}) {
    ByteWriter table;
    // Seven words and the count make up the 32-byte table head. For 17 entries the 17 x 56 = 952
    // bytes are present as well, so the limit of 16 is what refuses.
    for (int i = 0; i < 7; ++i)
      table.WriteU32(0);
    table.WriteU32(count);
    table.WriteZeros(56ull * count);
    StepSectionContent content;
    content.blobs.push_back(table.Take());
    content.varBlocks = {{{0x20100000, 0, 0}}};
    const std::vector<uint8_t> bytes = WriteStepSection(content);
    StepSection9022 sec;
    const bool read = sec.Read(bytes.data(), bytes.size()) != 0;
    EXPECT_EQ(read, count <= 16) << count;
    if (read) {
      EXPECT_EQ(sec.varBlocks[0].present[0], 0);
    }
  }
}

TEST(StepSection9022, OldSectionsTakeTheStepListByEntryCount)
{
  for (uint32_t entries : {9u, 10u}) {
    StepSectionContent content;
    // Below 8, so the entry count decides: 9 entries mean version 7 with the list in entry 8, 10
    // entries mean version 8 with the list in entry 9.
    content.headVersion = 5;
    content.entryCount = entries;
    StepS s;
    s.stepNo = 4;
    s.stepType = 1;
    content.stepInfo.steps.push_back(s);
    testsupport::StepSectionLayout layout;
    const std::vector<uint8_t> bytes = WriteStepSection(content, &layout);
    StepSection9022 sec;
    ASSERT_EQ(sec.Read(bytes.data(), bytes.size()), layout.stepListOffset + layout.stepListSize)
        << entries;
    EXPECT_EQ(sec.Version(), entries == 9 ? 7 : 8);
    ASSERT_EQ(sec.stepInfo.steps.size(), 1u);
    EXPECT_EQ(sec.stepInfo.steps[0].stepNo, 4u);
  }
}

TEST(StepSection9022, HeadReadRefusesElevenEntries)
{
  // 240 bytes are enough for eleven entries, so the count and not the length is refused.
  std::vector<uint8_t> bytes(64 + 16 * 11, 0);
  bytes[8] = 11;
  StepSectionHead head;
  EXPECT_EQ(head.Read(bytes.data(), bytes.size()), 0u);
  bytes[8] = 10;
  EXPECT_EQ(head.Read(bytes.data(), bytes.size()), 64u + 160);
  EXPECT_EQ(head.Read(bytes.data(), 64 + 159), 0u);
}

TEST(StepSection9022, ColumnTableOfASection)
{
  const std::vector<uint8_t> bytes = WriteStepSection(RichContent());
  StepSection9022 sec;
  ASSERT_NE(sec.Read(bytes.data(), bytes.size()), 0u);
  VarInfoTable table;
  ASSERT_TRUE(MakeVarInfoFromVarIds(table, sec.stepInfo));
  // 20 auxiliary triples of three floats, then 20 plain 4-byte ids.
  ASSERT_EQ(table.GroupCount(), 20u);
  EXPECT_EQ(table.ColumnCount(), 20u + 20u);
  EXPECT_EQ(table.memberCount, 40u);
  for (uint32_t k = 0; k < 20; ++k) {
    const AuxVarGroup& g = table.groups[k];
    EXPECT_EQ(g.groupNo, k + 1);
    // A triple takes 3 x 4 = 12 bytes. For k = 1 the voltage lies at 12, the temperature at 16,
    // and the column made from the triple's third id, 0x0170004D, at 20.
    EXPECT_EQ(g.slots[AuxVarGroup::kVoltageSlot].offset, 12 * k);
    EXPECT_EQ(g.slots[AuxVarGroup::kTemperatureSlot].offset, 12 * k + 4);
    EXPECT_EQ(table.columns[k].varId, 0x0170004Au + 3 * k);
    EXPECT_EQ(table.columns[k].info.offset, 12 * k + 8);
  }
  // Plain ids follow the 20 x 12 = 240 bytes of the triples, 4 bytes each, so the last one lies at
  // 240 + 76 = 316.
  EXPECT_EQ(table.columns[20].info.offset, 240u);
  EXPECT_EQ(table.columns[39].info.offset, 240u + 19 * 4);
}

}  // namespace
}  // namespace VYK90
