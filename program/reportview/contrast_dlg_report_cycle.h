// CContrastDlgReportCycle: the comparison's cycle export dialog (the comparison table's command
// 32790). The user picks the cycles (selected or all), the curve groups (a check list filled
// from "strContrastGroupsName"), the folder, file name, title and format; "导出" stores those
// choices in the parameter profile and asks the layered report writer for the comparison report
// (DoContrastReport). No writer writes that report yet, so the export ends with "导出失败！" and
// the dialog stays open with the choices stored.
//
// Ownership: the context's profile and comparison settings are the caller's and outlive the
// dialog; the dialog owns its curve groups (one per list row), its settings record and the
// writer of an export, which lives only during the command. Window thread only: the export runs
// within the command.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/dialog.h"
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
  NS_ZEQ::CXmlProfile* profile = nullptr;  // required
  CContrastParam* contrast = nullptr;      // the comparison's settings, handed to the writer
  std::wstring homeFolder;                 // where the default folder lies (empty: home)
  int language = 0;                        // 0 Chinese, 1 English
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
};

// Runs the dialog modally over a parent (the comparison table).
void RunContrastCycleExport(QWidget* parent, const ContrastReportContext& context);

}  // namespace reportview
