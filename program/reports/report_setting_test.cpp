/*
 * Checks how the custom-report settings travel between an XML profile and a CReportSetting, with
 * the grid's columns as the starting point. The table-driven test writes a small profile per case,
 * loads it over the defaults and hands the result to that case's check. The second test changes a
 * loaded record, saves it into the open profile and reads it back into a fresh one. Both rest on
 * the same order: the defaults are set first, then the profile is loaded over them.
 */
#include "program/reports/report_setting.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/base/codepage.h"
#include "tests/support/temp_dir.h"
#include "toolkit/xml_profile.h"

namespace {

using reports::CReportSetting;

// The grid of the fixture: cycle columns 0, 1 and 3 shown; step columns 0, 2; record column 1.
reports::ReportSettingSource Grid()
{
  reports::ReportSettingSource grid;
  // Gives every cycle column a state of 0 first, so that indexes 0, 1 and 3 exist and all other
  // columns read as hidden.
  grid.cycleStates.assign(reports::kCustomCycleColumns, 0);
  grid.cycleStates[0] = grid.cycleStates[1] = grid.cycleStates[3] = 1;
  grid.stepStates = {1, 0, 1, 0};
  grid.recordStates = {0, 1, 0};
  grid.curveGroups = L"X1--Y2&&Y3";
  return grid;
}

class ReportSetting : public ::testing::Test {
protected:
  // A profile whose custom-report section holds `body`, loaded over the fixture's grid.
  CReportSetting Load(const std::string& body)
  {
    // The body lands below KetrinParameter, Report and CustomReport, so a case supplies only the
    // sub-sections, such as CustomStep. The root element params is not part of the key paths used
    // further down.
    const std::string path =
        m_dir.Write("param.xml",
                    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<params><KetrinParameter>"
                    "<Report><CustomReport>" +
                        body + "</CustomReport></Report></KetrinParameter></params>\n");
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void and
    // this one returns the record.
    EXPECT_TRUE(m_profile.Open(platform::Utf8ToWide(path)));
    CReportSetting s;
    // The defaults go in before the load, so that a key the profile lacks keeps its default. The
    // cases with a partial body depend on this.
    reports::SetReportDefaults(s, Grid());
    reports::LoadReportSetting(m_profile, Grid(), s);
    return s;
  }

  // Declared before m_profile and therefore destroyed after it.
  testsupport::TempDir m_dir{"report_setting"};
  // Stays open after Load, which lets the save test write into the same profile.
  NS_ZEQ::CXmlProfile m_profile;
};

TEST_F(ReportSetting, ProfileCases)
{
  using Check = std::function<void(const CReportSetting&)>;
  struct Case {
    const char* name;
    std::string body;
    Check check;
  };
  // The expected flags repeat Grid()'s step and record states. The checks capture these vectors by
  // reference, so they must outlive the case table.
  const std::vector<bool> gridSteps = {true, false, true, false};
  const std::vector<bool> gridRecords = {false, true, false};
  const Case cases[] = {
      {"no key: defaults from the grid", "",
       [&](const CReportSetting& s) {
         for (bool on :
              {s.m_bReportUnit,     s.m_bReportTest,    s.m_bReportCycle,      s.m_bReportStep,
               s.m_bReportRecord,   s.m_bReportCurve,   s.m_bReportAux,        s.m_bUnitProj,
               s.m_bHasUnit,        s.m_bAllCycle,      s.m_bAllStep,          s.m_bAllStepKind,
               s.m_bChargeStep,     s.m_bDischargeStep, s.m_bRecAllCycle,      s.m_bRecAllStep,
               s.m_bRecAllStepKind, s.m_bRecChargeStep, s.m_bRecDischargeStep, s.m_bAuxVol,
               s.m_bAuxTemp})
           EXPECT_TRUE(on);
         for (bool on : s.m_bTestInfo)
           EXPECT_TRUE(on);
         EXPECT_EQ(s.m_nFromCycle + s.m_nToCycle + s.m_nFromStep + s.m_nRecToStep, 0);
         // Column 2 is hidden in Grid(), and 23 is the last of the 24 cycle columns, so both ends
         // of the array are covered.
         EXPECT_TRUE(s.m_bCycleCols[0] && s.m_bCycleCols[1] && !s.m_bCycleCols[2] &&
                     s.m_bCycleCols[3] && !s.m_bCycleCols[23]);
         EXPECT_EQ(s.m_vStepCols, gridSteps);
         EXPECT_EQ(s.m_vRecordCols, gridRecords);
         EXPECT_EQ(s.m_strGroupsName, L"X1--Y2&&Y3");
         // Joins the seven default sheet names, so one comparison covers them all; only "Unit" has
         // a capital.
         EXPECT_EQ(s.m_strSheetName_Unit + s.m_strSheetName_Test + s.m_strSheetName_Cycle +
                       s.m_strSheetName_Step + s.m_strSheetName_Record + s.m_strSheetName_Curve +
                       s.m_strSheetName_Aux,
                   L"Unittestcyclesteprecordcurveaux");
       }},
      {"an element without value reads false",
       "<ReportProperty><bReportStep /></ReportProperty><CustomAux><bAuxVol /></CustomAux>",
       [](const CReportSetting& s) {
         // An element that is present but has no value overrides the default of true, while
         // bAuxTemp has no element at all and keeps it.
         EXPECT_FALSE(s.m_bReportStep);
         EXPECT_FALSE(s.m_bAuxVol);
         EXPECT_TRUE(s.m_bAuxTemp);
       }},
      {"2 is true only for the loose switches",
       "<ReportProperty><bReportCycle value=\"2\" /></ReportProperty>"
       "<UnitSetting><bHasUnit value=\"2\" /></UnitSetting>"
       "<CustomCycle><bAllCycle value=\"2\" /></CustomCycle>"
       "<CustomStep><bAllStep value=\"2\" /><bChargeStep value=\"2\" /></CustomStep>"
       "<CustomRecord><bAllCycle value=\"2\" /></CustomRecord>",
       [](const CReportSetting& s) {
         EXPECT_TRUE(s.m_bReportCycle);
         EXPECT_TRUE(s.m_bHasUnit);
         EXPECT_TRUE(s.m_bAllCycle);
         // The defaults are true, so false shows that the 2 was read and refused. The key
         // bAllCycle follows both rules: 2 is true under CustomCycle and false under CustomRecord.
         EXPECT_FALSE(s.m_bAllStep);
         EXPECT_FALSE(s.m_bChargeStep);
         EXPECT_FALSE(s.m_bRecAllCycle);
       }},
      {"an empty test-item text turns off the first item",
       "<CustomTest><TestInfoSetting value=\"\" /></CustomTest>",
       [](const CReportSetting& s) {
         // Only item 0 is affected by the empty text; the items after it keep their default of on.
         EXPECT_FALSE(s.m_bTestInfo[0]);
         for (size_t i = 1; i < s.m_bTestInfo.size(); ++i)
           EXPECT_TRUE(s.m_bTestInfo[i]);
       }},
      {"101 turns off the second item",
       "<CustomTest><TestInfoSetting value=\"101\" /></CustomTest>",
       [](const CReportSetting& s) {
         // Character k belongs to item k: the 0 at position 1 turns off item 1, and the items
         // beyond the three characters stay on.
         EXPECT_TRUE(s.m_bTestInfo[0]);
         EXPECT_FALSE(s.m_bTestInfo[1]);
         for (size_t i = 2; i < s.m_bTestInfo.size(); ++i)
           EXPECT_TRUE(s.m_bTestInfo[i]);
       }},
      {"stored step and record columns give way to the grid",
       "<CustomStep><bStepCols value=\"0101\" /></CustomStep>"
       "<CustomRecord><bRecordCols value=\"111\" /></CustomRecord>",
       [&](const CReportSetting& s) {
         // The stored 0101 is the exact opposite of the grid's 1010, and 111 differs from 010, so
         // a match can only come from the grid.
         EXPECT_EQ(s.m_vStepCols, gridSteps);
         EXPECT_EQ(s.m_vRecordCols, gridRecords);
       }},
      {"cycle columns of the right length are used, others ignored",
       "<CustomCycle><bCycleCols value=\"001000000000000000000001\" /></CustomCycle>",
       [](const CReportSetting& s) {
         // The text has 24 characters with ones at positions 2 and 23, so column 0 goes off
         // although the grid shows it.
         EXPECT_TRUE(!s.m_bCycleCols[0] && s.m_bCycleCols[2] && s.m_bCycleCols[23]);
       }},
      {"cycle columns of another length", "<CustomCycle><bCycleCols value=\"001\" /></CustomCycle>",
       [](const CReportSetting& s) { EXPECT_TRUE(s.m_bCycleCols[0] && !s.m_bCycleCols[2]); }},
      {"ranges, names and groups as stored",
       "<CustomRecord><nFromCycle value=\"3\" /><nToStep value=\"x9\" /></CustomRecord>"
       "<ReportProperty><SheetName_Test value=\"Unit\" /></ReportProperty>"
       "<CustomCurve><strGroupsName value=\"\" /></CustomCurve>",
       [](const CReportSetting& s) {
         // Text that does not start with a number reads 0. A sheet name equal to another sheet's
         // default is kept, and a stored empty group text replaces the grid's groups.
         EXPECT_EQ(s.m_nRecFromCycle, 3);
         EXPECT_EQ(s.m_nRecToStep, 0);
         EXPECT_EQ(s.m_strSheetName_Test, L"Unit");
         EXPECT_EQ(s.m_strGroupsName, L"");
       }},
  };
  for (const Case& c : cases) {
    // All cases share one test, so the case name is added to each failure message.
    SCOPED_TRACE(c.name);
    c.check(Load(c.body));
  }
}

TEST_F(ReportSetting, SavedRecordLoadsBackWithColumnsFromTheGrid)
{
  CReportSetting saved = Load("");
  saved.m_bReportAux = saved.m_bRecAllStep = saved.m_bChargeStep = false;
  saved.m_nFromStep = 9;
  saved.m_nRecToCycle = -1;
  // Item 8 is the last of nine, hence the single 0 at the end of the saved text 111111110.
  saved.m_bTestInfo[8] = false;
  saved.m_bCycleCols.fill(true);
  // Five flags against the grid's four: saving writes the record's own length, 01111, while
  // loading returns to the grid's columns.
  saved.m_vStepCols = {false, true, true, true, true};
  saved.m_strSheetName_Record = L"记录";
  reports::SaveReportSetting(m_profile, saved);
  const std::wstring step = L"KetrinParameter\\Report\\CustomReport\\CustomStep";
  EXPECT_EQ(m_profile.GetString(step.c_str(), L"bStepCols", L""), L"01111");
  EXPECT_EQ(m_profile.GetString(L"KetrinParameter\\Report\\CustomReport\\CustomTest",
                                L"TestInfoSetting", L""),
            L"111111110");
  // A fresh record with defaults differs from the saved one in the fields checked below, apart
  // from the step columns, so matching values must have come through the profile.
  CReportSetting loaded;
  reports::SetReportDefaults(loaded, Grid());
  reports::LoadReportSetting(m_profile, Grid(), loaded);
  EXPECT_FALSE(loaded.m_bReportAux || loaded.m_bRecAllStep || loaded.m_bChargeStep);
  EXPECT_EQ(loaded.m_nFromStep, 9);
  EXPECT_EQ(loaded.m_nRecToCycle, -1);
  EXPECT_FALSE(loaded.m_bTestInfo[8]);
  EXPECT_EQ(loaded.m_bCycleCols, saved.m_bCycleCols);
  EXPECT_EQ(loaded.m_vStepCols, (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(loaded.m_strSheetName_Record, L"记录");
}

}  // namespace
