/*
 * Keeps a row of items as texts and widths and derives positions, hit tests and painting from
 * them. No edge is stored: each is the sum of the widths before it, so one width change shifts the
 * items to its right. A press near a divider starts a resize, moves feed SetItemWidth, which
 * notifies the parent, and the release ends it. Overrides in a derived class have to pass the
 * mouse events on to these handlers, or resizing stops working.
 */
#include "toolkit/folding_list/view/header_ctrl.h"

#include <algorithm>
#include <cstdlib>

namespace NS_ZEQ_LIST {

using platform::DrawContext;
using platform::Point;
using platform::Rect;

CHeaderCtrl::CHeaderCtrl(QWidget* parent) : platform::Window(parent) {}

int CHeaderCtrl::InsertItem(int index, const std::wstring& text, int width)
{
  // A negative index inserts at the front; with 6 items, index 10 becomes 6.
  index = std::clamp(index, 0, GetItemCount());
  m_items.insert(m_items.begin() + index, Item{text, std::max(width, 0)});
  Invalidate();
  return index;
}

bool CHeaderCtrl::DeleteItem(int index)
{
  if (!Exists(index))
    return false;
  m_items.erase(m_items.begin() + index);
  Invalidate();
  return true;
}

void CHeaderCtrl::DeleteAllItems()
{
  m_items.clear();
  Invalidate();
}

Rect CHeaderCtrl::GetItemRect(int index) const
{
  if (!Exists(index))
    return {};
  int left = 0;
  for (int i = 0; i < index; ++i)
    left += m_items[static_cast<size_t>(i)].width;
  return {left, 0, left + m_items[static_cast<size_t>(index)].width, height()};
}

int CHeaderCtrl::GetItemWidth(int index) const
{
  return Exists(index) ? m_items[static_cast<size_t>(index)].width : 0;
}

std::wstring CHeaderCtrl::GetItemText(int index) const
{
  return Exists(index) ? m_items[static_cast<size_t>(index)].text : std::wstring();
}

void CHeaderCtrl::SetItemWidth(int index, int width)
{
  if (!Exists(index))
    return;
  width = std::max(width, 0);
  // An unchanged width stops here, so a parent that answers the notification by setting the same
  // width does not start a loop.
  if (m_items[static_cast<size_t>(index)].width == width)
    return;
  // Stored before the notification goes out, so a parent that reads the width while handling it
  // gets the new one.
  m_items[static_cast<size_t>(index)].width = width;
  Invalidate();
  HeaderItemNotify notify;
  notify.hdr.code = kHdnItemChanged;
  notify.item = index;
  SendNotify(notify.hdr);
}

void CHeaderCtrl::SetItemText(int index, const std::wstring& text)
{
  if (!Exists(index))
    return;
  m_items[static_cast<size_t>(index)].text = text;
  Invalidate();
}

int CHeaderCtrl::GetTotalWidth() const
{
  int total = 0;
  for (const Item& item : m_items)
    total += item.width;
  return total;
}

// Only x counts. With widths 80 and 0 both dividers lie at 80 and item 1 is returned, so a column
// closed to nothing can be pulled open again.
int CHeaderCtrl::DividerFromPoint(Point p) const
{
  int right = 0;
  int found = -1;
  for (int i = 0; i < GetItemCount(); ++i) {
    right += m_items[static_cast<size_t>(i)].width;
    if (std::abs(p.x - right) <= kDividerGrip)
      found = i;  // the last of items with zero width wins, as it lies on top
  }
  return found;
}

int CHeaderCtrl::MeasureText(const std::wstring& text) const
{
  // Measuring needs a drawing context, and a one pixel bitmap is enough to provide it.
  platform::Bitmap scratch(1, 1);
  DrawContext dc(scratch);
  dc.SetFont(GetFont());
  return dc.GetTextExtent(text).cx;
}

void CHeaderCtrl::DrawItem(DrawContext& dc, int, const Rect& rect, const std::wstring& text)
{
  dc.DrawText(text, rect,
              platform::kTextCenter | platform::kTextVCenter | platform::kTextSingleLine);
}

bool CHeaderCtrl::OnEraseBkgnd(DrawContext&)
{
  // OnPaint fills the whole client area itself; erasing first would only add flicker.
  return true;
}

void CHeaderCtrl::OnPaint(DrawContext& dc)
{
  dc.FillSolidRect(GetClientRect(), platform::kColorButtonFace);
  dc.SetFont(GetFont());
  for (int i = 0; i < GetItemCount(); ++i) {
    // Pens and modes that DrawItem sets for one item must not carry over to the next.
    dc.SaveDC();
    DrawItem(dc, i, GetItemRect(i), m_items[static_cast<size_t>(i)].text);
    dc.RestoreDC();
  }
}

void CHeaderCtrl::OnLButtonDown(unsigned, Point p)
{
  m_resizing = DividerFromPoint(p);
  if (m_resizing >= 0) {
    // Subtracting this offset on each move keeps the divider from jumping to the pointer at the
    // first one.
    m_resizeGrab = p.x - GetItemRect(m_resizing).right;
    SetCapture();
  }
}

void CHeaderCtrl::OnLButtonUp(unsigned, Point)
{
  if (m_resizing >= 0) {
    m_resizing = -1;
    ReleaseCapture();
  }
}

void CHeaderCtrl::OnMouseMove(unsigned, Point p)
{
  if (m_resizing >= 0) {
    // A pointer left of the item gives a negative width, which SetItemWidth raises to 0.
    SetItemWidth(m_resizing, p.x - m_resizeGrab - GetItemRect(m_resizing).left);
    return;
  }
  SetCursorShape(DividerFromPoint(p) >= 0 ? platform::CursorShape::kSizeWE
                                          : platform::CursorShape::kArrow);
}

void CHeaderCtrl::OnRButtonUp(unsigned, Point)
{
  platform::NotifyHeader notify;
  notify.code = kNmRClick;
  SendNotify(notify);
}

}  // namespace NS_ZEQ_LIST
