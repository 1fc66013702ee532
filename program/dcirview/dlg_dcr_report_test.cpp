// The report commands of the DCIR windows and their settings dialogs, off screen over the pulse
// test file: Generate Report with the save dialog answered (the workbook read by openpyxl, the
// picture at its cell in its captured size), the DCIR-P report into a folder that cannot take it,
// the settings checks that keep the dialog open, the Save that stores the positions and writes
// the settings report, and screenshots of both settings dialogs in both languages.
#include "program/dcirview/dlg_dcr_report.h"

#include <filesystem>

#include "program/dcirview/dcir_window_test_fixture.h"
#include "tests/support/run_command.h"
#include "tests/support/small_tmpfs.h"

namespace dcirview {
namespace {

namespace ui = platform::uitest;
using dcirwindowtest::DcirWindow;

// Answers the save dialog with a path and every message box with OK (Yes), keeping the requests.
class ReportAnswers {
public:
  explicit ReportAnswers(std::wstring savePath = {})
  {
    m_previous = platform::SetModalResponder([this, savePath](const platform::ModalRequest& r) {
      asked.push_back(r);
      if (r.kind == platform::ModalKind::kSaveFile)
        return platform::ModalAnswer{1, {savePath}};
      return platform::ModalAnswer{(r.style & platform::kMbYesNo) ? platform::kIdYes
                                                                  : platform::kIdOk,
                                   {}};
    });
  }
  ~ReportAnswers() { platform::SetModalResponder(m_previous); }
  // The texts of the message boxes, in order.
  std::vector<std::wstring> Messages() const
  {
    std::vector<std::wstring> texts;
    for (const platform::ModalRequest& r : asked)
      if (r.kind == platform::ModalKind::kMessageBox)
        texts.push_back(r.text);
    return texts;
  }
  std::vector<platform::ModalRequest> asked;

private:
  platform::ModalResponder m_previous;
};

class DcirReportWindow : public DcirWindow {
protected:
  void SetUp() override
  {
    DcirWindow::SetUp();
    // Side 2 takes the last record of its section: the pulse file's three pairs.
    ASSERT_TRUE(m_profile.WriteInt(L"KetrinParameter\\DCR\\SecondKind", L"kind", 3));
  }
  void ShowPairs(CDlgDcr3& window)
  {
    window.ShowModeless();
    window.OnPulseDcir();
    window.resize(1000, 520);
    ui::ProcessEvents(50);
  }
  // Runs the script with `wb` the book at `path` and `zf` its package.
  std::string Python(const std::string& path, const std::string& script) const
  {
    const std::string file =
        m_dir.Write("check.py", "import openpyxl,re,sys,zipfile\n"
                                "wb=openpyxl.load_workbook(sys.argv[1])\n"
                                "zf=zipfile.ZipFile(sys.argv[1])\n" +
                                    script);
    return testsupport::RunCommand("/usr/bin/python3 " + file + " " + path + " 2>&1");
  }
  // Runs the settings dialog the window opens through `check`.
  template <class Dialog>
  void OnSettings(CDlgDcr3& window, const std::function<void(Dialog&)>& check)
  {
    bool ran = false;
    window.SetModalRunner([&](platform::Dialog& d) {
      auto* dialog = dynamic_cast<Dialog*>(&d);
      EXPECT_NE(dialog, nullptr);
      d.ShowModeless();
      if (dialog)
        check(*dialog);
      ran = true;
      return d.GetResult();
    });
    window.OnReportSetting();
    EXPECT_TRUE(ran);
    window.SetModalRunner([](platform::Dialog& d) { return d.GetResult(); });
  }
  static void Screenshot(QWidget& dialog, const std::string& name)
  {
    ui::ProcessEvents(20);
    EXPECT_FALSE(ui::SaveScreenshot(ui::Grab(dialog), name).empty());
  }
  static void Set(QComboBox* combo, const wchar_t* text) { combo->setEditText(Q(text)); }
};

TEST_F(DcirReportWindow, GenerateReportPlacesThePictureAtItsCellInItsCapturedSize)
{
  ShowPairs(*m_dialog);
  EXPECT_EQ(m_dialog->Button(CDlgDcr3::kIdReport)->text().toStdWString(), L"生成报表");
  EXPECT_EQ(m_dialog->Button(CDlgDcr3::kIdReportSetting)->text().toStdWString(), L"报表设置");
  const std::string output = m_dir.Path() + "chosen.xlsx";
  ReportAnswers answers(platform::Utf8ToWide(output));
  m_dialog->Button(CDlgDcr3::kIdReport)->click();
  ASSERT_FALSE(answers.asked.empty());
  EXPECT_EQ(answers.asked[0].kind, platform::ModalKind::kSaveFile);
  EXPECT_EQ(answers.asked[0].initial, platform::Utf8ToWide(m_dir.Path() + "pulse"));
  EXPECT_EQ(answers.Messages(), std::vector<std::wstring>{L"导出成功!"});

  CDcrPlotArea& plot = *m_dialog->Plot();
  const std::vector<uint8_t> png = ReportPicturePng(plot);
  ui::SaveScreenshot(QImage::fromData(png.data(), static_cast<int>(png.size()), "PNG"),
                     "dcir_report_picture");
  const int width = plot.YRuler().width() + plot.Panel().width() + 1;
  const int height = plot.Panel().height() + plot.XRuler().height();
  EXPECT_EQ(Python(output,
                   "s=wb['sheet2']\n"
                   "print([s.cell(r,7).value for r in range(1,5)])\n"
                   "x=zf.read('xl/drawings/drawing1.xml').decode()\n"
                   "f=re.search(r'<xdr:from><xdr:col>(\\d+)</xdr:col>.*?<xdr:row>(\\d+)</xdr:row>',x,re.S)\n"
                   "e=re.search(r'<a:ext cx=\"(\\d+)\" cy=\"(\\d+)\"',x)\n"
                   "print(f.group(1),f.group(2),int(e.group(1))//9525,int(e.group(2))//9525)\n"),
            "['DCIR(mΩ)', 10, 12, 12]\n8 1 " + std::to_string(width) + " " +
                std::to_string(height) + "\n");
}

// Generate Report into a folder that cannot take the workbook says why, beside the failure.
TEST_F(DcirReportWindow, AReportThatCannotBeWrittenSaysWhy)
{
  ShowPairs(*m_dialog);
  const std::string mount = m_dir.Path() + "read-only";
  std::filesystem::create_directories(mount);
  using testsupport::RefusingFolder;
  const int code =
      testsupport::RunWithRefusingFolder(mount, RefusingFolder::kReadOnly, nullptr, [&] {
        ReportAnswers answers(platform::Utf8ToWide(mount + "/r.xlsx"));
        m_dialog->Button(CDlgDcr3::kIdReport)->click();
        EXPECT_EQ(answers.Messages(),
                  std::vector<std::wstring>{L"生成报表文件失败\r\n没有写入此文件夹的权限"});
        return ::testing::Test::HasFailure() ? 1 : 0;
      });
  EXPECT_EQ(code, 0);
}

TEST_F(DcirReportWindow, DcirPReportGoesIntoTheReportFolderOrOpensItsSettings)
{
  ShowPairs(*m_dialogP);
  ASSERT_TRUE(m_param->SetDcrReportDir(platform::Utf8ToWide(m_dir.Path() + "missing")));
  bool settingsOpened = false;
  m_dialogP->SetModalRunner([&](platform::Dialog& d) {
    settingsOpened = dynamic_cast<CDlgDcrPReport*>(&d) != nullptr;
    return platform::kIdCancel;
  });
  {
    // The failure says why before the settings open to mend the path.
    ReportAnswers answers;
    m_dialogP->Button(CDlgDcr3::kIdReport)->click();
    EXPECT_EQ(answers.Messages(),
              std::vector<std::wstring>{L"生成报表文件失败\r\n报表路径须为已有的文件夹, 或其中的 "
                                        L".xlsx 文件名。\r\n文件夹不存在"});
  }
  EXPECT_TRUE(settingsOpened);
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "missing"));

  // A full disk: no setting mends it, so the reason is what the user needs.
  const std::string mount = m_dir.Path() + "full";
  std::filesystem::create_directories(mount);
  const int code =
      testsupport::RunWithRefusingFolder(mount, testsupport::RefusingFolder::kFull, nullptr, [&] {
        EXPECT_TRUE(m_param->SetDcrReportDir(platform::Utf8ToWide(mount)));
        settingsOpened = false;
        ReportAnswers answers;
        m_dialogP->Button(CDlgDcr3::kIdReport)->click();
        EXPECT_EQ(answers.Messages(),
                  std::vector<std::wstring>{L"生成报表文件失败\r\n磁盘空间不足"});
        EXPECT_TRUE(settingsOpened);
        return ::testing::Test::HasFailure() ? 1 : 0;
      });
  EXPECT_EQ(code, 0);

  ASSERT_TRUE(m_param->SetDcrReportDir(platform::Utf8ToWide(m_dir.Path())));
  ReportAnswers answers;
  m_dialogP->OnReport();
  EXPECT_EQ(answers.Messages(), std::vector<std::wstring>{L"导出成功!"});
  EXPECT_EQ(Python(m_dir.Path() + "pulse.xlsx",
                   "s=wb['sheet2']\nprint([s.cell(r,8).value for r in range(1,5)])\n"),
            "['P(W)', 0, 18.8, 0]\n");  // the second rows' powers
}

TEST_F(DcirReportWindow, SettingsChecksKeepTheDialogOpenAndSaveWritesTheReport)
{
  ShowPairs(*m_dialog);
  const std::wstring folder = platform::Utf8ToWide(m_dir.Path());
  const std::wstring notBook = platform::Utf8ToWide(m_dir.Write("fake.xlsx", "no workbook"));
  // A template in a folder named in code page 936 bytes ("报/", as the test system's Windows
  // machines name folders) is the file read, byte for byte.
  std::filesystem::create_directory(m_dir.Path() + "o\xB1\xA8");
  const std::wstring notBookInGbk =
      platform::FsPathToWide(m_dir.Write("o\xB1\xA8/fake.xlsx", "no workbook"));
  OnSettings<CDlgDcrReport>(*m_dialog, [&](CDlgDcrReport& d) {
    Screenshot(d, "dcir_report_settings_zh");
    const struct {
      std::wstring templatePath, report;
      const wchar_t* message;
    } refused[] = {{L"", L"", L"报表路径不能为空"},
                   {folder + L"none.xlsx", folder, L"模板文件不存在"},
                   {notBook, folder, L"打开模板失败!不是有效的模板文件 (不是 zip 文件)"},
                   {notBookInGbk, folder, L"打开模板失败!不是有效的模板文件 (不是 zip 文件)"}};
    for (const auto& c : refused) {
      ReportAnswers answers;
      d.TemplateEdit()->setText(Q(c.templatePath));
      d.ReportEdit()->setText(Q(c.report));
      d.OnOK();
      EXPECT_FALSE(d.IsEnded()) << c.message;
      EXPECT_EQ(answers.Messages(), std::vector<std::wstring>{c.message});
    }
    // A refused row or column leaves the dialog open with the text selected for retyping.
    d.TemplateEdit()->clear();
    const struct {
      dcir::ReportItem item;
      CDlgDcrReport::ComboPart part;
      const wchar_t* typed;
      const wchar_t* message;
    } typed[] = {{dcir::kItemStep1, CDlgDcrReport::kRow, L"0", dcir::kTextBadRow},
                 {dcir::kItemStep1, CDlgDcrReport::kRow, L"65537", dcir::kTextBadRow},
                 {dcir::kItemV1, CDlgDcrReport::kColumn, L"IW", dcir::kTextBadColumn}};
    for (const auto& c : typed) {
      ReportAnswers answers;
      QComboBox* combo = d.Combo(c.item, c.part);
      const QString before = combo->currentText();
      Set(combo, c.typed);
      d.OnOK();
      EXPECT_FALSE(d.IsEnded()) << c.typed;
      EXPECT_EQ(answers.Messages(), std::vector<std::wstring>{c.message});
      EXPECT_EQ(combo->lineEdit()->selectedText().toStdWString(), c.typed);
      Set(combo, before.toStdWString().c_str());
    }
    Set(d.Combo(dcir::kItemStep1, CDlgDcrReport::kRow), L"3");
    Set(d.Combo(dcir::kItemStep1, CDlgDcrReport::kColumn), L"AB");
    ReportAnswers answers;
    d.OnOK();
    EXPECT_TRUE(d.IsEnded());
    EXPECT_EQ(answers.Messages(), std::vector<std::wstring>{L"导出成功!"});
  });
  EXPECT_EQ(m_param->GetDcrReportParam(), L"2-3-28,2-2-2,2-2-3,2-2-4,2-2-5,2-2-6,2-2-7,2-2-9,1-2-1");
  EXPECT_EQ(m_param->GetDcrReportDir(), folder);
  // The settings report: millivolts under "V1(mV)", the step-type names.
  EXPECT_EQ(Python(m_dir.Path() + "pulse.xlsx",
                   "s=wb['sheet2']\nprint(s['AB2'].value, s['AB3'].value, s['C1'].value, s['C2'].value)\n"),
            reinterpret_cast<const char*>(u8"工步序号1 脉冲工步 V1(mV) 3650\n"));

  // The DCIR-P positions are saved apart: the DCIR ones stay as they were.
  gridview::SharedGridState().language = 1;
  OnSettings<CDlgDcrPReport>(*m_dialogP, [&](CDlgDcrPReport& d) {
    Screenshot(d, "dcirp_report_settings_en");
    // Nine stored triples are not ten: the DCIR-P side shows its own default.
    EXPECT_EQ(d.Combo(dcir::kItemStep1, CDlgDcrReport::kRow)->currentText(), "2");
    d.Combo(dcir::kItemPower, CDlgDcrReport::kSheet)->setCurrentIndex(2);
    ReportAnswers answers;
    d.OnOK();
    EXPECT_TRUE(d.IsEnded());
    EXPECT_TRUE(answers.Messages().empty());
  });
  EXPECT_EQ(m_param->GetDcrReportParam10(),
            L"2-2-1,2-2-2,2-2-3,2-2-4,2-2-5,2-2-6,2-2-7,2-2-9,1-2-1,3-2-8");
  EXPECT_EQ(m_param->GetDcrReportParam(), L"2-3-28,2-2-2,2-2-3,2-2-4,2-2-5,2-2-6,2-2-7,2-2-9,1-2-1");
  OnSettings<CDlgDcrReport>(*m_dialog, [](CDlgDcrReport& d) {
    Screenshot(d, "dcir_report_settings_en");
  });
  gridview::SharedGridState().language = 0;
  OnSettings<CDlgDcrPReport>(*m_dialogP, [](CDlgDcrPReport& d) {
    Screenshot(d, "dcirp_report_settings_zh");
  });
}

TEST_F(DcirReportWindow, SettingsShowTypedRowsAndColumnsAsTheyWereStored)
{
  // Rows past 50 and columns past Z are typed, not chosen from the lists; a later Save keeps
  // them rather than moving the items to row 1 or column A over other items.
  const std::wstring stored =
      L"2-60-28,2-65536-256,2-2-3,2-2-4,2-2-5,2-2-6,2-2-7,2-2-9,1-2-1,2-51-27";
  ASSERT_TRUE(m_param->SetDcrReportParam10(stored));
  const std::wstring folder = platform::Utf8ToWide(m_dir.Path());
  OnSettings<CDlgDcrPReport>(*m_dialogP, [&](CDlgDcrPReport& d) {
    const struct {
      dcir::ReportItem item;
      const char* row;
      const char* column;
    } shown[] = {{dcir::kItemStep1, "60", "AB"},
                 {dcir::kItemStep2, "65536", "IV"},
                 {dcir::kItemV1, "2", "C"},
                 {dcir::kItemPower, "51", "AA"}};
    for (const auto& c : shown) {
      EXPECT_EQ(d.Combo(c.item, CDlgDcrReport::kRow)->currentText().toStdString(), c.row);
      EXPECT_EQ(d.Combo(c.item, CDlgDcrReport::kColumn)->currentText().toStdString(), c.column);
    }
    d.ReportEdit()->setText(Q(folder));
    ReportAnswers answers;
    d.OnOK();
    EXPECT_TRUE(d.IsEnded());
    EXPECT_TRUE(answers.Messages().empty());
  });
  EXPECT_EQ(m_param->GetDcrReportParam10(), stored);
}

}  // namespace
}  // namespace dcirview
