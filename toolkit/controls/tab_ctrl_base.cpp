/*
 * Keeps the tab records and a computed TabLayout, and draws and hit-tests from that layout.
 * Changes to the tabs go through Layout, which recomputes what fits, and UpdateButtons, which sets
 * the arrow states and asks for a repaint; the parent is told through NotifyChange unless a quiet
 * variant is used. Mouse input selects on press, starts a drag from the hover event and swaps two
 * tabs on release. The current index lives in m_layout, so whatever empties the strip must reset
 * the layout too.
 */
#include "toolkit/controls/tab_ctrl_base.h"

#include <QFontMetrics>

#include "platform/qt/menu.h"

namespace NS_ZEQ_WND::NS_ZEQ_WND_TAB {

using platform::DrawContext;
using platform::Point;
using platform::Rect;
using M = TabMetrics;

CTabCtrlBase::CTabCtrlBase(QWidget* parent) : platform::Window(parent)
{
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without mouse tracking Qt reports moves only while a button is held, and the buttons could not
  // light up under a free pointer.
  setMouseTracking(true);
}

int CTabCtrlBase::MeasureText(const std::wstring& text) const
{
  // Measured in the font the tab is drawn in.
  const QFontMetrics metrics(platform::ToQFont(GetTabFont()));
  return metrics.horizontalAdvance(QString::fromStdWString(text)) + 2 * M::kTextPadding +
         TabExtraWidth();
}

std::vector<int> CTabCtrlBase::Widths() const
{
  std::vector<int> widths;
  widths.reserve(m_tabs.size());
  for (const Tab& tab : m_tabs)
    widths.push_back(tab.width);
  return widths;
}

// Widths are measured when a tab is inserted or its text is set, so tabs already present keep the
// width of the earlier font.
void CTabCtrlBase::SetTabFont(const platform::Font& font)
{
  m_font = font;
  m_hasFont = true;
}

platform::Font CTabCtrlBase::GetTabFont() const
{
  return m_hasFont ? m_font : GetFont();
}

void CTabCtrlBase::InsertItem(const std::wstring& text, const Rect* size, std::uintptr_t data,
                              int index)
{
  if (index < -1)
    return;
  Tab tab{text, size ? size->Width() : MeasureText(text), data};
  // With three tabs, index 1 inserts before the second tab, while index 2 already appends.
  if (index == -1 || index >= GetItemCount() - 1)
    m_tabs.push_back(std::move(tab));
  else
    m_tabs.insert(m_tabs.begin() + index, std::move(tab));
  Layout();
  UpdateButtons();
}

std::uintptr_t CTabCtrlBase::DeleteItem(int index)
{
  if (index < 0 || index >= GetItemCount())
    return 0;
  const std::uintptr_t data = m_tabs[static_cast<size_t>(index)].data;
  m_tabs.erase(m_tabs.begin() + index);
  const int cur = m_layout.current;
  if (m_tabs.empty()) {
    // Layout() leaves m_layout alone when there are no tabs, so it is cleared here.
    m_layout = TabLayout{};
  } else if (index == cur) {
    // Another tab stands at the current position now: the parent hears of it.
    m_layout.current = -1;
    // SetCurSel ignores the index that is already current, which is why current was set to -1; the
    // parent therefore hears -1 as the old index. Deleting tab 2 of three while it is current
    // selects min(2, 1) = 1.
    SetCurSel(std::min(index, GetItemCount() - 1));
  } else if (index < cur) {
    // The same tab stays current but now stands one place lower, and the parent is told: deleting
    // tab 0 while 2 is current reports 1 as new and 2 as old.
    SetCurSel(cur - 1);
  }
  Layout();
  UpdateButtons();
  return data;
}

void CTabCtrlBase::SetCurSel(int index)
{
  if (index == m_layout.current || index < 0 || index >= GetItemCount())
    return;
  const int previous = m_layout.current;
  m_layout.current = index;
  Layout();
  UpdateButtons();
  // The parent is told last, so if it queries the strip from its handler it finds the new
  // selection and layout.
  NotifyChange(index, previous);
}

void CTabCtrlBase::DeleteAllItemsQuietly()
{
  m_tabs.clear();
  m_layout = TabLayout{};
  // The drag fields hold tab indices, which mean nothing once the tabs are gone.
  m_pressedTab = -1;
  m_dragTarget = -1;
  m_dragging = false;
  UpdateButtons();
  Invalidate();
}

void CTabCtrlBase::SetCurSelQuietly(int index)
{
  if (index < 0 || index >= GetItemCount())
    return;
  // Unlike SetCurSel, this does not skip an index that is already current, so the layout is
  // refreshed after a rebuild in that case too.
  m_layout.current = index;
  Layout();
  UpdateButtons();
  Invalidate();
}

void CTabCtrlBase::NotifyChange(int newCurrent, int oldCurrent)
{
  TabNotify n;
  n.hdr.code = kTabNotifySelChange;
  n.newCurrent = newCurrent;
  n.oldCurrent = oldCurrent;
  // The notification lives on this stack frame; a receiver that needs the values later has to copy
  // them.
  SendNotify(n.hdr);
}

std::wstring CTabCtrlBase::GetItemText(int index) const
{
  return index >= 0 && index < GetItemCount() ? m_tabs[static_cast<size_t>(index)].text
                                              : std::wstring();
}

std::uintptr_t CTabCtrlBase::GetItemData(int index) const
{
  return index >= 0 && index < GetItemCount() ? m_tabs[static_cast<size_t>(index)].data : 0;
}

int CTabCtrlBase::GetItemWidth(int index) const
{
  if (index < 0 || index >= GetItemCount())
    return 0;
  return m_tabs[static_cast<size_t>(index)].width;
}

void CTabCtrlBase::SetItemText(int index, const std::wstring& text)
{
  if (index < 0 || index >= GetItemCount())
    return;
  m_tabs[static_cast<size_t>(index)].text = text;
  m_tabs[static_cast<size_t>(index)].width = MeasureText(text);
  Layout();
  Invalidate();
}

int CTabCtrlBase::HitTest(int x, int y) const
{
  return HitTestTabs(m_layout, Widths(), {x, y});
}

// Recomputes positions only and does not repaint; callers invalidate themselves or go through
// UpdateButtons.
void CTabCtrlBase::Layout()
{
  if (m_tabs.empty())
    return;
  m_layout = LayoutTabs(Widths(), m_layout.current, width(), height());
}

void CTabCtrlBase::UpdateButtons()
{
  const int last = GetItemCount() - 1;
  const int cur = m_layout.current;
  // An arrow is disabled only when its end tab is both visible and current. If tab 0 is visible
  // but tab 1 is current, "<" can still move the selection.
  m_buttonState[kLeft] = m_layout.first == 0 && cur == 0 ? kTbDisabled : kTbNormal;
  m_buttonState[kRight] = m_layout.last == last && cur == last ? kTbDisabled : kTbNormal;
  Invalidate();
}

void CTabCtrlBase::OnLeftButton()
{
  const int cur = m_layout.current;
  // At the first visible tab the strip has to be laid out anew to bring in the one before it,
  // which SetCurSel does; it also ignores -1 when there is none. Otherwise only the selection
  // moves: with tabs 2 to 5 visible and 4 current, 3 becomes current and the tabs stay where they
  // are.
  if (cur == m_layout.first) {
    SetCurSel(cur - 1);
  } else if (cur > 0) {
    m_layout.current = cur - 1;
    NotifyChange(cur - 1, cur);
    UpdateButtons();
  }
}

void CTabCtrlBase::OnRightButton()
{
  const int cur = m_layout.current;
  // The mirror of OnLeftButton: a step past the last visible tab needs a new layout, and SetCurSel
  // ignores an index equal to the tab count.
  if (cur == m_layout.last) {
    SetCurSel(cur + 1);
  } else if (cur + 1 < GetItemCount()) {
    m_layout.current = cur + 1;
    UpdateButtons();
    NotifyChange(cur + 1, cur);
  }
}

void CTabCtrlBase::OnListButton()
{
  const int count = GetItemCount();
  if (count == 0)
    return;
  platform::PopupMenu menu;
  for (int i = 0; i < count; ++i)
    menu.AppendItem(kFirstListCommand + static_cast<unsigned>(i), GetItemText(i), i == GetCurSel());
  const unsigned picked =
      menu.Track(this, ClientToScreen(GetCursorPos()), platform::PopupMenu::kReturnCommand);
  // The lower bound is tested first because the subtraction is unsigned and would wrap for 0.
  // Command 3 picks tab 2.
  if (picked >= kFirstListCommand && picked - kFirstListCommand < static_cast<unsigned>(count))
    SetCurSel(static_cast<int>(picked - kFirstListCommand));
}

int CTabCtrlBase::OnAddButton(int)
{
  // Does nothing by itself; a derived strip overrides it to add a tab.
  return 0;
}

void CTabCtrlBase::ShowAddButton(bool shown)
{
  // Only drawing and clicking depend on this flag. The layout is computed without it, so hiding
  // the button does not move the tabs.
  m_addShown = shown;
  Invalidate();
}

Rect CTabCtrlBase::ButtonRect(int button) const
{
  // The order must match the Button enum, whose values index this array; the index is not checked.
  const Rect rects[] = {m_layout.leftButton, m_layout.listButton, m_layout.rightButton,
                        m_layout.addButton};
  return rects[button];
}

// ---------------------------------------------------------------- drawing

bool CTabCtrlBase::OnEraseBkgnd(DrawContext&)
{
  return true;
}

void CTabCtrlBase::OnPaint(DrawContext& dc)
{
  const Rect client = GetClientRect();
  if (client.IsEmpty())
    return;
  // Everything is drawn into this bitmap and copied once at the end, so no half-drawn strip
  // reaches the screen.
  platform::Bitmap frame(client.Width(), client.Height());
  {
    DrawContext memory(frame);
    memory.FillSolidRect(client, m_crBackground);
    // An empty strip shows only its background. OnLButtonDown matches this and ignores the buttons
    // while there are no tabs.
    if (!m_tabs.empty()) {
      DrawLeftButton({m_buttonState[kLeft], -1, m_layout.leftButton, &memory});
      DrawListButton({m_buttonState[kList], -1, m_layout.listButton, &memory});
      DrawRightButton({m_buttonState[kRight], -1, m_layout.rightButton, &memory});
      if (m_addShown)
        DrawAddButton({m_buttonState[kAdd], -1, m_layout.addButton, &memory});
      const std::vector<int> widths = Widths();
      for (int i = m_layout.first; i <= m_layout.last; ++i) {
        // The current tab is left for last, so that it covers its neighbours wherever drawings
        // overlap.
        if (i == m_layout.current)
          continue;
        const Rect r = TabRect(m_layout, widths, i);
        DrawTab({1, i, r, &memory});
        if (m_dragging && i == m_dragTarget)
          memory.FrameRect(r, kDragFrame);
      }
      const Rect r = TabRect(m_layout, widths, m_layout.current);
      DrawTab({0, m_layout.current, r, &memory});
      if (m_dragging && m_layout.current == m_dragTarget)
        memory.FrameRect(r, kDragFrame);
    }
  }
  dc.DrawBitmap({0, 0}, frame);
}

void CTabCtrlBase::DrawGlyphText(const TabDrawInfo& info, const wchar_t* glyph)
{
  info.dc->SetBkMode(platform::BkMode::kTransparent);
  info.dc->SetTextColor(info.state == kTbDisabled ? kDisabledGlyph : RGB(0, 0, 0));
  info.dc->DrawText(glyph, info.rect,
                    platform::kTextCenter | platform::kTextVCenter | platform::kTextSingleLine);
}

void CTabCtrlBase::DrawLeftButton(const TabDrawInfo& info)
{
  DrawGlyphText(info, L"<");
}

void CTabCtrlBase::DrawRightButton(const TabDrawInfo& info)
{
  DrawGlyphText(info, L">");
}

void CTabCtrlBase::DrawListButton(const TabDrawInfo& info)
{
  const Rect& r = info.rect;
  // Centres a glyph 8 pixels high. For a height of 20 the gap is 6: the bar lies at top + 6, the
  // triangle starts at top + 8 and its tip is at top + 14.
  const int gap = (r.Height() - 8) / 2;
  DrawContext& dc = *info.dc;
  dc.SetPen(platform::Pen::Solid(RGB(0, 0, 0)));
  dc.MoveTo({r.left + 2, r.top + gap});
  dc.LineTo({r.right - 2, r.top + gap});
  dc.SetBrush(platform::Brush::Solid(RGB(0, 0, 0)));
  const Point triangle[] = {{r.left + 2, r.top + gap + 2},
                            {r.right - 2, r.top + gap + 2},
                            {r.left + r.Width() / 2, r.bottom - gap}};
  dc.Polygon(triangle);
}

void CTabCtrlBase::DrawAddButton(const TabDrawInfo& info)
{
  const Rect& r = info.rect;
  const int cx = r.left + r.Width() / 2;
  const int cy = r.top + r.Height() / 2;
  // Two bars of 10 by 2 pixels cross at the centre to form the plus sign.
  info.dc->FillSolidRect({cx - 5, cy - 1, cx + 5, cy + 1}, RGB(0, 0, 0));
  info.dc->FillSolidRect({cx - 1, cy - 5, cx + 1, cy + 5}, RGB(0, 0, 0));
}

void CTabCtrlBase::DrawTab(const TabDrawInfo& info)
{
  DrawContext& dc = *info.dc;
  dc.FillSolidRect(info.rect, info.state == 0 ? kCurrentTabFill : kTabFill);
  if (m_hasFont)
    dc.SetFont(m_font);
  dc.SetBkMode(platform::BkMode::kTransparent);
  dc.SetTextColor(RGB(0, 0, 0));
  dc.DrawText(GetItemText(info.index), info.rect,
              platform::kTextCenter | platform::kTextVCenter | platform::kTextSingleLine);
}

// ---------------------------------------------------------------- input

void CTabCtrlBase::OnSize(int, int)
{
  Layout();
}

void CTabCtrlBase::OnMouseMove(unsigned, Point)
{
  // Highlighting and dragging are done in OnMouseHover; a move only asks for tracking again.
  TrackMouse(2);
}

void CTabCtrlBase::OnMouseHover(unsigned flags, Point p)
{
  // A drag needs a pressed tab, the left button still down and a pointer away from the press
  // point, so a plain click never reorders tabs.
  if (m_pressedTab != -1 && (flags & platform::kMkLButton) && !(p == m_pressPoint)) {
    m_dragging = true;
    // Between tabs the last target is kept, so a release there still drops onto the tab last hit.
    if (const int hit = HitTest(p.x, p.y); hit != -1)
      m_dragTarget = hit;
    Invalidate();
  }
  for (int b = kLeft; b <= kAdd; ++b) {
    // Disabled buttons keep their state until UpdateButtons changes it; for the others this also
    // ends the pressed look.
    if (m_buttonState[b] != kTbDisabled)
      m_buttonState[b] = ButtonRect(b).Contains(p) ? kTbHover : kTbNormal;
  }
  Invalidate();
}

// Leaving the strip cancels a drag without swapping anything.
void CTabCtrlBase::OnMouseLeave()
{
  m_pressedTab = -1;
  m_dragTarget = -1;
  m_dragging = false;
  Invalidate();
}

void CTabCtrlBase::OnLButtonDown(unsigned, Point p)
{
  m_pressPoint = p;
  if (m_tabs.empty())
    return;
  const int hit = HitTest(p.x, p.y);
  m_pressedTab = hit;
  // The target starts as the pressed tab itself, so a release without reaching another tab changes
  // nothing.
  m_dragTarget = hit;
  if (hit != -1 && hit != m_layout.current)
    SetCurSel(hit);
  m_dragging = false;
  for (int b : {kLeft, kList, kRight, kAdd}) {
    if (m_buttonState[b] == kTbDisabled || !ButtonRect(b).Contains(p) || (b == kAdd && !m_addShown))
      continue;
    // The state is set before the handler runs, because the arrow handlers may call UpdateButtons,
    // which then replaces it with normal or disabled.
    m_buttonState[b] = kTbPressed;
    switch (b) {
      case kLeft: OnLeftButton(); break;
      case kList: OnListButton(); break;
      case kRight: OnRightButton(); break;
      default: OnAddButton(1); break;
    }
    return;
  }
}

void CTabCtrlBase::OnLButtonUp(unsigned, Point)
{
  if (m_dragging && m_dragTarget != -1 && m_dragTarget != m_pressedTab && m_pressedTab != -1) {
    // The two tabs trade places and those between stay put: dragging A onto C in A B C D gives C B
    // A D. Pressing A had made it current, so current follows it to its new index 2, and the
    // parent is not notified.
    std::swap(m_tabs[static_cast<size_t>(m_dragTarget)], m_tabs[static_cast<size_t>(m_pressedTab)]);
    m_layout.current = m_dragTarget;
    Layout();
    UpdateButtons();
    Invalidate();
  }
  m_pressedTab = -1;
  m_dragTarget = -1;
  m_dragging = false;
}

}  // namespace NS_ZEQ_WND::NS_ZEQ_WND_TAB
