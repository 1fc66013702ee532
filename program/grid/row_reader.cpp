/*
 * Turns the statistics and records of one opened data file into the cell texts of cycle, step and
 * record rows. GridRowSource::FromCache gathers what the rows need, LayoutSettings gives each
 * column's unit and decimals by its id, and CGridRowReader fills a caller's vector of texts, for
 * the folding list view or for a tab-separated export. Cells go by position alone, so
 * RowColumnCount and the row methods must agree on which columns exist. Record rows share one
 * decoded record that the next read overwrites, while the figures of cycle and step rows read
 * through a cursor of their own.
 */
#include "program/grid/row_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/conversions.h"
#include "records/device_info.h"
#include "language/type_names.h"
#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/value_formatters.h"
#include "program/grid/grid_data_access.h"
#include "program/grid/grid_units.h"

namespace {

constexpr int kRowReaderLogKey = 653;
constexpr int kLogError = 2;
constexpr size_t kCycleColumns = 24;
constexpr size_t kStepFixedColumns = 31;
constexpr size_t kRecordFixedColumns = 8;
// Steps of this type are left out of the separate charge and discharge columns of a step row,
// which then show 0. The plain capacity and energy columns still show their values.
constexpr uint8_t kSplitExcludedType = 17;
// Unit of a column without a setting. It differs from 0, the choice that multiplies auxiliary
// voltages by 1000, so such a column shows the stored scale.
constexpr uint8_t kNoUnit = 0xFF;

// Row kinds of the folding list view's rows.
enum RowKind : int32_t {
  // These numbers are compared with FoldRowInfo::layer and with the layer argument of the export,
  // so they must keep their values.
  kCycleRow = 0,
  kStepRow = 1,
  kRecordRow = 2,
  kFoldRecordRow = 3,
};

const VYK90::VarInfo& AuxOf(const VYK90::AuxVarGroup& g, AuxValueKind kind)
{
  return g.slots[AuxSlotOf(kind)];
}

// Drops a text whose position lies past the end instead of growing the vector. A caller can pass a
// shorter vector and get the leading cells only, but a vector sized too small loses its last
// columns without notice.
void Put(CGridRowReader::Texts& texts, size_t pos, std::wstring text)
{
  if (pos < texts.size())
    texts[pos] = std::move(text);
}

// A statistics value by its quantity's unit rule and the column's decimals.
std::wstring RuleText(Quantity q, double value, const ColumnSetting& setting)
{
  return NumberText(ApplyUnitRule(q, value, setting.btUnit), setting.btSign);
}

// A share in per cent: two decimals unless its column chooses others.
std::wstring ShareText(double value, const ColumnSetting& setting)
{
  const int32_t decimals = setting.btSign;  // packed: read by value
  return NumberText(value, decimals >= 0 ? decimals : kShareDecimals);
}

// Callers pass an option or a column flag combined with it, so the sign is dropped only where both
// the user and the column ask for it.
double AbsIf(bool on, double v)
{
  return on ? std::fabs(v) : v;
}

std::wstring TimeText(int timeType, uint64_t us, int kind)
{
  std::wstring out;
  FormatTimeByType(out, timeType, us, kind);
  return out;
}

// Takes over where and how a value is stored. Decimals and units keep their defaults here;
// VarFormat adds the stored unit, and the row methods add the column's own choice.
ValueFormat FormatOf(const VYK90::VarInfo& v, uint32_t id)
{
  ValueFormat s;
  s.columnId = id;
  s.code = v.code;
  s.offset = v.offset;
  s.mode = v.descCode;
  s.width = v.descByte;
  return s;
}

CellOptions CellOptionsOf(const RowOptions& o, int recordKind)
{
  CellOptions c;
  c.absCapacity = o.absCapacity;
  c.absEnergy = o.absEnergy;
  c.timeType = o.timeType;
  c.recordKind = recordKind;
  return c;
}

}  // namespace

// --- Source and layout --------------------------------------------------------------------------

std::shared_ptr<const GridRowSource> GridRowSource::FromCache(CDataCache& cache,
                                                              const CDataStatistics& statistics)
{
  // Without an adapter, a reader or a record file there is nothing to show and the result is null.
  // CGridRowReader accepts a null source, and its row methods then return without touching the
  // texts.
  CDataAdapter* adapter = cache.Adapter();
  IQdrFile* reader = adapter ? adapter->GetQdrFile() : nullptr;
  auto records = cache.GetRecordFile();
  if (!reader || !records)
    return nullptr;
  auto src = std::make_shared<GridRowSource>();
  src->index = statistics.Index();
  src->records = std::move(records);
  reader->GetVarInfo(src->table);
  // The lengths are unsigned, so the comparison comes before the subtraction: a record shorter
  // than the fixed part gives 0 and not a huge length. With 0, record rows stop after their fixed
  // columns.
  const uint32_t length = reader->GetRecordLength();
  src->varLength = length > VYK90::st_NEWDFDATA_9022::kFixedSize
                       ? length - VYK90::st_NEWDFDATA_9022::kFixedSize
                       : 0;
  src->recordKind = reader->GetVersion();
  src->auxEntryCount = reader->GetVarInfoCount();
  VYK90::st_DeviceInfo device;
  std::string error;
  // Device number and barcode are optional: when the read fails or the barcode list is empty they
  // keep their defaults and the row source is still returned.
  if (reader->GetDevInfo(device, error)) {
    src->deviceNumber = device.DevID;
    if (!device.BarcodeList.empty() && !device.BarcodeList[0].Items.empty()) {
      const VYK90::ChlBarcodeItem& item = device.BarcodeList[0].Items[0];
      src->barcode = WideOf(FixedFieldToStr(item.Barcode, sizeof item.Barcode));
    }
  }
  // Looks at the first program block only and stops at the first step that fits. If none fits,
  // both set values stay unset and their cells in the step rows are empty, not 0.
  std::vector<VYK90::NewStepInfo> blocks;
  if (reader->GetStepsInfo(blocks) && !blocks.empty()) {
    // The first charge or discharge definition (types 1, 2, 7) without its flag byte set.
    for (const VYK90::StepS& s : blocks[0].steps) {
      if ((s.stepType == 1 || s.stepType == 2 || s.stepType == 7) && s.fifthByte == 0) {
        src->setCurrent = s.slots[0].value;  // parameter 2
        src->setVoltage = s.slots[2].value;  // parameter 3
        break;
      }
    }
  }
  return src;
}

LayoutSettings::LayoutSettings(const ViewLayout& layout)
{
  // The settings are packed: their ids are read by value.
  for (const ColumnSetting& c : layout.cycleColumns)
    m_cycle.emplace(uint32_t{c.dwVarID}, c);
  for (const ColumnSetting& c : layout.stepColumns)
    m_step.emplace(uint32_t{c.dwVarID}, c);
  for (const ColumnSetting& c : layout.recordColumns)
    m_record.emplace(uint32_t{c.dwVarID}, c);
}

// An id the layout does not know still gets a usable setting: no unit choice and -1 decimals,
// which ShareText takes as a request for its own default. Callers therefore need no check of their
// own.
ColumnSetting LayoutSettings::Find(const Map& map, uint32_t id)
{
  const auto it = map.find(id);
  if (it != map.end())
    return it->second;
  ColumnSetting none;
  none.btUnit = kNoUnit;
  none.btSign = -1;
  none.dwWidth = 100;
  return none;
}

// --- Reader -------------------------------------------------------------------------------------

CGridRowReader::CGridRowReader(std::shared_ptr<const GridRowSource> source)
    : m_src(std::move(source)),
      m_cursor(m_src ? m_src->records : nullptr),
      m_var(VYK90::kVarPartSize, 0)
{
  // The raw record points into m_var, which has its full size from the start. Resizing m_var later
  // could move its buffer and leave this pointer dangling.
  m_raw.VarData = m_var.data();
  if (m_src) {
    m_record.SetLayout(m_src->table);
    m_record.SetVarLength(m_src->varLength);
  }
  // Each call finds the list still k entries long, so VarFormat computes the entry instead of
  // looking it up. From then on it answers from the list, and the unit texts are not converted
  // again for every row.
  if (m_src && m_src->table)
    for (size_t k = 0; k < m_src->table->columns.size(); ++k)
      m_varFormats.push_back(VarFormat(k));
}

// Returns a copy, so that callers can set decimals and display unit for their own row type without
// changing the kept format. For a k outside the kept list, the table must exist and hold column k.
ValueFormat CGridRowReader::VarFormat(size_t k) const
{
  if (k < m_varFormats.size())
    return m_varFormats[k];
  const VYK90::VarInfoEntry& col = m_src->table->columns[k];
  ValueFormat fmt = FormatOf(col.info, col.varId);
  const std::wstring unit = platform::GbkToWide(col.info.Unit());
  fmt.storedUnit = UnitChoiceFromText(unit);
  fmt.unitKind = UnitKindFromText(unit);
  return fmt;
}

const uint8_t* CGridRowReader::RecordBytes(uint32_t position)
{
  // One read brings this record and the ones after it: rows are mostly read in order.
  const RecordFile* file = m_src->records.get();
  return file ? m_window.At(*file, position) : nullptr;
}

// Decodes the record at a position into the shared m_raw, m_var and m_record. The pointer returned
// is to m_record, so it shows another record after the next successful call. Null means that no
// bytes came back or that the file's records are shorter than the fixed part.
const CDataRecord* CGridRowReader::RecordAt(uint32_t position)
{
  // Counts jumps: after position 10, reading 10 or 11 adds nothing, while 9 or 12 adds one. The
  // position is kept before the read, so failed reads take part in the count too.
  if (position != m_last + 1 && position != m_last)
    ++m_seeks;
  m_last = position;
  const uint8_t* bytes = RecordBytes(position);
  const uint32_t length = m_src->records ? m_src->records->RecordLength() : 0;
  if (!bytes || length < VYK90::st_NEWDFDATA_9022::kFixedSize)
    return nullptr;
  std::memcpy(static_cast<void*>(&m_raw.Fixed), bytes, sizeof m_raw.Fixed);
  // Capped to the size of m_var, so a file with longer records cannot write past the buffer; the
  // bytes beyond the cap are not shown.
  const uint32_t var = std::min<uint32_t>(length - sizeof m_raw.Fixed, VYK90::kVarPartSize);
  std::memcpy(m_var.data(), bytes + sizeof m_raw.Fixed, var);
  m_record.Set(CDataRecord::kKind9022, &m_raw, static_cast<int32_t>(m_src->auxEntryCount));
  return &m_record;
}

namespace {

// The run a step of this type belongs to: 1 charge, 2 discharge, 0 neither.
uint8_t RunDirection(uint8_t type)
{
  // Charge is asked first, so a type that both predicates accept would count as charge.
  if (IsChargeStep(type))
    return 1;
  if (IsDischargeStep(type))
    return 2;
  return 0;
}

}  // namespace

// Sums capacity and energy of the steps before the given one that belong to the same run as a
// record of recordType. The sums are kept in m_runState and carried forward, so reading rows in
// order adds each step once instead of walking back for every record. The method is const but
// changes that state, so one reader must not be used by two threads at once.
StepIndex::RunSums CGridRowReader::RunSumsBefore(uint32_t step, uint8_t recordType) const
{
  const StepIndex& index = *m_src->index;
  const StepList& steps = index.Steps();
  // A step index past the end, as a failed lookup may give, yields zero sums; the accumulated
  // figures then equal the record's own values.
  if (step >= steps.size())
    return StepIndex::RunSums{};
  RunState& at = m_runState;
  // The kept sums can only move forward, and only by a limited number of steps. An earlier step or
  // a longer jump needs a new starting point.
  if (at.step > step || step - at.step > kMaxRunWalk) {
    // Back to the earlier of the last charge and the last discharge step: from there on both
    // runs restart within the steps walked, so what came before does not count. Without both,
    // from the first step.
    uint32_t from = step;
    bool seen[3] = {false, false, false};
    while (from > 0 && !(seen[1] && seen[2])) {
      // No start was found within the limit, so the index answers directly. The kept state stays
      // as it was and can still serve a later request near it.
      if (step - from >= kMaxRunWalk)
        return index.PrecedingRunSums(step, recordType);
      --from;
      seen[RunDirection(steps[from].type)] = true;
    }
    at = RunState{};
    at.step = from;
  }
  // A discharge step ends the charge run (index 0), a charge step the discharge run (1).
  for (; at.step < step; ++at.step) {
    const StepStatRecord& st = steps[at.step];
    const uint8_t d = RunDirection(st.type);
    // With d == 2, run 0 restarts; with d == 1, run 1 does. Steps of neither kind add to both. For
    // a charge of 1.0, a rest of 0, a charge of 0.5 and a discharge of 0.8, run 0 goes 1.0, 1.0,
    // 1.5, 0 and run 1 goes 0, 0, 0, 0.8.
    for (int r = 0; r < 2; ++r) {
      if (d == 2 - r) {
        at.run[r] = StepIndex::RunSums{};
      } else {
        at.run[r].capacity += st.capacity;
        at.run[r].energy += st.energy;
      }
    }
    if (d != 0)
      at.nearest = d;
  }
  // A record that is neither charge nor discharge, such as one of a rest, continues the run of the
  // nearest charge or discharge step before it.
  uint8_t d = RunDirection(recordType);
  if (d == 0)
    d = at.nearest;
  return at.run[d == 2 ? 1 : 0];
}

double CGridRowReader::GetAccumulatedCapacity(const CDataRecord* record) const
{
  if (!record)
    return 0.0;
  // The record's own value covers its step so far; the run's earlier steps are added to it. A
  // record at 0.2 in a charge step that follows a charge step of 1.0 shows 1.2.
  const uint32_t s = m_src->index->FindStepByLastRecordId(record->GetRecordId());
  return record->GetCapacity() + RunSumsBefore(s, record->GetStepType()).capacity;
}

double CGridRowReader::GetAccumulatedEnergy(const CDataRecord* record) const
{
  if (!record)
    return 0.0;
  const uint32_t s = m_src->index->FindStepByLastRecordId(record->GetRecordId());
  return record->GetEnergy() + RunSumsBefore(s, record->GetStepType()).energy;
}

// The index keeps a step's last record's variable part when it built the step from the file's
// step-end records, its first record's when it read the records (a file without those sections,
// and the file's last step, which is read again for records added since). The rows read the record
// they show through the figures' cursor, which leaves the record rows' window and seek count
// alone, so that every row shows the same record's values whichever build made the step; the kept
// part when the record cannot be read.
std::span<const uint8_t> CGridRowReader::RecordVarPart(uint32_t position,
                                                       std::span<const uint8_t> kept)
{
  const uint32_t length = m_src->records ? m_src->records->RecordLength() : 0;
  // Checked before the subtraction below, which would wrap for a record without a variable part.
  if (length <= VYK90::st_NEWDFDATA_9022::kFixedSize)
    return kept;
  const uint8_t* bytes = m_cursor.At(position);
  if (!bytes)
    return kept;
  return std::span<const uint8_t>(bytes + VYK90::st_NEWDFDATA_9022::kFixedSize,
                                  length - VYK90::st_NEWDFDATA_9022::kFixedSize);
}

// A cycle's time stamp is the clock of the cycle's first record.
std::wstring CGridRowReader::CycleTimeStamp(const CycleStatRecord* cycle)
{
  const VYK90::VarInfoTable* table = m_src->table;
  // An empty cell stands for every missing piece: no cycle, a cycle without steps, no variable
  // table, and further down no clock column or no first step.
  if (!cycle || cycle->steps.empty() || !table)
    return L"";
  const auto col = std::find_if(
      table->columns.begin(), table->columns.end(),
      [](const VYK90::VarInfoEntry& e) { return e.varId == CDataRecord::kRealTimeColumn; });
  const StepStatRecord* first = m_src->index->GetCycleStep(*cycle, 0);
  if (col == table->columns.end() || !first)
    return L"";
  const std::span<const uint8_t> var =
      RecordVarPart(first->startPos, m_src->index->StepVarPart(*first));
  std::wstring out;
  // Uses the bare stored format and default cell options, so neither the layout nor the time type
  // of the row options changes this stamp.
  ValueFormat fmt = FormatOf(col->info, col->varId);
  FormatValue(out, var, fmt, CellOptions{});
  return out;
}

// Fills the cells of the cycle with zero-based index c. An index without a cycle still fills the
// row, with kMissing in place of its capacities and energies.
void CGridRowReader::ReadCycleLayerData(unsigned c, Texts& texts, const LayoutSettings& layout,
                                        const RowOptions& o)
{
  if (!m_src)
    return;
  const StepIndex& index = *m_src->index;
  const CycleStatRecord* cycle = index.GetCycle(c);
  const double missing = StepIndex::kMissing;
  const double charge = cycle ? cycle->chargeCapacity : missing;
  const double discharge = cycle ? cycle->dischargeCapacity : missing;
  const double chargeEnergy = cycle ? cycle->chargeEnergy : missing;
  const double dischargeEnergy = cycle ? cycle->dischargeEnergy : missing;
  // Found once and used for two cells, the platform share and the platform time. Both this and the
  // capacity below may read records, which is why they are given m_cursor and not the window of
  // the record rows.
  const PlatformFigures platform = index.PlatformOf(c, m_cursor);
  const double platformCapacity = index.GetCyclePlatformCapacity(c, m_cursor);
  // The abs flag tells whether a column follows the absolute-value option at all. Charge columns
  // pass false and keep their sign; discharge and platform columns pass true.
  auto cap = [&](uint32_t id, double v, bool abs) {
    return RuleText(Quantity::kCapacity, AbsIf(abs && o.absCapacity, v), layout.Cycle(id));
  };
  auto energy = [&](uint32_t id, double v, bool abs) {
    return RuleText(Quantity::kEnergy, AbsIf(abs && o.absEnergy, v), layout.Cycle(id));
  };
  auto volt = [&](uint32_t id, double v) {
    return RuleText(Quantity::kVoltage, v, layout.Cycle(id));
  };
  // The efficiencies take the column's decimals, as the other figures do, so that every row shows
  // as many (six significant digits would give 100.000 beside 98.6009).
  auto percent = [&](uint32_t id, double v) { return NumberText(v, layout.Cycle(id).btSign); };
  // The order here is the column order on screen, and each id must be that of its column, or a
  // cell gets another column's unit and decimals. The mean voltages are energy over capacity, 37
  // over 10 giving 3.7, and 0 for a zero capacity. The platform share works likewise: 1.5 of 2.0
  // gives 75.
  const std::wstring texts24[kCycleColumns] = {
      IntegerText(int64_t{c} + 1),
      m_src->barcode,
      CycleTimeStamp(cycle),
      IntegerText(m_src->deviceNumber),
      cap(0x0D400004, index.GetCycleCCCapacity(c, m_cursor), false),
      cap(0x0D400005, index.GetCycleCVCapacity(cycle, m_cursor), false),
      ShareText(index.GetCycleCCPercent(cycle, m_cursor), layout.Cycle(0x0D400006)),
      cap(0x0D400007, charge, false),
      cap(0x0D400008, discharge, true),
      percent(0x0D400009, index.GetCycleEfficiency(c)),
      energy(0x0D400017, chargeEnergy, false),
      energy(0x0D400018, dischargeEnergy, true),
      volt(0x0D400019, index.GetCycleChargeMedianVoltage(c, m_cursor)),
      volt(0x0D40001A, index.GetCycleDischargeMedianVoltage(c, m_cursor)),
      volt(0x0D40001B, charge != 0 ? chargeEnergy / charge : 0),
      volt(0x0D40001C, discharge != 0 ? dischargeEnergy / discharge : 0),
      // The specific capacity and energy columns show the plain values.
      cap(0x0D40001D, charge, false),
      cap(0x0D40001E, discharge, true),
      energy(0x0D40001F, chargeEnergy, false),
      energy(0x0D400020, dischargeEnergy, true),
      cap(0x0D400022, platformCapacity, true),
      cap(0x0D400023, platformCapacity, true),
      percent(0x0D400024,
              platform.stepCapacity != 0 ? platform.capacity / platform.stepCapacity * 100 : 0),
      TimeText(o.timeType, platform.timeUs, 0),
  };
  for (size_t k = 0; k < kCycleColumns; ++k)
    Put(texts, k, texts24[k]);
}

// Fills a step row in three parts: the fixed columns, one cell for each table column, then two
// cells for each present auxiliary value. An index past the last step leaves the texts untouched,
// so a caller that reuses its vector must clear it first.
void CGridRowReader::ReadStepLayerData(unsigned s, Texts& texts, const LayoutSettings& layout,
                                       const RowOptions& o)
{
  if (!m_src)
    return;
  const StepIndex& index = *m_src->index;
  if (s >= index.Steps().size())
    return;
  const StepStatRecord& e = index.Steps()[s];
  // Drives the split columns only: a step of one direction shows 0 in the other's columns, and a
  // step of the excluded type shows 0 in both.
  const bool charge = IsChargeStep(e.type) && e.type != kSplitExcludedType;
  const bool discharge = IsDischargeStep(e.type) && e.type != kSplitExcludedType;
  auto rule = [&](Quantity q, uint32_t id, double v) { return RuleText(q, v, layout.Step(id)); };
  auto cap = [&](uint32_t id, double v, bool abs) {
    return rule(Quantity::kCapacity, id, AbsIf(abs && o.absCapacity, v));
  };
  auto energy = [&](uint32_t id, double v, bool abs) {
    return rule(Quantity::kEnergy, id, AbsIf(abs && o.absEnergy, v));
  };
  std::wstring retention;
  // Discharge capacity as a share of the first cycle's: 1.9 after a first 2.0 gives 95 per cent.
  // The cell stays empty for other steps, and when the first cycle has no discharge capacity to
  // divide by.
  if (IsDischargeStep(e.type) && !index.Cycles().empty() &&
      index.Cycles()[0].dischargeCapacity != 0)
    retention = ShareText(e.capacity / index.Cycles()[0].dischargeCapacity * 100,
                          layout.Step(0x0E40001E));
  const double capacitance = index.GetStepCapacitance(s, o.superCapLow, o.superCapHigh, m_cursor);
  const std::wstring fixed[kStepFixedColumns] = {
      IntegerText(int64_t{index.FindCycleOfStep(s)} + 1),
      IntegerText(int64_t{s} + 1),
      GetStepTypeName(e.type),
      TimeText(o.timeType, e.duration, m_src->recordKind),
      m_src->setVoltage ? rule(Quantity::kVoltage, 0x0E400003, *m_src->setVoltage) : L"",
      m_src->setCurrent ? rule(Quantity::kCurrent, 0x0E400004, *m_src->setCurrent) : L"",
      rule(Quantity::kVoltage, 0x0E40000D, e.startVoltage),
      rule(Quantity::kVoltage, 0x0E40000E, e.endVoltage),
      rule(Quantity::kVoltage, 0x0E40000F, e.maxVoltage),
      rule(Quantity::kVoltage, 0x0E400005, index.GetStepChargeMedianVoltage(s)),
      rule(Quantity::kVoltage, 0x0E400006, index.GetStepDischargeMedianVoltage(s)),
      rule(Quantity::kCurrent, 0x0E400010, e.startCurrent),
      rule(Quantity::kCurrent, 0x0E400011, e.endCurrent),
      rule(Quantity::kTemperature, 0x0E400012, index.StepValue(e, StepVar::kStartTemperature)),
      rule(Quantity::kTemperature, 0x0E400013, index.StepValue(e, StepVar::kEndTemperature)),
      rule(Quantity::kResistance, 0x0E400015, index.StepValue(e, StepVar::kDcResistance)),
      rule(Quantity::kResistance, 0x0E400016, index.StepValue(e, StepVar::kAcResistance)),
      cap(0x0E400008, e.capacity, true),
      cap(0x0E400009, e.capacity, true),  // specific capacity: the plain value
      energy(0x0E40000A, e.energy, true),
      energy(0x0E40000B, e.energy, true),
      NumberText(AbsIf(o.absCapacity, capacitance), layout.Step(0x0E40000C).btSign),
      cap(0x0E400017, charge ? double{e.capacity} : 0.0, false),
      cap(0x0E400018, discharge ? double{e.capacity} : 0.0, true),
      energy(0x0E400019, charge ? double{e.energy} : 0.0, false),
      energy(0x0E40001A, discharge ? double{e.energy} : 0.0, true),
      cap(0x0E40001B, e.capacity, true),
      energy(0x0E40001C, e.energy, true),
      IntegerText(e.stepNo),
      retention,
      L"0",
  };
  // This position runs on through the table columns and into FillStepAux, so every column must
  // take exactly one step of it, even when its text is empty.
  size_t pos = 0;
  for (; pos < kStepFixedColumns; ++pos)
    Put(texts, pos, fixed[pos]);
  const VYK90::VarInfoTable* table = m_src->table;
  if (!table)
    return;
  // A step row's variables are those of its last record, as its capacity and energy are.
  const std::span<const uint8_t> var = RecordVarPart(e.endPos, index.StepVarPart(e));
  for (size_t k = 0; k < table->columns.size(); ++k) {
    // Shown in the unit its step column chooses (the unit its label names), as a record row
    // shows it in the record column's.
    const ColumnSetting setting = layout.Step(table->columns[k].varId);
    ValueFormat fmt = VarFormat(k);
    fmt.decimals = setting.btSign;
    fmt.displayUnit = setting.btUnit;
    std::wstring text;
    FormatValue(text, var, fmt, CellOptionsOf(o, m_src->recordKind));
    Put(texts, pos++, std::move(text));
  }
  FillStepAux(e, texts, pos, layout);
}

// Appends start and end cells for each present auxiliary value from pos on and advances pos past
// them. The caller must have checked that the variable table exists.
void CGridRowReader::FillStepAux(const StepStatRecord& e, Texts& texts, size_t& pos,
                                 const LayoutSettings& layout)
{
  const VYK90::VarInfoTable& table = *m_src->table;
  uint32_t rangeId = kFirstRangeColumnId;  // start and end columns of the present descriptors
  const StepIndex& index = *m_src->index;
  // Lists are indexed by group, counting groups without this kind of value as well. A group the
  // statistics hold nothing for shows as 0.
  auto value = [&](StepAux which, size_t k) {
    const std::span<const double> list = index.StepAuxValues(e.index, which);
    return k < list.size() ? list[k] : 0.0;
  };
  for (size_t k = 0; k < table.groups.size(); ++k) {
    const VYK90::AuxVarGroup& g = table.groups[k];
    for (size_t n = 0; n < std::size(kAuxValueKinds); ++n) {
      const AuxValueKind kind = kAuxValueKinds[n];
      // Only present values have columns: an absent one takes no cell, so that every text
      // stays under its own column.
      if (!AuxOf(g, kind).IsSet())
        continue;
      const ColumnSetting first = layout.Step(rangeId);
      const ColumnSetting last = layout.Step(rangeId + 1);
      // Ids advance in pairs and for present values only. If the first group has two present
      // kinds, they take the first four ids and the next group begins at the fifth. This must stay
      // below the IsSet check, or later columns would take their neighbours' settings.
      rangeId += 2;
      if (kind == AuxValueKind::kVoltage) {
        // Scaled once, by the column's own unit choice, as the record rows are.
        const double a = value(StepAux::kStartVoltage, k) * (first.btUnit == 0 ? 1000 : 1);
        const double b = value(StepAux::kEndVoltage, k) * (last.btUnit == 0 ? 1000 : 1);
        Put(texts, pos++, NumberText(a, first.btSign));
        Put(texts, pos++, NumberText(b, last.btSign));
      } else if (kind == AuxValueKind::kTemperature) {
        // Temperatures go through the unit rule of their quantity like the fixed columns, not
        // through the factor used for voltages.
        Put(texts, pos++,
            RuleText(Quantity::kTemperature, value(StepAux::kStartTemperature, k), first));
        Put(texts, pos++,
            RuleText(Quantity::kTemperature, value(StepAux::kEndTemperature, k), last));
      } else {
        // The statistics hold no pressure: the cells stay empty.
        Put(texts, pos++, L"");
        Put(texts, pos++, L"");
      }
    }
  }
}

// Shows the record at position + forward or, if that cannot be read, the nearest readable one
// before it, but none before position. readAt receives the position actually shown and is left
// alone on failure. Cells that wanted leaves out keep their old text.
bool CGridRowReader::ReadRecordLayerData(uint32_t position, uint32_t forward, Texts& texts,
                                         const LayoutSettings& layout, const RowOptions& o,
                                         uint32_t* readAt, const std::vector<bool>* wanted)
{
  if (!m_src)
    return false;
  // Added in 64 bits, so that a large forward cannot wrap round to a small, readable position.
  uint64_t q = uint64_t{position} + forward;
  const CDataRecord* record = q <= UINT32_MAX ? RecordAt(static_cast<uint32_t>(q)) : nullptr;
  while (!record) {
    CLogFile::GetInstance().WriteLog(kLogError, kRowReaderLogKey, "%s: 位置: %u,的数据无效",
                                     "CGridDataAccess::ReadRecordLayerData",
                                     static_cast<uint32_t>(std::min<uint64_t>(q, UINT32_MAX)));
    // Each pass lowers q until it reaches position, so the loop ends here at the latest. With
    // forward 0 there is a single attempt.
    if (q <= position) {
      // Nothing readable from the request's position on: never a record of the position before.
      std::fill(texts.begin(), texts.end(), std::wstring());
      return false;
    }
    // Every position past the file's last record is as unreadable as this one: the walk goes on
    // from the last record (or the request's position) instead of trying each of them.
    const uint64_t count = m_src->records ? m_src->records->RecordCount() : 0;
    // With 12 records, position 10 and forward 5, the walk tries 15, then 12, then 11, the last
    // record. For position 20 it tries 25, then 20, and gives up.
    q = q > count ? std::max<uint64_t>(count, position) : q - 1;
    record = q <= UINT32_MAX ? RecordAt(static_cast<uint32_t>(q)) : nullptr;
  }
  FillRecordRow(*record, texts, layout, o, wanted);
  if (readAt)
    *readAt = static_cast<uint32_t>(q);
  return true;
}

// The record must be the one RecordAt decoded last: the fixed cells come from r, but the variable
// cells come from m_var, which holds the bytes of the latest read.
void CGridRowReader::FillRecordRow(const CDataRecord& r, Texts& texts, const LayoutSettings& layout,
                                   const RowOptions& o, const std::vector<bool>* wanted)
{
  // A null list wants every cell; positions past the end of a shorter list count as not wanted.
  auto want = [&](size_t pos) {
    return !wanted || (pos < wanted->size() && (*wanted)[pos]);
  };
  // The text of position pos, made only when it is wanted.
  auto put = [&](size_t pos, auto&& make) {
    // The text is built inside this check because some are costly: the accumulated figures look up
    // the step and may walk over earlier ones.
    if (want(pos))
      Put(texts, pos, make());
  };
  auto rule = [&](Quantity q, uint32_t id, double v) { return RuleText(q, v, layout.Record(id)); };
  put(0, [&] { return IntegerText(static_cast<int32_t>(r.GetRecordId())); });
  put(1, [&] { return IntegerText(r.GetStepId()); });
  put(2, [&] { return GetStepTypeName(r.GetStepType()); });
  put(3, [&] { return TimeText(o.timeType, r.GetTestTimeUs(), m_src->recordKind); });
  put(4, [&] { return rule(Quantity::kCurrent, 0x01700023, r.GetCurrent()); });
  put(5, [&] { return rule(Quantity::kVoltage, 0x01700024, r.GetVoltage()); });
  put(6, [&] {
    return rule(Quantity::kCapacity, 0x0F400010, AbsIf(o.absCapacity, GetAccumulatedCapacity(&r)));
  });
  put(7, [&] {
    return rule(Quantity::kEnergy, 0x0F400011, AbsIf(o.absEnergy, GetAccumulatedEnergy(&r)));
  });
  const VYK90::VarInfoTable* table = m_src->table;
  if (!table || m_src->varLength == 0)
    return;
  const std::span<const uint8_t> var(m_var.data(),
                                     std::min<uint32_t>(m_src->varLength, VYK90::kVarPartSize));
  const CellOptions cells = CellOptionsOf(o, m_src->recordKind);
  size_t pos = kRecordFixedColumns;
  for (size_t k = 0; k < table->columns.size(); ++k, ++pos) {
    // The loop header still advances pos, so a cell left out does not shift the ones after it.
    if (!want(pos))
      continue;
    const ColumnSetting setting = layout.Record(table->columns[k].varId);
    ValueFormat fmt = VarFormat(k);
    fmt.decimals = setting.btSign;
    fmt.displayUnit = setting.btUnit;
    std::wstring text;
    FormatValue(text, var, fmt, cells);
    Put(texts, pos, std::move(text));
  }
  if (m_src->auxEntryCount == 0)
    return;
  for (const VYK90::AuxVarGroup& g : table->groups) {
    for (size_t n = 0; n < std::size(kAuxValueKinds); ++n) {
      const AuxValueKind kind = kAuxValueKinds[n];
      const VYK90::VarInfo& v = AuxOf(g, kind);
      if (!v.IsSet())
        continue;  // no column, no cell
      // A present value that is not wanted still owns a column, so pos moves on; an absent one
      // above does not move it.
      if (!want(pos)) {
        ++pos;
        continue;
      }
      const ColumnSetting setting = layout.Record(v.varId);
      const double value = ReadValueAsDouble(var, v.code, v.offset);
      // Voltage and temperature follow the column's setting as in the step rows; the remaining
      // kind is written with six significant digits and ignores unit and decimals.
      if (kind == AuxValueKind::kVoltage)
        Put(texts, pos++, NumberText(value * (setting.btUnit == 0 ? 1000 : 1), setting.btSign));
      else if (kind == AuxValueKind::kTemperature)
        Put(texts, pos++, RuleText(Quantity::kTemperature, value, setting));
      else
        Put(texts, pos++, SixDigitText(value));
    }
  }
}

// Fills the visible rows of the folding list. Rows must come in display order, since a run of fold
// record rows is read from where the previous row stopped. The result is 1 whenever there is a
// source, even if some rows could not be read.
int CGridRowReader::ProcessColumnRequests(int /*firstRow*/, std::vector<FoldRowInfo>& rows,
                                          const LayoutSettings& layout, const RowOptions& o)
{
  if (!m_src)
    return 0;
  // Position of the record last shown by a fold record row. It is not reset between steps, so the
  // check against endPos relies on steps coming in file order.
  uint32_t running = 0;
  bool continuing = false;
  for (FoldRowInfo& row : rows) {
    switch (row.layer) {
      case kCycleRow:
        // For cycle and step rows the data field holds a pointer to the statistics record, which
        // must still be alive here; for record rows it holds a plain number.
        if (const auto* c = reinterpret_cast<const CycleStatRecord*>(row.data))
          ReadCycleLayerData(c->index, row.texts, layout, o);
        continuing = false;
        break;
      case kStepRow:
        if (const auto* s = reinterpret_cast<const StepStatRecord*>(row.data))
          ReadStepLayerData(s->index, row.texts, layout, o);
        continuing = false;
        break;
      case kRecordRow: {
        continuing = false;
        const StepStatRecord* s = StepOfNode(row.parent);
        if (!s)
          break;
        // Record rows show the ends of a step. One record gives the first; two give the first or
        // second by row.data; with more, 0 gives the first and any other value the last. The
        // records between belong to the fold record rows.
        const uint32_t at = s->RecordCount() == 1   ? s->startPos
                            : s->RecordCount() == 2 ? s->startPos + static_cast<uint32_t>(row.data)
                            : row.data == 0       ? s->startPos
                                                  : s->endPos;
        ReadRecordLayerData(at, 0, row.texts, layout, o, nullptr);
        break;
      }
      case kFoldRecordRow: {
        // A fold record row hangs one level deeper than a record row, so its step is found from
        // the parent's parent.
        const StepStatRecord* s = StepOfNode(row.parent ? row.parent->parent : nullptr);
        if (!s)
          break;
        // The step's last record is already reached; the row keeps its texts instead of running
        // into the next step.
        if (running >= s->endPos)
          break;
        if (continuing) {
          // The following row takes the record after the one last shown, without looking at its
          // own row.data. If that record is unreadable, the previous one is shown again.
          ReadRecordLayerData(running, 1, row.texts, layout, o, &running);
        } else {
          continuing = true;
          const uint32_t k = static_cast<uint32_t>(row.data);
          // Both calls aim at the same record: with startPos 100 and k 4, position 105. In a step
          // with lost records the walk may fall back from 105 down to 100; in a complete step
          // nothing but 105 is tried.
          if (s->LostRecords() != 0)
            ReadRecordLayerData(s->startPos, k + 1, row.texts, layout, o, &running);
          else
            ReadRecordLayerData(s->startPos + k + 1, 0, row.texts, layout, o, &running);
        }
        break;
      }
      default: break;
    }
  }
  return 1;
}

namespace {

// A cell whose text holds tabs, line ends or backslashes (a text field's raw bytes) keeps one
// line: they are written as \t, \n, \r and \\.
std::wstring TsvEscaped(const std::wstring& text)
{
  // Backslashes are escaped as well, so a text that already holds a backslash and a t stays
  // distinct from an escaped tab.
  if (text.find_first_of(L"\t\n\r\\") == std::wstring::npos)
    return text;
  std::wstring out;
  for (wchar_t c : text) {
    switch (c) {
      case L'\t': out += L"\\t"; break;
      case L'\n': out += L"\\n"; break;
      case L'\r': out += L"\\r"; break;
      case L'\\': out += L"\\\\"; break;
      default: out += c; break;
    }
  }
  return out;
}

}  // namespace

// Must count as the row methods fill, because Put drops what does not fit. With 5 table columns
// and 2 present auxiliary values, a step row has 31 + 5 + 4 = 40 cells and a record row 8 + 5 + 2
// = 15. An unknown layer has none.
size_t RowColumnCount(int layer, const VYK90::VarInfoTable* table)
{
  size_t mains = 0;
  size_t aux = 0;
  if (table) {
    mains = table->columns.size();
    for (const VYK90::AuxVarGroup& g : table->groups) {
      for (AuxValueKind kind : kAuxValueKinds)
        aux += AuxOf(g, kind).IsSet();
    }
  }
  switch (layer) {
    case kCycleRow: return kCycleColumns;
    case kStepRow: return kStepFixedColumns + mains + 2 * aux;
    case kRecordRow:
    case kFoldRecordRow: return kRecordFixedColumns + mains + aux;
    default: return 0;
  }
}

// Writes one line for each row of a layer, without a heading line. The source must be the one the
// reader was made from, since row counts come from it and the texts from the reader.
void WriteLayerRowsTsv(CGridRowReader& reader, const GridRowSource& source, int layer,
                       const LayoutSettings& layout, const RowOptions& options, std::ostream& out)
{
  CGridRowReader::Texts texts(RowColumnCount(layer, source.table));
  // False once the stream failed: the rows after it would be read for nothing.
  auto line = [&] {
    for (size_t k = 0; k < texts.size(); ++k) {
      if (k > 0)
        out << '\t';
      out << platform::WideToUtf8(TsvEscaped(texts[k]));
    }
    return static_cast<bool>(out << '\n');
  };
  const StepIndex& index = *source.index;
  if (layer == kCycleRow || layer == kStepRow) {
    const size_t rows = layer == kCycleRow ? index.Cycles().size() : index.Steps().size();
    for (unsigned n = 0; n < rows; ++n) {
      // The vector is reused, and a cycle or step row may leave cells unfilled, which would
      // otherwise repeat the row before.
      std::fill(texts.begin(), texts.end(), std::wstring());
      if (layer == kCycleRow)
        reader.ReadCycleLayerData(n, texts, layout, options);
      else
        reader.ReadStepLayerData(n, texts, layout, options);
      if (!line())
        return;
    }
    return;
  }
  const uint64_t records = source.records ? source.records->RecordCount() : 0;
  // A 64-bit counter, so the loop also ends for a count above the 32-bit range. With forward 0, an
  // unreadable record gives a line of empty cells, not a copy of its neighbour, and lines keep
  // matching record positions.
  for (uint64_t p = 0; p < records && p <= UINT32_MAX; ++p) {
    reader.ReadRecordLayerData(static_cast<uint32_t>(p), 0, texts, layout, options, nullptr);
    if (!line())
      return;
  }
}
