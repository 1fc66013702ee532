/*
 * Checks the formation form from its text and chart helpers up to the finished workbook and PDF.
 * The file-based tests write a small battery test to disk, open it through a data cache, its
 * statistics and a grid access, run a CReportFormation over it and read the output back with
 * Python, openpyxl and the PDF command-line tools, comparing the printed facts with literal text.
 * Open must come before Run, since Run hands on the access that Open builds. The program's
 * language is state shared by the whole process, so tests that compare step names hold a
 * ProgramLanguage meanwhile.
 */
#include "program/reports/formation_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

#include "language/multi_lang.h"
#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/grid/grid_data_access.h"
#include "program/reports/formation_report_test_fixture.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "toolkit/workbook/workbook_test_support.h"

namespace formationtest {

using namespace reports;
using platform::Utf8ToWide;

// Fixed and not 0, because 0 makes the PDF header take the current time and the output would
// differ from run to run.
constexpr std::time_t kExportTime = 1700000000;

// Switches the program's language (the step-type names follow it) for one test.
struct ProgramLanguage {
  // Any value other than kLanguageEnglish selects Chinese. This is separate from the writer's
  // m_nLanguage, which picks the labels; a form wholly in one language needs both set alike.
  explicit ProgramLanguage(int language)
  {
    MultiLang::MultiLangMng::Instance().SetCurLangType(
        language == kLanguageEnglish ? MultiLang::kLangEn : MultiLang::kLangCh);
  }
  // Goes back to Chinese, not to the language found at construction, so an inner object would not
  // restore an outer English one.
  ~ProgramLanguage() { MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangCh); }
};

TEST(FormationTexts, StepsCapacitiesEfficiencyAndRowHeights)
{
  // About -2.8e-7 mAh. Both texts must show it as a plain zero, with neither a minus sign nor an
  // exponent.
  constexpr double kNoiseMah = -0.001 / 3600;
  const ProgramLanguage chinese(kLanguageChinese);
  // The trailing blank belongs to the step text: StepList joins the texts as they are, and the
  // blank is what keeps "1.恒流充电 " apart from the next number.
  EXPECT_EQ(FormationStepText(1, 1), L"1.恒流充电 ");
  EXPECT_EQ(FormationStepText(7, 30), L"7.30 ");  // no name of its own: its number
  // Six digits are shown in all, and a leading zero counts as one of them: 0.5 gives 0.50000 and 0
  // gives 0.00000. Larger values are rounded, 1234.5678 to 1234.57, and with six digits before the
  // point the point itself goes, 123456.7 to 123457.
  const struct {
    double mah;
    const wchar_t* text;
  } capacities[] = {{1000, L"1000.00mAh"},
                    {950, L"950.000mAh"},
                    {0, L"0.00000mAh"},
                    {0.5, L"0.50000mAh"},
                    {1234.5678, L"1234.57mAh"},
                    {123456.7, L"123457mAh"},
                    // A discharge that drew nothing: noise a hair below 0 (-0.001 mA·s).
                    {kNoiseMah, L"0.00000mAh"}};
  for (const auto& c : capacities)
    EXPECT_EQ(FormationCapacityText(c.mah), c.text) << c.mah;
  // 953.4 of 1000 is 95.34 %, rounded to one decimal. A charge of 0 has no quotient and gives an
  // empty text, while a discharge of 0 is a real result and gives 0.0%.
  const struct {
    double charge, discharge;
    const wchar_t* text;
  } efficiencies[] = {{1000, 950, L"95.0%"},
                      {1000, 953.4, L"95.3%"},
                      {1000, 0, L"0.0%"},
                      {0, 950, L""},
                      {1000, kNoiseMah, L"0.0%"}};
  for (const auto& e : efficiencies)
    EXPECT_EQ(FormationEfficiencyText(e.charge, e.discharge), e.text) << e.charge;
  // The pairs sit on both sides of each jump, with whole-number division: 17 steps give (1 + 2)
  // div 2 = 1 line of 16 points, 18 give (2 + 2) div 2 = 2, 35 still give (3 + 2) div 2 = 2, and
  // 36 give (4 + 2) div 2 = 3.
  const std::pair<size_t, double> heights[] = {{0, 16},  {17, 16}, {18, 32},
                                               {35, 32}, {36, 48}, {53, 48}};
  for (const auto& [steps, height] : heights)
    EXPECT_EQ(FormationStepRowHeight(steps), height) << steps;
}

TEST(FormationTexts, TheTwoChartsAsTheFormDrawsThem)
{
  const CurveGroup time = FormationTimeChart();
  // The group is passed by value, so `time` keeps its own axes and both charts can be compared
  // below.
  const CurveGroup capacity = FormationCapacityChart(time);
  // Colours hold red in the lowest byte: 255 is 0x0000FF, pure red, and 16711680 is 0xFF0000, pure
  // blue.
  const struct {
    const CurveGroup* group;
    int32_t x, y2, y3;
    std::vector<uint32_t> y2Colours, y3Colours;
  } cases[] = {{&time, 1, 3, 2, {255}, {16711680}},
               {&capacity, 5, 3, 0, {255}, {16711680}}};  // Y3's list stays as chart 1 left it
  for (const auto& c : cases) {
    EXPECT_EQ(c.group->xType, c.x);
    EXPECT_EQ(c.group->yTypes[0], 0);
    EXPECT_EQ(c.group->yTypes[1], c.y2);
    EXPECT_EQ(c.group->yTypes[2], c.y3);
    EXPECT_EQ(c.group->yTypes[3], 0);
    // Indexes count from 0, so 1 is the Y2 axis and 2 the Y3 axis.
    for (int axis : {1, 2}) {
      std::vector<uint32_t> colours;
      for (const CurveGroupItem& item : c.group->items[axis]) {
        colours.push_back(item.color);
        // The expected item borrows its colour from the item under test, so this compares the
        // other three members; the colours are gathered and compared as a list after the loop.
        EXPECT_EQ(item, (CurveGroupItem{item.color, 1, L"", -1}));
      }
      EXPECT_EQ(colours, axis == 1 ? c.y2Colours : c.y3Colours);
    }
    EXPECT_TRUE(c.group->name.empty());
  }
}

// A formation fixture opened as the export dialog finds it.
class FormationReport : public ::testing::Test {
protected:
  // The form shows start and end as local times, and the expected texts are written for UTC. tzset
  // makes the C library take up the changed variable; both stay in force for the rest of the
  // process.
  void SetUp() override
  {
    setenv("TZ", "UTC", 1);
    tzset();
  }

  // Writes the described test to m_file and opens it; a second call replaces the first test under
  // the same name. The access and the statistics are dropped first because they were built on
  // pointers to the old cache. It returns void, as the ASSERT macros require. When one fails, the
  // function ends with m_access still null, and DoReport answers that with false.
  void Open(const FormationDesc& desc)
  {
    m_access.reset();
    m_statistics.reset();
    m_cache = std::make_unique<CDataCache>();
    ASSERT_TRUE(WriteFormationFixture(m_file, desc));
    ASSERT_TRUE(m_cache->Open(Utf8ToWide(m_file)));
    m_statistics = std::make_unique<CDataStatistics>(m_cache.get());
    ASSERT_EQ(m_statistics->Create(), 1);
    m_access = std::make_unique<CGridDataAccess>(m_cache.get(), m_statistics.get(), &m_context);
  }

  // Runs a writer of this language and format over the open file into `name`.
  bool Run(CReportFormation& writer, const std::string& name, int format, int language)
  {
    // The directory is fixed and the name varies. With m_prompt as owner window an existing output
    // file is kept and the export fails, so every successful run in a test needs a name of its
    // own.
    writer.SetPaths(L"", Utf8ToWide(m_dir.Path()), Utf8ToWide(name));
    writer.m_nFormat = format;
    writer.m_nLanguage = language;
    writer.m_tExportTime = kExportTime;
    // Overwrites whatever picture source the caller has set, so a test with another source has to
    // fill in the writer by itself.
    writer.m_pPictures = &m_pictures;
    writer.SetOwnerWnd(&m_prompt);
    return writer.DoReport(m_access.get(), nullptr, nullptr);
  }

  std::string Python(const std::string& script, const std::string& file)
  {
    // The script is rewritten under the same name on each call. The checked file is quoted because
    // some case names contain blanks, and 2>&1 puts a Python traceback into the compared text,
    // where a failed test shows it.
    const std::string path = m_dir.Write("check.py", script);
    return testsupport::RunCommand("/usr/bin/python3 " + path + " '" + file + "' 2>&1");
  }

  // The order of these members matters. m_file is built from m_dir, and destruction runs
  // backwards: the access goes before the context, statistics and cache it was given pointers to,
  // and the directory outlasts them.
  testsupport::TempDir m_dir{"formation"};
  std::string m_file = m_dir.Path() + "cell.qdr";
  std::unique_ptr<CDataCache> m_cache;
  std::unique_ptr<CDataStatistics> m_statistics;
  const GridContext m_context;
  std::unique_ptr<CGridDataAccess> m_access;
  // Hands out a ready PNG of the form's picture size and records the curve groups asked for in
  // `groups`, so no curve drawing is needed here.
  FakePictures m_pictures{workbooktest::MakePng(kFormationPictureSide, kFormationPictureSide)};
  reporttest::CountingPrompt m_prompt{false};
};

// The pictures' anchors (column, offset, row, offset) and sizes in EMU, from the drawing part
// (openpyxl drops pictures without an image library).
const std::string kPictures = R"py(import openpyxl,sys,re,zipfile
def Pictures(path):
  with zipfile.ZipFile(path) as z:
    names = [n for n in z.namelist() if re.match(r'xl/drawings/drawing\d+\.xml$', n)]
    xml = ''.join(z.read(n).decode() for n in names)
  found = re.findall(r'<xdr:from><xdr:col>(\d+)</xdr:col><xdr:colOff>(\d+)</xdr:colOff>'
                     r'<xdr:row>(\d+)</xdr:row><xdr:rowOff>(\d+)</xdr:rowOff></xdr:from>', xml)
  sizes = re.findall(r'<a:ext cx="(\d+)" cy="(\d+)"', xml)
  return [' '.join(f + s) for f, s in zip(found, sizes)]
)py";

// The sheet as a standard reader sees it: one fact a line.
const std::string kSheetScript = kPictures + R"py(wb=openpyxl.load_workbook(sys.argv[1])
print('sheets', wb.sheetnames)
ws=wb.worksheets[0]
print('merges', sorted(str(m) for m in ws.merged_cells.ranges))
print('widths', [round((ws.column_dimensions[c].width * 7 - 5) / 7, 1) for c in 'ABCD'])
print('heights', [ws.row_dimensions[r].height for r in (1, 4, 5)])
for r in range(1, 10):
  print('row', r, [ws.cell(r, c).value for c in range(1, 5)])
print('row 33', [ws.cell(33, c).value for c in range(1, 5)])
def rgb(c): return c.fill.fgColor.rgb[2:] if c.fill.fill_type == 'solid' else None
print('fills', [rgb(ws[a]) for a in ('A2','C2','A3','C3','A4','B4','A6','C6','A7','C7','A8','C8','A9','C9','A33','D33')])
print('bold', [a for a in ('A1','A2','B2','C2','A3','C3','A4','B4','A6','A7','A8','C8','A9','C9','A33','B33') if ws[a].font.b])
print('sizes', sorted({ws[a].font.sz for a in ('A2','D2','B4','A9','A33','D33')}), ws['A1'].font.sz)
print('align', ws['A1'].alignment.horizontal, ws['A6'].alignment.horizontal, ws['D8'].alignment.horizontal, ws['A10'].alignment.horizontal, ws['B4'].alignment.wrap_text)
print('borders', [ws[a].border.left.style for a in ('A2','C2','A4','A6','A10','C10','A33')], ws['D33'].border.right.style)
print('formats', ws['B2'].number_format, ws['D2'].number_format, type(ws['D2'].value).__name__)
print(Pictures(sys.argv[1]))
)py";

std::string Utf8(const std::wstring& text)
{
  return platform::WideToUtf8(text);
}

// The lines of `pdfimages -list` after its two head lines: one per image.
std::vector<std::string> PdfImages(const std::string& path)
{
  // Standard error is included, so a failing tool yields text instead of silence.
  const std::string list = testsupport::RunCommand("pdfimages -list '" + path + "' 2>&1");
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = list.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(list.substr(start, end - start));
  // A file without pictures still prints the two head lines and gives an empty list. Fewer than
  // two lines means the tool reported something else; they are returned as they are, so the
  // comparison fails and shows them.
  return lines.size() >= 2 ? std::vector<std::string>(lines.begin() + 2, lines.end()) : lines;
}

TEST_F(FormationReport, WorkbookSheetAsTheFormShowsIt)
{
  Open(FormationDesc());
  const ProgramLanguage chinese(kLanguageChinese);
  CReportFormation writer;
  ASSERT_TRUE(Run(writer, "f.xlsx", kFormatWorkbook, kLanguageChinese));
  const std::string out = Python(kSheetScript, m_dir.Path() + "f.xlsx");
  // The last line is each picture's anchor and size. Columns and rows count from 0 there, so "0 …
  // 10" is A11 and "2 … 10" is C11. One pixel is 9525 EMU: 380 x 9525 = 3619500, and the second
  // picture's offset of 9525 is its one pixel to the right. The widths are printed with the 5
  // pixels of cell padding taken off, at 7 pixels a character.
  const std::string expected = Utf8(
      LR"py(sheets ['化成报表']
merges ['A10:B30', 'A1:D1', 'A4:A5', 'A9:B9', 'B4:D5', 'C10:D30', 'C9:D9']
widths [14.0, 34.0, 14.0, 34.0]
heights [32.0, 16.0, 16.0]
row 1 ['化成报表', None, None, None]
row 2 ['电池编号:', None, '电池批号:', '0012']
row 3 ['化成开始时间:', '2021-09-16 08:00:00.000', '化成结束时间:', '2021-09-16 10:02:00.000']
row 4 ['化成工步:', '1.恒流充电 2.搁置 3.恒流放电 ', None, None]
row 5 [None, None, None, None]
row 6 ['化成设备编号:', '#00001234', '通道号:', '#00001234_01_03']
row 7 ['首次充电容量:', '1000.00mAh', '首次放电容量:', '950.000mAh']
row 8 ['交流内阻:', 0, '充放电效率:', '95.0%']
row 9 ['时间-电压-电流曲线', None, '容量-电压曲线', None]
row 33 ['操作员: ', '***', None, None]
fills ['CCFFCC', 'CCFFFF', 'CCFFFF', 'CCFFCC', 'FFFF99', 'FFFF99', 'CCFFCC', 'CCFFFF', 'CCFFFF', 'CCFFCC', 'CCFFCC', 'CCFFFF', 'CCFFFF', 'CCFFCC', 'FFFF99', 'FFFF99']
bold ['A1', 'A2', 'C2', 'A3', 'C3', 'A4', 'A6', 'A7', 'A8', 'C8', 'A9', 'C9', 'A33']
sizes [10.0] 12.0
align center left left center True
borders ['thin', 'thin', 'thin', 'thin', 'thin', 'thin', 'thin'] thin
formats @ @ str
['0 0 10 0 3619500 3619500', '2 9525 10 0 3619500 3619500']
)py");
  EXPECT_EQ(out, expected);
  // The source is asked once for each chart, the time chart first. Whole groups are compared, so a
  // change of axis, colour or name shows here too.
  ASSERT_EQ(m_pictures.groups.size(), 2u);
  EXPECT_EQ(m_pictures.groups[0], FormationTimeChart());
  EXPECT_EQ(m_pictures.groups[1], FormationCapacityChart(FormationTimeChart()));
}

TEST_F(FormationReport, WorkbookVariants)
{
  // What changes with the language, the steps the test has and the program's length.
  const std::string kScript = kPictures + R"py(wb=openpyxl.load_workbook(sys.argv[1])
ws=wb.worksheets[0]
print(wb.sheetnames[0], [ws.cell(r, c).value for r, c in ((1,1),(2,3),(2,4),(7,2),(7,4),(8,4),(33,1),(33,2))],
      ws.row_dimensions[4].height, ws.row_dimensions[5].height, len(ws['B4'].value or ''), len(Pictures(sys.argv[1])))
)py";
  FormationDesc english;
  FormationDesc noDischarge;
  // Without a discharge the capacity is a zero text and the efficiency 0.0%. Without a charge,
  // below, the efficiency cell stays empty.
  noDischarge.discharge = false;
  FormationDesc noCharge;
  noCharge.charge = false;
  FormationDesc staged;
  staged.stagedCharge = true;
  FormationDesc named;
  // With no batch text the cell D2 reads back as None; the creator's name takes the place of "***"
  // in the operator row.
  named.batch = "";
  named.creator = "operator7";
  FormationDesc none, eighteen, thirtySix;
  // Changes the listed steps, not the measured data: with 0 steps the text is empty, yet the
  // capacities and the efficiency stay, since they come from the statistics.
  none.programSteps = 0;
  eighteen.programSteps = 18;
  thirtySix.programSteps = 36;
  // The numbers at the end of `printed` are the heights of rows 4 and 5, the length of the step
  // text and the count of pictures. The three default steps take 7 + 5 + 7 = 19 characters. Later
  // steps have two-character names: for 18 steps, six with one-digit numbers add 6 x 5 and nine
  // with two digits 9 x 6, giving 103; 18 more at 6 each give 211.
  const struct {
    const char* name;
    FormationDesc desc;
    int language;
    const wchar_t* printed;
  } cases[] = {
      {"English", english, kLanguageEnglish,
       L"化成报表 [None, 'P/N', '0012', '1000.00mAh', '950.000mAh', '95.0%', 'Operator: ', '***'] "
       L"16.0 16.0 26 2"},
      {"no discharge", noDischarge, kLanguageChinese,
       L"化成报表 ['化成报表', '电池批号:', '0012', '1000.00mAh', '0.00000mAh', '0.0%', '操作员: "
       L"', '***'] 16.0 16.0 12 2"},
      {"no charge", noCharge, kLanguageChinese,
       L"化成报表 ['化成报表', '电池批号:', '0012', '0.00000mAh', '950.000mAh', None, '操作员: ', "
       L"'***'] 16.0 16.0 12 2"},
      // Both charge steps before the discharge make the first charge.
      {"charged in two steps", staged, kLanguageChinese,
       L"化成报表 ['化成报表', '电池批号:', '0012', '1000.00mAh', '950.000mAh', '95.0%', '操作员: "
       L"', '***'] 16.0 16.0 26 2"},
      {"no batch, a creator", named, kLanguageChinese,
       L"化成报表 ['化成报表', '电池批号:', None, '1000.00mAh', '950.000mAh', '95.0%', '操作员: ', "
       L"'operator7'] 16.0 16.0 19 2"},
      {"0 steps", none, kLanguageChinese,
       L"化成报表 ['化成报表', '电池批号:', '0012', '1000.00mAh', '950.000mAh', '95.0%', '操作员: "
       L"', '***'] 16.0 16.0 0 2"},
      {"18 steps", eighteen, kLanguageChinese,
       L"化成报表 ['化成报表', '电池批号:', '0012', '1000.00mAh', '950.000mAh', '95.0%', '操作员: "
       L"', '***'] 32.0 32.0 103 2"},
      {"36 steps", thirtySix, kLanguageChinese,
       L"化成报表 ['化成报表', '电池批号:', '0012', '1000.00mAh', '950.000mAh', '95.0%', '操作员: "
       L"', '***'] 48.0 48.0 211 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.desc);
    // Must live until Run has returned, because the step names are looked up in the program's
    // language; the end of the pass sets Chinese again for the next case.
    const ProgramLanguage language(c.language);
    CReportFormation writer;
    const std::string name = std::string(c.name) + ".xlsx";
    ASSERT_TRUE(Run(writer, name, kFormatWorkbook, c.language));
    EXPECT_EQ(Python(kScript, m_dir.Path() + name), Utf8(c.printed) + "\n");
  }
}

TEST_F(FormationReport, PreparedSnapshotIsWhatTheExportShows)
{
  // Taken on the window thread before the export: a later change of the test does not reach it.
  Open(FormationDesc());
  CReportFormation writer;
  writer.Prepare(*m_access);
  FormationDesc noDischarge;
  noDischarge.discharge = false;
  // Destroys the access that Prepare read and rewrites the file without a discharge. Run then
  // passes the new access, so a second reading would print 0.00000mAh and 0.0% in place of the
  // first test's values.
  Open(noDischarge);
  ASSERT_TRUE(Run(writer, "p.xlsx", kFormatWorkbook, kLanguageChinese));
  EXPECT_EQ(Python("import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                   "print(ws['D7'].value, ws['D8'].value)\n",
                   m_dir.Path() + "p.xlsx"),
            "950.000mAh 95.0%\n");
}

TEST_F(FormationReport, RefusalsFailuresAndStops)
{
  Open(FormationDesc());
  // The text format, a missing access or picture source: false and no file.
  for (int format : {int(kFormatText), 7}) {
    // 7 is a format number the writer does not know. Both passes aim at the same t.txt, whose
    // absence is checked once further down.
    CReportFormation writer;
    EXPECT_FALSE(Run(writer, "t.txt", format, kLanguageChinese));
  }
  CReportFormation noAccess;
  // Set so that the missing access is the one reason for the refusal; the writer below has an
  // access and paths but no picture source.
  noAccess.m_pPictures = &m_pictures;
  EXPECT_FALSE(noAccess.DoReport(nullptr, nullptr, nullptr));
  CReportFormation noPictures;
  noPictures.SetPaths(L"", Utf8ToWide(m_dir.Path()), L"n.xlsx");
  EXPECT_FALSE(noPictures.DoReport(m_access.get(), nullptr, nullptr));
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "t.txt"));
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "n.xlsx"));

  // A stop at the first progress step leaves no file; a chart that cannot be drawn leaves the
  // file complete but for it (both forms); the export fails.
  const std::string kCount = kPictures + R"py(ws=openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(len(Pictures(sys.argv[1])), ws['B33'].value)
)py";
  // A null `printed` means that no file may exist under the name. Otherwise the file must be there
  // although DoReport returned false, and `printed` is what the check finds in it.
  const struct {
    const char* name;
    bool stop;
    bool pictures;
    const char* printed;
  } cases[] = {{"stop.xlsx", true, true, nullptr},
               {"nopicture.xlsx", false, false, "0 ***\n"},
               {"stop.pdf", true, true, nullptr},
               {"nopicture.pdf", false, false, "0\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CReportFormation writer;
    // The 1 asks for the stop at the first progress step; it takes effect only in the cases that
    // attach the sink to the writer.
    reporttest::StoppingSink sink(writer, 1);
    if (c.stop)
      writer.m_pProgressWnd = &sink;
    // An empty picture stands for a chart that could not be drawn.
    FakePictures none{{}};
    const bool pdf = std::string(c.name).ends_with(".pdf");
    // The writer is filled in by hand because Run would put m_pictures back in place of `none`.
    writer.m_pPictures = c.pictures ? &m_pictures : &none;
    writer.SetPaths(L"", Utf8ToWide(m_dir.Path()), Utf8ToWide(c.name));
    writer.m_nFormat = pdf ? kFormatPdf : kFormatWorkbook;
    EXPECT_FALSE(writer.DoReport(m_access.get(), nullptr, nullptr));
    const std::string path = m_dir.Path() + c.name;
    if (!c.printed) {
      EXPECT_FALSE(std::filesystem::exists(path));
      continue;
    }
    // For the workbook B33 is read as well: the operator row is written after the pictures, so
    // "***" there shows that the form went on past the failed charts.
    const std::string printed =
        pdf ? std::to_string(PdfImages(path).size()) + "\n" : Python(kCount, path);
    EXPECT_EQ(printed, c.printed);
  }

  // An existing file that the user keeps: false, the file untouched.
  m_dir.Write("kept.xlsx", "kept");
  CReportFormation writer;
  EXPECT_FALSE(Run(writer, "kept.xlsx", kFormatWorkbook, kLanguageChinese));
  // Four bytes is the length of "kept", the content written above.
  EXPECT_EQ(std::filesystem::file_size(m_dir.Path() + "kept.xlsx"), 4u);
}

// The form as pdftotext reads it: the text lines (blanks collapsed, full-width forms folded),
// then from the word boxes the x of the step lines that continue the list, the drop from the last
// step line to the device line and the centre of the operator line.
const char kPdfScript[] = R"py(import re,subprocess,sys,unicodedata
path, steps, device, operator = sys.argv[1:5]
def run(*args): return unicodedata.normalize('NFKC', subprocess.run(args, capture_output=True, text=True).stdout)
for line in run('pdftotext', '-layout', path, '-').splitlines():
  if line.strip(): print(' '.join(line.split()))
pages = run('pdftotext', '-bbox', path, '-').split('<page ')[1:]
lines = {}
for word in re.finditer(r'xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)<', pages[0]):
  lines.setdefault(float(word[2]), []).append((float(word[1]), float(word[3]), word[4]))
ys = sorted(lines)
text = {y: ' '.join(w[2] for w in lines[y]) for y in ys}
first = next(k for k, y in enumerate(ys) if text[y].startswith(steps))
last = next(k for k, y in enumerate(ys) if text[y].startswith(device))
print('continued at', sorted({lines[y][0][0] for y in ys[first + 1:last]}), 'device below by', round(ys[last] - ys[last - 1], 1))
for page in pages:
  for m in re.finditer(r'xMin="([\d.]+)"[^>]*>' + re.escape(operator) + r'</word>\s*<word [^>]*xMax="([\d.]+)"', page):
    print('operator centre', (float(m[1]) + float(m[2])) / 2)
)py";

// The PDF's page count and, for each picture, its page and size: "2 pages, 1:380x380 2:380x380".
std::string PdfPagesAndImages(const std::string& path)
{
  std::istringstream info(testsupport::RunCommand("pdfinfo '" + path + "' 2>&1"));
  std::string out;
  for (std::string word; info >> word;) {
    // Reads the count straight into `out`, and the loop then goes on through the remaining words.
    // The pictures are appended afterwards, so the count stands first.
    if (word == "Pages:" && info >> out)
      out += " pages,";
  }
  for (const std::string& line : PdfImages(path)) {
    std::istringstream fields(line);
    std::string page, number, type, width, height;
    // pdfimages starts its lines with page, image number, type, width and height; the columns
    // after these are left unread.
    fields >> page >> number >> type >> width >> height;
    out += " " + page + ":" + width + "x" + height;
  }
  return out;
}

TEST_F(FormationReport, PdfFormFieldsStepLinesChartsAndOperator)
{
  FormationDesc steps36;
  steps36.programSteps = 36;
  // The labels are given in the folded form, with a plain colon, because the script compares them
  // with NFKC text. `continued` is the script's closing output: the list of x positions is empty
  // when the steps fit on one line, and 125.0 is where the English list of 36 steps goes on. The
  // operator's centre of 297.5 is half of 595, the width of an A4 page in points.
  const struct {
    const char* name;
    FormationDesc desc;
    int language;
    const char* stepsLabel;
    const char* deviceLabel;
    const char* operatorLabel;
    const char* pages;
    std::vector<const wchar_t*> lines;
    const char* continued;
  } cases[] = {
      {"zh.pdf",
       FormationDesc(),
       kLanguageChinese,
       "化成工步:",
       "化成设备编号:",
       "操作员:",
       "2 pages, 1:380x380 2:380x380",
       {L"化成报表", L"电池编号: 电池批号:0012",
        L"化成开始时间:2021-09-16 08:00:00.000 化成结束时间:2021-09-16 10:02:00.000",
        L"化成工步:1.恒流充电 2.搁置 3.恒流放电", L"化成设备编号:#00001234 通道号:#00001234_01_03",
        L"首次充电容量:1000.00mAh 首次放电容量:950.000mAh", L"交流内阻:0.0 充放电效率:95.0%",
        L"时间-电压-电流曲线 容量-电压曲线", L"操作员: ***"},
       "continued at [] device below by 20.0\noperator centre 297.5\n"},
      {"en.pdf",
       steps36,
       kLanguageEnglish,
       "Formation Step:",
       "Formation Device",
       "Operator:",
       "3 pages, 2:380x380 3:380x380",
       {L"Battery Barcode: P/N0012",
        L"Formation Device Number:#00001234 DevID_UnitID_ChlID:#00001234_01_03",
        L"First Charging Capacity:1000.00mAh First DCharging Capacity:950.000mAh",
        L"AC Internal Resistance:0.0 Chg/DChg Efficiency:95.0%",
        L"Time-Volt-Cur Curve Cap-Volt Curve", L"Operator: ***"},
       "continued at [125.0] device below by 20.0\noperator centre 297.5\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.desc);
    const ProgramLanguage shown(c.language);
    CReportFormation writer;
    ASSERT_TRUE(Run(writer, c.name, kFormatPdf, c.language));
    const std::string path = m_dir.Path() + c.name;
    EXPECT_EQ(PdfPagesAndImages(path), c.pages);
    const std::string script = m_dir.Write("pdf.py", kPdfScript);
    const std::string out =
        testsupport::RunCommand("/usr/bin/python3 " + script + " '" + path + "' '" + c.stepsLabel +
                                "' '" + c.deviceLabel + "' '" + c.operatorLabel + "' 2>&1");
    // The line break in the search text ties each expected text to the end of an output line, so
    // nothing may follow the last value; the order of the lines is not checked.
    for (const wchar_t* line : c.lines)
      EXPECT_NE(out.find(Utf8(line) + "\n"), std::string::npos) << Utf8(line) << "\n" << out;
    // The positions are printed after the text lines, so they have to close the output.
    EXPECT_TRUE(out.ends_with(c.continued)) << out;
    // No title line in English.
    EXPECT_EQ(out.find(Utf8(L"化成报表")) != std::string::npos, c.language == kLanguageChinese);
  }
}

// A long step program (255 steps of the longest name) fills more than the first page: the step
// lines go on on a new framed page, followed by the fields and the charts, none below a page's
// bottom margin (pdftotext reads only what lies on the page).
TEST_F(FormationReport, PdfStepListLongerThanAPageGoesOnOnTheNextPage)
{
  FormationDesc d;
  d.programSteps = 255;
  // Applies to the steps after the fixture's first ones; the longer name makes the list outgrow
  // the page.
  d.laterType = 15;  // 闭环恒流恒压充电
  Open(d);
  const ProgramLanguage chinese(kLanguageChinese);
  CReportFormation writer;
  ASSERT_TRUE(Run(writer, "long.pdf", kFormatPdf, kLanguageChinese));
  const std::string path = m_dir.Path() + "long.pdf";
  const std::string script = m_dir.Write("long.py", R"py(import subprocess,sys,unicodedata
t = subprocess.run(['pdftotext', '-layout', sys.argv[1], '-'], capture_output=True, text=True).stdout
for page, text in enumerate(unicodedata.normalize('NFKC', t).split('\f')):
  words = text.split()
  found = [w for w in ('化成工步:1.恒流充电', '126.闭环恒流恒压充电', '127.闭环恒流恒压充电',
                       '255.闭环恒流恒压充电',
                       '化成设备编号:#00001234', '充放电效率:95.0%', '容量-电压曲线', '操作员:') if w in words]
  if found: print(page + 1, ' '.join(found))
)py");
  // 126 and 127 are the steps on either side of the page break. The script names a word on every
  // page that has it, so the exact match also proves that no step or field appears twice on
  // different pages. Page 3 holds none of the words and prints no line.
  EXPECT_EQ(testsupport::RunCommand("/usr/bin/python3 " + script + " '" + path + "' 2>&1"),
            Utf8(L"1 化成工步:1.恒流充电 126.闭环恒流恒压充电\n"
                 L"2 127.闭环恒流恒压充电 255.闭环恒流恒压充电 化成设备编号:#00001234 "
                 L"充放电效率:95.0% 容量-电压曲线\n"
                 L"4 操作员:\n"));
  // The chart titles still fit on page 2, but the pictures do not: they take pages 3 and 4, and
  // the operator line follows the second one on page 4.
  EXPECT_EQ(PdfPagesAndImages(path), "4 pages, 3:380x380 4:380x380");
}

}  // namespace formationtest
