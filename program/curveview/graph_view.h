// CJqGraphView: the curve pane, the left-hand pane of a test window beside the record grid. It
// hosts the curve-group tab strip (25 pixels across its top) and the curve window (from 30 pixels
// down to its bottom) and does little drawing of its own:
//  - its first update takes the record layout of its document's file, creates both child
//    windows, turns the curve settings stored with the test file (or, without any, the profile's
//    curve groups) into tabs, repairs groups that do not fit the file's columns, and starts the
//    first group's curves;
//  - it relays the private messages between the record grid and the curve window (the grid
//    posts to the pane, the pane sends on) and keeps the shown group's axis ranges equal to what
//    the plot shows, so that the last zoom of every group is stored with the file;
//  - it runs the curve-group settings and the axis range dialog from the plot's context menu,
//    prints and previews the graph, and writes the groups back into the document's view layout
//    after an accepted edit and when it goes.
//
// Messages (curve_messages.h), each relayed with its wParam and lParam and the target's result:
//   to the curve window: WM_LOCATE_TIME, WM_CURVE_LOCATE_CYCLE, WM_GRAPH_RESET, WM_GRID_REDRAW
//     (as 0, 0), WM_SET_PANEL_COLOR; WM_DATA_CHANGED reopens the file's reader first and then
//     tells the strip and the curve window;
//   to the record grid: WM_LOCATE_RECORD, WM_LOCATE_CYCLE;
//   kept: WM_GRAPH_XRANGE .. WM_GRAPH_Y4RANGE (double* minimum, double* maximum) become the
//     current tab's ranges; WM_CURVE_COMMAND (wParam a command id) carries the plot's context
//     menu commands 21002 (curve groups), 21008 (axis ranges), 57607 and 57609 (print, preview).
// The pane finds the grid as the window at pane 1 of its parent splitter (and the grid finds the
// pane at pane 0). After a failed first update (no document, or a file without a column table)
// the pane stays empty and every relay to the curve window goes nowhere.
//
// Ownership: the pane owns the curve window and the tab strip (the strip owns the groups). The
// document and the services are the caller's and outlive the pane. User-interface thread only.
#pragma once

#include <QString>

#include <functional>
#include <vector>
#include <memory>
#include <optional>
#include <string>

#include "platform/qt/printing.h"
#include "platform/qt/window.h"
#include "program/curveview/graph_tab_ctrl.h"
#include "program/curveview/graph_wnd.h"

class CDataCache;
class CDataStatistics;
class GraphRangeDlg;
struct ViewLayout;
namespace NS_ZEQ {
class CXmlProfile;
}

namespace curveview {

// What the pane uses of its test's document (the shell's document implements it).
class IGraphViewDocument {
public:
  virtual ~IGraphViewDocument() = default;
  // The first data cache (the grid's); its reader's column table is what the groups are checked
  // against. Null when the document has none.
  virtual CDataCache* FirstCache() = 0;
  // The second pair, which the curves read.
  virtual CDataCache* CurveCache() = 0;
  virtual CDataStatistics* CurveStatistics() = 0;
  // The view layout, whose curve settings the pane reads at its first update and replaces.
  virtual ViewLayout& Layout() = 0;
};

// What the pane uses of the application (all optional).
struct GraphViewServices {
  GraphWndServices window;                 // handed to the curve window (parameters, units, ...)
  NS_ZEQ::CXmlProfile* profile = nullptr;  // where the tab strip stores the groups
  std::optional<platform::Font> tabFont;   // the application's second shared font
  QString loadingPicture;                  // the curve window's "loading" picture; empty: none
  // Shows a text in the program's status bar; empty: the status bar of the pane's main window
  // (or of the application's first main window).
  std::function<void(const std::wstring&)> showStatus;
};

// The record layout of the pane's file: the column table (the reader's, not owned; it stays
// valid while the document's curve cache keeps that reader) and the length of a record's
// variable part (record length minus the 36-byte fixed part).
struct PaneRecordLayout {
  const VYK90::VarInfoTable* table = nullptr;
  int32_t varPartLength = 0;
};

// The print viewport of a pane of `client` pixels on a device of `dpiX` x `dpiY` dots per inch:
// per axis (size x dpi / 96, in integers) x 1.1, truncated.
platform::Size PrintViewportExtent(platform::Size client, int dpiX, int dpiY);
// The print viewport as it goes on a page of `page` pixels: kept when it fits, else scaled down,
// keeping its aspect, to the largest size that fits (each side truncated). An empty page gives an
// empty size.
platform::Size FitPrintViewport(platform::Size viewport, platform::Size page);
// Prints a pane's picture: `draw` paints the pane's client rectangle into a bitmap, which goes
// into dc at (0, 0) at the print viewport for `dpiX` x `dpiY`, fitted into `page`. Nothing for an
// empty client rectangle.
void PrintPanePicture(platform::DrawContext& dc, const platform::Rect& client,
                      const platform::Rect& page, int dpiX, int dpiY,
                      const std::function<void(platform::DrawContext&, const platform::Rect&)>& draw);

class CJqGraphView : public platform::Window {
  Q_OBJECT
public:
  static constexpr int kTabHeight = 25;
  static constexpr int kTabGap = 5;        // between the strip and the curve window at creation
  static constexpr int kResizedTop = 30;   // the curve window's top after a resize
  static constexpr unsigned kGraphWndId = 20001;
  static constexpr unsigned kTabCtrlId = 10001;
  static constexpr int kLogCode = 653;
  static constexpr int kLogLevel = 2;
  // The toolbar commands the pane hands to the curve window's panel.
  static constexpr unsigned kFirstToolCommand = 32987;
  static constexpr unsigned kLastToolCommand = 32994;

  // document: null makes a pane that stays empty.
  explicit CJqGraphView(IGraphViewDocument* document, QWidget* parent = nullptr);
  // Saves the groups into the view layout, then deletes the curve window and the strip (which
  // stores the groups in the profile).
  ~CJqGraphView() override;

  // Before OnInitialUpdate.
  void SetServices(GraphViewServices services) { m_services = std::move(services); }
  IGraphViewDocument* GetDocument() const { return m_document; }

  // The first update (see above).
  void OnInitialUpdate();
  // Takes the curve cache's column table and variable-part length as the pane's record layout
  // and hands the table to the tab strip; false without a document, a reader or a column table
  // (then nothing changes). The layout is the pane's own: no other window reads it.
  bool ReadVarInfo();
  // The same after reopening the reader on its file, so that appended data show.
  bool ReloadVarInfo();
  // Replaces the view layout's curve settings with one per tab, in tab order.
  void SaveCurveSettings();
  // Repairs the groups' X and Y types that the file's columns do not offer; false when it
  // repaired anything (or without a document or reader).
  bool ValidateCurveGroups();
  // After a repair of the groups: the log line's text in the status bar as well, since the
  // group the user saved no longer plots what it did.
  void TellRepaired();
  // The axis range dialog over the curve window's rulers.
  void OnGraphRange();
  // Hands the panel background colour (wParam) to the curve window.
  virtual platform::LResult OnSetPanelColor(platform::WParam wParam, platform::LParam lParam);
  // The toolbar commands 32987 to 32994 go to the curve window's panel; true when handled.
  bool OnCmdMsg(unsigned id);
  // The tab strip's selection notice: the group title and the curves of the current tab.
  void OnTabSelChange();

  // Printing: the printout of the whole graph (one page, drawn to the print viewport), the print
  // dialog and the preview.
  platform::Printout MakePrintout();
  // Gives the lines every printed page starts with (the test's file name and information).
  void SetPrintHeading(std::function<std::vector<std::wstring>()> heading)
  {
    m_printHeading = std::move(heading);
  }
  void OnFilePrint();
  void OnFilePrintPreview();
  // Draws the graph for a printing device of the given resolution into dc at (0, 0), scaled to
  // the print viewport fitted into `page` (FitPrintViewport); nothing before the first update.
  void OnDraw(platform::DrawContext& dc, const platform::Rect& page, int dpiX, int dpiY);

  // --- state, for the frame around the pane and for tests ---
  CGraphWnd* GetGraphWnd() const { return m_pGraphWnd.get(); }
  CJqGraphTabCtrl& TabCtrl() { return m_tabCtrl; }
  const std::wstring& GroupTitle() const { return m_strGroupTitle; }
  const PaneRecordLayout& RecordLayout() const { return m_layout; }
  // The record grid: the window at pane 1 of the parent splitter; null when there is none.
  platform::Window* GridPane() const;

protected:
  // Runs the axis range dialog modally; true when it ended with OK.
  virtual bool RunGraphRangeDialog(GraphRangeDlg& dialog);

  bool OnCommand(unsigned id) override;
  platform::LResult OnNotify(const platform::NotifyHeader& header) override;
  void OnSize(int cx, int cy) override;
  bool OnMouseWheel(unsigned flags, int delta, platform::Point p) override;

private:
  void RegisterMessages();
  platform::LResult OnCurveCommand(unsigned id);
  platform::LResult OnDataChanged();
  platform::LResult OnAxisRange(unsigned message, const double* min, const double* max);
  platform::LResult RelayToGraphWnd(unsigned message, platform::WParam w, platform::LParam l);
  platform::LResult RelayToGrid(unsigned message, platform::WParam w, platform::LParam l);
  void CreateChildren();
  void LoadStoredGroups();
  bool TakeVarInfo(CDataCache* cache);
  bool HasGraphWindow() const;
  // Moves the ranges of every group to the scheme's units when they changed since (the units
  // the groups were read or last moved in).
  void MoveRangesToCurrentUnits();

  IGraphViewDocument* m_document;  // not owned
  GraphViewServices m_services;
  // Declared before the curve window: the strip goes last.
  CJqGraphTabCtrl m_tabCtrl;
  std::unique_ptr<CGraphWnd> m_pGraphWnd;
  std::wstring m_strGroupTitle;
  int m_nTabHeight = kTabHeight;
  std::function<std::vector<std::wstring>()> m_printHeading;
  PaneRecordLayout m_layout;
  CUnitScheme m_rangeUnits;  // the units the groups' ranges are in
};

}  // namespace curveview
