/*
 * Keeps a list of text rows of equal height, draws those on the current page and turns mouse, key
 * and scroll input into selection, scrolling and notifications to the parent. The items, the
 * status object in m_selection and the scroll bar describe the same rows, so code that changes the
 * item count also adjusts the selection entries and calls UpdateScroll. m_selection decides what
 * is selected; the selected field of an item is a copy for drawing, refreshed by
 * RefreshSelectedFlags after a change. m_firstVisible links item numbers to positions for drawing
 * and hit testing.
 */
#include "toolkit/controls/list_box_base.h"

#include <QString>
#include <algorithm>

namespace NS_ZEQ_WND::NS_ZEQ_WND_LIST {

using platform::DrawContext;
using platform::Point;
using platform::Rect;

CListBoxBase::CListBoxBase(QWidget* parent) : CZeqWnd(parent)
{
  m_crBackground = RGB(255, 255, 255);
  setFocusPolicy(Qt::ClickFocus);
  m_scrollBar = new platform::ScrollBar(Qt::Vertical, this, kScrollBarId);
  m_scrollBar->hide();
}

// The FreeItemData reached from here is this class's empty one, since the derived part is already
// gone; that is why a derived list has to release its data in its own destructor.
CListBoxBase::~CListBoxBase()
{
  ReleaseOwnedData();
}

void CListBoxBase::ReleaseOwnedData()
{
  for (auto& item : m_items) {
    if (item->ownsData) {
      // Cleared before the call, so that a second run from the base destructor finds nothing left
      // to free.
      item->ownsData = 0;
      FreeItemData(item->data);
    }
  }
}

void CListBoxBase::FreeItemData(std::uintptr_t) {}

void CListBoxBase::Notify(int code, int item, int otherItem)
{
  // The record lives on the stack for this call only, so a receiver must copy what it wants to
  // keep.
  ListNotify n;
  n.hdr.code = code;
  n.item = item;
  n.otherItem = otherItem;
  SendNotify(n.hdr);
}

void CListBoxBase::NotifyItemDeleting(int index)
{
  Notify(kLbnItemDeleting, index);
}

void CListBoxBase::NotifyItemDeleted(int index)
{
  Notify(kLbnItemDeleted, index);
}

const ListBoxItem* CListBoxBase::GetItem(int index) const
{
  return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)].get() : nullptr;
}

std::wstring CListBoxBase::GetItemText(int index) const
{
  const ListBoxItem* item = GetItem(index);
  return item ? item->text : std::wstring();
}

std::uintptr_t CListBoxBase::GetItemData(int index) const
{
  const ListBoxItem* item = GetItem(index);
  return item ? item->data : 0;
}

void CListBoxBase::AddItem(const wchar_t* text, std::uintptr_t data, int ownsData)
{
  auto item = std::make_unique<ListBoxItem>();
  item->index = GetCount();
  item->text = text ? text : L"";
  item->data = data;
  item->ownsData = ownsData;
  m_items.push_back(std::move(item));
  m_selection->PushBack(0);
  InvalidateList();
  UpdateScroll();
}

// The index must be valid; DeleteItem checks it. The anchor follows its item: with the anchor on
// 4, taking item 2 leaves it on 3, and taking item 4 itself sets it to -1.
std::unique_ptr<ListBoxItem> CListBoxBase::TakeItem(int index)
{
  auto item = std::move(m_items[static_cast<size_t>(index)]);
  m_items.erase(m_items.begin() + index);
  m_selection->Erase(index);
  if (m_anchor == index)
    m_anchor = -1;
  else if (m_anchor > index)
    --m_anchor;
  for (int i = index; i < GetCount(); ++i)
    m_items[static_cast<size_t>(i)]->index = i;
  RefreshSelectedFlags();
  return item;
}

void CListBoxBase::RefreshSelectedFlags()
{
  for (int i = 0; i < GetCount(); ++i)
    m_items[static_cast<size_t>(i)]->selected = m_selection->GetAt(i);
}

// The parent hears of the deletion twice: first while the item can still be read, then after its
// data is freed and the later items have moved down, when the index no longer names it. Losing the
// selected item this way sends no selection code.
void CListBoxBase::DeleteItem(int index)
{
  if (!GetItem(index))
    return;
  NotifyItemDeleting(index);
  if (m_listRect.Height() >= GetCount() * kItemHeight) {
    if (m_firstVisible != 0 && m_firstVisible >= index)
      --m_firstVisible;
    UpdateScroll();
  }
  auto item = TakeItem(index);
  if (item->ownsData)
    FreeItemData(item->data);
  UpdateScroll();  // the bar counts the items left
  InvalidateList();
  NotifyItemDeleted(index);
}

void CListBoxBase::DeleteAllItems()
{
  // The items are moved out first, so the list already counts 0 while data is freed and when the
  // parent hears the one code for all of them.
  auto items = std::move(m_items);
  m_items.clear();
  for (auto& item : items) {
    if (item->ownsData)
      FreeItemData(item->data);
  }
  m_selection->Clear();
  m_anchor = -1;
  Notify(kLbnAllDeleted, -1);
  InvalidateList();
  UpdateScroll();
}

void CListBoxBase::SelectItem(int index)
{
  if (!GetItem(index))
    return;
  // Read before the reset, which would lose it. The code is sent even when index was selected
  // already.
  const int previous = GetSelected();
  m_selection->ResetAll();
  m_selection->Set(index);
  m_anchor = index;
  RefreshSelectedFlags();
  InvalidateList();
  Notify(kLbnSelChanged, index, previous);
}

int CListBoxBase::GetSelected() const
{
  // The cast holds only because SetMultipleSelection changes the object and m_multiple together.
  if (!m_multiple)
    return static_cast<const NS_ZEQ::CStatusManageSingle&>(*m_selection).GetSelected();
  if (m_selection->IsSet(m_anchor))
    return m_anchor;
  const std::vector<int> items = GetSelectedItems();
  return items.empty() ? -1 : items.front();
}

void CListBoxBase::SetMultipleSelection()
{
  // A new status object has no entries, so it can only replace the old one while there are no
  // items to match.
  if (m_multiple || GetCount() != 0)
    return;
  m_selection = std::make_unique<NS_ZEQ::CStatusManageMul>();
  m_multiple = true;
}

std::vector<int> CListBoxBase::GetSelectedItems() const
{
  std::vector<int> items;
  for (int i = 0; i < GetCount(); ++i)
    if (m_selection->IsSet(i))
      items.push_back(i);
  return items;
}

int CListBoxBase::HitTest(int x, int y) const
{
  // Only the items on the page: the strip below the last whole row shows none.
  const int last = std::min(GetCount(), m_firstVisible + GetPage());
  for (int i = m_firstVisible; i < last; ++i) {
    if (ItemRect(i).Contains({x, y}))
      return i;
  }
  return -1;
}

void CListBoxBase::SetItemText(int index, const wchar_t* text)
{
  if (!GetItem(index))
    return;
  m_items[static_cast<size_t>(index)]->text = text ? text : L"";
  // An item above the page is not on screen and needs no repaint.
  if (index >= m_firstVisible)
    InvalidateList();
}

int CListBoxBase::FindItem(const wchar_t* text, bool ignoreCase) const
{
  const QString wanted = QString::fromWCharArray(text ? text : L"");
  const Qt::CaseSensitivity cs = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
  for (int i = 0; i < GetCount(); ++i) {
    if (QString::fromStdWString(m_items[static_cast<size_t>(i)]->text).compare(wanted, cs) == 0)
      return i;
  }
  return -1;
}

void CListBoxBase::InvalidateList()
{
  Rect r = m_listRect;
  if (m_scrollBar->isVisible())
    r.right -= kScrollWidth;
  InvalidateRect(r);
}

int CListBoxBase::UpdateScroll()
{
  // An exact fit counts as fitting: 20 items of 20 pixels in 400 need no bar.
  if (m_listRect.Height() >= GetCount() * kItemHeight) {
    m_scrollBar->hide();
    m_firstVisible = 0;
    return 0;
  }
  // A first visible item beyond the last page (items deleted below it, the list made taller)
  // moves back to it: the page stays full and the bar shows where the list stands.
  m_firstVisible = std::min(m_firstVisible, GetCount() - GetPage());
  m_scrollBar->setGeometry(m_listRect.right - kScrollWidth, m_listRect.top, kScrollWidth,
                           m_listRect.Height());
  m_scrollBar->show();
  m_scrollBar->SetScrollInfo(0, GetCount() - 1, GetPage(), m_firstVisible);
  return 1;
}

Rect CListBoxBase::ItemRect(int index) const
{
  const int top = (index - m_firstVisible) * kItemHeight;
  return {m_listRect.left, top, m_listRect.right, top + kItemHeight};
}

void CListBoxBase::SetFirstVisible(int first)
{
  // The value is stored as given, so keeping it within the list is up to the caller.
  m_firstVisible = first;
  m_scrollBar->SetScrollPos(first);
  Invalidate();
}

void CListBoxBase::PrepareItemDC(DrawContext& dc) const
{
  if (m_hasFont)
    dc.SetFont(m_font);
  dc.SetBkMode(platform::BkMode::kTransparent);
}

void CListBoxBase::DrawBackground(DrawContext& dc)
{
  FillBackground(dc);
  const int page = GetPage();
  for (int i = m_firstVisible; i < GetCount() && i - m_firstVisible < page; ++i) {
    ListBoxItem* item = m_items[static_cast<size_t>(i)].get();
    item->rect = ItemRect(i);
    DrawItem(dc, item);
  }
  if (kFrameWidth > 0)
    dc.FrameRect(GetClientRect(), kFrameColor);
}

void CListBoxBase::DrawItem(DrawContext& dc, ListBoxItem* item)
{
  PrepareItemDC(dc);
  if (item->selected) {
    dc.SetTextColor(kSelectedText);
    dc.FillSolidRect(item->rect, kSelectedBack);
  } else {
    dc.SetTextColor(kNormalText);
  }
  Rect text = item->rect;
  text.left += 5;
  dc.DrawText(item->text, text,
              platform::kTextLeft | platform::kTextVCenter | platform::kTextSingleLine);
}

void CListBoxBase::OnSize(int cx, int cy)
{
  // A window of 200 by 402 leaves 198 by 400 inside the frame, a page of 20 rows.
  m_listRect = Rect{0, 0, cx, cy}.Deflated(kFrameWidth, kFrameWidth);
  UpdateScroll();
}

void CListBoxBase::OnLButtonDown(unsigned flags, Point p)
{
  const int selected = GetSelected();
  const int hit = HitTest(p.x, p.y);
  if (m_multiple) {
    ClickMultiple(flags, hit);
    return;
  }
  // A click on the selected item ends here, without a notification or a focus change.
  if (hit != -1 && hit == selected)
    return;
  if (hit == -1) {
    m_selection->ResetAll();
    RefreshSelectedFlags();
  } else {
    m_selection->Set(hit);
    m_anchor = hit;
    RefreshSelectedFlags();
    Notify(kLbnSelChanged, hit, selected);
  }
  InvalidateList();
  SetFocus();
  Notify(kLbnLButtonDown, hit);
}

void CListBoxBase::ClickMultiple(unsigned flags, int hit)
{
  const int previous = GetSelected();
  if (hit == -1) {
    m_selection->ResetAll();
  } else if (flags & platform::kMkControl) {
    // The anchor moves here even when the toggle deselects the item; GetSelected then falls back
    // to the first selected one.
    m_selection->Toggle(hit);
    m_anchor = hit;
  } else if ((flags & platform::kMkShift) && m_anchor >= 0) {
    // The anchor stays put, so a further Shift click starts from the same item: with anchor 3, a
    // click on 5 selects 3 to 5 and a following one on 1 selects 1 to 3.
    m_selection->ResetAll();
    for (int i = std::min(m_anchor, hit); i <= std::max(m_anchor, hit); ++i)
      m_selection->Set(i);
  } else {
    m_selection->ResetAll();
    m_selection->Set(hit);
    m_anchor = hit;
  }
  RefreshSelectedFlags();
  if (hit != -1)
    Notify(kLbnSelChanged, hit, previous);
  InvalidateList();
  SetFocus();
  Notify(kLbnLButtonDown, hit);
}

void CListBoxBase::OnRButtonDown(unsigned, Point p)
{
  Notify(kLbnRButtonDown, HitTest(p.x, p.y));
}

void CListBoxBase::OnLButtonDblClk(unsigned, Point p)
{
  Notify(kLbnLButtonDblClk, HitTest(p.x, p.y));
}

void CListBoxBase::OnRButtonDblClk(unsigned, Point p)
{
  Notify(kLbnRButtonDblClk, HitTest(p.x, p.y));
}

void CListBoxBase::OnKeyDown(unsigned key, unsigned, unsigned)
{
  const int selected = GetSelected();
  if (selected < 0)
    return;
  int next = selected;
  if (key == platform::kVkUp && selected > 0)
    next = selected - 1;
  else if (key == platform::kVkDown && selected < GetCount() - 1)
    next = selected + 1;
  if (next == selected)
    return;
  // The item the key moves to comes into view: one item's scroll at the edge of the page, and
  // the whole way when the selection had been scrolled off the page.
  const int page = std::max(1, GetPage());
  if (next < m_firstVisible)
    SetFirstVisible(next);
  else if (next >= m_firstVisible + page)
    SetFirstVisible(next - page + 1);
  // The scrolling is done first, so the item is on the page when the parent hears of the
  // selection.
  SelectItem(next);
}

void CListBoxBase::OnVScroll(unsigned code, int pos, platform::ScrollBar*)
{
  const int page = GetPage();
  const int lastFirst = std::max(0, GetCount() - page);  // first item of the last page
  int next = m_firstVisible;
  switch (code) {
    case platform::kSbLineUp: next = std::max(0, next - 1); break;
    case platform::kSbLineDown: next = std::min(lastFirst, next + 1); break;
    case platform::kSbPageUp: next = std::max(0, next - page); break;
    case platform::kSbPageDown: next = std::min(lastFirst, next + page); break;
    // The position from the bar is taken unchanged, while the line and page codes are limited to
    // the range from 0 to lastFirst.
    case platform::kSbThumbTrack: next = pos; break;
    case platform::kSbTop: next = 0; break;
    case platform::kSbBottom: next = lastFirst; break;
    default: return;
  }
  if (next != m_firstVisible)
    SetFirstVisible(next);
}

bool CListBoxBase::OnMouseWheel(unsigned, int delta, Point)
{
  // One item for a wheel event, whatever the size of delta; false tells that the list did not
  // move.
  int next = m_firstVisible;
  if (delta < 0 && m_firstVisible + GetPage() < GetCount())
    ++next;
  else if (delta > 0 && m_firstVisible > 0)
    --next;
  if (next == m_firstVisible)
    return false;
  SetFirstVisible(next);
  return true;
}

}  // namespace NS_ZEQ_WND::NS_ZEQ_WND_LIST
