// The 451-byte device-log record and its conversion from the 88-byte log entries of version-9011
// files.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace VYK90 {

#pragma pack(push, 1)

// Log entry of a version-9011 file (88 bytes, little-endian).
struct Log9011Entry {
  uint8_t Kind;       // 170, 171 or 172
  uint8_t Bytes1[5];  // bytes 1 to 5
  uint16_t Word6;
  uint32_t Words8[3];  // words at 8, 12 and 16
  uint8_t Bytes20[4];  // bytes 20 to 23
  uint32_t Word24;
  uint32_t TimeSec;     // seconds since 1970 UTC
  uint32_t TimeSubSec;  // sub-second count, nanoseconds
  uint32_t Values[12];  // words at 36 to 83
  uint32_t Word84;
};

// Device-log record (451 bytes; the memory image is the stored form). Bytes 0 to 83 follow the
// layout of the 9011 entries, with the time widened to 64 bits at 28.
struct LogRecordS {
  uint8_t Kind;  // 170 device log, 171 client log, 172 server log
  uint8_t DevType;
  uint8_t Byte2;
  uint8_t UnitID;
  uint8_t PhyChlID;
  uint8_t AuxChlIndex;
  uint16_t Word6;
  uint32_t TestID;
  uint32_t RecordNo;
  uint32_t UnitNuid;
  uint8_t StepNo;
  uint8_t StepType;
  uint8_t Byte22;
  uint8_t Byte23;
  uint32_t WorkStatus;
  uint64_t Time;        // microseconds since 1970 UTC
  uint32_t Values[12];  // words at 36 to 83
  uint32_t Key;
  char UserName[32];  // code page 936 texts, not terminated when they fill the field
  char HostAddr[32];
  char HostName[64];
  char Description[128];
  uint32_t Word344;  // the 9011 entry's word at 84
  uint8_t Reserved[103];

  // All 451 bytes zero.
  LogRecordS();

  // Converts one 9011 entry into target. Only kinds 170, 171 and 172 are converted; any other
  // kind returns false and leaves target untouched. Fields the entry does not carry keep their
  // values.
  static bool FromLog9011(LogRecordS& target, const Log9011Entry& source);
};

#pragma pack(pop)

static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(Log9011Entry) == 88);
static_assert(offsetof(Log9011Entry, Word6) == 6);
static_assert(offsetof(Log9011Entry, Words8) == 8);
static_assert(offsetof(Log9011Entry, Bytes20) == 20);
static_assert(offsetof(Log9011Entry, Word24) == 24);
static_assert(offsetof(Log9011Entry, TimeSec) == 28);
static_assert(offsetof(Log9011Entry, TimeSubSec) == 32);
static_assert(offsetof(Log9011Entry, Values) == 36);
static_assert(offsetof(Log9011Entry, Word84) == 84);

static_assert(sizeof(LogRecordS) == 451);
static_assert(std::is_trivially_copyable_v<LogRecordS>);
static_assert(offsetof(LogRecordS, DevType) == 1);
static_assert(offsetof(LogRecordS, Byte2) == 2);
static_assert(offsetof(LogRecordS, UnitID) == 3);
static_assert(offsetof(LogRecordS, PhyChlID) == 4);
static_assert(offsetof(LogRecordS, AuxChlIndex) == 5);
static_assert(offsetof(LogRecordS, Word6) == 6);
static_assert(offsetof(LogRecordS, TestID) == 8);
static_assert(offsetof(LogRecordS, RecordNo) == 12);
static_assert(offsetof(LogRecordS, UnitNuid) == 16);
static_assert(offsetof(LogRecordS, StepNo) == 20);
static_assert(offsetof(LogRecordS, StepType) == 21);
static_assert(offsetof(LogRecordS, Byte22) == 22);
static_assert(offsetof(LogRecordS, Byte23) == 23);
static_assert(offsetof(LogRecordS, WorkStatus) == 24);
static_assert(offsetof(LogRecordS, Time) == 28);
static_assert(offsetof(LogRecordS, Values) == 36);
static_assert(offsetof(LogRecordS, Key) == 84);
static_assert(offsetof(LogRecordS, UserName) == 88);
static_assert(offsetof(LogRecordS, HostAddr) == 120);
static_assert(offsetof(LogRecordS, HostName) == 152);
static_assert(offsetof(LogRecordS, Description) == 216);
static_assert(offsetof(LogRecordS, Word344) == 344);
static_assert(offsetof(LogRecordS, Reserved) == 348);

}  // namespace VYK90
