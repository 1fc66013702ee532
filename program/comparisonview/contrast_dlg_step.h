// CContrastDlgStep (dialog 390, "工步对比"): the steps of each file for the step comparison. The
// file shown is a tree of its cycles (folded groups) and their steps (CContrastCheckRadioCtrl);
// quick picks check all steps, the steps of a kind, one step of one cycle, or the step at one
// position of every cycle whose step there has the reference cycle's type. OK writes each file's
// `steps` (ascending); Cancel leaves every file as it was. "复制当前参数给其它通道" copies the
// shown choice to the other files by cycle index and position in the cycle, where their step
// there is of the same type.
//
// The checks live in a StepTree (contrast_choice.h) of the shown file, which the tree control
// shows after every change; the control's clicks come back as its notification 100.
// Ownership: see CContrastChoiceDlg; the tree control is a Qt child of the dialog.
// User-interface thread only.
#pragma once

#include "program/comparisonview/contrast_check_radio_ctrl.h"
#include "program/comparisonview/contrast_dlg_base.h"

class CContrastDlgStep : public CContrastChoiceDlg {
  Q_OBJECT
public:
  static constexpr unsigned kIdCheckAll = 1297;
  static constexpr unsigned kIdCharge = 1299;
  static constexpr unsigned kIdDischarge = 777;
  static constexpr unsigned kIdCcCharge = 786;
  static constexpr unsigned kIdCcDischarge = 794;
  static constexpr unsigned kIdCycleBox = 1308;
  static constexpr unsigned kIdStepBox = 1310;
  static constexpr unsigned kIdPickStep = 1292;
  static constexpr unsigned kIdReferenceBox = 1023;
  static constexpr unsigned kIdPickSameStep = 1294;
  static constexpr unsigned kIdExpandAll = 1302;
  static constexpr unsigned kIdFoldAll = 1305;

  explicit CContrastDlgStep(QWidget* parent = nullptr);

  CContrastCheckRadioCtrl* Tree() const { return m_tree; }
  const contrast_choice::StepTree& Steps() const { return m_steps; }

protected:
  void OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(unsigned id) override;
  platform::LResult OnNotify(const platform::NotifyHeader& header) override;
  void OnComboChanged(unsigned id, int index) override;
  void ShowFile(int index) override;

private:
  void SaveCurrentFile();
  // The step box 1310: the steps of one cycle of the shown file by their position.
  void FillStepCombo(int cycle);
  // Rebuilds the tree's groups (folded) for the shown file.
  void FillTree();
  // The tree shows the checks of m_steps.
  void ShowChecks();
  void OnKindPick(unsigned id);
  void OnSameStepPick();
  void OnTreeCheck(int row);

  CContrastCheckRadioCtrl* m_tree = nullptr;
  contrast_choice::StepTree m_steps;
};
