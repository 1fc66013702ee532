// CContrastListView: the table below the comparison's curves. For every file taking part in the
// comparison it lists what is compared: the chosen cycles with their charge and discharge
// capacities (cycle comparison), the chosen steps with their cycle, number and type (step
// comparison), or the cycle range (whole-test comparison). Rows and texts are ContrastTable's
// (program/comparison); the table shows them through a ContrastTableModel in a list of full-row
// selection and grid lines, 18 pixels a row.
//
// Messages: 9126 fills the table anew for the settings' mode (another mode leaves it as it is);
// 9129 (statistics, cycle or step index) selects and shows the row of a clicked curve; 10001 sets
// the headers of the last fill in the current language. A click on a row sends 9128 (file, index
// or -1) to the curve view, pane 0 of the table's splitter. In the cycle comparison a right click
// shows the popup "隐藏其他曲线" (32788: 9130 to the curve view per file as HideOtherCurvesPlan
// says), "显示所有曲线" (32789: 9130 with -1 for every file of the list) and "导出循环的记录数据"
// (32790: climbs to the frame, which opens the cycle export dialog over the table).
//
// Ownership: the comparison settings (the file list's) and the unit scheme are not owned and must
// outlive the table; the table owns its model, its list and the cycle list it hands with 9130.
// User-interface thread only; the frame's splitter owns the table.
#pragma once

#include <QTableView>

#include <cstdint>
#include <vector>

#include "platform/qt/window.h"
#include "program/comparison/contrast_table.h"

class CContrastParam;
class CUnitScheme;
class ContrastTableModel;

class CContrastListView : public platform::Window {
  Q_OBJECT
public:
  static constexpr int kRowHeight = 18;

  explicit CContrastListView(QWidget* parent = nullptr);

  // The comparison's settings (the file list's) and the unit scheme of the capacities (null:
  // milliampere-hours); neither is owned.
  void SetParam(const CContrastParam* param) { m_param = param; }
  void SetUnits(const CUnitScheme* units) { m_units = units; }

  // 9126: the rows of the settings' current mode; 10001: the headers in the current language.
  void OnRefresh();
  void OnLanguageChanged();
  // 9129: selects (adding to the selection) and shows the row of that file's cycle or step.
  void OnSelectRow(const CDataStatistics* statistics, uint32_t index);

  // What tests look at and drive.
  QTableView& List() { return *m_list; }
  const ContrastTableModel& Model() const { return *m_model; }
  std::vector<int> SelectedRows() const;
  int Rebuilds() const { return m_rebuilds; }
  int LanguageChanges() const { return m_languageChanges; }

protected:
  void OnSize(int cx, int cy) override;
  bool OnCommand(unsigned id) override;

private:
  // Each column at its own width, widened to its header's and its cells' texts where they are
  // wider (the English capacity headers are, and long file names).
  void FitColumnWidths();
  void OnClick(int row);
  void OnRightClick(platform::Point client);
  void OnHideOtherCurves();
  void OnShowAllCurves();
  ContrastTableUnits Units() const;
  static bool English();
  // The curve view, pane 0 of the splitter that holds the table; null while not placed.
  platform::Window* CurveView() const;

  const CContrastParam* m_param = nullptr;  // the file list's
  const CUnitScheme* m_units = nullptr;     // the application's
  ContrastTableModel* m_model = nullptr;    // Qt children of the table
  QTableView* m_list = nullptr;
  bool m_filled = false;
  // The unit the shown cells were written in: a language switch renames the headers in it, as
  // the cells keep their texts until the next fill.
  ContrastTableUnits m_filledUnits;
  std::vector<uint32_t> m_cycles;  // the cycles handed with 9130, kept until the next hand-over
  int m_rebuilds = 0;
  int m_languageChanges = 0;
};
