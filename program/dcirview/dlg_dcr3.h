// CDlgDcr3: the DCIR window of a test's record grid. It turns pairs of records into resistances:
// pairs from the grid's marked record rows (grid command 45036, a double-click on a marked row,
// Refresh), from adjacent steps (Step DCIR, CDlgDcrStep) and from current pulses (Pulse DCIR,
// CDlgDcrPulse). It lists the rows (pair k is rows 2k and 2k + 1), plots the resistance over test
// time with the largest, smallest and offset labels, copies chosen rows or a column to the
// clipboard, and deletes rows together with the grid marks they came from.
//
// The grid owns the mark list; every row keeps the path of the mark it was made from, so
// deleting a row removes exactly its own mark. Rows hold V, mA and mΩ; the unit scheme chooses
// what is shown. The rules are the plain functions of program/dcir.
//
// The rows of the grid's marks and of the step pairs are read on a worker (a test of millions of
// steps takes seconds), through a record reader of its own over the file's record region and the
// step index as it was when the command began: meanwhile the dialog's progress bar shows how far
// it is and its Cancel (or Esc) stops it, the commands that would compute or change the rows are
// disabled and say why, and the rows and the grid's marks stay as they were until the pass has
// ended. Hiding the dialog, a new computation and the dialog's end stop it; a stopped pass
// changes nothing. A pass over displayed cycles that changed meanwhile is dropped, and the
// dialog says so.
//
// Ownership: the grid creates the dialog hidden when it is first shown and destroys it with
// itself; OK and Cancel only hide it. The dialog owns its rows, rulers, panel, curve manager
// (which owns the curve and its source), formatters and the passes' worker (joined when the
// dialog ends); the grid and its document outlive it. User-interface thread only, but for the
// passes, which touch nothing of the dialog, the grid or the document's cache.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/qt/background_task.h"
#include "platform/qt/dialog.h"
#include "program/curves/graph_format.h"
#include "program/dcir/dcir_log.h"
#include "program/dcir/dcir_report.h"
#include "program/dcir/dcir_rows.h"
#include "program/dcir/dcir_texts.h"
#include "program/dcir/dcir_types.h"
#include "program/dcirview/dlg_dcr_pulse.h"
#include "program/settings/unit_scheme.h"
#include "toolkit/graph/curve_manager.h"
#include "toolkit/graph/ruler_manager.h"

class CListCtrlExStyle;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace gridview {
class CGridView;
}
namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {
class CCurvePanel;
class CRulerCtrl;
}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ

namespace dcirview {

class CDcrPlotArea;

// The colour dialog over a colour; nothing when cancelled.
std::optional<COLORREF> ChooseColour(QWidget* parent, COLORREF colour);
// A colour button's face in the colour.
void ShowSwatch(QPushButton& button, COLORREF colour);

class CDlgDcr3 : public platform::Dialog {
public:
  // Control ids of the commands.
  static constexpr unsigned kIdDelete = 1037;
  static constexpr unsigned kIdDeleteAll = 1043;
  static constexpr unsigned kIdRefresh = 1046;
  static constexpr unsigned kIdCopy = 1278;
  static constexpr unsigned kIdLine = 1384;
  static constexpr unsigned kIdPoints = 1386;
  static constexpr unsigned kIdPointsAndLine = 1388;
  static constexpr unsigned kIdColour = 1407;
  static constexpr unsigned kIdPulseDcir = 1437;
  static constexpr unsigned kIdStepDcir = 1462;
  static constexpr unsigned kIdReport = 1390;
  static constexpr unsigned kIdReportSetting = 1393;
  static constexpr unsigned kIdCopyRows = 32997;
  static constexpr unsigned kIdCopyColumn = 32998;

  explicit CDlgDcr3(gridview::CGridView& grid);
  ~CDlgDcr3() override;

  // The grid's entry: the dialog made and initialised but not shown (showing and hiding it would
  // take the activation from the test's window).
  static std::unique_ptr<QWidget> CreateHidden(gridview::CGridView& grid);

  // Runs a parameter dialog modally; tests replace it to answer the dialog.
  using ModalRunner = std::function<int(platform::Dialog&)>;
  void SetModalRunner(ModalRunner runner) { m_runModal = std::move(runner); }

  // Rows of the grid's marked record rows, read on the worker.
  virtual void CalcDcir();
  virtual void OnStepDcir();
  virtual void OnPulseDcir();
  void OnDeleteSelected();
  void OnDeleteAll();
  virtual void OnCopy();
  void OnCopyColumns();
  void OnDataChanged();
  // The report workbook of the rows (Generate Report): into the template's copy in the report
  // folder, or a new book where the save dialog says.
  virtual void OnReport();
  // The report settings (CDlgDcrReport), run modally.
  virtual void OnReportSetting();
  void OnDblClkList(int item);
  virtual void OnCurveKind(int style);
  void SetCurveColour(COLORREF colour);

  const std::vector<dcir::DcirRow>& Rows() const { return m_rows; }
  CListCtrlExStyle* List() const { return m_list; }
  QLabel* MaxLabel() const { return m_max; }
  QLabel* MinLabel() const { return m_min; }
  QLabel* OffsetLabel() const { return m_offset; }
  QPushButton* Button(unsigned id) const;
  CDcrPlotArea* Plot() const { return m_plot; }
  int Highlight() const;
  // The list's chosen items, in list order.
  std::vector<int> SelectedItems() const;
  void SelectItems(const std::vector<int>& items);
  void SetChosenColumn(int column) { m_column = column; }

  // While a pass runs on its worker (from the command until its rows are shown or it is
  // stopped).
  bool Working() const { return m_work->Running(); }
  // Stops a running pass; the rows and the grid's marks stay as they were.
  void StopWork();
  // The dialog's progress bar with its Cancel button.
  platform::StatusProgress* Progress() const { return m_progress; }
  // The note of a pass that was dropped (empty otherwise).
  QLabel* WorkNote() const { return m_workNote; }
  // For tests that hold a pass: called on the worker at every report of its progress.
  void SetWorkGate(std::function<void()> gate) { m_work->SetProgressGate(std::move(gate)); }

protected:
  void OnInitDialog() override;
  bool OnCommand(unsigned id) override;
  void OnOK() override
  {
    StopWork();
    hide();
  }
  void OnCancel() override
  {
    StopWork();
    hide();
  }
  // Refresh: the rows again from the grid's marks here.
  virtual void OnRefresh() { CalcDcir(); }
  virtual void SetTexts();
  // The list's row count from the rows, its texts in the units of now.
  virtual void FillList();
  // The text of a list cell, asked by the list for the rows it shows.
  virtual std::wstring CellTextOf(int row, int column) const;
  virtual void UpdateStats();
  // The largest, smallest and offset labels of the resistances.
  virtual dcir::StatsLabels LabelsOf(double max, double min, const dcir::DcirUnits& units) const
  {
    return dcir::StatsLabelsOf(max, min, units);
  }
  DcirDocument Document() const;
  dcir::DcirUnits Units() const;
  // The rows and grid marks of the pulse pairs of the displayed steps, shown.
  void TakePulseRows(const std::vector<dcir::DcrPulseStep>& steps);
  // The list's context menu at a column.
  virtual void OnRClickList(int column);
  // The log code of deletions.
  virtual int LogCode() const { return dcir::kDcirLogCode; }
  // Last changes to freshly made rows (none here).
  virtual void AdjustRows(std::vector<dcir::DcirRow>&) {}
  // A report of the rows with the stored template (when it reads as a workbook), positions and
  // the channel block and curve picture; the caller names the output.
  dcir::DcirReportRequest ReportRequest(size_t items, const std::wstring& places) const;
  // After a computation or a deletion: list, buttons, curve, labels.
  void ShowRows();
  // Each list column at its own width (m_columnWidths), widened to its header's and its cells'
  // texts where they are wider; the list then keeps room for all its columns, so that the
  // resistance (and power) results are on screen without scrolling.
  void FitColumns();
  void ApplyMarks(std::vector<NS_ZEQ_LIST::FoldPath> marks);

  // What a pass hands back to the window's thread.
  struct PassResult {
    std::optional<dcir::SelectionList> marks;  // the grid's new marks; nothing: none handed
    std::vector<dcir::DcirRow> rows;
  };
  // A pass on the worker, telling its progress.
  using Pass = std::function<PassResult(dcir::DcirRecordReader& reader,
                                        const dcir::GridCycles& cycles,
                                        const dcir::PassProgress& progress)>;
  // Runs the pass on the worker over a record reader of its own and the displayed cycles of now,
  // `text` on the bar; `take` gets its result (the marks sorted in the grid's order) on the
  // window's thread, unless the pass was stopped or the displayed cycles changed meanwhile.
  // False, and nothing runs, without an index or the grid's cycles.
  bool RunPass(const std::wstring& text, Pass pass, std::function<void(PassResult&)> take);
  // The step pairs' marks of a step pass, then their rows: the two halves of its progress.
  static dcir::PassProgress Half(const dcir::PassProgress& progress, bool second);

  gridview::CGridView& m_grid;
  std::vector<dcir::DcirRow> m_rows;
  dcir::DcirUnits m_listUnits;  // the units of the list's texts, taken when it is filled
  ModalRunner m_runModal;
  CListCtrlExStyle* m_list = nullptr;
  std::vector<int> m_columnWidths;  // the list columns' own widths, in column order
  QLabel* m_max = nullptr;
  QLabel* m_min = nullptr;
  QLabel* m_offset = nullptr;
  QLabel* m_unit = nullptr;
  CDcrPlotArea* m_plot = nullptr;
  QHBoxLayout* m_labelsRow = nullptr;  // the labels and the colour button

private:
  void Build();
  void ShowColour();  // the swatch of the curve colour
  void OnSelectionChanged();
  // Enables Delete or Copy Data, which act on the chosen rows, or Delete All, which acts on every
  // row; disabled, the button's tip says why, in the language.
  void EnableWithReason(unsigned id, bool enabled);
  bool Ask(const wchar_t* zh, const wchar_t* en);
  // A button's state from what it wants and whether a pass holds it.
  void ApplyEnabled(unsigned id);
  // Every button that a running pass holds, disabled or given back.
  void ShowWorking();

  CUnitScheme m_defaultUnits;  // the units shown when the grid has no unit scheme
  QPushButton* m_colourButton = nullptr;
  std::vector<std::pair<unsigned, QPushButton*>> m_buttons;
  std::vector<std::pair<unsigned, bool>> m_wanted;  // whether a button would be enabled
  platform::StatusProgress* m_progress = nullptr;   // the passes' bar; child of the dialog
  QLabel* m_workNote = nullptr;
  std::unique_ptr<platform::BackgroundTask> m_work;  // the passes
  COLORREF m_colour = 0;
  int m_column = -1;  // the list column chosen for a column copy
};

}  // namespace dcirview
