/*
 * Connects the record grid's settings code to the curve window, the cycle bar and the main frame
 * through plain functions stored in a shared table. The functions that take a grid look its frame
 * up at every call, so no window pointer is kept between calls. Where the frame or pane is absent,
 * they do nothing or return null or an empty optional. After a reload, a cycle range has to be set
 * for the curves to load.
 */
#include "program/shell/test_window_entries.h"

#include "program/curveview/graph_wnd.h"
#include "program/curveview/scope_view.h"
#include "program/gridview/grid_settings_commands.h"
#include "program/gridview/grid_view.h"
#include "program/shell/child_frame.h"
#include "program/shell/ketrin_app.h"
#include "program/shell/ketrin_doc.h"
#include "program/shell/main_frame.h"

namespace {

CGraphWnd* CurveWindowOf(gridview::CGridView& grid)
{
  CChildFrame* frame = CChildFrame::OfPane(&grid);
  return frame ? frame->CurveWindow() : nullptr;
}

void StopCurveLoading(gridview::CGridView& grid)
{
  if (CGraphWnd* curves = CurveWindowOf(grid)) {
    curves->Panel().StropThreadLoading3ScrnPoints();
    curves->StopPWinLoadingPointsThread();
  }
}

CDataStatistics* CurveStatistics(gridview::CGridView& grid)
{
  CChildFrame* frame = CChildFrame::OfPane(&grid);
  if (!frame || !frame->CurveWindow())
    return nullptr;
  // Borrowed pointer: the document's smart pointer keeps ownership, so don't delete it.
  return frame->GetDocument()->m_pCurveDataStatis.get();
}

// The curve window binds its pair again, so that the range the bar announces next reloads the
// curves over the new division even when it did not change.
void ReloadCurves(gridview::CGridView& grid)
{
  CChildFrame* frame = CChildFrame::OfPane(&grid);
  CGraphWnd* curves = frame ? frame->CurveWindow() : nullptr;
  if (!curves)
    return;
  CKetrinDoc* doc = frame->GetDocument();
  curves->SetDataSource(doc->m_pCurveDataCache.get(), doc->m_pCurveDataStatis.get());
}

void SetCycleRange(gridview::CGridView& grid, int first, int count)
{
  // Cycles count from 1 here: first 1 with count 1 shows the opening cycle alone, which the grid
  // holds as cycle 0.
  if (CChildFrame* frame = CChildFrame::OfPane(&grid))
    frame->SetCycleRange(first, count);
}

std::optional<int> BarLastCycle(gridview::CGridView& grid)
{
  CChildFrame* frame = CChildFrame::OfPane(&grid);
  if (!frame || !frame->ScopePane())
    return std::nullopt;
  const scope::CycleRange& range = frame->ScopePane()->GetRange();
  // Turns the 1-based start into a 0-based last cycle: first 181 with 20 shown gives 199.
  return range.first + range.show - 2;
}

void RedrawAllWindows()
{
  // The cast also yields null when no main frame is set, so an early redraw request does nothing.
  auto* main = dynamic_cast<CMainFrame*>(CKetrinApp::Instance().m_pMainFrame);
  if (!main)
    return;
  for (CChildFrame* frame : main->ChildFrames())
    frame->OnGridRedraw();
}

}  // namespace

void InstallTestWindowEntries()
{
  gridview::GridSettingsEntries& entries = gridview::SettingsEntries();
  entries.stopCurveLoading = StopCurveLoading;
  entries.curveStatistics = CurveStatistics;
  entries.reloadCurves = ReloadCurves;
  entries.setCycleRange = SetCycleRange;
  entries.barLastCycle = BarLastCycle;
  entries.redrawAllWindows = RedrawAllWindows;
}
