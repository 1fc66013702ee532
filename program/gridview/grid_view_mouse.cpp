// CGridView's mouse, tips and keys: clicks on rows, the corner and the DCIR marks, the double
// click that moves the curve pane, the right button's selection, the hover tips (timers 1 and 2),
// the scroll thumb's tip, the page keys and the grid's own accelerators (Ctrl+C, Ctrl+D).
#include <QApplication>
#include <QKeyEvent>

#include <algorithm>

#include "language/type_names.h"
#include "platform/base/codepage.h"
#include "platform/qt/message_box.h"
#include "platform/qt/scroll_bar.h"
#include "program/data/data_cache.h"
#include "program/data/data_chl_info.h"
#include "program/data/data_statistics.h"
#include "program/dialogs/log_light_setting_dlg.h"
#include "program/dialogs/step_process.h"
#include "program/grid/grid_view_ids.h"
#include "program/gridview/grid_settings_commands.h"
#include "program/gridview/grid_view.h"
#include "program/gridview/grid_view_hooks.h"
#include "program/settings/ketrin_parameter.h"
#include "toolkit/wnd/grid_tip_wnd.h"

namespace gridview {

using NS_ZEQ_LIST::FoldPath;
using platform::Point;

namespace {

constexpr unsigned kTipTimer = 1;
constexpr unsigned kHideTimer = 2;
constexpr int kTipDelayMs = 1000;
constexpr int kTipShownMs = 3000;
// Hover reports come almost at once; the wait a user notices before a tip is kTipDelayMs.
constexpr int kHoverMs = 1;

}  // namespace

// Returns an index into Model().Rows(), or -1 both for a point off the rows and for a slot below
// the last described row, so callers need only test for a negative value.
int CGridView::PageRowAt(Point p) const
{
  const int row = RowFromPoint(p.x, p.y);
  return row >= 0 && row < Model().DescribedRows() ? row : -1;
}

RowPlace CGridView::PlaceOfPageRow(int pageRow) const
{
  // An index off the page or missing statistics gives an empty place, so callers may pass -1
  // unchecked but must test the place's fields before using them.
  if (pageRow < 0 || pageRow >= Model().DescribedRows() || !m_doc.statistics)
    return RowPlace{};
  return PlaceOfRow(Model().Rows()[static_cast<size_t>(pageRow)], *m_doc.statistics->Index());
}

void CGridView::SetProcessStep(int pageRow)
{
  if (!m_stepProcess)
    return;
  const RowPlace place = PlaceOfPageRow(pageRow);
  // A cycle row, like an empty place, passes -1, which leaves no step highlighted.
  m_stepProcess->SetCurrentStep(
      place.step && place.layer != kCycleLayer ? static_cast<int>(place.step->index) : -1);
}

void CGridView::HideTip()
{
  if (m_tip)
    m_tip->HideTip();
}

void CGridView::DismissTip()
{
  // Both timers stop before the tip is hidden; otherwise a tip still due could come up afterwards,
  // for instance over an open context menu.
  KillTimer(kTipTimer);
  KillTimer(kHideTimer);
  HideTip();
}

void CGridView::OnLButtonDown(unsigned flags, Point p)
{
  const platform::Rect strip = Areas().leftStrip;
  // The corner above the rows: the log-light settings.
  if (p.y < Areas().rows.top && p.x <= strip.left + kLogLightSize) {
    if (m_doc.profile && m_doc.param) {
      CLogLightSettingDlg dialog(*m_doc.profile, *m_doc.param, SharedGridState().language, this);
      if (dialog.DoModal() != 0) {
        OnCommand(Id(GridCommand::kReloadLogLights));
        Invalidate();
        // The choice is the program's: every other test window's lights follow it.
        if (SettingsEntries().redrawAllWindows)
          SettingsEntries().redrawAllWindows();
      }
    }
    return;
  }
  // Empty means that no right click chose a row, so a menu opened by keyboard works on the current
  // row instead of an earlier right-clicked one.
  m_contextRow.reset();
  const int pageRow = PageRowAt(p);
  if (pageRow < 0) {
    CFoldingListView::OnLButtonDown(flags, p);
    return;
  }
  NS_ZEQ_LIST::IFoldingLayer* layer = Model().Layer();
  FoldPath path;
  if (layer)
    layer->RowToPath(Model().FirstVisibleRow() + pageRow, path);
  // The rectangle alone is not enough, since log lights are drawn there too; the row's path must
  // also be among the marks. A marked row skips the log text below, whose message box would get in
  // the way of the double click that opens DCIR.
  const bool onMark = GetMarkRect(pageRow).Contains(p) &&
                      std::find(m_dcirMarks.begin(), m_dcirMarks.end(), path) != m_dcirMarks.end();
  if (onMark) {
    CFoldingListView::OnLButtonDown(flags, p);
    return;
  }
  if (m_locatedPath)
    m_locatedPath = path;  // the arrow follows the click, once a row was located
  SetProcessStep(pageRow);
  const RowPlace place = PlaceOfPageRow(pageRow);
  std::wstring text;
  if (place.step && m_doc.statistics) {
    const uint32_t position = place.position.value_or(0);
    std::wstring device;
    if (m_doc.channelInfo)
      device = platform::GbkToWide(DevTypeToStr(m_doc.channelInfo->Device().DevType));
    text = RecordLogText(*m_doc.statistics->Index(), *place.step, position, device,
                         SharedGridState().language);
  }
  // Only the strip's right half shows the text: in a strip from 0 to 20 half is 10, so a click at
  // 15 opens the message and one at 5 selects the row. The message path returns before the base
  // class, which leaves the selection as it was.
  const int half = strip.left + strip.Width() / 2;
  if (!text.empty() && p.x >= half && p.x <= strip.right) {
    ShowMessage(text);
    return;
  }
  CFoldingListView::OnLButtonDown(flags, p);
}

void CGridView::OnLButtonDblClk(unsigned, Point p)
{
  const int pageRow = PageRowAt(p);
  NS_ZEQ_LIST::IFoldingLayer* layer = Model().Layer();
  if (pageRow < 0 || !layer)
    return;
  const int row = Model().FirstVisibleRow() + pageRow;
  FoldPath path;
  layer->RowToPath(row, path);
  // A double click on a mark opens DCIR and leaves the located row where it is.
  if (GetMarkRect(pageRow).Contains(p) &&
      std::find(m_dcirMarks.begin(), m_dcirMarks.end(), path) != m_dcirMarks.end()) {
    OnCommand(Id(GridCommand::kDcir));
    return;
  }
  m_locatedRow = row;
  m_locatedPath = path;
  InvalidateRect(Areas().leftStrip);
  const RowPlace place = PlaceOfPageRow(pageRow);
  // A cycle row sends its cycle index; rows of other layers send a record time, under a different
  // message.
  if (place.layer == kCycleLayer) {
    if (place.cycle >= 0)
      PostToCurvePane(Id(GridMessage::kCurveLocateCycle), static_cast<uint64_t>(place.cycle));
    return;
  }
  if (!place.position || !m_doc.cache)
    return;
  const std::optional<uint64_t> time = RecordTimesOf(m_doc.cache->GetRecordFile())(*place.position);
  // An inner record row without a readable time posts nothing, while a row of another layer falls
  // back to time 0.
  if (!time && place.layer == kInnerRecordLayer)
    return;
  PostToCurvePane(Id(GridMessage::kLocateTime), time.value_or(0));
}

void CGridView::OnRButtonDown(unsigned flags, Point p)
{
  CFoldingListView::OnRButtonDown(flags, p);
  BuildContextMenus();
  const int pageRow = PageRowAt(p);
  m_clickedLayer = pageRow >= 0 ? Model().Rows()[static_cast<size_t>(pageRow)].layer : -1;
  // Here -1 records a right click off the rows, which differs from the empty value that a left
  // click leaves.
  m_contextRow = pageRow >= 0 ? Model().FirstVisibleRow() + pageRow : -1;
  if (pageRow < 0)
    return;
  SetProcessStep(pageRow);
  // Two or more selected rows stay selected so that the menu can act on all of them; m_contextRow
  // still tells fold-up which row was clicked.
  if (Model().SelectedRows().size() < 2)
    SelectRow(Model().FirstVisibleRow() + pageRow, false);
  ShowLayerHeader(m_clickedLayer);
}

void CGridView::OnMouseMove(unsigned flags, Point p)
{
  CFoldingListView::OnMouseMove(flags, p);
  // Without focus this move only takes it, and hover tracking starts with the next move.
  if (HasFocus())
    TrackMouse(kHoverMs);
  else
    SetFocus();
}

void CGridView::OnMouseHover(unsigned, Point p)
{
  const int pageRow = PageRowAt(p);
  if (pageRow < 0) {
    // No real row equals -1, so a tip timer still running finds a mismatch in OnTimer and shows
    // nothing.
    m_hoverRow = -1;
    HideTip();
    return;
  }
  const int row = Model().FirstVisibleRow() + pageRow;
  if (row != m_hoverRow)
    HideTip();
  m_hoverRow = row;
  // The timer is set only when the row changes. Repeated hovers over row 7, say, leave the first
  // 1000 ms delay running instead of starting it again.
  if (m_hoverRow != m_tipRow) {
    SetTimer(kTipTimer, kTipDelayMs);
    m_tipRow = m_hoverRow;
  }
}

void CGridView::OnTimer(unsigned id)
{
  if (id == kHideTimer) {
    HideTip();
    KillTimer(kHideTimer);
    return;
  }
  if (id != kTipTimer) {
    CFoldingListView::OnTimer(id);
    return;
  }
  // Killed at once so that it fires a single time for each row hovered.
  KillTimer(kTipTimer);
  if (!HasFocus())
    return;
  const Point cursor = GetCursorPos();
  const int pageRow = PageRowAt(cursor);
  // The pointer or the rows may have moved during the delay, so the row is looked up afresh and
  // must still be the hovered one.
  if (pageRow < 0 || Model().FirstVisibleRow() + pageRow != m_hoverRow) {
    HideTip();
    return;
  }
  if (!m_tip)
    return;
  m_tip->SetTipText(RowTipText(PlaceOfPageRow(pageRow), SharedGridState().language));
  const Point screen = ClientToScreen(cursor);
  m_tip->Invalidate();
  m_tip->ShowTip(screen.x, screen.y);
  SetTimer(kHideTimer, kTipShownMs);
  m_tipRow = m_hoverRow;
}

void CGridView::OnVScroll(unsigned code, int pos, platform::ScrollBar* bar)
{
  // The base class scrolls first, so the places read below belong to the new page.
  CFoldingListView::OnVScroll(code, pos, bar);
  const int described = Model().DescribedRows();
  // Only a thumb drag shows this tip, naming the first and last described rows; any other scroll
  // code hides it. The zero check also keeps described - 1 from going negative.
  if (code != platform::kSbThumbTrack || described == 0 || !m_tip) {
    HideTip();
    return;
  }
  m_tip->SetTipText(ScrollTipText(PlaceOfPageRow(0), PlaceOfPageRow(described - 1)));
  const Point screen = ClientToScreen(GetCursorPos());
  m_tip->ShowTip(screen.x, screen.y);
}

void CGridView::keyPressEvent(QKeyEvent* e)
{
  // Escape is taken only while long work runs and otherwise reaches the base class. Modifiers must
  // match exactly, so Ctrl+Shift+C is not a copy.
  if (e->modifiers() == Qt::NoModifier && e->key() == Qt::Key_Escape && LongWorkRunning()) {
    CancelLongWork();
    return;
  }
  if (e->modifiers() == Qt::ControlModifier && e->key() == Qt::Key_C) {
    OnCommand(Id(GridCommand::kCopyKey));
    return;
  }
  if (e->modifiers() == Qt::ControlModifier && e->key() == Qt::Key_D) {
    OnCommand(Id(GridCommand::kMarkDcirKey));
    return;
  }
  CFoldingListView::keyPressEvent(e);
}

void CGridView::OnKeyDown(unsigned key, unsigned repeat, unsigned flags)
{
  if (key == platform::kVkNext || key == platform::kVkPrior) {
    // One arrow key press and release a whole row of the page, handled one by one.
    const int qtKey = key == platform::kVkNext ? Qt::Key_Down : Qt::Key_Up;
    // Integer division drops a partly visible row: a height of ten and a half rows gives ten key
    // pairs.
    const int rows = Areas().rows.Height() / NS_ZEQ_LIST::kRowHeight;
    for (int i = 0; i < rows; ++i) {
      // Posted events run after this handler returns, and Qt deletes them once delivered. Being
      // arrow keys, they do not enter this branch again.
      QApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, qtKey, Qt::NoModifier));
      QApplication::postEvent(this, new QKeyEvent(QEvent::KeyRelease, qtKey, Qt::NoModifier));
    }
  }
  CFoldingListView::OnKeyDown(key, repeat, flags);
}

}  // namespace gridview
