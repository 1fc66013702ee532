// CContrastDlgReportCycle: the comparison's cycle export dialog (the comparison table's command
// 32790). The user picks the cycles (selected or all), the curve groups (a check list filled
// from "strContrastGroupsName"), the folder, file name, title and format; "导出" stores those
// choices in the parameter profile and has the layered report writer write the comparison report
// (DoContrastReport, contrast_report.h) with them: "导出完毕" closes the dialog, "导出失败！"
// leaves it open with the choices stored.
//
// The export runs within the command; while it runs the progress bar is repainted and the
// dialog's events are served, so that "取消" (or closing the dialog) can ask to stop it and a
// second "导出" is told to wait.
//
// Ownership: the context's profile, unit scheme and comparison settings are the caller's and
// outlive the dialog; the dialog owns its curve groups (one per list row), its settings record,
// and the writer and picture source of an export, which live only during the command. Window
// thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/dialog.h"
#include "program/reports/contrast_report.h"
#include "program/reports/report_base.h"
#include "program/reports/report_setting.h"
#include "program/settings/curve_group.h"

class CContrastParam;
class CKetrinParameter;
class QCheckBox;
class QLineEdit;
class QProgressBar;
class QRadioButton;
namespace NS_ZEQ {
class CXmlProfile;
}
namespace NS_ZEQ_WND::NS_ZEQ_WND_LIST {
class CListCheckBox;
}

namespace reportview {

struct ContrastReportContext {
  NS_ZEQ::CXmlProfile* profile = nullptr;  // required; also the report's unit scheme
  CContrastParam* contrast = nullptr;      // the comparison's settings, handed to the writer
  std::wstring homeFolder;                 // where the default folder lies (empty: home)
  int language = 0;                        // 0 Chinese, 1 English
  // The pictures of the checked curve groups, drawn as the comparison's curve window draws them;
  // empty (or null made): the report goes without pictures.
  std::function<std::unique_ptr<reports::IContrastPictureSource>()> makePictures;
};

class CContrastDlgReportCycle : public platform::Dialog {
public:
  enum Control : unsigned {
    kIdSelectCycle = 1512,
    kIdAllCycle = 1515,
    kIdAddCurve = 790,
    kIdAddOpened = 1519,
    kIdBrowse = 1128,
    kIdText = 1197,
    kIdExcel = 1199,
    kIdPdf = 1201,
    kIdList = 34000,
  };

  CContrastDlgReportCycle(ContrastReportContext context, QWidget* parent = nullptr);
  ~CContrastDlgReportCycle() override;

  void LoadCurveList();
  void SaveCurveList();
  void OnAddCurve();
  void OnAddOpenedCurve();
  void OnBrowsePath();
  void OnExport();

  // Edits a curve-group string (the curve-group settings dialog); none when cancelled. Tests
  // replace it.
  std::function<std::optional<std::wstring>(const std::wstring&)> m_editGroups;

  // For tests.
  NS_ZEQ_WND::NS_ZEQ_WND_LIST::CListCheckBox* List() const { return m_list; }
  QRadioButton* Radio(unsigned id) const;
  QCheckBox* AddOpened() const { return m_addOpened; }
  QLineEdit* FolderEdit() const { return m_folder; }
  QLineEdit* NameEdit() const { return m_name; }
  QLineEdit* TitleEdit() const { return m_title; }
  const reports::CReportSetting& Setting() const { return m_setting; }

protected:
  void OnInitDialog() override;
  bool OnCommand(unsigned id) override;
  void OnOK() override { OnExport(); }
  // While an export runs: asks whether to stop it and sets the writer's stop flag on OK.
  void OnCancel() override;

private:
  class ProgressSink;
  class OwnerPrompt;

  void BuildControls();
  void BuildFileBox();  // the file box, the progress bar and the buttons
  void AddRow(const CurveGroup& group);
  void FillFromGroups();
  void Message(const std::wstring& chinese, const std::wstring& english);

  ContrastReportContext m_ctx;
  std::unique_ptr<CKetrinParameter> m_param;  // over the context's profile
  std::unique_ptr<ProgressSink> m_sink;
  std::unique_ptr<OwnerPrompt> m_prompt;
  std::vector<CurveGroup> m_groups;        // the dialog's groups: the first rows of the list
  std::vector<CurveGroup> m_openedGroups;  // the rows after them ("增加打开曲线")
  reports::CReportSetting m_setting;       // only m_strGroupsName is used
  NS_ZEQ_WND::NS_ZEQ_WND_LIST::CListCheckBox* m_list = nullptr;
  QRadioButton* m_select = nullptr;
  QRadioButton* m_all = nullptr;
  QCheckBox* m_addOpened = nullptr;
  QLineEdit* m_title = nullptr;
  QLineEdit* m_folder = nullptr;
  QLineEdit* m_name = nullptr;
  QRadioButton* m_text = nullptr;
  QRadioButton* m_excel = nullptr;
  QRadioButton* m_pdf = nullptr;
  QProgressBar* m_progress = nullptr;
  reports::CReportBase* m_running = nullptr;  // the writer of the export in progress
};

// Runs the dialog modally over a parent (the comparison table).
void RunContrastCycleExport(QWidget* parent, const ContrastReportContext& context);

}  // namespace reportview
