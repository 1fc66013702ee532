// The step section of version-9022 test-data files (`VYK90::StepSection9022`), read-only.
//
// Layout (little-endian, unaligned; offsets from the start of the section):
//   0            64       head: sixteen u32 words. Word 0 section version, word 2 number of
//                         directory entries n (at most 10), word 3 CRC-32 of the section,
//                         word 8 base offset of variable records.
//   64           16 n     directory: per entry 4 bytes, u32 offset, u32 length, u32 word
//   64 + 16 n    160      StepSectionInfo160
//   (directory)           blocks by entry number:
//     3, 4   u32 count, count x u32
//     5      u32 count at the block start; 32-byte block descriptors from start + 16:
//            4 bytes, seven u32 (offset, length, ..., CRC-32 of the described range). Each
//            range is a list of 8-byte items {u32 variable id, u32 word}.
//     7      64 bytes (skipped), StepInfoHead16, u32 count, count x 32-byte short descriptions
//     8      (version 8 on) u32 count, count x 16-byte items (checked, not kept)
//     9      (version 8 on; entry 8 below) the packed step list (step_info.h)
//
// Section length = 64 + 16 n + the sum of the directory lengths. The section CRC-32 is taken
// over that length with the CRC field (bytes 12..15) counted as four zero bytes. Head word 0
// below 8 means an old section: version 7 with fewer than 10 entries, 8 otherwise.
//
// Variable items by the top 12 bits of their id: 0x200 names a variable record at section
// offset 4 x (id & 0xFFFFF) - head word 8 (16 bytes, 24 from version 10 on; at most 32 per
// block); 0x201 names a table shaped like step parameter 25 with 56-byte entries at the same
// kind of offset (checked, not kept); 0x00C and 0x202..0x205 are accepted; any other id is
// accepted only when its top byte is 0x01 or 0x06.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "records/step_info.h"

namespace VYK90 {

struct StepSectionDirEntry {
  std::array<uint8_t, 4> bytes{};
  uint32_t offset = 0;  // from the start of the section
  uint32_t length = 0;
  uint32_t word = 0;
  bool operator==(const StepSectionDirEntry&) const = default;
};

struct StepSectionHead {
  static constexpr uint64_t kSize = 64;
  static constexpr uint64_t kEntrySize = 16;
  static constexpr uint32_t kMaxEntries = 10;
  static constexpr size_t kVersionWord = 0;
  static constexpr size_t kEntryCountWord = 2;
  static constexpr size_t kCrcWord = 3;
  static constexpr size_t kRecordBaseWord = 8;
  static constexpr uint64_t kCrcOffset = 4 * kCrcWord;

  std::array<uint32_t, 16> words{};
  std::array<StepSectionDirEntry, kMaxEntries> entries{};

  uint32_t EntryCount() const { return words[kEntryCountWord]; }
  // Reads the head and its directory entries; 64 + 16 n, 0 on failure (fewer bytes than that,
  // or more than 10 entries).
  uint32_t Read(const uint8_t* src, uint64_t length);
};

struct StepSectionInfo160 {
  static constexpr uint64_t kSize = 160;
  std::array<uint32_t, 8> words{};
  uint8_t word3Top = 0;  // the top byte of words[3], kept a second time
  std::array<std::array<uint8_t, 16>, 8> blocks{};
};

// A 32-byte descriptor of a range of variable items (block 5).
struct VarBlockDescriptor {
  static constexpr uint64_t kSize = 32;
  std::array<uint8_t, 4> bytes{};
  std::array<uint32_t, 7> words{};
  uint32_t Offset() const { return words[0]; }
  uint32_t Length() const { return words[1]; }
  uint32_t Crc() const { return words[6]; }
};

struct VarItem {
  uint32_t varId = 0;
  uint32_t word = 0;
};

// A variable record named by an item of kind 0x200 (16 bytes, 24 from version 10 on).
struct VarRecord24 {
  std::array<uint8_t, 2> bytes{};
  uint16_t half = 0;
  std::array<uint32_t, 3> words{};
  std::array<uint32_t, 2> words16{};  // from version 10 on
};

struct VarDataBlock {
  static constexpr size_t kMaxRecords = 32;
  std::array<uint32_t, 2> words{};
  std::vector<VarItem> items;
  uint32_t word = 0;
  std::array<VarRecord24, kMaxRecords> records{};
  std::array<uint8_t, kMaxRecords> present{};  // 1 = records[i] holds a record
  uint32_t lastWord = 0;
};

class StepSection9022 {
public:
  StepSection9022() = default;
  void Clear() { *this = StepSection9022(); }

  // Reads a whole section from `length` bytes; never writes them (they may be another
  // program's shared memory). Returns the offset of the step list plus the bytes it consumed,
  // 0 on failure; after a failure the object holds what was read so far and the caller clears
  // it.
  uint32_t Read(const uint8_t* data, uint64_t length);

  // Version in effect for the section last read (head word 0, or 7 / 8 for an old section).
  int Version() const;

  std::vector<StepSectionDirEntry> directory;
  StepSectionHead head;
  StepSectionInfo160 info;
  std::vector<VarDesc244> varDescs;
  std::vector<uint32_t> words3;  // block 3
  std::vector<uint32_t> words4;  // block 4
  std::vector<VarBlockDescriptor> blockDescs;
  std::vector<VarDataBlock> varBlocks;
  NewStepInfo stepInfo;

private:
  bool ReadWordList(const uint8_t* data, uint64_t length, size_t entry, std::vector<uint32_t>& out);
  bool ReadVarBlocks(const uint8_t* data, uint64_t length, int version);
  bool ReadVarItem(const uint8_t* data, uint64_t length, int version, const VarItem& item,
                   VarDataBlock& block);
  bool ReadShortDescriptions(const uint8_t* data, uint64_t length);
};

}  // namespace VYK90
