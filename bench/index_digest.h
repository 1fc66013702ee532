// A digest of a whole step index, for the benchmarks that compare two builds of one file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "program/data/data_statistics.h"
#include "program/data/step_index.h"

namespace benchsupport {

// A digest of the whole index (each step's values and variable part, the open-circuit and
// step-end records with theirs, the cycles, the boundary positions, the events): two builds of
// the index of one file give one digest when they give the same index.
class Digest {
public:
  void Bytes(const void* data, size_t n)
  {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i)
      m_h = (m_h ^ p[i]) * 0x100000001b3ull;
  }
  template <typename... T>
  void Values(const T&... v)
  {
    static_assert((std::is_trivially_copyable_v<T> && ...));
    (Bytes(&v, sizeof v), ...);
  }
  // A variable part: its length, then its bytes.
  void Part(std::span<const uint8_t> part)
  {
    Values(part.size());
    Bytes(part.data(), part.size());
  }
  uint64_t Get() const { return m_h; }

private:
  uint64_t m_h = 0xcbf29ce484222325ull;
};

inline uint64_t IndexDigest(const StepIndex& index)
{
  Digest h;
  for (const StepStatRecord& st : index.Steps()) {
    // The values as readers read them, in an order of their own (the variable part's slot is not
    // taken: its number depends on where the arena put it, so its bytes are taken instead), then
    // the byte-wide values.
    const StepIndex::RunSums preceding = index.StepPreceding(st.index);
    h.Values(st.duration, st.startTime, st.startClock, st.endClock, preceding.capacity,
             preceding.energy);
    h.Values(st.capacity, st.energy, st.startVoltage, st.endVoltage, st.maxVoltage,
             st.startCurrent, st.endCurrent, st.chargeMedianVoltage, st.dischargeMedianVoltage);
    h.Values(st.varValues);
    h.Values(st.validity, st.index, uint32_t{st.stepNo}, st.RecordCount(), st.LostRecords(),
             st.startPos, st.endPos, st.startSeq, st.endSeq,
             index.Aux().StepMinCount(st.index));
    h.Values(st.type, static_cast<uint8_t>(st.eventClass | st.chargeMedianValid << 4 |
                                           st.dischargeMedianValid << 5));
    h.Part(index.StepVarPart(st));
  }
  for (const StepRecordList* list : {&index.OpenCircuit(), &index.StepEnds()}) {
    h.Values(list->size());
    for (const IndexRecord r : *list) {
      h.Values(r.Fixed);
      h.Part(index.VarPart(r));
    }
  }
  for (const CycleStatRecord& c : index.Cycles())
    h.Values(c.chargeCapacity, c.dischargeCapacity, c.chargeEnergy, c.dischargeEnergy, c.index,
             c.sumsValid, c.firstStep, c.lastStep, c.eventClass);
  for (const uint32_t p : index.BoundaryPositions())
    h.Values(p);
  for (const StepLogEvent& e : index.Events())
    h.Values(e.kind, e.formatCode, e.eventIndex, e.recordNo, e.logTimeUs, e.position, e.eventCode);
  return h.Get();
}

}  // namespace benchsupport
