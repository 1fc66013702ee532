// Writer of version-9022 step sections (the form that StepSection9022 reads): head, directory,
// info record, word lists, variable blocks with their CRC-32s, short descriptions, 16-byte items
// and the packed step list, with the section CRC-32 filled in last. The database library writes
// a section that holds a step list alone when it restores a test's steps from a backup; the
// fixtures of the tests write sections of every shape. Pure functions; any thread.
//
// Layout written (entry: content):
//   0: the 160-byte info record (it follows the directory)     1, 2: empty
//   3, 4: word lists                                           5: block descriptors
//   6: blobs (variable records, tables) and the item ranges    7: short descriptions
//   8: 16-byte items (version 8 on), or the step list in a 9-entry old section
//   9: the step list
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "records/step_info.h"

namespace VYK90 {

// One item of a variable block. When `blob` names one of the section's blobs, the low 20 bits
// of the id are replaced so that 4 x index - record base is the blob's section offset.
struct SectionVarItem {
  uint32_t varId = 0;
  uint32_t word = 0;
  int blob = -1;
};

struct StepSectionContent {
  uint32_t headVersion = 10;  // head word 0
  uint32_t entryCount = 10;   // 10, or 9 for an old section (head version below 8)
  uint32_t recordBase = 0;    // head word 8
  std::array<uint32_t, 8> infoWords{};
  std::vector<uint32_t> words3;
  std::vector<uint32_t> words4;
  std::vector<std::vector<uint8_t>> blobs;  // placed at 4-byte aligned offsets
  std::vector<std::vector<SectionVarItem>> varBlocks;
  uint8_t descHeadFirstByte = 2;
  std::vector<VarDesc244> shortDescs;
  uint32_t item16Count = 0;
  NewStepInfo stepInfo;
};

// Where the writer put things (section offsets).
struct StepSectionLayout {
  uint64_t stepListOffset = 0;
  uint64_t stepListSize = 0;
  std::vector<uint64_t> blobOffsets;
  std::vector<uint64_t> itemRangeOffsets;
};

// The whole section; empty when the step list cannot be packed.
std::vector<uint8_t> WriteStepSection(const StepSectionContent& content,
                                      StepSectionLayout* layout = nullptr);

// Recomputes the section CRC-32 (head word 3) after a fixture was edited.
void FixStepSectionCrc(std::vector<uint8_t>& section);

// A section of the current version (10) that holds the step list alone: no variable blocks,
// descriptions or items. Empty when the step list cannot be packed.
std::vector<uint8_t> WriteStepListSection(const NewStepInfo& steps);

}  // namespace VYK90
