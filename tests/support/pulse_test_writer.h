// Test-data files of a pulse test for the DCIR analysis: one pulse step (type 16) whose current
// runs through levels 0, -5,000, 0, +5,000 mA, again and again, a record every 100 ms, on a
// channel whose largest current range is 10,000 mA.
//
// The small file (PulseShape defaults): 15 records, three a level over five levels (0, -5,000, 0,
// +5,000, 0); 3.700 V at rest, 3.650 V discharging and 3.760 V charging. Record i has sequence
// number i + 1 and test time i x 100 ms; capacity grows by |I| x 0.1 s (mA·s) a record and energy
// by capacity x voltage (mW·s). Large shapes write the same pattern in chunks, never held whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

inline constexpr double kPulseRestVolts = 3.700;
inline constexpr double kPulseDischargeVolts = 3.650;
inline constexpr double kPulseChargeVolts = 3.760;
inline constexpr double kPulseCurrentMa = 5000.0;
inline constexpr float kPulseMaxCurrentRange = 10000.0f;
inline constexpr uint32_t kPulseRecordSpacingUs = 100000;

struct PulseShape {
  uint64_t recordsPerLevel = 3;
  uint64_t levels = 5;
  // Steps of the test: a rest of this many records before the pulse step (0: none).
  uint64_t restBefore = 0;
  // The pulse step's currents (mA), a record each, in place of the levels (empty: the levels).
  std::vector<float> currents;
  // A rest of this many records after the pulse step (0: none).
  uint64_t restAfter = 0;
};

// The small file's pulse step after a rest of `records` records.
inline PulseShape PulseAfterRest(uint64_t records)
{
  PulseShape shape;
  shape.restBefore = records;
  return shape;
}

// The current (mA) of level k: 0, -5,000, 0, +5,000, repeated.
double PulseLevelCurrent(uint64_t level);

// A device-information entry whose unit block holds the current range (the largest of the
// channel's eight current ranges).
std::vector<uint8_t> DeviceEntryWithCurrentRange(float currentRange);

// Writes the file; false when it cannot be written.
bool WritePulseFile(const std::string& path, const PulseShape& shape = PulseShape{});

}  // namespace testsupport
