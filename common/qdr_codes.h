// Codes of the test-data files that many folders name: the format codes of the file heads, the
// step types of steps and records, the kind byte of a data record and the bounds of a record's
// length.
#pragma once

#include <cstdint>

namespace VYK90 {

// The format code of a test-data file head (QdrVer, at byte 14).
enum QdrFormat : uint16_t {
  kQdrFormat9022 = 130,
  kQdrFormat9021 = 129,
  kQdrFormat9011 = 19,
};

// True for the format codes of the three versions that the readers know.
inline constexpr bool IsKnownQdrFormat(uint32_t format)
{
  return format == kQdrFormat9022 || format == kQdrFormat9021 || format == kQdrFormat9011;
}

// Step types (low 8 bits of a step-type code).
enum StepType : uint8_t {
  kStepUndefined = 0,
  kStepCCChg = 1,   // constant-current charge
  kStepCCDChg = 2,  // constant-current discharge
  kStepCVChg = 3,   // constant-voltage charge
  kStepRest = 4,
  kStepCycle = 5,
  kStepEnd = 6,
  kStepCCCVChg = 7,    // constant-current constant-voltage charge
  kStepDChgPower = 8,  // constant-power discharge
  kStepChgPower = 9,   // constant-power charge
  kStepDChgIR = 10,    // constant-resistance discharge
  kStepChgIR = 11,     // constant-resistance charge
  kStepMeaIR = 12,     // internal-resistance measurement
  kStepPause = 13,
  kStepClosedLoopCVChg = 14,  // closed-loop constant-voltage charge
  kStepClosedLoopCCCVChg = 15,
  kStepPulseDChg = 16,
  kStepSimulation = 17,
  kStepPackCCCVChg = 18,  // battery-pack constant-current constant-voltage charge
  kStepCVDChg = 19,       // constant-voltage discharge
  kStepCCCVDChg = 20,     // constant-current constant-voltage discharge
  kStepCPCVChg = 21,      // constant-power constant-voltage charge
  kStepCPCVDChg = 22,     // constant-power constant-voltage discharge
  kStepCustom = 23,
  kStepCondition = 0xF0,  // condition parameters: no step
};

// The kind byte of a data record in the record region.
inline constexpr uint8_t kDataRecordKind = 0x55;

// The shortest version-9022 record: its fixed part alone.
inline constexpr uint32_t kMinRecordLength = 36;

}  // namespace VYK90
