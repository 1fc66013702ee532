// Pulse DCIR without a window: cutting a pulse step into sections at its current jumps
// (DetectPulses), taking one record of each of two sections as the sides of a pair (PickRecord),
// or several per side (BuildPairs), and making the pairs of the chosen pulse steps by the pairing
// mode (ApplyRecordKinds, ApplyRecordKindsEx).
//
// A jump is a change between two successive records of the step that keeps the current's sign (a
// zero on either side counts as keeping it) and is at least the threshold T. Successive jumps
// from levels that differ by no more than T (and not in sign) form one run; a run is one section,
// classed by the level before its first jump. With `startsAtJump` a section starts on the record
// before its first jump; otherwise the sections tile the step from its first record.
//
// Record sides: "At N ms" takes the first record at least N x 1000 microseconds after the
// section's first one. A side whose record cannot be read stays zero and is marked unread.
//
// Stateless functions over the caller's reader and values; the reader's thread.
#pragma once

#include <cstdint>
#include <vector>

#include "program/dcir/dcir_records.h"
#include "program/dcir/dcir_types.h"

namespace dcir {

// The fraction of the largest current range below which a change is no jump, when the precision
// filter is off.
inline constexpr double kDefaultFilterRange = 0.002;

// T = max(largest current range, 0) x (filter on ? filter range : 0.002), in mA.
double PulseThreshold(double maxCurrentRange, bool filterOn, double filterRange);

// Empties the step's sections and results and cuts the step's records into sections.
void DetectPulses(DcirRecordReader& reader, DcrPulseStep& step, double threshold,
                  bool startsAtJump);

// Reads one side from the section by the choice; false (side left as it was) when its record
// cannot be read.
bool PickSide(DcirRecordReader& reader, const PulseSection& section, RecordChoice choice,
              DcirRecordValues& out);

// Side 1 from section a by `first`, side 2 from b by `second`.
DcrRecordPair PickRecord(DcirRecordReader& reader, const PulseSection& a, const PulseSection& b,
                         RecordChoice first, RecordChoice second);

// As PickRecord, but an "At N ms" side stays inside its section: when no record up to the
// section's last is N ms on, the last record is taken.
DcrRecordPair PickRecordEx(DcirRecordReader& reader, const PulseSection& a, const PulseSection& b,
                           RecordChoice first, RecordChoice second);
// Appends one pair (PickRecordEx) per combination: each side-1 choice in order, with each side-2
// choice in order inside it.
void BuildPairs(DcirRecordReader& reader, const PulseSection& a, const PulseSection& b,
                const std::vector<RecordChoice>& side1, const std::vector<RecordChoice>& side2,
                std::vector<DcrRecordPair>& results);

// Everything the pair making takes.
struct PulseChoices {
  RecordChoice first;
  RecordChoice second;
  PulsePairingMode mode = PulsePairingMode::AllAdjacent;
  int32_t u = 1;  // TwoSections: the section numbers, 1-based (0 counts as 1)
  int32_t v = 2;
  std::vector<CodePair> classPairs;  // ClassPairs: (earlier, later) current classes
  PulseStepChoice steps = PulseStepChoice::FirstPulseStep;
  double threshold = 0;
  bool startsAtJump = true;
};

// Detects the sections of every step, then fills the results of the chosen steps.
void ApplyRecordKinds(DcirRecordReader& reader, std::vector<DcrPulseStep>& steps,
                      const PulseChoices& choices);
// The same with several choices per side (BuildPairs for each section pair); the choices' own
// `first` and `second` are not used.
void ApplyRecordKindsEx(DcirRecordReader& reader, std::vector<DcrPulseStep>& steps,
                        const PulseChoices& choices, const std::vector<RecordChoice>& side1,
                        const std::vector<RecordChoice>& side2);

}  // namespace dcir
