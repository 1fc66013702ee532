// A small test-data file of a super-capacitor: two cycles of constant-current charge at
// 1,000 mA from 0.02 V to 2.72 V, a rest, and constant-current discharge at -1,000 mA back down,
// one record a second. The capacitor holds 10 F behind 20 mΩ, so the voltage moves by 0.1 V a
// second and lies 0.02 V above (charging) or below (discharging) the charge's own voltage.
// The file keeps the tester's sign convention of discharge: current, capacity and energy of the
// discharge steps are negative (mA, mA·s, mW·s; head capacity scale 1), so the absolute-value
// switches of the display settings change what the grid shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct SuperCapFacts {
  double farads = 0;  // the modelled capacitance
  uint32_t cycles = 0;
  uint32_t recordsPerStep = 0;  // of the charge and discharge steps
};

// The record layout of the file: a temperature column (float).
std::vector<uint32_t> SuperCapVarIds();

// Writes the file; false when it cannot be written.
bool WriteSuperCapTest(const std::string& path, SuperCapFacts* facts = nullptr);

}  // namespace testsupport
