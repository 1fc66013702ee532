/*
 * Checks the formatters against fixed texts in both languages, with the real title catalogues and
 * small variable tables built in memory. Tests that depend on the shown language set it through
 * the fixture, which puts the old one back afterwards. Others pass a TitleSource with an explicit
 * language, so they do not depend on that shared setting. MakeTable builds the auxiliary layouts
 * from which the range and record title tests derive their ids.
 */
#include "program/data/value_formatters.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include "records/var_info.h"
#include "common/title_catalogues.h"
#include "language/multi_lang.h"
#include "platform/base/codepage.h"
#include "tests/support/grid_fixture_writer.h"

namespace {

class ValueFormatters : public ::testing::Test {
protected:
  // The language manager is one instance for the whole process, so a language left behind would
  // change the results of later tests.
  void SetUp() override { m_old = MultiLang::MultiLangMng::Instance().GetCurLangType(); }
  void TearDown() override { MultiLang::MultiLangMng::Instance().SetCurLangType(m_old); }
  static void Lang(int lang) { MultiLang::MultiLangMng::Instance().SetCurLangType(lang); }
  // A name in the language manager's language, columns beyond the catalogues named by `table`.
  static std::wstring TypeName(uint32_t type, const VYK90::VarInfoTable* table = nullptr)
  {
    // ShownTitles reads the language at each call, so a Lang() just before it takes effect.
    return GetColumnTypeName(type, ShownTitles(table));
  }

  MultiLang::LangType m_old = 0;
};

TEST_F(ValueFormatters, StepTypeNames)
{
  Lang(1);
  EXPECT_EQ(GetStepTypeName(7), L"CCCV_Chg");
  EXPECT_EQ(GetStepTypeName(23), L"Constom");
  EXPECT_EQ(GetStepTypeName(0), L"Undefined");
  // 24 is the first code past the names.
  EXPECT_EQ(GetStepTypeName(24), L"");
  Lang(0);
  EXPECT_EQ(GetStepTypeName(7), L"恒流恒压充电");
  EXPECT_EQ(GetStepTypeName(4), L"搁置");
}

TEST_F(ValueFormatters, TimeByType)
{
  // 1 h 2 min 3 s, 4 ms and 5 us: each unit has its own digit, so a swapped or lost part shows up
  // in the text.
  const uint64_t t = 3723004005ull;
  struct Case {
    int type;
    int format;
    const wchar_t* text;
    uint64_t time = 3723004005ull;
  } cases[] = {
      {0, 0, L"1:02:03:004"},
      {0, 130, L"1:02:03:004.005"},
      {0, 19, L"1:02:03:004.005"},
      {0, 130, L"100:00:00:000.005", 360000000005ull},
      {0, 0, L"0:00:00:000", 999ull},
      {1, 0, L"0.043"},
      {2, 0, L"1.0"},
      {3, 0, L"62.05"},
      {4, 0, L"3723.00"},
      {5, 0, L"3723004.005"},
      {6, 0, L"3723004005"},
  };
  for (const Case& c : cases) {
    // The old content must be gone afterwards, which shows that the wide form replaces while the
    // narrow form below appends.
    std::wstring out = L"x";
    FormatTimeByType(out, c.type, c.time, c.format);
    EXPECT_EQ(out, c.text) << c.type << "/" << c.format;
    // The narrow form appends the same text.
    std::string narrow = "row\t";
    EXPECT_TRUE(AppendTimeByType(narrow, c.type, c.time, c.format));
    EXPECT_EQ(platform::Utf8ToWide(narrow), L"row\t" + std::wstring(c.text));
  }
  std::wstring out = L"unchanged";
  // 7 is the first unknown type; both forms must leave their output alone.
  FormatTimeByType(out, 7, t, 130);
  EXPECT_EQ(out, L"unchanged");
  std::string narrow = "unchanged";
  EXPECT_FALSE(AppendTimeByType(narrow, 7, t, 130));
  EXPECT_EQ(narrow, "unchanged");
}

TEST_F(ValueFormatters, DateTime)
{
  const char* oldTz = getenv("TZ");
  // Copied because the setenv below may invalidate the pointer getenv returned.
  std::string saved = oldTz ? oldTz : "";
  // The formatter gives local time, so the expected texts hold only in a fixed zone. tzset makes
  // the change known, since localtime_r need not read TZ itself.
  setenv("TZ", "UTC", 1);
  tzset();
  // 2021-09-16 08:30:15 UTC, 123 ms, 456 us.
  const uint64_t t = 1631781015ull * 1000000u + 123456u;
  std::wstring out;
  EXPECT_EQ(FormatDateTimeUs(out, 0, t), L"2021-09-16 08:30:15:123");
  EXPECT_EQ(FormatDateTimeUs(out, 130, t), L"2021-09-16 08:30:15:123.456");
  // The text must arrive in the parameter as well as in the return value.
  EXPECT_EQ(out, L"2021-09-16 08:30:15:123.456");
  EXPECT_EQ(FormatDateTime(out, t), L"2021-09-16 08:30:15");
  // An unset TZ and an empty one are different settings, so the variable is removed again if it
  // was not there before. The EXPECT checks above do not end the test, so this point is reached
  // even when they fail.
  if (oldTz)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST_F(ValueFormatters, ColumnTypeNames)
{
  Lang(1);
  EXPECT_EQ(TypeName(0), L"");
  EXPECT_EQ(TypeName(1), L"Time");
  EXPECT_EQ(TypeName(2), L"Current");
  EXPECT_EQ(TypeName(3), L"Voltage");
  // Code 9 comes from the cycle catalogue, unlike its neighbours.
  EXPECT_EQ(TypeName(9), L"rd");
  EXPECT_EQ(TypeName(11), L"DCIR");
  EXPECT_EQ(TypeName(23), L"Aux Aver Temp");
  EXPECT_EQ(TypeName(0x0D400004), L"CC Capacity");
  EXPECT_EQ(TypeName(0x0F400010), L"Capacity");
  // Ids of the gap of the short titles and unknown ids without a column table stay empty.
  EXPECT_EQ(TypeName(0x0D400021), L"");
  EXPECT_EQ(TypeName(0x01700099), L"");
  Lang(0);
  EXPECT_EQ(TypeName(1), L"时间");
  EXPECT_EQ(TypeName(9), L"交流内阻");
  EXPECT_EQ(TypeName(12), L"单体电压");
}

TEST_F(ValueFormatters, ColumnTypeNamesFromTheCallersTable)
{
  VYK90::VarInfoTable table;
  VYK90::VarInfoEntry e;
  // The lookup compares the entry's id; the info carries its own copy, set to the same value here.
  e.varId = 0x01700099;
  e.info.varId = 0x01700099;
  std::snprintf(e.info.name.data(), e.info.name.size(), "Pressure");
  table.columns.push_back(e);
  VYK90::AuxVarGroup g;
  g.groupNo = 1;
  g.slots[VYK90::AuxVarGroup::kVoltageSlot].varId = 0x01700048;
  g.slots[VYK90::AuxVarGroup::kVoltageSlot].code = 7;
  std::snprintf(g.slots[VYK90::AuxVarGroup::kVoltageSlot].name.data(), 16, "AuxV1");
  table.groups.push_back(g);
  Lang(1);
  EXPECT_EQ(TypeName(0x01700099, &table), L"Pressure");
  EXPECT_EQ(TypeName(0x01700048, &table), L"AuxV1");
  // An id next to a known one must not be matched.
  EXPECT_EQ(TypeName(0x01700049, &table), L"");
  // Another file's table names its own columns; without a table only the catalogues answer.
  VYK90::VarInfoTable other;
  other.groups.push_back(g);
  // The same id with a different name: the answer can come only from the table passed in.
  std::snprintf(other.groups[0].slots[VYK90::AuxVarGroup::kVoltageSlot].name.data(), 16, "Cell1");
  EXPECT_EQ(TypeName(0x01700048, &other), L"Cell1");
  EXPECT_EQ(TypeName(0x01700099, &other), L"");
  EXPECT_EQ(TypeName(0x01700048), L"");
  // The source's language, not the language manager's, picks the catalogue.
  EXPECT_EQ(GetColumnTypeName(1, TitleSource{0, &table}), L"时间");
}

// A table with a main variable "Pressure" (0x01700099) and auxiliary channels built from
// (voltage name, temperature name, pressure name); an empty name leaves that sub-record absent.
struct AuxNames {
  const char* voltage;
  const char* temperature;
  const char* pressure;
};
// Ids step by three per channel: the first has voltage 0x01700048, temperature 0x01700049 and
// pressure 0x01400047, the second 0x0170004B, 0x0170004C and 0x0140004A.
VYK90::VarInfoTable MakeTable(std::initializer_list<AuxNames> channels)
{
  VYK90::VarInfoTable table;
  table.columns.push_back({0x01700099, testsupport::FixtureVarInfo(0x01700099, "Pressure")});
  uint32_t k = 0;
  for (const AuxNames& c : channels) {
    VYK90::AuxVarGroup g;
    g.groupNo = k + 1;
    // An empty name leaves the slot as constructed, which the formatters must treat as absent.
    auto set = [&](size_t slot, const char* name, uint32_t id) {
      if (*name)
        g.slots[slot] = testsupport::FixtureVarInfo(id, name);
    };
    set(VYK90::AuxVarGroup::kVoltageSlot, c.voltage, 0x01700048 + 3 * k);
    set(VYK90::AuxVarGroup::kTemperatureSlot, c.temperature, 0x01700049 + 3 * k);
    set(kAuxPressureSlot, c.pressure, 0x01400047 + 3 * k);
    table.groups.push_back(g);
    // Counts every channel, so an absent value still keeps its variable id reserved, unlike the
    // range ids, which close up.
    ++k;
  }
  return table;
}

TEST_F(ValueFormatters, RangeTitlesFollowTheTableOrder)
{
  // Channel 1 temperature only, channel 2 V+T+P (six ids): each range is named after its own
  // value, so a channel without a voltage is told apart from the next one.
  const VYK90::VarInfoTable table = MakeTable({{"", "TT1", ""}, {"T1", "TT2", "P2"}});
  const TitleSource en{1, &table};
  // Four values are present, so the ids run from 31 to 38 and 39 must be empty. The last two rows
  // show that main variables and the step catalogue answer as well.
  const std::pair<uint32_t, const wchar_t*> cases[] = {
      {31, L"TT1Start Temperature"}, {32, L"TT1End Temperature"}, {33, L"T1Start Voltage"},
      {34, L"T1End Voltage"},        {35, L"TT2Start Temperature"}, {36, L"TT2End Temperature"},
      {37, L"P2Start Pressure"},     {38, L"P2End Pressure"},       {39, L""},
      {0x01700099, L"Pressure"},     {0x0E400004, L"SetCurrent"},
  };
  for (const auto& [id, title] : cases)
    EXPECT_EQ(GetRangeColumnTitle(id, en), title) << id;
  EXPECT_EQ(GetRangeColumnTitle(33, TitleSource{0, &table}), L"T1起始电压");
  // Range ids exist only through a table, so without one the title is empty.
  EXPECT_EQ(GetRangeColumnTitle(33, TitleSource{1, nullptr}), L"");
}

TEST_F(ValueFormatters, RecordTitlesFromTheTableOfTheCaller)
{
  const VYK90::VarInfoTable a = MakeTable({{"VA", "TA", ""}});
  // The first channel has no voltage, so 0x01700048 is unknown here although table `a` names it.
  // "PB" sits in the second channel, hence 0x01400047 + 3.
  const VYK90::VarInfoTable b = MakeTable({{"", "TB", ""}, {"", "", "PB"}});
  // Two files named at the same time, each by its own table.
  EXPECT_EQ(GetColumnTitle(0x01700048, TitleSource{1, &a}), L"VA");
  EXPECT_EQ(GetColumnTitle(0x01700048, TitleSource{1, &b}), L"");
  EXPECT_EQ(GetColumnTitle(0x01700049, TitleSource{1, &b}), L"TB");
  EXPECT_EQ(GetColumnTitle(0x0140004A, TitleSource{1, &b}), L"PB");
  // Without a table only the catalogues answer.
  EXPECT_EQ(GetColumnTitle(0x01700048, ShownTitles(nullptr)), L"");
  EXPECT_EQ(GetColumnTitle(0x01700048, ShownTitles(&a)), L"VA");
  // The cycle titles ask the cycle catalogue only.
  VYK90::VarInfoTable cycleVar = a;
  // Puts an id without a cycle title into the table, to show that the table is not asked.
  cycleVar.columns[0].varId = 0x0D400021;
  EXPECT_EQ(GetColumnTitleShort(0x0D400021, TitleSource{1, &cycleVar}), L"");
}

TEST_F(ValueFormatters, LanguageSwitchChangesEveryLaterTitle)
{
  Lang(1);
  // The English titles are kept as strings, so they can be compared with what the same ids give
  // after the switch.
  const std::wstring cycleEn = GetColumnTitleShort(0x0D400004, ShownTitles(nullptr));
  const std::wstring stepEn = GetRangeColumnTitle(0x0E400004, ShownTitles(nullptr));
  const std::wstring recordEn = GetColumnTitle(0x0F400010, ShownTitles(nullptr));
  Lang(0);
  EXPECT_EQ(cycleEn, L"CC Capacity");
  EXPECT_EQ(recordEn, L"Capacity");
  EXPECT_NE(GetColumnTitleShort(0x0D400004, ShownTitles(nullptr)), cycleEn);
  EXPECT_NE(GetRangeColumnTitle(0x0E400004, ShownTitles(nullptr)), stepEn);
  EXPECT_NE(GetColumnTitle(0x0F400010, ShownTitles(nullptr)), recordEn);
  EXPECT_EQ(GetColumnTitleShort(0x0D400004, ShownTitles(nullptr)),
            std::wstring(g_CycleColumnTitles.Find(0, 0x0D400004)));
  // Step ids are named by the step titles, also through the column-type names.
  EXPECT_EQ(TypeName(0x0E400004), GetRangeColumnTitle(0x0E400004, ShownTitles(nullptr)));
  // A step id has no entry among the cycle titles, which is why type names must send it to the
  // step titles.
  EXPECT_EQ(GetColumnTitleShort(0x0E400004, ShownTitles(nullptr)), L"");
}

TEST_F(ValueFormatters, CurveGroupName)
{
  Lang(1);
  EXPECT_EQ(FormatCurveGroupName(nullptr, ShownTitles(nullptr)), L"");
  CurveGroupTypes g;
  g.xType = 1;
  g.yTypes[0] = 3;
  // Index 1 stays zero, so the gap between two used axes must not add a separator.
  g.yTypes[2] = 2;
  EXPECT_EQ(FormatCurveGroupName(&g, ShownTitles(nullptr)), L"Time--Voltage&&Current");
  CurveGroupTypes none;
  // With no Y type the X name and the dashes remain.
  none.xType = 5;
  EXPECT_EQ(FormatCurveGroupName(&none, ShownTitles(nullptr)), L"Cap--");
}

}  // namespace
