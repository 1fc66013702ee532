// The queries of the step and cycle index: lookups by cycle, step, record position, sequence
// number and time, and the derived figures (efficiency, constant-current and constant-voltage
// capacity, median voltages, platform, capacitance). Figures that read records search a step by
// bisection and are kept in the step or cycle record with a valid flag.
#include <algorithm>
#include <cmath>
#include <memory>

#include "language/type_names.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/data_statistics_internal.h"
#include "program/data/qdr_file.h"

namespace {

constexpr double kInvalidCurrent = 2147483647.0;

// The values a search reads from one record.
struct Probe {
  double voltage = 0;
  double current = 0;
  double capacity = 0;
  uint64_t timeUs = 0;
};

bool ReadProbe(CDataCache* cache, uint64_t pos, Probe& p)
{
  const uint8_t* bytes = nullptr;
  if (!stats_detail::ReadRaw(cache, pos, bytes)) return false;
  p.voltage = stats_detail::FixedVoltage(bytes);
  p.current = stats_detail::FixedCurrent(bytes);
  p.capacity = stats_detail::FixedCapacity(bytes);
  p.timeUs = stats_detail::FixedTimeUs(bytes);
  return true;
}

}  // namespace

// --- Lookups -----------------------------------------------------------------------------------

CycleStatRecord* CDataStatistics::GetCycle(unsigned cycle)
{
  return cycle < m_cycles.size() ? &m_cycles[cycle] : nullptr;
}

StepStatRecord* CDataStatistics::GetCycleStep(const CycleStatRecord& cycle, size_t k)
{
  if (k >= cycle.steps.size() || cycle.steps[k] >= m_steps.size()) return nullptr;
  return &m_steps[cycle.steps[k]];
}

unsigned CDataStatistics::FindCycleOfStep(unsigned step)
{
  auto it = std::lower_bound(m_cycles.begin(), m_cycles.end(), step,
                             [](const CycleStatRecord& c, unsigned s) { return c.lastStep < s; });
  return it == m_cycles.end() ? 0 : static_cast<unsigned>(it - m_cycles.begin());
}

StepStatRecord* CDataStatistics::FindStepOfRecord(unsigned position)
{
  // Steps follow each other in the record region: the last step starting at or before the
  // position is the only candidate.
  auto it = std::upper_bound(m_steps.begin(), m_steps.end(), position,
                             [](unsigned p, const StepStatRecord& s) { return p < s.startPos; });
  if (it == m_steps.begin()) return nullptr;
  --it;
  return position <= it->endPos ? &*it : nullptr;
}

void CDataStatistics::LocateRecord(unsigned position, unsigned* cycle, unsigned* stepInCycle)
{
  unsigned c = kNone;
  unsigned k = kNone;
  if (!m_cycles.empty() && !m_steps.empty()) {
    auto startOf = [&](const CycleStatRecord& cy) { return m_steps[cy.firstStep].startPos; };
    auto endOf = [&](const CycleStatRecord& cy) { return m_steps[cy.lastStep].endPos; };
    if (position >= startOf(m_cycles.front()) && position <= endOf(m_cycles.back())) {
      size_t lo = 0;
      size_t hi = m_cycles.size() - 1;
      size_t mid = 0;
      while (lo <= hi) {
        mid = (lo + hi) / 2;
        if (position < startOf(m_cycles[mid])) {
          if (mid == 0) break;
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
          const StepStatRecord& st = m_steps[cy.steps[smid]];
          if (position < st.startPos) {
            if (smid == 0) break;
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
  if (cycle) *cycle = c;
  if (stepInCycle) *stepInCycle = k;
}

int CDataStatistics::SumCycleRecords(unsigned cycle, const std::vector<uint32_t>* excluded)
{
  const CycleStatRecord* c = GetCycle(cycle);
  if (!c) return 0;
  int64_t sum = 0;
  for (uint32_t k : c->steps) {
    if (excluded && std::find(excluded->begin(), excluded->end(), k) != excluded->end()) continue;
    sum += m_steps[k].recordCount;
  }
  return static_cast<int>(sum);
}

int CDataStatistics::GetAuxChannelCount()
{
  if (Format() == 130) {
    IQdrFile* reader = Reader();
    return reader ? static_cast<int>(reader->GetVarInfoCount()) : 0;
  }
  return static_cast<int>(m_auxChannels.size());
}

unsigned CDataStatistics::GetMinAuxRecordCount()
{
  if (m_auxChannels.empty()) return 0;
  unsigned least = 2147483647u;
  for (const AuxChannelStat& ch : m_auxChannels) least = std::min(least, ch.totalCount);
  return least;
}

unsigned CDataStatistics::FindPosFromTime(uint64_t timeUs)
{
  if (timeUs <= 1) return 1;
  for (const StepStatRecord& st : m_steps) {
    if (st.startTime > timeUs || timeUs > st.startTime + st.duration) continue;
    uint64_t lo = st.startPos;
    uint64_t hi = st.endPos;
    do {
      const uint64_t m = (lo + hi) / 2;
      Probe pm;
      Probe pn;
      if (!ReadProbe(m_cache, m, pm) || !ReadProbe(m_cache, m + 1, pn)) return 0;
      if (pm.timeUs > timeUs) hi = m;
      else if (pn.timeUs >= timeUs) return static_cast<unsigned>(m);
      else lo = m;
    } while (hi > lo + 1);
    return static_cast<unsigned>(lo);
  }
  return 0;
}

void CDataStatistics::GetFirstChargeDischargeValues(double* charge, double* discharge)
{
  double c = 0;
  double d = 0;
  bool haveC = false;
  bool haveD = false;
  for (const StepStatRecord& st : m_steps) {
    if (!haveC && IsChargeStep(st.type)) {
      c = st.capacity;
      haveC = true;
    }
    if (!haveD && IsDischargeStep(st.type)) {
      d = st.capacity;
      haveD = true;
    }
    if (haveC && haveD) break;
  }
  if (charge) *charge = c;
  if (discharge) *discharge = d;
}

// --- Cycle figures -----------------------------------------------------------------------------

double CDataStatistics::GetCycleEfficiency(unsigned cycle)
{
  const CycleStatRecord* c = GetCycle(cycle);
  if (!c) return kMissing;
  if (c->chargeCapacity == 0) return 100.0;
  return std::fabs(c->dischargeCapacity / c->chargeCapacity * 100.0);
}

namespace {

// Capacity at which a value (current or voltage) of a type-7 step first leaves its value at the
// step's first valid record by more than the threshold; the whole capacity when it never does.
double LeaveCapacity(CDataCache* cache, const StepStatRecord& st, bool current, double scale,
                     double threshold)
{
  Probe p0;
  uint64_t first = st.startPos;
  while (!ReadProbe(cache, first, p0)) {
    if (first >= st.endPos) return 0;
    ++first;
  }
  const double v0 = current ? p0.current : p0.voltage;
  // The marker of an invalid record; stored as a 32-bit float it reads 2^31.
  if (current && v0 >= kInvalidCurrent) return 0;
  auto distance = [&](const Probe& p) {
    return current ? std::fabs(p.current / scale - v0 / scale) : std::fabs(p.voltage - v0);
  };
  uint64_t lo = st.startPos;
  uint64_t hi = st.endPos;
  double remembered = 0;
  do {
    const uint64_t m = (lo + hi) / 2;
    Probe p;
    if (!ReadProbe(cache, m, p)) {
      ++lo;
      continue;
    }
    if (distance(p) > threshold) {
      hi = m;
      remembered = p.capacity;
    } else {
      lo = m;
    }
  } while (hi > lo + 1);
  Probe edge;
  if (lo == st.startPos) {
    if (ReadProbe(cache, lo, edge) && distance(edge) > threshold) remembered = edge.capacity;
  } else if (hi == st.endPos) {
    if (ReadProbe(cache, hi, edge) && distance(edge) < threshold) remembered = edge.capacity;
  }
  return remembered;
}

}  // namespace

double CDataStatistics::GetCycleCCCapacity(unsigned cycle)
{
  CycleStatRecord* c = GetCycle(cycle);
  if (!c) return kMissing;
  if (c->ccCapacityValid) return c->ccCapacity;
  EnsureRanges();
  const double threshold = m_maxCurrentRange / 1000.0;
  double sum = 0;
  for (uint32_t k : c->steps) {
    const StepStatRecord& st = m_steps[k];
    if (st.type == 1) sum += st.capacity;
    else if (st.type == 7) sum += LeaveCapacity(m_cache, st, true, m_valueScale, threshold);
  }
  c->ccCapacity = sum;
  c->ccCapacityValid = 1;
  return sum;
}

double CDataStatistics::GetCycleCCRatio(unsigned cycle)
{
  CycleStatRecord* c = GetCycle(cycle);
  if (!c) return kMissing;
  if (c->chargeCapacity == 0) return 0;
  return GetCycleCCCapacity(cycle) / c->chargeCapacity;
}

double CDataStatistics::GetCycleCCPercent(CycleStatRecord* cycle)
{
  if (!cycle || cycle->chargeCapacity == 0) return kMissing;
  const double cc = cycle->ccCapacityValid ? cycle->ccCapacity : GetCycleCCCapacity(cycle->index);
  return cc / cycle->chargeCapacity * 100.0;
}

double CDataStatistics::GetCycleCVCapacity(CycleStatRecord* cycle)
{
  if (!cycle) return kMissing;
  if (cycle->cvCapacityValid) return cycle->cvCapacity;
  EnsureRanges();
  const double threshold = m_maxVoltageRange / 1000.0;
  double sum = 0;
  for (uint32_t k : cycle->steps) {
    const StepStatRecord& st = m_steps[k];
    if (st.type == 3) sum += st.capacity;
    else if (st.type == 7) sum += LeaveCapacity(m_cache, st, false, m_valueScale, threshold);
  }
  cycle->cvCapacity = sum;
  cycle->cvCapacityValid = 1;
  return sum;
}

namespace {

// Median of a run of steps: the voltage of the last record read by a bisection over the run's
// positions on |capacity| against |half|.
double RunMedian(CDataCache* cache, uint64_t start, uint64_t end, double half)
{
  uint64_t lo = 0;
  uint64_t hi = end - start;
  double voltage = 0;
  do {
    const uint64_t m = (lo + hi) / 2;
    Probe p;
    if (!ReadProbe(cache, start + m, p)) {
      ++lo;
      continue;
    }
    voltage = p.voltage;
    if (std::fabs(p.capacity) > std::fabs(half)) hi = m;
    else lo = m;
  } while (hi > lo + 1);
  return voltage;
}

}  // namespace

double CDataStatistics::GetCycleChargeMedianVoltage(unsigned cycle)
{
  const CycleStatRecord* c = GetCycle(cycle);
  if (!c) return kMissing;
  size_t k = 0;
  while (k < c->steps.size() && !IsChargeStep(m_steps[c->steps[k]].type)) ++k;
  if (k == c->steps.size()) return 0;
  const uint64_t start = m_steps[c->steps[k]].startPos;
  uint64_t end = m_steps[c->steps[k]].endPos;
  while (k + 1 < c->steps.size() && IsChargeStep(m_steps[c->steps[k + 1]].type)) end = m_steps[c->steps[++k]].endPos;
  return RunMedian(m_cache, start, end, c->chargeCapacity * 0.5);
}

double CDataStatistics::GetCycleDischargeMedianVoltage(unsigned cycle)
{
  const CycleStatRecord* c = GetCycle(cycle);
  if (!c) return kMissing;
  size_t k = 0;
  while (k < c->steps.size() && !IsDischargeStep(m_steps[c->steps[k]].type)) ++k;
  if (k == c->steps.size()) return 0;
  const uint64_t start = m_steps[c->steps[k]].startPos;
  uint64_t end = m_steps[c->steps[k]].endPos;
  while (k + 1 < c->steps.size() && IsDischargeStep(m_steps[c->steps[k + 1]].type))
    end = m_steps[c->steps[++k]].endPos;
  return RunMedian(m_cache, start, end, c->dischargeCapacity * 0.5);
}

double CDataStatistics::GetCyclePlatformCapacity(unsigned cycle)
{
  CycleStatRecord* c = GetCycle(cycle);
  if (!c) return kMissingPlatform;
  if (c->platformValid) return c->platformCapacity;
  const StatisticsSettings s = Settings();
  if (s.platformVoltage == 0) return kMissingPlatform;
  int chosen = -1;
  int seen = 0;
  for (size_t k = 0; k < c->steps.size(); ++k) {
    if (!IsDischargeStep(m_steps[c->steps[k]].type)) continue;
    if ((s.platformKind == 0 && seen == 0) || (s.platformKind == 1 && seen == 1)) {
      chosen = static_cast<int>(c->steps[k]);
      break;
    }
    if (s.platformKind == 2) chosen = static_cast<int>(c->steps[k]);
    ++seen;
  }
  c->platformCapacity = 0;
  c->platformStepCapacity = 0;
  c->platformTime = 0;
  if (chosen >= 0)
    ComputePlatform(static_cast<unsigned>(chosen), &c->platformCapacity, &c->platformStepCapacity,
                    &c->platformTime, s.platformVoltage);
  c->platformValid = 1;
  return c->platformCapacity;
}

void CDataStatistics::ComputePlatform(unsigned step, double* platformCapacity, double* stepCapacity,
                                      uint64_t* timeUs, double platformVoltage)
{
  if (step >= m_steps.size()) return;
  const StepStatRecord& st = m_steps[step];
  if (!IsDischargeStep(st.type)) return;
  const double vp = platformVoltage * VoltageScale();
  uint64_t lo = st.startPos;
  uint64_t hi = st.endPos;
  Probe last;
  bool equal = false;
  bool lastMovedHi = false;
  bool any = false;
  do {
    const uint64_t m = (lo + hi) / 2;
    Probe p;
    if (!ReadProbe(m_cache, m, p)) {
      if (hi == 0) break;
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
    if (ReadProbe(m_cache, lastMovedHi ? lo : hi, other) &&
        std::fabs(other.voltage - vp) < std::fabs(last.voltage - vp))
      last = other;
  }
  double pc = last.capacity;
  double sc = st.capacity;
  if (m_capOverlay) {
    pc = st.precedingCapacity + last.capacity;
    sc = st.capacity + st.precedingCapacity;
  }
  if (platformCapacity) *platformCapacity = pc;
  if (stepCapacity) *stepCapacity = sc;
  if (timeUs) *timeUs = last.timeUs;
}

// --- Step figures ------------------------------------------------------------------------------

namespace {

// Median of one step: bisection on |capacity| against half of the end record's capacity; the
// closer of the final bracket's two records. Returns the voltage and the capacity found.
bool StepMedian(CDataCache* cache, const StepStatRecord& st, double& voltage, double& capacity)
{
  Probe endProbe;
  if (!ReadProbe(cache, st.endPos, endProbe)) return false;
  const double half = endProbe.capacity * 0.5;
  uint64_t lo = st.startPos;
  uint64_t hi = st.endPos;
  Probe last;
  bool lastWasHi = false;
  bool any = false;
  do {
    const uint64_t m = (lo + hi) / 2;
    Probe p;
    if (!ReadProbe(cache, m, p)) {
      ++lo;
      continue;
    }
    last = p;
    any = true;
    if (std::fabs(p.capacity) > std::fabs(half)) {
      hi = m;
      lastWasHi = true;
    } else {
      lo = m;
      lastWasHi = false;
    }
  } while (hi > lo + 1);
  if (!any) return false;
  if (hi - lo == 1) {
    Probe other;
    if (ReadProbe(cache, lastWasHi ? lo : hi, other) &&
        std::fabs(other.capacity - half) < std::fabs(last.capacity - half))
      last = other;
  }
  voltage = last.voltage;
  capacity = last.capacity;
  return true;
}

}  // namespace

double CDataStatistics::GetStepChargeMedianVoltage(unsigned step)
{
  if (step >= m_steps.size()) return 0;
  StepStatRecord& st = m_steps[step];
  if (st.chargeMedianValid) return st.chargeMedianVoltage;
  double v = 0;
  double cap = 0;
  if (IsChargeStep(st.type) && !StepMedian(m_cache, st, v, cap)) v = 0;
  st.chargeMedianVoltage = v;
  st.chargeMedianValid = 1;
  return v;
}

double CDataStatistics::GetStepDischargeMedianVoltage(unsigned step)
{
  if (step >= m_steps.size()) return 0;
  StepStatRecord& st = m_steps[step];
  if (st.dischargeMedianValid) return st.dischargeMedianVoltage;
  const bool pulse = st.type == 16 || st.type == 17;
  double v = 0;
  double cap = 0;
  if (!pulse && !IsDischargeStep(st.type)) {
    st.dischargeMedianVoltage = 0;
    st.dischargeMedianValid = 1;
    return 0;
  }
  if (!StepMedian(m_cache, st, v, cap)) v = 0;
  if (pulse && cap >= 0) {
    st.chargeMedianVoltage = v;
    st.chargeMedianValid = 1;
  } else {
    st.dischargeMedianVoltage = v;
    st.dischargeMedianValid = 1;
  }
  return v;
}

double CDataStatistics::GetStepCapacitance(unsigned step, double voltage1, double voltage2)
{
  if (step >= m_steps.size()) return 0;
  StepStatRecord& st = m_steps[step];
  if (st.capacitanceValid) return st.capacitance;
  switch (st.type) {
    case 3: case 4: case 5: case 6: case 12: case 13: case 14: case 19:
      st.capacitance = 0;
      st.capacitanceValid = 0;
      return 0;
    default:
      break;
  }
  auto done = [&](double value) {
    st.capacitance = value;
    st.capacitanceValid = 1;
    return value;
  };
  const double scale = VoltageScale();
  voltage1 *= scale;
  voltage2 *= scale;
  if (voltage1 == voltage2) return done(0);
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
      if (!ReadProbe(m_cache, m, p)) {
        ++lo;
        continue;
      }
      const bool below = p.voltage < target;
      if (charge == below) lo = m;
      else hi = m;
    } while (hi > lo + 1);
    Probe pl;
    Probe ph;
    const bool okL = ReadProbe(m_cache, lo, pl);
    const bool okH = ReadProbe(m_cache, hi, ph);
    if (!okL && !okH) return false;
    const bool takeLo = okL && (!okH || std::fabs(pl.voltage - target) <= std::fabs(ph.voltage - target));
    at = takeLo ? pl : ph;
    const uint64_t pos = takeLo ? lo : hi;
    // A crossing at the first or last record whose voltage is already past the target means
    // the step does not cross it.
    if (pos == st.startPos && (charge ? at.voltage > target : at.voltage < target)) return false;
    if (pos == st.endPos && (charge ? at.voltage < target : at.voltage > target)) return false;
    return true;
  };
  Probe a;
  Probe b;
  if (!crossing(va, a) || !crossing(vb, b)) return done(0);
  if (a.capacity >= b.capacity || a.voltage == b.voltage) return done(0);
  return done(std::fabs(b.capacity - a.capacity) / 1000.0 / std::fabs(b.voltage - a.voltage));
}
