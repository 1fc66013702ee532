#include "program/dcir/pulse_detection.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace dcir {

namespace {


struct Jump {
  double before = 0;  // the level left
  int32_t from = 0;   // record before the jump
  int32_t to = 0;     // record after it
};

uint8_t ClassOf(double level)
{
  if (level < 0)
    return static_cast<uint8_t>(CurrentClass::Discharge);
  if (level > 0)
    return static_cast<uint8_t>(CurrentClass::Charge);
  return static_cast<uint8_t>(CurrentClass::Rest);
}

void CloseRun(std::vector<Jump>& run, DcrPulseStep& step, int32_t firstIndex, bool startsAtJump)
{
  PulseSection section;
  section.LastRecord = run.back().to;
  section.Class = ClassOf(run.front().before);
  if (startsAtJump)
    section.FirstRecord = run.front().from;
  else
    section.FirstRecord = step.Sections.empty() ? firstIndex : step.Sections.back().LastRecord + 1;
  step.Sections.push_back(section);
  run.clear();
}

bool IsJump(double before, double after, double threshold)
{
  return before * after >= 0 && std::fabs(after - before) >= threshold;
}

// Whether a jump from `level` starts a new run after a run whose last jump left `last`.
bool LeavesRun(double last, double level, double threshold)
{
  return last * level < 0 || std::fabs(level - last) > threshold;
}

// The record where the reader stands, or the last one it read when it stands on none.
DcirRecordValues Here(DcirRecordReader& reader, const DcirRecordValues& last)
{
  return reader.Read().value_or(last);
}

bool PickFirst(DcirRecordReader& reader, const PulseSection& s, DcirRecordValues& out)
{
  if (!reader.Seek(int64_t{s.FirstRecord} + 1))
    return false;
  const auto after = reader.Read();
  if (!after)
    return false;
  out = *after;
  if (reader.Seek(s.FirstRecord)) {
    if (const auto first = reader.Read()) {
      out.index = first->index;
      out.timeUs = first->timeUs;
      out.word = first->word;
    }
  }
  return true;
}

bool PickNth(DcirRecordReader& reader, const PulseSection& s, int32_t n, DcirRecordValues& out)
{
  if (!reader.Seek(s.FirstRecord))
    return false;
  auto here = reader.Read();
  if (!here)
    return false;
  const uint32_t moves = static_cast<uint32_t>(n) - 1u;  // N = 0: no count limit
  for (uint32_t k = 0; k < moves && here->index < s.LastRecord; ++k) {
    if (!reader.MoveNext())
      break;
    here = Here(reader, *here);
  }
  out = *here;
  return true;
}

// `inSection`: when no record up to the section's last is N ms on, the last is taken rather than
// the record after it.
bool PickAtMs(DcirRecordReader& reader, const PulseSection& s, int32_t n, bool inSection,
              DcirRecordValues& out)
{
  if (!reader.Seek(s.FirstRecord))
    return false;
  auto here = reader.Read();
  if (!here)
    return false;
  const int64_t t0 = here->timeUs;
  const uint64_t wanted = static_cast<uint64_t>(static_cast<int64_t>(n) * kUsPerMs);
  for (;;) {
    if (static_cast<uint64_t>(here->timeUs - t0) >= wanted)
      break;
    if (inSection && here->index >= s.LastRecord)
      break;
    const bool pastEnd = here->index >= s.LastRecord;
    if (!reader.MoveNext())
      break;  // the file ends here: the record in hand, the file's last
    here = reader.Read();
    if (!here)
      return false;
    if (pastEnd)
      break;  // the record after the section
  }
  out = *here;
  return true;
}

bool PickLast(DcirRecordReader& reader, const PulseSection& s, DcirRecordValues& out)
{
  if (!reader.Seek(s.LastRecord))
    return false;
  const auto here = reader.Read();
  if (!here)
    return false;
  out = *here;
  return true;
}

bool PickSideIn(DcirRecordReader& reader, const PulseSection& section, RecordChoice choice,
                bool inSection, DcirRecordValues& out)
{
  switch (choice.kind) {
    case DcrRecordKind::First: return PickFirst(reader, section, out);
    case DcrRecordKind::Nth: return PickNth(reader, section, choice.n, out);
    case DcrRecordKind::AtMs: return PickAtMs(reader, section, choice.n, inSection, out);
    case DcrRecordKind::Last: return PickLast(reader, section, out);
  }
  return false;
}

DcrRecordPair PickPair(DcirRecordReader& reader, const PulseSection& a, const PulseSection& b,
                       RecordChoice first, RecordChoice second, bool inSection)
{
  DcrRecordPair pair;
  DcirRecordValues one;
  DcirRecordValues two;
  pair.Read1 = PickSideIn(reader, a, first, inSection, one);
  pair.Read2 = PickSideIn(reader, b, second, inSection, two);
  // A side that was not read stays zero.
  if (!pair.Read1)
    one = DcirRecordValues{};
  if (!pair.Read2)
    two = DcirRecordValues{};
  pair.RecordIndex1 = one.index;
  pair.RecordIndex2 = two.index;
  pair.Word1 = one.word;
  pair.Word2 = two.word;
  pair.Voltage1 = one.voltage;
  pair.Voltage2 = two.voltage;
  pair.Current1 = one.current;
  pair.Current2 = two.current;
  pair.Time1 = one.timeUs;
  pair.Time2 = two.timeUs;
  return pair;
}

// Makes the pairs of sections a and b (side 1 from a) into the step's results.
using SectionPairMaker = std::function<void(DcrPulseStep& step, size_t a, size_t b)>;

bool HasPair(const std::vector<CodePair>& pairs, uint8_t a, uint8_t b)
{
  return std::find(pairs.begin(), pairs.end(), CodePair{a, b}) != pairs.end();
}

void MakePairs(DcrPulseStep& step, const PulseChoices& c, const SectionPairMaker& add)
{
  const size_t n = step.Sections.size();
  if (n < 2)
    return;
  switch (c.mode) {
    case PulsePairingMode::AllAdjacent:
      for (size_t k = 0; k + 1 < n; ++k)
        add(step, k, k + 1);
      break;
    case PulsePairingMode::TwoSections: {
      const uint32_t u = static_cast<uint32_t>(c.u - (c.u != 0));
      const uint32_t v = static_cast<uint32_t>(c.v - (c.v != 0));
      if (u != v && u < n && v < n)
        add(step, u, v);
      break;
    }
    case PulsePairingMode::ClassPairs:
      for (size_t k = 0; k + 1 < n; ++k) {
        if (c.classPairs.empty() ||
            HasPair(c.classPairs, step.Sections[k].Class, step.Sections[k + 1].Class))
          add(step, k, k + 1);
      }
      break;
  }
}

// The runs of one step's detection: the run being gathered and what closing one takes.
struct JumpRuns {
  DcrPulseStep& step;
  int32_t firstIndex;
  double threshold;
  bool startsAtJump;
  std::vector<Jump> run;
};

// Takes the jump from `level` (record `from`) to record `to` into the runs. Out of the record
// loop: a jump is rare beside the records between jumps.
[[gnu::noinline]] void TakeJump(JumpRuns& runs, double level, int32_t from, int32_t to)
{
  if (!runs.run.empty() && LeavesRun(runs.run.back().before, level, runs.threshold))
    CloseRun(runs.run, runs.step, runs.firstIndex, runs.startsAtJump);
  runs.run.push_back({level, from, to});
}

// The records after the one the reader stands on (index `previous`, current `level`), up to the
// step's last record, each compared with the one before it. Flattened, so that the cursor's step
// is inlined into the loop and the loop's values stay in registers.
[[gnu::flatten]] void WalkJumps(DcirRecordReader& reader, JumpRuns& runs, int32_t previous,
                                double level)
{
  const int32_t last = runs.step.LastRecord;
  const double threshold = runs.threshold;
  int32_t index = 0;
  double current = 0;
  while (previous < last && reader.MoveNext() && reader.ReadCurrent(index, current)) {
    if (IsJump(level, current, threshold)) [[unlikely]]
      TakeJump(runs, level, previous, index);
    previous = index;
    level = current;
  }
}

}  // namespace

double PulseThreshold(double maxCurrentRange, bool filterOn, double filterRange)
{
  return std::max(maxCurrentRange, 0.0) * (filterOn ? filterRange : kDefaultFilterRange);
}

void DetectPulses(DcirRecordReader& reader, DcrPulseStep& step, double threshold,
                  bool startsAtJump)
{
  step.Sections.clear();
  step.Results.clear();
  int32_t firstIndex = 0;
  double level = 0;
  if (!reader.Seek(step.FirstRecord) || !reader.ReadCurrent(firstIndex, level))
    return;
  JumpRuns runs{step, firstIndex, threshold, startsAtJump, {}};
  WalkJumps(reader, runs, firstIndex, level);
  if (!runs.run.empty())
    CloseRun(runs.run, step, firstIndex, startsAtJump);
}

bool PickSide(DcirRecordReader& reader, const PulseSection& section, RecordChoice choice,
              DcirRecordValues& out)
{
  return PickSideIn(reader, section, choice, false, out);
}

DcrRecordPair PickRecord(DcirRecordReader& reader, const PulseSection& a, const PulseSection& b,
                         RecordChoice first, RecordChoice second)
{
  return PickPair(reader, a, b, first, second, false);
}

DcrRecordPair PickRecordEx(DcirRecordReader& reader, const PulseSection& a, const PulseSection& b,
                           RecordChoice first, RecordChoice second)
{
  return PickPair(reader, a, b, first, second, true);
}

void BuildPairs(DcirRecordReader& reader, const PulseSection& a, const PulseSection& b,
                const std::vector<RecordChoice>& side1, const std::vector<RecordChoice>& side2,
                std::vector<DcrRecordPair>& results)
{
  for (const RecordChoice& first : side1)
    for (const RecordChoice& second : side2)
      results.push_back(PickRecordEx(reader, a, b, first, second));
}

namespace {

void ApplyWith(DcirRecordReader& reader, std::vector<DcrPulseStep>& steps,
               const PulseChoices& choices, const SectionPairMaker& add)
{
  for (DcrPulseStep& step : steps)
    DetectPulses(reader, step, choices.threshold, choices.startsAtJump);
  if (steps.empty())
    return;
  switch (choices.steps) {
    case PulseStepChoice::LastPulseStep: MakePairs(steps.back(), choices, add); break;
    case PulseStepChoice::FirstPulseStep: MakePairs(steps.front(), choices, add); break;
    default:
      for (DcrPulseStep& step : steps)
        MakePairs(step, choices, add);
  }
}

}  // namespace

void ApplyRecordKinds(DcirRecordReader& reader, std::vector<DcrPulseStep>& steps,
                      const PulseChoices& choices)
{
  ApplyWith(reader, steps, choices, [&](DcrPulseStep& step, size_t a, size_t b) {
    step.Results.push_back(PickRecord(reader, step.Sections[a], step.Sections[b], choices.first,
                                      choices.second));
  });
}

void ApplyRecordKindsEx(DcirRecordReader& reader, std::vector<DcrPulseStep>& steps,
                        const PulseChoices& choices, const std::vector<RecordChoice>& side1,
                        const std::vector<RecordChoice>& side2)
{
  ApplyWith(reader, steps, choices, [&](DcrPulseStep& step, size_t a, size_t b) {
    BuildPairs(reader, step.Sections[a], step.Sections[b], side1, side2, step.Results);
  });
}

}  // namespace dcir
