// One step of a test's step plan (`VYK90::StepS`) and the codec of its packed form.
//
// Packed form of one step (little-endian, unaligned):
//   0   u32  total length of the step, these 4 bytes and the terminator included
//   4   u32  first word
//   8   u32  step number (never 0)
//   12  u8   step type (never 0xF0)
//   13  u8   the fifth field (the fourth field is not packed)
//   14  u32  flag word
//   18  ...  parameter blocks in the order of StepParamOrder(version)
//   end u32  terminator, 0
//
// Parameter blocks (v = step-format version of the list that holds the step; writers use 12):
//   2..7, 10..18, 20, 21   13 bytes {u32, u8, f64}; 9 bytes {u32, u8, f32} when v <= 10
//   8, 9                   13 bytes {u32, u8, 8-byte value} in every version
//   19                     13 bytes {u32, u8, u32, u32}
//   22                     4 bytes          23   4 bytes
//   24                     43 bytes         25   32 + 96 x count (count <= 16)
//   26                     4 bytes: presence mask of the 32 entries of parameter 27
//   27                     32 x {u32 marker, fields}: 0xFFFFFFFF = absent (4 bytes in all),
//                          otherwise present (the writer uses 0xAAAAAAAA); 38 field bytes,
//                          +5 from v 8, +8 from v 10 (55 with the marker in the current form)
//   28                     4 + 39 x count
//   30                     142 bytes, 138 when v <= 10
//   31                     4 bytes when empty, 918 when present; only from v 12 on
//
// The record owns its vectors; copies are deep.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "records/byte_codec.h"

namespace VYK90 {

// Step-format version that writers use.
inline constexpr int kStepFormatVersion = 12;
// Step-type code that means "no step".
inline constexpr uint8_t kNoStepType = 0xF0;

// A parameter value slot: word, byte and value.
struct StepParamSlot {
  uint32_t word = 0;
  uint8_t byte = 0;
  double value = 0.0;
  bool operator==(const StepParamSlot&) const = default;
};

// Parameter 19.
struct StepParam19 {
  uint32_t word = 0;
  uint8_t byte = 0;
  std::array<uint32_t, 2> words{};
  bool operator==(const StepParam19&) const = default;
};

// Head of parameter 30 (its slot part lives in StepS::slots[1]).
struct StepParam30Head {
  uint8_t byte0 = 0;
  uint32_t word1 = 0;
  uint8_t byte5 = 0;
  uint32_t word6 = 0;
  std::array<uint32_t, 27> words{};
  uint8_t byte118 = 0;
  uint32_t word122 = 0;
  bool operator==(const StepParam30Head&) const = default;
};

// Parameter 24.
struct StepParam24 {
  std::array<uint8_t, 2> bytes{};
  std::array<uint32_t, 6> words{};
  uint8_t byte = 0;
  std::array<uint32_t, 4> tail{};
  bool operator==(const StepParam24&) const = default;
};

// One entry of the table of parameter 25 (96 bytes packed).
struct StepParam25Entry {
  struct Group {
    uint8_t byte = 0;
    std::array<uint32_t, 2> words{};
    bool operator==(const Group&) const = default;
  };
  uint8_t byte = 0;
  std::array<uint32_t, 5> words{};
  std::array<Group, 7> groups{};
  std::array<uint32_t, 3> tail{};
  bool operator==(const StepParam25Entry&) const = default;
};

// The table of parameter 25: eight head words (the seventh defaults to 1, the eighth is the
// entry count, 0 to 16) and room for 16 entries.
struct StepParam25 {
  static constexpr uint32_t kMaxEntries = 16;
  static constexpr size_t kCountWord = 7;
  std::array<uint32_t, 8> head{0, 0, 0, 0, 0, 0, 1, 0};
  std::array<StepParam25Entry, kMaxEntries> entries{};
  uint32_t Count() const { return head[kCountWord]; }
  bool operator==(const StepParam25&) const = default;
};

// One entry of parameter 27.
struct StepParam27Entry {
  std::array<uint32_t, 3> words{};
  uint8_t byte12 = 0;
  uint32_t word13 = 0;
  uint64_t value17 = 0;  // 8-byte value, kept as its bit pattern
  std::array<uint32_t, 2> words25{};
  uint8_t byte33 = 0;
  uint32_t word34 = 0;
  uint8_t byte38 = 0;                 // from version 8 on
  std::array<uint32_t, 3> words39{};  // the first from version 8, the other two from 10 on
  bool operator==(const StepParam27Entry&) const = default;
};

// One entry of parameter 28 (39 bytes packed).
struct StepParam28Entry {
  std::array<uint32_t, 2> words0{};
  uint8_t byte8 = 0;
  std::array<uint32_t, 2> words9{};
  uint8_t byte17 = 0;
  std::array<uint32_t, 3> words18{};
  uint8_t byte30 = 0;
  std::array<uint32_t, 2> words31{};
  bool operator==(const StepParam28Entry&) const = default;
};

// Parameter 31: a block the program carries without interpreting it. 8-byte values are kept as
// their bit patterns.
struct StepParam31 {
  struct Group5 {
    uint8_t byte = 0;
    std::array<uint64_t, 5> values{};
    bool operator==(const Group5&) const = default;
  };
  uint8_t present = 0;  // 0 = the block is empty
  std::array<uint8_t, 3> bytes1{};
  uint8_t byte4 = 0;
  std::array<uint32_t, 2> words5{};
  std::array<uint8_t, 2> bytes13{};
  std::array<Group5, 6> groupsA{};
  uint8_t byte261 = 0;
  std::array<uint64_t, 2> values262{};
  std::array<uint8_t, 2> bytes278{};
  std::array<uint64_t, 3> values280{};
  uint8_t byte304 = 0;
  std::array<uint64_t, 3> values305{};
  uint8_t byte329 = 0;
  std::array<uint64_t, 3> values330{};
  uint8_t byte354 = 0;
  uint32_t word355 = 0;
  uint8_t byte359 = 0;
  std::array<uint64_t, 2> values360{};
  std::array<uint8_t, 2> bytes376{};
  std::array<uint64_t, 3> values378{};
  uint8_t byte402 = 0;
  std::array<uint64_t, 3> values403{};
  uint8_t byte427 = 0;
  std::array<uint64_t, 3> values428{};
  uint8_t byte452 = 0;
  uint32_t word453 = 0;
  uint8_t byte457 = 0;
  uint32_t word458 = 0;
  std::array<uint8_t, 2> bytes462{};
  std::array<Group5, 6> groupsB{};
  std::array<uint8_t, 16> bytes710{};
  std::array<uint32_t, 16> words726{};
  std::array<uint64_t, 16> values790{};
  bool operator==(const StepParam31&) const = default;
};

// Parameter codes in packed order: 2 to 22, 30, 23 to 28, then 31 when the version is 12 or
// more.
std::vector<int> StepParamOrder(int version);

struct StepS {
  static constexpr size_t kSlotCount = 18;
  static constexpr size_t kParam27Entries = 32;
  static constexpr size_t kTextSize = 128;

  uint32_t firstWord = 0;
  uint32_t stepNo = 0;       // 0 = no step
  uint8_t stepType = 0;      // kNoStepType = no step
  uint8_t unpackedByte = 0;  // not in the packed form
  uint8_t fifthByte = 0;
  uint32_t flags = 0;
  // Slot 0: parameter 2; slot 1: from parameter 30; slots 2..17: parameters 3..18.
  std::array<StepParamSlot, kSlotCount> slots{};
  StepParam19 param19;
  StepParamSlot param20;
  StepParamSlot param21;
  uint32_t param22 = 0;
  StepParam30Head param30;
  uint32_t unpackedWord = 0;  // not in the packed form
  std::array<uint8_t, 4> param23{};
  StepParam25 param25;
  StepParam24 param24;
  uint32_t param26Mask = 0;  // bit i set = entry i of parameter 27 present
  std::vector<StepParam27Entry> param27;
  std::vector<StepParam28Entry> param28;
  StepParam31 param31;
  // Kept under parameter code 29: not packed, travels only with copies of the record.
  std::array<char, kTextSize> text{};
  uint8_t textByte = 0;

  StepS();
  StepS(const StepS&) = default;
  StepS& operator=(const StepS&) = default;
  StepS(StepS&&) noexcept = default;
  StepS& operator=(StepS&&) noexcept = default;
  bool operator==(const StepS&) const = default;

  // Writes the packed form of the current version; bytes written, 0 on failure.
  uint32_t Pack(uint8_t* dst, uint64_t capacity) const;
  // Reads one packed step of the given step-format version; bytes consumed, 0 on failure.
  uint32_t Unpack(const uint8_t* src, int version, uint64_t available);

  // One parameter block. Results: bytes written or consumed, 0 on failure (the reason, where the
  // block has one, in `message`).
  uint32_t PackParam(int code, uint8_t* dst, uint64_t capacity, std::string& message) const;
  uint32_t UnpackParam(int code, const uint8_t* src, int version, uint64_t available,
                       std::string& message);

  // The same over a bounded writer / reader (used by the enclosing codecs).
  bool PackTo(ByteWriter& w) const;
  bool UnpackFrom(ByteReader& r, int version);
  bool PackParamTo(int code, ByteWriter& w, std::string& message) const;
  bool UnpackParamFrom(int code, ByteReader& r, int version, std::string& message);
};

}  // namespace VYK90
