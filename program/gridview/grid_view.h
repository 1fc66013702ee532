// CGridView: the record grid of one opened test, the right-hand pane of its child window. A
// folding list view over the test's CGridDataAccess, folded by cycle, step and record, which adds
// the grid's colours, its row and fold-button drawing under the show mode, a mark column with the
// rows' log lights, the located-row arrow and the DCIR pair marks, the per-layer column layout
// kept in the document's view layout and in the parameter profile, the bilingual context menu,
// page printing, and the log and step-process dialogs it owns.
//
// The rules (log levels, path order, show-mode rules, default widths, layout restore and
// write-back) live in program/grid; this class applies them to its windows and draws.
//
// The copy and the search run on a worker (the view's one long work at a time) with the status
// bar's progress and its Cancel (Esc); the view goes on painting and answering meanwhile, and
// their result reaches the clipboard or the located row once they end.
//
// Ownership: the document's data (cache, statistics, channel information, view layout,
// parameters) is borrowed and outlives the view; the view owns its data access, row readers,
// menus, child dialogs and its long work, which reads only what it shares or owns and is
// stopped and joined when the view goes. Messages still queued for the view when it is
// destroyed are dropped. User-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/qt/background_task.h"
#include "platform/qt/menu.h"
#include "platform/qt/printing.h"
#include "program/grid/grid_column_layout.h"
#include "program/grid/grid_copy.h"
#include "program/grid/grid_data_access.h"
#include "program/grid/grid_dcir_marks.h"
#include "program/grid/grid_navigation.h"
#include "program/grid/grid_tips.h"
#include "program/grid/row_reader.h"
#include "toolkit/folding_list/view/folding_list_view.h"

class QPainter;
class CDataChlInfo;
class CKetrinParameter;
class CUnitScheme;
namespace NS_ZEQ {
class CXmlProfile;
}
class CLogModDlg;
class CStepProcess;
class CGridTipWnd;

namespace gridview {

// What the grid borrows of its document.
struct GridDocument {
  CDataCache* cache = nullptr;
  CDataStatistics* statistics = nullptr;
  CDataChlInfo* channelInfo = nullptr;  // null: no step-process dialog
  ViewLayout* layout = nullptr;         // null: the profile's layout, written nowhere
  CKetrinParameter* param = nullptr;    // null: empty profile lists and all log lights on
  NS_ZEQ::CXmlProfile* profile = nullptr;  // null: no log-light settings dialog
  CUnitScheme* units = nullptr;            // null: the time format is not stored
  // The test opened without a layout block of its own: before the first binding, the layers
  // whose view layout holds no columns take the default columns (FillOpeningColumns).
  bool defaultColumns = false;
};

// Geometry of the grid beyond the folding list's.
inline constexpr int kLogLightSize = 14;
inline constexpr int kDcirMarkSize = 12;
inline constexpr int kTextRightInset = 10;

class CGridView : public NS_ZEQ_LIST::CFoldingListView {
  Q_OBJECT
public:
  explicit CGridView(const GridDocument& document, QWidget* parent = nullptr);
  ~CGridView() override;

  // Binds a data access (the folding list's binding plus the grid's): -1 when the base binding
  // fails, else 0.
  int SetDataAccess(NS_ZEQ_LIST::IFoldingDataAccess* access, int mode) override;
  CGridDataAccess* DataAccess() const { return m_access.get(); }
  // What the grid borrows of its document.
  const GridDocument& Document() const { return m_doc; }
  CGridTipWnd* Tip() const { return m_tip.get(); }
  // Sends the locate message with the time of the record that the view layout remembers (its
  // locate position, a record index), so that the grid opens scrolled to it; nothing without
  // one, for a record that cannot be read, or for one outside the cycles the grid shows (no
  // message box then). The first update calls it.
  void LocateStoredPosition();
  // The test time (microseconds) of the record at an index of the file; empty when it cannot be
  // read.
  std::optional<uint64_t> RecordTimeUs(uint32_t index) const;
  // The device-log window the grid owns, made on the first call after the first update bound the
  // grid to a file (null before), so that opening a file builds no window it may never show.
  CLogModDlg* LogDialog();
  bool IsBound() const { return m_bound; }

  // A relayed private message of the child frame (data changed, redraw, grid commands). Data
  // changed (the program's language among others) also renames the file's variables, runs the
  // device log's initialisation again and gives the step-process window the language.
  long OnPaneMessage(unsigned message, uintptr_t wParam, intptr_t lParam);

  // --- rows ---
  // Log level 0-3 of a page row, as computed at the last refresh.
  int GetRowLogLevel(int pageRow) const;
  const std::vector<int>& RowLogLevels() const { return m_rowLevels; }
  // The log-light switches of levels 1, 2 and 3.
  void SetLogLightSwitches(bool hint, bool warning, bool error);
  bool LogLightSwitch(int level) const { return level >= 1 && level <= 3 && m_logLights[level]; }
  // The located row, by its path (the arrow follows it through folds); empty to forget it.
  void SetLocatedPath(const NS_ZEQ_LIST::FoldPath& path);
  // The DCIR pair marks, kept in path order.
  void SetDcirMarks(std::vector<NS_ZEQ_LIST::FoldPath> marks);
  const std::vector<NS_ZEQ_LIST::FoldPath>& DcirMarks() const { return m_dcirMarks; }
  // The mark box of a page row.
  platform::Rect GetMarkRect(int pageRow) const;

  // --- columns ---
  int GetColumnWidth(int layer, int position) override;
  // The ids of the layer's shown columns in display order (layer 0 to 2).
  void GetLayerSelection(std::vector<uint32_t>& ids, int layer) const;
  // The settings dialog's column states of a layer, by catalogue position.
  void ApplyLayerColumnStatus(int layer, const NS_ZEQ::CStatusManage& flags);
  // The layer's catalogue: its column ids in catalogue order.
  const Catalogue& LayerCatalogue(int layer) const { return CatalogueOf(layer); }
  // Shows (appended at the right end) or hides a column by its catalogue position, as its column
  // menu item does; false when nothing changed.
  bool SetColumnShown(int layer, int position, bool shown);
  // Writes the layer's shown flags into the document's view layout.
  void OnColumnsChanged(int layer);
  // A click on a header item (its position in the header, indent item included).
  void OnHeaderItemClick(unsigned headerId, int item);
  // The headers again from the layers' shown columns and titles; the column menus relabelled.
  void RebuildHeaders();
  const WidthTable& Widths(int layer) { return Model().WidthMap(layer); }

  // --- menus ---
  void BuildContextMenus();
  void RefreshMenuTexts();
  platform::PopupMenu* ContextMenu() const { return m_menu.get(); }

  // --- drawing ---
  // Renders the grid as the screen shows it (rows, selection, mark column, corner) into a bitmap
  // of the client size; printing draws each page the same way.
  void RenderView(platform::Bitmap& bitmap);
  // The same into any context, over the client area from (0, 0).
  void DrawPage(platform::DrawContext& dc);
  // The grid's page for printing: the heading lines (SetPrintHeading), then the page as the screen
  // shows it with the shown layer's header above the rows, texts kept as texts.
  platform::Printout MakePrintout();
  // Gives the lines every printed page starts with (the test's file name and information).
  void SetPrintHeading(std::function<std::vector<std::wstring>()> heading)
  {
    m_printHeading = std::move(heading);
  }

  // The refresh cycle after a setting or a data change.
  void RefreshAll();
  // Called from the event loop, once, when the grid found its file cut short while it was open
  // (records it could not read any more); the owner tells the user and reloads the file.
  void SetOnFileCutShort(std::function<void()> onCutShort) { m_onFileCutShort = std::move(onCutShort); }
  // True when the grid's file no longer holds records it held when it opened (a read found them
  // gone, or the file is shorter now); the owner's handler is then asked for (once) from the
  // event loop. The commands that read every record (export, DCIR, copy) ask first.
  bool NoticeLostRecords();

  bool OnCommand(unsigned id) override;

  // --- navigation (the private messages' handlers) ---
  // Locates the record nearest to a test time: 0, or -1 when it is not in the grid (a message
  // box says why, except for a record outside its step).
  int OnLocateRow(uint64_t timeUs);
  // Locates a cycle's row (0-based index): 0, or -1 outside the range or without a row.
  int OnLocateCycle(int32_t cycle);
  // A new cycle range (0-based first and last): 1 when the grid was bound to it, else 0.
  int OnCycleRange(int32_t first, int32_t last);
  int LocatedRow() const { return m_locatedRow; }
  // The log follow located a record: the next paint of the mark column (asked for here)
  // double-clicks the located row's mark, which tells the curve pane to show the record.
  void SetFollowClick();
  bool FollowClickPending() const { return m_followClick; }
  const std::optional<NS_ZEQ_LIST::FoldPath>& LocatedPath() const { return m_locatedPath; }
  const FoldToggles& Toggles() const { return m_toggles; }
  CStepProcess* StepProcess() const { return m_stepProcess.get(); }
  // The copy command's text as it goes to the clipboard (before code page 936).
  std::wstring CopyText();
  // The copy command's work over the shown layer; empty when there is nothing to copy.
  std::optional<GridCopyJob> MakeCopyJob();
  // Whether a copy or a search runs; Cancel (Esc) stops it.
  bool LongWorkRunning() const { return m_work->Running(); }
  void CancelLongWork() { m_work->Cancel(); }
  // Tests: holds the long works started from now on at each progress report
  // (platform::BackgroundTask::SetProgressGate).
  void SetLongWorkGate(std::function<void()> gate) { m_work->SetProgressGate(std::move(gate)); }
  // Tests: the most clipboard text a copy makes (kMaxCopyBytes unless set).
  void SetCopyLimit(uint64_t bytes) { m_copyLimit = bytes; }
  // The curve pane: the window at pane 0 of the grid's splitter; null without one.
  platform::Window* CurvePane() const;
  // The row whose tip timer runs (-1 none), and the row under the last hover.
  int TipRow() const { return m_tipRow; }
  int HoverRow() const { return m_hoverRow; }

protected:
  void OnColumnListsLoaded() override;
  void InitColumnWidths() override;
  void ShowLayerHeader(int layer) override;
  void ResetLayers() override;
  void RefreshVisibleRows(int updateLocate = 0) override;
  void InitColors() override;
  void DrawRow(platform::DrawContext& dc, int index, int row) override;
  void DrawFoldGlyph(platform::DrawContext& dc, const platform::Rect& box, int state) override;
  void DrawLeftStrip(platform::DrawContext& dc) override;
  void OnHeaderItemChanged(unsigned id, const platform::NotifyHeader& notify) override;
  void OnHeaderColumnMoved(unsigned id, const platform::NotifyHeader& notify) override;
  void OnHeaderItemClicked(unsigned id, const platform::NotifyHeader& notify) override;
  void OnPaint(platform::DrawContext& dc) override;
  void OnContextMenu(platform::Point screen) override;
  void OnRButtonDown(unsigned flags, platform::Point p) override;
  void OnLButtonDown(unsigned flags, platform::Point p) override;
  void OnLButtonDblClk(unsigned flags, platform::Point p) override;
  void OnMouseMove(unsigned flags, platform::Point p) override;
  void OnMouseHover(unsigned flags, platform::Point p) override;
  void OnTimer(unsigned id) override;
  void OnVScroll(unsigned code, int pos, platform::ScrollBar* bar) override;
  using CFoldingListView::OnKeyDown;
  void OnKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
  // The grid's accelerators: Ctrl+C copies, Ctrl+D marks DCIR pairs, Esc stops a copy or search.
  void keyPressEvent(QKeyEvent* e) override;

private:
  void OnInitialUpdate();
  // The default columns of the layers without any in the view layout (the opening's rule).
  void FillOpeningLayout();
  void CreateDialogs();
  // The file's record-data variables take their names in the language now current.
  void RenameFileVariables();
  void UpdateRowLevels();
  const Catalogue& CatalogueOf(int layer) const;
  int CataloguePosition(int layer, ColumnKey id) const;
  void RefillHeader(int layer);
  void GreyKeyColumns();
  void ToggleColumnFromMenu(unsigned id);
  void DrawFoldButton(platform::DrawContext& dc, const platform::Rect& box, int state, int layer);
  void DrawLogLight(platform::DrawContext& dc, const platform::Rect& box, int level);
  void DrawCorner(platform::DrawContext& dc);
  // After a paint: the pending follow click, as a double click on the located row's mark.
  void ClickFollowedRow();
  void DrawCellText(platform::DrawContext& dc, const std::wstring& text,
                    const platform::Rect& area);
  ProfileLayer ProfileOf(int layer) const;
  std::vector<ColumnSetting>* StoredColumns(int layer) const;
  void StoreProfileWidths(int layer);
  GridContext& Context();
  // The time format index: the unit scheme's time type, which every view of the program reads;
  // without a scheme, the one the grids share.
  int TimeType() const;

  // --- commands ---
  bool RunGridCommand(unsigned id);
  void RegisterMessages();
  void OnFoldUp();
  void ApplyLevelFolds(const std::vector<LevelFold>& folds);
  void Refold();
  void OnShowMode(unsigned id);
  void OnTimeFormat(unsigned id);
  void OnShowEnd();
  void OnDcir(bool pulse);
  void OnStepProcess();
  void OnMarkDcir();
  void OnReloadLogLights();
  void OnCopy();
  void OnExport();
  void OnSearchLine();
  void ShowLocated(int row, const NS_ZEQ_LIST::FoldPath& path);
  void LocateTime(uint64_t timeUs);
  void PostToCurvePane(unsigned message, uint64_t value);
  int ShowMessage(const std::wstring& text, const std::wstring& caption = std::wstring());
  void NotYetAvailable(unsigned command);
  // While a copy or search runs: says so and answers true (the grid runs one at a time).
  bool RefuseWhileLongWork();

  // --- mouse and tips ---
  // The page row at a point (-1 none), and where the row stands in the test.
  int PageRowAt(platform::Point p) const;
  RowPlace PlaceOfPageRow(int pageRow) const;
  void SetProcessStep(int pageRow);
  void HideTip();
  // Hides the tip and forgets a tip still due (a menu is about to open over the rows).
  void DismissTip();

  GridDocument m_doc;
  GridContext m_context;
  std::unique_ptr<CGridDataAccess> m_access;
  bool m_bound = false;
  bool m_widthsReset = false;
  // Catalogue per layer and key -> catalogue position.
  std::vector<Catalogue> m_catalogues;
  std::vector<std::map<ColumnKey, int>> m_positions;

  std::vector<int> m_rowLevels;
  bool m_logLights[4] = {false, true, true, true};
  std::optional<NS_ZEQ_LIST::FoldPath> m_locatedPath;
  int m_locatedRow = -1;
  bool m_followClick = false;
  std::vector<NS_ZEQ_LIST::FoldPath> m_dcirMarks;
  int m_clickedLayer = -1;
  // From a right click until its context menu closed: the row (of all rows) it was on, -1 for
  // none. "向上折叠" folds that row's parent, also while two or more selected rows keep the
  // right click from making it the current row; a menu without a right click (the keyboard's
  // menu key) acts on the current row.
  std::optional<int> m_contextRow;
  FoldToggles m_toggles;
  int m_hoverRow = -1;
  int m_tipRow = -1;
  std::shared_ptr<const StepIndex> m_rangeIndex;  // the index the cycle range was bound with

  // Draws a header's items as texts into a printer page, at the header's place in the grid.
  void PrintHeader(QPainter& painter, const NS_ZEQ_LIST::CHeaderCtrl& header);

  std::unique_ptr<platform::PopupMenu> m_menu;
  std::function<std::vector<std::wstring>()> m_printHeading;
  std::function<void()> m_onFileCutShort;
  bool m_cutShortNoticed = false;
  std::unique_ptr<CLogModDlg> m_logDlg;
  std::unique_ptr<CStepProcess> m_stepProcess;
  std::unique_ptr<CGridTipWnd> m_tip;  // made hidden at the first update
  std::unique_ptr<QWidget> m_dcirDlg;
  std::unique_ptr<QWidget> m_dcirPDlg;
  uint64_t m_copyLimit = kMaxCopyBytes;  // the most clipboard text a copy makes
  // Declared last: stopped and joined before the rest of the view goes.
  std::unique_ptr<platform::BackgroundTask> m_work;
};

}  // namespace gridview
