// The step list of a test (`VYK90::NewStepInfo`): steps, variable ids and their descriptions,
// and further tables of the test system that the program carries through unchanged.
//
// Packed form (step-format version 12; little-endian, unaligned):
//   0   u8   first byte (the writer writes 11)
//   1   u8   head marker: 0 = a 16-bit version follows; any other value = oldest form
//            (no version field, the fields below start at offset 2, version 1)
//   2   i16  step-format version (the writer writes 12; above 12 is refused)
//   4   u8   field3          5  u32 words4[0]   9  u32 words4[1]
//   13  u8   bytes5[0]       14 u8  bytes5[1]   15 u32 word6
//   19  u32  step count (at most 255), then the steps (step.h)
//   u32 n + 8 n      variable-id entries (4 n up to version 9: the id alone)
//   u32 n + 36 n     StepInfoItem36
//   u32 n + 608 n    VarDesc608
//   64               reserved64 (note: before the 16-byte head)
//   16               StepInfoHead16
//   u32 n + 241 n    VarDesc244 in its packed order (shorter forms below version 9)
//   136              words14[2], bytes14[4], checksum, words16[30] (8 bytes up to version 5)
//   u32 n + 62 n     StepInfoItem68            } from version 8 on
//   u32 n + 233 n    StepInfoItem248           }
//   256              words20[64]
//   16               bytes19 (last; from version 8 on)
//
// Variable-id checksum: when the stored value is 0 and the list holds fewer than 256 ids, the
// reader sets it to the CRC-32 of a 1,024-byte zeroed buffer holding the ids as consecutive
// little-endian words.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "records/byte_codec.h"
#include "records/step.h"

namespace VYK90 {

using Text16 = std::array<char, 16>;

// A variable id and four further bytes (8 bytes packed).
struct VarIdEntry {
  uint32_t varId = 0;
  std::array<uint8_t, 4> bytes{};
  bool operator==(const VarIdEntry&) const = default;
};

struct StepInfoItem36 {
  std::array<uint32_t, 2> words0{};
  std::array<uint8_t, 4> bytes{};
  std::array<uint8_t, 16> block{};
  std::array<uint32_t, 2> words28{};
  bool operator==(const StepInfoItem36&) const = default;
};

// Description of a variable of kind 4 (608 bytes; the first text is its unit, the second its
// name).
struct VarDesc608 {
  uint32_t varId = 0;
  uint32_t word4 = 0;
  std::array<uint8_t, 4> bytes{};
  uint32_t word12 = 0;
  std::array<Text16, 5> texts{};
  std::array<uint8_t, 512> tail{};
  const Text16& Unit() const { return texts[0]; }
  const Text16& Name() const { return texts[1]; }
  bool operator==(const VarDesc608&) const = default;
};

struct StepInfoHead16 {
  std::array<uint8_t, 4> bytes0{};
  std::array<uint32_t, 2> words{};
  std::array<uint8_t, 4> bytes12{};
  bool operator==(const StepInfoHead16&) const = default;
};

// Description of a variable of kinds 2 and 3 (241 bytes packed).
struct VarDesc244 {
  uint32_t firstWord = 0;  // its second-lowest byte is a per-variable code
  uint32_t varId = 0;
  std::array<uint32_t, 2> wordsAfterId{};
  uint32_t flags = 0;  // bits 19..24 a count, raised by one when any of bits 16..18 is set
  std::array<uint32_t, 3> wordsAfterFlags{};
  uint8_t byte = 0;
  std::array<uint32_t, 2> wordsAfterByte{};
  std::array<Text16, 12> texts{};  // texts 1..12; text 5 the unit, text 6 the name
  uint8_t byteAfterTexts = 0;      // taken over by the column table
  uint32_t word170 = 0;
  uint16_t half174 = 0;
  uint8_t lastByte = 0;

  const Text16& Unit() const { return texts[4]; }
  const Text16& Name() const { return texts[5]; }
  // Per-variable code: the second-lowest byte of the first word.
  uint8_t Code() const { return static_cast<uint8_t>(firstWord >> 8); }
  // Count from the flag word.
  uint8_t FlagCount() const;
  bool operator==(const VarDesc244&) const = default;
};

struct StepInfoItem68 {
  struct Group {
    uint8_t byte = 0;
    std::array<uint32_t, 2> words{};
    bool operator==(const Group&) const = default;
  };
  std::array<uint8_t, 4> bytes{};
  uint32_t word = 0;
  Group first;
  Group second;
  uint32_t lone = 0;
  std::array<std::array<uint8_t, 16>, 2> blocks{};
  bool operator==(const StepInfoItem68&) const = default;
};

struct StepInfoItem248 {
  struct Group {
    uint32_t word = 0;
    uint8_t byte = 0;
    std::array<uint32_t, 2> words{};
    bool operator==(const Group&) const = default;
  };
  std::array<uint8_t, 9> bytes{};
  Group first;
  uint8_t byteA = 0;  // packed at 39
  std::array<std::array<uint8_t, 16>, 6> blocksA{};
  uint32_t unpackedWord = 0;  // not in the packed form
  Group second;
  uint8_t byteB = 0;  // packed at 40
  std::array<std::array<uint8_t, 16>, 6> blocksB{};
  uint32_t lastWord = 0;
  bool operator==(const StepInfoItem248&) const = default;
};

struct NewStepInfo {
  static constexpr uint32_t kMaxSteps = 255;
  static constexpr int kVersion = 12;
  static constexpr uint8_t kFirstByte = 11;

  uint8_t firstByte = 0;
  uint8_t headMarker = 0;
  uint8_t field3 = 0;
  std::array<uint32_t, 2> words4{};
  std::array<uint8_t, 2> bytes5{};
  uint32_t word6 = 0;
  std::vector<StepS> steps;
  std::vector<VarIdEntry> varIds;
  std::vector<StepInfoItem36> items36;
  std::vector<VarDesc608> descs608;
  StepInfoHead16 head16;
  std::array<uint8_t, 64> reserved64{};
  std::vector<VarDesc244> descs244;
  std::array<uint32_t, 2> words14{};
  std::array<uint8_t, 4> bytes14{};
  uint32_t varIdChecksum = 0;
  std::array<uint32_t, 30> words16{};
  std::vector<StepInfoItem68> items68;
  std::vector<StepInfoItem248> items248;
  std::array<uint8_t, 16> bytes19{};
  std::array<uint32_t, 64> words20{};
  std::array<uint32_t, 2> unpackedWords{};  // not in the packed form

  NewStepInfo() = default;
  void Clear() { *this = NewStepInfo(); }
  bool operator==(const NewStepInfo&) const = default;

  // Packed form of version 12; bytes written, 0 on failure (more than 255 steps, a step that
  // cannot be packed, a short buffer).
  uint32_t Pack(uint8_t* dst, uint64_t capacity) const;
  // Bytes consumed, 0 on failure. The list is left partly filled on failure.
  uint32_t Unpack(const uint8_t* src, uint64_t available);

  bool PackTo(ByteWriter& w) const;
  bool UnpackFrom(ByteReader& r);
};

// The variable-id checksum of a list of ids: CRC-32 of a 1,024-byte zeroed buffer holding the
// ids as little-endian words; 0 when there are 256 ids or more.
uint32_t VarIdChecksum(const std::vector<VarIdEntry>& ids);

namespace step_detail {
// Reads / writes one VarDesc244 in the packed form of the given step-format version.
bool ReadVarDesc244(ByteReader& r, int version, VarDesc244& d);
bool WriteVarDesc244(ByteWriter& w, const VarDesc244& d);
}  // namespace step_detail

}  // namespace VYK90
