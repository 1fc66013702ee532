#include "program/reports/custom_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>

#include "platform/base/codepage.h"
#include "program/data/aux_channel_iter.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/grid/cell_format.h"
#include "program/grid/grid_data_access.h"
#include "program/grid/row_reader.h"
#include "program/reports/report_test_fixture.h"
#include "tests/support/run_command.h"
#include "tests/support/png_image.h"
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
    ASSERT_TRUE(reporttest::WriteReportFixture(m_file, Fixture()));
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
  virtual reporttest::ReportFixtureDesc Fixture() const
  {
    reporttest::ReportFixtureDesc desc;
    desc.aux = 1;
    desc.repeatedAt = 5;
    return desc;
  }
  // Only the parts that `on` names (Unit, test, cycle, step, record, curve, aux in that order).
  void OnlyParts(const std::string& on)
  {
    m_setting.m_bReportUnit = on.find("unit") != std::string::npos;
    m_setting.m_bReportTest = on.find("test") != std::string::npos;
    m_setting.m_bReportCycle = on.find("cycle") != std::string::npos;
    m_setting.m_bReportStep = on.find("step") != std::string::npos;
    m_setting.m_bReportRecord = on.find("record") != std::string::npos;
    m_setting.m_bReportCurve = on.find("curve") != std::string::npos;
    m_setting.m_bReportAux = on.find("aux") != std::string::npos;
  }
  bool Export(CReportCustom& writer)
  {
    writer.SetPaths(L"", platform::Utf8ToWide(m_dir.Path()), L"custom.xlsx");
    return writer.DoReport(m_access.get(), &m_setting, nullptr);
  }
  // On sheets of `sheetRows` rows, continued in the same workbook.
  bool ExportOnSheetsOf(uint32_t sheetRows)
  {
    ContinuationAnswer no{true, false};
    CReportCustom writer;
    writer.m_pContinuation = &no;
    writer.m_nSheetRows = sheetRows;
    return Export(writer);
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
            "['step', 'record', 'AuxVol', 'AuxTemp', 'curve']\n"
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
            "['Unit', 'test', 'cycle', 'AuxVol', 'AuxTemp', 'curve'] 19 1 测试信息 3\n");
}

TEST_F(CustomReport, LayerSheetsHoldTheirValuesInTheUnitsTheUnitSheetLists)
{
  // The fixture's records (V, mA, mA·s, mW·s; a record's energy is its capacity x its voltage):
  // cycle 1 charges 90 s at 1000 mA up to 3.9 V (90000 mA·s, 351000 mW·s) and discharges
  // 60000 mA·s; record 3 is 60 s into the charge at 3.8 V and 26 degrees (60000 mA·s,
  // 228000 mW·s); the first step starts with the auxiliary channel at 3.599 V and ends (its fourth
  // record, whose variables its row shows) with the temperature variable at 26.5 degrees; the DC
  // resistance variable holds 52 mΩ. mAh = mA·s / 3600, mWh = mW·s / 3600.
  // The cells keep the grid's six decimals; seconds show as a number.
  struct Case {
    const char* name;
    CUnitScheme units;
    const char* expected;
  };
  CUnitScheme whole;
  whole.m_nUnitA = whole.m_nUnitV = whole.m_nUnitE = whole.m_nUnitO = whole.m_nUnitT = 1;
  whole.m_nTimeType = 4;
  const Case cases[] = {
      {"milli units", CUnitScheme(),
       "['mA', 'mV', 'mAh', 'mAh/g', 'mWh', 'mWh/g', 'mΩ', '℃', '自动']\n"
       "cycle 25 16.6667 97.5 3800\n"
       "step 25 3599 26.5 52\n"
       "record 0:01:00:000.000 1000 3800 16.6667 63.3333 26 52\n"},
      {"whole units", whole,
       "['A', 'V', 'Ah', 'Ah/kg', 'Wh', 'Wh/kg', 'Ω', '°F', '秒']\n"
       "cycle 0.025 0.016667 0.0975 3.8\n"
       "step 0.025 3.599 79.7 0.052\n"
       "record 60 1 3.8 0.016667 0.063333 78.8 0.052\n"},
  };
  OnlyParts("unit cycle step record");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(m_dir.Path() + "custom.xlsx");
    CReportCustom writer;
    writer.m_units = c.units;
    ASSERT_TRUE(Export(writer));
    // Cells by their head title: cycle 1, the first step, record 3.
    EXPECT_EQ(
        Python("def cells(name, row, titles):\n"
               "  rows = list(wb[name].iter_rows(values_only=True))\n"
               "  at = dict(zip(rows[0], rows[row]))\n"
               "  return ' '.join(v if isinstance(v, str) else '%.6g' % v for v in\n"
               "                  (at[t] for t in titles))\n"
               "print([v for v in list(wb['Unit'].iter_rows(values_only=True))[8] if v])\n"
               "print('cycle', cells('cycle', 1, ('总充电容量', '总放电容量', '充电能量',\n"
               "                                  '充电中值电压')))\n"
               "print('step', cells('step', 1, ('容量', '辅助电压1(起始电压)', '温度', '直流内阻')))\n"
               "print('record', cells('record', 3, ('运行时间', '电流', '电压', '容量', '能量',\n"
               "                                    '温度', '直流内阻')))\n"),
        c.expected);
  }
}

TEST_F(CustomReport, AStopInTheCycleSheetSavesNothing)
{
  CReportCustom writer;
  StopAtFirstStep sink;
  sink.stop = &writer.m_bStop;
  writer.m_Progress.m_pCtrl = &sink;
  EXPECT_FALSE(Export(writer));
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "custom.xlsx"));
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

// A test file and a workbook whose names code page 936 cannot hold ("Größe", Hangul): the
// workbook is written into its folder, and the name and path cells hold them whole.
TEST_F(CustomReport, NamesOutsideCodePage936StayWholeInTheirCells)
{
  const std::string folder = m_dir.Path() + reinterpret_cast<const char*>(u8"Größe 시험😀");
  std::filesystem::create_directory(folder);
  const std::string data = folder + reinterpret_cast<const char*>(u8"/Zelle ö 시험.qdr");
  std::filesystem::copy_file(m_file, data);
  CDataCache cache;
  ASSERT_TRUE(cache.Open(platform::FsPathToWide(data)));
  CDataStatistics statistics(&cache);
  ASSERT_EQ(statistics.Create(), 1);
  CGridDataAccess access(&cache, &statistics, &m_context);
  OnlyParts("unit");
  const std::wstring name = L"Bericht \u00F6 \uC2DC\uD5D8.xlsx";
  CReportCustom writer;
  writer.SetPaths(L"", platform::FsPathToWide(folder), name);
  ASSERT_TRUE(writer.DoReport(&access, &m_setting, nullptr));
  const std::string script = m_dir.Write(
      "names.py", "import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                  "print(ws['A1'].value)\nprint(ws['B5'].value)\n");
  EXPECT_EQ(testsupport::RunCommand("/usr/bin/python3 " + script + " '" + folder + "/" +
                                    platform::WideToUtf8(name) + "' 2>&1"),
            platform::WideToUtf8(name) + "\n" + data + "\n");
}

// The report fixture with two auxiliary channels at 3.2 and 3.6 V (25 and 26 degrees).
class CustomAuxReport : public CustomReport {
protected:
  reporttest::ReportFixtureDesc Fixture() const override
  {
    reporttest::ReportFixtureDesc desc;
    desc.aux = 2;
    desc.auxVoltages = {3.2f, 3.6f};
    return desc;
  }
};

// A battery batch and a cell barcode whose bytes hold a TAB and a line break.
class CustomTabBatchReport : public CustomReport {
protected:
  reporttest::ReportFixtureDesc Fixture() const override
  {
    reporttest::ReportFixtureDesc desc = CustomReport::Fixture();
    desc.batch = "AB\tCD\nEF";
    desc.barcode = "AB\tCD\r\nEF";
    return desc;
  }
};

TEST_F(CustomTabBatchReport, TheBarcodeStaysInItsCellOfTheCycleSheet)
{
  OnlyParts("cycle");
  CReportCustom writer;
  ASSERT_TRUE(Export(writer));
  // The head row and one row per cycle, each of the 24 cycle columns; the barcode in column B.
  EXPECT_EQ(Python("ws=wb['cycle']\n"
                   "print(ws.max_row, ws.max_column, [c.value for c in ws[2]][:3])\n"),
            "3 24 [1, 'AB CD  EF', '2021-09-16 08:00:00.000']\n");
}

TEST_F(CustomTabBatchReport, TheBatchStaysInItsCellAndTheItemsInTheirPlaces)
{
  OnlyParts("test");
  m_setting.m_bTestInfo.fill(true);
  CReportCustom writer;
  ASSERT_TRUE(Export(writer));
  EXPECT_EQ(Python("ws=wb['test']\nprint(repr(ws['E3'].value), ws['G3'].value, ws['A4'].value)\n"),
            "'AB CD EF' 循环总数 创建者\n");
}

// A battery batch and a cell barcode of digits that begin with zeros.
class CustomZeroCodesReport : public CustomReport {
protected:
  reporttest::ReportFixtureDesc Fixture() const override
  {
    reporttest::ReportFixtureDesc desc = CustomReport::Fixture();
    desc.batch = "0012300";
    desc.barcode = "0098765";
    return desc;
  }
};

// A batch and a barcode are codes, not numbers: every sheet that shows them keeps their leading
// zeros, with the test items around them where they were and the numbers beside them numbers.
TEST_F(CustomZeroCodesReport, BatchAndBarcodeKeepTheirLeadingZeros)
{
  const struct {
    const char* parts;
    const char* script;
    const char* printed;
  } cases[] = {
      // Start step 1 (B3), batch (E3), "循环总数" (G3); the barcode is the last item (H5).
      {"test", "ws=wb['test']\nprint(repr(ws['B3'].value), repr(ws['E3'].value), ws['G3'].value,"
               " repr(ws['H5'].value))\n",
       "1 '0012300' 循环总数 '0098765'\n"},
      // Cycle number (A2), barcode (B2).
      {"cycle", "ws=wb['cycle']\nprint(repr(ws['A2'].value), repr(ws['B2'].value))\n",
       "1 '0098765'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parts);
    OnlyParts(c.parts);
    m_setting.m_bTestInfo.fill(true);
    CReportCustom writer;
    ASSERT_TRUE(Export(writer));
    EXPECT_EQ(Python(c.script), c.printed);
    std::filesystem::remove(m_dir.Path() + "custom.xlsx");
  }
}

TEST_F(CustomAuxReport, AuxiliarySheetsListEveryRecordsChannelsAndSpread)
{
  // Both switches on: each sheet has the red group label merged over the two channel columns,
  // the head of number, time, channels and spread, and one row per record (18). With the
  // voltage switch off, "AuxVol" has a group row without label and a head of number and time,
  // while its rows still carry the voltages and the spread. Every record row is aligned, the
  // last (row 20) too.
  const std::string script =
      "print(wb.sheetnames)\n"
      "for n in ('AuxVol','AuxTemp'):\n"
      "  ws=wb[n]; c=ws['C1']\n"
      "  print(n, ws.max_row, ws.freeze_panes, [str(m) for m in ws.merged_cells.ranges],"
      " c.value, c.font.name, c.font.sz, c.font.b, c.font.color.rgb)\n"
      "  for r in ws.iter_rows(min_row=2, max_row=4): print([c.value for c in r])\n"
      "  print(ws['A2'].font.b, ws.row_dimensions[2].height, ws.column_dimensions['B'].width,"
      " ws['E19'].alignment.horizontal, ws['E20'].alignment.horizontal)\n";
  const std::string kTempSheet =
      "AuxTemp 20 A3 ['C1:D1'] 单体温度(°C) 宋体 10.0 False FFFF0000\n"
      "['记录序号', '绝对时间', 'T1', 'T2', '通道温差']\n"
      "[1, '0:00:00:000', 25, 26, 1]\n"
      "[2, '0:00:30:000', 25, 26, 1]\n"
      "True 25.5 28.7109375 left left\n";
  struct Case {
    const char* name;
    bool vol, temp;
    std::string shown;
  };
  const Case cases[] = {
      {"both", true, true,
       "['AuxVol', 'AuxTemp']\n"
       "AuxVol 20 A3 ['C1:D1'] 单体电压(V) 宋体 10.0 False FFFF0000\n"
       "['记录序号', '绝对时间', 'U1', 'U2', '通道压差']\n"
       "[1, '0:00:00:000', 3.2, 3.6, 0.4]\n"
       "[2, '0:00:30:000', 3.2, 3.6, 0.4]\n"
       "True 25.5 28.7109375 left left\n" +
           kTempSheet},
      {"voltage switch off", false, true,
       "['AuxVol', 'AuxTemp']\n"
       "AuxVol 20 A3 ['C1:D1'] None 宋体 10.0 False FFFF0000\n"
       "['记录序号', '绝对时间', None, None, None]\n"
       "[1, '0:00:00:000', 3.2, 3.6, 0.4]\n"
       "[2, '0:00:30:000', 3.2, 3.6, 0.4]\n"
       "True 25.5 28.7109375 left left\n" +
           kTempSheet},
  };
  OnlyParts("aux");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_setting.m_bAuxVol = c.vol;
    m_setting.m_bAuxTemp = c.temp;
    std::filesystem::remove(m_dir.Path() + "custom.xlsx");
    CReportCustom writer;
    ASSERT_TRUE(Export(writer));
    EXPECT_EQ(Python(script), c.shown);
  }
}

TEST_F(CustomReport, WithoutAuxiliaryChannelsTheAuxiliarySheetsStayEmpty)
{
  reporttest::ReportFixtureDesc desc;
  ASSERT_TRUE(reporttest::WriteReportFixture(m_dir.Path() + "bare.qdr", desc));
  CDataCache cache;
  ASSERT_TRUE(cache.Open(platform::Utf8ToWide(m_dir.Path() + "bare.qdr")));
  CDataStatistics statistics(&cache);
  ASSERT_EQ(statistics.Create(), 1);
  CGridDataAccess access(&cache, &statistics, &m_context);
  OnlyParts("aux");
  m_setting.m_bAuxVol = m_setting.m_bAuxTemp = true;
  CReportCustom writer;
  writer.SetPaths(L"", platform::Utf8ToWide(m_dir.Path()), L"custom.xlsx");
  ASSERT_TRUE(writer.DoReport(&access, &m_setting, nullptr));
  EXPECT_EQ(Python("print(wb.sheetnames, wb['AuxVol'].max_row, wb['AuxVol']['A1'].value,"
                   " wb['AuxTemp'].max_row, wb['AuxTemp']['A1'].value)\n"),
            "['AuxVol', 'AuxTemp'] 1 None 1 None\n");
}

TEST_F(CustomAuxReport, AStopInTheVoltageSheetEndsTheExportBeforeTheTemperatures)
{
  OnlyParts("aux");
  m_setting.m_bAuxVol = m_setting.m_bAuxTemp = true;
  CReportCustom writer;
  reporttest::StoppingSink sink(writer, 5);  // in the first step's records
  writer.m_Progress.m_pCtrl = &sink;
  EXPECT_FALSE(Export(writer));
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "custom.xlsx"));
}

TEST_F(CustomAuxReport, AFileCutShortPartWayFailsNamingItAndLeavesNoFile)
{
  // The test system cuts the file to its first two records while the cycle rows are written:
  // the record sheet, the auxiliary sheets and the PDF's record table end at the third record,
  // say so once naming the file and that record, and leave no file (no rows of empty cells).
  const std::string whole = m_dir.Read("cell.qdr");
  const uint64_t cut = reporttest::SizeKeeping(*m_access, 2);
  const struct {
    int format;
    const char* parts;
    const wchar_t* name;
  } cases[] = {{kFormatWorkbook, "cycle record", L"custom.xlsx"},
               {kFormatWorkbook, "cycle aux", L"custom.xlsx"},
               {kFormatPdf, "cycle record", L"custom.pdf"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parts);
    OnlyParts(c.parts);
    m_setting.m_bAuxVol = m_setting.m_bAuxTemp = true;
    reporttest::CountingPrompt prompt(true);
    CReportCustom writer;
    writer.SetOwnerWnd(&prompt);
    writer.m_nFormat = c.format;
    reporttest::CuttingSink sink(m_file, cut, 1);
    writer.m_Progress.m_pCtrl = &sink;
    writer.SetPaths(L"", platform::Utf8ToWide(m_dir.Path()), c.name);
    EXPECT_FALSE(writer.DoReport(m_access.get(), &m_setting, nullptr));
    reporttest::ExpectToldCutShort(prompt, m_file, 3);
    EXPECT_EQ(reporttest::FolderNames(m_dir.Path()), "cell.qdr ");
    m_dir.Write("cell.qdr", whole);
  }
}

// An auxiliary iterator of made-up values: record 1 is found at once, 2 after a move, 3 after the
// step's load, 4 as the nearest row, any other as the last values; channel k's voltage is the
// attempt's number plus k / 2.
class CFakeAuxIterator : public CDataAuxIterateHelper {
public:
  explicit CFakeAuxIterator(uint32_t channels) : m_channels(channels) {}
  uint32_t ChannelCount() const override { return m_channels; }
  int MoveTo(uint32_t row) override
  {
    m_moved = row;
    return 1;
  }
  bool GetAuxValuesAt(uint64_t*, uint32_t seq, std::vector<double>& v, std::vector<double>& t,
                      int*) override
  {
    const bool found = seq == 1 || (seq == 2 && m_moved == 2) || (seq == 3 && m_loads > 0);
    return found && Fill(seq, v, t);
  }
  int LoadStepAuxValues(const StepStatRecord&, uint32_t) override
  {
    ++m_loads;
    return 1;
  }
  bool GetAuxRow(uint64_t*, uint32_t seq, std::vector<double>& v, std::vector<double>& t,
                 int*) override
  {
    return seq == 4 && Fill(4, v, t);
  }
  bool GetLastAuxValues(uint64_t*, std::vector<double>& v, std::vector<double>& t, int*) override
  {
    return Fill(5, v, t);
  }
  int m_loads = 0;

private:
  bool Fill(uint32_t attempt, std::vector<double>& v, std::vector<double>& t) const
  {
    v.clear();
    t.clear();
    for (uint32_t k = 0; k < m_channels; ++k) {
      v.push_back(attempt + 0.5 * k);
      t.push_back(20.0 + k);
    }
    return true;
  }
  uint32_t m_channels;
  uint32_t m_moved = 0;
};

TEST_F(CustomAuxReport, OlderFormatsTakeTheirValuesFromTheAuxiliaryIterator)
{
  struct Case {
    uint32_t channels;
    const char* rows;
    int loads;
  };
  const Case cases[] = {
      {2,
       "[1, '0:00:00:000', 1, 1.5, 0.5]\n[2, '0:00:00:000', 2, 2.5, 0.5]\n"
       "[3, '0:00:00:000', 3, 3.5, 0.5]\n[4, '0:00:00:000', 4, 4.5, 0.5]\n"
       "[5, '0:00:00:000', 5, 5.5, 0.5]\n",
       12},  // once per step of each of the two sheets
      {0,
       "[1, '0:00:00:000', None, None, None]\n[2, '0:00:00:000', None, None, None]\n"
       "[3, '0:00:00:000', None, None, None]\n[4, '0:00:00:000', None, None, None]\n"
       "[5, '0:00:00:000', None, None, None]\n",
       0},
  };
  OnlyParts("aux");
  m_setting.m_bAuxVol = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channels);
    auto older = std::make_shared<GridRowSource>(*GridRowSource::FromCache(m_cache, *m_statistics));
    older->recordKind = CDataRecord::kKind9021;
    std::filesystem::remove(m_dir.Path() + "custom.xlsx");
    CFakeAuxIterator iterator(c.channels);
    CReportCustom writer;
    writer.m_pAuxIterator = &iterator;
    writer.Prepare(*m_access, older);
    ASSERT_TRUE(Export(writer));
    EXPECT_EQ(Python("for r in wb['AuxVol'].iter_rows(min_row=3, max_row=7):"
                     " print([c.value for c in r])\n"),
              c.rows);
    EXPECT_EQ(iterator.m_loads, c.loads);
  }
}

// Pictures of the asked size in one colour; sets the writer's stop flag after `stopAfter` of
// them.
class CFakePictures : public IChartPictureSource {
public:
  CFakePictures() = default;
  // Draws for `owner`, whose stop flag is set after `stop` pictures (-1: never), and is its source.
  CFakePictures(CReportCustom& owner, int stop) : writer(&owner), stopAfter(stop)
  {
    owner.m_pPictures = this;
  }
  bool DrawGroup(const CurveGroup& group, int width, int height, const std::atomic<bool>& stop,
                 ChartPicture& picture) override
  {
    if (stop)
      return false;
    drawn.push_back(group.name);
    picture.png = testsupport::MakePng(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    picture.width = width;
    picture.height = height;
    if (writer != nullptr && static_cast<int>(drawn.size()) == stopAfter)
      writer->m_bStop = true;
    return true;
  }
  std::vector<std::wstring> drawn;
  CReportBase* writer = nullptr;
  int stopAfter = -1;
};

// Two stored groups: "Voltage" (time against voltage) and an unnamed one (time against current).
std::wstring TwoStoredGroups()
{
  std::vector<CurveGroup> groups(2);
  groups[0].name = L"Voltage";
  groups[0].xType = groups[1].xType = 1;
  groups[0].yTypes[0] = 3;
  groups[1].yTypes[0] = 2;
  return CurveGroupsToString(groups);
}

TEST_F(CustomAuxReport, SheetsStandInTheirOrderContinuedOrNot)
{
  // Sheets of 8 rows: the record and auxiliary sheets continue (answered No: in this workbook),
  // each continued sheet behind its own; no blank "Sheet1"; every continued sheet with its head
  // (the 11th, at the question, too); the cycle sheet's columns 12 wide, D too.
  m_setting.m_strGroupsName = TwoStoredGroups();
  OnlyParts("cycle record aux curve");
  m_setting.m_bAuxVol = m_setting.m_bAuxTemp = true;
  const std::string script =
      "print(' '.join(wb.sheetnames))\n"
      "print(wb['cycle'].column_dimensions['D'].width)\n"
      "print(all(wb[n]['A1'].font.b or wb[n]['A2'].font.b for n in wb.sheetnames"
      " if n not in ('cycle', 'curve')))\n";
  for (const bool continued : {false, true}) {
    SCOPED_TRACE(continued);
    std::filesystem::remove(m_dir.Path() + "custom.xlsx");
    ContinuationAnswer no{true, false};
    CReportCustom writer;
    CFakePictures pictures(writer, -1);
    writer.m_pContinuation = &no;
    if (continued)
      writer.m_nSheetRows = 8;
    ASSERT_TRUE(Export(writer));
    EXPECT_EQ(Python(script),
              continued ? "cycle record_1 record_2 record_3 AuxVol_1 AuxVol_2 AuxVol_3 AuxTemp_1 "
                          "AuxTemp_2 AuxTemp_3 curve\n12.7109375\nTrue\n"
                        : "cycle record AuxVol AuxTemp curve\n12.7109375\nTrue\n");
  }
}

TEST_F(CustomAuxReport, ContinuedAuxiliarySheetsReachNoFurtherThanTheirRows)
{
  // Sheets of 8 rows: the 18 records of each auxiliary sheet go over three sheets of two head
  // rows and 6 records; none of them is formatted down past its last row, the last one holding
  // record 18, aligned as the others.
  OnlyParts("aux");
  m_setting.m_bAuxVol = m_setting.m_bAuxTemp = true;
  ASSERT_TRUE(ExportOnSheetsOf(8));
  EXPECT_EQ(Python("print(' '.join(wb.sheetnames))\n"
                   "print([wb[n].max_row for n in wb.sheetnames])\n"
                   "print(wb['AuxVol_3']['A8'].value, wb['AuxTemp_3']['A8'].value,\n"
                   "      wb['AuxVol_3']['A8'].alignment.horizontal)\n"),
            "AuxVol_1 AuxVol_2 AuxVol_3 AuxTemp_1 AuxTemp_2 AuxTemp_3\n[8, 8, 8, 8, 8, 8]\n"
            "18 18 left\n");
}

TEST_F(CustomAuxReport, TheCurveSheetHoldsOnePictureUnderTheNameOfEachGroup)
{
  struct Case {
    const char* name;
    int stopAfter;
    bool result;
    const char* shown;
  };
  const Case cases[] = {
      {"whole", -1, true,
       "['Unit', 'test', 'cycle', 'step', 'record', 'AuxVol', 'AuxTemp', 'curve']\n"
       "['Voltage', '时间--电流'] {(648, 648)} [(648, 648), (648, 648)] ['A2', 'A37']\n"},
      {"stopped after the first picture", 1, false, nullptr},  // nothing saved
  };
  // The names in column A; the pictures' pixel sizes (PNG heads) and top-left cells (the
  // drawing's anchors), read from the package.
  const std::string kPictures =
      "import zipfile,struct,re\n"
      "print(wb.sheetnames)\n"
      "z=zipfile.ZipFile(sys.argv[1]); n=z.namelist()\n"
      "media=[struct.unpack('>II', z.read(m)[16:24]) for m in n if m.startswith('xl/media/')]\n"
      "cells=[]; sizes=[]\n"
      "for d in sorted(m for m in n if re.match(r'xl/drawings/drawing\\d+.xml$', m)):\n"
      "  x=z.read(d).decode()\n"
      "  cells+=['%s%d' % (chr(65+int(c)), int(r)+1) for c, r in re.findall("
      "r'<xdr:from><xdr:col>(\\d+)</xdr:col>.*?<xdr:row>(\\d+)</xdr:row>', x)]\n"
      "  sizes+=[(int(a)//9525, int(b)//9525) for a, b in re.findall(r'<a:ext cx=\"(\\d+)\" cy=\"(\\d+)\"', x)]\n"
      "print([x.value for x in wb['curve']['A'] if x.value], set(media), sizes, cells)\n";
  m_setting.m_strGroupsName = TwoStoredGroups();
  OnlyParts("unit test cycle step record curve aux");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(m_dir.Path() + "custom.xlsx");
    CReportCustom writer;
    CFakePictures pictures(writer, c.stopAfter);
    EXPECT_EQ(Export(writer), c.result);
    if (c.shown)
      EXPECT_EQ(Python(kPictures), c.shown);
    else
      EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "custom.xlsx"));
  }
  // No group chosen: the sheet stays empty and the export still succeeds.
  m_setting.m_strGroupsName.clear();
  std::filesystem::remove(m_dir.Path() + "custom.xlsx");
  CReportCustom writer;
  CFakePictures pictures;
  writer.m_pPictures = &pictures;
  EXPECT_TRUE(Export(writer));
  EXPECT_TRUE(pictures.drawn.empty());
  EXPECT_EQ(Python("print(wb['curve'].max_row, wb['curve']['A1'].value, len(wb['curve']._images))\n"),
            "1 None 0\n");
}

// The fixture with the battery batch "t", which the PDF's test information shows as "-".
class CustomPdfReport : public CustomAuxReport {
protected:
  reporttest::ReportFixtureDesc Fixture() const override
  {
    reporttest::ReportFixtureDesc desc = CustomAuxReport::Fixture();
    desc.batch = Batch();
    return desc;
  }
  virtual std::string Batch() const { return "t"; }
  // The PDF's text as pdftotext lays it out (NFKC, as the CJK font's glyphs read back).
  std::string Text()
  {
    return testsupport::RunCommand("pdftotext -enc UTF-8 -layout " + m_dir.Path() +
                                   "custom.pdf - | /usr/bin/python3 -c \"import sys,unicodedata;"
                                   " sys.stdout.write(unicodedata.normalize('NFKC',"
                                   " sys.stdin.read()))\"");
  }
  // Page, width and height of every image, and whether its pixels are stored deflated (their
  // stored size below the raw size) or raw.
  std::string Images()
  {
    return testsupport::RunCommand(
        "pdfimages -list " + m_dir.Path() +
        "custom.pdf | awk 'NR > 2 {print $1, $4, $5, ($16 + 0 < 100 ? \"deflated\" : \"raw\")}'");
  }
};

TEST_F(CustomPdfReport, ThePdfHoldsTheChosenSectionsAndOnePicturePerGroup)
{
  // The whole report: the section headings, the unit row, the batch "t" as "-", the record rows
  // led by their cycle and step numbers (cycle 2's first record, number 10, in the test's 4th
  // step; the staggered second line holds the step number), a picture per group under its name.
  // A stop after the first picture ends the export with false and keeps that picture.
  struct Case {
    const char* name;
    int stopAfter;
    bool result;
    const char* images;
    int boxes;  // the stopped curve section's
  };
  const Case cases[] = {
      {"whole", -1, true, "3 648 648 deflated\n4 648 648 deflated\n", 0},
      {"stopped after the first picture", 1, false, "", 1},
  };
  m_setting.m_strGroupsName = TwoStoredGroups();
  OnlyParts("unit test cycle step record curve");
  m_setting.m_bTestInfo.fill(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(m_dir.Path() + "custom.pdf");
    CReportCustom writer;
    CFakePictures pictures(writer, c.stopAfter);
    writer.m_nFormat = kFormatPdf;
    reporttest::CountingPrompt prompt(false);
    writer.SetOwnerWnd(&prompt);
    writer.SetPaths(L"", platform::Utf8ToWide(m_dir.Path()), L"custom.pdf");
    EXPECT_EQ(writer.DoReport(m_access.get(), &m_setting, nullptr), c.result);
    EXPECT_EQ(prompt.errors, c.boxes);
    // A stopped document is not saved.
    if (!c.result) {
      EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "custom.pdf"));
      continue;
    }
    const std::string text = Text();
    for (const char* expected : {"单位方案清单", "测试信息", "工步方案", "循环层数据", "工步层数据",
                                 "记录层数据", "视图", "mAh/g", "电池批号:-", "Voltage"})
      EXPECT_NE(text.find(expected), std::string::npos) << expected;
    EXPECT_TRUE(std::regex_search(text, std::regex("\n +mA +mV +mAh +mAh/g +mWh +mWh/g")));
    EXPECT_TRUE(std::regex_search(text, std::regex("\n2 +10 +恒流充电")));
    EXPECT_TRUE(std::regex_search(text, std::regex("\n +4 +1 +0:04:30:000")));
    EXPECT_EQ(text.find("时间--电流") != std::string::npos, c.stopAfter < 0);
    EXPECT_EQ(Images(), c.images);
  }
}

// A battery batch that fills its field.
class CustomLongBatchPdfReport : public CustomPdfReport {
protected:
  std::string Batch() const override { return "BATCH-98765432109876543210987654"; }
};

TEST_F(CustomLongBatchPdfReport, TestInformationValuesKeepOffTheNextItem)
{
  // The batch is drawn smaller, whole, before the next item of its row ("循环总数").
  OnlyParts("test");
  m_setting.m_bTestInfo.fill(true);
  CReportCustom writer;
  writer.m_nFormat = kFormatPdf;
  writer.SetPaths(L"", platform::Utf8ToWide(m_dir.Path()), L"custom.pdf");
  ASSERT_TRUE(writer.DoReport(m_access.get(), &m_setting, nullptr));
  const std::string script = m_dir.Write("batch.py", R"py(import sys,subprocess,re,unicodedata
out=unicodedata.normalize('NFKC',subprocess.run(['pdftotext','-bbox',sys.argv[1],'-'],capture_output=True,text=True).stdout)
words=[(w,float(a),float(b)) for a,b,w in re.findall(r'xMin="([\d.]+)"[^>]*xMax="([\d.]+)"[^>]*>([^<]*)<',out)]
batch=next(((w,b) for w,a,b in words if 'BATCH' in w), None)
count=next((a for w,a,b in words if w.startswith('循环总数')), None)
print(batch[0].split(':')[-1], batch[1] <= count)
)py");
  EXPECT_EQ(testsupport::RunCommand("/usr/bin/python3 " + script + " " + m_dir.Path() + "custom.pdf"),
            "BATCH-98765432109876543210987654 True\n");
}

TEST_F(CustomPdfReport, RecordTableTitlesStandOverTheirValues)
{
  // Each title of the record table and the values under it start at the same x: the cycle
  // number, the step id, then the chosen record columns (the second record's step kind, running
  // time and current).
  OnlyParts("record");
  CReportCustom writer;
  writer.m_nFormat = kFormatPdf;
  writer.SetPaths(L"", platform::Utf8ToWide(m_dir.Path()), L"custom.pdf");
  ASSERT_TRUE(writer.DoReport(m_access.get(), &m_setting, nullptr));
  const std::string script = m_dir.Write("boxes.py", R"py(import sys,subprocess,re,unicodedata
out=subprocess.run(['pdftotext','-bbox',sys.argv[1],'-'],capture_output=True,text=True).stdout
words=[(unicodedata.normalize('NFKC',w),float(x)) for x,w in re.findall(r'xMin="([\d.]+)"[^>]*>([^<]*)<',out)]
def x(word): return next((p for w,p in words if w==word), None)
print(x('循环序号')==x('1'), x('工步类型')==x('恒流充电'), x('运行时间')==x('0:00:30:000.000'),
      x('电流')==x('1000.000000'))
)py");
  EXPECT_EQ(testsupport::RunCommand("/usr/bin/python3 " + script + " " + m_dir.Path() + "custom.pdf"),
            "True True True True\n");
}

TEST_F(CustomPdfReport, ASectionHeadingStaysOnThePageOfItsFirstRowOrPicture)
{
  // Tests of 13 to 17 cycles end the cycle table ever lower on the first page, so that the step
  // section begins on every one of its last lines: its heading and head row go with its first
  // row (the first step, "恒流充电"). After the table of 5 cycles the curve heading would fit, its
  // picture not: the heading goes with the picture onto the next page.
  struct Case {
    const char* parts;
    uint32_t cycles;
    const char* heading;
  };
  std::vector<Case> cases;
  for (uint32_t cycles = 13; cycles <= 17; ++cycles)
    cases.push_back({"cycle step", cycles, "工步层数据"});
  cases.push_back({"cycle curve", 5, "视图"});
  m_setting.m_strGroupsName = TwoStoredGroups();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.parts << ", " << c.cycles << " cycles");
    OnlyParts(c.parts);
    reporttest::ReportFixtureDesc desc = Fixture();
    desc.cycles = c.cycles;
    const std::string file = m_dir.Path() + "cycles.qdr";
    ASSERT_TRUE(reporttest::WriteReportFixture(file, desc));
    CDataCache cache;
    ASSERT_TRUE(cache.Open(platform::Utf8ToWide(file)));
    CDataStatistics statistics(&cache);
    ASSERT_EQ(statistics.Create(), 1);
    CGridDataAccess access(&cache, &statistics, &m_context);
    std::filesystem::remove(m_dir.Path() + "custom.pdf");
    CReportCustom writer;
    CFakePictures pictures(writer, -1);
    writer.m_nFormat = kFormatPdf;
    writer.SetPaths(L"", platform::Utf8ToWide(m_dir.Path()), L"custom.pdf");
    ASSERT_TRUE(writer.DoReport(&access, &m_setting, nullptr));
    const std::string text = Text();
    const size_t heading = text.find(c.heading);
    ASSERT_NE(heading, std::string::npos);
    const std::string page = text.substr(heading, text.find('\f', heading) - heading);
    if (std::string(c.parts) == "cycle step") {
      EXPECT_NE(page.find("工步类型"), std::string::npos);
      EXPECT_NE(page.find("恒流充电"), std::string::npos);
    } else {
      const auto pageOfHeading = 1 + std::count(text.begin(), text.begin() + heading, '\f');
      EXPECT_EQ(Images().substr(0, Images().find(' ')), std::to_string(pageOfHeading));
    }
  }
}

TEST(CustomAuxHead, AlignsTheRecordRowsDownToTheSheetsLastRowAtMost)
{
  // A file of 2,000,000 records still to come: the alignment under the head stops at row
  // 1,048,576.
  CReportSetting setting;
  setting.m_bAuxVol = true;
  CReportCustom::CCustomExcel excel;
  excel.m_pSetting = &setting;
  ASSERT_TRUE(excel.CreateOneBlankBook(L"AuxVol"));
  for (const uint64_t records : {uint64_t{2000000}, uint64_t{40}}) {
    SCOPED_TRACE(records);
    excel.m_nAuxChannels = 2;
    excel.m_nFileRecords = excel.m_nAuxRowsLeft = records;
    const size_t before = excel.GetActiveSheet()->StyleOps().size();
    excel.WriteAuxVolHead();
    uint32_t lastAligned = 0;
    const auto& ops = excel.GetActiveSheet()->StyleOps();
    for (size_t k = before; k < ops.size(); ++k) {
      if (ops[k].kind == NS_ZEQ::CStyleOp::kAlign && ops[k].range.firstCol == 1)
        lastAligned = std::max(lastAligned, ops[k].range.lastRow);
    }
    const uint32_t groupRow = before == 0 ? 1 : 4;  // a sheet holding rows: an empty row first
    // The head row under the group row, then the records.
    EXPECT_EQ(lastAligned, std::min<uint64_t>(groupRow + 1 + records, 1048576u));
  }
}

TEST(CustomAuxValues, SixSignificantDigits)
{
  const std::pair<double, const wchar_t*> cases[] = {
      {12.5, L"12.5000"}, {0.5, L"0.50000"}, {123456.7, L"123457"},
      {3.2f, L"3.20000"}, {0.4, L"0.40000"}, {-3.6, L"-3.60000"}};
  for (const auto& [value, text] : cases)
    EXPECT_EQ(SixDigitText(value), text) << value;
}

TEST_F(CustomReport, AFullTemporaryFolderHalfWayFailsSayingSoAndLeavesNoFile)
{
  const testsupport::TempDir tmpfs("tmpfs");
  EXPECT_EQ(reporttest::ExportOnFullTempFolder(tmpfs.Path(),
                                               [&](IReportProgressSink& sink, reporttest::CountingPrompt& prompt) {
                                                 CReportCustom writer;
                                                 writer.SetOwnerWnd(&prompt);
                                                 writer.m_pProgressWnd = &sink;
                                                 writer.m_Progress.m_pCtrl = &sink;
                                                 return Export(writer);
                                               }),
            0);
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "custom.xlsx"));
  EXPECT_EQ(reporttest::FolderNames(m_dir.Path()), "cell.qdr ");
}

// A long test: 2,000 cycles of 9 records, without auxiliary channels.
class CustomLongReport : public CustomReport {
protected:
  reporttest::ReportFixtureDesc Fixture() const override
  {
    reporttest::ReportFixtureDesc desc;
    desc.cycles = 2000;
    return desc;
  }
};

TEST_F(CustomLongReport, TheTemporaryFolderNeedsRoomOnlyForTheChosenParts)
{
  // A temporary folder of 16 MB holds the workbook of the information sheets and 2,000 cycle
  // rows, or of the records of two cycles, but not a sheet of all 18,000 records with every
  // column: that export is refused at once, saying so, and writes nothing.
  struct Case {
    const char* name;
    const char* parts;
    bool twoCycles;  // the record sheet's cycles 1 to 2 only
    bool written;
  };
  const Case cases[] = {
      {"information and cycles", "unit test cycle", false, true},
      {"the records of two cycles", "record", true, true},
      {"every record", "unit test cycle step record", false, false},
  };
  const testsupport::TempDir tmpfs("tmpfs");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnlyParts(c.parts);
    m_setting.m_bRecAllCycle = !c.twoCycles;
    m_setting.m_nRecFromCycle = 1;
    m_setting.m_nRecToCycle = 2;
    std::filesystem::remove(m_dir.Path() + "custom.xlsx");
    const int code = testsupport::RunWithSmallTmpfs(tmpfs.Path(), 16u << 20, [&] {
      reporttest::CountingPrompt prompt(false);
      CReportCustom writer;
      writer.SetOwnerWnd(&prompt);
      const bool written = Export(writer);
      if (written != c.written) {
        std::fprintf(stderr, "written %d; said: %s\n", written,
                     platform::WideToUtf8(prompt.lastError).c_str());
        return 1;
      }
      return written || prompt.lastError.find(L"临时文件夹空间不足") != std::wstring::npos ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(std::filesystem::exists(m_dir.Path() + "custom.xlsx"), c.written);
    if (c.twoCycles) {  // the head and the 18 records, the last of cycle 2
      EXPECT_EQ(Python("print(wb.sheetnames, wb['record'].max_row, wb['record']['A19'].value)\n"),
                "['record'] 19 2\n");
    }
  }
}

TEST_F(CustomLongReport, ACycleSheetContinuesUnderTheCycleHead)
{
  // Sheets of 1,000 rows: the 2,000 cycle rows go on over a second and third sheet, each under
  // the head of the chosen cycle columns, the last holding cycle 2,000; the rows of every sheet
  // are aligned left down to its last.
  OnlyParts("cycle");
  ASSERT_TRUE(ExportOnSheetsOf(1000));
  EXPECT_EQ(Python("print(' '.join(wb.sheetnames))\n"
                   "heads=[[c.value for c in wb[n][1]][:3] for n in wb.sheetnames]\n"
                   "print(heads[0], all(h == heads[0] for h in heads))\n"
                   "last=wb[wb.sheetnames[-1]]\n"
                   "print(last.cell(last.max_row, 1).value)\n"
                   "print([wb[n].cell(wb[n].max_row, 1).alignment.horizontal"
                   " for n in wb.sheetnames])\n"),
            "cycle_1 cycle_2 cycle_3\n['循环序号', '产品条码', '时间戳'] True\n2000\n"
            "['left', 'left', 'left']\n");
}

TEST_F(CustomAuxReport, EveryWorkbookOfAContinuedExportOpensOnItsFirstSheet)
{
  // Sheets of 6 rows, answered Yes: the eleventh sheet (AuxVol_3) holds the note and the export
  // goes on in custom_1.xlsx; both workbooks open on their first sheet, not on the note.
  OnlyParts("unit cycle step record aux");
  m_setting.m_bAuxVol = m_setting.m_bAuxTemp = true;
  ContinuationAnswer yes{true, true};
  CReportCustom writer;
  writer.m_pContinuation = &yes;
  writer.m_nSheetRows = 6;
  ASSERT_TRUE(Export(writer));
  const std::string script = "print(wb.sheetnames[0], wb.sheetnames[-1], wb.active.title)\n";
  EXPECT_EQ(Python(script), "Unit AuxVol_3 Unit\n");
  std::filesystem::rename(m_dir.Path() + "custom_1.xlsx", m_dir.Path() + "custom.xlsx");
  EXPECT_EQ(Python(script), "AuxVol_3 AuxTemp_5 AuxVol_3\n");
}

}  // namespace
