// The cycle choices of the comparison's files, one file shown at a time:
//  - CContrastDlgCycle (dialog 384, "循环对比参数设置"): the cycles of each file for the cycle
//    comparison, in a check list of its cycles with "全选", "反选" and a range pick; OK writes each
//    file's `cycles` (ascending);
//  - CContrastDlgWhole (dialog 388, "整体对比"): the cycle range of each file for the whole-test
//    comparison; OK writes each file's `firstCycle` and `lastCycle`, and stays open while the
//    range shown is refused.
// Both copy the shown file's choice to the other files with "复制当前参数给其它通道"; Cancel leaves
// every file as it was.
//
// Ownership: see CContrastChoiceDlg; the cycle list is a Qt child of the dialog.
// User-interface thread only.
#pragma once

#include "program/comparisonview/contrast_dlg_base.h"
#include "toolkit/controls/list_check.h"

class CContrastDlgCycle : public CContrastChoiceDlg {
  Q_OBJECT
public:
  static constexpr unsigned kIdCheckAll = 1267;
  static constexpr unsigned kIdInvert = 1269;
  static constexpr unsigned kIdRangePick = 1274;

  explicit CContrastDlgCycle(QWidget* parent = nullptr);

  NS_ZEQ_WND::NS_ZEQ_WND_LIST::CListCheckBox* CycleList() const { return m_list; }

protected:
  void OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(unsigned id) override;
  void ShowFile(int index) override;

private:
  // The shown copy's `cycles` from the list's checks.
  void SaveCurrentFile();
  std::vector<uint8_t> Checks() const;
  // Every row whose check differs from `checks` set through the list's notifying setter.
  void ApplyChecks(const std::vector<uint8_t>& checks);
  void OnRangePick();

  NS_ZEQ_WND::NS_ZEQ_WND_LIST::CListCheckBox* m_list = nullptr;
};

class CContrastDlgWhole : public CContrastChoiceDlg {
  Q_OBJECT
public:
  explicit CContrastDlgWhole(QWidget* parent = nullptr);

protected:
  void OnOK() override;
  bool OnCommand(unsigned id) override;
  void ShowFile(int index) override;

private:
  // Stores the range shown into the shown copy; false, with the message of a backwards range,
  // when it is refused (an end beyond the file's cycles is refused without a message).
  bool SaveCurrentFile();
};
