/*
 * Turns the texts and selections of the filter's settings into numeric rules and decides which
 * cycles, steps and records meet them. Fields and operators are chosen first, because the value
 * texts are scaled by each row's field and the joins depend on which rows have one. The tests then
 * read the same three rows and two joins, either as yes/no answers folded from left to right or as
 * numeric ranges combined in the same order. Interval rows also depend on references that change
 * only through UpdateReferences. The stage settings are separate and share just the text-reading
 * helpers.
 */
#include "program/data/filter_conditions.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <limits>

#include "common/conversions.h"

namespace {

struct FieldEntry {
  const wchar_t* chinese;
  const wchar_t* english;
  const wchar_t* unit;
  double factor;  // entered value x factor = value in the record's units
};

// Indexed directly by EFilterField, so the entries must stay in the enum's order. An entered
// voltage interval of 20 mV becomes 20 x 0.001 = 0.02 V, and a capacity of 2 mAh becomes 2 x 3600
// = 7200.
const FieldEntry kFields[kFieldCount] = {
    {L"循环序号", L"CycleID", L"", 1.0},       {L"工步序号", L"Step ID", L"", 1.0},
    {L"记录序号", L"Record ID", L"", 1.0},     {L"测试时间", L"RunTimer", L"ms", 1000.0},
    {L"电压", L"Voltage", L"V", 1.0},          {L"电流", L"Current", L"mA", 1.0},
    {L"容量", L"Cap", L"mAh", 3600.0},         {L"时间间隔", L"Del_Time", L"ms", 1000.0},
    {L"电压间隔", L"Del_Vol", L"mV", 0.001},   {L"电流间隔", L"Del_Cur", L"mA", 1.0},
    {L"容量间隔", L"Del_Cap", L"mAh", 3600.0}, {L"记录序号间隔", L"Del_RecID", L"", 1.0},
};

bool ValidField(int field)
{
  return field >= 0 && field < kFieldCount;
}

// A time text "H:M:S" read field by field as "%d" reads each (fractions dropped, an unreadable
// field counts 0); each field left of the rightmost counts 60 times the one to its right.
bool ReadHmsText(const std::wstring& text, uint64_t& seconds)
{
  // A blank text is refused rather than read as 0, so the caller keeps its earlier value.
  if (text.find_first_not_of(L" \t") == std::wstring::npos)
    return false;
  int64_t total = 0;
  size_t start = 0;
  while (true) {
    size_t colon = text.find(L':', start);
    std::wstring piece =
        text.substr(start, colon == std::wstring::npos ? std::wstring::npos : colon - start);
    int value = 0;
    if (std::swscanf(piece.c_str(), L"%d", &value) != 1)
      value = 0;
    // Dividing by 61 instead of 60 leaves room for the added field: a total that passes can be
    // multiplied by 60 and take any int without exceeding int64_t.
    if (total > std::numeric_limits<int64_t>::max() / 61)
      return false;
    // "0:1:30" runs 0, then 0 x 60 + 1 = 1, then 1 x 60 + 30 = 90.
    total = total * 60 + value;
    if (colon == std::wstring::npos)
      break;
    start = colon + 1;
  }
  // A field may carry a minus sign; a negative total becomes 0 instead of wrapping to a huge
  // unsigned number.
  seconds = total < 0 ? 0 : static_cast<uint64_t>(total);
  return true;
}

// A value as a single-precision field of a record holds it: the nearest such value (infinite
// beyond their range, which a conversion would leave undefined).
double AsStoredInRecord(double v)
{
  // NaN fails both comparisons below and passes through the cast as NaN.
  constexpr double kLargest = std::numeric_limits<float>::max();
  if (v > kLargest)
    return std::numeric_limits<double>::infinity();
  if (v < -kLargest)
    return -std::numeric_limits<double>::infinity();
  return static_cast<float>(v);
}

// Widens char by char without decoding, which is right for ASCII text only.
std::wstring Widen(const std::string& ascii)
{
  return std::wstring(ascii.begin(), ascii.end());
}

}  // namespace

// ---- the field list --------------------------------------------------------------------------

std::wstring GetFieldText(int field, int language)
{
  if (!ValidField(field))
    return {};
  return language == 1 ? kFields[field].english : kFields[field].chinese;
}

std::wstring GetUnitText(int field)
{
  return ValidField(field) ? kFields[field].unit : L"";
}

std::wstring GetOperatorText(int op)
{
  switch (op) {
    case kOpGe: return L"≥";
    case kOpLe: return L"≤";
    case kOpEq: return L"=";
    default: return {};
  }
}

// Relies on the interval fields being contiguous in EFilterField, from kFieldDelTime to
// kFieldDelRecId.
bool IsIntervalField(int field)
{
  return field >= kFieldDelTime && field <= kFieldDelRecId;
}

std::vector<int> GetOperatorsForField(int field, int& selected)
{
  if (IsIntervalField(field)) {
    selected = kOpGe;
    return {kOpGe};
  }
  selected = kOpNone;
  return {kOpGe, kOpLe, kOpEq};
}

// Without a valid field the number is returned unscaled.
double ConvertEnteredValue(int field, double entered)
{
  return ValidField(field) ? entered * kFields[field].factor : entered;
}

// Only the start of the text has to be a number: "20abc" gives 20. The local variable keeps the
// caller's value untouched on failure.
bool ReadNumberText(const std::wstring& text, double& value)
{
  double v = 0;
  if (std::swscanf(text.c_str(), L"%lf", &v) != 1)
    return false;
  value = v;
  return true;
}

// ---- the condition page ----------------------------------------------------------------------

const FilterRange CDataFilterMC::kFullRange{-std::numeric_limits<double>::infinity(),
                                            std::numeric_limits<double>::infinity()};

CDataFilterMC::CDataFilterMC() = default;

// An unknown field is stored as none, so the stored field is always a valid table index or
// kFieldNone. Operator, value and reference stay as they were, and a value already converted is
// not rescaled for the new field.
void CDataFilterMC::SetField(int row, int field)
{
  m_rows[Clamp(row)].field = ValidField(field) ? field : kFieldNone;
}

void CDataFilterMC::SetOperator(int row, int op)
{
  m_rows[Clamp(row)].op = (op >= kOpGe && op <= kOpEq) ? op : kOpNone;
}

void CDataFilterMC::ChooseField(int row, int field)
{
  SetField(row, field);
  int selected = kOpNone;
  GetOperatorsForField(m_rows[Clamp(row)].field, selected);
  SetOperator(row, selected);
}

// The joins are not touched here; ReadJoins has to run again for a join before the cleared row to
// fall back to AND.
void CDataFilterMC::ClearRow(int row)
{
  m_rows[Clamp(row)].field = kFieldNone;
  m_rows[Clamp(row)].op = kOpNone;
}

// The fields must be set before this call, since each conversion uses the row's current field.
// "1.5" is stored as 1500 in a run time row but as 1.5 in a voltage row.
void CDataFilterMC::ReadValues(const std::array<std::wstring, kRows>& texts)
{
  for (int i = 0; i < kRows; ++i) {
    FilterRow& r = m_rows[i];
    double entered = 0;
    if (ReadNumberText(texts[i], entered))
      r.value = ConvertEnteredValue(r.field, entered);
  }
}

// Join 1 lies between rows 0 and 1, join 2 between rows 1 and 2. An empty row tests true, which is
// neutral under AND but would make the fold true under OR. Call this after the fields are set.
void CDataFilterMC::ReadJoins(bool join1Or, bool join2Or)
{
  m_join1 = join1Or ? kJoinOr : kJoinAnd;
  m_join2 = join2Or ? kJoinOr : kJoinAnd;
  if (m_rows[1].field == kFieldNone)
    m_join1 = kJoinAnd;
  if (m_rows[2].field == kFieldNone)
    m_join2 = kJoinAnd;
}

// Equality is exact, with no tolerance. A row with no operator fails, as does any comparison with
// NaN.
bool CDataFilterMC::Compare(double x, int op, double v)
{
  switch (op) {
    case kOpGe: return x >= v;
    case kOpLe: return x <= v;
    case kOpEq: return x == v;
    default: return false;
  }
}

// The record may be null for rows on cycle or step; rows that need record data then fail. Indexes
// are 0-based while entered numbers start at 1, so cycle index 4 is compared as 5.
bool CDataFilterMC::TestRow(const FilterRecordValues* record, int64_t step, int64_t cycle,
                            int row) const
{
  const FilterRow& r = m_rows[Clamp(row)];
  double x = 0;
  // Voltage, current and capacity are stored in single precision: the value is compared as a
  // record would hold it, so that "= 4.2" meets the records held at 4.2 V.
  double v = r.value;
  switch (r.field) {
    case kFieldNone: return true;
    case kFieldCycleId:
      if (cycle < 0)
        return false;
      x = static_cast<double>(cycle) + 1;
      break;
    case kFieldStepId:
      if (step < 0)
        return false;
      x = static_cast<double>(step) + 1;
      break;
    default:
      if (record == nullptr)
        return false;
      switch (r.field) {
        case kFieldRecordId: x = record->recordNo; break;
        case kFieldRunTimer: x = static_cast<double>(record->timeUs); break;
        // Both sides are rounded alike. The single-precision value nearest 4.2 is about 4.1999998,
        // so against an unrounded 4.2 such a record would fail "≥" as well as "=".
        case kFieldVoltage:
          x = AsStoredInRecord(record->voltage);
          v = AsStoredInRecord(v);
          break;
        case kFieldCurrent:
          x = AsStoredInRecord(record->current);
          v = AsStoredInRecord(v);
          break;
        case kFieldCap:
          x = AsStoredInRecord(record->capacity);
          v = AsStoredInRecord(v);
          break;
        // Converting to double before subtracting lets a record earlier than the reference give a
        // negative difference for fabs; unsigned subtraction would wrap.
        case kFieldDelTime: x = std::fabs(static_cast<double>(record->timeUs) - r.reference); break;
        case kFieldDelVol: x = std::fabs(record->voltage - r.reference); break;
        case kFieldDelCur: x = std::fabs(record->current - r.reference); break;
        case kFieldDelCap: x = std::fabs(record->capacity - r.reference); break;
        case kFieldDelRecId:
          x = std::fabs(static_cast<double>(record->recordNo) - r.reference);
          break;
        default: return false;
      }
  }
  return Compare(x, r.op, v);
}

// A row that needs record data counts as false because the step alone cannot settle it. A true
// fold over these answers therefore holds whatever the records contain.
bool CDataFilterMC::TestRowForStep(int64_t step, int64_t cycle, int row) const
{
  const FilterRow& r = m_rows[Clamp(row)];
  if (r.field == kFieldNone)
    return true;
  if (r.field == kFieldCycleId)
    return cycle >= 0 && Compare(static_cast<double>(cycle) + 1, r.op, r.value);
  if (r.field == kFieldStepId)
    return step >= 0 && Compare(static_cast<double>(step) + 1, r.op, r.value);
  return false;
}

// Step rows count as false here too, since a cycle index does not settle them.
bool CDataFilterMC::TestRowForCycle(int64_t cycle, int row) const
{
  const FilterRow& r = m_rows[Clamp(row)];
  if (r.field == kFieldNone)
    return true;
  if (r.field == kFieldCycleId)
    return cycle >= 0 && Compare(static_cast<double>(cycle) + 1, r.op, r.value);
  return false;
}

// Strictly left to right: A OR B AND C means (A or B) and C. A row is skipped when it can't change
// the result, that is, after false under AND or true under OR, so a test must not rely on being
// called for every row.
template <typename Test>
bool CDataFilterMC::Fold(Test test) const
{
  bool r = test(0);
  const uint8_t joins[2] = {m_join1, m_join2};
  for (int row = 1; row < kRows; ++row) {
    if (joins[row - 1] == kJoinAnd) {
      if (r)
        r = test(row);
    } else {
      if (!r)
        r = test(row);
    }
  }
  return r;
}

bool CDataFilterMC::TestRecord(const FilterRecordValues& record, int64_t step, int64_t cycle) const
{
  return Fold([&](int row) { return TestRow(&record, step, cycle, row); });
}

bool CDataFilterMC::IsStepWhollyKept(int64_t step, int64_t cycle) const
{
  return Fold([&](int row) { return TestRowForStep(step, cycle, row); });
}

bool CDataFilterMC::IsCycleWhollyKept(int64_t cycle) const
{
  return Fold([&](int row) { return TestRowForCycle(cycle, row); });
}

// The opposite assumption to IsCycleWhollyKept: undecided rows count as true, so false rules the
// cycle out while true only means its records may pass. With "cycle ≥ 3 AND voltage ≥ 4", cycle
// index 1 fails as 2 ≥ 3; joined by OR it passes.
bool CDataFilterMC::PassesCycle(int64_t cycle) const
{
  return Fold([&](int row) {
    int f = m_rows[row].field;
    return (f == kFieldNone || f == kFieldCycleId) ? TestRowForCycle(cycle, row) : true;
  });
}

// Works like PassesCycle, with step rows decided as well.
bool CDataFilterMC::PassesStep(int64_t step, int64_t cycle) const
{
  return Fold([&](int row) {
    int f = m_rows[row].field;
    return (f == kFieldNone || f == kFieldCycleId || f == kFieldStepId)
               ? TestRowForStep(step, cycle, row)
               : true;
  });
}

// TestRow never moves the references, so the caller must do it here once a record is written.
// Until the first call they are 0 and intervals are measured from 0.
void CDataFilterMC::UpdateReferences(const FilterRecordValues& record)
{
  for (FilterRow& r : m_rows) {
    switch (r.field) {
      case kFieldDelTime: r.reference = static_cast<double>(record.timeUs); break;
      case kFieldDelVol: r.reference = record.voltage; break;
      case kFieldDelCur: r.reference = record.current; break;
      case kFieldDelCap: r.reference = record.capacity; break;
      case kFieldDelRecId: r.reference = record.recordNo; break;
      default: break;
    }
  }
}

// Rows without a field are skipped, so three empty rows give true for any list.
bool CDataFilterMC::OnlyFields(std::initializer_list<int> fields) const
{
  for (const FilterRow& r : m_rows) {
    if (r.field == kFieldNone)
      continue;
    if (std::find(fields.begin(), fields.end(), r.field) == fields.end())
      return false;
  }
  return true;
}

// Expects the list sorted and disjoint, and keeps it so. Under AND, [1,5] [8,12] with [4,9] gives
// [4,5] [8,9].
void CombineRange(std::vector<FilterRange>& list, const FilterRange* range, uint8_t join)
{
  if (join == CDataFilterMC::kJoinAnd) {
    if (range == nullptr) {
      list.clear();
      return;
    }
    const double a = range->first, b = range->second;
    std::vector<FilterRange> kept;
    for (const FilterRange& r : list) {
      // The ranges are closed, so two that share just an end point still overlap there, in a
      // single point.
      if (a > r.second || r.first > b)
        continue;
      kept.emplace_back(std::max(r.first, a), std::min(r.second, b));
    }
    list.swap(kept);
    return;
  }
  if (range == nullptr)
    return;
  const double a = range->first, b = range->second;
  if (list.empty()) {
    list.push_back(*range);
    return;
  }
  // Widens the first range that overlaps, then absorbs the following ones it now reaches. [1,3]
  // [5,7] [10,12] with [2,6] first gives [1,6], then takes in [5,7], leaving [1,7] [10,12].
  for (size_t i = 0; i < list.size(); ++i) {
    FilterRange& r = list[i];
    if (a > r.second || r.first > b)
      continue;
    r.first = std::min(r.first, a);
    r.second = std::max(r.second, b);
    size_t j = i + 1;
    while (j < list.size() && list[j].first <= r.second) {
      r.second = std::max(r.second, list[j].second);
      ++j;
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i + 1),
               list.begin() + static_cast<std::ptrdiff_t>(j));
    return;
  }
  // Nothing overlaps, so placing the range before the first one that starts later keeps the order;
  // if none does, it goes at the end.
  auto at =
      std::find_if(list.begin(), list.end(), [&](const FilterRange& r) { return r.first > a; });
  list.insert(at, *range);
}

// Follows the same left-to-right order as Fold, with row 0 starting the list. An empty list means
// no range is left for this step.
std::vector<FilterRange> CDataFilterMC::BuildRanges(int64_t step, int64_t cycle) const
{
  // The range of one row, or none.
  auto rowRange = [&](int row, FilterRange& out) -> bool {
    const FilterRow& r = m_rows[row];
    out = kFullRange;
    switch (r.field) {
      case kFieldCycleId:
      // These rows don't depend on a record's position: they give the full range when the step or
      // cycle matches and none otherwise.
      case kFieldStepId: return TestRowForStep(step, cycle, row);
      case kFieldRecordId:
      case kFieldRunTimer:
      case kFieldCap:
        if (r.op == kOpGe) {
          out.first = r.value;
        } else if (r.op == kOpLe) {
          // Record numbers begin at 1; a time of 0 (a test's first record) and capacities of 0
          // and below (a step's first record, a rest, a discharge stored negative) are at or
          // below the value as the row test finds them, so they stay in the range.
          if (r.field == kFieldRecordId)
            out.first = 1;
          out.second = r.value;
        } else if (r.op == kOpEq) {
          out.first = out.second = r.value;
        }
        return true;
      // Empty rows, and rows on voltage, current or intervals, narrow nothing; the ranges do not
      // express their conditions.
      default: return true;
    }
  };

  std::vector<FilterRange> list;
  FilterRange r;
  if (rowRange(0, r))
    list.push_back(r);
  const uint8_t joins[2] = {m_join1, m_join2};
  for (int row = 1; row < kRows; ++row) {
    bool has = rowRange(row, r);
    CombineRange(list, has ? &r : nullptr, joins[row - 1]);
  }
  return list;
}

// ---- the stage page --------------------------------------------------------------------------

CDataFilterLD::Texts CDataFilterLD::PresetC1()
{
  // Read back through ReadValues, these give ends at 10 s and 40 s, steps of 0.02 V and an
  // interval of 1,000,000 microseconds.
  return {Widen(SecondsToHms(10)), Widen(SecondsToHms(40)), L"20", L"1000", L"20"};
}

CDataFilterLD::Texts CDataFilterLD::PresetC2()
{
  return {Widen(SecondsToHms(30)), Widen(SecondsToHms(240)), L"20", L"3000", L"20"};
}

void CDataFilterLD::ReadValues(const Texts& texts)
{
  // Seconds to microseconds, saturating.
  auto us = [](uint64_t seconds) {
    // The test comes before the multiplication, which would otherwise wrap round to a small time.
    return seconds > UINT64_MAX / 1000000ULL ? UINT64_MAX : seconds * 1000000ULL;
  };
  // Shared by both time reads, but used only after a successful one, so the first end can't leak
  // into the second.
  uint64_t seconds = 0;
  if (ReadHmsText(texts.stage1End, seconds))
    m_t1Us = us(seconds);
  if (ReadHmsText(texts.stage2End, seconds))
    m_t2Us = us(seconds);
  double v = 0;
  if (ReadNumberText(texts.dV1, v))
    m_dV1 = v / 1000.0;
  if (ReadNumberText(texts.dT, v))
    m_dTUs = v * 1000.0;
  if (ReadNumberText(texts.dV3, v))
    m_dV3 = v / 1000.0;
}
