#include "program/reports/layer_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>

#include "common/conversions.h"
#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/grid/grid_data_access.h"
#include "program/reports/general_report.h"
#include "program/reports/report_test_fixture.h"
#include "program/reports/report_texts.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "toolkit/workbook/xlsx_save.h"

namespace layertest {

using namespace reports;
using platform::Utf8ToWide;

constexpr std::time_t kExportTime = 1700000000;  // 2023-11-14 22:13:20 UTC

using reporttest::CountingPrompt;
using reporttest::StoppingSink;

// A fixture file on device 0x1A2B, unit 1, channel 3, opened as the export dialog finds it.
class LayerReport : public ::testing::Test {
protected:
  void SetUp() override
  {
    setenv("TZ", "UTC", 1);
    tzset();
  }

  void Open(int aux, bool zeroFirstDischarge = false, bool zeroTimes = false)
  {
    reporttest::ReportFixtureDesc desc;
    desc.noiseSecondDischarge = m_noiseSecondDischarge;
    desc.aux = aux;
    desc.device = 0x1A2B;
    desc.unit = 1;
    desc.channel = 3;
    desc.zeroFirstDischarge = zeroFirstDischarge;
    desc.zeroTimes = zeroTimes;
    desc.stepEntries = m_stepEntries;
    desc.cycles = m_cycles;
    if (!m_batch.empty())
      desc.batch = m_batch;
    m_access.reset();
    m_statistics.reset();
    m_cache = std::make_unique<CDataCache>();
    ASSERT_TRUE(reporttest::WriteReportFixture(m_file, desc));
    ASSERT_TRUE(m_cache->Open(Utf8ToWide(m_file)));
    m_statistics = std::make_unique<CDataStatistics>(m_cache.get());
    ASSERT_EQ(m_statistics->Create(), 1);
    m_access = std::make_unique<CGridDataAccess>(m_cache.get(), m_statistics.get(), &m_context);
  }

  void Prepare(CReportLayer& writer, const std::wstring& name, int format = kFormatWorkbook)
  {
    writer.SetPaths(L"", Utf8ToWide(m_dir.Path()), name);
    writer.m_nFormat = format;
    writer.m_nLanguage = kLanguageEnglish;
    writer.m_tExportTime = kExportTime;
  }

  // Runs a python script over a file and gives what it prints.
  std::string Python(const std::string& script, const std::string& file)
  {
    const std::string path = m_dir.Write("check.py", script);
    return testsupport::RunCommand("/usr/bin/python3 " + path + " '" + file + "' 2>&1");
  }

  testsupport::TempDir m_dir{"layer"};
  std::string m_file = m_dir.Path() + "cell.qdr";
  std::unique_ptr<CDataCache> m_cache;
  std::unique_ptr<CDataStatistics> m_statistics;
  const GridContext m_context;
  std::unique_ptr<CGridDataAccess> m_access;
  bool m_stepEntries = false;  // the file carries a tester's open-circuit and step-end entries
  std::string m_batch;         // the test's battery batch, when not the fixture's own
  bool m_noiseSecondDischarge = false;  // the second discharge reads noise a hair below 0
  uint32_t m_cycles = reporttest::kCycles;
};

TEST_F(LayerReport, RefusesNullAccessTextAndUnknownForms)
{
  Open(0);
  const struct {
    bool access;
    int format;
  } cases[] = {{false, kFormatWorkbook}, {true, kFormatText}, {true, 7}};
  for (const auto& c : cases) {
    CReportLayer writer;
    Prepare(writer, L"r.xlsx", c.format);
    EXPECT_FALSE(writer.DoReport(c.access ? m_access.get() : nullptr, nullptr, nullptr));
  }
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "r.xlsx"));
  EXPECT_FALSE(CReportLayer().DoContrastReport(nullptr, nullptr, nullptr));

  // A declined overwrite fails and leaves the file as it was.
  m_dir.Write("r.xlsx", "kept");
  CountingPrompt no(false);
  CReportLayer writer;
  Prepare(writer, L"r.xlsx");
  writer.SetOwnerWnd(&no);
  EXPECT_FALSE(writer.DoReport(m_access.get(), nullptr, nullptr));
  EXPECT_EQ(no.questions, 2);  // replace it? save under r_New.xlsx?
  EXPECT_EQ(std::filesystem::file_size(m_dir.Path() + "r.xlsx"), 4u);
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "r_New.xlsx"));
}

TEST_F(LayerReport, DateValuesKeepTheFractionOfASecond)
{
  const struct {
    uint64_t us;
    double value;
  } cases[] = {
      {0, 25569.0},
      {1631779200000000u + 500000u, 44455.0 + 8.0 / 24 + 0.5 / 86400},  // 2021-09-16 08:00:00.5
      {1700000000000000u, 45244.0 + (22 * 3600 + 13 * 60 + 20) / 86400.0},
  };
  for (const auto& c : cases) {
    double value = 0;
    ASSERT_TRUE(LocalDateValue(c.us, value));
    EXPECT_NEAR(value, c.value, 1e-9) << c.us;
  }
}

TEST_F(LayerReport, RowTextAppendersWriteWhatTheFormatsWrite)
{
  // The record and auxiliary rows are built with appenders in place of printf formats: the
  // texts must stay those of "%llu", "%.5f", "%.6f", "%.11f" and the six-digit format, ties,
  // signs, zeros, the ends of the 32-bit range and values that are not finite included; only a
  // negative value that rounds to zero loses its sign.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // clang-format off
  const double values[] = {0.0, -0.0, 1.0, -1.0, 0.5, 2.5, 0.125, -0.125, 0.000005, -0.000005,
                           0.0000049, 1.0 / 3, -2.0 / 3, 999999.5, 123456.7, 12345.678901,
                           2147483647.0, 2147483648.0, -2147483649.5, 1e20, -1e-20, 1e300,
                           45244.925925925926, 25569.000005787037, 3.0009999999999999,
                           kInf, -kInf, kNaN, -kNaN};
  // clang-format on
  // The C library's text, without the sign of a zero.
  const auto printed = [](const std::string& format, double v) {
    const std::string text = FormatStr(format.c_str(), v);
    return text.find_first_not_of("-0.") == std::string::npos && text.starts_with('-')
               ? text.substr(1)
               : text;
  };
  for (const double v : values) {
    for (const int decimals : {0, 5, 6, 11}) {
      std::string text;
      AppendFixed(text, v, decimals);
      EXPECT_EQ(text, printed("%." + std::to_string(decimals) + "f", v)) << v << " " << decimals;
    }
    std::string text = "x";
    AppendSixDigits(text, v);
    EXPECT_EQ(text, "x" + printed(SixDigitFormat(v), v)) << v;
  }
  const struct {
    double value;
    int decimals;
    const char* text;
  } zeros[] = {{-0.0, 5, "0.00000"},   {-1e-20, 6, "0.000000"}, {-0.000004, 5, "0.00000"},
               {-0.4, 0, "0"},         {-0.000006, 5, "-0.00001"}, {-0.6, 0, "-1"}};
  for (const auto& z : zeros) {
    std::string text = "x";
    AppendFixed(text, z.value, z.decimals);
    EXPECT_EQ(text, std::string("x") + z.text) << z.value;
  }
  for (const uint64_t n : {uint64_t{0}, uint64_t{7}, uint64_t{4294967295u}, UINT64_MAX}) {
    std::string text;
    AppendUnsigned(text, n);
    EXPECT_EQ(text, FormatStr("%llu", static_cast<unsigned long long>(n)));
  }
}

TEST_F(LayerReport, RecordReaderGivesEveryRecordAcrossItsWindows)
{
  m_cycles = 800;  // 7,200 records of 72 bytes: more than one window of the reader
  Open(2);
  const auto source = GridRowSource::FromCache(*m_cache, *m_statistics);
  ASSERT_TRUE(source && source->records);
  const uint64_t count = source->records->RecordCount();
  ASSERT_EQ(count, 800u * 9);
  ASSERT_GT(count * source->records->RecordLength(), ReportRecordReader::kWindowBytes);
  ReportRecordReader reader(*source);
  // The fixture numbers its records from 1 and stores them 30 s apart.
  const auto expectRecord = [&](uint64_t p) {
    const CDataRecord* r = reader.At(p);
    ASSERT_NE(r, nullptr) << p;
    EXPECT_EQ(r->GetRecordId(), p + 1);
    EXPECT_EQ(r->GetTestTimeUs(), p * reporttest::kSecondsPerRecord * 1000000) << p;
  };
  for (uint64_t p = 0; p < count; ++p)
    expectRecord(p);
  for (const uint64_t p : {uint64_t{3}, count / 2, count - 1, uint64_t{0}})
    expectRecord(p);
  EXPECT_EQ(reader.At(count), nullptr);
}

// The workbook's sheets, cells, formats and charts as a standard reader sees them.
const char kWorkbookScript[] = R"(import openpyxl,sys
wb=openpyxl.load_workbook(sys.argv[1])
print(' '.join(wb.sheetnames))
info=wb['Info']
print('info', info['A1'].value, info['A2'].value, info['A3'].value, info['A6'].value,
      info['B6'].value, info['C6'].value, info['F6'].value, info['G6'].value,
      info['A5'].fill.fgColor.rgb, info.column_dimensions['F'].width)
for ws in wb.worksheets[1:]:
  print(ws.title, ws.max_row, ws.freeze_panes, ws['A1'].font.b, ws['A2'].font.b,
        ws['A2'].fill.fgColor.rgb, ws['B2'].fill.fgColor.rgb, ws['A2'].border.left.style,
        [round(ws.column_dimensions[c].width, 2) for c in 'ADEKM'], ws.row_dimensions[1].height)
  for r in (1, 2):
    print(' ', [c.value for c in ws[r]])
  for ch in ws._charts:
    a=ch.anchor._from
    print('  chart', ch.tagname, ch.scatterStyle, a.col, a.row,
          [(s.xVal.numRef.f, s.yVal.numRef.f) for s in ch.series])
)";

TEST_F(LayerReport, WorkbookSheetsByAuxiliaryChannelsAndDetail)
{
  // The sheets, and the width of the auxiliary voltage sheet's head: four columns, one per
  // channel and the gap.
  const struct {
    int aux;
    bool detail;
    const char* printed;
  } cases[] = {
      {0, false, "Info Cycle_00001A2B_1_3 Statis_00001A2B_1_3\n"},
      {12, false, "Info Cycle_00001A2B_1_3 Statis_00001A2B_1_3\n"},
      {0, true, "Info Cycle_00001A2B_1_3 Statis_00001A2B_1_3 Detail_00001A2B_1_3\n"},
      {12, true,
       "Info Cycle_00001A2B_1_3 Statis_00001A2B_1_3 Detail_00001A2B_1_3 DetailVOl00001A2B_1_3 "
       "DetailTemp00001A2B_1_3\n17 Aux12 U(V) Volt Gap(V) 19\n"},
  };
  const std::string script = R"(import openpyxl,sys
wb=openpyxl.load_workbook(sys.argv[1])
print(' '.join(wb.sheetnames))
if len(wb.sheetnames) > 4:
  ws=wb.worksheets[4]
  head=[c.value for c in ws[1]]
  print(len(head), head[-2], head[-1], ws.max_row)
)";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.aux);
    Open(c.aux);
    CReportLayer writer;
    Prepare(writer, L"layer.xlsx");
    writer.m_bExportDetail = c.detail;
    ASSERT_TRUE(writer.DoReport(m_access.get(), nullptr, nullptr));
    EXPECT_EQ(Python(script, m_dir.Path() + "layer.xlsx"), c.printed);
    std::filesystem::remove(m_dir.Path() + "layer.xlsx");
  }
}

// Values by hand from the fixture: 1,000 mA for 30 s a record; the charge step's 4 records end
// at 90,000 mA·s = 25 mAh and 351,000 mW·s = 97.5 mWh, the discharge's 3 at 16.66667 mAh.
// Widths of A, D, E, K and M as stored (the characters set and 0.71 of cell padding; 13 where
// none is set), then the height of row 1.
const char kGoldenWorkbook[] =
    R"(Info Cycle_00001A2B_1_3 Statis_00001A2B_1_3 Detail_00001A2B_1_3 DetailVOl00001A2B_1_3 DetailTemp00001A2B_1_3
info Test Information layer 2023-11-14 22:13:20 0X001A2B 1 3 2021-09-16 08:00:00 2021-09-16 08:09:00 FFC8FFFF 19.7109375
Cycle_00001A2B_1_3 3 A2 True False FFCCFFFF 00000000 thin [13.43, 13.43, 16.71, 13.0, 13.0] 20.25
  ['Channel', 'Sequence of Cycle', 'Capacity of charge(mAh)', 'Capacity of discharge (mAh)', 'Discharge Fading Ratio(%)']
  [3, 1, 25, 16.66667, 100]
  chart scatterChart smoothMarker 6 1 [('Cycle_00001A2B_1_3!$B$2:$B$3', 'Cycle_00001A2B_1_3!$C$2:$C$3'), ('Cycle_00001A2B_1_3!$B$2:$B$3', 'Cycle_00001A2B_1_3!$D$2:$D$3')]
  chart scatterChart lineMarker 6 15 [('Cycle_00001A2B_1_3!$B$2:$B$3', 'Cycle_00001A2B_1_3!$E$2:$E$3')]
Statis_00001A2B_1_3 7 F2 True False FFCCFFFF 00000000 thin [4.71, 5.71, 11.71, 17.71, 18.71] 20.25
  ['Channel', 'Jump TO', 'CyCle', 'Step', 'Status', 'Start Vol(V)', 'EndVol(V)', 'Start current(mA)', 'End Current(mA)', 'CapaCity(mAh)', 'Endure Time(h:m:s:ms)', 'Relative Time(h:m:s:ms)', 'Absolute Time', 'Net Cap_DChg(mAh)', ' Charge_Capacity(mAh)', ' Discharge_Capacity(mAh)', ' Net Engy_DChg(mWh)', ' Engy_Chg(mWh)', ' Engy_DChg(mWh)']
  [3, 0, 1, 1, '恒流充电', 3.6, 3.9, 1000, 1000, 25, '0:01:30:000.000', '0:00:00:000.000', datetime.datetime(2021, 9, 16, 8, 0), 25, 25, 0, 97.5, 97.5, 0]
Detail_00001A2B_1_3 19 A2 True False FFCCFFFF 00000000 thin [12.86, 5.71, 5.71, 25.71, 13.0] 20.25
  ['Record ID', 'Status', 'JumpTo', 'Cycle', 'Step', 'Cur(mA)', 'voltage(V)', 'CapaCity(mAh)', 'Energy(mWh)', 'Relative Time(h:m:s:ms)', 'Absolute Time']
  [1, '恒流充电', 0, 1, 1, 1000, 3.6, 0, 0, '0:00:00:000.000', datetime.datetime(2021, 9, 16, 8, 0)]
DetailVOl00001A2B_1_3 19 A2 True False FFCCFFFF 00000000 thin [12.86, 25.71, 13.71, 13.0, 13.0] 20.25
  ['Record ID', 'Status', 'Relative Time(h:m:s:ms)', 'Absolute Time', 'Aux1 U(V)', 'Aux2 U(V)', 'Volt Gap(V)']
  [1, '恒流充电', '0:00:00:000.000', datetime.datetime(2021, 9, 16, 8, 0), 3.599, 3.598, 0.001]
DetailTemp00001A2B_1_3 19 A2 True False FFCCFFFF 00000000 thin [12.86, 25.71, 13.71, 13.0, 13.0] 20.25
  ['Record ID', 'Status', 'Relative Time(h:m:s:ms)', 'Absolute Time', 'Aux1 T(℃)', 'Aux2 T(℃)', 'Temp Gap(℃)']
  [1, '恒流充电', '0:00:00:000.000', datetime.datetime(2021, 9, 16, 8, 0), 25, 26, 1]
)";

TEST_F(LayerReport, WorkbookCellsFormatsAndChartsReadBack)
{
  Open(2);
  CReportLayer writer;
  Prepare(writer, L"layer.xlsx");
  writer.m_bExportDetail = true;
  writer.Prepare(*m_access);  // the snapshot on the window thread, as the dialog takes it
  ASSERT_TRUE(writer.DoReport(m_access.get(), nullptr, nullptr));
  EXPECT_EQ(Python(kWorkbookScript, m_dir.Path() + "layer.xlsx"), kGoldenWorkbook);
}

TEST_F(LayerReport, ABatchWithATabOrLineBreakStaysInItsCell)
{
  // The batch comes from the file: its TAB and line break do not split the information row.
  m_batch = "AB\tCD\nEF";
  Open(0);
  CReportLayer writer;
  Prepare(writer, L"layer.xlsx");
  ASSERT_TRUE(writer.DoReport(m_access.get(), nullptr, nullptr));
  EXPECT_EQ(Python("import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1])['Info']\n"
                   "print(ws.max_row, repr(ws['D6'].value), ws['E6'].value, ws['H6'].value)\n",
                   m_dir.Path() + "layer.xlsx"),
            "6 'AB CD EF' - NULL\n");
}

// A workbook named and placed where code page 936 cannot name it ("Größe", Hangul, an emoji) is
// written there, and its name and path cells hold them whole.
TEST_F(LayerReport, AWorkbookNamedOutsideCodePage936KeepsItsNameAndPathWhole)
{
  Open(0);
  const std::string folder = m_dir.Path() + reinterpret_cast<const char*>(u8"Größe 시험😀");
  std::filesystem::create_directory(folder);
  const std::wstring stem = L"Zelle \u00F6 \uC2DC\uD5D8";
  const std::wstring name = stem + L".xlsx";
  const std::string file = folder + "/" + platform::WideToUtf8(name);
  CReportLayer writer;
  Prepare(writer, name);
  writer.SetPaths(L"", Utf8ToWide(folder), name);
  ASSERT_TRUE(writer.DoReport(m_access.get(), nullptr, nullptr));
  EXPECT_EQ(Python("import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1])['Info']\n"
                   "print(ws['A2'].value)\nprint(ws['A4'].value)\n",
                   file),
            platform::WideToUtf8(stem) + "\n" + file + "\n");
}

// A tester's file carries an open-circuit and a step-end entry per step, from which the index
// places the steps without reading every record. Its reports hold the figures and the record
// rows that the same records give without the entries: every record once, under its own step.
// (The two builds differ by design in a few step cells, such as the start temperature, which
// the general report shows; its record rows are compared.)
TEST_F(LayerReport, StepEntriesGiveTheFiguresAndRecordsOfTheRecordsAlone)
{
  const std::string dump = R"(import openpyxl,sys
for ws in openpyxl.load_workbook(sys.argv[1]).worksheets:
  print(ws.title)
  for row in ws.iter_rows(values_only=True):
    print(' ', row)
)";
  // The general report's text form: its record rows, which begin with four TABs (as does the
  // third head line).
  const std::string recordRows = R"(import sys
lines = open(sys.argv[1], 'rb').read().decode('gbk').splitlines(True)[3:]
print(''.join(l for l in lines if l.startswith('\t' * 4)), end='')
)";
  std::string layered[2];
  std::string records[2];
  for (const bool entries : {false, true}) {
    SCOPED_TRACE(entries);
    m_stepEntries = entries;
    Open(2);
    CReportLayer writer;
    Prepare(writer, L"same.xlsx");
    writer.m_bExportDetail = true;
    writer.Prepare(*m_access);
    ASSERT_TRUE(writer.DoReport(m_access.get(), nullptr, nullptr));
    layered[entries] = Python(dump, m_dir.Path() + "same.xlsx");
    CReportGeneral general;
    general.m_nFormat = kFormatText;
    general.SetPaths(L"", Utf8ToWide(m_dir.Path()), L"same.txt");
    ASSERT_TRUE(general.DoReport(m_access.get(), nullptr, nullptr));
    records[entries] = Python(recordRows, m_dir.Path() + "same.txt");
    std::filesystem::remove(m_dir.Path() + "same.xlsx");
    std::filesystem::remove(m_dir.Path() + "same.txt");
  }
  EXPECT_EQ(layered[1], layered[0]);
  EXPECT_EQ(std::count(records[0].begin(), records[0].end(), '\n'), reporttest::kRecords);
  EXPECT_EQ(records[1], records[0]);
}

TEST_F(LayerReport, FadingOfAZeroFirstDischargeAndZeroTimes)
{
  Open(0, true, true);
  CReportLayer writer;
  Prepare(writer, L"zero.xlsx");
  ASSERT_TRUE(writer.DoReport(m_access.get(), nullptr, nullptr));
  const std::string script = R"(import openpyxl,sys
wb=openpyxl.load_workbook(sys.argv[1])
print(wb['Info']['F6'].value, wb['Info']['G6'].value)
for r in wb.worksheets[1].iter_rows(min_row=2, values_only=True):
  print(r[3], r[4])
)";
  EXPECT_EQ(Python(script, m_dir.Path() + "zero.xlsx"),
            "0000-00-00 00:00:00.000 0000-00-00 00:00:00.000\n0 100\n16.66667 100\n");
}

// A discharge that drew nothing but noise a hair below 0 writes its capacities, energies,
// currents and fading as zeros without a sign, in the workbook's cells and on the PDF's pages,
// in mAh and in Ah.
TEST_F(LayerReport, NoiseBelowZeroWritesUnsignedZeros)
{
  m_noiseSecondDischarge = true;
  Open(0);
  const std::string cells = R"(import math,openpyxl,sys
wb=openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets[1:]:
  for row in ws.iter_rows(min_row=2):
    for c in row:
      v=c.value
      if (isinstance(v,float) and v==0 and math.copysign(1,v)<0) or (isinstance(v,str) and v.startswith('-0') and v.strip('-0.')==''):
        print(ws.title, c.coordinate, repr(v))
print('zeros', sum(1 for ws in wb.worksheets[1:] for r in ws.iter_rows(min_row=2, values_only=True) for v in r if v == 0))
)";
  const std::string words = R"(import re,subprocess,sys,unicodedata
t=unicodedata.normalize('NFKC',subprocess.run(['pdftotext',sys.argv[1],'-'],capture_output=True,text=True).stdout)
print(' '.join(w for w in t.split() if re.fullmatch(r'-0(\.0*)?', w)) or 'none')
)";
  for (const int ampere : {0, 1}) {
    SCOPED_TRACE(ampere);
    CReportLayer book;
    Prepare(book, L"noise.xlsx");
    book.m_bExportDetail = true;
    book.m_units.m_nUnitA = book.m_units.m_nUnitE = ampere;
    ASSERT_TRUE(book.DoReport(m_access.get(), nullptr, nullptr));
    const std::string found = Python(cells, m_dir.Path() + "noise.xlsx");
    EXPECT_EQ(found.substr(0, found.find("zeros")), "");
    EXPECT_NE(found, "zeros 0\n") << "the fixture writes zeros";
    CReportLayer pdf;
    Prepare(pdf, L"noise.pdf", kFormatPdf);
    pdf.m_bExportDetail = true;
    pdf.m_units.m_nUnitA = pdf.m_units.m_nUnitE = ampere;
    ASSERT_TRUE(pdf.DoReport(m_access.get(), nullptr, nullptr));
    EXPECT_EQ(Python(words, m_dir.Path() + "noise.pdf"), "none\n");
    std::filesystem::remove(m_dir.Path() + "noise.xlsx");
    std::filesystem::remove(m_dir.Path() + "noise.pdf");
  }
}

TEST_F(LayerReport, AStopInTheStatisticsSavesNothingAndFails)
{
  Open(2);
  CReportLayer writer;
  Prepare(writer, L"stop.xlsx");
  writer.m_bExportDetail = true;
  // Items: the information sheet, 2 cycles, then the statistics rows: stop after 2 of them.
  StoppingSink sink(writer, 1 + 2 + 2);
  writer.m_pProgressWnd = &sink;
  EXPECT_FALSE(writer.DoReport(m_access.get(), nullptr, nullptr));
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "stop.xlsx"));
}

TEST_F(LayerReport, AStopThatComesOnceTheWorkbookIsWholeLeavesItAndSucceeds)
{
  // The stop comes after the last row, as the saved workbook takes its name: the export is
  // whole, and it says so.
  Open(2);
  CReportLayer writer;
  Prepare(writer, L"late.xlsx");
  writer.m_bExportDetail = true;
  writer.m_beforeWorkbookPlaced = [&] { writer.m_bStop = true; };
  EXPECT_TRUE(writer.DoReport(m_access.get(), nullptr, nullptr));
  EXPECT_EQ(reporttest::FolderNames(m_dir.Path()), "cell.qdr late.xlsx ");
}

TEST_F(LayerReport, AFileCutShortInTheDetailFailsNamingItAndLeavesNoFile)
{
  // The test system cuts the file to its first two records after the statistics rows (items:
  // the information sheet, 2 cycles, 6 steps): the detail rows end at the third record, the
  // export says so once naming the file and that record, and leaves no file.
  Open(2);
  const std::string whole = m_dir.Read("cell.qdr");
  const uint64_t cut = reporttest::SizeKeeping(*m_access, 2);
  for (const auto& [format, name] :
       {std::pair{kFormatWorkbook, L"cut.xlsx"}, std::pair{kFormatPdf, L"cut.pdf"}}) {
    SCOPED_TRACE(format);
    CountingPrompt prompt(true);
    CReportLayer writer;
    Prepare(writer, name, format);
    writer.SetOwnerWnd(&prompt);
    writer.m_bExportDetail = true;
    reporttest::CuttingSink sink(m_file, cut, 1 + 2 + 6);
    writer.m_pProgressWnd = &sink;
    EXPECT_FALSE(writer.DoReport(m_access.get(), nullptr, nullptr));
    reporttest::ExpectToldCutShort(prompt, m_file, 3, kLanguageEnglish);
    EXPECT_EQ(reporttest::FolderNames(m_dir.Path()), "cell.qdr ");
    m_dir.Write("cell.qdr", whole);
  }
}

TEST_F(LayerReport, FullSheetsContinueInAFurtherWorkbookChartedOnlyInTheFirst)
{
  Open(2);
  CountingPrompt prompt(true);
  ContinuationAnswer answer;
  CReportLayer writer;
  Prepare(writer, L"report.xlsx");
  writer.SetOwnerWnd(&prompt);
  writer.m_pContinuation = &answer;
  writer.m_bExportDetail = true;
  // Sheets of a head and 4 rows: Info, Cycle, Statis (2), Detail (5), DetailVOl (2 of 5): the
  // eleventh goes on in report_1.xlsx with the rest of DetailVOl (4) and DetailTemp (5).
  writer.m_nSheetRows = 5;
  ASSERT_TRUE(writer.DoReport(m_access.get(), nullptr, nullptr));
  EXPECT_EQ(prompt.questions, 1);
  const std::string script = R"(import openpyxl,sys
for name in ('report.xlsx', 'report_1.xlsx'):
  wb=openpyxl.load_workbook(sys.argv[1] + name)
  charts=[(s.xVal.numRef.f, s.yVal.numRef.f) for c in wb.worksheets[1]._charts for s in c.series]
  print(name, len(wb.sheetnames), wb.sheetnames[-1], wb.worksheets[0]['A1'].value, charts[-1:])
)";
  EXPECT_EQ(Python(script, m_dir.Path()),
            "report.xlsx 11 DetailVOl00001A2B_1_4 Test Information "
            "[('Cycle_00001A2B_1_3!$B$2:$B$1048576', 'Cycle_00001A2B_1_3!$E$2:$E$1048576')]\n"
            "report_1.xlsx 9 DetailTemp00001A2B_1_7 Record ID []\n");
}

TEST_F(LayerReport, AnswerNoKeepsEveryContinuedSheetsHeadAndFormats)
{
  // As above, answered No: all 19 sheets in one workbook, the 11th (and every other continued
  // sheet) with its head row, its fonts and its time format like the sheet it continues.
  Open(2);
  CountingPrompt prompt(false);
  ContinuationAnswer answer;
  CReportLayer writer;
  Prepare(writer, L"report.xlsx");
  writer.SetOwnerWnd(&prompt);
  writer.m_pContinuation = &answer;
  writer.m_bExportDetail = true;
  writer.m_nSheetRows = 5;
  ASSERT_TRUE(writer.DoReport(m_access.get(), nullptr, nullptr));
  const std::string script = R"(import openpyxl,sys,re
wb=openpyxl.load_workbook(sys.argv[1] + 'report.xlsx')
def look(ws): return (ws['A1'].value, ws['A1'].font.b, ws['B2'].number_format, ws.column_dimensions['B'].width)
first={}
differ=[]
for ws in wb.worksheets[1:]:
  kind=re.match('[A-Za-z]+', ws.title).group(0)
  first.setdefault(kind, look(ws))
  if look(ws) != first[kind]: differ.append(ws.title)
print(len(wb.worksheets), wb.worksheets[10].title, differ)
)";
  EXPECT_EQ(Python(script, m_dir.Path()), "19 DetailVOl00001A2B_1_4 []\n");
}

// The PDF's words as pdftotext places them (y from the top edge, baselines from the boxes).
const char kPdfScript[] = R"py(import sys,subprocess,unicodedata,re
html=subprocess.run(['pdftotext','-bbox',sys.argv[1],'-'],capture_output=True,text=True).stdout
pages=[]
for page in html.split('<page ')[1:]:
  words=[]
  for m in re.finditer(r'yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)<',page):
    y0,y1=float(m.group(1)),float(m.group(2))
    words.append((round(y1-0.14*(y1-y0)),unicodedata.normalize('NFKC',m.group(3))))
  pages.append(words)
first=pages[0]
text=' '.join(w for _,w in first)
print('device' if 'Device: 00001A2B' in text.replace(':',': ',1).replace(':  ',': ') else text[:200])
print('zero' if '0000-00-00 00:00:00.000' in text else 'no zero time')
print('title', [y for y,w in first if w=='Infomation'])
heads=[(p,y) for p,ws in enumerate(pages) for y,w in ws if w=='Record']
print('passes', len(heads), 'pages', len(pages), 'top of page 2', min(y for y,_ in pages[1]) if len(pages)>1 else None)
p,y=heads[-1] if heads else (0,0)
print('last head', ' '.join(w for yy,w in pages[p] if yy==y))
print('detail' if any(w.startswith('Detail_') for ws in pages for _,w in ws) else 'no detail')
)py";

TEST_F(LayerReport, PdfBlockBodyPagesAndDetailPasses)
{
  Open(12, false, true);
  CReportLayer writer;
  Prepare(writer, L"layer.pdf", kFormatPdf);
  writer.m_bExportDetail = true;
  ASSERT_TRUE(writer.DoReport(m_access.get(), nullptr, nullptr));
  // The title 130 pt below the top (the block's three lines, then 10 pt); the record table and
  // the channels 1-5, 6-10 and 11-12; a new page's first line 70 pt below its top.
  EXPECT_EQ(Python(kPdfScript, m_dir.Path() + "layer.pdf"),
            "device\nzero\ntitle [130]\npasses 4 pages 3 top of page 2 70\n"
            "last head Record ID Status Aux 11 U(V) Aux 12 U(V) Aux 11 T(°C) Aux 12 T(°C)\n"
            "detail\n");
}

// Words that run into their right neighbour on the same line, and the words that hold the batch.
constexpr char kPdfOverlapScript[] = R"py(
import re, subprocess, sys, unicodedata
t = unicodedata.normalize('NFKC', subprocess.run(['pdftotext', '-bbox', sys.argv[1], '-'],
                                                 capture_output=True, text=True).stdout)
for page in t.split('<page ')[1:]:
    lines = {}
    for a, b, y, w in re.findall(r'xMin="([-0-9.]+)" yMin="[-0-9.]+" xMax="([-0-9.]+)" '
                                 r'yMax="([-0-9.]+)">([^<]*)<', page):
        lines.setdefault(round(float(y), 1), []).append((float(a), float(b), w))
        if 'BATCH' in w:
            print('batch', w)
    for words in lines.values():
        words.sort()
        for (a, b, w), (c, d, v) in zip(words, words[1:]):
            if b > c + 0.01:
                print('overlap', w, v)
)py";

TEST_F(LayerReport, PdfTextsKeepOffTheirNeighbours)
{
  // A batch that fills its field, and the English heads of the tables.
  m_batch = "BATCH-98765432109876543210987654";
  Open(2);
  CReportLayer writer;
  Prepare(writer, L"layer.pdf", kFormatPdf);
  writer.m_bExportDetail = true;
  ASSERT_TRUE(writer.DoReport(m_access.get(), nullptr, nullptr));
  EXPECT_EQ(Python(kPdfOverlapScript, m_dir.Path() + "layer.pdf"),
            "batch BATCH-98765432109876543210987654\n");
}

// The progress bar of an export with the records and their auxiliary channels: it never moves
// back and stands at its end only at the last row, for every form (the PDF walks the records
// once for their table and once more for each group of up to five auxiliary channels; the
// workbook once for each of its three record sheets).
TEST_F(LayerReport, TheProgressBarFillsOnceOverEveryPassOfTheRecords)
{
  struct BarSink : IReportProgressSink {
    void OnProgress(int position, int range) override
    {
      if (position < last)
        backwards = true;
      if (last == range && position == range)
        endBeforeLast = true;  // at its end already before this row
      last = position;
      lastRange = range;
    }
    int last = 0, lastRange = -1;
    bool backwards = false, endBeforeLast = false;
  };
  for (const int aux : {0, 2, 12}) {
    for (const auto& [format, name] :
         {std::pair{kFormatWorkbook, L"bar.xlsx"}, std::pair{kFormatPdf, L"bar.pdf"}}) {
      SCOPED_TRACE(testing::Message() << aux << " aux, form " << format);
      Open(aux);
      CReportLayer writer;
      Prepare(writer, name, format);
      writer.m_bExportDetail = true;
      BarSink bar;
      writer.m_pProgressWnd = &bar;
      ASSERT_TRUE(writer.DoReport(m_access.get(), nullptr, nullptr));
      EXPECT_FALSE(bar.backwards);
      EXPECT_FALSE(bar.endBeforeLast);
      EXPECT_EQ(bar.last, bar.lastRange);
      std::filesystem::remove(m_dir.Path() + platform::WideToUtf8(name));
    }
  }
}

TEST_F(LayerReport, PdfStopSavesNothingAndFails)
{
  // Stops in the statistics rows and in the record table's passes.
  const struct {
    int aux;
    int stopAt;  // the progress step that stops
  } cases[] = {{2, 2 + 2}, {12, 2 + 6 + 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stopAt);
    Open(c.aux);
    CReportLayer writer;
    Prepare(writer, L"stop.pdf", kFormatPdf);
    writer.m_bExportDetail = true;
    StoppingSink sink(writer, c.stopAt);
    writer.m_pProgressWnd = &sink;
    EXPECT_FALSE(writer.DoReport(m_access.get(), nullptr, nullptr));
    EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "stop.pdf"));
  }
}

TEST_F(LayerReport, AFullTemporaryFolderHalfWayFailsSayingSoAndLeavesNoFile)
{
  Open(2);
  const testsupport::TempDir tmpfs("tmpfs");
  EXPECT_EQ(reporttest::ExportOnFullTempFolder(
                tmpfs.Path(),
                [&](IReportProgressSink& sink, reporttest::CountingPrompt& prompt) {
                  CReportLayer writer;
                  Prepare(writer, L"full.xlsx");
                  writer.m_nLanguage = kLanguageChinese;
                  writer.SetOwnerWnd(&prompt);
                  writer.m_bExportDetail = true;
                  writer.m_pProgressWnd = &sink;
                  writer.m_Progress.m_pCtrl = &sink;
                  return writer.DoReport(m_access.get(), nullptr, nullptr);
                }),
            0);
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "full.xlsx"));
}

TEST_F(LayerReport, ATemporaryFolderWithRoomForTheSheetsCellsIsNotRefused)
{
  // The room asked for follows the cells the sheets hold: each record is a row of the record
  // sheet and, with 16 auxiliary channels, a row of 21 cells on each auxiliary sheet. A
  // temporary folder with room for those cells (counted in the workbook written beside it)
  // takes the export.
  Open(16);
  CReportLayer first;
  Prepare(first, L"counted.xlsx");
  first.m_bExportDetail = true;
  ASSERT_TRUE(first.DoReport(m_access.get(), nullptr, nullptr));
  const std::string counted = Python(
      "import re,sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\n"
      "print(sum(len(re.findall(rb'<c ',z.read(n))) for n in z.namelist()"
      " if n.startswith('xl/worksheets/sheet')))\n",
      m_dir.Path() + "counted.xlsx");
  const uint64_t cells = std::stoull(counted);
  ASSERT_GT(cells, 18u * (11 + 2 * 21));
  const testsupport::TempDir tmpfs("tmpfs");
  const size_t room = NS_ZEQ::WorkbookTempBytesFor(cells) + (64u << 10);
  EXPECT_EQ(testsupport::RunWithSmallTmpfs(tmpfs.Path(), room,
                                           [&] {
                                             CountingPrompt prompt(false);
                                             CReportLayer writer;
                                             Prepare(writer, L"roomy.xlsx");
                                             writer.SetOwnerWnd(&prompt);
                                             writer.m_bExportDetail = true;
                                             if (!writer.DoReport(m_access.get(), nullptr, nullptr))
                                               std::fprintf(stderr, "said: %ls\n",
                                                            prompt.lastError.c_str());
                                             return prompt.errors;
                                           }),
            0);
  EXPECT_TRUE(std::filesystem::exists(m_dir.Path() + "roomy.xlsx"));
}

TEST_F(LayerReport, AStopOrFailureAfterAContinuationRemovesEveryWorkbookOfTheExport)
{
  // The export of FullSheetsContinue... stopped once report.xlsx was saved and report_1.xlsx
  // begun: neither stays. Then the same with report_1.xlsx failing to save (its name taken by
  // a folder): report.xlsx goes as well.
  Open(2);
  const std::string before = reporttest::FolderNames(m_dir.Path());
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "stop" : "failure");
    CountingPrompt prompt(true);
    ContinuationAnswer answer;
    CReportLayer writer;
    Prepare(writer, L"report.xlsx");
    writer.SetOwnerWnd(&prompt);
    writer.m_pContinuation = &answer;
    writer.m_bExportDetail = true;
    writer.m_nSheetRows = 5;
    // The stop comes with the first row after the continuation's question.
    struct StopAfterQuestion : IReportProgressSink {
      StopAfterQuestion(CReportLayer& w, const CountingPrompt& p, bool s)
          : writer(w), prompt(p), stop(s)
      {
      }
      void OnProgress(int, int) override
      {
        if (stop && prompt.questions > 0)
          writer.m_bStop = true;
      }
      CReportLayer& writer;
      const CountingPrompt& prompt;
      bool stop;
    } sink(writer, prompt, stop);
    writer.m_pProgressWnd = &sink;
    if (!stop)
      std::filesystem::create_directory(m_dir.Path() + "report_1.xlsx");
    EXPECT_FALSE(writer.DoReport(m_access.get(), nullptr, nullptr));
    EXPECT_EQ(prompt.questions, 1);
    if (!stop)
      std::filesystem::remove(m_dir.Path() + "report_1.xlsx");
    EXPECT_EQ(reporttest::FolderNames(m_dir.Path()), before);
  }
}

}  // namespace layertest
