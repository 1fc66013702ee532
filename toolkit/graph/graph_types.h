// Small value types shared by every part of the curve library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

// A colour value 0x00BBGGRR.
using COLORREF = std::uint32_t;

// One curve point: X as a 64-bit float directly followed by Y as a 32-bit float (12 bytes).
#pragma pack(push, 1)
struct stRealPoint {
  double x;
  float y;
};
#pragma pack(pop)
static_assert(sizeof(stRealPoint) == 12, "a curve point is 12 bytes");
static_assert(offsetof(stRealPoint, y) == 8, "Y follows X directly");

// A pixel relative to the drawing origin of a window.
struct stScreenPoint {
  std::int32_t x;
  std::int32_t y;

  bool operator==(const stScreenPoint&) const = default;
};

// A rectangle in pixels; right and bottom lie outside it.
struct stGraphRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const stGraphRect&) const = default;
};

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
