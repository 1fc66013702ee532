/*
 * Turns a database log entry into the packed 451-byte record by copying between fixed byte
 * offsets, and clears, copies and assigns records as one block of bytes.
 */
#include "program/data/device_log_record.h"

#include <cstring>

#include "records/log_record.h"

DeviceLogRecord::DeviceLogRecord()
{
  std::memset(static_cast<void*>(this), 0, kSize);
}

DeviceLogRecord::DeviceLogRecord(const DeviceLogRecord& other)
{
  std::memcpy(static_cast<void*>(this), &other, kSize);
}

DeviceLogRecord& DeviceLogRecord::operator=(const DeviceLogRecord& other)
{
  // memcpy must not get overlapping memory, so self-assignment skips it.
  if (this != &other)
    std::memcpy(static_cast<void*>(this), &other, kSize);
  return *this;
}

void DeviceLogRecord::FromDbLog(const VYK90::LogRecordS& entry)
{
  const uint8_t* src = reinterpret_cast<const uint8_t*>(&entry);
  // The first 96 bytes and DevNo have no source in the entry and stay zero.
  std::memset(static_cast<void*>(this), 0, kSize);
  LogKind = src[0];
  DevType = src[1];
  MidNuid = src[2];
  UnitID = src[3];
  ChlRow = src[3];
  PhyChlID = src[4];
  ChlCol = src[4];
  AuxChlIndex = src[5];
  std::memcpy(&TestID, src + 8, 4);
  std::memcpy(&RecordNo, src + 12, 4);
  std::memcpy(&UnitNuid, src + 16, 4);
  StepNo = src[20];
  StepType = src[21];
  Reserved118 = src[22];
  std::memcpy(&WorkStatus, src + 24, 4);
  uint64_t stepUs = 0;
  std::memcpy(&stepUs, src + 28, 8);
  StepTimeSec = static_cast<uint32_t>(stepUs / 1000000u);
  // 3,723,456,789 us gives 3,723 s and 456,789,000 ns; the nanoseconds stay below 1,000,000,000
  // and so fit 32 bits.
  StepTimeNsec = static_cast<uint32_t>((stepUs % 1000000u) * 1000u);
  // Thirteen 4-byte values: voltage, current, six values, the log time, 179, event, key.
  std::memcpy(reinterpret_cast<uint8_t*>(this) + 139, src + 36, 13 * 4);
  // One copy fills UserName, HostAddr and HostName (32 + 32 + 64 bytes).
  std::memcpy(reinterpret_cast<uint8_t*>(this) + 191, src + 88, 128);
  std::memcpy(Description, src + 216, 128);
  std::memcpy(&Value447, src + 344, 4);
}
