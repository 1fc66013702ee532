/*
 * Reads values out of raw records of kinds 19, 129 and 130. The getters branch on the kind: the
 * two older kinds are read at fixed byte offsets through Raw(), kind 130 from the words of its
 * fixed part or from its variable part. A variable-part read has two steps: FindColumn turns a
 * column id into an offset and code by the layout, then a reader checks the bounds and decodes. No
 * value is cached, so Set, SetLayout and SetVarLength must describe the same record before a
 * getter runs, and the raw memory must still be alive then.
 */
#include "program/data/data_record.h"

#include <cstring>
#include <initializer_list>

namespace {

// Copies the bytes because an offset in a record need not be aligned for T. Nothing is checked
// here: the caller must know that sizeof(T) bytes are there.
template <typename T>
T Load(const uint8_t* p)
{
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

constexpr size_t kPressureSlot = 0;  // the group slot that no id fills in this build

// The start of a value of `code` at `offset`, or null when it would pass the record's variable
// part of varLength bytes (itself at most the 768-byte area).
const uint8_t* ValueAt(const uint8_t* var, uint32_t varLength, uint32_t offset, uint32_t code)
{
  const uint32_t size = VYK90::VarValueSize(code);
  // The offset is compared before the subtraction, which would otherwise wrap around. With 28
  // bytes, an 8-byte value at 24 fails because 8 > 4, while one at 16 passes.
  if (!var || code > VYK90::kVarCodeDouble || size == 0 || offset > varLength ||
      size > varLength - offset)
    return nullptr;
  return var + offset;
}

uint64_t TimePairUs(const uint8_t* p)
{
  // Widened to 64 bits before multiplying; nanoseconds below a whole microsecond are dropped. 3 s
  // and 2,500,000 ns give 3,002,500.
  return uint64_t{Load<uint32_t>(p)} * 1000000u + Load<uint32_t>(p + 4) / 1000u;
}

// A column value by the value-type codes of the data record: the shared decoder, except for the
// unsigned byte (code 0), the time pair in microseconds (5) and the unsigned 64-bit value (6),
// which the shared decoder does not read that way. A code above 8 or a value past the variable
// part gives 0.
double ReadColumn(const uint8_t* var, uint32_t varLength, uint32_t offset, uint32_t code)
{
  // The shared decoder is given no length, so this check has to come before it.
  const uint8_t* p = ValueAt(var, varLength, offset, code);
  if (!p)
    return 0.0;
  switch (code) {
    case VYK90::kVarCodeByte: return p[0];
    case VYK90::kVarCodeTimePair: return static_cast<double>(TimePairUs(p));
    case VYK90::kVarCodeInt64: return static_cast<double>(Load<uint64_t>(p));
    default: return VYK90::ReadVarValue(var, offset, code);
  }
}

// ReadRealTime handles 64-bit counts and time pairs that fit by itself, so from there these codes
// arrive only when the value does not fit or there is no variable part, and give 0.
int64_t ReadColumnInt64(const uint8_t* var, uint32_t varLength, uint32_t offset, uint32_t code)
{
  const uint8_t* p = ValueAt(var, varLength, offset, code);
  if (!p)
    return 0;
  switch (code) {
    case VYK90::kVarCodeByte: return p[0];
    case VYK90::kVarCodeTimePair: return static_cast<int64_t>(TimePairUs(p));
    default: return VYK90::ReadVarValueInt64(var, offset, code);
  }
}

// All four fields must be zero, since offset 0 alone is a legitimate place for a value.
bool SubRecordEmpty(const VYK90::VarInfo& v)
{
  return v.varId == 0 && v.code == 0 && v.kind == 0 && v.offset == 0;
}

// Where a layout puts a column: the last auxiliary sub-record that names it (each group's slots
// looked at in slotOrder), else the first plain column that does.
CDataRecord::ColumnAt FindColumn(const VYK90::VarInfoTable* layout, uint32_t columnId,
                                 std::initializer_list<size_t> slotOrder)
{
  CDataRecord::ColumnAt at;
  if (!layout)
    return at;
  for (const VYK90::VarInfoEntry& e : layout->columns) {
    if (e.varId == columnId) {
      at = {e.info.offset, e.info.code, true};
      break;
    }
  }
  // There is no break here, so a later match replaces an earlier one, the plain column included.
  // If a column at 24 and a voltage slot at 28 share an id, the result is 28, and the reader does
  // not fall back to 24 when 28 lies past the end.
  for (const VYK90::AuxVarGroup& g : layout->groups) {
    for (const size_t slot : slotOrder) {
      const VYK90::VarInfo& v = g.slots[slot];
      // Without the emptiness test, a search for id 0 would match unused slots.
      if (v.varId == columnId && !SubRecordEmpty(v))
        at = {v.offset, v.code, true};
    }
  }
  return at;
}

}  // namespace

CDataRecord::CDataRecord() = default;
CDataRecord::~CDataRecord() = default;

// Chosen by kind and not by which pointer is set, because Set leaves the pointers of the other
// kinds as they were.
const uint8_t* CDataRecord::Raw() const
{
  if (m_kind == kKind9021)
    return m_raw129;
  if (m_kind == kKind9011)
    return m_raw19;
  return nullptr;
}

const uint8_t* CDataRecord::VarPart() const
{
  return (m_kind == kKind9022 && m_raw130) ? m_raw130->VarData : nullptr;
}

double CDataRecord::GetFieldValue(uint32_t columnId) const
{
  const uint8_t* var = (m_raw130 ? m_raw130->VarData : nullptr);
  if (!var || !m_layout)
    return 0.0;
  return ReadField(FieldColumn(m_layout, columnId), var, VarLength());
}

// The slot order matters only when one group names the id twice: the last slot listed wins, here
// the pressure.
CDataRecord::ColumnAt CDataRecord::FieldColumn(const VYK90::VarInfoTable* layout, uint32_t columnId)
{
  // Auxiliary values are read by their own type code (a pressure is an unsigned 32-bit value).
  return FindColumn(
      layout, columnId,
      {VYK90::AuxVarGroup::kVoltageSlot, VYK90::AuxVarGroup::kTemperatureSlot, kPressureSlot});
}

double CDataRecord::ReadFieldOfAnyCode(const ColumnAt& at, const uint8_t* var, uint32_t varLength)
{
  return at.found && var ? ReadColumn(var, varLength, at.offset, at.code) : 0.0;
}

double CDataRecord::ReadColumnValue(const uint8_t* var, uint32_t varLength, uint32_t offset,
                                    uint32_t code)
{
  return ReadColumn(var, varLength, offset, code);
}

int64_t CDataRecord::GetVarInt64() const
{
  const uint8_t* var = (m_raw130 ? m_raw130->VarData : nullptr);
  if (!var || !m_layout)
    return 0;
  return ReadRealTime(RealTimeColumn(m_layout), var, VarLength());
}

// The order is the reverse of FieldColumn's, so the voltage slot wins within a group.
CDataRecord::ColumnAt CDataRecord::RealTimeColumn(const VYK90::VarInfoTable* layout)
{
  // Each group's slots in their order.
  return FindColumn(
      layout, kRealTimeColumn,
      {kPressureSlot, VYK90::AuxVarGroup::kTemperatureSlot, VYK90::AuxVarGroup::kVoltageSlot});
}

int64_t CDataRecord::ReadRealTimeOfAnyCode(const ColumnAt& at, const uint8_t* var,
                                           uint32_t varLength)
{
  return at.found ? ReadColumnInt64(var, varLength, at.offset, at.code) : 0;
}

void CDataRecord::CopyKind130Fields(VYK90::st_NEWDFDATA_9022& target) const
{
  // Clearing comes first so that a record of another kind leaves an empty target, not old values.
  // The variable part is shared by pointer and must outlive the target's use of it.
  target.Clear();
  if (m_kind == kKind9022 && m_raw130) {
    target.Fixed = m_raw130->Fixed;
    target.VarData = m_raw130->VarData;
  }
}

int16_t CDataRecord::GetKind() const
{
  return m_kind;
}

uint8_t CDataRecord::GetRecordType() const
{
  if (m_kind == kKind9022)
    return m_raw130 ? m_raw130->Fixed.Kind : 0;
  const uint8_t* r = Raw();
  return r ? r[0] : 0;
}

uint32_t CDataRecord::GetRecordId() const
{
  if (m_kind == kKind9022)
    return m_raw130 ? m_raw130->Fixed.DataSN : 0;
  const uint8_t* r = Raw();
  if (!r)
    return 0;
  // Raw() is non-null only for kinds 19 and 129, so "not 19" means 129 here and in the getters
  // below.
  return Load<uint32_t>(r + (m_kind == kKind9011 ? 12 : 8));
}

// Judges the kind alone: a record set with a null pointer is still valid, and its getters give 0.
bool CDataRecord::IsValid() const
{
  return m_kind == kKind9011 || m_kind == kKind9021 || m_kind == kKind9022;
}

int CDataRecord::GetStepId() const
{
  if (m_kind == kKind9022)
    return m_raw130 ? m_raw130->Fixed.StepID : 0;
  const uint8_t* r = Raw();
  return r ? r[m_kind == kKind9011 ? 20 : 2] : 0;
}

uint8_t CDataRecord::GetStepType() const
{
  if (m_kind == kKind9022)
    return m_raw130 ? m_raw130->Fixed.StepType : 0;
  const uint8_t* r = Raw();
  return r ? r[m_kind == kKind9011 ? 21 : 3] : 0;
}

uint32_t CDataRecord::GetDfSerial() const
{
  return GetRecordId();
}

uint64_t CDataRecord::GetTestTimeUs() const
{
  // In 32 bits the product would overflow after 4294 seconds. 10 s and 5,000,000 ns give
  // 10,005,000.
  return uint64_t{GetTimeSec()} * 1000000u + GetTimeNsec() / 1000u;
}

uint32_t CDataRecord::GetTimeSec() const
{
  return (m_kind == kKind9022 && m_raw130) ? m_raw130->Fixed.Words[0] : 0;
}

uint32_t CDataRecord::GetTimeNsec() const
{
  return (m_kind == kKind9022 && m_raw130) ? m_raw130->Fixed.Words[1] : 0;
}

namespace {
// Reinterprets the bits of the word; a cast would convert its integer value instead.
float WordAsFloat(uint32_t w)
{
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}
}  // namespace

double CDataRecord::GetVoltage() const
{
  if (m_kind == kKind9022)
    return m_raw130 ? WordAsFloat(m_raw130->Fixed.Words[3]) : 0.0;
  const uint8_t* r = Raw();
  // Kind 19 stores the voltage before the current (36, 40); kind 129 stores it after (24, 20), as
  // do the words of kind 130.
  return r ? Load<float>(r + (m_kind == kKind9011 ? 36 : 24)) : 0.0;
}

double CDataRecord::GetCurrent() const
{
  if (m_kind == kKind9022)
    return m_raw130 ? WordAsFloat(m_raw130->Fixed.Words[2]) : 0.0;
  const uint8_t* r = Raw();
  return r ? Load<float>(r + (m_kind == kKind9011 ? 40 : 20)) : 0.0;
}

double CDataRecord::GetAcResistance() const
{
  // The kind is tested first because a kind-130 pointer survives a Set to another kind; the older
  // kinds give 0 here.
  return m_kind == kKind9022 ? GetFieldValue(kAcResistanceColumn) : 0.0;
}

double CDataRecord::GetDcResistance() const
{
  return m_kind == kKind9022 ? GetFieldValue(kDcResistanceColumn) : 0.0;
}

double CDataRecord::GetTemperature() const
{
  return m_kind == kKind9022 ? GetFieldValue(kTemperatureColumn) : 0.0;
}

double CDataRecord::GetCapacity() const
{
  if (m_kind == kKind9022)
    return m_raw130 ? WordAsFloat(m_raw130->Fixed.Words[4]) : 0.0;
  if (m_kind == kKind9011 && m_raw19)
    return static_cast<double>(Load<float>(m_raw19 + 52)) - Load<float>(m_raw19 + 60);
  return 0.0;
}

double CDataRecord::GetEnergy() const
{
  return (m_kind == kKind9022 && m_raw130) ? WordAsFloat(m_raw130->Fixed.Words[5]) : 0.0;
}

int64_t CDataRecord::GetRealTime() const
{
  if (m_kind == kKind9022)
    return GetVarInt64();
  if (m_kind == kKind9011 && m_raw19)
    return static_cast<int64_t>(Load<uint64_t>(m_raw19 + 68));
  return 0;
}

double CDataRecord::AuxValue(int n, size_t slot) const
{
  const uint8_t* var = VarPart();
  if (m_kind != kKind9022 || !m_layout || !var || n < 0 ||
      static_cast<size_t>(n) >= m_layout->groups.size())
    return 0.0;
  // Channel n is the layout's n-th auxiliary entry, whatever channel number the tester gave it:
  // the views number their auxiliary columns by entry.
  const VYK90::VarInfo& v = m_layout->groups[static_cast<size_t>(n)].slots[slot];
  // ValueAt serves only as the bounds check. An empty slot has to be refused separately: its zero
  // offset and code would otherwise pass as a byte at the start of the variable part.
  if (SubRecordEmpty(v) || !ValueAt(var, VarLength(), v.offset, v.code))
    return 0.0;
  return VYK90::VarInfo::ReadValue(var, v.offset, v.code);
}

double CDataRecord::GetAuxVoltage(int n) const
{
  return AuxValue(n, VYK90::AuxVarGroup::kVoltageSlot);
}
double CDataRecord::GetAuxTemperature(int n) const
{
  return AuxValue(n, VYK90::AuxVarGroup::kTemperatureSlot);
}
double CDataRecord::GetAuxPressure(int n) const
{
  return AuxValue(n, kPressureSlot);
}

bool CDataRecord::CopyVarPart(void* out, uint32_t length) const
{
  const uint8_t* var = VarPart();
  // The limit is the whole area and not VarLength(), so a caller wanting only the file's bytes
  // must pass that length itself.
  if (!out || !var || length > VYK90::kVarPartSize)
    return false;
  std::memcpy(out, var, length);
  return true;
}

uint8_t CDataRecord::GetAuxChannelNo() const
{
  return (m_kind == kKind9011 && m_raw19) ? m_raw19[5] : 0;
}

void CDataRecord::CopyTo(CDataRecord& target) const
{
  // A copy's raw pointer can point into its own work area, and memcpy must not be given
  // overlapping buffers.
  if (&target == this)
    return;
  target.m_kind = m_kind;
  target.m_auxCount = m_auxCount;
  target.m_varLength = m_varLength;
  if (m_kind == kKind9022) {
    target.m_raw130 = m_raw130;
  } else if (m_kind == kKind9021 && m_raw129) {
    std::memcpy(target.m_work, m_raw129, kSize9021);
    // Pointing at the target's own bytes frees it from the source, so the adapter may move on. A
    // kind-130 target stays tied to the source's raw record.
    target.m_raw129 = target.m_work;
  } else if (m_kind == kKind9011 && m_raw19) {
    std::memcpy(target.m_work, m_raw19, kSize9011);
    target.m_raw19 = target.m_work;
  }
}
