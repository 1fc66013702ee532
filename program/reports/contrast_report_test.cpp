// The comparison report of three cells read back by a standard workbook reader and by
// pdftotext: the information rows, the comparison table as FillContrastTable gives it (what the
// window's table shows), one picture per curve group, and the records of the chosen cycles of
// every file with the layered report's detail columns.
#include "program/reports/contrast_report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "common/conversions.h"
#include "platform/base/codepage.h"
#include "program/comparison/contrast_file_list.h"
#include "program/comparison/contrast_table.h"
#include "program/data/data_cache.h"
#include "program/data/data_chl_info.h"
#include "program/data/data_statistics.h"
#include "program/data/record_file.h"
#include "program/reports/layer_report.h"
#include "program/reports/report_test_fixture.h"
#include "tests/support/contrast_list_host.h"
#include "tests/support/png_image.h"
#include "tests/support/report_read_back.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "tests/support/three_cycle_cell_writer.h"

namespace {

using namespace reports;

constexpr int kFiles = 3;

// Pictures of a small solid image; the compared files of each call are counted.
class CountingPictures : public IContrastPictureSource {
public:
  bool DrawGroup(const CContrastParam& param, const CurveGroup&, int width, int height,
                 const std::atomic<bool>& stop, ChartPicture& picture) override
  {
    files.push_back(param.items.size());
    sizes.push_back(width * 10000 + height);
    if (stop)
      return false;
    // Of a size of its own, so that no two pictures are the same image.
    picture.width = 80 + static_cast<int>(files.size());
    picture.height = 50;
    picture.png = testsupport::MakePng(static_cast<uint32_t>(picture.width), 50);
    return true;
  }
  std::vector<size_t> files;
  std::vector<int> sizes;
};

CurveGroup Group(int32_t y)
{
  CurveGroup group;
  group.xType = 1;
  group.yTypes[0] = y;
  group.items[0].push_back(CurveGroupItem{});
  return group;
}

class ContrastReportTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    setenv("TZ", "UTC", 1);
    tzset();
    for (int i = 0; i < kFiles; ++i) {
      const std::string path = m_dir.Path() + "cell " + std::to_string(i) + ".qdr";
      ASSERT_TRUE(testsupport::WriteCycledCell(path, 3 + i));
      ASSERT_TRUE(m_list.AddFile(platform::Utf8ToWide(path)));
      m_list.SetCheck(i, true);
    }
    m_host.RunBuilds(m_list);
    m_list.SetMode(kContrastCycles);
    for (int i = 0; i < kFiles; ++i)
      ASSERT_EQ(File(i).loaded, 1);
    File(0).cycles = {1};
    File(1).cycles = {0, 2, 3};
    File(2).cycles = {};
  }

  ContrastFileItem& File(int i) { return *m_list.Row(i).item; }

  // The list of the one file at the path (file-system bytes), checked, built and compared by
  // cycle.
  void LoadAlone(ContrastFileList& list, const std::string& path)
  {
    ASSERT_TRUE(list.AddFile(platform::FsPathToWide(path)));
    list.SetCheck(0, true);
    m_host.RunBuilds(list);
    list.SetMode(kContrastCycles);
    ASSERT_EQ(list.Row(0).item->loaded, 1);
  }

  void Prepare(CReportLayer& writer, const std::wstring& name, int format = kFormatWorkbook)
  {
    writer.m_nFormat = format;
    writer.SetPaths(L"", platform::Utf8ToWide(m_dir.Path()), name);
    writer.m_tExportTime = 1700000000;
    writer.m_contrast.groups = CurveGroupsToString({Group(3), Group(2)});
    writer.m_contrast.pictures = &m_pictures;
  }

  std::string Dump(const std::string& file)
  {
    const std::string script = m_dir.Write("dump.py", testsupport::kWorkbookDumpScript);
    return testsupport::RunCommand("/usr/bin/python3 " + script + " '" + m_dir.Path() + file +
                                   "' 2>&1");
  }
  // The text of a PDF as pdftotext reads it.
  std::string PdfText(const std::string& file)
  {
    const std::string script = m_dir.Write("pdf.py", testsupport::kPdfTextScript);
    return testsupport::RunCommand("/usr/bin/python3 " + script + " '" + file + "' 2>&1");
  }
  static std::vector<std::string> SheetRows(const std::string& dump, const std::string& sheet)
  {
    return testsupport::DumpedSheetRows(dump, sheet);
  }
  static std::vector<std::string> Cells(const std::string& row)
  {
    std::vector<std::string> cells;
    std::istringstream in(row);
    std::string cell;
    while (std::getline(in, cell, '\t'))
      cells.push_back(cell);
    return cells;
  }

  // The file's records of the cycles, read from its index and records: "id cycle step voltage".
  std::vector<std::string> RecordsOf(int file, const std::vector<uint32_t>& cycles)
  {
    ContrastFileItem& item = File(file);
    const auto source = GridRowSource::FromCache(*item.cache, *item.statistics);
    ReportRecordReader reader(*source);
    std::vector<std::string> rows;
    for (uint32_t c : cycles) {
      const CycleStatRecord& cycle = item.statistics->Cycles()[c];
      for (uint32_t s = cycle.firstStep; s <= cycle.lastStep; ++s) {
        const StepStatRecord& step = item.statistics->Steps()[s];
        for (uint64_t p = step.startPos; p <= step.endPos; ++p) {
          const CDataRecord* r = reader.At(p);
          if (r != nullptr)
            rows.push_back(
                FormatStr("%u %u %u %.6g", r->GetRecordId(), c + 1, s + 1, r->GetVoltage()));
        }
      }
    }
    return rows;
  }
  // The same columns of a record sheet's rows (its head row left out).
  static std::vector<std::string> SheetRecords(const std::vector<std::string>& rows)
  {
    std::vector<std::string> out;
    for (size_t i = 1; i < rows.size(); ++i) {
      const std::vector<std::string> c = Cells(rows[i]);
      if (c.size() < 7)
        continue;
      out.push_back(c[0] + " " + c[3] + " " + c[4] + " " + c[6]);
    }
    return out;
  }
  std::string SheetOf(int file)
  {
    // Named by the device information, which the cycled cells do not hold (zero numbers); their
    // test information's numbers (device 1, unit 1, channel 1) do not name them.
    return FormatStr("Record%d_00000000_0_0", file + 1);
  }

  testsupport::TempDir m_dir{"contrast_report"};
  testsupport::ImmediateContrastHost m_host;
  ContrastFileList m_list{&m_host};
  CountingPictures m_pictures;
};

TEST_F(ContrastReportTest, FileChoicesOfEachModeAndKind)
{
  ContrastFileItem& item = File(1);  // four cycles of four steps
  item.steps = {5, 2, 99};
  item.firstCycle = 1;
  item.lastCycle = 2;
  using Steps = std::vector<std::pair<uint32_t, uint64_t>>;
  struct Case {
    uint8_t mode;
    int kind;
    Steps steps;
    std::wstring choice;
  };
  const Case cases[] = {
      {kContrastCycles,
       kContrastSelectedCycles,
       {{0, 0},
        {0, 1},
        {0, 2},
        {0, 3},
        {2, 8},
        {2, 9},
        {2, 10},
        {2, 11},
        {3, 12},
        {3, 13},
        {3, 14},
        {3, 15}},
       L"1,3-4"},
      {kContrastSteps, kContrastSelectedCycles, {{1, 5}, {0, 2}}, L"6,3,100"},
      {kContrastWhole,
       kContrastSelectedCycles,
       {{1, 4}, {1, 5}, {1, 6}, {1, 7}, {2, 8}, {2, 9}, {2, 10}, {2, 11}},
       L"2-3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(ContrastReportSteps(item, c.mode, c.kind), c.steps);
    EXPECT_EQ(ContrastChoiceText(item, c.mode), c.choice);
    EXPECT_EQ(ContrastReportSteps(item, c.mode, kContrastAllCycles).size(), 16u);
  }
  EXPECT_EQ(ContrastColourText(0x00336699), L"#996633");
}

TEST_F(ContrastReportTest, WorkbookOfThreeFiles)
{
  CReportLayer writer;
  Prepare(writer, L"three.xlsx");
  ASSERT_TRUE(writer.DoContrastReport(&m_list.Param(), nullptr, nullptr));
  const std::string dump = Dump("three.xlsx");
  EXPECT_NE(dump.find("#Info\n"), std::string::npos) << dump.substr(0, 300);

  // One information row per file: file, channel, start, barcode, chosen cycles, colour.
  const std::vector<std::string> info = SheetRows(dump, "Info");
  ASSERT_EQ(info.size(), 4u);
  EXPECT_EQ(platform::Utf8ToWide(info[0]), L"文件\t通道\t开始时间\t电池条码\t循环\t颜色");
  const char* choices[kFiles] = {"2", "1,3-4", ""};
  for (int i = 0; i < kFiles; ++i) {
    const std::vector<std::string> cells = Cells(info[static_cast<size_t>(i) + 1]);
    ASSERT_EQ(cells.size(), 6u) << info[static_cast<size_t>(i) + 1];
    EXPECT_EQ(platform::Utf8ToWide(cells[0]), File(i).path);
    EXPECT_EQ(cells[1], "0");  // the cells hold no device information: channel 0
    EXPECT_EQ(cells[4], choices[i]);
    EXPECT_EQ(platform::Utf8ToWide(cells[5]), ContrastColourText(File(i).colours[0]));
  }

  // The comparison table: its headers and every cell as the table fills them.
  const std::optional<ContrastTable> table = FillContrastTable(m_list.Param(), {});
  ASSERT_TRUE(table.has_value());
  const std::vector<std::string> rows = SheetRows(dump, "Contrast");
  ASSERT_EQ(rows.size(), table->rows.size() + 1);
  std::wstring head;
  for (const std::wstring& h : ContrastTableHeaders(kContrastCycles, false, {}))
    head += (head.empty() ? L"" : L"\t") + h;
  EXPECT_EQ(platform::Utf8ToWide(rows[0]), head);
  for (size_t r = 0; r < table->rows.size(); ++r) {
    std::wstring expected;
    for (const std::wstring& cell : table->rows[r].cells)
      expected += cell + L"\t";
    while (!expected.empty() && expected.back() == L'\t')
      expected.pop_back();
    EXPECT_EQ(platform::Utf8ToWide(rows[r + 1]), expected) << r;
  }
  EXPECT_EQ(table->rows.size(), 3u + 1 + 3 + 0);

  // One picture per group, each drawn over the three files.
  EXPECT_NE(dump.find("#media 2"), std::string::npos);
  EXPECT_EQ(m_pictures.files, (std::vector<size_t>{3, 3}));
  int titles = 0;
  for (const std::string& row : SheetRows(dump, "Curve"))
    titles += !row.empty();
  EXPECT_EQ(titles, 2) << "a title row above each picture";

  // The records of the chosen cycles of each file.
  const std::vector<std::vector<uint32_t>> cycles = {{1}, {0, 2, 3}, {}};
  for (int i = 0; i < kFiles; ++i) {
    SCOPED_TRACE(i);
    const std::vector<std::string> sheet = SheetRows(dump, SheetOf(i));
    ASSERT_FALSE(sheet.empty());
    EXPECT_EQ(Cells(sheet[0])[0], "记录序号");
    EXPECT_EQ(SheetRecords(sheet), RecordsOf(i, cycles[static_cast<size_t>(i)]));
  }
  EXPECT_GT(RecordsOf(1, cycles[1]).size(), 100u);
}

// A compared file whose barcode holds a TAB and a line break: its information row keeps its six
// cells, the barcode in the fourth.
TEST_F(ContrastReportTest, ABarcodeWithATabOrLineBreakStaysInItsCell)
{
  const std::string path = m_dir.Path() + "scanned.qdr";
  reporttest::ReportFixtureDesc desc;
  desc.barcode = "AB\tCD\r\nEF";
  ASSERT_TRUE(reporttest::WriteReportFixture(path, desc));
  ContrastFileList list{&m_host};
  ASSERT_NO_FATAL_FAILURE(LoadAlone(list, path));
  CReportLayer writer;
  Prepare(writer, L"scanned.xlsx");
  ASSERT_TRUE(writer.DoContrastReport(&list.Param(), nullptr, nullptr));
  const std::vector<std::string> info = SheetRows(Dump("scanned.xlsx"), "Info");
  ASSERT_EQ(info.size(), 2u);
  const std::vector<std::string> cells = Cells(info[1]);
  ASSERT_GE(cells.size(), 4u) << info[1];
  EXPECT_EQ(cells[3], "AB CD  EF");
}

// A compared file in a folder whose name code page 936 cannot hold: the list names it whole, the
// workbook's file cell holds its whole path and the comparison table its whole name.
TEST_F(ContrastReportTest, APathOutsideCodePage936StaysWholeInItsCell)
{
  const std::string folder = m_dir.Path() + reinterpret_cast<const char*>(u8"Größe 시험😀");
  std::filesystem::create_directory(folder);
  const std::string path = folder + reinterpret_cast<const char*>(u8"/Zelle ö 시험.qdr");
  ASSERT_TRUE(reporttest::WriteReportFixture(path, reporttest::ReportFixtureDesc{}));
  ContrastFileList list{&m_host};
  ASSERT_NO_FATAL_FAILURE(LoadAlone(list, path));
  EXPECT_EQ(list.Row(0).item->name, L"Zelle \u00F6 \uC2DC\uD5D8");
  CReportLayer writer;
  Prepare(writer, L"names.xlsx");
  ASSERT_TRUE(writer.DoContrastReport(&list.Param(), nullptr, nullptr));
  const std::string dump = Dump("names.xlsx");
  const std::vector<std::string> info = SheetRows(dump, "Info");
  ASSERT_EQ(info.size(), 2u);
  EXPECT_EQ(Cells(info[1])[0], path);
  const std::vector<std::string> table = SheetRows(dump, "Contrast");
  ASSERT_GE(table.size(), 2u);
  EXPECT_EQ(Cells(table[1])[0], reinterpret_cast<const char*>(u8"Zelle ö 시험"));
}

TEST_F(ContrastReportTest, AllCyclesEnglishAndSheetsContinued)
{
  ContinuationAnswer answer{true, false};  // asked before: stay in the workbook
  CReportLayer writer;
  Prepare(writer, L"all.xlsx");
  writer.m_nLanguage = kLanguageEnglish;
  writer.m_contrast.cycleKind = kContrastAllCycles;
  writer.m_pContinuation = &answer;
  writer.m_nSheetRows = 200;  // a head and 199 records a sheet
  ASSERT_TRUE(writer.DoContrastReport(&m_list.Param(), nullptr, nullptr));
  const std::string dump = Dump("all.xlsx");
  EXPECT_EQ(SheetRows(dump, "Info")[0], "File\tChannel\tStart Time\tBarcode\tCycles\tColour");
  for (int i = 0; i < kFiles; ++i) {
    SCOPED_TRACE(i);
    std::vector<uint32_t> every;
    for (uint32_t c = 0; c < static_cast<uint32_t>(File(i).cycleCount); ++c)
      every.push_back(c);
    // The file's first sheet and the sheets it went on in, in order.
    std::vector<std::string> got;
    std::istringstream in(dump);
    std::string line;
    int sheets = 0;
    bool inside = false;
    bool head = false;
    while (std::getline(in, line)) {
      if (line.starts_with('#')) {
        // Full sheets go on in sheets named on from the first, as the layered report's do.
        inside = line.starts_with(FormatStr("#Record%d_", i + 1));
        sheets += inside;
        head = inside;
        continue;
      }
      if (!inside)
        continue;
      if (head) {
        EXPECT_EQ(Cells(line)[0], "Record ID");
        head = false;
        continue;
      }
      const std::vector<std::string> c = Cells(line);
      got.push_back(c[0] + " " + c[3] + " " + c[4] + " " + c[6]);
    }
    const std::vector<std::string> expected = RecordsOf(i, every);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(sheets, static_cast<int>((expected.size() + 198) / 199));
  }
}

TEST_F(ContrastReportTest, PdfOfThreeFiles)
{
  CReportLayer writer;
  Prepare(writer, L"three.pdf", kFormatPdf);
  writer.m_nLanguage = kLanguageEnglish;
  ASSERT_TRUE(writer.DoContrastReport(&m_list.Param(), nullptr, nullptr));
  const std::string text = PdfText(m_dir.Path() + "three.pdf");
  for (const char* word : {"three.pdf", "Contrast Information", "Contrast Table", "Curve",
                           "Records_cell 0", "Records_cell 1", "Records_cell 2"})
    EXPECT_NE(text.find(word), std::string::npos) << word;
  const std::optional<ContrastTable> table = FillContrastTable(m_list.Param(), {});
  ASSERT_TRUE(table.has_value());
  size_t at = text.find("Contrast Table");
  for (const ContrastTableRow& row : table->rows)
    for (const std::wstring& cell : row.cells) {
      if (cell.empty())
        continue;
      const size_t found = text.find(platform::WideToUtf8(cell), at);
      EXPECT_NE(found, std::string::npos) << platform::WideToUtf8(cell);
      if (found != std::string::npos)
        at = found;
    }
  // Every listed record is a line of the record table: its number, its step name, 0, cycle, step.
  const std::vector<std::string> records = RecordsOf(1, {0, 2, 3});
  size_t lines = 0;
  const size_t from = text.find("Records_cell 1"), to = text.find("Records_cell 2");
  ASSERT_LT(from, to);
  std::istringstream in(text.substr(from, to - from));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string id, name, jump;
    words >> id >> name >> jump;
    lines += !id.empty() && id.find_first_not_of("0123456789") == std::string::npos && jump == "0";
  }
  EXPECT_EQ(lines, records.size());
}

// A long file name in the PDF's information and table rows stays whole and ends before the next
// column's text (the channel) begins, which it ran over before; the other texts stay as they were.
TEST_F(ContrastReportTest, PdfRowsKeepALongFileNameOffTheNextColumn)
{
  const std::string name = "B2021-09-16_LFP280Ah_formation_batch7_ch12";
  const std::string path = m_dir.Path() + name + ".qdr";
  ASSERT_TRUE(testsupport::WriteCycledCell(path, 2));
  ContrastFileList list{&m_host};
  ASSERT_NO_FATAL_FAILURE(LoadAlone(list, path));
  list.Row(0).item->cycles = {0};
  CReportLayer writer;
  Prepare(writer, L"long.pdf", kFormatPdf);
  ASSERT_TRUE(writer.DoContrastReport(&list.Param(), nullptr, nullptr));
  // On each line that the name begins, the next word to its right (the line's words are those
  // whose boxes the name's box meets in height): the name must end before that word begins.
  const std::string script = m_dir.Write("rows.py", R"py(import re,subprocess,sys,unicodedata
xml = unicodedata.normalize('NFKC', subprocess.run(['pdftotext', '-bbox', sys.argv[1], '-'],
                                                   capture_output=True, text=True).stdout)
box = r'xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<'
words = [(float(a), float(b), float(c), float(d), t) for a, b, c, d, t in re.findall(box, xml.split('</page>')[0])]
for x0, y0, x1, y1, text in words:
  if text != sys.argv[2]:
    continue
  right = sorted(w for w in words if w[0] > x0 and w[1] < y1 and w[3] > y0)
  after = right[0] if right else None
  print('whole', 'clear' if after is None or x1 <= after[0] else 'runs into', after and after[4])
)py");
  EXPECT_EQ(testsupport::RunCommand("/usr/bin/python3 " + script + " '" + m_dir.Path() +
                                    "long.pdf' '" + name + "' 2>&1"),
            "whole clear 0\nwhole clear None\n");  // the channel of no device information
}

TEST_F(ContrastReportTest, AStopEndsWithFalseAndLeavesNoFile)
{
  // As every report: a stopped export saves nothing, neither under its name nor beside it.
  CReportLayer writer;
  Prepare(writer, L"stop.xlsx");
  reporttest::StoppingSink sink(writer, 30);
  writer.m_pProgressWnd = &sink;
  EXPECT_FALSE(writer.DoContrastReport(&m_list.Param(), nullptr, nullptr));
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "stop.xlsx"));
  for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
    EXPECT_EQ(entry.path().filename().string().find("stop.xlsx"), std::string::npos)
        << "a file of the stopped export stayed: " << entry.path();
}

TEST_F(ContrastReportTest, AFileCutShortDuringTheExportFailsNamingItAndLeavesNoFile)
{
  // The test system cuts the second file to its first two records when the export begins: its
  // record rows (of its first cycle) end at the third, in the workbook and the PDF alike; the
  // export says so once, naming that file and record, and leaves no file.
  const std::string path = m_dir.Path() + "cell 1.qdr";
  const std::string whole = m_dir.Read("cell 1.qdr");
  const RecordFile& region = *File(1).cache->GetRecordFile();
  const uint64_t cut = region.RegionStart() + 2 * uint64_t{region.RecordLength()};
  for (const auto& [format, name] :
       {std::pair{kFormatWorkbook, L"cut.xlsx"}, std::pair{kFormatPdf, L"cut.pdf"}}) {
    SCOPED_TRACE(format);
    reporttest::CountingPrompt prompt(true);
    CReportLayer writer;
    Prepare(writer, name, format);
    writer.SetOwnerWnd(&prompt);
    reporttest::CuttingSink sink(path, cut, 1);
    writer.m_pProgressWnd = &sink;
    EXPECT_FALSE(writer.DoContrastReport(&m_list.Param(), nullptr, nullptr));
    reporttest::ExpectToldCutShort(prompt, path, 3);
    EXPECT_EQ(reporttest::FolderNames(m_dir.Path()), "cell 0.qdr cell 1.qdr cell 2.qdr ");
    m_dir.Write("cell 1.qdr", whole);
  }
}

// An export that cannot write anything says why, once, and leaves no file: the TXT form the
// comparison's dialog keeps from another export, or a comparison of no file.
TEST_F(ContrastReportTest, AnExportThatCannotBeWrittenSaysWhy)
{
  CContrastParam none;
  const struct {
    int format;
    CContrastParam* compared;
    int language;
    const wchar_t* cause;
  } cases[] = {
      {kFormatText, &m_list.Param(), 0, L"对比报表没有TXT格式"},
      {kFormatText, &m_list.Param(), 1, L"no TXT form"},
      {kFormatWorkbook, &none, 0, L"没有参与对比的文件"},
      {kFormatPdf, &none, 1, L"No file is being compared"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::WideToUtf8(c.cause));
    reporttest::CountingPrompt prompt(true);
    CReportLayer writer;
    Prepare(writer, L"none", c.format);
    writer.m_nLanguage = c.language;
    writer.SetOwnerWnd(&prompt);
    EXPECT_FALSE(writer.DoContrastReport(c.compared, nullptr, nullptr));
    EXPECT_EQ(prompt.errors, 1);
    EXPECT_NE(prompt.lastError.find(c.cause), std::wstring::npos)
        << platform::WideToUtf8(prompt.lastError);
    EXPECT_EQ(reporttest::FolderNames(m_dir.Path()), "cell 0.qdr cell 1.qdr cell 2.qdr ");
  }
}

// The comparison's export dialog does not refuse a name that is taken: a folder bearing the
// report's name is named as the cause, once, before anything is written, and stays as it was.
TEST_F(ContrastReportTest, AFolderOfTheReportsNameIsNamedAsTheCause)
{
  for (const auto& [name, format] : {std::pair{"taken.xlsx", kFormatWorkbook},
                                     std::pair{"taken.pdf", kFormatPdf}}) {
    SCOPED_TRACE(name);
    const std::string folder = m_dir.Path() + name;
    std::filesystem::create_directories(folder + "/inside");
    reporttest::CountingPrompt prompt(true);
    CReportLayer writer;
    Prepare(writer, platform::Utf8ToWide(name), format);
    writer.SetOwnerWnd(&prompt);
    EXPECT_FALSE(writer.DoContrastReport(&m_list.Param(), nullptr, nullptr));
    EXPECT_EQ(prompt.errors, 1);
    EXPECT_NE(prompt.lastError.find(L"已有同名的文件夹"), std::wstring::npos)
        << platform::WideToUtf8(prompt.lastError);
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/inside"));
  }
}

// Nor a name a file bears: the PDF, as the workbook, replaces it only when the user says so.
TEST_F(ContrastReportTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo)
{
  for (const auto& [name, format] : {std::pair{"old.xlsx", kFormatWorkbook},
                                     std::pair{"old.pdf", kFormatPdf}}) {
    SCOPED_TRACE(name);
    const std::string path = m_dir.Path() + name;
    std::ofstream(path) << "old";
    reporttest::CountingPrompt no(false);
    CReportLayer declined;
    Prepare(declined, platform::Utf8ToWide(name), format);
    declined.SetOwnerWnd(&no);
    EXPECT_FALSE(declined.DoContrastReport(&m_list.Param(), nullptr, nullptr));
    EXPECT_GE(no.questions, 1);
    std::ifstream kept(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");

    reporttest::CountingPrompt yes(true);
    CReportLayer replacing;
    Prepare(replacing, platform::Utf8ToWide(name), format);
    replacing.SetOwnerWnd(&yes);
    EXPECT_TRUE(replacing.DoContrastReport(&m_list.Param(), nullptr, nullptr));
    EXPECT_EQ(yes.questions, 1);
    EXPECT_GT(std::filesystem::file_size(path), 3u);
  }
}

TEST_F(ContrastReportTest, NothingIsWrittenWithoutFilesOrInTheTextForm)
{
  CReportLayer writer;
  Prepare(writer, L"none.xlsx");
  EXPECT_FALSE(writer.DoContrastReport(nullptr, nullptr, nullptr));
  CContrastParam empty;
  EXPECT_FALSE(writer.DoContrastReport(&empty, nullptr, nullptr));
  m_list.UncheckAll();
  EXPECT_FALSE(writer.DoContrastReport(&m_list.Param(), nullptr, nullptr));
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "none.xlsx"));
  m_list.CheckAll();
  m_host.RunBuilds(m_list);
  CReportLayer text;
  Prepare(text, L"none.txt", kFormatText);
  EXPECT_FALSE(text.DoContrastReport(&m_list.Param(), nullptr, nullptr));
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "none.txt"));
}

TEST_F(ContrastReportTest, AFullTemporaryFolderHalfWayFailsSayingSoAndLeavesNoFile)
{
  const testsupport::TempDir tmpfs("tmpfs");
  EXPECT_EQ(reporttest::ExportOnFullTempFolder(
                tmpfs.Path(),
                [&](IReportProgressSink& sink, reporttest::CountingPrompt& prompt) {
                  CReportLayer writer;
                  Prepare(writer, L"full.xlsx");
                  writer.SetOwnerWnd(&prompt);
                  writer.m_pProgressWnd = &sink;
                  writer.m_Progress.m_pCtrl = &sink;
                  return writer.DoContrastReport(&m_list.Param(), nullptr, nullptr);
                }),
            0);
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "full.xlsx"));
}

}  // namespace
