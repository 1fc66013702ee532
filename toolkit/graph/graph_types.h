// Small value types shared by every part of the curve library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/color.h"
#include "platform/base/geometry.h"

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

// Colours are COLORREF values 0x00BBGGRR (platform/base/color.h).
using ::COLORREF;

// One curve point: X as a 64-bit float directly followed by Y as a 32-bit float (12 bytes).
#pragma pack(push, 1)
struct stRealPoint {
  double x;
  float y;
};
#pragma pack(pop)
static_assert(sizeof(stRealPoint) == 12, "a curve point is 12 bytes");
static_assert(offsetof(stRealPoint, y) == 8, "Y follows X directly");

// A pixel relative to the drawing origin of a window, and a rectangle of pixels (right and
// bottom outside), as the platform layer has them.
using stScreenPoint = platform::Point;
using stGraphRect = platform::Rect;

// Where a ruler sits beside its panel. Left and right rulers are vertical, the others horizontal.
enum RulerPosition : int {
  kRulerLeft = 1,
  kRulerTop = 2,
  kRulerRight = 3,
  kRulerBottom = 4,
};

inline bool IsVerticalPosition(int position)
{
  return position == kRulerLeft || position == kRulerRight;
}
inline bool IsHorizontalPosition(int position)
{
  return position == kRulerTop || position == kRulerBottom;
}

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
