// Helpers shared by the index's build and its queries: raw access to a record of the index's
// cache and a record copied out of the reader's buffer. Not for use outside the index.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>

#include "records/data_record.h"
#include "records/var_info.h"
#include "language/type_names.h"
#include "program/data/chl_pos.h"
#include "program/data/data_record.h"
#include "program/data/record_file.h"
#include "program/data/step_index.h"

namespace stats_detail {

// Values of a version-9022 record's fixed part, read from its bytes.
inline uint32_t FixedU32(const uint8_t* rec, size_t offset)
{
  uint32_t v;
  std::memcpy(&v, rec + offset, 4);
  return v;
}
inline float FixedF32(const uint8_t* rec, size_t offset)
{
  float v;
  std::memcpy(&v, rec + offset, 4);
  return v;
}
inline uint32_t FixedSeq(const uint8_t* rec)
{
  return FixedU32(rec, 8);
}
inline uint8_t FixedStepNo(const uint8_t* rec)
{
  return rec[2];
}
inline uint8_t FixedStepType(const uint8_t* rec)
{
  return rec[3];
}
inline uint32_t FixedValidity(const uint8_t* rec)
{
  return FixedU32(rec, 4);
}
inline uint64_t FixedTimeUs(const uint8_t* rec)
{
  return uint64_t{FixedU32(rec, 12)} * 1000000u + FixedU32(rec, 16) / 1000u;
}
inline double FixedCurrent(const uint8_t* rec)
{
  return FixedF32(rec, 20);
}
inline constexpr size_t kVoltageOffset = 24;
inline double FixedVoltage(const uint8_t* rec)
{
  return FixedF32(rec, kVoltageOffset);
}
inline double FixedCapacity(const uint8_t* rec)
{
  return FixedF32(rec, 28);
}
inline double FixedEnergy(const uint8_t* rec)
{
  return FixedF32(rec, 32);
}
inline uint64_t EntryTimeUs(const VYK90::DfFixed9022& f)
{
  return uint64_t{f.Words[0]} * 1000000u + f.Words[1] / 1000u;
}
inline double EntryF32(const VYK90::DfFixed9022& f, size_t word)
{
  float v;
  std::memcpy(&v, &f.Words[word], 4);
  return v;
}
// The real-time clock of an open-circuit or step-end record whose variable part the arena holds,
// read at `rtc` (CDataRecord::RealTimeColumn of the file's layout) in a variable part of the
// file's varLength bytes (at most 768); the value a record assembled from the entry reads.
// (The common case inline: the column lies within the stored bytes; the step build reads one an
// entry.)
int64_t EntryRtcTimePadded(std::span<const uint8_t> var, uint32_t stored,
                           const CDataRecord::ColumnAt& rtc, uint32_t varLength);
// EntryRtcTime of an entry whose stored variable part is `var` (the arena's Span of its slot).
inline int64_t EntryRtcTimeOf(std::span<const uint8_t> var, const CDataRecord::ColumnAt& rtc,
                              uint32_t varLength)
{
  if (!rtc.found)
    return 0;
  // An assembled record holds the stored bytes of a variable length of 1 to 768 (none of
  // another), zeros after them, and reads no further than varLength.
  const uint32_t stored = varLength >= 1 && varLength <= VYK90::kVarPartSize
                              ? static_cast<uint32_t>(std::min<size_t>(varLength, var.size()))
                              : 0;
  const uint32_t size = VYK90::VarValueSize(rtc.code);
  if (size > 0 && rtc.offset <= stored && size <= stored - rtc.offset)
    return CDataRecord::ReadRealTime(rtc, var.data(), stored);
  return EntryRtcTimePadded(var, stored, rtc, varLength);
}
inline int64_t EntryRtcTime(const IndexRecord& entry, const VarPartArena& arena,
                            const CDataRecord::ColumnAt& rtc, uint32_t varLength)
{
  return rtc.found ? EntryRtcTimeOf(arena.Span(entry), rtc, varLength) : 0;
}

// The values a search reads from one record.
struct Probe {
  double voltage = 0;
  double current = 0;
  double capacity = 0;
  uint64_t timeUs = 0;
};

// Median of one step between its first and last position: bisection on |capacity| against half
// of the last record's capacity; the closer of the final bracket's two records. read(pos, probe)
// gives a record's values (false when there is none). Returns the voltage and the capacity found.
template <typename Read>
bool StepMedian(Read&& read, uint64_t startPos, uint64_t endPos, double& voltage, double& capacity)
{
  Probe endProbe;
  if (!read(endPos, endProbe))
    return false;
  const double half = endProbe.capacity * 0.5;
  uint64_t lo = startPos;
  uint64_t hi = endPos;
  Probe last;
  bool lastWasHi = false;
  bool any = false;
  do {
    const uint64_t m = (lo + hi) / 2;
    Probe p;
    if (!read(m, p)) {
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
  if (!any)
    return false;
  if (hi - lo == 1) {
    Probe other;
    if (read(lastWasHi ? lo : hi, other) &&
        std::fabs(other.capacity - half) < std::fabs(last.capacity - half))
      last = other;
  }
  voltage = last.voltage;
  capacity = last.capacity;
  return true;
}

// Position of the record with sequence number seq through the cursor; hint = records known
// missing before it, lostCount = the file's lost-record count. Lines of a failed search go to
// the log.
bool SeekSequence(RecordCursor& cursor, unsigned seq, unsigned hint, uint64_t lostCount,
                  unsigned* pos);

// The classes of every step type by IsChargeStep and IsDischargeStep (bit 0 charge, bit 1
// discharge), made of them once, so that the build and the cycle division, which ask for every
// step, look them up without a call (a call each took a few hundredths of a large build).
inline const std::array<uint8_t, 256> kStepTypeClasses = [] {
  std::array<uint8_t, 256> classes{};
  for (uint32_t t = 0; t < classes.size(); ++t)
    classes[t] = static_cast<uint8_t>((IsChargeStep(t) ? 1 : 0) | (IsDischargeStep(t) ? 2 : 0));
  return classes;
}();
inline uint8_t StepTypeClassBits(uint8_t type)
{
  return kStepTypeClasses[type];
}
// IsChargeStep and IsDischargeStep of a step's type code.
inline bool ChargeType(uint8_t type)
{
  return (StepTypeClassBits(type) & 1) != 0;
}
inline bool DischargeType(uint8_t type)
{
  return (StepTypeClassBits(type) & 2) != 0;
}

// Whether a step of this type has a median voltage (charge, discharge and pulse types).
inline bool HasMedian(uint8_t type)
{
  return StepTypeClassBits(type) != 0 || type == 16 || type == 17;
}

// The charge and discharge median voltages of a built step: charge types give the charge median,
// discharge types the discharge median, pulse types (16, 17) the charge median when the capacity
// found is 0 or above and the discharge median otherwise; other types give 0.
template <typename Read>
void ComputeStepMedians(StepStatRecord& st, Read&& read)
{
  st.chargeMedianVoltage = 0;
  st.dischargeMedianVoltage = 0;
  st.chargeMedianValid = 1;
  st.dischargeMedianValid = 0;
  double v = 0;
  double cap = 0;
  if (ChargeType(st.type)) {
    if (!StepMedian(read, st.startPos, st.endPos, v, cap))
      v = 0;
    st.chargeMedianVoltage = v;
  }
  const bool pulse = st.type == 16 || st.type == 17;
  if (!pulse && !DischargeType(st.type)) {
    st.dischargeMedianValid = 1;
    return;
  }
  v = 0;
  cap = 0;
  if (!StepMedian(read, st.startPos, st.endPos, v, cap))
    v = 0;
  if (pulse && cap >= 0) {
    st.chargeMedianVoltage = v;
  } else {
    st.dischargeMedianVoltage = v;
    st.dischargeMedianValid = 1;
  }
}

// A version-9022 record copied out of the reader's buffer, with its own variable part, read
// through a CDataRecord.
class RecordCopy {
public:
  RecordCopy() = default;
  RecordCopy(const RecordCopy&) = delete;
  RecordCopy& operator=(const RecordCopy&) = delete;

  // The record's `length` bytes (fixed and variable part).
  void Assign(const uint8_t* bytes, uint32_t length, const VYK90::VarInfoTable* layout,
              int32_t auxCount);
  const CDataRecord& Rec() const { return m_record; }
  const VYK90::st_NEWDFDATA_9022& Raw() const { return m_raw; }
  const uint8_t* Var() const { return m_var; }

private:
  VYK90::st_NEWDFDATA_9022 m_raw;
  uint8_t m_var[VYK90::ChlPos::kVarBufferSize] = {};
  uint32_t m_varLength = VYK90::ChlPos::kVarBufferSize;
  CDataRecord m_record;
};

}  // namespace stats_detail
