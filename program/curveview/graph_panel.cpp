/*
 * Turns mouse, wheel, keyboard and menu input on the plot into new axis ranges, and keeps the zoom
 * history and point markers that go with them. A range change is written to m_rangeTable, sent to
 * the parent window and then to the ruler concerned. Points follow later: PostReload queues a
 * message, its handler restarts the background reloader, and the reloader's callback posts
 * kMsgReloaded, which repaints. Tool drags begin in OnLButtonDown, advance in OnMouseHover and are
 * settled in OnLButtonUp or OnMouseLeave. Rulers and curves are borrowed and may be null, so
 * handlers test them first.
 */
#include "program/curveview/graph_panel.h"

#include <algorithm>
#include <cmath>

#include "common/win_format.h"
#include "platform/qt/menu.h"
#include "program/curves/curve_menus.h"
#include "program/curves/graph_format.h"
#include "program/curveview/curve_messages.h"
#include "program/curveview/ruler_ctrl_ex.h"
#include "toolkit/graph/ui/ruler_ctrl.h"

namespace {

using NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase;
using NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis;
using NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl;
using NS_ZEQ::NS_ZEQ_GRAPH::kRulerBottom;
using NS_ZEQ::NS_ZEQ_GRAPH::kRulerLeft;
using NS_ZEQ::NS_ZEQ_GRAPH::kRulerRight;
using NS_ZEQ::NS_ZEQ_GRAPH::kRulerTop;
using NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint;
using platform::CursorShape;
using platform::LResult;
using platform::Point;

// The rest time before a hover is reported. It is short because OnMouseHover also carries the tool
// drags, not only the read-out.
constexpr int kHoverMs = 1;
// The marker: a triangle of this half width and height above its point.
constexpr int kMarkerHalfWidth = 7;
constexpr int kMarkerHeight = 14;

bool IsYKind(int kind)
{
  return kind == kRulerLeft || kind == kRulerRight;
}

bool IsXKind(int kind)
{
  return kind == kRulerTop || kind == kRulerBottom;
}

// Gives null for a null ruler and for one that is not a window, so callers test the result instead
// of the ruler.
platform::Window* WindowOf(CRulerAxis* ruler)
{
  return dynamic_cast<platform::Window*>(ruler);
}

// The index of the displayed point nearest to `a` among the first enclosing pair (or the ends);
// -1 when no pair encloses a value inside the set's span.
int NearestEnclosing(const std::vector<stRealPoint>& d, double a, bool ends)
{
  if (d.empty())
    return -1;
  const int n = static_cast<int>(d.size());
  // With `ends`, a value at or beyond an end sticks to that end point; without it, such a value
  // falls through to the pair search and can give -1.
  if (ends && a <= d.front().x)
    return 0;
  if (ends && a >= d.back().x)
    return n - 1;
  for (int i = 0; i + 1 < n; ++i) {
    const double x0 = d[i].x;  // the points are packed: read by value
    const double x1 = d[i + 1].x;
    // X may run backwards between neighbours, so each pair is ordered before the test.
    const double lo = std::min(x0, x1);
    const double hi = std::max(x0, x1);
    // A tie goes to the earlier point: for a pair at 2 and 4, the value 3 gives i.
    if (a >= lo && a <= hi)
      return std::fabs(a - x0) <= std::fabs(x1 - a) ? i : i + 1;
  }
  return -1;
}

// The same for a set whose X ascends, by bisection.
int NearestAscending(const std::vector<stRealPoint>& d, double a)
{
  if (d.empty())
    return -1;
  const int n = static_cast<int>(d.size());
  if (a <= d.front().x)
    return 0;
  if (a >= d.back().x)
    return n - 1;
  // The end checks above leave `a` strictly inside the span, so the result is neither the first
  // element nor the end, and hi - 1 is a valid index. For X = 1, 4, 9 and a = 5, hi is 2 and lo is
  // 1; the distances are 1 and 4, so 1 is returned.
  auto it = std::lower_bound(d.begin(), d.end(), a,
                             [](const stRealPoint& p, double v) { return p.x < v; });
  const int hi = static_cast<int>(it - d.begin());
  const int lo = hi - 1;
  return std::fabs(a - d[lo].x) <= std::fabs(d[hi].x - a) ? lo : hi;
}

}  // namespace

CGraphPanel::CGraphPanel(QWidget* parent) : CCurvePanel(parent)
{
  m_ToolState.SetCount(kStateCount, 1);
  m_ToolState.Set(kStateArrow);
  OnMessage(WM_GRAPH_RESET, [this](platform::WParam, platform::LParam) {
    OnResetRange();
    return LResult{0};
  });
  OnMessage(WM_LOAD_3SCREEN_POINTS, [this](platform::WParam, platform::LParam) {
    OnLoading3ScrnPoints();
    return LResult{0};
  });
  OnMessage(WM_GRAPH_LOCATE_X,
            [this](platform::WParam w, platform::LParam l) { return OnLocateX(w, l); });
  OnMessage(WM_GRAPH_LOCATE_CYCLE,
            [this](platform::WParam w, platform::LParam l) { return OnLocateCycle(w, l); });
  // Posted by the reloader's callback, so the repaint and m_onReloaded run in this window's
  // message handling and not inside the callback.
  OnMessage(kMsgReloaded, [this](platform::WParam, platform::LParam) {
    Invalidate();
    if (m_onReloaded)
      m_onReloaded();
    return LResult{0};
  });
}

CGraphPanel::~CGraphPanel()
{
  // Lowered before the reloader is stopped, so a callback that reads the flag from here on posts
  // nothing to a window being destroyed.
  m_alive->store(false);
  StropThreadLoading3ScrnPoints();
  if (m_settleTimer != nullptr)
    m_settleTimer->Kill();
  // The rulers hold a pointer to this panel since Create. It must be withdrawn here, which also
  // means the ruler manager has to outlive the panel.
  if (m_rulers != nullptr)
    m_rulers->SetHomeTarget(nullptr);
}

bool CGraphPanel::Create(QWidget* parent, CRulerManagerEx* rulers,
                         NS_ZEQ::NS_ZEQ_GRAPH::CCurveManager* curves, const platform::Rect& rect)
{
  // Both managers are borrowed; the destructor does not delete them.
  m_rulers = rulers;
  m_curves = curves;
  if (rulers != nullptr)
    rulers->SetHomeTarget(this);
  return CreatePanel(parent, rulers, curves, rect);
}

void CGraphPanel::SetOwnerLoading(C3ScreenReloader::OwnerLoading probe)
{
  m_reloader.SetOwnerLoading(std::move(probe));
}

// --- ranges ---------------------------------------------------------------------------------

void CGraphPanel::SendToParent(unsigned message, platform::WParam w, platform::LParam l)
{
  if (platform::Window* parent = GetParentWindow())
    parent->SendMessage(message, w, l);
}

void CGraphPanel::SendXRange()
{
  // The parent gets the addresses of these copies. They are valid only until SendMessage returns,
  // and a write through them does not reach m_rangeTable.
  double min = m_rangeTable.x.min;
  double max = m_rangeTable.x.max;
  SendToParent(WM_GRAPH_XRANGE, reinterpret_cast<platform::WParam>(&min),
               reinterpret_cast<platform::LParam>(&max));
  if (m_rulers != nullptr && m_rulers->GetXRuler() != nullptr) {
    // The ruler takes the pair made by RulerMessagePair, while the parent was sent the table's own
    // values.
    const auto pair = RulerMessagePair(m_rangeTable.x);
    m_rulers->GetXRuler()->SetRange(pair[0], pair[1]);
  }
}

void CGraphPanel::SetXRange(double min, double max)
{
  m_rangeTable.x = {min, max};
  SendXRange();
}

// `n` counts from 0 and is also the offset of the message, so the Y range messages must have
// consecutive numbers: n = 2 sends WM_GRAPH_Y1RANGE + 2. An index outside the table is ignored.
void CGraphPanel::SetYRange(int n, double min, double max)
{
  if (n < 0 || n >= AxisRanges::kYAxes)
    return;
  m_rangeTable.y[n] = {min, max};
  double lo = min;
  double hi = max;
  SendToParent(WM_GRAPH_Y1RANGE + static_cast<unsigned>(n), reinterpret_cast<platform::WParam>(&lo),
               reinterpret_cast<platform::LParam>(&hi));
  if (m_rulers != nullptr && m_rulers->GetRuler(n) != nullptr) {
    const auto pair = RulerMessagePair(m_rangeTable.y[n]);
    m_rulers->GetRuler(n)->SetRange(pair[0], pair[1]);
  }
}

void CGraphPanel::SetYRanges(const AxisRanges& ranges)
{
  if (m_rulers == nullptr)
    return;
  // Hidden rulers get their range too, so they agree with the shown ones when they appear.
  for (int i = 0; i < m_rulers->GetRulerCount() && i < AxisRanges::kYAxes; ++i)
    SetYRange(i, ranges.y[i].min, ranges.y[i].max);
}

bool CGraphPanel::IsYShown(int index) const
{
  return m_rulers != nullptr && index >= 0 && index < m_rulers->GetRulerCount() &&
         m_rulers->Setting(index).visible != 0;
}

// Only stores the ranges, as home and as the current table; neither the parent nor the rulers are
// told.
void CGraphPanel::SetHomeRanges(const AxisRanges& ranges)
{
  m_History.SetHome(ranges);
  m_rangeTable = ranges;
}

void CGraphPanel::PostReload()
{
  // Posted and not sent, so the reload starts after the running handler has finished setting its
  // ranges.
  PostMessage(WM_LOAD_3SCREEN_POINTS);
}

// --- tools and commands ---------------------------------------------------------------------

void CGraphPanel::SelectState(int state, CursorShape cursor)
{
  m_ToolState.Set(state);
  // Kept because the mouse handlers set the cursor again from it on each move, press and release.
  m_hCursor = cursor;
  SetCursorShape(cursor);
}

void CGraphPanel::OnSetMouseMode(unsigned command)
{
  switch (command) {
    case kCmdToolArrow: SelectState(kStateArrow, CursorShape::kArrow); break;
    case kCmdToolHand: SelectState(kStateHand, CursorShape::kHand); break;
    case kCmdToolZoomIn: SelectState(kStateZoomIn, CursorShape::kCross); break;
    case kCmdToolFlex: SelectState(kStateFlex, CursorShape::kSizeNS); break;
    default: break;
  }
}

bool CGraphPanel::OnCommand(unsigned id)
{
  switch (id) {
    case kCmdToolHand:
    case kCmdToolArrow:
    case kCmdToolZoomIn:
    case kCmdToolFlex: OnSetMouseMode(id); return true;
    case kCmdToolReset:
    case kCmdGraphReset: OnResetRange(); return true;
    case kCmdToolUndo: OnUndoZoom(); return true;
    case kCmdToolRedo: OnRedoZoom(); return true;
    case kCmdToolCopy: OnCopyGraph(); return true;
    case kCmdGraphSetting:
    case kCmdCycleStepSetting:
    case kCmdExportCycleData:
    // The parent carries these out; the command's own id travels as the first parameter.
    case kCmdGraphRange: SendToParent(WM_CURVE_COMMAND, id, 0); return true;
    case kCmdGraphCopy: SendToParent(WM_GRAPH_COPY, 0, 0); return true;
    case kCmdGraphPrintPreview:
      // The panel's print commands are translated to the ids of the file commands before they go
      // to the parent.
      SendToParent(WM_CURVE_COMMAND, kCmdFilePrintPreview, 0);
      return true;
    case kCmdGraphPrint: SendToParent(WM_CURVE_COMMAND, kCmdFilePrint, 0); return true;
    default: return CCurvePanel::OnCommand(id);
  }
}

void CGraphPanel::OnCopyGraph()
{
  // This selects a state that OnDragMove and ApplyZoomRect do not handle, so a drag changes no
  // range until a tool is chosen again. Reset, undo and redo have the same effect.
  SelectState(kStateCopy, CursorShape::kArrow);
  SendToParent(WM_GRAPH_COPY, 0, 0);
}

void CGraphPanel::OnResetRange()
{
  SelectState(kStateReset, CursorShape::kArrow);
  if (m_curves != nullptr && !m_curves->GetCurves().empty()) {
    int code = 0;
    if (auto* source = m_curves->GetCurves().front()->GetSource())
      source->GetFormatCode(&code);
    // The kind comes from the first curve and is taken as 0 when that curve has no source. Without
    // curves the last known kind stays.
    m_nDataKind = static_cast<uint32_t>(code);
  }
  // Stopped before the points are exchanged, or a reload for the old view could replace them
  // again.
  StropThreadLoading3ScrnPoints();
  // For this kind the overview points are shown at once; curves of other kinds keep their present
  // points until the queued reload is done.
  if (m_nDataKind == kFormatCode9022 && m_curves != nullptr) {
    for (CCurveBase* c : m_curves->GetCurves())
      c->SetDisplayPoints(c->ShareOverviewPoints());
  }
  const AxisRanges& home = m_History.GetHome();
  m_rangeTable.x = home.x;
  SendXRange();
  SetYRanges(home);
  PostReload();
  // Comes after the last use of `home`, which is bound to what the history returned.
  m_History.Reset();
}

void CGraphPanel::ApplyTarget(const ZoomTarget& target)
{
  // A reload still running for the view being left must not swap its points in afterwards.
  StropThreadLoading3ScrnPoints();
  if (m_curves != nullptr) {
    const std::vector<CCurveBase*>& curves = m_curves->GetCurves();
    for (size_t i = 0; i < curves.size(); ++i) {
      // A target without an entry is the home view, shown with the overview points. Otherwise the
      // stored sets are matched to the curves by position: with two sets and three curves, the
      // third curve keeps the points it has.
      if (target.entry == nullptr)
        curves[i]->SetDisplayPoints(curves[i]->ShareOverviewPoints());
      else if (i < target.entry->points.size())
        curves[i]->SetDisplayPoints(target.entry->points[i]);
    }
  }
  m_rangeTable.x = target.ranges.x;
  SendXRange();
  SetYRanges(target.ranges);
  // The stored points fill the view at once; the reload then fetches points for the restored
  // ranges.
  PostReload();
}

void CGraphPanel::OnUndoZoom()
{
  SelectState(kStateUndo, CursorShape::kArrow);
  ZoomTarget target;
  if (m_History.Undo(target))
    ApplyTarget(target);
}

void CGraphPanel::OnRedoZoom()
{
  SelectState(kStateRedo, CursorShape::kArrow);
  ZoomTarget target;
  if (m_History.Redo(target))
    ApplyTarget(target);
}

void CGraphPanel::PushZoomHistory()
{
  if (m_rulers == nullptr)
    return;
  std::vector<CurvePointSet> sets;
  bool complete = true;
  if (m_curves != nullptr) {
    for (CCurveBase* c : m_curves->GetCurves()) {
      // One curve still building its window marks the whole entry as incomplete. Its set is pushed
      // all the same, because ApplyTarget finds sets by curve position.
      complete = complete && !c->IsBuildingWindow();
      sets.push_back(c->ShareDisplayPoints());
    }
  }
  // The ranges are read from the rulers and not from m_rangeTable, so new ranges must have been
  // sent before this is called.
  m_History.Push(m_rulers->CurrentRanges(), std::move(sets), complete);
}

// --- mouse ----------------------------------------------------------------------------------

void CGraphPanel::OnLButtonDown(unsigned, Point p)
{
  SetFocus();
  m_bPressed = true;
  // Two copies of the press point: the hand tool moves m_ptStart along with the drag, while
  // m_ptPress stays put so that OnLButtonUp can tell a drag from a click.
  m_ptStart = p;
  m_ptPress = p;
  // Picks up ranges that the rulers may have changed on their own since the table was last
  // written.
  if (m_rulers != nullptr)
    m_rangeTable = m_rulers->CurrentRanges();
  m_ptCurrent = p;
  SetCursorShape(m_hCursor);
}

// Continues a drag that began on a ruler and has moved onto the panel. m_dragKind names only the
// side, so the shown Y rulers are tried in turn and the one whose button is down gets the point.
void CGraphPanel::ForwardDragToRulers(Point p)
{
  if (m_rulers == nullptr)
    return;
  auto forward = [this, p](CRulerAxis* ruler) {
    platform::Window* w = WindowOf(ruler);
    if (w == nullptr || !ruler->IsButtonDown())
      return;
    // Goes through screen coordinates, since the ruler expects the point in its own client area.
    // The message carries the address of this local, valid only during the call.
    Point at = w->ScreenToClient(ClientToScreen(p));
    w->SendMessage(CRulerCtrl::kMsgHoverAt, reinterpret_cast<platform::WParam>(&at));
  };
  if (IsYKind(m_dragKind)) {
    for (int i = 0; i < m_rulers->GetRulerCount(); ++i) {
      if (IsYShown(i))
        forward(m_rulers->GetRuler(i));
    }
  } else if (IsXKind(m_dragKind) && m_rulers->GetXRuler() != nullptr) {
    forward(m_rulers->GetXRuler());
  }
}

void CGraphPanel::OnMouseMove(unsigned, Point p)
{
  if (m_dragKind != 0)
    ForwardDragToRulers(p);
  // Asks for a new hover report after each move; without it OnMouseHover would not run and the
  // tool drags would stand still.
  TrackMouse(kHoverMs);
  SetCursorShape(m_hCursor);
}

// Builds a text such as "Y1 = 3.7, Y3 = 25, X = 12". Hidden Y axes are left out but the others
// keep their numbers. The X ruler and each shown Y ruler must have a formatter, as it is used
// without a test.
std::wstring CGraphPanel::ReadOutAt(Point p) const
{
  std::wstring text;
  if (m_rulers == nullptr)
    return text;
  for (int i = 0; i < m_rulers->GetRulerCount() && i < AxisRanges::kYAxes; ++i) {
    if (!IsYShown(i))
      continue;
    const CRulerAxis* y = m_rulers->GetRuler(i);
    std::wstring label;
    y->GetFormatter()->FormatLabel(label, y->PixelToValue(p), 0, *y);
    text += NS_ZEQ::FormatW(L"Y%d = %s, ", i + 1, label.c_str());
  }
  if (const CRulerAxis* x = m_rulers->GetXRuler()) {
    std::wstring label;
    // A number axis reads in the unit of its labels, as the Y values above do (a time or a cycle
    // number is not scaled).
    const auto* number = dynamic_cast<const CJqGraphFormatFloat*>(x->GetFormatter());
    const double value = x->PixelToValue(p);
    x->GetFormatter()->Format(label, number != nullptr ? number->ToLabel(value) : value, *x);
    text += NS_ZEQ::FormatW(L"X = %s", label.c_str());
  }
  return text;
}

void CGraphPanel::OnMouseHover(unsigned, Point p)
{
  if (m_bPressed)
    OnDragMove(m_ptStart.x, m_ptStart.y, p.x, p.y);
  const std::wstring text = ReadOutAt(p);
  // The parent gets a pointer into a local string and must copy the text if it wants to keep it.
  SendToParent(WM_GRAPH_TIP, reinterpret_cast<platform::WParam>(text.c_str()), 0);
  if (m_hoverHighlight && m_curves != nullptr)
    m_curves->OnHoverCurve(p.x, p.y);
}

void CGraphPanel::OnDragMove(int x0, int y0, int x1, int y1)
{
  if (m_rulers == nullptr)
    return;
  switch (m_ToolState.GetSelected()) {
    case kStateHand: {
      if (CRulerAxis* x = m_rulers->GetXRuler()) {
        // The shift in axis units. If the cursor goes from value 10 to value 12, d is 2 and a
        // range of 0 to 100 becomes -2 to 98, which puts 10 under the cursor again.
        const double d = x->PixelToValue({x1, y1}) - x->PixelToValue({x0, y0});
        SetXRange(x->GetMin() - d, x->GetMax() - d);
      }
      for (int i = 0; i < m_rulers->GetRulerCount() && i < AxisRanges::kYAxes; ++i) {
        CRulerAxis* y = m_rulers->GetRuler(i);
        const double d = y->PixelToValue({x1, y1}) - y->PixelToValue({x0, y0});
        SetYRange(i, y->GetMin() - d, y->GetMax() - d);
      }
      // The next step starts here; otherwise the movement already applied would be counted again.
      m_ptStart = {x1, y1};
      break;
    }
    case kStateZoomIn:
      // Only the frame follows the mouse; the ranges change in ApplyZoomRect when the drag ends.
      m_bShowRect = true;
      m_ptCurrent = {x1, y1};
      Invalidate();
      break;
    case kStateFlex: {
      const int h = std::max(1, GetClientRect().Height());
      // Each end moves by f times the span. With a height of 200, moving up 40 pixels gives f =
      // 0.1, so 0 to 10 widens to -1 to 11; moving down 40 narrows it to 1 to 9.
      const double f = std::abs(y1 - y0) / (2.0 * h);
      const bool widen = y1 < y0;
      auto stretch = [f, widen](const AxisRange& r) {
        const double e = f * (r.max - r.min);
        return widen ? AxisRange{r.min - e, r.max + e} : AxisRange{r.min + e, r.max - e};
      };
      const AxisRange x = stretch(m_rangeTable.x);
      // Tested before anything is sent, so a rejected X range leaves the Y axes alone as well.
      if (!x.IsValid())
        break;
      SetXRange(x.min, x.max);
      for (int i = 0; i < m_rulers->GetRulerCount() && i < AxisRanges::kYAxes; ++i) {
        const AxisRange y = stretch(m_rangeTable.y[i]);
        SetYRange(i, y.min, y.max);
      }
      break;
    }
    default: break;
  }
}

void CGraphPanel::ApplyZoomRect(int x0, int y0, int x1, int y1)
{
  switch (m_ToolState.GetSelected()) {
    case kStateZoomIn: {
      m_bShowRect = false;
      // A frame too small in either direction counts as a slip of the mouse: it is erased by the
      // repaint and neither ranges nor history change.
      if (std::abs(x0 - x1) < kMinZoomPixels || std::abs(y0 - y1) < kMinZoomPixels ||
          m_rulers == nullptr) {
        Invalidate();
        return;
      }
      for (int i = 0; i < m_rulers->GetRulerCount() && i < AxisRanges::kYAxes; ++i) {
        const CRulerAxis* y = m_rulers->GetRuler(i);
        const double a = y->PixelToValue({x0, y0});
        const double b = y->PixelToValue({x1, y1});
        // The frame may be drawn in any direction, and values rise while pixel rows fall, so the
        // two ends are put in order.
        SetYRange(i, std::min(a, b), std::max(a, b));
      }
      if (const CRulerAxis* x = m_rulers->GetXRuler()) {
        const double a = x->PixelToValue({x0, y0});
        const double b = x->PixelToValue({x1, y1});
        SetXRange(std::min(a, b), std::max(a, b));
      }
      Invalidate();
      PostReload();
      PushZoomHistory();
      break;
    }
    case kStateHand:
    // OnDragMove has already applied these ranges, so the end of the drag only records them.
    case kStateFlex: PushZoomHistory(); break;
    default: break;
  }
}

void CGraphPanel::SendRulerMessage(unsigned message, platform::WParam w, bool yRulers, bool xRuler)
{
  if (m_rulers == nullptr)
    return;
  if (yRulers) {
    for (int i = 0; i < m_rulers->GetRulerCount(); ++i) {
      if (platform::Window* r = WindowOf(m_rulers->GetRuler(i)); r != nullptr && IsYShown(i))
        r->SendMessage(message, w);
    }
  }
  if (xRuler) {
    if (platform::Window* r = WindowOf(m_rulers->GetXRuler()))
      r->SendMessage(message, w);
  }
}

void CGraphPanel::OnLButtonUp(unsigned, Point p)
{
  // Compared with m_ptPress because the hand tool has moved m_ptStart to the cursor by now; a test
  // against that would take a finished drag for a click.
  if (m_bPressed && p != m_ptPress)
    ApplyZoomRect(m_ptStart.x, m_ptStart.y, p.x, p.y);
  if (IsYKind(m_dragKind)) {
    SendRulerMessage(CRulerCtrl::kMsgCancelDrag2, 0, true, false);
  } else if (IsXKind(m_dragKind)) {
    SendRulerMessage(CRulerCtrl::kMsgCancelDrag2, 0, false, true);
    PostReload();
  }
  m_dragKind = 0;
  m_rulerUnder = 0;
  const int state = m_ToolState.GetSelected();
  if (state == kStateHand || state == kStateFlex)
    PostReload();
  m_bPressed = false;
  SetCursorShape(m_hCursor);
}

void CGraphPanel::OnMouseLeave()
{
  const Point at = GetCursorPos();
  // Leaving the panel ends a drag as a button release would, and m_bPressed is cleared so that it
  // is not applied twice.
  if (m_bPressed && at != m_ptStart)
    ApplyZoomRect(m_ptStart.x, m_ptStart.y, at.x, at.y);
  m_bPressed = false;
  const std::wstring empty;
  SendToParent(WM_GRAPH_TIP, reinterpret_cast<platform::WParam>(empty.c_str()), 0);
  if (m_curves != nullptr) {
    if (CCurveBase* lit = m_curves->GetHighlightedCurve()) {
      lit->SetHighlighted(false);
      lit->Redraw();
    }
  }
  if (m_rulers != nullptr) {
    // The X ruler may be null here; WindowOf then gives null and the loop skips it before touching
    // the ruler.
    std::vector<CRulerAxis*> all{m_rulers->GetXRuler()};
    for (int i = 0; i < m_rulers->GetRulerCount(); ++i)
      all.push_back(m_rulers->GetRuler(i));
    for (CRulerAxis* r : all) {
      platform::Window* w = WindowOf(r);
      // Rulers on the side being dragged are spared, so their drag goes on. The loop needs
      // m_dragKind for this, hence it is cleared only afterwards.
      if (w != nullptr && r->GetPosition() != m_dragKind)
        w->SendMessage(CRulerCtrl::kMsgCancelDrag);
    }
  }
  m_dragKind = 0;
}

LResult CGraphPanel::OnRulerNotify(const CRulerAxis::stNotify& record)
{
  switch (record.code) {
    case CRulerAxis::kNotifyLeftToPanel:
      // From now on OnMouseMove forwards the mouse to this side's rulers; 0 means no ruler is
      // being dragged.
      m_dragKind = record.ruler != nullptr ? record.ruler->GetPosition() : 0;
      break;
    // Remembered for OnMouseWheel, which zooms only this axis while Ctrl is held.
    case CRulerAxis::kNotifyHover: m_rulerUnder = record.id; break;
    case CRulerAxis::kNotifyLeave: m_rulerUnder = 0; break;
    case CRulerAxis::kNotifyButtonUp:
      // The curves' windows are rebuilt by the reload thread, not here.
      PostReload();
      return 0;
    default: break;
  }
  return CCurvePanel::OnRulerNotify(record);
}

// --- wheel and keys -------------------------------------------------------------------------

void CGraphPanel::StartSettle()
{
  // When set, m_settleTimer replaces the window timer; KillSettle makes the same choice, so the
  // timer that was started is the one stopped.
  if (m_settleTimer != nullptr)
    m_settleTimer->Start(kSettleMs);
  else
    SetTimer(kSettleTimerId, kSettleMs);
}

void CGraphPanel::KillSettle()
{
  if (m_settleTimer != nullptr)
    m_settleTimer->Kill();
  else
    KillTimer(kSettleTimerId);
}

bool CGraphPanel::OnMouseWheel(unsigned flags, int delta, Point p)
{
  if (delta == 0 || m_rulers == nullptr)
    return true;
  const double factor = delta > 0 ? kWheelIn : kWheelOut;
  const bool ctrl = m_bCtrlDown || (flags & platform::kMkControl) != 0;
  // Ctrl wins when both keys are held.
  const bool shift = !ctrl && (m_bShiftDown || (flags & platform::kMkShift) != 0);
  if (ctrl) {
    // Over a Y ruler only that axis is zoomed, elsewhere each Y axis is. The test relies on the
    // ids from Y1 to Y4 being consecutive.
    const bool onRuler = m_rulerUnder >= static_cast<int>(kRulerIdY1) &&
                         m_rulerUnder <= static_cast<int>(kRulerIdY4);
    for (int i = 0; i < m_rulers->GetRulerCount() && i < AxisRanges::kYAxes; ++i) {
      const CRulerAxis* y = m_rulers->GetRuler(i);
      if (onRuler && y->GetId() != m_rulerUnder)
        continue;
      const double g = y->PixelToValue(p);
      // The value under the cursor keeps its place. With a factor of 0.5, a range of 0 to 10 and g
      // = 4, the result is 2 to 7, and 4 is still two fifths of the way up.
      SetYRange(i, g - (g - y->GetMin()) * factor, g + (y->GetMax() - g) * factor);
    }
    return true;
  }
  const CRulerAxis* x = m_rulers->GetXRuler();
  if (x == nullptr)
    return true;
  if (shift) {
    const double e = kShiftPan * (x->GetMax() - x->GetMin());
    // Turning the wheel forward moves the view towards lower X values, by the share kShiftPan of
    // its width.
    const double d = delta > 0 ? -e : e;
    SetXRange(x->GetMin() + d, x->GetMax() + d);
    PostReload();
    return true;
  }
  const double c = x->PixelToValue(p);
  SetXRange(c - (c - x->GetMin()) * factor, c + (x->GetMax() - c) * factor);
  // -1 means that no settle timer is running. The first notch starts it and later ones only count,
  // so a burst of notches costs one reload and one history entry.
  if (m_nWheelCount == -1) {
    m_nWheelCount = 0;
    StartSettle();
  } else {
    ++m_nWheelCount;
  }
  return true;
}

void CGraphPanel::OnSettleTick()
{
  // Settled when no notch came between two ticks. After a single notch the count is 0 and seen is
  // -1: the first tick sets seen to 0, the second finds them equal and finishes.
  if (m_nWheelCount == m_nWheelSeen) {
    PostReload();
    KillSettle();
    m_nWheelCount = -1;
    m_nWheelSeen = -1;
    PushZoomHistory();
    return;
  }
  m_nWheelSeen = m_nWheelCount;
}

void CGraphPanel::OnTimer(unsigned id)
{
  if (id == kSettleTimerId)
    OnSettleTick();
}

void CGraphPanel::OnKeyDown(unsigned key, unsigned, unsigned)
{
  // Each key press rewrites both flags, so another key clears them; OnMouseWheel also looks at the
  // modifier bits of its own message.
  m_bShiftDown = key == platform::kVkShift;
  m_bCtrlDown = key == platform::kVkControl;
}

void CGraphPanel::OnKeyUp(unsigned, unsigned, unsigned)
{
  m_bShiftDown = false;
  m_bCtrlDown = false;
}

// --- markers and locate ---------------------------------------------------------------------

std::vector<GraphMarker> CGraphPanel::GetMarkers() const
{
  // The caller gets a copy made under the lock and need not hold it while reading.
  std::lock_guard<std::mutex> hold(m_markerLock);
  return m_Markers;
}

void CGraphPanel::ReplaceMarkers(std::vector<GraphMarker> markers)
{
  {
    std::lock_guard<std::mutex> hold(m_markerLock);
    m_Markers = std::move(markers);
  }
  // Called after the lock is released, because DrawMarkers takes the same mutex and a std::mutex
  // cannot be locked twice by one thread.
  Invalidate();
}

void CGraphPanel::OnLButtonDblClk(unsigned, Point p)
{
  if (m_curves == nullptr)
    return;
  std::vector<GraphMarker> markers;
  const std::vector<CCurveBase*>& curves = m_curves->GetCurves();
  for (size_t ci = 0; ci < curves.size(); ++ci) {
    CCurveBase* c = curves[ci];
    const std::vector<platform::Point> s = c->GetScreenPoints();
    const CurvePointSet d = c->ShareDisplayPoints();
    if (!c->IsVisible() || s.empty() || d->empty())
      continue;
    const int curve = static_cast<int>(ci);
    // A click beyond either end of a curve marks its end point, with the exact values from the
    // display points.
    if (p.x < s.front().x) {
      markers.push_back({curve, 0, d->front().x, d->front().y});
    } else if (p.x > s.back().x) {
      markers.push_back({curve, static_cast<int>(d->size()) - 1, d->back().x, d->back().y});
    } else {
      for (size_t j = 0; j + 1 < s.size(); ++j) {
        // The first pair of screen points that encloses the click wins, in either X direction.
        if (p.x < std::min(s[j].x, s[j + 1].x) || p.x > std::max(s[j].x, s[j + 1].x))
          continue;
        const size_t k = std::abs(p.x - s[j].x) <= std::abs(s[j + 1].x - p.x) ? j : j + 1;
        // Here the values are read back from the pixel through the rulers, so they are only as
        // fine as a pixel.
        markers.push_back({curve, static_cast<int>(k), c->GetXRuler()->PixelToValue(s[k]),
                           c->GetYRuler()->PixelToValue(s[k])});
        break;
      }
    }
  }
  // Passed as a copy, since the first marker is still needed below.
  ReplaceMarkers(markers);
  if (!markers.empty()) {
    double x = markers.front().x;
    SendToParent(WM_GRAPH_POINT_PICKED, reinterpret_cast<platform::WParam>(&x),
                 markers.front().curve);
  }
}

// Keeps the width and moves the middle to `a`: 0 to 10 with a = 25 becomes 20 to 30. The width
// comes from m_rangeTable, so callers first refresh it from the ruler.
void CGraphPanel::RecentreX(double a)
{
  const double w = m_rangeTable.x.max - m_rangeTable.x.min;
  m_rangeTable.x = {a - w / 2, a + w / 2};
  SendXRange();
}

LResult CGraphPanel::OnLocateX(platform::WParam w, platform::LParam)
{
  if (w == 0 || m_rulers == nullptr || m_rulers->GetXRuler() == nullptr || m_curves == nullptr)
    return 0;
  // The message carries the address of a double that must stay valid during the call.
  const double a = *reinterpret_cast<const double*>(w);
  const CRulerAxis* x = m_rulers->GetXRuler();
  m_rangeTable.x = {x->GetMin(), x->GetMax()};
  if (a < x->GetMin() || a > x->GetMax()) {
    // The window is rebuilt here at once; a reload still running for the old one is of no use.
    StropThreadLoading3ScrnPoints();
    RecentreX(a);
    // Done in this call and not through PostReload, because the search below needs the points of
    // the new window.
    for (CCurveBase* c : m_curves->GetCurves())
      c->Build3ScreenPoints();
  }
  std::vector<GraphMarker> markers;
  const std::vector<CCurveBase*>& curves = m_curves->GetCurves();
  const int rulerCount = m_rulers->GetRulerCount();
  int v = static_cast<int>(curves.size());
  for (size_t ci = 0; ci < curves.size(); ++ci) {
    CCurveBase* c = curves[ci];
    if (!c->IsVisible())
      continue;
    // One visible curve still building ends the whole call, and the old markers stay.
    if (c->IsBuildingWindow())
      return 0;
    const CurvePointSet d = c->ShareDisplayPoints();
    const bool ascending =
        c->GetSource() != nullptr &&
        c->GetSource()->GetXKind() == NS_ZEQ::NS_ZEQ_GRAPH::CCurveDataSource::kXAscending;
    // Bisection is correct only for ascending X; other sets are scanned pair by pair.
    const int k = ascending ? NearestAscending(*d, a) : NearestEnclosing(*d, a, true);
    if (k < 0)
      continue;
    const GraphMarker m{static_cast<int>(ci), k, (*d)[k].x, (*d)[k].y};
    markers.push_back(m);
    const CRulerAxis* y = c->GetYRuler();
    const int axis = y == nullptr ? -1 : m_rulers->FindRulerById(y->GetId());
    // The axis test has to come first: a curve without a Y ruler gives -1, and `y` must not be
    // used then.
    if (axis < 0 || (m.y > y->GetMin() && m.y < y->GetMax()))
      continue;
    const double span = y->GetMax() - y->GetMin();
    // Places the point at this share of the height, a different one for each axis moved. With two
    // curves and four rulers the first share is 2/5: a point at 50 on a span of 10 gives 46 to 56.
    // The next share is 1/5.
    const double share = static_cast<double>(v) / (rulerCount + 1);
    SetYRange(axis, m.y - share * span, m.y + (1.0 - share) * span);
    --v;
  }
  ReplaceMarkers(std::move(markers));
  return 0;
}

// Lighter than OnLocateX: it moves the X range if needed but rebuilds no points and leaves the Y
// ranges alone.
LResult CGraphPanel::OnLocateCycle(platform::WParam w, platform::LParam)
{
  if (w == 0 || m_rulers == nullptr || m_rulers->GetXRuler() == nullptr || m_curves == nullptr)
    return 0;
  const double a = *reinterpret_cast<const double*>(w);
  const CRulerAxis* x = m_rulers->GetXRuler();
  m_rangeTable.x = {x->GetMin(), x->GetMax()};
  if (a < x->GetMin() || a > x->GetMax())
    RecentreX(a);
  std::vector<GraphMarker> markers;
  const std::vector<CCurveBase*>& curves = m_curves->GetCurves();
  for (size_t ci = 0; ci < curves.size(); ++ci) {
    if (!curves[ci]->IsVisible())
      continue;
    const CurvePointSet d = curves[ci]->ShareDisplayPoints();
    // Without `ends`, a curve whose displayed points do not enclose the value gets no marker.
    const int k = NearestEnclosing(*d, a, false);
    if (k >= 0)
      markers.push_back({static_cast<int>(ci), k, (*d)[k].x, (*d)[k].y});
  }
  ReplaceMarkers(std::move(markers));
  return 0;
}

// --- drawing, menu, reload ------------------------------------------------------------------

void CGraphPanel::Draw(platform::DrawContext& dc)
{
  // The base class draws first, so the zoom frame and the markers lie on top of the curves.
  CCurvePanel::Draw(dc);
  if (m_bShowRect) {
    dc.SetPen(platform::Pen::Dotted(0));
    dc.SetBrush(platform::Brush::Null());
    dc.Rectangle({std::min(m_ptStart.x, m_ptCurrent.x), std::min(m_ptStart.y, m_ptCurrent.y),
                  std::max(m_ptStart.x, m_ptCurrent.x), std::max(m_ptStart.y, m_ptCurrent.y)});
  }
  DrawMarkers(dc);
}

void CGraphPanel::DrawMarkers(platform::DrawContext& dc)
{
  if (m_curves == nullptr)
    return;
  const platform::Rect client = GetClientRect();
  const std::vector<CCurveBase*>& curves = m_curves->GetCurves();
  std::lock_guard<std::mutex> hold(m_markerLock);
  for (const GraphMarker& m : m_Markers) {
    // Markers refer to curves by position, and the list may have become shorter since they were
    // set.
    if (m.curve < 0 || static_cast<size_t>(m.curve) >= curves.size())
      continue;
    const CCurveBase* c = curves[static_cast<size_t>(m.curve)];
    if (!c->IsVisible() || c->GetXRuler() == nullptr || c->GetYRuler() == nullptr)
      continue;
    const CRulerAxis::View xv = c->GetXRuler()->GetView();
    const CRulerAxis::View yv = c->GetYRuler()->GetView();
    // Y is measured down from the top of the range. With min 10 and scale 5, x = 14 lands at pixel
    // 20; with max 100 and scale 2, y = 70 lands at 60.
    const int px = static_cast<int>((m.x - xv.min) * xv.scale);
    const int py = static_cast<int>((yv.max - m.y) * yv.scale);
    const Point triangle[3] = {{px, py},
                               {px - kMarkerHalfWidth, py - kMarkerHeight},
                               {px + kMarkerHalfWidth, py - kMarkerHeight}};
    dc.SetPen(platform::Pen::Solid(kMarkerPen));
    dc.SetBrush(platform::Brush::Solid(kMarkerFill));
    dc.Polygon(triangle);
    dc.SetPen(platform::Pen::Dotted(kMarkerPen));
    dc.SetBkMode(platform::BkMode::kTransparent);
    dc.MoveTo({px, py});
    dc.LineTo({px, client.bottom});
    const int id = c->GetYRuler()->GetId();
    // The level line runs to the side where the curve's ruler stands: left for Y1 and Y2, right
    // for the others.
    const bool leftSide =
        id == static_cast<int>(kRulerIdY1) || id == static_cast<int>(kRulerIdY1) + 1;
    dc.MoveTo({px, py});
    dc.LineTo({leftSide ? client.left : client.right, py});
  }
}

void CGraphPanel::OnRButtonDown(unsigned, Point p)
{
  platform::PopupMenu menu;
  FillCurveMenu(menu, GraphPanelMenu());
  menu.Track(this, ClientToScreen(p), platform::PopupMenu::kAlignLeft);
}

void CGraphPanel::StropThreadLoading3ScrnPoints()
{
  m_reloader.Stop();
}

void CGraphPanel::OnLoading3ScrnPoints()
{
  if (!m_alive->load() || m_curves == nullptr)
    return;
  platform::WindowRef self = Ref();
  std::shared_ptr<std::atomic<bool>> alive = m_alive;
  // The callback captures a window reference and the shared flag instead of `this`, so it touches
  // no member of a panel that has gone. It only posts, which leaves the repaint to the window's
  // own message handling.
  m_reloader.Restart(m_curves->GetCurves(), [self, alive] {
    if (alive->load())
      self.PostMessage(kMsgReloaded);
  });
}
