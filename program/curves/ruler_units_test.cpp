/*
 * Checks the rulers' unit tables and conversions with real CUnitScheme and CurveGroup objects. The
 * tests go from the dialog's entries and the settings they edit, over the text and factor of a
 * column's ruler, to the Fahrenheit offset as the graph's formatter prints it, the ohm factor, and
 * the move of stored ranges to a new scheme. Each test builds its own schemes and changes only the
 * settings it needs, so no state passes between them.
 */
#include "program/curves/ruler_units.h"

#include <gtest/gtest.h>

#include <string>

#include "program/curves/curve_column_type.h"
#include "program/curves/graph_curve_builder.h"
#include "program/curves/graph_format.h"
#include "program/data/value_formatters.h"
#include "program/settings/curve_group.h"
#include "toolkit/graph/graph_test_fixture.h"
#include "program/settings/unit_scheme.h"

namespace {

// Walks the kinds 1 to 9 as plain numbers, since the enum is local to the source file. This pins
// the numbering and the order of the texts, which gives a stored setting its meaning.
TEST(RulerUnits, EachKindListsItsEntriesAndEditsItsSetting)
{
  struct Case {
    int kind;
    std::vector<std::wstring> entries;
    // A pointer to member names the field a kind must edit, so the table can show kinds 2, 6 and 7
    // writing the same m_nUnitA, and 8 and 9 the same m_nUnitE.
    int32_t CUnitScheme::*setting;
  };
  const Case cases[] = {
      {1,
       {L"(h:m:s:ms)", L"(day)", L"(hour)", L"(min)", L"(sec)", L"(ms)", L"(us)"},
       &CUnitScheme::m_nTimeType},
      {2, {L"(mA)", L"(A)"}, &CUnitScheme::m_nUnitA},
      {3, {L"(mV)", L"(V)"}, &CUnitScheme::m_nUnitV},
      {4, {L"(℃)", L"(°F)"}, &CUnitScheme::m_nUnitT},
      {5, {L"(mΩ)", L"(Ω)"}, &CUnitScheme::m_nUnitO},
      {6, {L"(mAh)", L"(Ah)"}, &CUnitScheme::m_nUnitA},
      {7, {L"(mAh/g)", L"(Ah/kg)"}, &CUnitScheme::m_nUnitA},
      {8, {L"(mWh)", L"(Wh)"}, &CUnitScheme::m_nUnitE},
      {9, {L"(mWh/g)", L"(Wh/kg)"}, &CUnitScheme::m_nUnitE},
  };
  for (const Case& c : cases) {
    const std::vector<const wchar_t*>& entries = RulerUnitEntries(c.kind);
    EXPECT_EQ(std::vector<std::wstring>(entries.begin(), entries.end()), c.entries) << c.kind;
    CUnitScheme units;
    // The highest valid choice: 6 for time, 1 for the other kinds. The value after it is the first
    // that must be refused.
    const int last = static_cast<int>(c.entries.size()) - 1;
    EXPECT_TRUE(StoreRulerUnit(units, c.kind, last)) << c.kind;
    // The field is read directly before RulerUnitChoice is asked, so a setter and getter that
    // agree on a wrong field would still fail.
    EXPECT_EQ(units.*c.setting, last) << c.kind;
    EXPECT_EQ(RulerUnitChoice(units, c.kind), last) << c.kind;
    // A value beyond the entries changes nothing.
    EXPECT_FALSE(StoreRulerUnit(units, c.kind, last + 1)) << c.kind;
    EXPECT_FALSE(StoreRulerUnit(units, c.kind, -1)) << c.kind;
    EXPECT_EQ(units.*c.setting, last) << c.kind;
  }
  // No unit, one past the last kind, and a negative kind.
  for (int kind : {0, 10, -1}) {
    CUnitScheme units;
    EXPECT_TRUE(RulerUnitEntries(kind).empty()) << kind;
    EXPECT_EQ(RulerUnitChoice(units, kind), -1) << kind;
    EXPECT_FALSE(StoreRulerUnit(units, kind, 0)) << kind;
  }
}

TEST(RulerUnits, AmpereHoursOnCapacityShowAmperesForCurrent)
{
  CUnitScheme units;
  ASSERT_TRUE(StoreRulerUnit(units, 6, 1));
  // Choice 1 for capacity put 1 into m_nUnitA, and current reads the same field, so its entry 1 is
  // due. The scheme's own text must agree with the dialog's list.
  EXPECT_EQ(std::wstring(RulerUnitEntries(2)[RulerUnitChoice(units, 2)]), L"(A)");
  EXPECT_EQ(units.GetUnitText(2), L"(A)");
}

TEST(RulerUnits, CurveColumnsGiveTheirQuantitysUnitTextAndFactor)
{
  // Volts, milliamperes, milliampere-hours, milliwatt-hours: each scheme shows the other unit.
  CUnitScheme small;
  CUnitScheme large;
  large.m_nUnitA = 1;
  large.m_nUnitV = 1;
  large.m_nUnitE = 1;
  large.m_nTimeType = 3;
  struct Case {
    uint32_t column;
    const wchar_t* smallText;
    double smallScale;
    const wchar_t* largeText;
    double largeScale;
  };
  // The factors follow from the stored unit: volts need 1000 to read in mV and 1 in V,
  // milliamperes 1 in mA and 0.001 in A. Auxiliary ids come in steps of three, voltage first and
  // temperature second, so 0x01700049 + 3 * 255 is the temperature of channel 256, and 0x01700048
  // + 3 * 256 lies just past the end.
  const Case cases[] = {
      {curve_columns::kVoltage, L"(mV)", 1000.0, L"(V)", 1.0},
      {curve_columns::kCurrent, L"(mA)", 1.0, L"(A)", 0.001},
      {kCurveVoltage, L"(mV)", 1000.0, L"(V)", 1.0},
      {kCurveTestTime, L"(h:m:s:ms)", 1.0, L"(min)", 1.0},
      {0x01700028, L"(℃)", 1.0, L"(℃)", 1.0},
      {0x0170002F, L"(mAh)", 1.0, L"(Ah)", 0.001},  // read in mAh
      {0x01700032, L"(mWh)", 1.0, L"(Wh)", 0.001},  // read in mWh
      {0x01700048, L"(mV)", 1000.0, L"(V)", 1.0},   // auxiliary voltage 1
      {0x01700049 + 3 * 255, L"(℃)", 1.0, L"(℃)", 1.0},  // auxiliary temperature 256
      // Read in the chosen unit already: the label factor stays 1.
      {curve_columns::kAccumulatedCapacity, L"(mAh)", 1.0, L"(Ah)", 1.0},
      {curve_columns::kAccumulatedEnergy, L"(mWh)", 1.0, L"(Wh)", 1.0},
      {0x0D400007, L"(mAh)", 1.0, L"(Ah)", 1.0},
      {0x0D400018, L"(mWh)", 1.0, L"(Wh)", 1.0},
      {0x0D40001B, L"(mV)", 1.0, L"(V)", 1.0},
      // No unit: step number, the flow timer's plain microseconds, the third id of an
      // auxiliary channel, past the last channel, stored mA·s capacities.
      {curve_columns::kStepId, L"", 1.0, L"", 1.0},
      {curve_columns::kFlowTime, L"", 1.0, L"", 1.0},
      {0x0170004A, L"", 1.0, L"", 1.0},
      {0x01700048 + 3 * 256, L"", 1.0, L"", 1.0},
      {0x0170002B, L"", 1.0, L"", 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColumnUnitText(&small, c.column), c.smallText) << std::hex << c.column;
    EXPECT_DOUBLE_EQ(ColumnUnitScale(&small, c.column), c.smallScale) << std::hex << c.column;
    EXPECT_EQ(ColumnUnitText(&large, c.column), c.largeText) << std::hex << c.column;
    EXPECT_DOUBLE_EQ(ColumnUnitScale(&large, c.column), c.largeScale) << std::hex << c.column;
  }
  // A missing scheme gives no text and factor 1 even for a column that has a unit kind.
  EXPECT_EQ(ColumnUnitText(nullptr, curve_columns::kVoltage), L"");
  EXPECT_DOUBLE_EQ(ColumnUnitScale(nullptr, curve_columns::kVoltage), 1.0);
}

TEST(RulerUnits, ATemperatureRulerInFahrenheitLabelsTheStoredCelsiusConverted)
{
  // Records hold degrees Celsius; a ruler titled "(°F)" labels each as F = C x 1.8 + 32.
  CUnitScheme fahrenheit;
  fahrenheit.m_nUnitT = 1;
  // Volts are the stored unit, so the voltage ruler below has factor 1 and 30 must read 30; in mV
  // it would read 30000.
  fahrenheit.m_nUnitV = 1;
  CurveGroup group;
  group.xType = kCurveTemperature;
  group.yTypes[0] = 13;  // auxiliary temperature
  group.yTypes[1] = kCurveTemperature;
  group.yTypes[2] = kCurveVoltage;
  const GraphAxisTitles t = GraphTitlesOf(group, &fahrenheit, TitleSource{1, nullptr});
  auto left = graphtest::MakeAxis(kRulerLeft, 400, -50.0, 150.0);
  // 0 giving 32 shows the offset alone, and -40 is the point where both scales agree: -40 x 1.8 +
  // 32 = -40.
  const std::pair<double, const wchar_t*> readings[] = {
      {25.0, L"77"}, {0.0, L"32"}, {-40.0, L"-40"}, {100.0, L"212"}};
  // Prints a value as a ruler with this factor and offset would and returns the number read back
  // from the text. On the way it checks that FromLabel undoes ToLabel.
  const auto label = [&](double scale, double offset, double value) {
    CJqGraphFormatFloat format;
    format.m_dScale = scale;
    format.m_dOffset = offset;
    std::wstring out;
    format.Format(out, format.ToLabel(value), *left);
    EXPECT_DOUBLE_EQ(format.FromLabel(format.ToLabel(value)), value);
    return std::stod(out);
  };
  // Axis 0 has the auxiliary temperature type and axis 1 the record's own; both must lead to the
  // same title and conversion.
  for (int i = 0; i < 2; ++i) {
    EXPECT_NE(t.y[i].find(L"(°F)"), std::wstring::npos) << i;
    for (const auto& [celsius, fahrenheitText] : readings)
      EXPECT_DOUBLE_EQ(label(t.yScale[i], t.yOffset[i], celsius), std::stod(fahrenheitText)) << i;
  }
  for (const auto& [celsius, fahrenheitText] : readings)
    EXPECT_DOUBLE_EQ(label(t.xScale, t.xOffset, celsius), std::stod(fahrenheitText));
  // A voltage ruler, and a temperature ruler of a scheme in Celsius, read the stored value.
  EXPECT_DOUBLE_EQ(label(t.yScale[2], t.yOffset[2], 30.0), 30.0);
  // The record's own temperature and an auxiliary channel's are converted alike.
  for (const uint32_t column : {0x01700028u, 0x01700049u + 3 * 2}) {
    EXPECT_EQ(ColumnUnitText(&fahrenheit, column), L"(°F)") << std::hex << column;
    EXPECT_DOUBLE_EQ(label(ColumnUnitScale(&fahrenheit, column),
                           ColumnUnitOffset(&fahrenheit, column), 25.0),
                     77.0)
        << std::hex << column;
  }
  CUnitScheme celsius;
  const GraphAxisTitles c = GraphTitlesOf(group, &celsius, TitleSource{1, nullptr});
  EXPECT_NE(c.y[1].find(L"(℃)"), std::wstring::npos);
  EXPECT_DOUBLE_EQ(label(c.yScale[1], c.yOffset[1], 25.0), 25.0);
}

TEST(RulerUnits, AResistanceRulerInOhmReadsTheStoredMilliohmsAsOhms)
{
  // The sample's AC resistance is stored as 30 mΩ: the resistance and DCIR rulers read 0.03 Ω.
  CUnitScheme ohm;
  ohm.m_nUnitO = 1;
  CUnitScheme milliohm;
  for (const uint32_t type : {kCurveResistance, kCurveDcir}) {
    EXPECT_EQ(ColumnUnitText(&ohm, type), L"(Ω)") << type;
    // Factor 0.001 turns 30 into 0.03; the default scheme below keeps factor 1.
    EXPECT_DOUBLE_EQ(30.0 * ColumnUnitScale(&ohm, type), 0.03) << type;
    EXPECT_EQ(ColumnUnitText(&milliohm, type), L"(mΩ)") << type;
    EXPECT_DOUBLE_EQ(30.0 * ColumnUnitScale(&milliohm, type), 30.0) << type;
  }
}

// A group's stored range follows its axis's values into a new unit only where the curve sources
// give the values in that unit; where only the labels change, the stored numbers still mean the
// same data.
TEST(RulerUnits, AGroupsRangesFollowTheValuesOfTheirAxisIntoANewUnit)
{
  struct Case {
    const char* what;
    int32_t type;
    int32_t CUnitScheme::*setting;
    int32_t before, after;
    CurveGroup::Range range, moved;
  };
  // The first three columns are pre-scaled, so their ranges move by new factor over old: 0.001 / 1
  // for mAh to Ah, 1 / 0.001 for Wh to mWh, 1000 / 1 for V to mV. Record voltage and current keep
  // their stored values, so their factor is 1 under either setting.
  const Case cases[] = {
      {"accumulated capacity mAh to Ah", 0x0F400010, &CUnitScheme::m_nUnitA, 0, 1,
       {-42000.0, 20000.0}, {-42.0, 20.0}},
      {"cycle charge energy Wh to mWh", 0x0D400017, &CUnitScheme::m_nUnitE, 1, 0,
       {0.5, 2.0}, {500.0, 2000.0}},
      {"cycle median voltage V to mV", 0x0D400019, &CUnitScheme::m_nUnitV, 1, 0,
       {3.2, 3.4}, {3200.0, 3400.0}},
      {"record voltage, labels only", curve_columns::kVoltage, &CUnitScheme::m_nUnitV, 1, 0,
       {3.2, 3.4}, {3.2, 3.4}},
      {"record current, labels only", curve_columns::kCurrent, &CUnitScheme::m_nUnitA, 0, 1,
       {-1000.0, 1000.0}, {-1000.0, 1000.0}},
      {"automatic range", 0x0F400010, &CUnitScheme::m_nUnitA, 0, 1, {0.0, 0.0}, {0.0, 0.0}},
  };
  for (const Case& c : cases) {
    CUnitScheme before;
    CUnitScheme after;
    before.*c.setting = c.before;
    after.*c.setting = c.after;
    CurveGroup group;
    // The time X axis has a range of its own, to show that converting axis 1 leaves it alone.
    group.xType = kCurveTestTime;
    group.xRange = {0.25, 0.5};
    group.yTypes[1] = c.type;
    group.yRanges[1] = c.range;
    MoveGroupRangesToUnits(group, before, after);
    EXPECT_DOUBLE_EQ(group.yRanges[1].start, c.moved.start) << c.what;
    EXPECT_DOUBLE_EQ(group.yRanges[1].end, c.moved.end) << c.what;
    EXPECT_EQ(group.xRange, (CurveGroup::Range{0.25, 0.5})) << c.what;
  }
  // A time axis holds hours in every time format.
  CUnitScheme before;
  CUnitScheme after;
  after.m_nTimeType = 3;
  CurveGroup group;
  group.xType = kCurveTestTime;
  group.xRange = {0.25, 0.5};
  MoveGroupRangesToUnits(group, before, after);
  EXPECT_EQ(group.xRange, (CurveGroup::Range{0.25, 0.5}));
  // A capacity X follows its unit as a Y axis does.
  after.m_nUnitA = 1;
  // Column ids are unsigned while the group keeps its types as int32_t; MoveGroupRangesToUnits
  // casts back before the lookup.
  group.xType = static_cast<int32_t>(curve_columns::kAccumulatedCapacity);
  // The factor is 0.001 / 1, so 250 mAh becomes 0.25 Ah and 1500 mAh becomes 1.5 Ah.
  group.xRange = {250.0, 1500.0};
  MoveGroupRangesToUnits(group, before, after);
  EXPECT_DOUBLE_EQ(group.xRange.start, 0.25);
  EXPECT_DOUBLE_EQ(group.xRange.end, 1.5);
}

}  // namespace
