// The comparison window's choice of cycles and steps, file by file: a file selector, the chosen
// file's cycles in a check list with range tools (from / to / apply, select all, reverse), and
// the file's steps in a check list; "copy" hands the shown file's choice to the other files.
//
// Use: RunStepSettingDialog, or construct, SetFiles, assign m_stepChoices, DoModal. The cycle
// checks are edited in work copies of the file records and the step checks in m_stepChoices;
// only OK writes each file's chosen cycles into its record. Cancel leaves the records as they
// were (the caller keeps its own step choices unless it copies the dialog's after OK).
// The rules are plain functions (program/curves/graph_step_choice.h).
//
// User-interface thread only. The file records are the caller's and must outlive the dialog.
#pragma once

#include <QComboBox>

#include <map>
#include <vector>

#include "platform/qt/dialog.h"
#include "program/curves/graph_step_choice.h"
#include "toolkit/controls/check_report_ctrl.h"
#include "toolkit/controls/list_check.h"

class CDlgGraphStepSetting : public platform::Dialog {
  Q_OBJECT
public:
  static constexpr unsigned kStepList = 1506;
  static constexpr unsigned kFileCombo = 1508;
  static constexpr unsigned kCycleList = 1272;
  static constexpr unsigned kFromCombo = 1276;
  static constexpr unsigned kToCombo = 1022;
  static constexpr unsigned kApply = 1274;
  static constexpr unsigned kSelectAll = 1267;
  static constexpr unsigned kReverse = 1269;
  static constexpr unsigned kCopyToOthers = 1278;

  explicit CDlgGraphStepSetting(QWidget* parent = nullptr);

  // Keeps the pointers and makes the work copies of the records, in order.
  void SetFiles(const std::vector<ContrastFileItem*>& files);
  const std::vector<ContrastFileItem*>& Files() const { return m_files; }
  const std::vector<ContrastFileItem>& WorkRecords() const { return m_work; }

  // Per file, in file order, its step rows; set before the dialog runs, read after OK.
  std::vector<GraphStepChoices> m_stepChoices;

  // The handlers (public for the tests).
  void OnFileChange();
  void OnSelectAll();
  void OnReverseSelect();
  void OnApplyRange();
  void OnCopyToOthers();

  QComboBox* Combo(unsigned id) const;
  NS_ZEQ_WND::NS_ZEQ_WND_LIST::CListCheckBox* CycleList() const { return m_cycleList; }
  NS_ZEQ_WND::NS_ZEQ_WND_REPORT::CCheckReportCtrl* StepList() const { return m_stepList; }

protected:
  void OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(unsigned id) override;

private:
  void BuildControls();
  void SetTexts(int language);
  void ShowFileCycles(int file);
  void StoreCycleChecks();
  void StoreStepChecks();
  void FillStepList(const GraphStepChoices& choices);
  std::vector<bool> CycleChecks() const;
  void SetCycleChecks(const std::vector<bool>& checks);
  // The step rows' checks in the order the rows were filled (step 1 first), however sorted.
  std::vector<bool> StepChecks() const;

  NS_ZEQ_WND::NS_ZEQ_WND_REPORT::CCheckReportCtrl* m_stepList = nullptr;
  QComboBox* m_fileCombo = nullptr;
  NS_ZEQ_WND::NS_ZEQ_WND_LIST::CListCheckBox* m_cycleList = nullptr;
  QComboBox* m_fromCombo = nullptr;
  QComboBox* m_toCombo = nullptr;
  int m_nStepFile = 0;
  int m_nCycleFile = -1;
  std::vector<ContrastFileItem*> m_files;
  std::vector<ContrastFileItem> m_work;
  std::map<unsigned, QWidget*> m_texts;
};

// Runs the dialog modally over the files and their step rows; on OK the records hold their
// chosen cycles, `stepChoices` takes the dialog's and the result is true.
bool RunStepSettingDialog(QWidget* parent, const std::vector<ContrastFileItem*>& files,
                          std::vector<GraphStepChoices>& stepChoices);
