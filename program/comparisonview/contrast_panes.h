// The right-hand panes of the comparison window: CContrastView (the curves, above) and
// CContrastListView (the table, below). The curve view holds the strip of curve-group tabs (25
// pixels high) and below it, from 30 pixels down, the curve window; it rebuilds the curves on the
// left pane's 9126 and on a change of tab, and passes the file messages 9127, 9128 and 9130 on to
// the curve window. Both panes count the messages they took (for the window's tests). The table
// is CContrastListView (contrast_list_view.h).
// User-interface thread only; the frame's splitter owns them.
#pragma once

#include <cstdint>

#include "platform/qt/printing.h"
#include "platform/qt/window.h"
#include "program/comparisonview/contrast_list_view.h"
#include "program/comparisonview/contrast_wnd.h"
#include "records/var_info.h"

class CContrastParam;
struct CurveGroup;
namespace curveview {
class CJqGraphTabCtrl;
}

class CContrastView : public platform::Window {
public:
  static constexpr int kTabHeight = 25;
  static constexpr int kTabGap = 5;
  static constexpr unsigned kTabCtrlId = 10001;

  explicit CContrastView(QWidget* parent = nullptr);
  ~CContrastView() override;

  // Creates the curve window over the comparison's parameters (the file list's, not owned) and
  // the tab strip with the groups ContrastStartGroups gives for the profile's stored ones (the
  // strip stores them back when it goes), and shows the first tab's group. `existsFlag` is set
  // while the curve window lives (may be null); `services` go to the curve window.
  void Attach(CContrastParam* param, bool* existsFlag = nullptr, ContrastWndServices services = {});

  // The printout of the curve window's composed picture (57607 prints it, 57609 previews it):
  // drawn at 1.1 times its screen size in printer pixels per 96 screen pixels.
  platform::Printout MakePrintout();
  void DrawPrintout(platform::DrawContext& dc, const platform::Rect& page, int dpiX, int dpiY);

  CContrastWnd* CurveWnd() const { return m_wnd; }
  curveview::CJqGraphTabCtrl* Tabs() const { return m_tabs; }
  int Rebuilds() const { return m_rebuilds; }
  int ColourChanges() const { return m_colourChanges; }
  int LastColourRow() const { return m_lastColourRow; }
  int CycleExports() const { return m_cycleExports; }

protected:
  void OnSize(int cx, int cy) override;
  platform::LResult OnNotify(const platform::NotifyHeader& header) override;
  // The curve tools 32987 to 32994 go to the curve window (which hands them to its panel).
  bool OnCommand(unsigned id) override;
  // Zooms only when the pointer lies over the curve window's plot panel; elsewhere (the tab
  // strip, the rulers) the wheel does nothing.
  bool OnMouseWheel(unsigned flags, int delta, platform::Point p) override;

private:
  // Rebuilds the curve window with `group` (a copy is taken by the window).
  void ShowGroup(const CurveGroup* group);
  // Command 21002: the curve-group settings dialog over the tabs; after OK the curves show the
  // selected tab's group.
  void OnGraphSetting();
  // Command 21003: the file and step choice dialog over the included files, then a rebuild.
  void OnStepSetting();
  // The record layout the tabs' curve-group dialog offers the columns of: that of the first file
  // drawn (included and loaded), copied, so that the strip never points into a file that goes;
  // none without such a file.
  void TakeRecordLayout();
  // Command 21004 (and the main window's 10104): the cycle export entry over this view.
  void OnExportCycleData();
  platform::LResult Relay(unsigned message, platform::WParam w, platform::LParam l);

  CContrastParam* m_param = nullptr;             // the file list's, not owned
  CContrastWnd* m_wnd = nullptr;                 // child, owned by the Qt parent
  curveview::CJqGraphTabCtrl* m_tabs = nullptr;  // child, owned by the Qt parent
  int m_rebuilds = 0;
  int m_colourChanges = 0;
  int m_lastColourRow = -1;
  int m_cycleExports = 0;
  VYK90::VarInfoTable m_layout;  // the strip's record layout while it has one
};
