// The in-memory version-9022 data record and the kind checks of the data records read from
// test-data files.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace VYK90 {

#pragma pack(push, 1)

// The 36-byte fixed part of a version-9022 data record, as stored in the file: four bytes, then
// eight unsigned 32-bit words.
struct DfFixed9022 {
  uint8_t Kind;
  uint8_t Byte1;
  uint8_t StepID;
  uint8_t StepType;
  uint32_t TestID;
  uint32_t DataSN;
  uint32_t Words[6];  // words at 12 to 35; their meaning belongs to the readers
};

// Fixed start of a data record read from a file: the kind at 0, the test number at 4.
struct DfHead {
  uint8_t Kind;
  uint8_t Bytes1[3];
  uint32_t TestNo;

  // A valid data-record kind, and a test number other than 0 unless the kind is 170.
  bool CheckKind(std::string& message) const;
};

// Channel-status record (kind 108). Its first eight bytes identify the channel; the rest is
// carried as bytes.
struct CycleStackS {
  uint32_t MidNuid;
  uint8_t Kind;
  uint8_t DevType;
  uint8_t UnitID;
  uint8_t PhyChlID;
  uint8_t Body[62];

  bool CheckKind(std::string& message) const;
};

#pragma pack(pop)

static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(DfFixed9022) == 36);
static_assert(offsetof(DfFixed9022, StepID) == 2);
static_assert(offsetof(DfFixed9022, StepType) == 3);
static_assert(offsetof(DfFixed9022, TestID) == 4);
static_assert(offsetof(DfFixed9022, DataSN) == 8);
static_assert(offsetof(DfFixed9022, Words) == 12);
static_assert(sizeof(DfHead) == 8);
static_assert(offsetof(DfHead, TestNo) == 4);
static_assert(sizeof(CycleStackS) == 70);
static_assert(std::is_trivially_copyable_v<DfHead>);
static_assert(std::is_trivially_copyable_v<CycleStackS>);
static_assert(offsetof(CycleStackS, Kind) == 4);
static_assert(offsetof(CycleStackS, DevType) == 5);
static_assert(offsetof(CycleStackS, UnitID) == 6);
static_assert(offsetof(CycleStackS, PhyChlID) == 7);
static_assert(offsetof(CycleStackS, Body) == 8);

// One version-9022 data record in memory: the fixed part and a reference to the record's
// variable part. The variable part (768 bytes) is owned by the file adapter; copies of a record
// share it.
struct st_NEWDFDATA_9022 {
  static constexpr uint32_t kFixedSize = sizeof(DfFixed9022);

  DfFixed9022 Fixed{};
  uint8_t* VarData = nullptr;  // not owned; null when the record names no buffer

  // Copies the fixed part from src when len is at least 36 and returns 36; otherwise copies
  // nothing and returns 0.
  uint32_t CopyFixed(const uint8_t* src, uint64_t len);
  // Zeroes the fixed part; the record then names no variable part.
  void Clear();
};

}  // namespace VYK90
