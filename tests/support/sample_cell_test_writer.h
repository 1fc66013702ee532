// A sample test-data file of a plausible cell test, for the program's demonstrations and for
// tests that want realistic data: five cycles of constant-current charge (1 A to 4.2 V),
// constant-voltage charge (4.2 V down to 0.05 A), rest, constant-current discharge (1 A to
// 2.75 V) and rest, one record a minute, with a capacity that fades by 1 % a cycle from 2.0 Ah and
// a temperature column that warms under current. The file carries the step section, the test
// information, its device entry, open-circuit-voltage and step-end records and a short extended
// log.
// Records hold the units the program reads: current in mA (+-1,000), capacity in mA·s (about
// 7,200,000 for a full discharge), energy in mW·s, resistances in mΩ; the head's capacity scale
// is 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// The record layout of the sample: temperature, DC and AC internal resistance (32-bit floats)
// and the real-time clock (time pair).
std::vector<uint32_t> SampleCellVarIds();

struct SampleCellSummary {
  uint32_t cycles = 0;
  uint64_t records = 0;
  std::vector<double> dischargeCapacity;  // Ah, one per cycle (the records hold mA·s)
};

// Writes the sample file; false when it cannot be written.
bool WriteSampleCellTest(const std::string& path, SampleCellSummary* summary = nullptr);

}  // namespace testsupport
