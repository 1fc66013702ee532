#include "program/reports/custom_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/grid/grid_data_access.h"
#include "program/reports/report_test_fixture.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace reports;

TEST(CustomReportRanges, FromAndToBecomeIndexRanges)
{
  using Rule = IndexRange (*)(bool, int32_t, int32_t, uint32_t);
  struct Case {
    const char* name;
    Rule rule;
    bool all;
    int32_t from, to;
    uint32_t count;
    int64_t first, last;
  };
  const Case cases[] = {
      {"cycles all", CycleSheetRange, true, 5, 1, 4, 0, 3},
      {"cycles 3..1: all", CycleSheetRange, false, 3, 1, 4, 0, 3},
      {"cycles 0..0: the first", CycleSheetRange, false, 0, 0, 4, 0, 0},
      {"cycles 2..9: to the last", CycleSheetRange, false, 2, 9, 4, 1, 3},
      {"cycles from one past the last: none", CycleSheetRange, false, 5, 5, 4, 4, 3},
      {"cycles negative from: from the first", CycleSheetRange, false, -3, 2, 4, 0, 1},
      {"steps 9..4: 4..9", StepSheetRange, false, 9, 4, 12, 3, 8},
      {"steps 0..2: from the first", StepSheetRange, false, 0, 2, 12, 0, 1},
      {"steps past the last: the last", StepSheetRange, false, 20, 30, 12, 11, 11},
      {"steps of an empty test", StepSheetRange, false, 1, 2, 0, 0, -1},
      {"records 0..0: all", RecordSheetRange, false, 0, 0, 6, 0, 5},
      {"records 0..2: from the first", RecordSheetRange, false, 0, 2, 6, 0, 1},
      {"records 2..7: to the last", RecordSheetRange, false, 2, 7, 6, 1, 5},
      {"records 3..99: all", RecordSheetRange, false, 3, 99, 6, 0, 5},
      {"records 4..2: from the first", RecordSheetRange, false, 4, 2, 6, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IndexRange r = c.rule(c.all, c.from, c.to, c.count);
    EXPECT_EQ(r.first, c.first);
    EXPECT_EQ(r.last, c.last);
  }
}

// Sets the stop flag when the first sheet with progress (the cycle sheet) resets it.
struct StopAtFirstStep : IReportProgressSink {
  std::atomic<bool>* stop = nullptr;
  void OnProgress(int, int) override { stop->store(true); }
};

// The writer over the report fixture whose 6th record repeats the 5th's number (in the
// charge step of cycle 1), with every column of the grid.
class CustomReport : public ::testing::Test {
protected:
  void SetUp() override
  {
    setenv("TZ", "UTC", 1);
    tzset();
    ASSERT_TRUE(reporttest::WriteReportFixture(m_file, 1, 5));
    ASSERT_TRUE(m_cache.Open(platform::Utf8ToWide(m_file)));
    m_statistics = std::make_unique<CDataStatistics>(&m_cache);
    ASSERT_EQ(m_statistics->Create(), 1);
    m_access = std::make_unique<CGridDataAccess>(&m_cache, m_statistics.get(), &m_context);
    ReportSettingSource grid;
    grid.cycleStates.assign(kCustomCycleColumns, 1);
    grid.stepStates.assign(m_access->GetLayerTitles(kStepLayer).size(), 1);
    grid.recordStates.assign(m_access->GetLayerTitles(kRecordLayer).size(), 1);
    SetReportDefaults(m_setting, grid);
  }
  bool Export(CReportCustom& writer)
  {
    writer.SetPaths(L"", platform::Utf8ToWide(m_dir.Path()), L"custom.xlsx");
    return writer.DoReport(m_access.get(), &m_setting, nullptr);
  }
  std::string Python(const std::string& script)
  {
    const std::string path = m_dir.Write(
        "check.py", "import openpyxl,sys\nwb=openpyxl.load_workbook(sys.argv[1])\n" + script);
    return testsupport::RunCommand("/usr/bin/python3 " + path + " " + m_dir.Path() +
                                   "custom.xlsx 2>&1");
  }

  testsupport::TempDir m_dir{"custom"};
  std::string m_file = m_dir.Path() + "cell.qdr";
  CDataCache m_cache;
  std::unique_ptr<CDataStatistics> m_statistics;
  const GridContext m_context;
  std::unique_ptr<CGridDataAccess> m_access;
  CReportSetting m_setting;
};

TEST_F(CustomReport, RecordRowsFollowTheRangesKindsAndNumbers)
{
  // Cycle 2 only (a last cycle at the count is the last), discharge steps only: records 16-18
  // of step 6; on the step sheet the discharge steps 3 and 6. Then no step kind at all: only the
  // heads; all records: the repeated number of record 6 is written once.
  m_setting.m_bReportUnit = m_setting.m_bReportTest = m_setting.m_bReportCycle = false;
  m_setting.m_bRecAllCycle = m_setting.m_bRecAllStepKind = m_setting.m_bRecChargeStep = false;
  m_setting.m_nRecFromCycle = 2;
  m_setting.m_nRecToCycle = 3;
  m_setting.m_bAllStepKind = m_setting.m_bChargeStep = false;
  m_setting.m_vRecordCols.assign(m_setting.m_vRecordCols.size(), false);
  m_setting.m_vRecordCols[0] = m_setting.m_vRecordCols[1] = true;
  CReportCustom writer;
  ASSERT_TRUE(Export(writer));
  EXPECT_EQ(Python("print(wb.sheetnames)\n"
                   "for n in ('step','record'):\n"
                   "  print([tuple(c.value for c in r[:2]) for r in wb[n].iter_rows()])\n"),
            "['step', 'record', 'Sheet1']\n"
            "[('循环 ID', '工步 ID'), (1, 3), (2, 6)]\n"
            "[('循环序号', '数据序号'), (2, 16), (2, 17), (2, 18)]\n");

  m_setting.m_bDischargeStep = false;
  m_setting.m_bRecAllCycle = m_setting.m_bRecAllStepKind = true;
  std::filesystem::remove(m_dir.Path() + "custom.xlsx");
  CReportCustom again;
  ASSERT_TRUE(Export(again));
  EXPECT_EQ(Python("print(wb['step'].max_row)\n"
                   "print([r[1].value for r in wb['record'].iter_rows(min_row=2)])\n"),
            "1\n[1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18]\n");
}

TEST_F(CustomReport, ASheetNameOnlyChoosesWhereRowsGo)
{
  // "unit" finds the sheet "Unit" whatever the case: the test items follow the Unit rows and the
  // inserted "test" stays empty (Unit: 5 rows, then 2 + 3 item rows, a row break, 1 + 2 + 5
  // of the step plan); a name no sheet bears writes to the sheet just inserted.
  m_setting.m_bReportStep = m_setting.m_bReportRecord = false;
  m_setting.m_bUnitProj = false;
  m_setting.m_strSheetName_Test = L"unit";
  m_setting.m_strSheetName_Cycle = L"cycles";
  CReportCustom writer;
  ASSERT_TRUE(Export(writer));
  EXPECT_EQ(Python("print(wb.sheetnames, wb['Unit'].max_row, wb['test'].max_row,"
                   " wb['Unit']['A7'].value, wb['cycle'].max_row)\n"),
            "['Unit', 'test', 'cycle', 'Sheet1'] 19 1 测试信息 3\n");
}

TEST_F(CustomReport, AStopInTheCycleSheetSavesWhatWasWritten)
{
  CReportCustom writer;
  StopAtFirstStep sink;
  sink.stop = &writer.m_bStop;
  writer.m_Progress.m_pCtrl = &sink;
  EXPECT_FALSE(Export(writer));
  EXPECT_EQ(Python("print(wb.sheetnames, wb['cycle'].max_row)\n"),
            "['Unit', 'test', 'cycle', 'Sheet1'] 1\n");
}

TEST_F(CustomReport, RefusesWhatItCannotWrite)
{
  CReportCustom writer;
  EXPECT_FALSE(writer.DoReport(nullptr, &m_setting, nullptr));
  EXPECT_FALSE(writer.DoReport(m_access.get(), nullptr, nullptr));
  // A file without a variable table gives no layer column counts: nothing is written.
  CGridDataAccess bare(GridFileLayout{}, &m_cache, m_statistics.get(), &m_context);
  CReportCustom other;
  other.SetPaths(L"", platform::Utf8ToWide(m_dir.Path()), L"bare.xlsx");
  EXPECT_FALSE(other.DoReport(&bare, &m_setting, nullptr));
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "bare.xlsx"));
}

}  // namespace
