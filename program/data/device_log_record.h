// The 451-byte device-log record: hardware, client and server log entries of the test system as
// the extended-log section of a test-data file holds them, back to back.
//
// Layout (packed, little-endian; texts are code page 936, NUL-terminated when shorter):
//   0 serial number [32]   32 device name [64]    96 device number u16   98 middle NUID u32
//   102 unit NUID u32      106 log kind u8        107 device type u8     108 unit id u8
//   109 physical channel   110 row                111 column             112 aux index
//   113 step number u32    117 step type u8       118 reserved u8        119 test id u32
//   123 record number u32  127 work status u32    131 step time s u32    135 step time ns u32
//   139 voltage f32        143 current f32        147 six further u32    171 log time us u64
//   179 further u32        183 event code u32     187 row key u32        191 user name [32]
//   223 host address [32]  255 host name [64]     319 description [128]  447 further u32
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace VYK90 {
struct LogRecordS;
}

#pragma pack(push, 1)
struct DeviceLogRecord {
  static constexpr uint32_t kSize = 451;
  // Log kinds; kAllKinds is a filter value only and never stands in a record.
  static constexpr uint8_t kHardwareLog = 170;
  static constexpr uint8_t kClientLog = 171;
  static constexpr uint8_t kServerLog = 172;
  static constexpr uint8_t kAllKinds = 174;

  char DevSerial[32];
  char DevName[64];
  uint16_t DevNo;
  uint32_t MidNuid;
  uint32_t UnitNuid;
  uint8_t LogKind;
  uint8_t DevType;
  uint8_t UnitID;
  uint8_t PhyChlID;
  uint8_t ChlRow;
  uint8_t ChlCol;
  uint8_t AuxChlIndex;
  uint32_t StepNo;
  uint8_t StepType;
  uint8_t Reserved118;
  uint32_t TestID;
  uint32_t RecordNo;
  uint32_t WorkStatus;
  uint32_t StepTimeSec;
  uint32_t StepTimeNsec;
  float Voltage;
  float Current;
  uint32_t Values[6];
  uint64_t LogTimeUs;
  uint32_t Value179;
  uint32_t EventCode;
  uint32_t RowKey;
  char UserName[32];
  char HostAddr[32];
  char HostName[64];
  char Description[128];
  uint32_t Value447;

  // All 451 bytes zero.
  DeviceLogRecord();
  DeviceLogRecord(const DeviceLogRecord& other);
  DeviceLogRecord& operator=(const DeviceLogRecord& other);

  // Fills the record from a database log entry (the first 348 bytes of VYK90::LogRecordS); the
  // record is zeroed first.
  void FromDbLog(const VYK90::LogRecordS& entry);
};
#pragma pack(pop)

static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(DeviceLogRecord) == DeviceLogRecord::kSize);
static_assert(offsetof(DeviceLogRecord, DevName) == 32);
static_assert(offsetof(DeviceLogRecord, DevNo) == 96);
static_assert(offsetof(DeviceLogRecord, MidNuid) == 98);
static_assert(offsetof(DeviceLogRecord, UnitNuid) == 102);
static_assert(offsetof(DeviceLogRecord, LogKind) == 106);
static_assert(offsetof(DeviceLogRecord, DevType) == 107);
static_assert(offsetof(DeviceLogRecord, UnitID) == 108);
static_assert(offsetof(DeviceLogRecord, PhyChlID) == 109);
static_assert(offsetof(DeviceLogRecord, ChlRow) == 110);
static_assert(offsetof(DeviceLogRecord, ChlCol) == 111);
static_assert(offsetof(DeviceLogRecord, AuxChlIndex) == 112);
static_assert(offsetof(DeviceLogRecord, StepNo) == 113);
static_assert(offsetof(DeviceLogRecord, StepType) == 117);
static_assert(offsetof(DeviceLogRecord, Reserved118) == 118);
static_assert(offsetof(DeviceLogRecord, TestID) == 119);
static_assert(offsetof(DeviceLogRecord, RecordNo) == 123);
static_assert(offsetof(DeviceLogRecord, WorkStatus) == 127);
static_assert(offsetof(DeviceLogRecord, StepTimeSec) == 131);
static_assert(offsetof(DeviceLogRecord, StepTimeNsec) == 135);
static_assert(offsetof(DeviceLogRecord, Voltage) == 139);
static_assert(offsetof(DeviceLogRecord, Current) == 143);
static_assert(offsetof(DeviceLogRecord, Values) == 147);
static_assert(offsetof(DeviceLogRecord, LogTimeUs) == 171);
static_assert(offsetof(DeviceLogRecord, Value179) == 179);
static_assert(offsetof(DeviceLogRecord, EventCode) == 183);
static_assert(offsetof(DeviceLogRecord, RowKey) == 187);
static_assert(offsetof(DeviceLogRecord, UserName) == 191);
static_assert(offsetof(DeviceLogRecord, HostAddr) == 223);
static_assert(offsetof(DeviceLogRecord, HostName) == 255);
static_assert(offsetof(DeviceLogRecord, Description) == 319);
static_assert(offsetof(DeviceLogRecord, Value447) == 447);
