#include "program/data/value_formatters.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include "language/multi_lang.h"
#include "common/records/var_info.h"

namespace {

class ValueFormatters : public ::testing::Test {
protected:
  void SetUp() override { m_old = MultiLang::MultiLangMng::Instance().GetCurLangType(); }
  void TearDown() override
  {
    MultiLang::MultiLangMng::Instance().SetCurLangType(m_old);
    SetBoundColumnTable(nullptr);
  }
  static void Lang(int lang) { MultiLang::MultiLangMng::Instance().SetCurLangType(lang); }

  MultiLang::LangType m_old = 0;
};

TEST_F(ValueFormatters, StepTypeNames)
{
  Lang(1);
  EXPECT_EQ(GetStepTypeName(7), L"CCCV_Chg");
  EXPECT_EQ(GetStepTypeName(23), L"Constom");
  EXPECT_EQ(GetStepTypeName(0), L"Undefined");
  EXPECT_EQ(GetStepTypeName(24), L"");
  Lang(0);
  EXPECT_EQ(GetStepTypeName(7), L"恒流恒压充电");
  EXPECT_EQ(GetStepTypeName(4), L"搁置");
}

TEST_F(ValueFormatters, TimeByType)
{
  const uint64_t t = 3723004005ull;
  struct Case {
    int type;
    int format;
    const wchar_t* text;
  } cases[] = {
      {0, 0, L"1:02:03:004"},   {0, 130, L"1:02:03:004.005"}, {0, 19, L"1:02:03:004.005"},
      {1, 0, L"0.043"},         {2, 0, L"1.0"},               {3, 0, L"62.05"},
      {4, 0, L"3723.00"},       {5, 0, L"3723004.005"},       {6, 0, L"3723004005"},
  };
  for (const Case& c : cases) {
    std::wstring out = L"x";
    FormatTimeByType(out, c.type, t, c.format);
    EXPECT_EQ(out, c.text) << c.type << "/" << c.format;
  }
  std::wstring out = L"unchanged";
  FormatTimeByType(out, 7, t, 130);
  EXPECT_EQ(out, L"unchanged");
}

TEST_F(ValueFormatters, DateTime)
{
  const char* oldTz = getenv("TZ");
  std::string saved = oldTz ? oldTz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  // 2021-09-16 08:30:15 UTC, 123 ms, 456 us.
  const uint64_t t = 1631781015ull * 1000000u + 123456u;
  std::wstring out;
  EXPECT_EQ(FormatDateTimeUs(out, 0, t), L"2021-09-16 08:30:15:123");
  EXPECT_EQ(FormatDateTimeUs(out, 130, t), L"2021-09-16 08:30:15:123.456");
  EXPECT_EQ(out, L"2021-09-16 08:30:15:123.456");
  EXPECT_EQ(FormatDateTime(out, t), L"2021-09-16 08:30:15");
  if (oldTz) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST_F(ValueFormatters, ColumnTypeNames)
{
  Lang(1);
  EXPECT_EQ(GetColumnTypeName(0), L"");
  EXPECT_EQ(GetColumnTypeName(1), L"Time");
  EXPECT_EQ(GetColumnTypeName(2), L"Current");
  EXPECT_EQ(GetColumnTypeName(3), L"Voltage");
  EXPECT_EQ(GetColumnTypeName(9), L"rd");
  EXPECT_EQ(GetColumnTypeName(11), L"DCIR");
  EXPECT_EQ(GetColumnTypeName(23), L"Aux Aver Temp");
  EXPECT_EQ(GetColumnTypeName(0x0D400004), L"CC Capacity");
  EXPECT_EQ(GetColumnTypeName(0x0F400010), L"Capacity");
  // Ids of the gap of the short titles and unknown ids without a column table stay empty.
  EXPECT_EQ(GetColumnTypeName(0x0D400021), L"");
  EXPECT_EQ(GetColumnTypeName(0x01700099), L"");
  Lang(0);
  EXPECT_EQ(GetColumnTypeName(1), L"时间");
  EXPECT_EQ(GetColumnTypeName(9), L"交流内阻");
  EXPECT_EQ(GetColumnTypeName(12), L"单体电压");
}

TEST_F(ValueFormatters, ColumnTypeNamesFromTheBoundTable)
{
  VYK90::VarInfoTable table;
  VYK90::VarInfoEntry e;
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
  SetBoundColumnTable(&table);
  Lang(1);
  EXPECT_EQ(GetColumnTypeName(0x01700099), L"Pressure");
  EXPECT_EQ(GetColumnTypeName(0x01700048), L"AuxV1");
  EXPECT_EQ(GetColumnTypeName(0x01700049), L"");
}

TEST_F(ValueFormatters, CurveGroupName)
{
  Lang(1);
  EXPECT_EQ(FormatCurveGroupName(nullptr), L"");
  CurveGroupTypes g;
  g.xType = 1;
  g.yTypes[0] = 3;
  g.yTypes[2] = 2;
  EXPECT_EQ(FormatCurveGroupName(&g), L"Time--Voltage&&Current");
  CurveGroupTypes none;
  none.xType = 5;
  EXPECT_EQ(FormatCurveGroupName(&none), L"Cap--");
}

}  // namespace
