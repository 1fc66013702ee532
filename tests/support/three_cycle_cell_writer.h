// A small version-9022 file of a plausible cell for the comparison and what builds on it: three
// cycles, each of a constant-current charge (step 1, type 1: +1,000 mA for 3,600 s, ending at
// 3,600,000 mA·s), a rest (step 2, type 4: 10 min), a constant-current discharge (step 3, type 2:
// -1,000 mA for 3,420 s, ending at 3,420,000 mA·s) and a rest (step 4, type 4: 10 min), one
// record a minute, capacity scale 1. Voltages rise from 3.4 V to 4.2 V charging and fall from
// 4.1 V to 3.0 V discharging; the energy is capacity x voltage (mW·s). The test program's step
// list also holds a cycle step 5 and an end step 6; the file carries the open-circuit and
// step-end records and one test-information record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

inline constexpr int kThreeCycleCycles = 3;
inline constexpr int kThreeCycleStepsPerCycle = 4;
inline constexpr double kThreeCycleChargeMas = 3600000.0;
inline constexpr double kThreeCycleDischargeMas = 3420000.0;

struct ThreeCycleFacts {
  uint64_t records = 0;
  uint32_t steps = 0;  // executed steps
};

// Writes the file; false when it cannot be written.
bool WriteThreeCycleCell(const std::string& path, ThreeCycleFacts* facts = nullptr);
// The same cell run for `cycles` cycles (at least 1) of the same four steps.
bool WriteCycledCell(const std::string& path, int cycles, ThreeCycleFacts* facts = nullptr);
// The same cell with each cycle's steps in the order given: one list per cycle of positions (0
// to 3) into the four steps above, e.g. {0, 2, 3} for a cycle that skips the first rest.
bool WriteCellOfCycles(const std::string& path, const std::vector<std::vector<int>>& orders,
                       ThreeCycleFacts* facts = nullptr);

}  // namespace testsupport
