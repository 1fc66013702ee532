// Where the tab strip's buttons and tabs go: which tabs are visible so that the current one always
// is, and which tab a point hits. Plain functions of the tab widths and the client size, so that
// the strip only draws and routes input.
#pragma once

#include <vector>

#include "platform/base/geometry.h"

namespace NS_ZEQ_WND::NS_ZEQ_WND_TAB {

struct TabMetrics {
  static constexpr int kLeftWidth = 24;
  static constexpr int kListWidth = 10;
  static constexpr int kRightWidth = 24;
  static constexpr int kAddWidth = 16;
  static constexpr int kButtonHeight = 16;
  static constexpr int kTabHeight = 20;
  static constexpr int kMargin = 2;
  static constexpr int kTextPadding = 8;
  static constexpr int kGap = 0;
  // Five margins and the four buttons.
  static constexpr int kFixedWidth =
      5 * kMargin + kLeftWidth + kListWidth + kRightWidth + kAddWidth;
};

struct TabLayout {
  int first = -1;  // visible tabs first .. last; -1 without tabs
  int last = -1;
  int current = -1;
  platform::Rect leftButton;
  platform::Rect listButton;
  platform::Rect rightButton;
  platform::Rect addButton;
  platform::Rect tabArea;
};

// The visible range and the geometry for tabs of these widths, with current (-1 counts as 0), in
// a client of this size. Without tabs everything is -1 and the rectangles are empty.
TabLayout LayoutTabs(const std::vector<int>& widths, int current, int clientWidth,
                     int clientHeight);
// The rectangle of visible tab index in the tab area (empty when it is not visible).
platform::Rect TabRect(const TabLayout& layout, const std::vector<int>& widths, int index);
// The visible tab at the point, -1 when none.
int HitTestTabs(const TabLayout& layout, const std::vector<int>& widths, platform::Point p);

}  // namespace NS_ZEQ_WND::NS_ZEQ_WND_TAB
