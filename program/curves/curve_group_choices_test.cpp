/*
 * Checks the column rules against a layout read from a file: the fixture writes a grid file, opens
 * it through CDataCache and takes its variable table. Rows for the file's own columns are compared
 * with that table, while fixed rows, colours and Chinese texts are spelled out. The list order,
 * the row constants and the Y filter are thus tied together, and a change to one of them shows up
 * here. The name check and the range texts need no file and run without the fixture.
 */
#include "program/curves/curve_group_choices.h"

#include <gtest/gtest.h>

#include "language/multi_lang.h"
#include "program/curves/curve_column_type.h"
#include "program/data/data_adapter.h"
#include "program/data/data_cache.h"
#include "program/data/value_formatters.h"
#include "tests/support/grid_fixture_writer.h"
#include "tests/support/temp_dir.h"

namespace {

namespace cc = curve_columns;
constexpr int32_t kTime = kCurveTestTime;
constexpr int32_t kCycle = static_cast<int32_t>(cc::kCycleNumber);
constexpr int32_t kVoltage = static_cast<int32_t>(cc::kVoltage);
// The capacity id lies in the first run of cycle columns and the plateau id ends the last one; the
// unknown id falls in the gap between 0x0D400009 and 0x0D400017, so no list offers it.
constexpr int32_t kCycleCapacity = 0x0D400005;
constexpr int32_t kPlateauTime = 0x0D400025;
constexpr int32_t kUnknownCycleId = 0x0D400015;

// The grid fixture's layout: its typed variables, clock, floats and pressure as variable
// columns, and its auxiliary channel entries.
class FixtureLayout : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The language manager is one shared instance, so each test sets it again; the Chinese texts
    // expected below depend on it.
    MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangCh);
    // A failed ASSERT in SetUp keeps the test body from running, so the tests use m_table without
    // checking it.
    ASSERT_TRUE(testsupport::WriteGridFixture(m_path));
    ASSERT_TRUE(m_cache.Open(std::wstring(m_path.begin(), m_path.end())));
    m_table = m_cache.Adapter()->GetVarInfo();
    ASSERT_NE(m_table, nullptr);
    // FirstVariable and FirstAuxId read element 0 unchecked and rely on these two lines.
    ASSERT_FALSE(m_table->columns.empty());
    ASSERT_FALSE(m_table->groups.empty());
  }
  int32_t FirstVariable() const { return static_cast<int32_t>(m_table->columns[0].varId); }
  int32_t FirstAuxId() const
  {
    for (const auto& slot : m_table->groups[0].slots)
      if (slot.IsSet())
        return static_cast<int32_t>(slot.varId);
    // With 0 the auxiliary case of the filter test would compare zeros only and prove nothing, so
    // the fixture's first entry needs a set slot.
    return 0;
  }

  // The order of these members matters: m_path is built from m_dir, and m_cache, declared later,
  // is destroyed before the directory object.
  testsupport::TempDir m_dir{"curve_group_choices"};
  std::string m_path = m_dir.Path() + "grid.qdr";
  CDataCache m_cache;
  // Comes from the cache's adapter and is only read here, never deleted.
  const VYK90::VarInfoTable* m_table = nullptr;
};

TEST_F(FixtureLayout, XCategoryAndYFilterFollowTheXQuantity)
{
  const int32_t var = FirstVariable();
  const int32_t aux = FirstAuxId();
  EXPECT_EQ(GetXCategory(kTime, m_table), kXCategoryTime);
  EXPECT_EQ(GetXCategory(kCycle, m_table), kXCategoryCycle);
  EXPECT_EQ(GetXCategory(static_cast<int32_t>(cc::kStepType), m_table), kXCategoryRecord);
  EXPECT_EQ(GetXCategory(var, m_table), kXCategoryRecord);
  EXPECT_EQ(GetXCategory(var, nullptr), kXCategoryTime) << "a column the file does not have";
  // Only the cycle number itself makes the cycle category; another cycle-layer id used as X counts
  // as time.
  EXPECT_EQ(GetXCategory(kCycleCapacity, m_table), kXCategoryTime);

  struct Case {
    int32_t y;
    int32_t underTime, underCycle, underColumn;
  };
  // Each row gives a Y type and what remains of it under time, cycle number and a column X. Types
  // 11 and 13 lie on either side of the record-side limit. The unknown cycle id survives under
  // time and cycle number, because time drops only listed cycle columns and the cycle number drops
  // only record-side types.
  const Case cases[] = {
      {0, 0, 0, 0},
      {kVoltage, kVoltage, 0, kVoltage},
      {kCurveVoltage, kCurveVoltage, 0, kCurveVoltage},
      {kCurveDcir, kCurveDcir, 0, kCurveDcir},
      {kCurveAuxTemperature, kCurveAuxTemperature, kCurveAuxTemperature, 0},
      {kCycleCapacity, 0, kCycleCapacity, 0},
      {kPlateauTime, 0, kPlateauTime, 0},
      {kUnknownCycleId, kUnknownCycleId, kUnknownCycleId, 0},
      {var, var, 0, var},
      {aux, aux, 0, aux},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    EXPECT_EQ(FilterYType(kTime, c.y, m_table), c.underTime);
    EXPECT_EQ(FilterYType(kCycle, c.y, m_table), c.underCycle);
    // A fixed record column and a variable column of the file have to filter alike as X.
    EXPECT_EQ(FilterYType(static_cast<int32_t>(cc::kCurrent), c.y, m_table), c.underColumn);
    EXPECT_EQ(FilterYType(var, c.y, m_table), c.underColumn);
  }
}

TEST_F(FixtureLayout, ListsHoldTheFixedRowsThenTheFilesColumnsAndAuxiliaryIds)
{
  const std::vector<ColumnRow> x = FillXList(m_table);
  ASSERT_EQ(x.size(), kFixedXRows + m_table->columns.size());
  EXPECT_EQ(x[0].type, kTime);
  EXPECT_EQ(x[0].text, L"时间");
  EXPECT_EQ(x[1].type, kCycle);
  // Time, cycle number, current and voltage fill rows 0 to 3, so the flow time is row 4.
  EXPECT_EQ(x[kFlowTimerXRow].type, static_cast<int32_t>(cc::kFlowTime));
  EXPECT_EQ(x[kFixedXRows].type, FirstVariable());
  EXPECT_EQ(FindXRow(x, FirstVariable()), kFixedXRows);
  // An id that no row holds falls back to row 0, the test time.
  EXPECT_EQ(FindXRow(x, 0x7777), 0);

  const std::vector<ColumnRow> time = FillYList(kXCategoryTime, m_table);
  EXPECT_EQ(time[0].type, 0);
  EXPECT_TRUE(time[0].text.empty());
  EXPECT_EQ(time[1].type, static_cast<int32_t>(cc::kCurrent));
  EXPECT_EQ(time[8].type, static_cast<int32_t>(cc::kAccumulatedEnergy));
  EXPECT_EQ(FillYList(kXCategoryRecord, m_table).size(), time.size());
  // Then the variable columns, then each auxiliary entry's third, second and first id.
  size_t row = kFixedRecordYRows;
  // The counter runs on through both loops, so a missing, extra or swapped row makes the checks
  // after it fail.
  for (const auto& e : m_table->columns)
    EXPECT_EQ(time[row++].type, static_cast<int32_t>(e.varId));
  for (const auto& g : m_table->groups)
    for (size_t slot : {2, 1, 0})
      if (g.slots[slot].IsSet()) {
        // Stops the test before time[row] would read past the end of a list that is too short.
        ASSERT_LT(row, time.size());
        EXPECT_EQ(time[row].type, static_cast<int32_t>(g.slots[slot].varId));
        EXPECT_FALSE(time[row].text.empty());
        // The search returns the first match, so this also shows that no earlier row has the same
        // id and text.
        EXPECT_EQ(FindYRow(time, time[row].type, m_table), static_cast<int>(row));
        ++row;
      }
  // No row may be left over after the last auxiliary id.
  EXPECT_EQ(row, time.size());

  const std::vector<ColumnRow> cycle = FillYList(kXCategoryCycle, m_table);
  ASSERT_EQ(cycle.size(), static_cast<size_t>(kCycleYRows));
  // The rows cross each run's border: ids 00 to 09 take rows 1 to 10, 17 to 20 (hex) take 11 to
  // 20, and 22 to 25 take 21 to 24.
  EXPECT_EQ(cycle[1].type, 0x0D400000);
  EXPECT_EQ(cycle[10].type, 0x0D400009);
  EXPECT_EQ(cycle[11].type, 0x0D400017);
  EXPECT_EQ(cycle[21].type, 0x0D400022);
  EXPECT_EQ(cycle[24].type, kPlateauTime);
  EXPECT_EQ(FindYRow(cycle, kVoltage, m_table), -1) << "a column the list does not offer";

  // Without a table only the fixed rows remain.
  EXPECT_EQ(FillXList(nullptr).size(), static_cast<size_t>(kFixedXRows));
  EXPECT_EQ(FillYList(kXCategoryTime, nullptr).size(), static_cast<size_t>(kFixedRecordYRows));
}

TEST_F(FixtureLayout, NewAddedAndRechosenGroups)
{
  const CurveGroup fresh = MakeNewDialogGroup();
  // With no Y column the generated name stops after the dashes.
  EXPECT_EQ(GroupDisplayText(fresh, m_table), L"时间--");
  for (int axis = 0; axis < 4; ++axis) {
    ASSERT_EQ(fresh.items[axis].size(), 1u);
    EXPECT_EQ(fresh.items[axis][0].color, kNewGroupColors[axis]);
    EXPECT_EQ(fresh.items[axis][0].shown, 1);
    EXPECT_EQ(fresh.items[axis][0].subChannel, -1);
  }

  CurveGroup added;
  EXPECT_FALSE(MakeAddedGroup(L"", kTime, {0, 0, 0, 0}, m_table, added));
  EXPECT_FALSE(MakeAddedGroup(L"mine", kTime, {0, 0, 0, 0}, m_table, added))
      << "a name alone does not make a group";
  // Only the second and fourth axes have a column, so the join has to skip the gaps and still put
  // "&&" between the two names.
  ASSERT_TRUE(MakeAddedGroup(L"mine", kTime, {0, kVoltage, 0, FirstVariable()}, m_table, added));
  EXPECT_EQ(added.name, L"mine");
  EXPECT_EQ(GroupDisplayText(added, m_table), L"mine");
  EXPECT_EQ(added.yTypes[1], kVoltage);
  CurveGroup unnamed = added;
  unnamed.name.clear();
  const std::wstring generated = GroupDisplayText(unnamed, m_table);
  // Two characters of the X name and two dashes make four.
  EXPECT_EQ(generated.substr(0, 4), L"时间--");
  EXPECT_NE(generated.find(L"&&"), std::wstring::npos);

  // New columns: filtered Y types, one fresh curve per axis, the used axis's range cleared.
  added.yRanges[1] = {1, 2};
  // A range on an axis that is not used shows that the reset stays on the used one.
  added.yRanges[2] = {3, 4};
  // A second curve shows that the old curves are replaced and not added to.
  added.items[1].push_back(CurveGroupItem{});
  // Axis 2 is the used one, so yRanges[1] is cleared; its voltage column does not suit a
  // cycle-number X and becomes 0.
  ApplyColumnChoice(added, kCycle, {kCycleCapacity, kVoltage, 0, kPlateauTime}, 2, m_table);
  EXPECT_EQ(added.xType, kCycle);
  EXPECT_EQ(added.yTypes[0], kCycleCapacity);
  EXPECT_EQ(added.yTypes[1], 0);
  EXPECT_EQ(added.yTypes[3], kPlateauTime);
  EXPECT_EQ(added.yRanges[1], (CurveGroup::Range{0, 0}));
  EXPECT_EQ(added.yRanges[2], (CurveGroup::Range{3, 4}));
  for (int axis = 0; axis < 4; ++axis) {
    ASSERT_EQ(added.items[axis].size(), 1u);
    EXPECT_EQ(added.items[axis][0].color, kRechosenColors[axis]);
  }
  EXPECT_TRUE(HasYAxis(added));
  EXPECT_FALSE(HasYAxis(MakeEmptyTimeGroup()));
}

TEST(CurveGroupChoices, NamesWithSeparatorsAreRefused)
{
  EXPECT_EQ(InvalidNameChars(L"a_b"), L"_");
  EXPECT_EQ(InvalidNameChars(L"{x y};[z]:,"), L"{ ;[]:,") << "a closing brace splits nothing";
  // A hyphen is allowed in a name, although generated names put two after the X name.
  EXPECT_EQ(InvalidNameChars(L"电压-曲线"), L"");
  EXPECT_EQ(InvalidNameMessage(L"_"),
            L"存在不合法的字符 \"_\",\r\n名称中不能包含字符\"{[, _;]:\"");
}

TEST(CurveGroupChoices, RangeTextsReadAsDoublesAndShowInSevenCharacters)
{
  // Leading blanks and trailing letters are passed over; "1e999" is too large for a double and
  // gives 0.
  const std::pair<const wchar_t*, double> read[] = {
      {L"12.7", 12.7}, {L"  -3.25kg", -3.25}, {L"abc", 0.0}, {L"", 0.0}, {L"1e999", 0.0}};
  // The texts have lengths 4, 9, 3, 0 and 5, so the length printed on a failure tells which case
  // it was.
  for (const auto& [text, value] : read)
    EXPECT_EQ(ParseRangeText(text), value) << std::wstring(text).size();
  // 123456.5 keeps its point as the seventh character, while 12345678 keeps all eight digits
  // because the cut stops at the point.
  const std::pair<double, const wchar_t*> shown[] = {
      {0.0, L"0.00000"},   {12.7, L"12.7000"},  {-0.25, L"-0.2500"},
      {123456.5, L"123456."}, {12345678.0, L"12345678"}};
  for (const auto& [value, text] : shown)
    EXPECT_EQ(RangeEditText(value), text) << value;
  // Every shown text reads back within its last digit.
  for (double v : {4.2, -17.125, 3600.0})
    EXPECT_NEAR(ParseRangeText(RangeEditText(v)), v, 1e-3);
}

TEST_F(FixtureLayout, CurveRowTexts)
{
  MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangCh);
  const TitleSource zh{0, nullptr};
  const TitleSource en{1, nullptr};
  EXPECT_EQ(CurveRowText(kCurveAuxVoltage, 0, zh), L"单体电压1");
  // Sub-channel 2 is shown as 3, since the shown numbers start at 1.
  EXPECT_EQ(CurveRowText(kCurveAuxPressure, 2, en), L"Aux P3");
  EXPECT_EQ(CurveRowText(kCurveInfraredTemperature, 0, zh), L"最低温");
  EXPECT_EQ(CurveRowText(kCurveInfraredTemperature, 1, en), L"Max-T");
  EXPECT_EQ(CurveRowText(kCurveInfraredTemperature, -1, en), L"Avg-T");
  EXPECT_EQ(CurveRowText(kVoltage, -1, zh), GetColumnTypeName(cc::kVoltage, zh));
  // A column of the file is named by the file's table, and by nothing without it.
  const int32_t aux = FirstAuxId();
  // The list text and ColumnTypeName reach the name by different calls, so this checks that they
  // agree. Language 0 matches the Chinese set above.
  const std::wstring auxName = CurveRowText(aux, -1, TitleSource{0, m_table});
  EXPECT_FALSE(auxName.empty());
  EXPECT_EQ(auxName, ColumnTypeName(aux, m_table));
  EXPECT_EQ(CurveRowText(aux, -1, zh), L"");
}

}  // namespace
