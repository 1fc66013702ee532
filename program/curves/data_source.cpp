/*
 * Turns a record and a curve key into the number that is plotted. GetValue answers the keys of the
 * record's fixed figures itself, sends auxiliary extremes and means to AuxAggregate, and looks up
 * the rest as columns in the file's layout. GetValueFromRaw does the same for a bare raw record,
 * but gives 0 for several keys. Both paths rest on the scale, layout, variable length and
 * auxiliary count, which come from a file snapshot or from SetFileLayout and must be in place
 * before a record is bound. The viewer settings travel as one packed word.
 */
#include "program/curves/data_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "records/var_value.h"
#include "program/curves/cycle_column_value.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/qdr_file.h"
#include "program/settings/ketrin_parameter.h"
#include "program/settings/unit_scheme.h"

namespace {

namespace cc = curve_columns;

// Bits of the packed settings word.
constexpr uint32_t kAbsCapacityBit = 1u << 0;
constexpr uint32_t kAbsEnergyBit = 1u << 1;
constexpr uint32_t kAmpereBit = 1u << 2;
constexpr uint32_t kVoltBit = 1u << 3;
constexpr uint32_t kWattHourBit = 1u << 4;
constexpr uint32_t kCapOverlayBit = 1u << 5;

// Float columns of capacity and energy, and the ones stored per second.
constexpr uint32_t kAbsCapacityIds[] = {0x0170002C, 0x0170002E, 0x0170002F, 0x01700031};
constexpr uint32_t kAbsEnergyIds[] = {0x01700032, 0x01700034};
// The range includes both ends. Float columns inside it are divided by 3600, while 0x0170002C and
// 0x0170002E lie below it and are only made absolute.
constexpr uint32_t kFirstPerSecondId = 0x0170002F;
constexpr uint32_t kLastPerSecondId = 0x01700034;

// The aggregates start from these bounds.
constexpr double kAggregateLow = -10000000.0;
// The low starts high and the high starts low, so that the first ordinary value replaces both.
// With no value added the spread would be -20000000, which is why the callers return 0 before
// asking for a result.
constexpr double kAggregateHigh = 10000000.0;
constexpr double kUnitStep = 1000.0;

// The auxiliary group slot of the pressure sub-record.
constexpr size_t kPressureSlot = 0;

bool Contains(const uint32_t* first, const uint32_t* last, uint32_t id)
{
  return std::find(first, last, id) != last;
}

// A type not listed here makes the aggregates read temperatures.
bool IsVoltageAggregate(uint32_t type)
{
  return type == kCurveAuxVoltageSpread || type == kCurveAuxVoltageLowest ||
         type == kCurveAuxVoltageHighest;
}

// Running extremes and sum of the auxiliary values of one record.
struct Aggregate {
  double high = kAggregateLow;
  double low = kAggregateHigh;
  double sum = 0.0;
  int32_t count = 0;

  void Add(double v)
  {
    high = std::max(high, v);
    low = std::min(low, v);
    sum += v;
    ++count;
  }
  // The channel count matters only for the mean. For 3.1, 3.4 and 3.7 the spread is 0.6, and the
  // mean over 3 channels is 3.4.
  double Result(uint32_t type, int32_t channels) const
  {
    switch (type) {
      case kCurveAuxVoltageSpread:
      case kCurveAuxTemperatureSpread: return high - low;
      case kCurveAuxVoltageLowest:
      case kCurveAuxTemperatureLowest: return low;
      case kCurveAuxVoltageHighest:
      case kCurveAuxTemperatureHighest: return high;
      default: return channels > 0 ? sum / channels : 0.0;
    }
  }
};

}  // namespace

// Each setting takes one bit, so ampere and wattHour together give 4 + 16 = 20. Unpack reads the
// same bits, and a new setting has to be added to both.
uint32_t CurveValueSettings::Pack() const
{
  return (absCapacity ? kAbsCapacityBit : 0u) | (absEnergy ? kAbsEnergyBit : 0u) |
         (ampere ? kAmpereBit : 0u) | (volt ? kVoltBit : 0u) | (wattHour ? kWattHourBit : 0u) |
         (capOverlay ? kCapOverlayBit : 0u);
}

CurveValueSettings CurveValueSettings::Unpack(uint32_t word)
{
  CurveValueSettings s;
  s.absCapacity = (word & kAbsCapacityBit) != 0;
  s.absEnergy = (word & kAbsEnergyBit) != 0;
  s.ampere = (word & kAmpereBit) != 0;
  s.volt = (word & kVoltBit) != 0;
  s.wattHour = (word & kWattHourBit) != 0;
  s.capOverlay = (word & kCapOverlayBit) != 0;
  return s;
}

CurveValueSettings CurveValueSettingsOf(CKetrinParameter& parameters, const CUnitScheme& units)
{
  // A unit index other than 1 leaves its flag off, which selects the smaller unit.
  CurveValueSettings s;
  s.absCapacity = parameters.m_bABSCapacity;
  s.absEnergy = parameters.m_bABSEnergy;
  s.ampere = units.m_nUnitA == 1;
  s.volt = units.m_nUnitV == 1;
  s.wattHour = units.m_nUnitE == 1;
  s.capOverlay = parameters.GetCapOverlay() != 0;
  return s;
}

// Collects what a source needs from the statistics and from the open file. The two halves are
// independent: without a reader the snapshot still carries the scale, index and auxiliary count,
// and without statistics these keep their defaults.
SourceFileSnapshot TakeSourceFileSnapshot(CDataCache* cache, CDataStatistics* statistics)
{
  SourceFileSnapshot file;
  if (statistics) {
    file.scale = statistics->GetValueScale();
    file.index = statistics->Index();
    file.auxCount = statistics->GetAuxChannelCount();
  }
  CDataAdapter* adapter = cache ? cache->Adapter() : nullptr;
  IQdrFile* reader = adapter ? adapter->GetQdrFile() : nullptr;
  if (!reader)
    return file;
  file.format = adapter->GetFormatCode();
  file.records = cache->GetRecordFile();
  const VYK90::VarInfoTable* table = nullptr;
  // The table is copied, so the snapshot does not depend on the reader's own table afterwards.
  if (reader->GetVarInfo(table) && table)
    file.layout = *table;
  const uint32_t length = reader->GetRecordLength();
  // The comparison comes before the unsigned subtraction, which would wrap for a record shorter
  // than the fixed part. A 40-byte record with 36 fixed bytes leaves 4.
  file.varLength = length > VYK90::st_NEWDFDATA_9022::kFixedSize
                       ? length - VYK90::st_NEWDFDATA_9022::kFixedSize
                       : 0;
  file.deviceId = DeviceNumberOf(cache);
  return file;
}

// Builds a source from the snapshot alone, with no cache or statistics behind it. The settings
// start from the defaults of CurveValueSettings.
CDataSource::CDataSource(uint32_t xKey, uint32_t yKey, const SourceFileSnapshot& file,
                         int32_t kind)
    : m_kind(kind),
      m_xKey(xKey),
      m_yKey(yKey),
      m_cache(nullptr),
      m_statistics(nullptr),
      m_scale(file.scale),
      m_varLength(file.varLength),
      m_layout(file.layout),
      m_auxCount(file.auxCount),
      m_format(file.format),
      m_index(file.index),
      m_records(file.records),
      m_settings(CurveValueSettings{}.Pack())
{
}

CDataSource::CDataSource(uint32_t xKey, uint32_t yKey, CDataCache* cache,
                         CDataStatistics* statistics, int32_t kind)
    : CDataSource(xKey, yKey, TakeSourceFileSnapshot(cache, statistics), kind)
{
  // Set in the body because a delegating constructor can't initialise members itself. The
  // delegated constructor has left both null.
  m_cache = cache;
  m_statistics = statistics;
}

CDataSource::~CDataSource() = default;

void CDataSource::SetFileLayout(const VYK90::VarInfoTable& layout, uint32_t varLength,
                                int32_t auxCount, uint16_t format)
{
  m_format = format;
  m_layout = layout;
  m_varLength = varLength;
  m_auxCount = auxCount;
}

// The source shares ownership of both, so the index and the record region live at least as long as
// it holds them.
void CDataSource::SetFileData(std::shared_ptr<const StepIndex> index,
                              std::shared_ptr<const RecordFile> records)
{
  m_index = std::move(index);
  m_records = std::move(records);
}

// The record gets the address of this source's layout, so the source must outlive it. The
// auxiliary count and variable length are passed as they stand now, so bind after SetFileLayout.
void CDataSource::BindRecord(CDataRecord& record, const VYK90::st_NEWDFDATA_9022* raw) const
{
  record.Set(CDataRecord::kKind9022, raw, m_auxCount);
  record.SetLayout(&m_layout);
  record.SetVarLength(m_varLength);
}

double CDataSource::GetValue(const CDataRecord& record, uint32_t key) const
{
  switch (key) {
    case kCurveCurrent:
    case cc::kCurrent: return record.GetCurrent() / m_scale;
    case kCurveVoltage:
    case cc::kVoltage: return record.GetVoltage();
    case kCurveTemperature: return record.GetTemperature() / m_scale;
    case kCurveCapacity:
    case kCurveSpecificCapacity: return ScaleEnergy(record.GetCapacity());
    case kCurveEnergy:
    case kCurveSpecificEnergy: return ScaleEnergy(record.GetEnergy());
    case kCurveResistance: {
      // A stored AC resistance wins. Otherwise the value is voltage over current: with scale 1, a
      // current of 2000 is 2 amperes, and 3 volts give 1.5. Zero current gives 0 instead of a
      // division by zero.
      const double ac = record.GetAcResistance();
      if (ac != 0.0)
        return ac;
      const double amperes = record.GetCurrent() / m_scale / kUnitStep;
      return amperes == 0.0 ? 0.0 : std::fabs(record.GetVoltage() / amperes);
    }
    case kCurvePower: return record.GetCurrent() / m_scale * record.GetVoltage();
    case kCurveDcir: return record.GetAcResistance();
    case kCurveAuxVoltage: return record.GetAuxVoltage(m_auxIndex);
    case kCurveAuxTemperature: return record.GetAuxTemperature(m_auxIndex);
    // Only the low 16 bits count, so 0x10005 gives 5.
    case cc::kStepId: return record.GetStepId() & 0xFFFF;
    case cc::kStepType: return record.GetStepType() & 0xFF;
    case cc::kDfSerial: return record.GetDfSerial();
    case cc::kFlowTime: return static_cast<double>(record.GetTestTimeUs());
    case cc::kAccumulatedCapacity:
    case cc::kAccumulatedEnergy: return GetAccumulatedValue(record, key);
    default: break;
  }
  // Reached only by keys the switch did not answer. What is not an aggregate either is taken as a
  // column id, and an id the layout lacks gives 0.
  if (IsAuxAggregate(key))
    return AuxAggregate(record, key);
  return GetColumnValue(record, key);
}

double CDataSource::AuxAggregate(const CDataRecord& record, uint32_t type) const
{
  // Without channels the aggregate would return its starting bounds.
  if (m_auxCount <= 0)
    return 0.0;
  const bool voltage = IsVoltageAggregate(type);
  Aggregate a;
  for (int32_t i = 0; i < m_auxCount; ++i)
    a.Add(voltage ? record.GetAuxVoltage(i) : record.GetAuxTemperature(i));
  return a.Result(type, m_auxCount);
}

// Takes the raw record by value and binds a local record to that copy. The variable part is still
// reached through the VarData pointer, so its bytes must stay valid during the call.
double CDataSource::GetValueFromRaw(uint32_t key, VYK90::st_NEWDFDATA_9022 raw) const
{
  CDataRecord record;
  BindRecord(record, &raw);
  switch (key) {
    case kCurveCurrent:
    case cc::kCurrent:
    case kCurveVoltage:
    case cc::kVoltage:
    case kCurvePower:
    case cc::kStepId:
    case cc::kStepType:
    case cc::kDfSerial: return GetValue(record, key);
    case kCurveAuxVoltage:
      // Read straight from the layout's slot for the channel, not through the record's own
      // auxiliary getters.
      return RawAuxValue(raw.VarData, m_auxIndex, VYK90::AuxVarGroup::kVoltageSlot);
    case kCurveAuxTemperature:
      return RawAuxValue(raw.VarData, m_auxIndex, VYK90::AuxVarGroup::kTemperatureSlot);
    case cc::kAccumulatedCapacity:
    case cc::kAccumulatedEnergy: return 0.0;
    default: break;
  }
  // Keys of this range that the switch did not answer have no value on this path.
  if (key >= kCurveTemperature && key <= kCurveDcir)
    return 0.0;
  if (IsAuxAggregate(key))
    return RawAuxAggregate(raw.VarData, key);
  return GetColumnValue(record, key);
}

double CDataSource::RawAuxValue(const uint8_t* var, int32_t channel, size_t slot) const
{
  // The channel is an index into the layout's groups, and the sign is tested before the cast,
  // which would turn -1 into a huge index.
  if (!var || channel < 0 || static_cast<size_t>(channel) >= m_layout.groups.size())
    return 0.0;
  const VYK90::VarInfo& v = m_layout.groups[static_cast<size_t>(channel)].slots[slot];
  if (!v.IsSet())
    return 0.0;
  // The length handed on is capped at the size of the variable part, however long the file's
  // records are.
  return CDataRecord::ReadColumnValue(var, std::min(m_varLength, VYK90::kVarPartSize), v.offset,
                                      v.code);
}

double CDataSource::RawAuxAggregate(const uint8_t* var, uint32_t type) const
{
  const size_t slot = IsVoltageAggregate(type) ? VYK90::AuxVarGroup::kVoltageSlot
                                               : VYK90::AuxVarGroup::kTemperatureSlot;
  // A negative count is raised to 0 before it becomes unsigned. The smaller number wins when the
  // count and the layout disagree.
  const size_t channels = std::min<size_t>(std::max(m_auxCount, 0), m_layout.groups.size());
  Aggregate a;
  for (size_t i = 0; i < channels; ++i) {
    // Unset slots are skipped so that their 0 does not become the lowest value. The mean then
    // divides by the channels added: with 4 channels and 1 unset, by 3.
    if (m_layout.groups[i].slots[slot].IsSet())
      a.Add(RawAuxValue(var, static_cast<int32_t>(i), slot));
  }
  // No channel carries the value: nothing to aggregate (as on the record path).
  return a.count == 0 ? 0.0 : a.Result(type, a.count);
}

double CDataSource::GetColumnValue(const CDataRecord& record, uint32_t id) const
{
  // The length must be checked before the copy below, which writes that many bytes into a buffer
  // of fixed size.
  if (m_varLength < 1 || m_varLength > kMaxVarLength)
    return 0.0;
  uint8_t var[VYK90::kVarPartSize];
  if (!record.CopyVarPart(var, m_varLength))
    return 0.0;
  const CurveValueSettings settings = GetSettings();
  double value = 0.0;
  const auto main = std::find_if(m_layout.columns.begin(), m_layout.columns.end(),
                                 [id](const VYK90::VarInfoEntry& e) { return e.varId == id; });
  if (main != m_layout.columns.end()) {
    const uint32_t code = main->info.code;
    value = CDataRecord::ReadColumnValue(var, m_varLength, main->info.offset, code);
    // The sign and per-hour rules apply to float columns only; other types are returned as read.
    // With absCapacity on, -7200 in column 0x0170002F becomes 7200 and then 2.
    if (code == VYK90::kVarCodeFloat) {
      if (settings.absCapacity && Contains(std::begin(kAbsCapacityIds), std::end(kAbsCapacityIds), id))
        value = std::fabs(value);
      if (settings.absEnergy && Contains(std::begin(kAbsEnergyIds), std::end(kAbsEnergyIds), id))
        value = std::fabs(value);
      if (id >= kFirstPerSecondId && id <= kLastPerSecondId)
        value /= 3600.0;
    }
  }
  // Runs even when a main column matched, so a set slot with the same id replaces that value, and
  // the last such slot wins.
  for (const VYK90::AuxVarGroup& g : m_layout.groups) {
    for (size_t slot :
         {VYK90::AuxVarGroup::kVoltageSlot, VYK90::AuxVarGroup::kTemperatureSlot, kPressureSlot}) {
      const VYK90::VarInfo& v = g.slots[slot];
      if (v.varId == id && v.IsSet())
        value = CDataRecord::ReadColumnValue(var, m_varLength, v.offset, v.code);
    }
  }
  return value;
}

// Goes straight to the column lookup, so the id is never taken as one of GetValue's special keys.
double CDataSource::GetRawColumnValue(uint32_t id, VYK90::st_NEWDFDATA_9022 raw) const
{
  CDataRecord record;
  BindRecord(record, &raw);
  return GetColumnValue(record, id);
}

// Sums the steps before the record's step and adds the record's own figure. After steps of 100 and
// 250, a record at 40 in the third step gives 390. Without an index the record's own figure stands
// alone.
double CDataSource::GetAccumulatedValue(const CDataRecord& record, uint32_t id) const
{
  const bool capacity = id == cc::kAccumulatedCapacity;
  if (!capacity && id != cc::kAccumulatedEnergy)
    return 0.0;
  const double own = capacity ? record.GetCapacity() : record.GetEnergy();
  // Every step that ends before the record, then the record's own value; a record past the
  // last step carries the sums of all steps.
  double sum = own;
  if (m_index) {
    const uint32_t step = m_index->FindStepByLastRecordId(record.GetRecordId());
    const StepIndex::RunSums before = m_index->PrecedingSums(step);
    // For kNone the sums already cover every step, so adding the record's own value would count it
    // twice.
    sum = (capacity ? before.capacity : before.energy) + (step != StepIndex::kNone ? own : 0.0);
  }
  const CurveValueSettings settings = GetSettings();
  // Scaling comes first; the ampere or watt-hour setting then divides by 1000.
  double value = ScaleEnergy(sum);
  if (capacity ? settings.ampere : settings.wattHour)
    value /= kUnitStep;
  return value;
}

bool CDataSource::HasColumn(uint32_t id) const
{
  if (std::any_of(m_layout.columns.begin(), m_layout.columns.end(),
                  [id](const VYK90::VarInfoEntry& e) { return e.varId == id; }))
    return true;
  return std::any_of(m_layout.groups.begin(), m_layout.groups.end(),
                     [id](const VYK90::AuxVarGroup& g) {
                       return std::any_of(g.slots.begin(), g.slots.end(),
                                          [id](const VYK90::VarInfo& v) {
                                            // An unset slot does not count, even when its id
                                            // matches.
                                            return v.IsSet() && v.varId == id;
                                          });
                     });
}

// Answers from the record's own voltage and temperature, without using m_auxIndex.
double CDataSource::GetAuxValue(const CDataRecord& record, uint32_t type) const
{
  if (type == kCurveAuxVoltage)
    return record.GetVoltage();
  if (type == kCurveAuxTemperature)
    return record.GetTemperature();
  return 0.0;
}
