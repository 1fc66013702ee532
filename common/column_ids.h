// Column ids: the 32-bit key by which every data column of the station is
// named (grid layers, column, curve and report settings, stored view layouts,
// curve data sources, and the record reader of version-9022 test-data files).
//
//   bits 24-31  kind       what the column belongs to (ColumnKind)
//   bits 20-23  type code  storage type of the value; its size follows from it
//   bits  0-19  number     the column's number within its kind
//
// Every id in use lies below 0x80000000, so the catalogues may hold ids as
// signed 32-bit integers without changing their order.
//
// Storage type codes and their sizes in a record's variable part:
//   0 u8 (1)   1 i16 (2)   2 u16 (2)   3 i32 (4)   4 u32 (4)
//   5 time: u32 seconds then u32 nanoseconds (8)   6 u64 (8)
//   7 float (4)   8 double (8)   9..12 fields of 8, 16, 32, 64 bytes
//   13..15 no storage (0)
//
// A version-9022 data record is a fixed 36-byte head followed by the
// variables of the file's variable list, in list order, without gaps.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

// Kinds (bits 24-31). No other kind occurs.
enum class ColumnKind : uint8_t {
  kBasic = 0x00,      // a layer's basic quantity in the program's own numbering
  kRecordVar = 0x01,  // variable of the main channel's record (aux channels included)
  kStepVarA = 0x02,   // variables declared by the step information
  kStepVarB = 0x03,
  kStepVarC = 0x04,
  kCycleLayer = 0x0D,   // produced for each cycle
  kStepLayer = 0x0E,    // produced for each step
  kRecordLayer = 0x0F,  // derived for each record
};

// Storage type codes (bits 20-23); 13 to 15 mean no storage.
enum class ColumnTypeCode : uint8_t {
  kU8 = 0,
  kI16 = 1,
  kU16 = 2,
  kI32 = 3,
  kU32 = 4,
  kTime = 5,
  kU64 = 6,
  kFloat = 7,
  kDouble = 8,
  kField8 = 9,
  kField16 = 10,
  kField32 = 11,
  kField64 = 12,
};

constexpr uint32_t ColumnIdKind(uint32_t id)
{
  return id >> 24;
}
constexpr uint32_t ColumnIdTypeCode(uint32_t id)
{
  return (id >> 20) & 0xFu;
}
constexpr uint32_t ColumnIdNumber(uint32_t id)
{
  return id & 0xFFFFFu;
}

// Builds an id; each field is cut to its width.
constexpr uint32_t MakeColumnId(uint32_t kind, uint32_t typeCode, uint32_t number)
{
  return ((kind & 0xFFu) << 24) | ((typeCode & 0xFu) << 20) | (number & 0xFFFFFu);
}

// Size in bytes of a value of the given storage type code (0 for 13 to 15 and
// for any code outside 0..15).
constexpr uint32_t StorageSizeOfTypeCode(uint32_t typeCode)
{
  constexpr uint8_t kSizes[16] = {1, 2, 2, 4, 4, 8, 8, 4, 8, 8, 16, 32, 64, 0, 0, 0};
  return typeCode < 16 ? kSizes[typeCode] : 0;
}

// Size in bytes that the column's value takes in a record's variable part.
constexpr uint32_t ColumnIdStorageSize(uint32_t id)
{
  return StorageSizeOfTypeCode(ColumnIdTypeCode(id));
}

// Size of the fixed head of a version-9022 data record.
inline constexpr uint32_t kRecordHeadSize = 36;

// Size in bytes of the variable part described by a file's variable list: the
// sum of the storage sizes of its ids. Ids of kind 0x00 take no room in a
// record and count nothing.
uint64_t VariablePartLength(std::span<const uint32_t> varIds);

// Length of one data record: the fixed head plus VariablePartLength(varIds).
uint64_t RecordLengthOfVarList(std::span<const uint32_t> varIds);

// A stored time value (type code 5) as microseconds: seconds x 1,000,000 plus
// nanoseconds / 1000 (integer division), in 64 bits.
constexpr uint64_t TimeValueToMicroseconds(uint32_t seconds, uint32_t nanoseconds)
{
  return static_cast<uint64_t>(seconds) * 1000000u + nanoseconds / 1000u;
}

// Decodes a stored time value from its 8 little-endian bytes (seconds word,
// then nanoseconds word). Empty when fewer than 8 bytes are available.
std::optional<uint64_t> ReadTimeValueMicroseconds(std::span<const uint8_t> bytes);

// Auxiliary channels 1 to 256 occupy record-variable numbers 0x47 to 0x346,
// three per channel; their voltage and temperature are 32-bit floats.
inline constexpr int kAuxChannelCount = 256;
inline constexpr uint32_t kAuxVoltageFirstId = 0x01700048;
inline constexpr uint32_t kAuxTemperatureFirstId = 0x01700049;

// Id of auxiliary channel `channel`'s voltage / temperature; empty for a
// channel outside 1..256.
std::optional<uint32_t> AuxVoltageColumnId(int channel);
std::optional<uint32_t> AuxTemperatureColumnId(int channel);

enum class AuxSlot : uint8_t { kVoltage, kTemperature };

struct AuxChannelRef {
  int channel;  // 1..256
  AuxSlot slot;
};

// The channel and slot an auxiliary voltage or temperature id belongs to;
// empty for every other id (the third id of each channel's triple included).
std::optional<AuxChannelRef> AuxChannelOfColumnId(uint32_t id);
