#include "program/data/step_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "language/type_names.h"
#include "platform/base/large_pages.h"
#include "program/data/data_statistics_internal.h"

namespace stats_detail {

bool HasMedian(uint8_t type)
{
  return IsChargeStep(type) || IsDischargeStep(type) || type == 16 || type == 17;
}

}  // namespace stats_detail

namespace {

// Adds a step's capacity and energy to the charge or discharge sums of its cycle.
void AddToSums(CycleStatRecord& c, const StepStatRecord& st)
{
  bool charge = false;
  bool discharge = false;
  if (st.type == 16 || st.type == 17) {
    charge = st.capacity > 0;
    discharge = !charge;
  } else if (IsChargeStep(st.type)) {
    charge = true;
  } else if (IsDischargeStep(st.type)) {
    discharge = true;
  }
  if (charge) {
    c.chargeCapacity += st.capacity;
    c.chargeEnergy += st.energy;
  } else if (discharge) {
    c.dischargeCapacity += st.capacity;
    c.dischargeEnergy += st.energy;
  }
}

}  // namespace

std::vector<CycleStatRecord> DivideCycles(const std::vector<StepStatRecord>& steps, int mode,
                                          unsigned firstStep, unsigned stepsPerCycle)
{
  std::vector<CycleStatRecord> cycles;
  if (steps.empty() || (mode != 1 && mode != 2 && mode != 3 && mode != 5))
    return cycles;
  const size_t n = steps.size();
  const size_t start = firstStep < n ? firstStep : 0;
  const size_t per = stepsPerCycle == 0 ? 1 : stepsPerCycle;

  // The steps that open a cycle are found first, so that the cycles and their step lists are
  // made at their final size.
  std::vector<uint32_t> opening;
  int state = 0;
  bool firstFlag = true;
  for (size_t i = 0; i < n; ++i) {
    const StepStatRecord& st = steps[i];
    bool opens = i == 0;
    switch (mode) {
      case 1:
        if (i > 0 && st.stepNo <= steps[i - 1].stepNo)
          opens = true;
        break;
      case 2:
        if (i == 0 || st.type != steps[i - 1].type) {
          if (IsChargeStep(st.type)) {
            if (state == 2)
              opens = true;
            state = 1;
          } else if (IsDischargeStep(st.type)) {
            if (state == 1 || firstFlag) {
              state = 2;
              firstFlag = false;
            }
          }
        }
        break;
      case 3:
        if (i == 0 || st.type != steps[i - 1].type) {
          if (IsDischargeStep(st.type)) {
            if (state == 2)
              opens = true;
            state = 1;
          }
          if (st.endCurrent != 0 && (state == 1 || firstFlag)) {
            state = 2;
            firstFlag = false;
          }
        }
        break;
      case 5:
        if (i == start || (i > start && (i - start) % per == 0))
          opens = true;
        break;
    }
    if (opens)
      opening.push_back(static_cast<uint32_t>(i));
  }

  platform::ReserveLarge(cycles, opening.size());
  for (size_t k = 0; k < opening.size(); ++k) {
    CycleStatRecord c;
    c.index = static_cast<uint32_t>(k);
    c.firstStep = opening[k];
    c.lastStep = static_cast<uint32_t>(k + 1 < opening.size() ? opening[k + 1] - 1 : n - 1);
    c.steps = CycleSteps(c.firstStep, c.lastStep - c.firstStep + 1);
    for (uint32_t i = c.firstStep; i <= c.lastStep; ++i) {
      c.eventClass = std::max(c.eventClass, steps[i].eventClass);
      AddToSums(c, steps[i]);
    }
    c.sumsValid = 1;
    cycles.push_back(std::move(c));
  }
  return cycles;
}

StepIndex::StepIndex(StepIndexData data) : m_d(std::move(data)) {}

StepIndex::LazyCycle& StepIndex::LazyOf(unsigned cycle) const
{
  if (m_lazyCycles.empty())
    m_lazyCycles.resize(m_d.cycles.size());
  return m_lazyCycles[cycle];
}

namespace {

// Direction of a step type: 1 charge, 2 discharge, 0 neither.
uint8_t RunDirection(uint8_t type)
{
  if (IsChargeStep(type))
    return 1;
  if (IsDischargeStep(type))
    return 2;
  return 0;
}

}  // namespace

void StepIndex::EnsureRunSums() const
{
  std::call_once(m_runsOnce, [this] { BuildRunSums(); });
}

void StepIndex::BuildRunSums() const
{
  platform::ReserveLarge(m_runs, m_d.steps.size());
  m_runs.resize(m_d.steps.size());
  m_nearest.resize(m_d.steps.size());
  RunEntry acc;
  uint8_t nearest = 0;
  for (size_t i = 0; i < m_d.steps.size(); ++i) {
    m_runs[i] = acc;
    m_nearest[i] = nearest;
    const StepStatRecord& st = m_d.steps[i];
    const uint8_t d = RunDirection(st.type);
    // A discharge step ends the charge run (index 0), a charge step the discharge run (1).
    for (int r = 0; r < 2; ++r) {
      if (d == 2 - r) {
        acc.run[r] = RunSums{};
      } else {
        acc.run[r].capacity += st.capacity;
        acc.run[r].energy += st.energy;
      }
    }
    acc.all.capacity += st.capacity;
    acc.all.energy += st.energy;
    if (d != 0)
      nearest = d;
  }
  m_allSteps = acc.all;
}

uint32_t StepIndex::FindStepByLastRecordId(uint32_t recordId) const
{
  const auto it =
      std::partition_point(m_d.steps.begin(), m_d.steps.end(),
                           [recordId](const StepStatRecord& s) { return s.endSeq < recordId; });
  return it == m_d.steps.end() ? kNone : static_cast<uint32_t>(it - m_d.steps.begin());
}

StepIndex::RunSums StepIndex::PrecedingRunSums(uint32_t step, uint8_t recordType) const
{
  EnsureRunSums();
  if (step >= m_runs.size())
    return RunSums{};
  const RunEntry& e = m_runs[step];
  uint8_t d = RunDirection(recordType);
  if (d == 0)
    d = m_nearest[step];
  // Before any charge or discharge step both runs hold every step before `step`.
  return e.run[d == 2 ? 1 : 0];
}

StepIndex::RunSums StepIndex::PrecedingSums(uint32_t step) const
{
  EnsureRunSums();
  return step < m_runs.size() ? m_runs[step].all : m_allSteps;
}

VYK90::ChlPos StepIndex::ToChlPos(const IndexRecord& r) const
{
  VYK90::ChlPos p;
  p.Fixed = r.Fixed;
  p.VarBuffer = std::shared_ptr<uint8_t[]>(new uint8_t[VYK90::ChlPos::kVarBufferSize]());
  const std::span<const uint8_t> var = VarPart(r);
  if (!var.empty())
    std::memcpy(p.VarBuffer.get(), var.data(), var.size());
  return p;
}

std::span<const StepLogEvent> StepIndex::StepEvents(uint32_t step) const
{
  const std::vector<uint32_t>& ends = m_d.stepEventEnds;
  if (step >= ends.size())
    return {};
  const uint32_t begin = step == 0 ? 0 : ends[step - 1];
  const uint32_t end = std::min<size_t>(ends[step], m_d.events.size());
  if (begin >= end)
    return {};
  return {m_d.events.data() + begin, end - begin};
}

namespace {

// The float of a step value kept whole in the index.
constexpr float kWideMark = std::numeric_limits<float>::quiet_NaN();

size_t WideSlot(uint32_t step, StepVar which)
{
  return size_t{step} * kStepVarKinds + static_cast<size_t>(which);
}

}  // namespace

void SetStepValue(StepIndexData& data, StepStatRecord& step, StepVar which, double value,
                  std::mutex* wideLock)
{
  const float narrow = static_cast<float>(value);
  float& kept = step.varValues[static_cast<size_t>(which)].m_value;
  if (!std::isnan(value) && static_cast<double>(narrow) == value) {
    kept = narrow;
    return;
  }
  kept = kWideMark;
  std::unique_lock<std::mutex> hold;
  if (wideLock)
    hold = std::unique_lock<std::mutex>(*wideLock);
  const size_t at = WideSlot(step.index, which);
  std::vector<double>& wide = data.stepWideValues;
  if (wide.size() <= at)
    wide.resize(std::max(at + kStepVarKinds, wide.size() * 2));
  wide[at] = value;
}

double StepIndex::StepValue(const StepStatRecord& s, StepVar which) const
{
  const float kept = s.varValues[static_cast<size_t>(which)].m_value;
  if (!std::isnan(kept))
    return kept;
  const size_t at = WideSlot(s.index, which);
  return at < m_d.stepWideValues.size() ? m_d.stepWideValues[at] : kept;
}

std::span<const double> StepIndex::StepAuxValues(uint32_t step, StepAux which) const
{
  const size_t n = m_d.auxCount;
  const size_t at = (size_t{step} * kStepAuxKinds + static_cast<size_t>(which)) * n;
  if (n == 0 || at + n > m_d.stepAux.size())
    return {};
  return {m_d.stepAux.data() + at, n};
}

size_t StepIndex::MemoryBytes() const
{
  size_t n = sizeof *this;
  n += m_d.steps.capacity() * sizeof(StepStatRecord);
  n += m_d.stepEventEnds.capacity() * sizeof(uint32_t);
  n += m_d.stepAux.capacity() * sizeof(double);
  n += m_d.stepWideValues.capacity() * sizeof(double);
  n += m_d.cycles.capacity() * sizeof(CycleStatRecord);
  n += (m_d.openCircuit.capacity() + m_d.stepEnds.capacity()) * sizeof(IndexRecord);
  n += m_d.boundaryPositions.Capacity();
  n += m_d.stepBoundaries.capacity() * sizeof(StepBoundary);
  n += m_d.events.capacity() * sizeof(StepLogEvent);
  n += m_lazyCycles.capacity() * sizeof(LazyCycle);
  n += m_runs.capacity() * sizeof(RunEntry) + m_nearest.capacity();
  n += m_d.arena.Capacity();
  return n;
}
