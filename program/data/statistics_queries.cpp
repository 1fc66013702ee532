// The queries of the step and cycle index: lookups by cycle, step, record position, sequence
// number and time, and the derived figures (efficiency, constant-current and constant-voltage
// capacity, median voltages, platform, capacitance). Figures that read records search a step by
// bisection through the caller's cursor; the cycle figures and the capacitance are kept in the
// index once computed.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "common/qdr_codes.h"
#include "language/type_names.h"
#include "program/data/data_statistics_internal.h"
#include "program/data/record_file.h"
#include "program/data/step_index.h"

namespace {

constexpr double kInvalidCurrent = 2147483647.0;

using stats_detail::Probe;

bool ReadProbe(RecordCursor& cursor, uint64_t pos, Probe& p)
{
  const uint8_t* bytes = cursor.At(pos);
  if (!bytes)
    return false;
  p.voltage = stats_detail::FixedVoltage(bytes);
  p.current = stats_detail::FixedCurrent(bytes);
  p.capacity = stats_detail::FixedCapacity(bytes);
  p.timeUs = stats_detail::FixedTimeUs(bytes);
  return true;
}

}  // namespace

// --- Lookups -----------------------------------------------------------------------------------

const CycleStatRecord* StepIndex::GetCycle(unsigned cycle) const
{
  return cycle < m_cycles.size() ? &m_cycles[cycle] : nullptr;
}

const StepStatRecord* StepIndex::GetCycleStep(const CycleStatRecord& cycle, size_t k) const
{
  if (k >= cycle.steps.size() || cycle.steps[k] >= m_d.steps.size())
    return nullptr;
  return &m_d.steps[cycle.steps[k]];
}

unsigned StepIndex::FindCycleOfStep(unsigned step) const
{
  auto it = std::lower_bound(m_cycles.begin(), m_cycles.end(), step,
                             [](const CycleStatRecord& c, unsigned s) { return c.lastStep < s; });
  return it == m_cycles.end() ? 0 : static_cast<unsigned>(it - m_cycles.begin());
}

const StepStatRecord* StepIndex::FindStepOfRecord(unsigned position) const
{
  // Steps follow each other in the record region: the last step starting at or before the
  // position is the only candidate.
  auto it = std::upper_bound(m_d.steps.begin(), m_d.steps.end(), position,
                             [](unsigned p, const StepStatRecord& s) { return p < s.startPos; });
  if (it == m_d.steps.begin())
    return nullptr;
  --it;
  return position <= it->endPos ? &*it : nullptr;
}

void StepIndex::LocateRecord(unsigned position, unsigned* cycle, unsigned* stepInCycle) const
{
  unsigned c = kNone;
  unsigned k = kNone;
  if (!m_cycles.empty() && !m_d.steps.empty()) {
    auto startOf = [&](const CycleStatRecord& cy) { return m_d.steps[cy.firstStep].startPos; };
    auto endOf = [&](const CycleStatRecord& cy) { return m_d.steps[cy.lastStep].endPos; };
    if (position >= startOf(m_cycles.front()) && position <= endOf(m_cycles.back())) {
      size_t lo = 0;
      size_t hi = m_cycles.size() - 1;
      size_t mid = 0;
      while (lo <= hi) {
        mid = (lo + hi) / 2;
        if (position < startOf(m_cycles[mid])) {
          if (mid == 0)
            break;
          hi = mid - 1;
        } else if (position > endOf(m_cycles[mid])) {
          lo = mid + 1;
        } else {
          break;
        }
      }
      c = static_cast<unsigned>(mid);
      const CycleStatRecord& cy = m_cycles[mid];
      if (!cy.steps.empty()) {
        size_t slo = 0;
        size_t shi = cy.steps.size() - 1;
        size_t smid = 0;
        while (slo <= shi) {
          smid = (slo + shi) / 2;
          const StepStatRecord& st = m_d.steps[cy.steps[smid]];
          if (position < st.startPos) {
            if (smid == 0)
              break;
            shi = smid - 1;
          } else if (position > st.endPos) {
            slo = smid + 1;
          } else {
            break;
          }
        }
        k = static_cast<unsigned>(smid);
      }
    }
  }
  if (cycle)
    *cycle = c;
  if (stepInCycle)
    *stepInCycle = k;
}

int StepIndex::SumCycleRecords(unsigned cycle, const std::vector<uint32_t>* excluded) const
{
  const CycleStatRecord* c = GetCycle(cycle);
  if (!c)
    return 0;
  int64_t sum = 0;
  for (uint32_t k : c->steps) {
    if (excluded && std::find(excluded->begin(), excluded->end(), k) != excluded->end())
      continue;
    sum += m_d.steps[k].RecordCount();
  }
  return static_cast<int>(sum);
}

int StepIndex::GetAuxChannelCount() const
{
  if (m_d.format == VYK90::kQdrFormat9022)
    return static_cast<int>(m_d.auxCount);
  return static_cast<int>(m_d.aux.channels.size());
}

unsigned StepIndex::GetMinAuxRecordCount() const
{
  if (m_d.aux.channels.empty())
    return 0;
  unsigned least = 2147483647u;
  for (const AuxChannelStat& ch : m_d.aux.channels)
    least = std::min(least, ch.totalCount);
  return least;
}

unsigned StepIndex::FindPosFromTime(uint64_t timeUs, RecordCursor& cursor) const
{
  if (timeUs <= 1)
    return 1;
  for (const StepStatRecord& st : m_d.steps) {
    if (st.startTime > timeUs || timeUs > st.startTime + st.duration)
      continue;
    uint64_t lo = st.startPos;
    uint64_t hi = st.endPos;
    do {
      const uint64_t m = (lo + hi) / 2;
      Probe pm;
      Probe pn;
      if (!ReadProbe(cursor, m, pm))
        return 0;
      if (pm.timeUs > timeUs) {
        hi = m;
        continue;
      }
      // A time a record carries finds that record (also the file's last one, after which
      // nothing can be read), not the record before it.
      if (pm.timeUs == timeUs)
        return static_cast<unsigned>(m);
      if (!ReadProbe(cursor, m + 1, pn))
        return 0;
      if (pn.timeUs >= timeUs)
        return static_cast<unsigned>(pn.timeUs == timeUs ? m + 1 : m);
      lo = m;
    } while (hi > lo + 1);
    return static_cast<unsigned>(lo);
  }
  return 0;
}

// The test's first charge is every charge step from its first one until a discharge step
// follows (a formation charges in stages: a pre-charge, a faster charge, a CC-CV top-up), and its
// first discharge every discharge step from the first one until a charge step follows; rests
// between them end neither.
void StepIndex::GetFirstChargeDischargeValues(double* charge, double* discharge) const
{
  double c = 0;
  double d = 0;
  enum class Run { kNotYet, kIn, kDone };
  Run chargeRun = Run::kNotYet;
  Run dischargeRun = Run::kNotYet;
  for (const StepStatRecord& st : m_d.steps) {
    if (IsChargeStep(st.type)) {
      if (dischargeRun == Run::kIn)
        dischargeRun = Run::kDone;
      if (chargeRun != Run::kDone) {
        chargeRun = Run::kIn;
        c += st.capacity;
      }
    } else if (IsDischargeStep(st.type)) {
      if (chargeRun == Run::kIn)
        chargeRun = Run::kDone;
      if (dischargeRun != Run::kDone) {
        dischargeRun = Run::kIn;
        d += st.capacity;
      }
    }
    if (chargeRun == Run::kDone && dischargeRun == Run::kDone)
      break;
  }
  if (charge)
    *charge = c;
  if (discharge)
    *discharge = d;
}

// --- Cycle figures -----------------------------------------------------------------------------

double StepIndex::GetCycleEfficiency(unsigned cycle) const
{
  const CycleStatRecord* c = GetCycle(cycle);
  if (!c)
    return kMissing;
  if (c->chargeCapacity == 0)
    return 100.0;
  return std::fabs(c->dischargeCapacity / c->chargeCapacity * 100.0);
}

namespace {

// Capacity at which the current of a CC-CV charge step (type 7) first leaves its value at the
// step's first valid record by more than the threshold: the step's constant-current part; the
// whole capacity when it never does. Nothing for a step without a valid record or whose first
// one carries the invalid-current marker.
std::optional<double> LeaveCapacity(RecordCursor& cursor, const StepStatRecord& st, double scale,
                                    double threshold)
{
  Probe p0;
  uint64_t first = st.startPos;
  while (!ReadProbe(cursor, first, p0)) {
    if (first >= st.endPos)
      return std::nullopt;
    ++first;
  }
  const double v0 = p0.current;
  // The marker of an invalid record; stored as a 32-bit float it reads 2^31.
  if (v0 >= kInvalidCurrent)
    return std::nullopt;
  auto distance = [&](const Probe& p) { return std::fabs(p.current / scale - v0 / scale); };
  uint64_t lo = st.startPos;
  uint64_t hi = st.endPos;
  double remembered = 0;
  bool left = false;  // hi is a record that has left the value
  do {
    const uint64_t m = (lo + hi) / 2;
    Probe p;
    if (!ReadProbe(cursor, m, p)) {
      ++lo;
      continue;
    }
    if (distance(p) > threshold) {
      hi = m;
      remembered = p.capacity;
      left = true;
    } else {
      lo = m;
    }
  } while (hi > lo + 1);
  Probe edge;
  if (lo == st.startPos && ReadProbe(cursor, lo, edge) && distance(edge) > threshold)
    return edge.capacity;
  // With no record found that left it, the value leaves at the step's last record or never:
  // either way the step's capacity up to its last record counts (also for a step of one or two
  // records, and for a threshold of 0, where no distance is below it).
  if (!left && ReadProbe(cursor, st.endPos, edge))
    remembered = edge.capacity;
  return remembered;
}

// The steps of a run of consecutive steps, with the capacity the run holds before each of them
// (a record's capacity counts from the start of its own step).
struct RunStep {
  uint64_t startPos;
  double before;  // |capacities| of the run's earlier steps
};

// Median of a run of steps: the voltage of the last record read by a bisection over the run's
// positions on the run's capacity at a record (|capacity| plus the run's earlier steps) against
// |half|.
double RunMedian(RecordCursor& cursor, const std::vector<RunStep>& run, uint64_t end, double half)
{
  const uint64_t start = run.front().startPos;
  uint64_t lo = 0;
  uint64_t hi = end - start;
  double voltage = 0;
  auto before = [&](uint64_t pos) {
    const auto after = std::upper_bound(run.begin(), run.end(), pos,
                                        [](uint64_t p, const RunStep& s) { return p < s.startPos; });
    return after == run.begin() ? 0.0 : std::prev(after)->before;
  };
  do {
    const uint64_t m = (lo + hi) / 2;
    Probe p;
    if (!ReadProbe(cursor, start + m, p)) {
      ++lo;
      continue;
    }
    voltage = p.voltage;
    if (before(start + m) + std::fabs(p.capacity) > std::fabs(half))
      hi = m;
    else
      lo = m;
  } while (hi > lo + 1);
  return voltage;
}

// A cycle's capacity in one charge mode: its whole steps of `modeStep` (CC or CV charge) and
// the constant-current or constant-voltage part of each CC-CV charge step. A CC-CV step holds
// the voltage once its current leaves the constant value, so its constant-voltage part is the
// rest of its capacity: the two parts make up the step.
double ModeCapacity(const StepIndexData& d, const CycleStatRecord& cycle, uint8_t modeStep,
                    bool constantCurrent, RecordCursor& cursor)
{
  const double threshold = d.maxCurrentRange / 1000.0;
  double sum = 0;
  for (uint32_t k : cycle.steps) {
    const StepStatRecord& st = d.steps[k];
    if (st.type == modeStep) {
      sum += st.capacity;
    } else if (st.type == VYK90::kStepCCCVChg) {
      const std::optional<double> cc = LeaveCapacity(cursor, st, d.valueScale, threshold);
      if (cc)
        sum += constantCurrent ? *cc : st.capacity - *cc;
    }
  }
  return sum;
}

// The steps of a cycle's first run of consecutive steps that `inRun` accepts and the position of
// its last record; false when no step is accepted.
template <class Accept>
bool FirstRunOfSteps(const StepIndexData& d, const CycleStatRecord& cycle, Accept inRun,
                     std::vector<RunStep>& run, uint64_t& end)
{
  const CycleSteps& steps = cycle.steps;
  size_t k = 0;
  while (k < steps.size() && !inRun(d.steps[steps[k]].type))
    ++k;
  if (k == steps.size())
    return false;
  double before = 0;
  for (;; ++k) {
    const StepStatRecord& st = d.steps[steps[k]];
    run.push_back(RunStep{st.startPos, before});
    before += std::fabs(st.capacity);
    end = st.endPos;
    if (k + 1 >= steps.size() || !inRun(d.steps[steps[k + 1]].type))
      break;
  }
  return true;
}

}  // namespace

// Figures kept once computed: the first request computes them behind the figure lock, later
// requests (on any thread) read what it kept.

double StepIndex::GetCycleCCCapacity(unsigned cycle, RecordCursor& cursor) const
{
  const CycleStatRecord* c = GetCycle(cycle);
  if (!c)
    return kMissing;
  std::lock_guard<std::mutex> hold(m_figureLock);
  LazyCycle& lazy = LazyOf(cycle);
  if (!lazy.ccValid) {
    lazy.cc = ModeCapacity(m_d, *c, VYK90::kStepCCChg, true, cursor);
    lazy.ccValid = true;
  }
  return lazy.cc;
}

double StepIndex::GetCycleCCRatio(unsigned cycle, RecordCursor& cursor) const
{
  const CycleStatRecord* c = GetCycle(cycle);
  if (!c)
    return kMissing;
  if (c->chargeCapacity == 0)
    return 0;
  return GetCycleCCCapacity(cycle, cursor) / c->chargeCapacity;
}

double StepIndex::GetCycleCCPercent(const CycleStatRecord* cycle, RecordCursor& cursor) const
{
  if (!cycle || cycle->chargeCapacity == 0 || GetCycle(cycle->index) != cycle)
    return kMissing;
  return GetCycleCCCapacity(cycle->index, cursor) / cycle->chargeCapacity * 100.0;
}

double StepIndex::GetCycleCVCapacity(const CycleStatRecord* cycle, RecordCursor& cursor) const
{
  if (!cycle || GetCycle(cycle->index) != cycle)
    return kMissing;
  std::lock_guard<std::mutex> hold(m_figureLock);
  LazyCycle& lazy = LazyOf(cycle->index);
  if (!lazy.cvValid) {
    lazy.cv = ModeCapacity(m_d, *cycle, VYK90::kStepCVChg, false, cursor);
    lazy.cvValid = true;
  }
  return lazy.cv;
}

double StepIndex::GetCycleChargeMedianVoltage(unsigned cycle, RecordCursor& cursor) const
{
  const CycleStatRecord* c = GetCycle(cycle);
  if (!c)
    return kMissing;
  std::vector<RunStep> run;
  uint64_t end = 0;
  if (!FirstRunOfSteps(m_d, *c, IsChargeStep, run, end))
    return 0;
  return RunMedian(cursor, run, end, c->chargeCapacity * 0.5);
}

double StepIndex::GetCycleDischargeMedianVoltage(unsigned cycle, RecordCursor& cursor) const
{
  const CycleStatRecord* c = GetCycle(cycle);
  if (!c)
    return kMissing;
  std::vector<RunStep> run;
  uint64_t end = 0;
  if (!FirstRunOfSteps(m_d, *c, IsDischargeStep, run, end))
    return 0;
  return RunMedian(cursor, run, end, c->dischargeCapacity * 0.5);
}

PlatformFigures StepIndex::PlatformOf(unsigned cycle, RecordCursor& cursor) const
{
  const CycleStatRecord* c = GetCycle(cycle);
  const StatisticsSettings& s = m_settings;
  if (!c || s.platformVoltage == 0)
    return PlatformFigures{kMissingPlatform, 0, 0};
  std::lock_guard<std::mutex> hold(m_figureLock);
  LazyCycle& lazy = LazyOf(cycle);
  if (lazy.platformValid)
    return lazy.platform;
  int chosen = -1;
  int seen = 0;
  for (size_t k = 0; k < c->steps.size(); ++k) {
    if (!IsDischargeStep(m_d.steps[c->steps[k]].type))
      continue;
    if ((s.platformKind == 0 && seen == 0) || (s.platformKind == 1 && seen == 1)) {
      chosen = static_cast<int>(c->steps[k]);
      break;
    }
    if (s.platformKind == 2)
      chosen = static_cast<int>(c->steps[k]);
    ++seen;
  }
  lazy.platform = PlatformFigures{};
  if (chosen >= 0)
    lazy.platform = ComputePlatform(static_cast<unsigned>(chosen), s.platformVoltage, cursor);
  lazy.platformValid = true;
  return lazy.platform;
}

double StepIndex::GetCyclePlatformCapacity(unsigned cycle, RecordCursor& cursor) const
{
  return PlatformOf(cycle, cursor).capacity;
}

PlatformFigures StepIndex::ComputePlatform(unsigned step, double platformVoltage,
                                           RecordCursor& cursor) const
{
  PlatformFigures out;
  if (step >= m_d.steps.size())
    return out;
  const StepStatRecord& st = m_d.steps[step];
  if (!IsDischargeStep(st.type))
    return out;
  // Volts, as the records hold them, whatever unit the voltages are shown in.
  const double vp = platformVoltage;
  uint64_t lo = st.startPos;
  uint64_t hi = st.endPos;
  Probe last;
  bool equal = false;
  bool lastMovedHi = false;
  bool any = false;
  do {
    const uint64_t m = (lo + hi) / 2;
    Probe p;
    // A record whose voltage is no number (NaN) is neither above, below nor at the platform: it
    // is passed over as an unreadable one, never taken for the crossing.
    if (!ReadProbe(cursor, m, p) || std::isnan(p.voltage)) {
      if (hi == 0)
        break;
      --hi;
      continue;
    }
    last = p;
    any = true;
    if (p.voltage > vp) {
      lo = m;
      lastMovedHi = false;
    } else if (p.voltage < vp) {
      hi = m;
      lastMovedHi = true;
    } else {
      equal = true;
      break;
    }
  } while (hi > lo + 1);
  if (any && !equal) {
    Probe other;
    if (ReadProbe(cursor, lastMovedHi ? lo : hi, other) &&
        std::fabs(other.voltage - vp) < std::fabs(last.voltage - vp))
      last = other;
  }
  out.capacity = last.capacity;
  out.stepCapacity = st.capacity;
  if (m_d.capOverlay) {
    const RunSums preceding = StepPreceding(step);
    out.capacity = preceding.capacity + last.capacity;
    out.stepCapacity = st.capacity + preceding.capacity;
  }
  out.timeUs = last.timeUs;
  return out;
}

// --- Step figures ------------------------------------------------------------------------------

double StepIndex::GetStepChargeMedianVoltage(unsigned step) const
{
  return step < m_d.steps.size() ? double{m_d.steps[step].chargeMedianVoltage} : 0.0;
}

double StepIndex::GetStepDischargeMedianVoltage(unsigned step) const
{
  return step < m_d.steps.size() ? double{m_d.steps[step].dischargeMedianVoltage} : 0.0;
}

double StepIndex::GetStepCapacitance(unsigned step, double voltage1, double voltage2,
                                     RecordCursor& cursor) const
{
  if (step >= m_d.steps.size())
    return 0;
  const StepStatRecord& st = m_d.steps[step];
  switch (st.type) {
    case VYK90::kStepCVChg:
    case VYK90::kStepRest:
    case VYK90::kStepCycle:
    case VYK90::kStepEnd:
    case VYK90::kStepMeaIR:
    case VYK90::kStepPause:
    case VYK90::kStepClosedLoopCVChg:
    case VYK90::kStepCVDChg: return 0;  // no capacitance; nothing is kept
    default: break;
  }
  // Kept per step and pair of voltages: new voltages are computed anew.
  std::lock_guard<std::mutex> hold(m_figureLock);
  const auto key = std::make_tuple(static_cast<uint32_t>(step), voltage1, voltage2);
  if (auto it = m_capacitance.find(key); it != m_capacitance.end())
    return it->second;
  auto done = [&](double value) {
    m_capacitance.emplace(key, value);
    return value;
  };
  // Volts, as the records hold them, whatever unit the voltages are shown in.
  if (voltage1 == voltage2)
    return done(0);
  const double va = std::min(voltage1, voltage2);
  const double vb = std::max(voltage1, voltage2);
  const bool charge = IsChargeStep(st.type);

  // The record closest to the crossing of `target`; false when the step never crosses it.
  auto crossing = [&](double target, Probe& at) -> bool {
    uint64_t lo = st.startPos;
    uint64_t hi = st.endPos;
    do {
      const uint64_t m = (lo + hi) / 2;
      Probe p;
      if (!ReadProbe(cursor, m, p)) {
        ++lo;
        continue;
      }
      const bool below = p.voltage < target;
      if (charge == below)
        lo = m;
      else
        hi = m;
    } while (hi > lo + 1);
    Probe pl;
    Probe ph;
    const bool okL = ReadProbe(cursor, lo, pl);
    const bool okH = ReadProbe(cursor, hi, ph);
    if (!okL && !okH)
      return false;
    const bool takeLo =
        okL && (!okH || std::fabs(pl.voltage - target) <= std::fabs(ph.voltage - target));
    at = takeLo ? pl : ph;
    const uint64_t pos = takeLo ? lo : hi;
    // A crossing at the first or last record whose voltage is already past the target means
    // the step does not cross it.
    if (pos == st.startPos && (charge ? at.voltage > target : at.voltage < target))
      return false;
    if (pos == st.endPos && (charge ? at.voltage < target : at.voltage > target))
      return false;
    return true;
  };
  Probe a;
  Probe b;
  if (!crossing(va, a) || !crossing(vb, b))
    return done(0);
  // The lower voltage is reached after the higher one in a discharge, whose capacity grows in
  // magnitude whichever sign the file stores it with; in any other step it is reached first.
  const bool reversed = IsDischargeStep(st.type)
                            ? std::fabs(a.capacity) <= std::fabs(b.capacity)
                            : a.capacity >= b.capacity;
  if (reversed || a.voltage == b.voltage)
    return done(0);
  return done(std::fabs(b.capacity - a.capacity) / 1000.0 / std::fabs(b.voltage - a.voltage));
}
