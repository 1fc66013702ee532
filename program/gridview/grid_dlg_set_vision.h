// CGridDlgSetVision: the grid's modal "参数设置" / "Parameter Setting" dialog. Its left part edits
// the column settings of the three grid layers of the document (shown, display unit, decimals,
// width), on three tabs over one check-box list with an in-place edit and drop-down list; its
// right part edits the program-wide analysis parameters (cycle division, cycles shown at opening,
// super-capacitor range, platform voltage, tolerance and step, absolute capacity and energy).
//
// OK, in order: collect the list, apply the column states and widths to the grid, store the
// capacity options, check and store the analysis parameters (a refusal keeps the dialog open,
// with what was applied so far left applied), write the column settings into the document's
// view layout and the widths into the profile, redraw every test window, close.
//
// The rules are the plain functions of program/grid/grid_settings_rules.h. What reaches beyond
// the grid goes through SettingsEntries() (grid_settings_commands.h).
//
// Ownership: the owner grid and its document outlive the dialog. User-interface thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/qt/dialog.h"
#include "program/settings/view_layout.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QTabBar;
class QLabel;
class QPushButton;
class QGroupBox;
namespace platform {
class ListCtrl;
}

namespace gridview {

class CGridView;

class CGridDlgSetVision : public platform::Dialog {
public:
  // List columns.
  enum ListColumn : int { kName = 0, kDataType = 1, kUnit = 2, kSignificance = 3, kWidth = 4 };
  static constexpr int kLayers = 3;

  explicit CGridDlgSetVision(CGridView* owner);
  ~CGridDlgSetVision() override;

  // The message box (text, caption); tests replace it.
  std::function<void(const std::wstring& text, const std::wstring& caption)> say;

  // --- handlers, public for the tests ---
  void OnTabChanged(int tab);
  // A click on a list cell: opens the in-place editor where the cell can be edited.
  void OnListClick(int row, int column);
  void OnKillFocusWidthEdit();
  void OnKillFocusCombo();
  // Context-menu commands 11025 / 11026.
  void CheckAllRows(bool check);
  void OnShowAllClicked();
  int SaveCapacityOptions();
  int SaveCycleParam();
  // The OK button's steps (as kIdOk runs them).
  void OnOK() override;

  // --- what the dialog shows ---
  int CurrentTab() const { return m_tab; }
  const std::vector<ColumnSetting>& Working(int layer) const { return m_working[layer]; }
  platform::ListCtrl* List() const { return m_list; }
  QTabBar* Tabs() const { return m_tabs; }
  QLineEdit* CellEdit() const { return m_cellEdit; }
  QComboBox* CellCombo() const { return m_cellCombo; }
  QCheckBox* ShowAllBox() const { return m_showAll; }
  QLineEdit* CountEdit() const { return m_count; }
  QRadioButton* ModeRadio(int mode) const;  // 1, 2, 3 or 5
  QLineEdit* StartStepEdit() const { return m_startStep; }
  QLineEdit* StepCountEdit() const { return m_stepCount; }
  QLineEdit* SuperCapLowEdit() const { return m_capLow; }
  QLineEdit* SuperCapHighEdit() const { return m_capHigh; }
  QLineEdit* PlatformVoltageEdit() const { return m_platVol; }
  QLineEdit* ToleranceEdit() const { return m_tolerance; }
  QRadioButton* PlatformRadio(int kind) const { return m_platform[kind]; }
  QCheckBox* AbsCapacityBox() const { return m_absCapacity; }
  QCheckBox* AbsEnergyBox() const { return m_absEnergy; }
  QCheckBox* SingleStepBox() const { return m_singleStep; }

protected:
  void OnInitDialog() override;
  bool OnCommand(unsigned id) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildControls();
  void SetTexts();
  void BuildLayerFromGrid(int layer);
  void FillList(int layer);
  void CollectList(int layer);
  // The unit choice of a unit cell's text: the entry's `current` choice while the cell shows its
  // text, else the text's place among the units offered for the column.
  uint8_t CollectedUnitChoice(int layer, uint32_t id, uint8_t current,
                              const std::wstring& text) const;
  // The decimals cell of an entry. A number column (floating point) without decimals of its own
  // shows the pattern of those it is printed with (DefaultDecimalsOf); reading the cell back
  // keeps the default. Other columns show their pattern, empty for the default.
  std::wstring DecimalsText(int layer, const ColumnSetting& s) const;
  // The decimals a number column prints without a choice; -1 for other columns.
  int DefaultDecimals(int layer, uint32_t id) const;
  void FillParameters();
  void ApplyColumnsToGrid();
  void PlaceOverCell(QWidget* editor, int row, int column);
  // Whether an editor is open over this cell of the current tab's list.
  bool Editing(int row, int column) const;
  // Ends the open edit before the list changes under it (another tab or another row): a choice
  // of the drop-down list or a width in range is kept, anything else dropped.
  void EndCellEdit();
  void ForgetCellEdit();
  // Whether `text` is among the texts the column's drop-down list offers for the row (a unit of
  // the row's unit kind, or a decimals pattern).
  bool OffersText(int row, int column, const std::wstring& text) const;
  std::wstring ColumnTitle(int layer, uint32_t id) const;
  int LayerColumnCount(int layer) const;
  void Say(const std::wstring& text, const std::wstring& caption = std::wstring());

  CGridView* m_grid;
  std::vector<ColumnSetting> m_working[kLayers];
  int m_tab = 2;
  int m_editTab = -1;  // the tab, row and column of the cell the open editor edits
  int m_editRow = -1;
  int m_editColumn = -1;

  QTabBar* m_tabs = nullptr;
  platform::ListCtrl* m_list = nullptr;
  QLineEdit* m_cellEdit = nullptr;
  QComboBox* m_cellCombo = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;

  QGroupBox* m_modeGroup = nullptr;
  QRadioButton* m_modeCharge = nullptr;
  QRadioButton* m_modeDischarge = nullptr;
  QRadioButton* m_modeStep = nullptr;
  QRadioButton* m_modeStart = nullptr;
  QLineEdit* m_startStep = nullptr;
  QLineEdit* m_stepCount = nullptr;
  QLabel* m_stepCountLabel = nullptr;
  QLabel* m_capLabel = nullptr;
  QLineEdit* m_capLow = nullptr;
  QLineEdit* m_capHigh = nullptr;
  QLabel* m_platLabel = nullptr;
  QLineEdit* m_platVol = nullptr;
  QLineEdit* m_tolerance = nullptr;
  QRadioButton* m_platform[3] = {};
  QCheckBox* m_showAll = nullptr;
  QLabel* m_showLast = nullptr;
  QLineEdit* m_count = nullptr;
  QLabel* m_cycles = nullptr;
  QCheckBox* m_absCapacity = nullptr;
  QCheckBox* m_absEnergy = nullptr;
  QCheckBox* m_singleStep = nullptr;
  QCheckBox* m_overlay = nullptr;
};

}  // namespace gridview
