#include "program/data/filter_conditions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

CDataFilterMC Conditions(std::initializer_list<FilterRow> rows, bool join1Or = false,
                         bool join2Or = false)
{
  CDataFilterMC mc;
  int i = 0;
  for (const FilterRow& r : rows) {
    mc.SetField(i, r.field);
    mc.SetOperator(i, r.op);
    mc.SetValue(i, r.value);
    ++i;
  }
  mc.ReadJoins(join1Or, join2Or);
  return mc;
}

TEST(FilterFieldList, NamesUnitsAndConversions)
{
  struct Case {
    int field;
    const wchar_t* chinese;
    const wchar_t* english;
    const wchar_t* unit;
    double entered, converted;
  };
  const Case cases[] = {
      {kFieldCycleId, L"循环序号", L"CycleID", L"", 3, 3},
      {kFieldStepId, L"工步序号", L"Step ID", L"", 2, 2},
      {kFieldRecordId, L"记录序号", L"Record ID", L"", 100, 100},
      {kFieldRunTimer, L"测试时间", L"RunTimer", L"ms", 1.5, 1500},
      {kFieldVoltage, L"电压", L"Voltage", L"V", 4.2, 4.2},
      {kFieldCurrent, L"电流", L"Current", L"mA", 500, 500},
      {kFieldCap, L"容量", L"Cap", L"mAh", 2, 7200},
      {kFieldDelTime, L"时间间隔", L"Del_Time", L"ms", 10, 10000},
      {kFieldDelVol, L"电压间隔", L"Del_Vol", L"mV", 20, 0.02},
      {kFieldDelCur, L"电流间隔", L"Del_Cur", L"mA", 5, 5},
      {kFieldDelCap, L"容量间隔", L"Del_Cap", L"mAh", 1, 3600},
      {kFieldDelRecId, L"记录序号间隔", L"Del_RecID", L"", 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english);
    EXPECT_EQ(GetFieldText(c.field, 0), c.chinese);
    EXPECT_EQ(GetFieldText(c.field, 1), c.english);
    EXPECT_EQ(GetUnitText(c.field), c.unit);
    EXPECT_DOUBLE_EQ(ConvertEnteredValue(c.field, c.entered), c.converted);
  }
  EXPECT_EQ(GetFieldText(kFieldNone, 0), L"");
  EXPECT_EQ(GetFieldText(kFieldCount, 1), L"");
}

TEST(FilterFieldList, IntervalFieldsOfferOnlyGreaterOrEqualAlreadySelected)
{
  for (int f = 0; f < kFieldCount; ++f) {
    int selected = 99;
    std::vector<int> ops = GetOperatorsForField(f, selected);
    if (f >= kFieldDelTime) {
      EXPECT_EQ(ops, std::vector<int>{kOpGe}) << f;
      EXPECT_EQ(selected, kOpGe) << f;
    } else {
      EXPECT_EQ(ops, (std::vector<int>{kOpGe, kOpLe, kOpEq})) << f;
      EXPECT_EQ(selected, kOpNone) << f;
    }
  }
  EXPECT_EQ(GetOperatorText(kOpGe), L"≥");
  EXPECT_EQ(GetOperatorText(kOpLe), L"≤");
  EXPECT_EQ(GetOperatorText(kOpEq), L"=");

  CDataFilterMC mc;
  mc.ChooseField(0, kFieldDelTime);
  EXPECT_EQ(mc.Row(0).op, kOpGe);
  mc.ChooseField(0, kFieldVoltage);
  EXPECT_EQ(mc.Row(0).op, kOpNone);
}

TEST(FilterConditionPage, ReadValuesConvertsAndKeepsUnreadable)
{
  CDataFilterMC mc;
  mc.ChooseField(0, kFieldCap);
  mc.ChooseField(1, kFieldDelVol);
  mc.ChooseField(2, kFieldRunTimer);
  mc.ReadValues({L"2", L"20", L"abc"});
  EXPECT_DOUBLE_EQ(mc.Row(0).value, 7200);
  EXPECT_DOUBLE_EQ(mc.Row(1).value, 0.02);
  EXPECT_DOUBLE_EQ(mc.Row(2).value, 0);  // unreadable: the previous value, 0 at first
  mc.ReadValues({L"", L" 40mV", L"3"});
  EXPECT_DOUBLE_EQ(mc.Row(0).value, 7200);
  EXPECT_DOUBLE_EQ(mc.Row(1).value, 0.04);
  EXPECT_DOUBLE_EQ(mc.Row(2).value, 3000);
}

TEST(FilterConditionPage, ClearRowRemovesFieldAndOperator)
{
  CDataFilterMC mc;
  mc.ChooseField(1, kFieldDelTime);
  mc.ClearRow(1);
  EXPECT_EQ(mc.Row(1).field, kFieldNone);
  EXPECT_EQ(mc.Row(1).op, kOpNone);
  EXPECT_EQ(GetUnitText(kFieldDelTime), L"ms");  // the label comes from the field, kept by the page
}

TEST(FilterConditionPage, EmptyRowsForceAndJoins)
{
  // Row 2 empty with OR chosen: join 1 becomes AND, so the empty row does not let all pass.
  CDataFilterMC mc = Conditions({{kFieldVoltage, kOpGe, 4.0}, {}, {}}, true, true);
  EXPECT_EQ(mc.Join(1), CDataFilterMC::kJoinAnd);
  EXPECT_EQ(mc.Join(2), CDataFilterMC::kJoinAnd);
  FilterRecordValues low;
  low.voltage = 3.0;
  EXPECT_FALSE(mc.TestRecord(low, 0, 0));

  // An empty row 1 joined by OR makes every record pass.
  CDataFilterMC all = Conditions({{}, {kFieldVoltage, kOpGe, 4.0}, {}}, true, false);
  EXPECT_EQ(all.Join(1), CDataFilterMC::kJoinOr);
  EXPECT_TRUE(all.TestRecord(low, 0, 0));
}

TEST(FilterConditionPage, RowTests)
{
  FilterRecordValues rec;
  rec.recordNo = 50;
  rec.timeUs = 2'000'000;
  rec.voltage = 3.7;
  rec.current = -500;
  rec.capacity = 1800;
  struct Case {
    FilterRow row;
    bool withRecord;
    int64_t step, cycle;
    bool expected;
  };
  const Case cases[] = {
      {{kFieldNone, kOpNone, 0}, false, -1, -1, true},
      {{kFieldCycleId, kOpGe, 3}, false, -1, 2, true},
      {{kFieldCycleId, kOpGe, 3}, false, -1, 1, false},
      {{kFieldCycleId, kOpEq, 3}, true, 5, -1, false},  // needs the cycle
      {{kFieldStepId, kOpLe, 4}, false, 3, -1, true},
      {{kFieldStepId, kOpLe, 4}, true, -1, 0, false},  // needs the step
      {{kFieldRecordId, kOpEq, 50}, true, -1, -1, true},
      {{kFieldRecordId, kOpEq, 50}, false, 0, 0, false},  // needs the record
      {{kFieldRunTimer, kOpLe, 2'000'000}, true, -1, -1, true},
      {{kFieldVoltage, kOpGe, 3.7}, true, -1, -1, true},
      {{kFieldVoltage, kOpNone, 3.7}, true, -1, -1, false},  // no operator: false
      {{kFieldCurrent, kOpLe, -400}, true, -1, -1, true},
      {{kFieldCap, kOpGe, 1800.5}, true, -1, -1, false},
      {{kFieldDelTime, kOpGe, 1'000'000, 500'000}, true, -1, -1, true},
      {{kFieldDelTime, kOpGe, 1'600'000, 500'000}, true, -1, -1, false},
      {{kFieldDelVol, kOpGe, 0.15, 3.9}, true, -1, -1, true},  // |3.7 - 3.9|
      {{kFieldDelCur, kOpGe, 100, -300}, true, -1, -1, true},
      {{kFieldDelCap, kOpGe, 1000, 2900}, true, -1, -1, true},
      {{kFieldDelRecId, kOpGe, 10, 45}, true, -1, -1, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    CDataFilterMC mc;
    mc.SetField(0, c.row.field);
    mc.SetOperator(0, c.row.op);
    mc.SetValue(0, c.row.value);
    if (c.row.reference != 0) {
      FilterRecordValues ref;
      ref.timeUs = static_cast<uint64_t>(c.row.reference);
      ref.voltage = ref.current = ref.capacity = c.row.reference;
      ref.recordNo = static_cast<uint32_t>(c.row.reference);
      mc.UpdateReferences(ref);
    }
    EXPECT_EQ(mc.TestRow(c.withRecord ? &rec : nullptr, c.step, c.cycle, 0), c.expected)
        << "case " << i;
  }
}

// A record stores its voltage, current and capacity in single precision; the entered value (read
// as a double, and converted: mAh x 3600) meets the records that hold it, as the grid shows them.
TEST(FilterConditionPage, StoredValuesMeetTheValueAsEntered)
{
  struct Case {
    int field;
    const wchar_t* entered;
    float stored;  // the record's value, as its file holds it
  };
  const Case cases[] = {
      {kFieldVoltage, L"4.2", 4.2f},    // 4.19999980926... in the record
      {kFieldVoltage, L"3.65", 3.65f},  // 3.65000009536...
      {kFieldCurrent, L"-0.1", -0.1f},  // -0.100000001490...
      {kFieldCurrent, L"333.3", 333.3f},
      {kFieldCap, L"2.2", 7920.0f},     // 2.2 x 3600 = 7920.000000000001 as a double
      {kFieldCap, L"-0.35", -1260.0f},  // a discharge stored below 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.field << " " << c.stored);
    FilterRecordValues rec;
    double* value = c.field == kFieldVoltage   ? &rec.voltage
                    : c.field == kFieldCurrent ? &rec.current
                                               : &rec.capacity;
    auto meets = [&](float stored, int op) {
      *value = stored;
      CDataFilterMC mc;
      mc.SetField(0, c.field);
      mc.SetOperator(0, op);
      mc.ReadValues({c.entered, L"", L""});
      return mc.TestRecord(rec, 0, 0);
    };
    EXPECT_TRUE(meets(c.stored, kOpGe));
    EXPECT_TRUE(meets(c.stored, kOpLe));
    EXPECT_TRUE(meets(c.stored, kOpEq));
    // The next values a record can hold lie on their sides of it.
    const float above = std::nextafter(c.stored, std::numeric_limits<float>::infinity());
    const float below = std::nextafter(c.stored, -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(meets(above, kOpGe));
    EXPECT_FALSE(meets(above, kOpLe));
    EXPECT_FALSE(meets(above, kOpEq));
    EXPECT_FALSE(meets(below, kOpGe));
    EXPECT_TRUE(meets(below, kOpLe));
    EXPECT_FALSE(meets(below, kOpEq));
  }
}

TEST(FilterConditionPage, FoldsRunLeftToRightWithoutPrecedence)
{
  FilterRecordValues rec;
  rec.voltage = 3.0;
  // true OR false AND false: (true OR false) AND false = false; with precedence it would be true.
  CDataFilterMC mc = Conditions(
      {{kFieldVoltage, kOpLe, 3.5}, {kFieldVoltage, kOpGe, 4.0}, {kFieldVoltage, kOpGe, 4.0}}, true,
      false);
  EXPECT_FALSE(mc.TestRecord(rec, 0, 0));
  // false AND x OR true = true.
  CDataFilterMC mc2 = Conditions(
      {{kFieldVoltage, kOpGe, 4.0}, {kFieldVoltage, kOpGe, 0}, {kFieldVoltage, kOpLe, 3.0}}, false,
      true);
  EXPECT_TRUE(mc2.TestRecord(rec, 0, 0));
}

TEST(FilterConditionPage, CycleAndStepTests)
{
  // CycleID >= 3 AND Voltage <= 4.2: cycles 3 and later pass the cycle test, none is wholly
  // kept, and their records are tested one by one.
  CDataFilterMC mc = Conditions({{kFieldCycleId, kOpGe, 3}, {kFieldVoltage, kOpLe, 4.2}, {}});
  EXPECT_FALSE(mc.PassesCycle(1));
  EXPECT_TRUE(mc.PassesCycle(2));
  EXPECT_FALSE(mc.IsCycleWhollyKept(2));
  EXPECT_TRUE(mc.PassesStep(7, 2));
  EXPECT_FALSE(mc.IsStepWhollyKept(7, 2));
  FilterRecordValues rec;
  rec.voltage = 4.1;
  EXPECT_TRUE(mc.TestRecord(rec, 7, 2));
  rec.voltage = 4.3;
  EXPECT_FALSE(mc.TestRecord(rec, 7, 2));

  CDataFilterMC ids = Conditions({{kFieldCycleId, kOpGe, 2}, {kFieldStepId, kOpLe, 5}, {}});
  EXPECT_FALSE(ids.IsCycleWhollyKept(3));  // the step row is false for a cycle
  EXPECT_TRUE(ids.PassesCycle(3));
  EXPECT_TRUE(ids.IsStepWhollyKept(4, 3));
  EXPECT_FALSE(ids.PassesStep(5, 3));

  CDataFilterMC none;
  EXPECT_TRUE(none.IsCycleWhollyKept(0));
}

TEST(FilterConditionPage, ReferencesFollowTheWrittenRecord)
{
  CDataFilterMC mc = Conditions({{kFieldDelVol, kOpGe, 0.05}, {kFieldVoltage, kOpGe, 0}, {}});
  FilterRecordValues r;
  r.voltage = 3.60;
  mc.UpdateReferences(r);
  EXPECT_DOUBLE_EQ(mc.Row(0).reference, 3.60);
  EXPECT_DOUBLE_EQ(mc.Row(1).reference, 0);  // not an interval row
  r.voltage = 3.64;
  EXPECT_FALSE(mc.TestRecord(r, 0, 0));
  r.voltage = 3.66;
  EXPECT_TRUE(mc.TestRecord(r, 0, 0));
}

std::vector<FilterRange> Ranges(std::initializer_list<FilterRow> rows, bool j1Or, bool j2Or,
                                int64_t step = 0, int64_t cycle = 0)
{
  return Conditions(rows, j1Or, j2Or).BuildRanges(step, cycle);
}

TEST(FilterRanges, RowRangesAndJoins)
{
  using R = std::vector<FilterRange>;
  const FilterRow none{};
  // A row without field is the full range; "<=" starts at 1 for record numbers and keeps the
  // full range's lower end for times and capacities; "=" is one point.
  EXPECT_EQ(Ranges({none, none, none}, false, false), (R{{-kInf, kInf}}));
  EXPECT_EQ(Ranges({{kFieldRecordId, kOpLe, 40}, none, none}, false, false), (R{{1, 40}}));
  EXPECT_EQ(Ranges({{kFieldRunTimer, kOpLe, 40}, none, none}, false, false), (R{{-kInf, 40}}));
  EXPECT_EQ(Ranges({{kFieldCap, kOpLe, 40}, none, none}, false, false), (R{{-kInf, 40}}));
  EXPECT_EQ(Ranges({{kFieldRecordId, kOpGe, 40}, none, none}, false, false), (R{{40, kInf}}));
  EXPECT_EQ(Ranges({{kFieldRecordId, kOpEq, 40}, none, none}, false, false), (R{{40, 40}}));
  EXPECT_EQ(Ranges({{kFieldRecordId, kOpNone, 40}, none, none}, false, false), (R{{-kInf, kInf}}));
  // AND intersects.
  EXPECT_EQ(Ranges({{kFieldRecordId, kOpGe, 10}, {kFieldRecordId, kOpLe, 30}, none}, false, false),
            (R{{10, 30}}));
  EXPECT_EQ(Ranges({{kFieldRecordId, kOpGe, 40}, {kFieldRecordId, kOpLe, 30}, none}, false, false),
            R{});
  // OR of three disjoint ranges in any order: sorted by lower end.
  const FilterRow a{kFieldRecordId, kOpEq, 50}, b{kFieldRecordId, kOpEq, 10},
      c{kFieldRecordId, kOpEq, 30};
  const R sorted{{10, 10}, {30, 30}, {50, 50}};
  EXPECT_EQ(Ranges({a, b, c}, true, true), sorted);
  EXPECT_EQ(Ranges({c, a, b}, true, true), sorted);
  EXPECT_EQ(Ranges({b, c, a}, true, true), sorted);
  // OR of a range that covers several: one range spanning all.
  EXPECT_EQ(Ranges({b, a, {kFieldRecordId, kOpLe, 60}}, true, true), (R{{1, 60}}));
  // (10 OR 50) AND <= 40: the overlap alone.
  EXPECT_EQ(Ranges({b, a, {kFieldRecordId, kOpLe, 40}}, true, false), (R{{10, 10}}));
}

TEST(FilterRanges, CycleAndStepRowsGiveFullOrNoRange)
{
  using R = std::vector<FilterRange>;
  const FilterRow cycleIs2{kFieldCycleId, kOpEq, 2};
  const FilterRow recordsTo20{kFieldRecordId, kOpLe, 20};
  // Holds for the step: full range, so AND keeps the other row's range.
  EXPECT_EQ(Ranges({cycleIs2, recordsTo20, {}}, false, false, 0, 1), (R{{1, 20}}));
  // Does not hold: no range; AND empties, OR leaves the list.
  EXPECT_EQ(Ranges({recordsTo20, cycleIs2, {}}, false, false, 0, 0), R{});
  EXPECT_EQ(Ranges({recordsTo20, cycleIs2, {}}, true, false, 0, 0), (R{{1, 20}}));
  // Row 1 gives none: the list starts empty and OR adds the next row's range.
  EXPECT_EQ(Ranges({cycleIs2, recordsTo20, {}}, true, false, 0, 0), (R{{1, 20}}));
}

TEST(FilterRanges, CombineKeepsListSortedAndDisjoint)
{
  std::vector<FilterRange> list{{1, 2}, {5, 6}, {9, 10}};
  FilterRange bridge{2, 5};
  CombineRange(list, &bridge, CDataFilterMC::kJoinOr);
  EXPECT_EQ(list, (std::vector<FilterRange>{{1, 6}, {9, 10}}));
  FilterRange before{-3, -1};
  CombineRange(list, &before, CDataFilterMC::kJoinOr);
  EXPECT_EQ(list.front(), (FilterRange{-3, -1}));
  CombineRange(list, nullptr, CDataFilterMC::kJoinOr);
  EXPECT_EQ(list.size(), 3u);
  FilterRange cut{0, 9.5};
  CombineRange(list, &cut, CDataFilterMC::kJoinAnd);
  EXPECT_EQ(list, (std::vector<FilterRange>{{1, 6}, {9, 9.5}}));
  CombineRange(list, nullptr, CDataFilterMC::kJoinAnd);
  EXPECT_TRUE(list.empty());
}

TEST(FilterStagePage, PresetsAndReading)
{
  CDataFilterLD::Texts c1 = CDataFilterLD::PresetC1();
  EXPECT_EQ(c1.stage1End, L"00:00:10");
  EXPECT_EQ(c1.stage2End, L"00:00:40");
  EXPECT_EQ(c1.dT, L"1000");
  CDataFilterLD::Texts c2 = CDataFilterLD::PresetC2();
  EXPECT_EQ(c2.stage1End, L"00:00:30");
  EXPECT_EQ(c2.stage2End, L"00:04:00");
  EXPECT_EQ(c2.dV1, L"20");
  EXPECT_EQ(c2.dT, L"3000");
  EXPECT_EQ(c2.dV3, L"20");

  CDataFilterLD ld;
  ld.ReadValues(c2);
  EXPECT_EQ(ld.m_t1Us, 30'000'000u);
  EXPECT_EQ(ld.m_t2Us, 240'000'000u);
  EXPECT_DOUBLE_EQ(ld.m_dV1, 0.02);
  EXPECT_DOUBLE_EQ(ld.m_dTUs, 3'000'000);
  EXPECT_DOUBLE_EQ(ld.m_dV3, 0.02);

  // "90" and "0:1:30" are both 90 seconds; fractions are dropped; unreadable numbers keep.
  ld.ReadValues({L"90", L"0:1:30.7", L"x", L"", L"5"});
  EXPECT_EQ(ld.m_t1Us, 90'000'000u);
  EXPECT_EQ(ld.m_t2Us, 90'000'000u);
  EXPECT_DOUBLE_EQ(ld.m_dV1, 0.02);
  EXPECT_DOUBLE_EQ(ld.m_dTUs, 3'000'000);
  EXPECT_DOUBLE_EQ(ld.m_dV3, 0.005);
}

}  // namespace
