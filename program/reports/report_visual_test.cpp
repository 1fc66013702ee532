#include "program/reports/report_visual.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/base/codepage.h"
#include "platform/base/file_io.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/grid/grid_data_access.h"
#include "program/reports/report_test_fixture.h"
#include "records/qdr_head.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace visual_report_test {
namespace {

using namespace reports;
using reporttest::CountingPrompt;
using reporttest::StoppingSink;

std::string FileText(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a python script over a file and gives what it prints.
std::string Python(const testsupport::TempDir& dir, const std::string& script,
                   const std::string& file)
{
  const std::string path = dir.Write("check.py", script);
  return testsupport::RunCommand("/usr/bin/python3 " + path + " '" + file + "' 2>&1");
}

size_t Lines(const std::string& text)
{
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The report fixture (2 cycles of steps of 4, 2 and 3 records, two auxiliary channels) in a grid
// with every row open: 2 cycle rows, 6 step rows, 18 record rows.
class VisualReport : public ::testing::Test {
protected:
  static constexpr size_t kRows = 26;

  void SetUp() override { Open(2); }

  // The fixture with `aux` auxiliary channels (voltage and temperature each).
  void Open(int aux)
  {
    reporttest::ReportFixtureDesc desc;
    desc.aux = aux;
    Open(desc);
  }
  void Open(const reporttest::ReportFixtureDesc& desc)
  {
    setenv("TZ", "UTC", 1);
    tzset();
    ASSERT_TRUE(reporttest::WriteReportFixture(m_file, desc));
    ASSERT_TRUE(m_cache.Open(platform::Utf8ToWide(m_file)));
    m_stats = std::make_unique<CDataStatistics>(&m_cache);
    ASSERT_EQ(m_stats->Create(), 1);
    m_access = std::make_unique<CGridDataAccess>(&m_cache, m_stats.get(), &m_context);
    ASSERT_EQ(m_access->BuildFoldingTree(), 1);
    NS_ZEQ_LIST::IFoldingLayer* layer = nullptr;
    ASSERT_EQ(m_access->GetRootLayer(&layer), 1);
    layer->SetLevelFolded(2, 0);
  }

  // A writer of a form over the grid with the given columns (every column by default).
  std::unique_ptr<CReportVisual> Writer(int format, const std::wstring& name,
                                        std::optional<VisualColumns> columns = {})
  {
    auto writer = std::make_unique<CReportVisual>();
    writer->m_nFormat = format;
    writer->SetOwnerWnd(&m_prompt);
    writer->SetPaths(L"", platform::Utf8ToWide(m_dir.Path()), name);
    writer->Prepare(TakeVisualSnapshot(*m_access, columns ? *columns : AllColumnsOf(*m_access)));
    return writer;
  }

  testsupport::TempDir m_dir{"visual_report"};
  std::string m_file = m_dir.Path() + "cell.qdr";
  GridContext m_context;
  CDataCache m_cache;
  std::unique_ptr<CDataStatistics> m_stats;
  std::unique_ptr<CGridDataAccess> m_access;
  CountingPrompt m_prompt{false};
};

TEST_F(VisualReport, NoAccessAnUnknownFormatOrNoSnapshotWritesNothing)
{
  auto writer = Writer(kFormatText, L"cell.txt");
  EXPECT_FALSE(writer->DoReport(nullptr, nullptr, nullptr));
  writer->m_nFormat = 3;
  EXPECT_FALSE(writer->DoReport(m_access.get(), nullptr, nullptr));
  CReportVisual unprepared;
  unprepared.m_nFormat = kFormatText;
  unprepared.SetPaths(L"", platform::Utf8ToWide(m_dir.Path()), L"cell.txt");
  EXPECT_FALSE(unprepared.DoReport(m_access.get(), nullptr, nullptr));
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "cell.txt"));
  EXPECT_EQ(writer->m_Progress.m_nTotal, 0);
}

TEST_F(VisualReport, TextRunsToItsEndOrStopsKeepingItsLines)
{
  // The whole walk, then an existing file that the user will not have replaced.
  auto whole = Writer(kFormatText, L"cell.txt");
  ASSERT_TRUE(whole->DoReport(m_access.get(), nullptr, nullptr));
  const std::string text = FileText(m_dir.Path() + "cell.txt");
  EXPECT_EQ(Lines(text), 3 + kRows);
  EXPECT_EQ(whole->m_Progress.m_nTotal, static_cast<int>(kRows));
  EXPECT_FALSE(Writer(kFormatText, L"cell")->DoReport(m_access.get(), nullptr, nullptr));
  EXPECT_EQ(m_prompt.questions, 1);
  EXPECT_EQ(FileText(m_dir.Path() + "cell.txt"), text);

  // A stop after 5 rows: no file, and nothing else left in the folder either.
  auto stopped = Writer(kFormatText, L"stopped.txt");
  StoppingSink sink(*stopped, 5);
  stopped->m_pProgressWnd = &sink;
  EXPECT_FALSE(stopped->DoReport(m_access.get(), nullptr, nullptr));
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "stopped.txt"));
  EXPECT_EQ(reporttest::FolderNames(m_dir.Path()), "cell.qdr cell.txt ");
}

// A name whose backslash ends a folder is asked about where the text will be written: the file
// there is kept when the user says no.
TEST_F(VisualReport, ANameThatEndsAFolderAsksBeforeItReplacesTheTextThere)
{
  std::filesystem::create_directories(m_dir.Path() + "sub");
  std::ofstream(m_dir.Path() + "sub/r.txt") << "old";
  auto writer = Writer(kFormatText, L"sub\\r.txt");
  EXPECT_FALSE(writer->DoReport(m_access.get(), nullptr, nullptr));
  EXPECT_EQ(m_prompt.questions, 1);
  EXPECT_EQ(FileText(m_dir.Path() + "sub/r.txt"), "old");
}

// A grid that shows one layer only writes the rows of that layer, under the three head lines:
// the cycles, the steps (after " \t") or the records (after "\t\t") that the grid draws.
TEST_F(VisualReport, AShowModeOfOneLayerWritesTheRowsOfThatLayer)
{
  const struct {
    int mode;
    int layer;
    size_t rows;
  } cases[] = {{kShowCycles, 0, 2}, {kShowSteps, 1, 6}, {kShowRecords, 2, 18}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    m_context.showMode = c.mode;
    ASSERT_EQ(m_access->BuildFoldingTree(), 1);
    NS_ZEQ_LIST::IFoldingLayer* layer = nullptr;
    ASSERT_EQ(m_access->GetRootLayer(&layer), 1);
    layer->SetLevelFolded(2, 0);
    const std::wstring name = L"mode" + std::to_wstring(c.mode) + L".txt";
    auto writer = Writer(kFormatText, name);
    ASSERT_TRUE(writer->DoReport(m_access.get(), nullptr, nullptr));
    const std::string text = FileText(m_dir.Path() + platform::WideToUtf8(name));
    EXPECT_EQ(Lines(text), 3 + c.rows);
    EXPECT_EQ(writer->m_Progress.m_nTotal, static_cast<int>(c.rows));
    size_t at = 0;
    for (int head = 0; head < 3; ++head)
      at = text.find("\r\n", at) + 2;
    for (; at < text.size(); at = text.find("\r\n", at) + 2) {
      const std::string lead = text.substr(at, 2);
      EXPECT_EQ(lead == " \t" ? 1 : lead == "\t\t" ? 2 : 0, c.layer) << text.substr(at, 40);
    }
  }
}

TEST_F(VisualReport, TextReportsWriteAndFlushErrors)
{
  // A sync the disk refuses fails the report too: the file is not yet whole on the disk.
  for (platform::FileOp op :
       {platform::FileOp::kOpen, platform::FileOp::kWrite, platform::FileOp::kSync}) {
    platform::MemoryFiles files;
    files.FailAt(op, 1, true);
    auto writer = Writer(kFormatText, L"cell.txt");
    writer->m_pFiles = &files;
    m_prompt.lastError.clear();
    EXPECT_FALSE(writer->DoReport(m_access.get(), nullptr, nullptr)) << static_cast<int>(op);
    // Said, with the reason the system gave (the double's faults carry none: "I/O error").
    EXPECT_NE(m_prompt.lastError.find(L"导出失败："), std::wstring::npos) << static_cast<int>(op);
    EXPECT_TRUE(files.Paths().empty()) << static_cast<int>(op);
  }
  platform::MemoryFiles files;
  auto writer = Writer(kFormatText, L"cell.txt");
  writer->m_pFiles = &files;
  EXPECT_TRUE(writer->DoReport(m_access.get(), nullptr, nullptr));
  EXPECT_EQ(Lines(*files.Contents(m_dir.Path() + "cell.txt")), 3 + kRows);
}

TEST(VisualColumns, AShownIdMissingFromTheListIsSkipped)
{
  VisualLayerColumns columns;
  columns.list = {10, 20, 30};
  columns.visible = {30, 99, 10};
  columns.states = {1, 0, 1};
  EXPECT_EQ(DisplayPositions(columns, kStepLayer), (ColumnPositions{2, 0}));
  EXPECT_EQ(StatePositions(columns), (ColumnPositions{0, 2}));
}

TEST(VisualColumns, AnIdThatStandsTwiceKeepsBothPositions)
{
  // The record layer lists 0x0140000A as the position number (first) and as the file's DF
  // serial (later): each shown one is found at its own position, in display order.
  constexpr uint32_t kSerial = 0x0140000A;
  VisualLayerColumns columns;
  columns.list = {kSerial, 0x01400006, 0x01400007, 0x01700028, kSerial};
  const struct {
    std::vector<uint32_t> visible;
    std::vector<uint8_t> states;
    ColumnPositions positions;
  } cases[] = {
      {{kSerial, 0x01400006, kSerial}, {1, 1, 0, 0, 1}, {0, 1, 4}},
      {{0x01400007, kSerial, kSerial}, {1, 0, 1, 0, 1}, {2, 0, 4}},
      // Only the DF serial shown: its position, not the first one holding the id.
      {{kSerial}, {0, 0, 0, 0, 1}, {4}},
      {{kSerial, kSerial, kSerial}, {1, 0, 0, 0, 1}, {0, 4}},
  };
  for (const auto& c : cases) {
    columns.visible = c.visible;
    columns.states = c.states;
    EXPECT_EQ(DisplayPositions(columns, kRecordLayer), c.positions);
  }
}

// A file whose own variables list the DF serial: the record layer holds 0x0140000A twice.
class DfSerialVisualReport : public VisualReport {
protected:
  void SetUp() override
  {
    reporttest::ReportFixtureDesc desc;
    desc.dfSerial = true;
    desc.repeatedAt = 2;  // the third record carries the second's number
    Open(desc);
  }
};

TEST_F(DfSerialVisualReport, BothSerialColumnsKeepTheirTitlesAndCells)
{
  const VisualColumns columns = AllColumnsOf(*m_access);
  ASSERT_EQ(std::count(columns[kRecordLayer].list.begin(), columns[kRecordLayer].list.end(),
                       reporttest::kDfSerial),
            2);
  auto writer = Writer(kFormatWorkbook, L"serial.xlsx", columns);
  ASSERT_TRUE(writer->DoReport(m_access.get(), nullptr, nullptr));
  // Row 3's titles "数据序号" and "DF序列号", each with the cells under it of the first step's
  // four records.
  const std::string out = Python(m_dir,
                                 "import openpyxl,sys\n"
                                 "ws=openpyxl.load_workbook(sys.argv[1])['Sheet1']\n"
                                 "for c in ws[3]:\n"
                                 "  if c.value in ('数据序号', 'DF序列号'):\n"
                                 "    print(c.value, [ws.cell(r, c.column).value for r in range(6, 10)])\n",
                                 m_dir.Path() + "serial.xlsx");
  // The position numbers (the third record repeats the second's) and the file's DF serials, each
  // under its own title.
  EXPECT_EQ(out, reinterpret_cast<const char*>(u8"数据序号 ['1', '2', '2', '4']\n"
                                               u8"DF序列号 ['5000', '5001', '5002', '5003']\n"));
}

// A file whose cell barcode holds a TAB and a line break (the grid's second cycle column).
class BarcodeVisualReport : public VisualReport {
protected:
  void SetUp() override
  {
    reporttest::ReportFixtureDesc desc;
    desc.aux = 2;
    desc.barcode = "AB\tCD\r\nEF";
    Open(desc);
  }
};

TEST_F(BarcodeVisualReport, TheBarcodeStaysInItsCellOfTheTextAndTheWorkbook)
{
  ASSERT_TRUE(Writer(kFormatText, L"cell.txt")->DoReport(m_access.get(), nullptr, nullptr));
  const std::string text = FileText(m_dir.Path() + "cell.txt");
  EXPECT_EQ(Lines(text), 3 + kRows);
  // The first cycle row follows the three title lines: its 24 cells each end in two TABs.
  size_t at = 0;
  for (int line = 0; line < 3; ++line)
    at = text.find("\r\n", at) + 2;
  const std::string cycle = text.substr(at, text.find("\r\n", at) - at);
  EXPECT_EQ(std::count(cycle.begin(), cycle.end(), '\t'), 2 * 24);
  EXPECT_EQ(cycle.substr(0, 14), "1\t\tAB CD  EF\t\t");

  ASSERT_TRUE(Writer(kFormatWorkbook, L"cell.xlsx")->DoReport(m_access.get(), nullptr, nullptr));
  EXPECT_EQ(Python(m_dir,
                   "import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1])['Sheet1']\n"
                   "print(ws.max_row, repr(ws['B4'].value), ws['X4'].value is None, ws['Y4'].value,"
                   " ws['B5'].value)\n",
                   m_dir.Path() + "cell.xlsx"),
            "29 'AB CD  EF' False None 1\n");
}

TEST_F(VisualReport, AFullSheetGoesOnWithItsHeadAndTextColumns)
{
  // Sheets of 13 rows: the head and 10 rows each, the 26 rows over three sheets; the record
  // numbers in C stay text on every sheet.
  auto writer = Writer(kFormatWorkbook, L"full.xlsx");
  writer->m_nSheetRows = 13;
  ASSERT_TRUE(writer->DoReport(m_access.get(), nullptr, nullptr));
  const std::string out = Python(m_dir,
                                 "import openpyxl,sys\n"
                                 "wb=openpyxl.load_workbook(sys.argv[1])\n"
                                 "print(wb.sheetnames)\n"
                                 "for ws in wb: print(ws.max_row, ws['A1'].value, ws['C3'].value,"
                                 " repr(ws['A4'].value), repr(ws['C5'].value), ws.freeze_panes)\n",
                                 m_dir.Path() + "full.xlsx");
  EXPECT_EQ(out, reinterpret_cast<const char*>(
                     u8"['Sheet1_1', 'Sheet1_2', 'Sheet1_3']\n"
                     u8"13 循环序号 数据序号 '1' '1' A4\n"
                     u8"13 循环序号 数据序号 None '8' A4\n"
                     u8"9 循环序号 数据序号 None '15' A4\n"));
}

// 67 auxiliary channels: 303 step columns, of which 300 shown in reverse list order.
class WideVisualReport : public VisualReport {
protected:
  void SetUp() override { Open(67); }
};

TEST_F(WideVisualReport, WorkbookGoesOnInFurtherSheetsInTheSameRows)
{
  VisualColumns columns = AllColumnsOf(*m_access);
  VisualLayerColumns& steps = columns[kStepLayer];
  ASSERT_EQ(steps.list.size(), 303u);
  steps.visible.assign(steps.list.rbegin(), steps.list.rbegin() + 300);
  std::fill(steps.states.begin(), steps.states.begin() + 3, 0);
  auto writer = Writer(kFormatWorkbook, L"wide.xlsx", columns);
  ASSERT_TRUE(writer->DoReport(m_access.get(), nullptr, nullptr));
  EXPECT_EQ(writer->m_Progress.m_nTotal, static_cast<int>(2 * kRows)) << "a pass per sheet";
  const std::vector<std::wstring> titles = m_access->GetLayerTitles(kStepLayer);
  // Row 2: step titles from B by display position, 225 on "Sheet1" (B..HQ), 75 on "Sheet2"
  // (B..BW); row 5 the first step's cells in the same columns; fills of the cycle row over the
  // 24 cycle columns (A..X) and of the step row over 301 columns (A..KO) on both sheets; cells of
  // columns A to X stay text, numbers further right are numbers.
  const std::string out = Python(m_dir,
                                 "import openpyxl,sys\n"
                                 "wb=openpyxl.load_workbook(sys.argv[1])\n"
                                 "print(wb.sheetnames)\n"
                                 "for ws in wb:\n"
                                 "  last=lambda r: max(c.column for c in ws[r] if c.value is not None)\n"
                                 "  print(ws.max_row, last(2), last(5), ws['B2'].value,"
                                 " ws.cell(2, last(2)).value)\n"
                                 "  print(ws['X4'].fill.fgColor.rgb, ws['Y4'].fill.fill_type,"
                                 " ws['KO5'].fill.fgColor.rgb, ws['KP5'].fill.fill_type)\n"
                                 "ws=wb['Sheet1']\n"
                                 "print(repr(ws['A4'].value), repr(ws['C6'].value), type(ws['Y6'].value).__name__)\n",
                                 m_dir.Path() + "wide.xlsx");
  const std::string t0 = platform::WideToUtf8(titles[302]), t224 = platform::WideToUtf8(titles[78]);
  const std::string t225 = platform::WideToUtf8(titles[77]), t299 = platform::WideToUtf8(titles[3]);
  EXPECT_EQ(out, "['Sheet1', 'Sheet2']\n"
                 "29 226 226 " + t0 + " " + t224 + "\n"
                 "FFFFC8FF None FFC8FFFF None\n"
                 "29 76 76 " + t225 + " " + t299 + "\n"
                 "FFFFC8FF None FFC8FFFF None\n"
                 "'1' '1' float\n");
}

}  // namespace
}  // namespace visual_report_test

namespace visual_report_test {
namespace {

// The first word of the PDF with its x and bottom, the first 8 bands of 4-point texts (bottom
// y: count), and where the pages' 4-point texts start and end.
constexpr char kSummaryScript[] = R"py(import sys,subprocess,re,unicodedata
out=subprocess.run(['pdftotext','-bbox',sys.argv[1],'-'],capture_output=True,text=True).stdout
words=[]
for n,page in enumerate(out.split('<page ')[1:]):
  for w in re.finditer(r'xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<',page):
    words.append((n,float(w[1]),float(w[2]),float(w[4]),unicodedata.normalize('NFKC',w[5])))
print(words[0][4],round(words[0][1],1),round(words[0][3],1))
small=[w for w in words if w[3]-w[2]<5]
bands={}
for w in small:
  if w[0]==0: bands[round(w[3],1)]=bands.get(round(w[3],1),0)+1
print(' '.join('%s:%d'%(y,c) for y,c in sorted(bands.items())[:8]))
pages=max(w[0] for w in words)+1
print('pages %d, page 1 ends at %s, page 2 starts at %s'%(pages,round(max(w[3] for w in small if w[0]==0),1),round(min(w[3] for w in small if w[0]==1),1)))
)py";

TEST_F(VisualReport, PdfPlacesBandsOf26AndGoesOnOnFramedPages)
{
  // 30 step columns shown, in reverse list order.
  VisualColumns columns = AllColumnsOf(*m_access);
  VisualLayerColumns& steps = columns[kStepLayer];
  steps.visible.assign(steps.list.rbegin(), steps.list.rbegin() + 30);
  for (int language : {kLanguageChinese, kLanguageEnglish}) {
    auto writer = Writer(kFormatPdf, L"cell.pdf", columns);
    writer->m_nLanguage = language;
    writer->m_tExportTime = static_cast<std::time_t>(reporttest::kStartSeconds);
    ASSERT_TRUE(writer->DoReport(m_access.get(), nullptr, nullptr));
    const std::string out = Python(m_dir, kSummaryScript, m_dir.Path() + "cell.pdf");
    // The export-time line first at (30, 20 below the top); the cycle titles 130 below the top
    // (24: 12 and 12 a line 10 lower), the 30 step titles 40 lower as 26 and 4, the 16 record
    // titles 40 lower again; the rows until a band would come within 50 of the bottom (842),
    // then a second page from 70 below its top.
    EXPECT_EQ(out, std::string(language == kLanguageEnglish ? "Export 30.0" : "导出时间:2021-09-16 30.0") +
                       " 21.1\n"
                       "130.6:12 140.6:12 170.6:13 180.6:13 210.6:2 220.6:2 250.6:8 260.6:8\n"
                       "pages 2, page 1 ends at 780.6, page 2 starts at 70.6\n");
    std::filesystem::remove(m_dir.Path() + "cell.pdf");
  }
}

// The rows of a visual report file below its heads: text lines, sheet rows, or PDF bands (one
// 4-point text at x 50 per band when each layer shows one column).
constexpr char kRowsScript[] = R"py(import sys,subprocess,re
f=sys.argv[1]
if f.endswith('.txt'): print(open(f,'rb').read().count(b'\n')-3)
elif f.endswith('.xlsx'):
  import openpyxl
  print(openpyxl.load_workbook(f)['Sheet1'].max_row-3)
else:
  out=subprocess.run(['pdftotext','-bbox',f,'-'],capture_output=True,text=True).stdout
  w=re.findall(r'xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)"',out)
  print(sum(1 for x,y0,y1 in w if float(x)==50 and float(y1)-float(y0)<5)-3)
)py";

TEST_F(VisualReport, EveryFormWritesTheRowsOfTheWalkAndNothingAtAStop)
{
  VisualColumns columns = AllColumnsOf(*m_access);
  for (VisualLayerColumns& c : columns) {
    c.visible.assign(1, c.list[0]);
    std::fill(c.states.begin() + 1, c.states.end(), 0);
  }
  const struct {
    int format;
    const wchar_t* name;
  } forms[] = {{kFormatText, L"rows.txt"}, {kFormatWorkbook, L"rows.xlsx"}, {kFormatPdf, L"rows.pdf"}};
  for (const auto& form : forms) {
    for (int stopAt : {0, 5}) {
      auto writer = Writer(form.format, form.name, columns);
      StoppingSink sink(*writer, stopAt);
      writer->m_pProgressWnd = &sink;
      EXPECT_EQ(writer->DoReport(m_access.get(), nullptr, nullptr), stopAt == 0) << form.format;
      const std::string path = m_dir.Path() + platform::WideToUtf8(form.name);
      if (stopAt == 0) {
        EXPECT_EQ(Python(m_dir, kRowsScript, path), std::to_string(kRows) + "\n") << form.format;
        EXPECT_EQ(writer->m_Progress.m_nTotal, static_cast<int>(kRows));
      } else {
        // The stop leaves no file under the name, nor a temporary one, and says nothing.
        EXPECT_FALSE(std::filesystem::exists(path)) << form.format;
        EXPECT_EQ(m_prompt.errors, 0);
      }
      std::filesystem::remove(path);
      std::filesystem::remove(m_dir.Path() + "check.py");
      EXPECT_EQ(reporttest::FolderNames(m_dir.Path()), "cell.qdr ") << form.format << " " << stopAt;
    }
  }
}

TEST_F(VisualReport, AFileCutShortDuringTheExportFailsNamingItAndLeavesNoFile)
{
  // The test system rewrites the file after the export took its snapshot: the cycle and step
  // rows stand in the statistics, the records are gone from the file. No form writes their rows
  // as empty cells and says it is done.
  const std::string whole = FileText(m_file);
  const struct {
    int format;
    const wchar_t* name;
  } forms[] = {{kFormatText, L"cut.txt"}, {kFormatWorkbook, L"cut.xlsx"}, {kFormatPdf, L"cut.pdf"}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.format);
    auto writer = Writer(form.format, form.name);
    std::filesystem::resize_file(m_file, VYK90::kQdrHeadSize);
    m_prompt.errors = 0;
    EXPECT_FALSE(writer->DoReport(m_access.get(), nullptr, nullptr)) << form.format;
    reporttest::ExpectToldCutShort(m_prompt, m_file, 1);
    EXPECT_EQ(reporttest::FolderNames(m_dir.Path()), "cell.qdr ") << form.format;
    std::ofstream(m_file, std::ios::binary | std::ios::trunc) << whole;
  }
}

TEST_F(VisualReport, AFullTemporaryFolderHalfWayFailsSayingSoAndLeavesNoFile)
{
  const testsupport::TempDir tmpfs("tmpfs");
  EXPECT_EQ(reporttest::ExportOnFullTempFolder(
                tmpfs.Path(),
                [&](IReportProgressSink& sink, reporttest::CountingPrompt& prompt) {
                  auto writer = Writer(kFormatWorkbook, L"full.xlsx");
                  writer->SetOwnerWnd(&prompt);
                  writer->m_pProgressWnd = &sink;
                  writer->m_Progress.m_pCtrl = &sink;
                  return writer->DoReport(m_access.get(), nullptr, nullptr);
                }),
            0);
  EXPECT_EQ(reporttest::FolderNames(m_dir.Path()), "cell.qdr ");
}

}  // namespace
}  // namespace visual_report_test
