/*
 * Chooses which run of tabs is visible and places the strip's parts from left to right. LayoutTabs
 * settles the range first, because the tab area's width decides where the buttons after it go.
 * TabRect and HitTestTabs then work from that layout and need the same widths it was made from.
 */
#include "toolkit/controls/tab_layout.h"

namespace NS_ZEQ_WND::NS_ZEQ_WND_TAB {

using platform::Rect;
using M = TabMetrics;

namespace {

// Width of the tabs first .. last with the gaps between them.
int SpanWidth(const std::vector<int>& widths, int first, int last)
{
  int sum = 0;
  for (int i = first; i <= last; ++i)
    sum += widths[static_cast<size_t>(i)] + (i > first ? M::kGap : 0);
  return sum;
}

// The last tab that still fits when the range starts at first.
int LastFitting(const std::vector<int>& widths, int first, int room)
{
  // The first tab is taken without a check; callers make sure that it fits.
  int last = first;
  while (last + 1 < static_cast<int>(widths.size()) && SpanWidth(widths, first, last + 1) <= room)
    ++last;
  return last;
}

Rect Centred(int x, int width, int height, int clientHeight)
{
  const int top = (clientHeight - height) / 2;
  return {x, top, x + width, top + height};
}

}  // namespace

TabLayout LayoutTabs(const std::vector<int>& widths, int current, int clientWidth, int clientHeight)
{
  TabLayout out;
  const int count = static_cast<int>(widths.size());
  if (count == 0)
    return out;
  out.current = current < 0 ? 0 : std::min(current, count - 1);
  const int cur = out.current;
  const int room = clientWidth - M::kFixedWidth;
  // Too little room even for the current tab: it is shown alone at full width, so the buttons
  // after it may lie beyond the client.
  if (clientWidth <= M::kFixedWidth || widths[static_cast<size_t>(cur)] > room) {
    out.first = out.last = cur;
  } else if (SpanWidth(widths, 0, cur) <= room) {
    out.first = 0;
    out.last = LastFitting(widths, 0, room);
  } else if (SpanWidth(widths, cur, count - 1) > room) {
    // The tabs from the current one to the end overflow, so the range can start at it and leave no
    // usable space.
    out.first = cur;
    out.last = LastFitting(widths, cur, room);
  } else {
    out.last = count - 1;
    out.first = out.last;
    // Fills backwards from the last tab: with five tabs of 60, room 166 and current 4, this stops
    // at 3.
    while (out.first > 0 && SpanWidth(widths, out.first - 1, out.last) <= room)
      --out.first;
  }
  int x = M::kMargin;
  out.leftButton = Centred(x, M::kLeftWidth, M::kButtonHeight, clientHeight);
  x += M::kLeftWidth + M::kMargin;
  out.tabArea = Centred(x, SpanWidth(widths, out.first, out.last), M::kTabHeight, clientHeight);
  x = out.tabArea.right + M::kMargin;
  out.listButton = Centred(x, M::kListWidth, M::kButtonHeight, clientHeight);
  x += M::kListWidth + M::kMargin;
  out.rightButton = Centred(x, M::kRightWidth, M::kButtonHeight, clientHeight);
  x += M::kRightWidth + M::kMargin;
  out.addButton = Centred(x, M::kAddWidth, M::kButtonHeight, clientHeight);
  return out;
}

Rect TabRect(const TabLayout& layout, const std::vector<int>& widths, int index)
{
  if (index < layout.first || index > layout.last || layout.first < 0)
    return {};
  int left = layout.tabArea.left;
  for (int i = layout.first; i < index; ++i)
    left += widths[static_cast<size_t>(i)] + M::kGap;
  return {left, layout.tabArea.top, left + widths[static_cast<size_t>(index)],
          layout.tabArea.bottom};
}

int HitTestTabs(const TabLayout& layout, const std::vector<int>& widths, platform::Point p)
{
  if (layout.first < 0 || !layout.tabArea.Contains(p))
    return -1;
  for (int i = layout.first; i <= layout.last; ++i) {
    if (TabRect(layout, widths, i).Contains(p))
      return i;
  }
  return -1;
}

}  // namespace NS_ZEQ_WND::NS_ZEQ_WND_TAB
