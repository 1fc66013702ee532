// The DCIR report workbooks as a standard reader (openpyxl, with the package's drawing part read
// as XML) sees them: the default layout in a new book, the DCIR-P power column, a template whose
// headers and looks stay, places at sheet or row 0, the overwrite question, an unwritable folder,
// the settings dialog's report, and the positions and column letters of the settings dialogs.
#include "program/dcir/dcir_report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "language/multi_lang.h"
#include "platform/base/codepage.h"
#include "program/dcir/dcir_rows.h"
#include "program/dcir/dcir_test_fixture.h"
#include "tests/support/run_command.h"
#include "tests/support/small_tmpfs.h"
#include "toolkit/workbook/excel.h"
#include "toolkit/workbook/workbook_test_support.h"

namespace dcir_report_test {

using dcir::DcirRow;
using dcir::ReportPlace;
using dcir::ReportStatus;

// Answers the overwrite question with a fixed answer and counts the questions.
class FixedAnswer : public NS_ZEQ::IExcelPrompt {
public:
  explicit FixedAnswer(bool yes) : m_yes(yes) {}
  bool AskYesNo(const std::wstring& text, const std::wstring&) override
  {
    asked.push_back(text);
    return m_yes;
  }
  void ShowError(const std::wstring&, const std::wstring&) override {}
  std::vector<std::wstring> asked;

private:
  bool m_yes;
};

DcirRow ReportRow(int32_t record, double volts, double mA, bool second = false, double mOhm = 0)
{
  DcirRow row;
  row.recordId = record;
  row.stepType = dcir::kPulseStepType;
  row.voltage = volts;
  row.current = mA;
  row.isSecond = second;
  row.resistance = mOhm;
  row.power = std::abs(volts * mA) / 1000.0;
  return row;
}

// The three pairs of the pulse file: rest to discharge (10 mΩ), rest to charge and charge to
// rest (12 mΩ each).
std::vector<DcirRow> PulsePairs()
{
  using namespace testsupport;
  return {ReportRow(3, kPulseRestVolts, 0),
          ReportRow(4, kPulseDischargeVolts, -kPulseCurrentMa, true, 10.0),
          ReportRow(9, kPulseRestVolts, 0),
          ReportRow(10, kPulseChargeVolts, kPulseCurrentMa, true, 12.0),
          ReportRow(12, kPulseChargeVolts, kPulseCurrentMa),
          ReportRow(13, kPulseRestVolts, 0, true, 12.0)};
}

dcir::DcirUnits VoltsAndMilliohms()
{
  dcir::DcirUnits units;  // V, mA, mΩ
  return units;
}

class DcirReport : public ::testing::Test {
protected:
  void SetUp() override
  {
    m_lang = MultiLang::MultiLangMng::Instance().GetCurLangType();
    MultiLang::MultiLangMng::Instance().SetCurLangType(0);
    ASSERT_TRUE(m_file.opened);
  }
  void TearDown() override { MultiLang::MultiLangMng::Instance().SetCurLangType(m_lang); }

  dcir::DcirReportRequest Request(size_t items, const std::string& output)
  {
    dcir::DcirReportRequest r;
    r.rows = &m_rows;
    r.units = VoltsAndMilliohms();
    r.places = dcir::ParseReportPlaces(
        L"2-2-1,2-2-2,2-2-3,2-2-4,2-2-5,2-2-6,2-2-7,2-2-9,1-2-1,2-2-8", items);
    r.outputPath = platform::Utf8ToWide(Path(output));
    r.channelBlock = dcir::ChannelBlockText(m_file.cache.GetPath(), *m_file.info);
    r.picturePng = m_png;
    return r;
  }
  std::string Path(const std::string& name) const { return m_file.dir.Path() + name; }

  // Runs the script with `wb` the opened book and `zf` its package; prints what it prints.
  std::string Python(const std::string& book, const std::string& script) const
  {
    const std::string path =
        m_file.dir.Write("check.py", "import openpyxl,re,sys,zipfile\n"
                                     "wb=openpyxl.load_workbook(sys.argv[1])\n"
                                     "zf=zipfile.ZipFile(sys.argv[1])\n" +
                                         script);
    return testsupport::RunCommand("/usr/bin/python3 " + path + " " + Path(book) + " 2>&1");
  }

  dcirtest::OpenedPulseFile m_file;
  std::vector<DcirRow> m_rows = PulsePairs();
  const std::vector<uint8_t> m_png = workbooktest::MakePng(30, 20);
  MultiLang::LangType m_lang = 0;
};

// What every report check prints of the drawing: the picture's anchor cell and size in pixels.
const char kAnchorScript[] =
    "for n in sorted(zf.namelist()):\n"
    "  if re.match(r'xl/drawings/drawing\\d+\\.xml$',n):\n"
    "    x=zf.read(n).decode()\n"
    "    f=re.search(r'<xdr:from><xdr:col>(\\d+)</xdr:col>.*?<xdr:row>(\\d+)</xdr:row>',x,re.S)\n"
    "    e=re.search(r'<a:ext cx=\"(\\d+)\" cy=\"(\\d+)\"',x)\n"
    "    print('picture',n,f.group(1),f.group(2),int(e.group(1))//9525,int(e.group(2))//9525)\n";

TEST_F(DcirReport, DefaultPlacesInANewBook)
{
  FixedAnswer yes(true);
  const dcir::ReportResult result = dcir::WriteDcirReport(Request(9, "dcir.xlsx"), &yes);
  ASSERT_EQ(result.status, ReportStatus::kOk);
  EXPECT_FALSE(result.cut);
  EXPECT_TRUE(yes.asked.empty());
  const std::string dump = Python(
      "dcir.xlsx",
      "print(wb.sheetnames)\n"
      "r=wb['remark']\n"
      "print([r[c].value for c in ('A1','A2','A3','A4','A5','A6')])\n"
      "print(repr(r['B3'].value), r['B3'].number_format)\n"
      "print(r['B2'].value)\n"
      "s=wb['sheet2']\n"
      "print([c.value for c in s[1]])\n"
      "for row in s.iter_rows(min_row=2, max_row=5, max_col=8, values_only=True): print(row)\n"
      "print(s['G2'].fill.fgColor.rgb, s.column_dimensions['G'].fill.fgColor.rgb, s['G3'].border.left.style,\n"
      "      s['G3'].border.left.color.rgb, s['F2'].fill.fill_type)\n" +
          std::string(kAnchorScript));
  EXPECT_EQ(dump.substr(0, dump.find('\n')), "['remark', 'sheet2']");
  EXPECT_NE(dump.find(reinterpret_cast<const char*>(
                u8"['通道信息', '文件:', '通道:', '启动时间:', '电压量程:', '电流量程:']\n")),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("'258-3-4' @\n" + platform::WideToUtf8(m_file.cache.GetPath()) + "\n"),
            std::string::npos)
      << dump;
  const char8_t* const expected[] = {
      u8"['工步序号1', '工步序号2', 'V1(V)', 'V2(V)', 'I1(mA)', 'I2(mA)', 'DCIR(mΩ)', None, "
      u8"'图形']",
      u8"('1 脉冲工步', '1 脉冲工步', 3.7, 3.65, 0, -5000, 10, None)",
      u8"('1 脉冲工步', '1 脉冲工步', 3.7, 3.76, 0, 5000, 12, None)",
      u8"('1 脉冲工步', '1 脉冲工步', 3.76, 3.7, 5000, 0, 12, None)",
      u8"(None, None, None, None, None, None, None, None)",
      u8"FFDCE8FF FFDCE8FF thin FFC0C0C0 None",
      u8"picture xl/drawings/drawing1.xml 8 1 30 20"};
  for (const char8_t* line : expected)
    EXPECT_NE(dump.find(reinterpret_cast<const char*>(line) + std::string("\n")),
              std::string::npos)
        << reinterpret_cast<const char*>(line) << "\n" << dump;
}

// A test file and a workbook in a folder whose name code page 936 cannot hold: the workbook is
// written there and its file cell holds the file's whole path.
TEST_F(DcirReport, APathOutsideCodePage936StaysWholeInTheFileCell)
{
  const std::string folder = reinterpret_cast<const char*>(u8"Größe 시험😀");
  std::filesystem::create_directory(Path(folder));
  const std::wstring data = platform::FsPathToWide(Path(folder + "/Zelle ö.qdr"));
  dcir::DcirReportRequest r = Request(9, folder + "/dcir.xlsx");
  r.channelBlock = dcir::ChannelBlockText(data, *m_file.info);
  FixedAnswer yes(true);
  ASSERT_EQ(dcir::WriteDcirReport(r, &yes).status, ReportStatus::kOk);
  EXPECT_EQ(Python("'" + folder + "/dcir.xlsx'", "print(wb['remark']['B2'].value)\n"),
            platform::WideToUtf8(data) + "\n");
}

TEST_F(DcirReport, PowerColumnAndTemplateWhoseHeadersAndLooksStay)
{
  // A pair without a current change: its resistance is written as 10000000.
  m_rows.push_back(ReportRow(14, testsupport::kPulseRestVolts, 0));
  m_rows.push_back(ReportRow(15, testsupport::kPulseRestVolts, 0, true, dcir::kNoResistance));
  FixedAnswer yes(true);
  ASSERT_EQ(dcir::WriteDcirReport(Request(10, "new.xlsx"), &yes).status, ReportStatus::kOk);
  EXPECT_EQ(Python("new.xlsx",
                   "s=wb['sheet2']\n"
                   "print([s.cell(r,8).value for r in range(1,7)], [s.cell(r,7).value for r in (5,6)])\n"),
            "['P(W)', 18.25, 18.8, 0, 0, None] [10000000, None]\n");

  // The template: headers in row 1 of its second sheet, one of them bold on a yellow fill.
  const std::string made = Python(
      "new.xlsx",
      "from openpyxl.styles import Font, PatternFill\n"
      "t=openpyxl.Workbook(); a=t.active; a.title='info'; a['A1']='Channel'\n"
      "d=t.create_sheet('data'); d['A1']='Step'; d['C1']='Start V'\n"
      "d['C1'].font=Font(bold=True); d['C1'].fill=PatternFill('solid', fgColor='FFFFFF00')\n"
      "d['G1']='R'; d['G2']='old'\n"
      "t.save(sys.argv[1].replace('new.xlsx','template.xlsx'))\n");
  ASSERT_EQ(made, "");
  ASSERT_TRUE(dcir::IsWorkbookFile(platform::Utf8ToWide(Path("template.xlsx"))));
  dcir::DcirReportRequest r = Request(10, "filled.xlsx");
  r.templatePath = platform::Utf8ToWide(Path("template.xlsx"));
  ASSERT_EQ(dcir::WriteDcirReport(r, &yes).status, ReportStatus::kOk);
  EXPECT_EQ(Python("filled.xlsx",
                   "print(wb.sheetnames)\n"
                   "i=wb['info']; d=wb['data']\n"
                   "print(i['A1'].value, i['A2'].value)\n"
                   "print([c.value for c in d[1]])\n"
                   "print(d['C1'].font.b, d['C1'].fill.fgColor.rgb, d['G2'].fill.fill_type)\n"
                   "print([d.cell(r,7).value for r in range(2,7)], d['H2'].value)\n"),
            reinterpret_cast<const char*>(u8"['info', 'data']\n"
                                          u8"Channel 文件:\n"
                                          u8"['Step', None, 'Start V', None, None, None, 'R', None]\n"
                                          u8"True FFFFFF00 None\n"
                                          u8"[10, 12, 12, 10000000, None] 18.25\n"));
  // A template that is no workbook fails before anything is written.
  r.templatePath = platform::Utf8ToWide(m_file.dir.Write("fake.xlsx", "not a workbook"));
  r.outputPath = platform::Utf8ToWide(Path("none.xlsx"));
  EXPECT_EQ(dcir::WriteDcirReport(r, &yes).status, ReportStatus::kTemplateUnreadable);
  EXPECT_FALSE(std::filesystem::exists(Path("none.xlsx")));
}

TEST_F(DcirReport, PlacesAtSheetOrRowZeroTheOverwriteQuestionAndFailedSaves)
{
  // Item 0 at sheet 0, row 0 lands in A1 of the first sheet without a header; the resistance
  // item one row above the sheet's end keeps two of its three pairs.
  dcir::DcirReportRequest r = Request(9, "places.xlsx");
  r.places = dcir::ParseReportPlaces(
      L"0-0-1,2-2-2,2-2-3,2-2-4,2-2-5,2-2-6,1-1048575-7,2-2-9,2-10-12", 9);
  EXPECT_EQ(r.places[0], (ReportPlace{1, 1, 1}));
  FixedAnswer yes(true), no(false);
  const dcir::ReportResult first = dcir::WriteDcirReport(r, &no);
  ASSERT_EQ(first.status, ReportStatus::kOk);
  EXPECT_TRUE(first.cut);
  EXPECT_TRUE(no.asked.empty());
  const char8_t* expected = u8"1 脉冲工步 1 脉冲工步 DCIR(mΩ) 10 12\n";
  const char* script = "m=wb['remark']\n"
                       "print(m['A1'].value, m['A2'].value, m['G1048574'].value,\n"
                       "      m['G1048575'].value, m['G1048576'].value)\n";
  EXPECT_EQ(Python("places.xlsx", script), reinterpret_cast<const char*>(expected));

  // An existing output is replaced only after a Yes; without a prompt it stays.
  const auto written = std::filesystem::last_write_time(Path("places.xlsx"));
  r.places[0] = {1, 3, 1};
  EXPECT_EQ(dcir::WriteDcirReport(r, &no).status, ReportStatus::kDeclined);
  EXPECT_EQ(dcir::WriteDcirReport(r, nullptr).status, ReportStatus::kDeclined);
  EXPECT_EQ(std::filesystem::last_write_time(Path("places.xlsx")), written);
  EXPECT_EQ(no.asked, std::vector<std::wstring>{L"文件已存在，是否覆盖原文件?"});
  EXPECT_EQ(dcir::WriteDcirReport(r, &yes).status, ReportStatus::kOk);
  EXPECT_EQ(Python("places.xlsx", "m=wb['remark']\nprint(m['A1'].value, m['A2'].value, m['A3'].value)\n"),
            reinterpret_cast<const char*>(u8"None 工步序号1 1 脉冲工步\n"));

  // A missing folder or no output at all: nothing written, and no file left behind.
  for (const std::wstring& output :
       {platform::Utf8ToWide(Path("missing/places.xlsx")), std::wstring()}) {
    r.outputPath = output;
    EXPECT_EQ(dcir::WriteDcirReport(r, &yes).status, ReportStatus::kSaveFailed);
  }
  EXPECT_FALSE(std::filesystem::exists(Path("missing")));
}

// A folder that runs full or is read-only: the report is not written, the file there stays as it
// was, and the result carries the system's reason, for the message to name.
TEST_F(DcirReport, AFullOrReadOnlyFolderKeepsTheOldFileAndGivesTheReason)
{
  using testsupport::RefusingFolder;
  const struct {
    const char* name;
    RefusingFolder kind;
    int error;
  } cases[] = {{"full", RefusingFolder::kFull, ENOSPC},
               {"read-only", RefusingFolder::kReadOnly, EROFS}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string mount = Path(c.name);
    std::filesystem::create_directories(mount);
    const auto writeOld = [&] { std::ofstream(mount + "/r.xlsx") << "old"; };
    const int code = testsupport::RunWithRefusingFolder(mount, c.kind, writeOld, [&] {
      FixedAnswer yes(true);
      const dcir::ReportResult result =
          dcir::WriteDcirReport(Request(9, std::string(c.name) + "/r.xlsx"), &yes);
      EXPECT_EQ(result.status, ReportStatus::kSaveFailed);
      EXPECT_EQ(result.error, c.error) << std::strerror(result.error);
      std::ifstream in(mount + "/r.xlsx");
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
      return ::testing::Test::HasFailure() ? 1 : 0;
    });
    EXPECT_EQ(code, 0);
  }
}

TEST_F(DcirReport, SettingsDialogReportInFixedUnits)
{
  m_rows.push_back(ReportRow(14, testsupport::kPulseRestVolts, 0));
  m_rows.push_back(ReportRow(15, testsupport::kPulseRestVolts, 0, true, dcir::kNoResistance));
  dcir::DcirReportRequest r = Request(9, "settings.xlsx");
  r.form = dcir::ReportForm::kSettings;
  r.units.voltageText = L"(V)";  // the settings report shows mV whatever the list shows
  FixedAnswer yes(true);
  ASSERT_EQ(dcir::WriteDcirReport(r, &yes).status, ReportStatus::kOk);
  EXPECT_EQ(Python("settings.xlsx",
                   "print(wb.sheetnames)\n"
                   "s=wb['sheet2']\n"
                   "for row in s.iter_rows(min_row=1, max_row=3, max_col=9, values_only=True): print(row)\n"
                   "print(s['G5'].value, wb['Sheet1']['A2'].value, len(zf.namelist()) > 0,\n"
                   "      any(n.startswith('xl/drawings/') for n in zf.namelist()))\n"),
            reinterpret_cast<const char*>(
                u8"['Sheet1', 'sheet2']\n"
                u8"('工步序号1', '工步序号2', 'V1(mV)', 'V2(mV)', 'I1(mA)', 'I2(mA)', 'DCIR(mΩ)', "
                u8"None, '图形')\n"
                u8"('脉冲工步', '脉冲工步', 3700, 3650, 0, -5000, 10, None, '图形')\n"
                u8"('脉冲工步', '脉冲工步', 3700, 3760, 0, 5000, 12, None, '图形')\n"
                u8"10000000 通道信息 True False\n"));
}

TEST(DcirReportLayout, ColumnLettersRowsAndStoredPlaces)
{
  const struct {
    const wchar_t* letters;
    int32_t col;
  } columns[] = {{L"A", 1},  {L"Z", 26}, {L"AA", 27}, {L"AB", 28}, {L"IV", 256},
                 {L"IW", 0}, {L"JA", 0}, {L"a", 0},   {L"", 0},    {L"ABC", 0}};
  for (const auto& c : columns) {
    EXPECT_EQ(dcir::ColumnOfLetters(c.letters), c.col) << c.letters;
    if (c.col > 0) {
      EXPECT_EQ(dcir::LettersOfColumn(c.col), c.letters);
    }
  }
  const struct {
    const wchar_t* text;
    int32_t row;
  } rows[] = {{L"1", 1}, {L"65536", 65536}, {L"65537", 0}, {L"0", 0}, {L"12a", 0}, {L"", 0}};
  for (const auto& r : rows)
    EXPECT_EQ(dcir::RowOfText(r.text), r.row) << r.text;

  // Stored numbers are taken inside the sheet's limits; the dialogs show what they offer.
  const auto places =
      dcir::ParseReportPlaces(L"0-0-12,99999999999-2000000-20000,3-50-26", 3);
  EXPECT_EQ(places, (std::vector<ReportPlace>{{1, 1, 12}, {255, 1048576, 16384}, {3, 50, 26}}));
  EXPECT_EQ(dcir::ReportPlacesText(places), L"1-1-12,255-1048576-16384,3-50-26");
  EXPECT_EQ(dcir::DialogPlace(places[0]), (ReportPlace{1, 1, 12}));
  EXPECT_EQ(dcir::DialogPlace(places[1]), (ReportPlace{1, 1, 1}));
  // Rows and columns the dialogs take when typed are shown as they are.
  EXPECT_EQ(dcir::DialogPlace({5, 51, 27}), (ReportPlace{5, 51, 27}));
  EXPECT_EQ(dcir::DialogPlace({2, 65536, 256}), (ReportPlace{2, 65536, 256}));
  EXPECT_EQ(dcir::DialogPlace({6, 65537, 257}), (ReportPlace{1, 1, 1}));
}

TEST(DcirReportLayout, OutputNamesAndSettingsChecks)
{
  EXPECT_EQ(dcir::ReportFolder(L"/data/out//"), L"/data/out/");
  EXPECT_EQ(dcir::ReportFolder(L"/data/out\\"), L"/data/out/");
  EXPECT_EQ(dcir::ReportFolder(L""), L"");
  EXPECT_EQ(dcir::ReportFileName(L"/data/t.1/cell.qdr"), L"cell.xlsx");
  EXPECT_EQ(dcir::ReportFileName(L"/data/t.1/cell"), L"cell.xlsx");
  EXPECT_EQ(dcir::ReportOutputPath(L"/out", L"/data/cell.qdr"), L"/out/cell.xlsx");
  EXPECT_EQ(dcir::ReportOutputPath(L"", L"/data/cell.qdr"), L"");
  // A typed file name is the output itself; a folder (existing, or ending in a separator, or
  // without the extension) takes the data file's name.
  testsupport::TempDir places("dcir_places");
  const std::wstring root = platform::Utf8ToWide(places.Path());
  std::filesystem::create_directories(places.Path() + "out.xlsx");
  const std::string kept = places.Write("kept", "x");
  const struct {
    std::wstring place;
    std::wstring output;
  } cases[] = {
      {root + L"r.xlsx", root + L"r.xlsx"},
      {root + L"R.XLSX", root + L"R.XLSX"},
      {root + L"new.xlsx/", root + L"new.xlsx/cell.xlsx"},
      {root + L"out.xlsx", root + L"out.xlsx/cell.xlsx"},  // an existing folder
      {platform::Utf8ToWide(kept), platform::Utf8ToWide(kept)},  // an existing file
      {root + L"sub", root + L"sub/cell.xlsx"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dcir::ReportOutputPath(c.place, L"/data/cell.qdr"), c.output)
        << platform::WideToUtf8(c.place);
  // A failed save into a place that is no folder says what the path must be.
  EXPECT_EQ(dcir::ReportFailedText(0, root + L"r.xlsx"), L"生成报表文件失败");
  EXPECT_NE(dcir::ReportFailedText(0, root + L"none/r.xlsx").find(L"报表路径须为已有的文件夹"),
            std::wstring::npos);
  EXPECT_EQ(dcir::ReportFailedText(1, L""),
            L"Generate file unsuccessfully!\r\nReport path is empty!");
  EXPECT_EQ(dcir::WithoutExtension(L"/data/t.1/cell"), L"/data/t.1/cell");

  testsupport::TempDir dir("dcir_checks");
  const std::wstring notBook = platform::Utf8ToWide(dir.Write("a.xlsx", "PK"));
  EXPECT_EQ(dcir::CheckReportSettings(L"", L""), dcir::ReportSettingsError::kEmptyReportPath);
  EXPECT_EQ(dcir::CheckReportSettings(L"", L"/out"), dcir::ReportSettingsError::kNone);
  EXPECT_EQ(dcir::CheckReportSettings(platform::Utf8ToWide(dir.Path() + "none.xlsx"), L"/out"),
            dcir::ReportSettingsError::kTemplateMissing);
  EXPECT_EQ(dcir::CheckReportSettings(notBook, L"/out"),
            dcir::ReportSettingsError::kTemplateNotWorkbook);
}

}  // namespace dcir_report_test
