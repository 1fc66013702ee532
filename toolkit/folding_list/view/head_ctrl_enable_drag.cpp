#include "toolkit/folding_list/view/head_ctrl_enable_drag.h"

namespace NS_ZEQ_LIST {

using platform::DrawContext;
using platform::Point;
using platform::Rect;

namespace {

// Texts read from an item are cut to these lengths, as the control's buffers hold.
constexpr size_t kSwapTextMax = 100;
constexpr size_t kFitTextMax = 256;
constexpr size_t kDrawTextMax = 128;
// Pixels the text sits right of the left edge (when cut) and below the top.
constexpr int kTextInset = 3;
// Space left beside a cut text.
constexpr int kCutTextSpace = 6;
// A double click widens an item narrower than its text plus this ...
constexpr int kFitSlack = 4;
// ... to its text plus this.
constexpr int kFitWidth = 8;
// Half the side of the square about the press point inside which a release is a click.
constexpr int kClickSlop = 2;

std::wstring Cut(const std::wstring& text, size_t max)
{
  return text.substr(0, max);
}

void Line(DrawContext& dc, Point from, Point to, COLORREF color)
{
  dc.SetPen(platform::Pen::Solid(color));
  dc.MoveTo(from);
  dc.LineTo(to);
}

}  // namespace

CHeadCtrlEnableDrag::CHeadCtrlEnableDrag(QWidget* parent) : CHeaderCtrl(parent) {}

int CHeadCtrlEnableDrag::ItemFromPoint(int x, int y) const
{
  for (int i = 0; i < GetItemCount(); ++i) {
    if (GetItemRect(i).Deflated(kDropMarginX, kDropMarginY).Contains({x, y}))
      return i;
  }
  return -1;
}

int CHeadCtrlEnableDrag::ItemAt(Point p) const
{
  for (int i = 0; i < GetItemCount(); ++i) {
    if (GetItemRect(i).Contains(p))
      return i;
  }
  return -1;
}

bool CHeadCtrlEnableDrag::IsItemFixed(int item) const
{
  const auto found = m_fixed.find(item);
  return found != m_fixed.end() && found->second;
}

int CHeadCtrlEnableDrag::OnDragMove(int startX, int startY, int x, int y)
{
  const int from = ItemFromPoint(startX, startY);
  const int over = ItemFromPoint(x, y);
  if (from >= 0 && over >= 0)
    return OnDragOver(from, over);
  return over;
}

void CHeadCtrlEnableDrag::OnDragEnd(int startX, int startY, int x, int y)
{
  const int from = ItemFromPoint(startX, startY);
  const int to = ItemFromPoint(x, y);
  // A fixed item stays where it is: walking it would move the items beyond it instead.
  if (from < 0 || to < 0 || from == to || IsItemFixed(from))
    return;
  if (to < from) {
    for (int i = from; i > to; --i)
      SwapItems(i, i - 1);
  } else {
    for (int i = from; i < to; ++i)
      SwapItems(i, i + 1);
  }
}

int CHeadCtrlEnableDrag::OnDragOver(int item, int)
{
  m_dragCursor = true;
  SetCursorShape(platform::CursorShape::kHand);
  return item;
}

void CHeadCtrlEnableDrag::SwapItems(int a, int b)
{
  m_dragCursor = false;
  if (a == b || IsItemFixed(a) || IsItemFixed(b) || a < 0 || b < 0 || a >= GetItemCount() ||
      b >= GetItemCount())
    return;
  const int widthA = GetItemWidth(a), widthB = GetItemWidth(b);
  const std::wstring textA = Cut(GetItemText(a), kSwapTextMax);
  const std::wstring textB = Cut(GetItemText(b), kSwapTextMax);
  // The owner hears of the swap first: the width changes that follow then reach the columns
  // that now stand at those items, so that each width stays with its column.
  HeaderSwapNotify notify;
  notify.hdr.code = kHdnColumnSwapped;
  notify.item = a;
  notify.target = b;
  SendNotify(notify.hdr);
  SetItemText(a, textB);
  SetItemText(b, textA);
  SetItemWidth(a, widthB);
  SetItemWidth(b, widthA);
}

void CHeadCtrlEnableDrag::DrawItem(DrawContext& dc, int index, const Rect& r,
                                   const std::wstring& full)
{
  const std::wstring text = Cut(full, kDrawTextMax);
  Line(dc, {r.left + 1, r.top}, {r.left + 1, r.bottom}, kEdgeLight);
  Line(dc, {r.left, r.top + 1}, {r.right, r.top + 1}, kEdgeLight);
  Line(dc, {r.right - 1, r.top}, {r.right - 1, r.bottom}, kEdgeShadow);
  Line(dc, {r.left, r.bottom - 2}, {r.right, r.bottom - 2}, kEdgeShadow);
  Line(dc, {r.left, r.top}, {r.right, r.top}, kEdgeShadow);
  Line(dc, {r.left, r.bottom - 1}, {r.right, r.bottom - 1}, kEdgeDark);
  if (index == m_hot) {
    dc.FillSolidRect(r, kHotFill);
    dc.FillSolidRect({r.left, r.bottom - 2, r.right, r.bottom}, kHotLine);
  }
  dc.SetBkMode(platform::BkMode::kTransparent);
  const int width = dc.GetTextExtent(text).cx;
  if (width < r.Width()) {
    dc.TextOut(r.left + (r.Width() - width) / 2, r.top + kTextInset, text);
    return;
  }
  const int room = r.Width() - dc.GetTextExtent(L"...").cx - kCutTextSpace;
  std::wstring cut = text;
  while (!cut.empty() && dc.GetTextExtent(cut).cx > room)
    cut.pop_back();
  dc.TextOut(r.left + kTextInset, r.top + kTextInset, cut + L"...");
}

void CHeadCtrlEnableDrag::OnMouseMove(unsigned flags, Point p)
{
  TrackMouse(1);
  CHeaderCtrl::OnMouseMove(flags, p);  // the divider cursor first: a drag shows its own
  if (!m_idle)
    OnDragMove(m_start.x, m_start.y, p.x, p.y);
}

void CHeadCtrlEnableDrag::OnLButtonDown(unsigned flags, Point p)
{
  if (m_idle) {
    m_start = p;
    m_idle = 0;
  }
  CHeaderCtrl::OnLButtonDown(flags, p);
}

void CHeadCtrlEnableDrag::OnLButtonUp(unsigned flags, Point p)
{
  if (!m_idle) {
    const Rect click{m_start.x - kClickSlop, m_start.y - kClickSlop, m_start.x + kClickSlop,
                     m_start.y + kClickSlop};
    if (!click.Contains(p) && GetClientRect().Contains(p))
      OnDragEnd(m_start.x, m_start.y, p.x, p.y);
    else if (click.Contains(p) && DividerFromPoint(m_start) < 0 && ItemAt(m_start) >= 0) {
      HeaderItemNotify notify;
      notify.hdr.code = kHdnItemClick;
      notify.item = ItemAt(m_start);
      SendNotify(notify.hdr);
    }
    m_idle = 1;
    SetCursorShape(platform::CursorShape::kArrow);
  }
  CHeaderCtrl::OnLButtonUp(flags, p);
}

void CHeadCtrlEnableDrag::OnLButtonDblClk(unsigned flags, Point p)
{
  const int item = ItemAt(p);
  if (item >= 0) {
    const int textWidth = MeasureText(Cut(GetItemText(item), kFitTextMax));
    if (GetItemWidth(item) < textWidth + kFitSlack)
      SetItemWidth(item, textWidth + kFitWidth);
  }
  CHeaderCtrl::OnLButtonDblClk(flags, p);
}

void CHeadCtrlEnableDrag::OnMouseHover(unsigned, Point p)
{
  const int hot = ItemFromPoint(p.x, p.y);
  const bool repaint = hot == -1 || hot != m_hot;
  m_hot = hot;
  if (repaint)
    Invalidate();
}

void CHeadCtrlEnableDrag::OnMouseLeave()
{
  m_dragCursor = false;
  m_hot = -1;
  Invalidate();
  CHeaderCtrl::OnMouseLeave();
}

}  // namespace NS_ZEQ_LIST
