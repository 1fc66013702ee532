// Curve groups made in tests of the test's curve window and its off-screen pictures: colours,
// items and groups of one X and up to four Y axes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/base/color.h"
#include "program/curves/cycle_column_value.h"
#include "program/settings/curve_group.h"

namespace curveviewtest {

inline constexpr COLORREF kGroupRed = RGB(220, 0, 0);
inline constexpr COLORREF kGroupBlue = RGB(0, 0, 220);
inline constexpr COLORREF kGroupGreen = RGB(0, 160, 0);
inline constexpr uint32_t kCycleNumberX = cycle_columns::kCycleNo;
// The per-cycle discharge capacity: a cycle-layer id the per-cycle curves value (an id outside
// the cycle catalogue draws every cycle at 0).
inline constexpr uint32_t kCycleCapacityY = cycle_columns::kDischargeCapacity;

inline CurveGroup Group(uint32_t x,
                        std::vector<std::pair<uint32_t, std::vector<CurveGroupItem>>> axes)
{
  CurveGroup g;
  g.xType = static_cast<int32_t>(x);
  for (size_t i = 0; i < axes.size() && i < 4; ++i) {
    g.yTypes[i] = static_cast<int32_t>(axes[i].first);
    g.items[i] = axes[i].second;
  }
  return g;
}

inline CurveGroupItem Item(COLORREF colour, int32_t sub = -1)
{
  CurveGroupItem item;
  item.color = colour;
  item.subChannel = sub;
  return item;
}

}  // namespace curveviewtest
