#include "program/reportview/dlg_report.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/qt/modal.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/data/data_cache.h"
#include "program/data/data_chl_info.h"
#include "program/curveview/chart_picture_renderer.h"
#include "program/curveview/graph_set_dlg.h"
#include "program/data/data_statistics.h"
#include "program/grid/grid_data_access.h"
#include "program/reports/report_test_fixture.h"
#include "program/reports/report_visual_walk.h"
#include "program/reportview/dlg_report_custom.h"
#include "program/settings/ketrin_parameter.h"
#include "program/settings/unit_scheme.h"
#include "tests/support/procedural_test_file.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "toolkit/xml_profile.h"

namespace {

namespace ui = platform::uitest;
using reportview::CDlgReport;
using reportview::CDlgReportTips;

constexpr unsigned kProbeMessage = 0x7F01;

// Ends the test process with a message when the guarded step has not come back after a minute: a
// deadlock would otherwise hang the whole run.
class HangGuard {
public:
  explicit HangGuard(const char* step)
      : m_watch([this, step] {
          std::unique_lock lock(m_mutex);
          if (!m_done.wait_for(lock, std::chrono::minutes(1), [this] { return m_returned; })) {
            std::fprintf(stderr, "hung: %s\n", step);
            std::abort();
          }
        })
  {
  }
  ~HangGuard()
  {
    {
      std::lock_guard lock(m_mutex);
      m_returned = true;
    }
    m_done.notify_all();
    m_watch.join();
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_done;
  bool m_returned = false;
  std::thread m_watch;
};

std::string ProfileWith(const std::string& exportKeys)
{
  return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<params><KetrinParameter>"
         "<Report><CustomReport><ReportProperty><bReportAux value=\"0\" /><bReportCurve value=\"0\" />"
         "</ReportProperty></CustomReport></Report><Export>" +
         exportKeys + "</Export></KetrinParameter></params>\n";
}

// An opened test (the report fixture, or any file) with the objects the dialog borrows.
struct OpenedTest {
  explicit OpenedTest(const std::string& path)
  {
    // The statistics over the opened file, as a test window makes them: they take the file's
    // value scale when they are made.
    opened = cache.Open(platform::Utf8ToWide(path));
    statistics = std::make_unique<CDataStatistics>(&cache);
    opened = opened && statistics->Create() == 1;
    access = std::make_unique<CGridDataAccess>(&cache, statistics.get(), &context);
    info.Initialize();
    // The numbers of the default name: device 12, unit 1, channel 3, test 4567.
    auto& device = const_cast<VYK90::st_DeviceInfo&>(info.Device());
    device.DevID = 12;
    device.UnitID = 1;
    device.ChlID = 3;
    const_cast<VYK90::TestInfo&>(info.Test()).test_id = 4567;
  }
  CDataCache cache;
  std::unique_ptr<CDataStatistics> statistics;
  GridContext context;
  std::unique_ptr<CGridDataAccess> access;
  CDataChlInfo info{&cache};
  bool opened = false;
};

class ReportDlg : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ui::EnsureApplication(); }
  void SetUp() override
  {
    ASSERT_TRUE(reporttest::WriteReportFixture(m_dir.Path() + "/cell.qdr", 0));
    m_previous = platform::SetModalResponder([this](const platform::ModalRequest& request) {
      platform::ModalAnswer answer;
      if (request.kind == platform::ModalKind::kMessageBox) {
        m_boxes.push_back(request.text);
        if (m_boxesShowing > 0)
          m_overBoxes.push_back(request.text);
        ++m_boxesShowing;
        if (m_whileBoxShows)
          m_whileBoxShows(request.text);
        --m_boxesShowing;
        answer.code = (request.style & 0xF) == platform::kMbYesNo ? m_yesNoAnswer : m_boxAnswer;
      }
      return answer;
    });
  }
  void TearDown() override { platform::SetModalResponder(m_previous); }

  // Opens the dialog over a test with a profile holding these export keys.
  std::unique_ptr<CDlgReport> Open(int language, const std::string& exportKeys,
                                   const std::string& file = {})
  {
    m_test = std::make_unique<OpenedTest>(file.empty() ? m_dir.Path() + "/cell.qdr" : file);
    EXPECT_TRUE(m_test->opened);
    m_profile = std::make_unique<NS_ZEQ::CXmlProfile>();
    EXPECT_TRUE(m_profile->Open(
        platform::Utf8ToWide(m_dir.Write("param.xml", ProfileWith(exportKeys)))));
    m_param = std::make_unique<CKetrinParameter>(m_profile.get(), &m_units);
    m_param->SetExportPath(platform::Utf8ToWide(m_dir.Path() + "/out"));
    reportview::ReportDialogContext context;
    context.access = m_test->access.get();
    context.channelInfo = &m_test->info;
    context.profile = m_profile.get();
    context.param = m_param.get();
    context.homeFolder = platform::Utf8ToWide(m_dir.Path());
    context.dataLength = [this] { return m_dataLength; };
    context.runDataFilter = [this] { ++m_filters; };
    context.language = language;
    context.shownColumns = m_shownColumns;
    // As the shell gives them: pictures drawn off-screen over the test, the grid's snapshot.
    context.writerServices.makePictures = [this]() -> std::unique_ptr<reports::IChartPictureSource> {
      return std::make_unique<CChartPictureRenderer>(ChartPictureSetupOf(
          &m_test->cache, m_test->statistics.get(), nullptr, platform::FromQFont(QApplication::font())));
    };
    context.writerServices.visualSnapshot = [this] {
      return reports::TakeVisualSnapshot(*m_test->access, reports::AllColumnsOf(*m_test->access));
    };
    auto dlg = std::make_unique<CDlgReport>(std::move(context));
    dlg->ShowModeless();
    ui::ShowWidget(*dlg, dlg->width(), dlg->height());
    return dlg;
  }
  int StoredInt(const wchar_t* key, int missing)
  {
    return m_profile->GetInt(L"KetrinParameter\\Export", key, missing);
  }
  // Clicks the button of the size warning once it shows.
  void AnswerTips(unsigned button, int language)
  {
    QTimer::singleShot(0, [button, language] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* tips = dynamic_cast<CDlgReportTips*>(w); tips && tips->isVisible()) {
          EXPECT_EQ(tips->Button(CDlgReportTips::kIdFilter)->text().toStdWString(),
                    language ? L"Go Filter" : L"过滤数据");
          ui::SaveScreenshot(ui::Grab(*tips),
                             language ? "report_size_warning_en" : "report_size_warning_zh");
          tips->Button(button)->click();
        }
    });
  }
  std::string OutPath(const std::string& name) const { return m_dir.Path() + "/out/" + name; }
  // Starts a general text export named `name` past the size warning; with `fileAppears`, a file
  // of that name holding "kept" appears after the checks, while the warning shows, so that the
  // export thread asks "overwrite?".
  std::unique_ptr<CDlgReport> StartTextExport(const std::string& name, bool fileAppears)
  {
    m_dataLength = 209'715'200;
    auto dlg = Open(0, "<ExportKind value=\"1\" />");
    dlg->Radio(CDlgReport::kIdText)->click();
    dlg->NameEdit()->setText(QString::fromStdString(name));
    if (fileAppears) {
      QTimer::singleShot(0, [this, name] {
        std::filesystem::create_directories(m_dir.Path() + "/out");
        std::ofstream(OutPath(name + ".txt")) << "kept";
      });
    }
    AnswerTips(CDlgReportTips::kIdContinue, 0);
    m_boxes.clear();
    dlg->ExportButton()->click();
    return dlg;
  }
  std::string FirstLine(const std::string& name) const
  {
    std::ifstream in(OutPath(name + ".txt"));
    std::string line;
    std::getline(in, line);
    return line;
  }

  testsupport::TempDir m_dir{"report_dlg"};
  std::unique_ptr<OpenedTest> m_test;
  std::unique_ptr<NS_ZEQ::CXmlProfile> m_profile;
  CUnitScheme m_units;
  std::unique_ptr<CKetrinParameter> m_param;
  platform::ModalResponder m_previous;
  std::vector<std::wstring> m_boxes;
  int m_boxAnswer = platform::kIdOk;
  int m_yesNoAnswer = platform::kIdNo;
  std::function<void(const std::wstring&)> m_whileBoxShows;  // runs as a box would show
  int m_boxesShowing = 0;
  std::vector<std::wstring> m_overBoxes;  // boxes that showed over another box
  uint64_t m_dataLength = 0;
  int m_filters = 0;
  std::function<std::vector<uint8_t>(int)> m_shownColumns;  // the grid's; empty: all shown
};

// Start-up by the stored kind and format, in both languages.
TEST_F(ReportDlg, OpensWithTheStoredKindAndFormat)
{
  struct Case {
    std::string keys;
    unsigned checkedKind;
    bool pdf;
  };
  const Case cases[] = {
      {"", CDlgReport::kIdLayered, false},
      {"<ExportKind value=\"7\" />", CDlgReport::kIdLayered, false},
      {"<ExportKind />", CDlgReport::kIdCustom, false},
      {"<ExportKind value=\"2\" />", CDlgReport::kIdLayered, false},
      {"<ExportKind value=\"0\" />", CDlgReport::kIdCustom, false},
      {"<ExportKind value=\"2\" /><ExportFmt value=\"1\" />", CDlgReport::kIdLayered, true},
  };
  for (int language : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.keys + " language " + std::to_string(language));
      auto dlg = Open(language, c.keys);
      EXPECT_EQ(dlg->NameEdit()->text().toStdWString(), L"12-103-4567");
      EXPECT_EQ(dlg->FolderEdit()->text().toStdString(), m_dir.Path() + "/out");
      EXPECT_TRUE(dlg->Radio(c.checkedKind)->isChecked());
      EXPECT_EQ(dlg->CustomPanel()->isVisible(), c.checkedKind == CDlgReport::kIdCustom);
      EXPECT_EQ(dlg->Radio(CDlgReport::kIdPdf)->isChecked(), c.pdf);
      EXPECT_TRUE(dlg->Radio(CDlgReport::kIdPdf)->isEnabled());
      EXPECT_EQ(dlg->Detail()->isEnabled(), c.checkedKind == CDlgReport::kIdLayered && !c.pdf);
      EXPECT_EQ(dlg->ExitButton()->text().toStdWString(), language ? L"Cancel" : L"取消");
      if (&c == &cases[0])
        ui::SaveScreenshot(ui::Grab(*dlg), language ? "report_dialog_en" : "report_dialog_zh");
      if (c.pdf) {  // choosing a kind returns to the workbook
        dlg->Radio(CDlgReport::kIdGeneral)->click();
        EXPECT_TRUE(dlg->Radio(CDlgReport::kIdExcel)->isChecked());
      }
    }
  }
}

// In both languages every label, radio and check box of the dialog shows its whole text, clear
// of the controls beside it ("Export format" ran under the TXT radio).
TEST_F(ReportDlg, EveryTextShowsWholeInBothLanguages)
{
  for (int language : {0, 1}) {
    SCOPED_TRACE(language);
    auto dlg = Open(language, "");
    for (QWidget* w : dlg->findChildren<QWidget*>()) {
      auto* label = qobject_cast<QLabel*>(w);
      auto* button = qobject_cast<QAbstractButton*>(w);
      if ((!label && !qobject_cast<QRadioButton*>(w) && !qobject_cast<QCheckBox*>(w)) ||
          !w->isVisible())
        continue;
      const std::string text = (label ? label->text() : button->text()).toStdString();
      SCOPED_TRACE(text);
      EXPECT_GE(w->width(), w->sizeHint().width());
      const QRect shown(w->geometry().topLeft(), QSize(w->sizeHint().width(), w->height()));
      for (QWidget* other :
           w->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != w && other->isVisible()) {
          EXPECT_FALSE(shown.intersects(other->geometry())) << other->metaObject()->className();
        }
      }
    }
  }
}

// Every kind's formats and detail check; the custom panel at the right edge, following the
// dialog, hidden by a second click.
TEST_F(ReportDlg, KindsChooseFormatsAndThePanel)
{
  struct Case {
    unsigned kind;
    bool text;
    bool detail;
    bool panel;
  };
  const Case cases[] = {
      {CDlgReport::kIdCustom, false, false, true},    {CDlgReport::kIdGeneral, true, false, false},
      {CDlgReport::kIdLayered, false, true, false},   {CDlgReport::kIdVisual, true, false, false},
      {CDlgReport::kIdFormation, false, false, false}, {CDlgReport::kIdCustom, false, false, true},
  };
  auto dlg = Open(0, "<ExportKind value=\"1\" />");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    dlg->Radio(c.kind)->click();
    EXPECT_TRUE(dlg->Radio(CDlgReport::kIdExcel)->isChecked());
    EXPECT_TRUE(dlg->Radio(CDlgReport::kIdExcel)->isEnabled());
    EXPECT_TRUE(dlg->Radio(CDlgReport::kIdPdf)->isEnabled());
    EXPECT_EQ(dlg->Radio(CDlgReport::kIdText)->isEnabled(), c.text);
    EXPECT_EQ(dlg->Detail()->isEnabled(), c.detail);
    EXPECT_EQ(dlg->CustomPanel()->isVisible(), c.panel);
    if (c.panel) {
      EXPECT_EQ(dlg->CustomPanel()->frameGeometry().left(), dlg->frameGeometry().right() + 1);
      ui::SaveScreenshot(ui::Grab(*dlg->CustomPanel()), "report_dialog_custom_panel");
    }
  }
  dlg->Detail()->setChecked(true);
  dlg->Radio(CDlgReport::kIdGeneral)->click();
  EXPECT_FALSE(dlg->Detail()->isChecked());
  dlg->Radio(CDlgReport::kIdCustom)->click();
  dlg->move(dlg->pos() + QPoint(40, 30));
  ui::ProcessEvents(20);
  EXPECT_EQ(dlg->CustomPanel()->frameGeometry().left(), dlg->frameGeometry().right() + 1);
  EXPECT_EQ(dlg->CustomPanel()->frameGeometry().top(), dlg->frameGeometry().top());
  dlg->Radio(CDlgReport::kIdCustom)->click();
  EXPECT_FALSE(dlg->CustomPanel()->isVisible());
}

// A refused target changes nothing; "exists" is refused after the folder was stored and before
// the kind and the format.
TEST_F(ReportDlg, RefusedTargetsStoreOnlyWhatCameBefore)
{
  auto dlg = Open(0, "<ExportKind value=\"2\" />");
  std::filesystem::create_directories(m_dir.Path() + "/b");
  std::ofstream(m_dir.Path() + "/b/12-103-4567.txt") << "x";
  dlg->FolderEdit()->setText(QString::fromStdString(m_dir.Path() + "/b"));
  dlg->Radio(CDlgReport::kIdGeneral)->click();
  dlg->Radio(CDlgReport::kIdText)->click();
  dlg->ExportButton()->click();
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0], L"文件已存在: " + platform::Utf8ToWide(m_dir.Path()) +
                            L"/b/12-103-4567.txt\r\n请重新选择存储目录或文件名");
  EXPECT_EQ(m_param->GetExportPath(), platform::Utf8ToWide(m_dir.Path() + "/b"));
  EXPECT_EQ(StoredInt(L"ExportKind", -1), 2);
  EXPECT_EQ(StoredInt(L"ExportFmt", -1), -1);

  dlg->NameEdit()->setText("");
  dlg->ExportButton()->click();
  EXPECT_EQ(m_boxes.back(), L"导出文件名不能为空");
  EXPECT_FALSE(dlg->Exporting());
  EXPECT_TRUE(dlg->ExportButton()->isEnabled());
}

// A folder named in code page 936 bytes ("报/", as the test system's Windows machines name
// folders) is the folder looked in and stored, byte for byte: the file already there is found.
TEST_F(ReportDlg, AFolderNamedInCodePage936BytesIsUsedByteForByte)
{
  auto dlg = Open(0, "<ExportKind value=\"2\" />");
  const std::string folder = m_dir.Path() + "/o\xB1\xA8";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/12-103-4567.txt") << "x";
  dlg->FolderEdit()->setText(QString::fromStdWString(platform::FsPathToWide(folder)));
  dlg->Radio(CDlgReport::kIdGeneral)->click();
  dlg->Radio(CDlgReport::kIdText)->click();
  dlg->ExportButton()->click();
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0], L"文件已存在: " + platform::FsPathToWide(folder) +
                            L"/12-103-4567.txt\r\n请重新选择存储目录或文件名");
  EXPECT_EQ(m_param->GetExportPath(), platform::FsPathToWide(folder));
}

// The size warning: from 209,715,200 bytes for the general report; "取消" keeps the dialog with
// nothing exported; "过滤数据" starts the data filter and closes the dialog; layered never warns.
TEST_F(ReportDlg, SizeWarning)
{
  struct Case {
    unsigned kind;
    uint64_t length;
    unsigned button;  // 0: no warning expected
    bool exported;
    bool closed;
    int language;
  };
  const Case cases[] = {
      {CDlgReport::kIdGeneral, 209'715'200, platform::kIdCancel, false, false, 0},
      {CDlgReport::kIdGeneral, 209'715'200, CDlgReportTips::kIdFilter, false, true, 1},
      {CDlgReport::kIdGeneral, 209'715'199, 0, true, false, 0},
      {CDlgReport::kIdLayered, 1ull << 40, 0, true, false, 0},
      {CDlgReport::kIdGeneral, 209'715'200, CDlgReportTips::kIdContinue, true, false, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    auto dlg = Open(c.language, "");
    m_dataLength = c.length;
    m_filters = 0;
    dlg->Radio(c.kind)->click();
    dlg->NameEdit()->setText(QString::number(++n));
    if (c.button != 0)
      AnswerTips(c.button, c.language);
    dlg->ExportButton()->click();
    EXPECT_EQ(dlg->Exporting(), c.exported);
    ASSERT_TRUE(ui::WaitUntil([&] { return !dlg->Exporting(); }));
    ui::ProcessEvents(20);
    EXPECT_EQ(std::filesystem::exists(OutPath(std::to_string(n) + ".xlsx")), c.exported);
    EXPECT_EQ(m_filters, c.closed ? 1 : 0);
    EXPECT_EQ(dlg->IsEnded(), c.closed);
  }
}

// The custom panel's "add curve" runs the curve-group settings dialog: OK gives its groups, Cancel
// none.
TEST_F(ReportDlg, TheCustomPanelEditsCurveGroupsInTheCurveGroupDialog)
{
  auto dlg = Open(0, "<ExportKind value=\"0\" />");
  ASSERT_TRUE(dlg->CustomPanel()->m_editGroups);
  int answer = platform::kIdOk;
  int shown = 0;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* groups = dynamic_cast<CGraphSetDlg*>(QApplication::activeModalWidget())) {
      ++shown;
      groups->EndDialog(answer);
    }
  });
  closer.start(30);
  const std::wstring stored = m_param->GetCurveGroups();
  EXPECT_TRUE(dlg->CustomPanel()->m_editGroups(stored).has_value());
  answer = platform::kIdCancel;
  EXPECT_FALSE(dlg->CustomPanel()->m_editGroups(stored).has_value());
  closer.stop();
  EXPECT_EQ(shown, 2);
}

// Each kind exports from the dialog (English) and its file opens in its reader; the kinds not
// available yet say so and write nothing.
TEST_F(ReportDlg, EachKindExports)
{
  struct Case {
    unsigned kind;
    unsigned format;
    std::string file;
    std::string printed;  // the workbook reader's sheet names
  };
  const std::string sheets = "import openpyxl,sys\nprint(openpyxl.load_workbook(sys.argv[1]).sheetnames)\n";
  const Case cases[] = {
      {CDlgReport::kIdGeneral, CDlgReport::kIdExcel, "g.xlsx", "['Sheet1']\n"},
      {CDlgReport::kIdGeneral, CDlgReport::kIdText, "g.txt", ""},
      {CDlgReport::kIdLayered, CDlgReport::kIdExcel, "l.xlsx",
       "['Info', 'Cycle_00001234_1_2', 'Statis_00001234_1_2']\n"},
      {CDlgReport::kIdCustom, CDlgReport::kIdExcel, "c.xlsx",
       "['Unit', 'test', 'cycle', 'step', 'record']\n"},
      {CDlgReport::kIdVisual, CDlgReport::kIdExcel, "v.xlsx", "['Sheet1']\n"},
      {CDlgReport::kIdFormation, CDlgReport::kIdExcel, "f.xlsx", "['化成报表']\n"},
      // PDF chosen in the dialog for every kind: the document's heading is its file name.
      {CDlgReport::kIdGeneral, CDlgReport::kIdPdf, "g.pdf", "g.pdf"},
      {CDlgReport::kIdLayered, CDlgReport::kIdPdf, "l.pdf", "l.pdf"},
      {CDlgReport::kIdCustom, CDlgReport::kIdPdf, "c.pdf", "c.pdf"},
      {CDlgReport::kIdVisual, CDlgReport::kIdPdf, "v.pdf", "v.pdf"},
      {CDlgReport::kIdFormation, CDlgReport::kIdPdf, "f.pdf", "f.pdf"},
  };
  const std::string script = m_dir.Write("sheets.py", sheets);
  // The PDF's text with its full-width forms folded.
  const std::string pdfScript =
      m_dir.Write("pdf.py",
                  "import subprocess,sys,unicodedata\n"
                  "t=subprocess.run(['pdftotext',sys.argv[1],'-'],capture_output=True,text=True)\n"
                  "print(unicodedata.normalize('NFKC',t.stdout))\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto dlg = Open(1, "<ExportKind value=\"1\" />");
    dlg->Radio(c.kind)->click();
    dlg->Radio(c.format)->click();
    dlg->NameEdit()->setText(QString::fromStdString(c.file.substr(0, 1)));
    m_boxes.clear();
    dlg->ExportButton()->click();
    ASSERT_TRUE(ui::WaitUntil([&] { return !dlg->Exporting(); }));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], L"Complete");
    EXPECT_TRUE(std::filesystem::exists(OutPath(c.file)));
    EXPECT_EQ(dlg->ExitButton()->text().toStdString(), "Exit");
    const int kind = c.kind == CDlgReport::kIdGeneral     ? reports::kExportGeneral
                     : c.kind == CDlgReport::kIdLayered   ? reports::kExportLayered
                     : c.kind == CDlgReport::kIdVisual    ? reports::kExportVisual
                     : c.kind == CDlgReport::kIdFormation ? reports::kExportFormation
                                                          : reports::kExportCustom;
    EXPECT_EQ(StoredInt(L"ExportKind", -1), kind);
    EXPECT_EQ(StoredInt(L"ExportFmt", -1), c.format == CDlgReport::kIdPdf ? reports::kFormatPdf
                                           : c.format == CDlgReport::kIdText
                                               ? reports::kFormatText
                                               : reports::kFormatWorkbook);
    if (c.format == CDlgReport::kIdPdf) {
      const std::string text = testsupport::RunCommand("/usr/bin/python3 " + pdfScript + " '" +
                                                       OutPath(c.file) + "' 2>&1");
      EXPECT_NE(text.find(c.printed), std::string::npos) << text.substr(0, 400);
    } else if (c.format == CDlgReport::kIdText) {
      std::ifstream in(OutPath(c.file));
      std::string line;
      int lines = 0;
      while (std::getline(in, line))
        ++lines;
      EXPECT_GT(lines, static_cast<int>(reporttest::kRecords));
    } else {
      const std::string read =
          testsupport::RunCommand("/usr/bin/python3 " + script + " '" + OutPath(c.file) + "' 2>&1");
      EXPECT_EQ(read, c.printed);
    }
  }
}

// The layered report shows currents and voltages in the units the user chose (the program's
// unit scheme, kept in the profile), in the workbook and in the PDF: A and mV here.
TEST_F(ReportDlg, TheLayeredReportShowsTheUsersCurrentAndVoltageUnits)
{
  const std::string script = m_dir.Write("units.py", R"py(import openpyxl,subprocess,sys,unicodedata
if sys.argv[1].endswith('.xlsx'):
  ws = [w for w in openpyxl.load_workbook(sys.argv[1]).worksheets if w.title.startswith('Detail')][0]
  for r in (1, 2, 8):
    print([ws.cell(r, c).value for c in (6, 7)])
else:
  t = unicodedata.normalize('NFKC', subprocess.run(['pdftotext', '-layout', sys.argv[1], '-'],
                                                   capture_output=True, text=True).stdout)
  words = t.split()
  print(' '.join(sorted({w for w in words if w.endswith(('(A)', '(mA)', '(V)', '(mV)'))})))
  print([w for w in ('1.00000', '3600.00', '-1.00000', '3900.00') if w in words])
)py");
  const struct {
    unsigned format;
    const char* file;
    const char* printed;
  } cases[] = {
      // Record 1: a charge at 1,000 mA and 3.6 V; record 7: a discharge at -1,000 mA and 3.9 V.
      {CDlgReport::kIdExcel, "u.xlsx", "['电流(A)', '电压(mV)']\n[1, 3600]\n[-1, 3900]\n"},
      // The PDF has no record rows: its step table, with step 1's and step 3's start.
      {CDlgReport::kIdPdf, "u.pdf",
       "结束电压(mV) 结束电流(A) 起始电压(mV) 起始电流(A)\n"
       "['1.00000', '3600.00', '-1.00000', '3900.00']\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto dlg = Open(0, "<ExportKind value=\"2\" />");
    CUnitScheme chosen;
    chosen.SetProfile(m_profile.get());
    chosen.m_nUnitA = 1;
    chosen.m_nUnitV = 0;
    chosen.Save();
    dlg->Radio(c.format)->click();
    if (c.format == CDlgReport::kIdExcel)
      dlg->Detail()->setChecked(true);
    dlg->NameEdit()->setText(QString::fromStdString(std::string(c.file).substr(0, 1)));
    m_boxes.clear();
    dlg->ExportButton()->click();
    ASSERT_TRUE(ui::WaitUntil([&] { return !dlg->Exporting(); }));
    ASSERT_EQ(m_boxes, std::vector<std::wstring>{L"导出完毕"});
    EXPECT_EQ(testsupport::RunCommand("/usr/bin/python3 " + script + " '" + OutPath(c.file) +
                                      "' 2>&1"),
              c.printed);
  }
}

// The detail check greyed by the PDF format does not act: a layered PDF has no detail layer
// though the box was ticked for the workbook before; back on EXCEL the tick counts again.
TEST_F(ReportDlg, AGreyedDetailCheckDoesNotPutTheRecordsIntoThePdf)
{
  auto dlg = Open(0, "<ExportKind value=\"2\" />");
  dlg->Detail()->setChecked(true);
  dlg->Radio(CDlgReport::kIdPdf)->click();
  ASSERT_FALSE(dlg->Detail()->isEnabled());
  dlg->NameEdit()->setText("greyed");
  dlg->ExportButton()->click();
  ASSERT_TRUE(ui::WaitUntil([&] { return !dlg->Exporting(); }));
  const std::string text =
      testsupport::RunCommand("pdftotext '" + OutPath("greyed.pdf") + "' - 2>&1");
  EXPECT_NE(text.find("循环层"), std::string::npos) << text;
  EXPECT_EQ(text.find("详细数据"), std::string::npos);

  dlg->Radio(CDlgReport::kIdExcel)->click();
  ASSERT_TRUE(dlg->Detail()->isEnabled());
  EXPECT_TRUE(dlg->Detail()->isChecked());
  dlg->ExportButton()->click();
  ASSERT_TRUE(ui::WaitUntil([&] { return !dlg->Exporting(); }));
  EXPECT_EQ(testsupport::RunCommand("/usr/bin/python3 -c \"import openpyxl,sys; print([n[:6] for n "
                                    "in openpyxl.load_workbook(sys.argv[1]).sheetnames])\" '" +
                                    OutPath("greyed.xlsx") + "' 2>&1"),
            "['Info', 'Cycle_', 'Statis', 'Detail']\n");
  EXPECT_EQ(m_boxes, (std::vector<std::wstring>{L"导出完毕", L"导出完毕"}));
}

// A general export of a million records: the bar moves and the dialog answers while the thread
// runs; Exit, OK stops it with "导出失败" and no text file is left.
TEST_F(ReportDlg, StoppingALongExport)
{
  testsupport::ProceduralFile big("report_dlg_1m", {1'000'000, 50, true});
  ASSERT_TRUE(big.Written());
  auto dlg = Open(0, "<ExportKind value=\"1\" />", big.Path());
  bool probed = false;
  dlg->OnMessage(kProbeMessage, [&](platform::WParam, platform::LParam) {
    probed = dlg->Exporting();
    return platform::LResult{0};
  });
  dlg->Radio(CDlgReport::kIdText)->click();
  dlg->NameEdit()->setText("big");
  dlg->ExportButton()->click();
  ASSERT_TRUE(dlg->Exporting());
  EXPECT_FALSE(dlg->ExportButton()->isEnabled());
  ASSERT_TRUE(ui::WaitUntil([&] { return dlg->Progress()->value() > 0; }, 60000));
  dlg->PostMessage(kProbeMessage);
  ASSERT_TRUE(ui::WaitUntil([&] { return probed; }));
  const int position = dlg->Progress()->value();
  ui::SaveScreenshot(ui::Grab(*dlg), "report_dialog_exporting");

  m_boxAnswer = platform::kIdCancel;  // declined: the export goes on
  dlg->ExitButton()->click();
  EXPECT_TRUE(dlg->Exporting());
  EXPECT_FALSE(dlg->IsEnded());
  // Export, enabled again, only says to wait: no second export starts over the first.
  dlg->ExportButton()->click();
  m_boxAnswer = platform::kIdOk;
  dlg->ExitButton()->click();
  ASSERT_TRUE(ui::WaitUntil([&] { return !dlg->Exporting(); }, 60000));
  const std::vector<std::wstring> boxes = {L"尚有报表在导出，要终止导出吗？", L"尚有报表在导出，请等候!",
                                           L"尚有报表在导出，要终止导出吗？", L"导出失败"};
  EXPECT_EQ(m_boxes, boxes);
  EXPECT_EQ(dlg->ExitButton()->text().toStdWString(), L"退出");
  EXPECT_TRUE(dlg->ExportButton()->isEnabled());
  EXPECT_GE(dlg->Progress()->value(), position);
  EXPECT_FALSE(dlg->IsEnded());
  // The stopped export leaves no file, not even a temporary one.
  EXPECT_FALSE(std::filesystem::exists(OutPath("big.txt")));
  for (const auto& e : std::filesystem::directory_iterator(m_dir.Path() + "/out"))
    EXPECT_NE(e.path().extension(), ".part") << e.path();
}

// The export ends while the stop question shows: the question stays alone; once it is answered,
// either way, "导出完毕" shows once, the report stays whole and the dialog is ready again.
TEST_F(ReportDlg, AnExportThatEndsWhileTheStopQuestionShowsSaysSoOnceAfterIt)
{
  for (int answer : {platform::kIdCancel, platform::kIdOk}) {
    SCOPED_TRACE(answer);
    const std::string name = "ended" + std::to_string(answer);
    auto dlg = Open(0, "<ExportKind value=\"1\" />");
    dlg->Radio(CDlgReport::kIdText)->click();
    dlg->NameEdit()->setText(QString::fromStdString(name));
    m_boxes.clear();
    m_overBoxes.clear();
    m_boxAnswer = answer;
    m_whileBoxShows = [&](const std::wstring& text) {
      if (text != L"尚有报表在导出，要终止导出吗？")
        return;
      // The report is written while the question shows, and its end reaches the dialog.
      EXPECT_TRUE(ui::WaitUntil([&] { return std::filesystem::exists(OutPath(name + ".txt")); }));
      ui::ProcessEvents(200);
    };
    dlg->ExportButton()->click();
    dlg->ExitButton()->click();
    m_whileBoxShows = nullptr;
    ASSERT_TRUE(ui::WaitUntil([&] { return !dlg->Exporting(); }));
    ui::ProcessEvents(20);
    EXPECT_EQ(m_boxes, (std::vector<std::wstring>{L"尚有报表在导出，要终止导出吗？", L"导出完毕"}));
    EXPECT_TRUE(m_overBoxes.empty()) << platform::WideToUtf8(m_overBoxes.front());
    EXPECT_GT(FirstLine(name).size(), 0u);
    EXPECT_EQ(dlg->ExitButton()->text().toStdWString(), L"退出");
    EXPECT_TRUE(dlg->ExportButton()->isEnabled());
    EXPECT_FALSE(dlg->IsEnded());
  }
}

// The export thread asks "overwrite?" while the stop question shows: it is asked once the stop
// question is closed, never over it; after a declined stop the person answers it (Yes: the
// report replaces the file), after a stop it is answered No unasked and the file stays.
TEST_F(ReportDlg, TheThreadsQuestionWaitsForTheStopQuestion)
{
  struct Case {
    const char* name;
    int stop;  // the answer to the stop question
    std::vector<std::wstring> boxes;
    bool kept;
  };
  const Case cases[] = {
      {"declined", platform::kIdCancel,
       {L"尚有报表在导出，要终止导出吗？", L"文件已存在，是否覆盖", L"导出完毕"}, false},
      {"stopped", platform::kIdOk, {L"尚有报表在导出，要终止导出吗？", L"导出失败"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_yesNoAnswer = platform::kIdYes;
    auto dlg = StartTextExport(c.name, true);
    ASSERT_TRUE(dlg->Exporting());
    m_overBoxes.clear();
    m_boxAnswer = c.stop;
    m_whileBoxShows = [&](const std::wstring& text) {
      if (text == L"尚有报表在导出，要终止导出吗？")
        ui::ProcessEvents(300);  // the thread reaches its question meanwhile
    };
    dlg->ExitButton()->click();
    m_whileBoxShows = nullptr;
    ASSERT_TRUE(ui::WaitUntil([&] { return !dlg->Exporting(); }));
    EXPECT_EQ(m_boxes, c.boxes);
    EXPECT_TRUE(m_overBoxes.empty()) << platform::WideToUtf8(m_overBoxes.front());
    EXPECT_EQ(FirstLine(c.name) == "kept", c.kept) << FirstLine(c.name);
    m_boxAnswer = platform::kIdOk;
  }
}

// A file of the export's name that appears after the checks makes the export thread ask
// "overwrite?" on the window thread and wait: Yes overwrites, No keeps the file. The dialog
// destroyed while the thread waits answers No itself: the thread ends and the file stays.
TEST_F(ReportDlg, TheThreadsQuestionIsAnsweredOnTheWindowThreadOrNoWhenTheDialogGoes)
{
  struct Case {
    const char* name;
    int answer;  // the person's answer; 0: the dialog is destroyed first
    bool kept;
    const wchar_t* end;
  };
  const Case cases[] = {
      {"yes", platform::kIdYes, false, L"导出完毕"},
      {"no", platform::kIdNo, true, L"导出失败"},
      {"destroyed", 0, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_yesNoAnswer = c.answer;
    auto dlg = StartTextExport(c.name, true);
    ASSERT_TRUE(dlg->Exporting());
    if (c.answer == 0) {
      HangGuard guard("destroying the dialog while its thread asks");
      dlg.reset();
      EXPECT_TRUE(m_boxes.empty());
    } else {
      ASSERT_TRUE(ui::WaitUntil([&] { return !dlg->Exporting(); }));
      const std::vector<std::wstring> boxes = {L"文件已存在，是否覆盖", c.end};
      EXPECT_EQ(m_boxes, boxes);
    }
    EXPECT_EQ(FirstLine(c.name) == "kept", c.kept) << FirstLine(c.name);
  }
}

// The test closes (its window goes through a hand-over) while a box of the dialog shows: the
// export's end box, or the question the export thread waits on. The thread has ended when
// OnTestClosing returns (the question answered No: the file stays), the dialog ends, and the box
// answered afterwards changes nothing.
TEST_F(ReportDlg, TheTestClosingWhileABoxShowsEndsTheExportAndTheDialog)
{
  struct Case {
    const char* name;
    const wchar_t* box;  // the box during which the test closes
    bool fileAppears;    // a file of the export's name appears after the checks
  };
  const Case cases[] = {
      {"end", L"导出完毕", false},
      {"question", L"文件已存在，是否覆盖", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CDlgReport> dlg;
    bool closed = false;
    m_whileBoxShows = [&](const std::wstring& text) {
      if (text != c.box)
        return;
      HangGuard guard("closing the test while a box shows");
      dlg->OnTestClosing();
      closed = true;
      EXPECT_FALSE(dlg->Exporting());
    };
    m_yesNoAnswer = platform::kIdYes;
    dlg = StartTextExport(c.name, c.fileAppears);
    ASSERT_TRUE(ui::WaitUntil([&] { return closed; }));
    ui::ProcessEvents(50);
    m_whileBoxShows = nullptr;
    EXPECT_TRUE(dlg->IsEnded());
    EXPECT_FALSE(dlg->Exporting());
    EXPECT_EQ(m_boxes, std::vector<std::wstring>{c.box});
    if (c.fileAppears) {
      EXPECT_EQ(FirstLine(c.name), "kept");
    }
  }
}

// "打开文件位置" shows the file of the checked format, else its folder, else says the path is
// missing.
TEST_F(ReportDlg, OpenFileLocation)
{
  auto dlg = Open(0, "<ExportKind value=\"1\" /><ExportFmt value=\"1\" />");
  std::vector<std::pair<std::string, bool>> shown;
  dlg->m_showInFileManager = [&](const std::wstring& path, bool select) {
    shown.push_back({platform::WideToUtf8(path), select});
    return true;
  };
  std::filesystem::create_directories(m_dir.Path() + "/out");
  std::ofstream(OutPath("12-103-4567.pdf")) << "x";
  std::ofstream(OutPath("12-103-4567.xlsx")) << "x";
  dlg->OnOpenFileLocation();
  std::filesystem::remove(OutPath("12-103-4567.pdf"));
  dlg->OnOpenFileLocation();
  dlg->FolderEdit()->setText("/no-such-folder-r87");
  dlg->OnOpenFileLocation();
  const std::vector<std::pair<std::string, bool>> expected = {
      {OutPath("12-103-4567.pdf"), true}, {m_dir.Path() + "/out", false}};
  EXPECT_EQ(shown, expected);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0], L"路径不存在!");
}

// A desktop without a file manager or opener: "打开文件位置" says so, with the path it meant to
// show, instead of doing nothing.
TEST_F(ReportDlg, OpenFileLocationSaysWhenTheDesktopCannotShowIt)
{
  std::filesystem::create_directories(m_dir.Path() + "/out");
  std::ofstream(OutPath("12-103-4567.xlsx")) << "x";
  const std::wstring folder = platform::Utf8ToWide(m_dir.Path() + "/out");
  const std::wstring file = platform::Utf8ToWide(OutPath("12-103-4567.xlsx"));
  struct Case {
    int language;
    const char* format;  // "1" pdf, absent: its folder is shown; "0" workbook: the file
    std::wstring box;
  };
  for (const Case& c : {Case{0, "1", L"无法打开文件位置：\n" + folder},
                        Case{1, "0", L"Cannot open the file location:\n" + file}}) {
    SCOPED_TRACE(c.format);
    m_boxes.clear();
    auto dlg = Open(c.language, std::string("<ExportKind value=\"1\" /><ExportFmt value=\"") +
                                    c.format + "\" />");
    int asked = 0;
    dlg->m_showInFileManager = [&](const std::wstring&, bool) {
      ++asked;
      return false;
    };
    dlg->OnOpenFileLocation();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(m_boxes, std::vector<std::wstring>{c.box});
  }
}

// The custom report's columns are the grid's shown columns: two step columns hidden in the grid
// are unchecked on the step page and missing from the step sheet.
TEST_F(ReportDlg, TheCustomReportTakesTheGridsShownColumns)
{
  constexpr size_t kHiddenA = 3, kHiddenB = 5;
  // The head row of the step sheet: the longest of its first rows.
  const std::string script = m_dir.Write(
      "heads.py",
      "import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1])['step']\n"
      "print(max(sum(1 for c in r if c.value is not None) for r in ws.iter_rows(max_row=5)))\n");
  int heads[2] = {};
  for (int hidden = 0; hidden < 2; ++hidden) {
    SCOPED_TRACE(hidden);
    m_shownColumns = nullptr;
    if (hidden)
      m_shownColumns = [this](int layer) {
        std::vector<uint8_t> states(m_test->access->GetLayerTitles(layer).size(), 1);
        if (layer == kStepLayer) {
          states[kHiddenA] = 0;
          states[kHiddenB] = 0;
        }
        return states;
      };
    auto dlg = Open(1, "<ExportKind value=\"0\" />");
    const reports::CReportSetting& setting = dlg->CustomPanel()->Setting();
    ASSERT_GT(setting.m_vStepCols.size(), kHiddenB);
    EXPECT_EQ(setting.m_vStepCols[kHiddenA], !hidden);
    EXPECT_EQ(setting.m_vStepCols[kHiddenB], !hidden);
    EXPECT_TRUE(setting.m_vStepCols[kHiddenA + 1]);
    const std::string name = hidden ? "hidden" : "shown";
    dlg->NameEdit()->setText(QString::fromStdString(name));
    m_boxes.clear();
    dlg->ExportButton()->click();
    ASSERT_TRUE(ui::WaitUntil([&] { return !dlg->Exporting(); }));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], L"Complete");
    heads[hidden] = std::atoi(
        testsupport::RunCommand("/usr/bin/python3 " + script + " '" + OutPath(name + ".xlsx") + "'")
            .c_str());
  }
  EXPECT_GT(heads[0], 2);
  EXPECT_EQ(heads[1], heads[0] - 2);
}

}  // namespace
