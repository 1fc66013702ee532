/*
 * Writes pulse-test files whose records are worked out from their index while WriteQdr9022File
 * asks for them. WritePulseFile sets up the step list, the record count and a device entry with
 * the current range, then passes a function that places each index in the rest before, the pulse
 * step or the rest after. The current found there decides the voltage, capacity and energy.
 */
#include "tests/support/pulse_test_writer.h"

#include <cmath>
#include <cstring>

#include "tests/support/qdr_file_writer.h"

namespace testsupport {

namespace {

constexpr size_t kDeviceFixedSize = 272;
constexpr size_t kMidUnitFormOffset = 22;  // record version of the middle-machine block
constexpr uint16_t kOldUnitForm = 2;
constexpr size_t kOldUnitBlockSize = 74;
constexpr size_t kRangeOffset = 20;       // the range table inside the old unit block
constexpr size_t kChargeRangeOffset = 18;  // first charge current range inside the table
constexpr uint8_t kRestType = 4;
constexpr uint8_t kPulseType = 16;

double VoltsOf(double current)
{
  if (current < 0)
    return kPulseDischargeVolts;
  return current > 0 ? kPulseChargeVolts : kPulseRestVolts;
}

}  // namespace

double PulseLevelCurrent(uint64_t level)
{
  switch (level % 4) {
    case 1: return -kPulseCurrentMa;
    case 3: return kPulseCurrentMa;
    default: return 0.0;
  }
}

// The unit block goes between the fixed part and the channel key, so the 295-byte entry becomes
// 369 bytes and the key moves from 272 to 346. The range lands at byte 38 of the block; its other
// bytes stay zero.
std::vector<uint8_t> DeviceEntryWithCurrentRange(float currentRange)
{
  std::vector<uint8_t> entry = DeviceEntryBytes(1, 1);
  // Without this record version the entry names no unit block, and the inserted bytes would be
  // read as the channel key.
  std::memcpy(entry.data() + kMidUnitFormOffset, &kOldUnitForm, sizeof kOldUnitForm);
  std::vector<uint8_t> unit(kOldUnitBlockSize, 0);
  std::memcpy(unit.data() + kRangeOffset + kChargeRangeOffset, &currentRange, sizeof currentRange);
  entry.insert(entry.begin() + kDeviceFixedSize, unit.begin(), unit.end());
  return entry;
}

bool WritePulseFile(const std::string& path, const PulseShape& shape)
{
  Qdr9022FileDesc desc;
  SetCellTestHead(desc.head);
  desc.varIds = {};
  desc.device = DeviceEntryWithCurrentRange(kPulseMaxCurrentRange);
  const uint8_t pulseNo = shape.restBefore > 0 ? 2 : 1;
  if (shape.restBefore > 0)
    desc.steps = {{1, kRestType}, {2, kPulseType}};
  else
    desc.steps = {{1, kPulseType}};
  if (shape.restAfter > 0)
    desc.steps.push_back({static_cast<uint8_t>(pulseNo + 1), kRestType});
  const uint64_t pulseRecords =
      shape.currents.empty() ? shape.recordsPerLevel * shape.levels : shape.currents.size();
  // First index past the pulse step: after a rest of 4, the default 15 pulse records are 4 to 18
  // and this is 19.
  const uint64_t pulseEnd = shape.restBefore + pulseRecords;
  desc.recordCount = pulseEnd + shape.restAfter;
  const uint32_t length = Qdr9022RecordLength(desc.varIds);
  // The shape is captured by value, so the function holds its own copy of the currents.
  desc.makeRecord = [shape, length, pulseNo, pulseEnd](uint64_t index, uint8_t* rec) {
    std::memset(rec, 0, length);
    Qdr9022Fixed f;
    const bool before = index < shape.restBefore;
    const bool after = index >= pulseEnd;
    const bool rest = before || after;
    // The record's place in its step.
    const uint64_t inStep = before ? index : after ? index - pulseEnd : index - shape.restBefore;
    f.stepNo = before ? 1 : after ? pulseNo + 1 : pulseNo;
    f.stepType = rest ? kRestType : kPulseType;
    f.seq = static_cast<uint32_t>(index + 1);
    const uint64_t us = index * kPulseRecordSpacingUs;
    f.timeSec = static_cast<uint32_t>(us / 1000000);
    f.timeNsec = static_cast<uint32_t>(us % 1000000) * 1000;
    // With 3 records a level, place 4 is in level 1, at -5,000 mA.
    const double current = rest ? 0.0
                           : shape.currents.empty()
                               ? PulseLevelCurrent(inStep / shape.recordsPerLevel)
                               : shape.currents[inStep];
    const double volts = VoltsOf(current);
    // Time counts from the start of the step, not of the level: place 4 gives 0.5 s, so 2,500 mA·s
    // and, at 3.650 V, 9,125 mW·s.
    const double seconds = static_cast<double>(inStep + 1) * 0.1;
    f.current = static_cast<float>(current);
    f.voltage = static_cast<float>(volts);
    f.capacity = static_cast<float>(std::fabs(current) * seconds);
    f.energy = static_cast<float>(std::fabs(current) * seconds * volts);
    PutQdr9022Fixed(rec, f);
  };
  return WriteQdr9022File(path, desc);
}

}  // namespace testsupport
