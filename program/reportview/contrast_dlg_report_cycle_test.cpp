#include "program/reportview/contrast_dlg_report_cycle.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <filesystem>

#include "platform/base/codepage.h"
#include "platform/qt/modal.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/comparison/contrast_file_list.h"
#include "program/comparison/contrast_param.h"
#include "program/reportview/text_fit.h"
#include "tests/support/contrast_list_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/three_cycle_cell_writer.h"
#include "toolkit/controls/list_check.h"
#include "toolkit/xml_profile.h"

namespace {

namespace ui = platform::uitest;
using reportview::CContrastDlgReportCycle;

constexpr const wchar_t* kCurveSection = L"KetrinParameter\\Report\\CustomReport\\CustomCurve";
constexpr const wchar_t* kExportSection = L"KetrinParameter\\Export";

// A curve group of one curve over type 1, by name or (name empty) by its types.
CurveGroup Group(const std::wstring& name, int32_t y)
{
  CurveGroup group;
  group.name = name;
  group.xType = 1;
  group.yTypes[0] = y;
  group.items[0].push_back(CurveGroupItem{});
  return group;
}

class ContrastCycleDlg : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ui::EnsureApplication(); }
  void SetUp() override
  {
    m_previous = platform::SetModalResponder([this](const platform::ModalRequest& request) {
      if (request.kind == platform::ModalKind::kMessageBox)
        m_boxes.push_back(request.text);
      return platform::ModalAnswer{platform::kIdOk, {}};
    });
  }
  void TearDown() override { platform::SetModalResponder(m_previous); }

  std::unique_ptr<CContrastDlgReportCycle> Open(int language, const std::string& profileBody)
  {
    m_profile = std::make_unique<NS_ZEQ::CXmlProfile>();
    EXPECT_TRUE(m_profile->Open(platform::Utf8ToWide(m_dir.Write(
        "param.xml", "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<params><KetrinParameter>" +
                         profileBody + "</KetrinParameter></params>\n"))));
    reportview::ContrastReportContext context;
    context.profile = m_profile.get();
    context.contrast = m_compared != nullptr ? m_compared : &m_contrast;
    context.homeFolder = platform::Utf8ToWide(m_dir.Path());
    context.language = language;
    context.makePictures = m_makePictures;
    auto dlg = std::make_unique<CContrastDlgReportCycle>(context);
    dlg->ShowModeless();
    ui::ShowWidget(*dlg, 520, 400);
    return dlg;
  }
  std::vector<std::wstring> Rows(const CContrastDlgReportCycle& dlg) const
  {
    std::vector<std::wstring> rows;
    for (int i = 0; i < dlg.List()->GetCount(); ++i)
      rows.push_back(dlg.List()->GetItemText(i) + (dlg.List()->GetCheck(i) ? L" +" : L" -"));
    return rows;
  }
  std::wstring StoredGroups()
  {
    return m_profile->GetString(kCurveSection, L"strContrastGroupsName", L"<none>");
  }

  testsupport::TempDir m_dir{"contrast_cycle"};
  std::unique_ptr<NS_ZEQ::CXmlProfile> m_profile;
  CContrastParam m_contrast;
  CContrastParam* m_compared = nullptr;  // the comparison handed to the writer (null: m_contrast)
  std::function<std::unique_ptr<reports::IContrastPictureSource>()> m_makePictures;
  platform::ModalResponder m_previous;
  std::vector<std::wstring> m_boxes;
};

// Without a stored string the default text gives no group; a stored one is listed, checked.
TEST_F(ContrastCycleDlg, OpensWithTheStoredGroupsAndFormat)
{
  const std::wstring two = CurveGroupsToString({Group(L"电压", 2), Group(L"", 3)});
  struct Case {
    std::string body;
    size_t rows;
    unsigned format;
  };
  const Case cases[] = {
      {"", 0, CContrastDlgReportCycle::kIdExcel},
      {"<Export><ExportFmt value=\"2\" /></Export><Report><CustomReport><CustomCurve>"
       "<strContrastGroupsName value=\"" + platform::WideToUtf8(two) + "\" /></CustomCurve>"
       "</CustomReport></Report>",
       2, CContrastDlgReportCycle::kIdText},
      {"<Export><ExportFmt value=\"1\" /></Export><Report><CustomReport><CustomCurve>"
       "<strContrastGroupsName value=\"x_y\" /></CustomCurve></CustomReport></Report>",
       0, CContrastDlgReportCycle::kIdPdf},
  };
  for (int language : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.body);
      auto dlg = Open(language, c.body);
      EXPECT_EQ(static_cast<size_t>(dlg->List()->GetCount()), c.rows);
      for (int i = 0; i < dlg->List()->GetCount(); ++i)
        EXPECT_TRUE(dlg->List()->GetCheck(i));
      EXPECT_TRUE(dlg->Radio(c.format)->isChecked());
      EXPECT_FALSE(dlg->Radio(CContrastDlgReportCycle::kIdText)->isEnabled());
      EXPECT_TRUE(dlg->Radio(CContrastDlgReportCycle::kIdSelectCycle)->isChecked());
      EXPECT_EQ(dlg->FolderEdit()->text().toStdString(), m_dir.Path() + "Tarvox/Report/");
      EXPECT_EQ(reportview::CutTexts(*dlg), std::vector<std::string>{});
      if (c.rows == 2) {
        EXPECT_EQ(dlg->List()->GetItemText(0), L"电压");
        EXPECT_NE(dlg->List()->GetItemText(1).find(L"--"), std::wstring::npos);
        EXPECT_GT(dlg->List()->GetItemText(1).size(), 2u) << "the unnamed group by its types";
        ui::SaveScreenshot(ui::Grab(*dlg), language ? "contrast_cycle_export_en" : "contrast_cycle_export_zh");
      }
    }
  }
}

// "添加曲线" with two groups lists both, checked; an unchecked row stays out of the stored string;
// the export of a comparison without files fails, saying so, with every choice stored, and the
// stored groups come back the next time.
TEST_F(ContrastCycleDlg, AddCurveThenExportStoresTheChoicesAndFails)
{
  auto dlg = Open(0, "");
  const std::wstring two = CurveGroupsToString({Group(L"电压", 2), Group(L"电流", 3)});
  std::wstring handed = L"<unset>";
  dlg->m_editGroups = [&](const std::wstring& current) -> std::optional<std::wstring> {
    handed = current;
    return two;
  };
  dlg->OnAddCurve();
  EXPECT_EQ(handed, L"");
  EXPECT_EQ(Rows(*dlg), (std::vector<std::wstring>{L"电压 +", L"电流 +"}));
  dlg->m_editGroups = [](const std::wstring&) { return std::optional<std::wstring>(); };
  dlg->OnAddCurve();  // cancelled: nothing changes
  EXPECT_EQ(dlg->List()->GetCount(), 2);

  // An empty name: the message, nothing stored.
  dlg->NameEdit()->setText("");
  dlg->OnExport();
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0], L"路径和文件名称不能为空");
  EXPECT_EQ(StoredGroups(), L"<none>");
  EXPECT_EQ(m_profile->GetInt(kExportSection, L"ExportCycleKind", -1), -1);

  dlg->List()->SetCheckAndNotify(1, false);
  dlg->Radio(CContrastDlgReportCycle::kIdAllCycle)->setChecked(true);
  dlg->Radio(CContrastDlgReportCycle::kIdPdf)->setChecked(true);
  dlg->NameEdit()->setText("cycles");
  dlg->OnExport();
  ASSERT_EQ(m_boxes.size(), 3u);
  EXPECT_NE(m_boxes[1].find(L"没有参与对比的文件"), std::wstring::npos) << "the cause first";
  EXPECT_EQ(m_boxes[2], L"导出失败！");
  EXPECT_FALSE(dlg->IsEnded());
  EXPECT_EQ(StoredGroups(), CurveGroupsToString({Group(L"电压", 2)}));
  EXPECT_EQ(m_profile->GetInt(kExportSection, L"ExportCycleKind", -1), 0);
  EXPECT_EQ(m_profile->GetInt(kExportSection, L"ExportFmt", -1), 1);
  EXPECT_EQ(m_profile->GetString(L"KetrinParameter\\ExportPath", L"ExportPath", L""),
            platform::Utf8ToWide(m_dir.Path() + "Tarvox/Report/"));
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "Tarvox/Report/cycles.pdf"));

  // The next opening lists the stored group; "增加打开曲线" adds the comparison window's open group
  // (the default text holds none; a fresh profile's window opens test time against voltage),
  // checked, and the stored list stays as it was.
  dlg.reset();
  NS_ZEQ::CXmlProfile* profile = m_profile.get();
  reportview::ContrastReportContext context;
  context.profile = profile;
  context.contrast = &m_contrast;
  context.homeFolder = L"/home/u";
  context.language = 1;
  CContrastDlgReportCycle again(context);
  again.ShowModeless();
  EXPECT_EQ(Rows(again), (std::vector<std::wstring>{L"电压 +"}));
  again.AddOpened()->click();
  ASSERT_EQ(again.List()->GetCount(), 2);
  EXPECT_TRUE(again.List()->GetCheck(1));
  EXPECT_NE(again.List()->GetItemText(1).find(L"--"), std::wstring::npos) << "named by its types";
  again.NameEdit()->setText("again");
  again.OnExport();
  EXPECT_EQ(m_boxes.back(), L"Exporting unsuccessful!");
}

// Pictures that count their calls and draw nothing.
struct NoPictures : reports::IContrastPictureSource {
  explicit NoPictures(int* calls) : calls(calls) {}
  bool DrawGroup(const CContrastParam&, const CurveGroup&, int, int, const std::atomic<bool>&,
                 reports::ChartPicture&) override
  {
    ++*calls;
    return false;
  }
  int* calls;
};

// Over three loaded files the export writes the report (saying that its pictures could not be
// drawn) and closes with "导出完毕"; while an
// export runs, "导出" is told to wait and "取消" asks to stop it, which ends it with "导出失败！".
TEST_F(ContrastCycleDlg, ExportWritesTheReportAndCancelStopsIt)
{
  testsupport::ImmediateContrastHost host;
  ContrastFileList files(&host);
  for (int i = 0; i < 3; ++i) {
    const std::string path = m_dir.Path() + "cell" + std::to_string(i) + ".qdr";
    ASSERT_TRUE(testsupport::WriteCycledCell(path, 3 + i));
    ASSERT_TRUE(files.AddFile(platform::Utf8ToWide(path)));
    files.SetCheck(i, true);
  }
  host.RunBuilds(files);
  files.SetMode(kContrastCycles);
  m_compared = &files.Param();
  int pictures = 0;
  m_makePictures = [&pictures] { return std::make_unique<NoPictures>(&pictures); };
  const std::string groups =
      "<Report><CustomReport><CustomCurve><strContrastGroupsName value=\"" +
      platform::WideToUtf8(CurveGroupsToString({Group(L"电压", 2), Group(L"电流", 3)})) +
      "\" /></CustomCurve></CustomReport></Report>";

  auto dlg = Open(0, groups);
  dlg->NameEdit()->setText("written");
  dlg->OnExport();
  // The pictures that could not be drawn are said once; the report is written without them.
  EXPECT_EQ(m_boxes, (std::vector<std::wstring>{L"导出曲线失败", L"导出完毕"}));
  EXPECT_TRUE(dlg->IsEnded());
  EXPECT_EQ(pictures, 2) << "a picture asked for each checked group";
  EXPECT_TRUE(std::filesystem::exists(m_dir.Path() + "Tarvox/Report/written.xlsx"));

  // A folder named in code page 936 bytes ("报/", as the test system's Windows machines name
  // folders) gets the report, byte for byte, and is stored.
  const std::string gbkFolder = m_dir.Path() + "o\xB1\xA8";
  dlg = Open(0, groups);
  dlg->FolderEdit()->setText(QString::fromStdWString(platform::FsPathToWide(gbkFolder)));
  dlg->NameEdit()->setText("written");
  dlg->OnExport();
  EXPECT_TRUE(std::filesystem::exists(gbkFolder + "/written.xlsx"));
  EXPECT_EQ(m_profile->GetString(L"KetrinParameter\\ExportPath", L"ExportPath", L""),
            platform::FsPathToWide(gbkFolder));

  m_boxes.clear();
  dlg = Open(0, groups);
  dlg->NameEdit()->setText("stopped");
  CContrastDlgReportCycle* running = dlg.get();
  QTimer::singleShot(0, [running] {
    running->OnExport();                            // a second export while the first runs
    running->DispatchCommand(platform::kIdCancel);  // the question, answered OK: it stops
  });
  dlg->OnExport();
  EXPECT_EQ(m_boxes, (std::vector<std::wstring>{L"尚有报表在导出，请等候!",
                                                L"尚有报表在导出，要终止导出吗？", L"导出失败！"}));
  EXPECT_FALSE(dlg->IsEnded());
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "Tarvox/Report/stopped.xlsx"));
  // Without an export running, Cancel closes the dialog.
  dlg->DispatchCommand(platform::kIdCancel);
  EXPECT_TRUE(dlg->IsEnded());
}

}  // namespace
