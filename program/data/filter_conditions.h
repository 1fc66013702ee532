// The rules behind the two settings pages of the data filter, without any window:
//
// CDataFilterLD holds the five values of the three-stage method (stage ends, voltage steps and
// the time interval) and reads them from the texts of the stage page; its presets C1 and C2 give
// the texts the page shows.
//
// CDataFilterMC holds up to three conditions (field, operator, value) and the two joins between
// them, and tests them for a cycle, a step or a record: one row at a time (TestRow and its step and
// cycle twins), folded left to right (TestRecord, IsStepWhollyKept, IsCycleWhollyKept), or turned
// into a sorted list of disjoint ranges (BuildRanges) for the filter's range methods. The
// references of the interval fields are the values of the last record the filter wrote.
//
// Both are plain values: the filter takes a copy before its run and works on that copy alone, so
// a page that changes during a run does not change the run. Neither has a lock.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// The fields a condition row can test, by their index in the field list of the page.
enum EFilterField : int {
  kFieldNone = -1,
  kFieldCycleId = 0,   // cycle index + 1
  kFieldStepId = 1,    // step index in the test + 1
  kFieldRecordId = 2,  // record number
  kFieldRunTimer = 3,  // record time, microseconds
  kFieldVoltage = 4,
  kFieldCurrent = 5,
  kFieldCap = 6,
  kFieldDelTime = 7,    // |time - reference time|
  kFieldDelVol = 8,     // |voltage - reference voltage|
  kFieldDelCur = 9,     // |current - reference current|
  kFieldDelCap = 10,    // |capacity - reference capacity|
  kFieldDelRecId = 11,  // |record number - reference record number|
  kFieldCount = 12
};

// Operators, by their index in the operator list of a row.
enum EFilterOp : int { kOpNone = -1, kOpGe = 0, kOpLe = 1, kOpEq = 2 };

// The values of one record that the conditions look at.
struct FilterRecordValues {
  uint32_t recordNo = 0;
  uint64_t timeUs = 0;
  double voltage = 0;
  double current = 0;
  double capacity = 0;
};

// One condition row. value is in the record's units (the entered text converted by the field).
struct FilterRow {
  int field = kFieldNone;
  int op = kOpNone;
  double value = 0;
  double reference = 0;  // interval fields: the value of the last written record
};

// A closed range [lo, hi] of the range methods.
using FilterRange = std::pair<double, double>;

// ---- the field list --------------------------------------------------------------------------

// Name of a field in a display language (0 Chinese, 1 English); empty for an unknown field.
std::wstring GetFieldText(int field, int language);
// The unit label of a field ("ms", "V", "mA", "mAh", "mV"); empty for fields without one.
std::wstring GetUnitText(int field);
// The operator texts of the page: "≥", "≤", "=".
std::wstring GetOperatorText(int op);
bool IsIntervalField(int field);
// The operators a field offers and the one selected when the field is chosen: an interval field
// offers "≥" alone, selected; any other field all three, none selected.
std::vector<int> GetOperatorsForField(int field, int& selected);
// An entered number converted into the record's units by the field (x 1000 for times,
// x 3600 for capacities, / 1000 for voltage intervals).
double ConvertEnteredValue(int field, double entered);
// Reads a number as "%lf" does; false (value unchanged) when the text holds none.
bool ReadNumberText(const std::wstring& text, double& value);

// ---- the condition page ----------------------------------------------------------------------

class CDataFilterMC {
public:
  static constexpr int kRows = 3;
  // Joins: 1 AND, 0 OR.
  static constexpr uint8_t kJoinOr = 0;
  static constexpr uint8_t kJoinAnd = 1;
  // The full range of a row that does not narrow anything. It is unbounded at both ends, so that
  // times in microseconds (which pass 2^32 after 72 minutes) and the negative capacities of
  // discharge steps are never cut off by a row that narrows nothing.
  static const FilterRange kFullRange;

  CDataFilterMC();

  // The page's state: field and operator selections of the rows (-1: none).
  void SetField(int row, int field);
  void SetOperator(int row, int op);
  // Sets field and operator as the page does when a field is chosen (OnFieldChanged): interval
  // fields get "≥", others no operator.
  void ChooseField(int row, int field);
  // The Clear button of a row: no field, no operator; the value stays until the next read.
  void ClearRow(int row);
  // Reads each row's value text with "%lf" (an unreadable text keeps the previous value) and
  // converts it by the row's field.
  void ReadValues(const std::array<std::wstring, kRows>& texts);
  // Sets the joins from the OR radios (true: OR chosen); a join before a row without a field is
  // AND, so an empty row never lets every record pass.
  void ReadJoins(bool join1Or, bool join2Or);
  void SetValue(int row, double value) { m_rows[Clamp(row)].value = value; }

  const FilterRow& Row(int row) const { return m_rows[Clamp(row)]; }
  uint8_t Join(int n) const { return n == 1 ? m_join1 : m_join2; }

  // Row tests. step and cycle are 0-based indexes, -1 for "none". Rows on voltage, current and
  // capacity compare in single precision, the precision the records store them in.
  bool TestRow(const FilterRecordValues* record, int64_t step, int64_t cycle, int row) const;
  bool TestRowForStep(int64_t step, int64_t cycle, int row) const;
  bool TestRowForCycle(int64_t cycle, int row) const;

  // The left-to-right folds of the three rows (no precedence; tests short-circuit).
  bool TestRecord(const FilterRecordValues& record, int64_t step, int64_t cycle) const;
  bool IsStepWhollyKept(int64_t step, int64_t cycle) const;
  bool IsCycleWhollyKept(int64_t cycle) const;
  // The filter's cycle and step tests: rows on other fields count as true.
  bool PassesCycle(int64_t cycle) const;
  bool PassesStep(int64_t step, int64_t cycle) const;

  // Rows on interval fields take the record's value of their quantity as reference.
  void UpdateReferences(const FilterRecordValues& record);

  // The ranges of the rows for one step, combined by the joins: sorted by lower end, disjoint.
  std::vector<FilterRange> BuildRanges(int64_t step, int64_t cycle) const;

  // True when every row's field is none or one of the given fields.
  bool OnlyFields(std::initializer_list<int> fields) const;

private:
  static int Clamp(int row) { return row < 0 ? 0 : (row >= kRows ? kRows - 1 : row); }
  static bool Compare(double x, int op, double v);
  template <typename Test>
  bool Fold(Test test) const;

  std::array<FilterRow, kRows> m_rows{};
  uint8_t m_join1 = kJoinAnd;
  uint8_t m_join2 = kJoinAnd;
};

// Combines a range into a sorted list of disjoint ranges: AND keeps the overlaps, OR merges.
// A row that gives no range (none) empties the list under AND and leaves it under OR.
void CombineRange(std::vector<FilterRange>& list, const FilterRange* range, uint8_t join);

// ---- the stage page --------------------------------------------------------------------------

class CDataFilterLD {
public:
  // The texts of the page's five edits and two start labels.
  struct Texts {
    std::wstring stage1End;  // "H:M:S"; also the start label of stage 2
    std::wstring stage2End;  // "H:M:S"; also the start label of stage 3
    std::wstring dV1;        // millivolts
    std::wstring dT;         // milliseconds
    std::wstring dV3;        // millivolts
  };

  // The texts of the presets C1 and C2.
  static Texts PresetC1();
  static Texts PresetC2();

  // Reads the five values; a number that cannot be read keeps the previous value (0 at first),
  // a time text is read field by field ("90" and "0:1:30" are both 90 seconds).
  void ReadValues(const Texts& texts);

  uint64_t m_t1Us = 0;  // end of stage 1, microseconds from the start of a step
  uint64_t m_t2Us = 0;  // end of stage 2
  double m_dV1 = 0;     // volts
  double m_dTUs = 0;    // microseconds
  double m_dV3 = 0;     // volts
};
