#include "toolkit/graph/curve_spans.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

namespace {

// The shift of a pixel centre that settles which side of a shape's edge it lies on when it lies on
// the edge (far below the spacing of the edges of shapes around whole pixels).
constexpr double kEdge = 1e-6;

bool StepsRight(const stScreenPoint& a, const stScreenPoint& b)
{
  const int64_t dx = int64_t{b.x} - a.x;
  return dx == 0 || dx == 1;
}

bool IsDense(const stScreenPoint* p, size_t first, size_t last)
{
  const int64_t columns = int64_t{p[last].x} - p[first].x + 1;
  return columns >= kSpanMinColumns &&
         last - first + 1 >= kSpanPointsPerColumn * static_cast<size_t>(columns);
}

// True when the segment a-b (b at most one column right of a) climbs more rows than it moves
// columns: the platform draws such a segment from its end down to the row before its start.
bool RisesSteeply(const stScreenPoint& a, const stScreenPoint& b)
{
  const int64_t dy = int64_t{b.y} - a.y;
  return dy < 0 && -dy > int64_t{b.x} - a.x;
}

void Widen(stColumnSpan& span, int top, int bottom)
{
  if (span.IsEmpty()) {
    span = {top, bottom};
    return;
  }
  span.top = std::min(span.top, top);
  span.bottom = std::max(span.bottom, bottom);
}

int ToRow(double v)
{
  constexpr double kLow = std::numeric_limits<int>::min();
  constexpr double kHigh = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(v, kLow, kHigh));
}

struct Vec {
  double x = 0.0;
  double y = 0.0;
};

// The Y range, on the vertical line at x, of the points within r of the segment a-b; false when
// the line misses them. The shape is convex: the rectangle along the segment and the discs at
// its ends.
bool CapsuleRange(Vec a, Vec b, double r, double x, double& low, double& high)
{
  low = std::numeric_limits<double>::infinity();
  high = -low;
  auto take = [&](double y) {
    low = std::min(low, y);
    high = std::max(high, y);
  };
  for (const Vec& end : {a, b}) {
    const double d = x - end.x;
    if (std::fabs(d) <= r) {
      const double h = std::sqrt(r * r - d * d);
      take(end.y - h);
      take(end.y + h);
    }
  }
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length = std::hypot(dx, dy);
  if (length > 0.0) {
    const Vec n{-dy / length * r, dx / length * r};
    const Vec corner[4] = {{a.x + n.x, a.y + n.y}, {b.x + n.x, b.y + n.y},
                           {b.x - n.x, b.y - n.y}, {a.x - n.x, a.y - n.y}};
    for (int i = 0; i < 4; ++i) {
      const Vec& p = corner[i];
      const Vec& q = corner[(i + 1) % 4];
      if ((p.x - x) * (q.x - x) > 0.0)
        continue;
      if (p.x == q.x) {
        take(p.y);
        take(q.y);
      } else {
        take(p.y + (x - p.x) * (q.y - p.y) / (q.x - p.x));
      }
    }
  }
  return low <= high;
}

}  // namespace

std::vector<stLinePiece> SplitLine(const stScreenPoint* p, size_t count)
{
  std::vector<stLinePiece> pieces;
  if (count < 2)
    return pieces;
  size_t sparseFrom = 0;
  size_t runFrom = 0;
  for (size_t i = 1; i <= count; ++i) {
    if (i < count && StepsRight(p[i - 1], p[i]))
      continue;
    const size_t runTo = i - 1;
    if (IsDense(p, runFrom, runTo)) {
      if (runFrom > sparseFrom)
        pieces.push_back({sparseFrom, runFrom, false});
      pieces.push_back({runFrom, runTo, true});
      sparseFrom = runTo;
    }
    runFrom = i;
  }
  if (count - 1 > sparseFrom)
    pieces.push_back({sparseFrom, count - 1, false});
  return pieces;
}

void LineColumnSpans(const stScreenPoint* p, size_t first, size_t last, bool endsLine,
                     std::vector<stColumnSpan>& out)
{
  out.clear();
  if (first > last)
    return;
  const int left = p[first].x;
  out.resize(static_cast<size_t>(int64_t{p[last].x} - left + 1));
  for (size_t k = first; k < last; ++k) {
    const stScreenPoint& a = p[k];
    const stScreenPoint& b = p[k + 1];
    int top = a.y;
    int bottom = a.y;
    const int64_t dy = int64_t{b.y} - a.y;
    if (dy > 1)
      bottom = b.y - 1;
    else if (dy < -1)
      top = b.y + 1;
    Widen(out[static_cast<size_t>(a.x - left)], top, bottom);
  }
  if (last > first && (!endsLine || RisesSteeply(p[last - 1], p[last])))
    Widen(out[static_cast<size_t>(p[last].x - left)], p[last].y, p[last].y);
}

void WideLineColumnSpans(const stScreenPoint* p, size_t first, size_t last, int width, int& left,
                         std::vector<stColumnSpan>& out)
{
  out.clear();
  if (first > last)
    return;
  const double r = width / 2.0;
  const int reach = static_cast<int>(std::ceil(r)) + 1;
  // Points this close to the ends of the pixel range are far outside any picture.
  if (int64_t{p[first].x} - reach < std::numeric_limits<int>::min() ||
      int64_t{p[last].x} + reach > std::numeric_limits<int>::max())
    return;
  left = p[first].x - reach;
  out.resize(static_cast<size_t>(int64_t{p[last].x} - p[first].x + 1 + 2 * int64_t{reach}));
  // Pixel centres lie half a pixel right of and below the pixel's coordinates; a centre on the
  // right or bottom edge of the pen's shape is inside it, one on the left or top edge outside, as
  // the platform fills shapes.
  auto cover = [&](const stScreenPoint& pa, const stScreenPoint& pb) {
    const Vec a{static_cast<double>(pa.x), static_cast<double>(pa.y)};
    const Vec b{static_cast<double>(pb.x), static_cast<double>(pb.y)};
    const int from = std::min(pa.x, pb.x) - reach;
    const int to = std::max(pa.x, pb.x) + reach;
    for (int column = from; column <= to; ++column) {
      double low = 0.0;
      double high = 0.0;
      if (!CapsuleRange(a, b, r, column + 0.5 - kEdge, low, high))
        continue;
      const int top = ToRow(std::ceil(low - 0.5 + kEdge));
      const int bottom = ToRow(std::floor(high - 0.5 + kEdge));
      if (top <= bottom)
        Widen(out[static_cast<size_t>(column - left)], top, bottom);
    }
  };
  if (first == last)
    cover(p[first], p[first]);
  for (size_t k = first; k < last; ++k)
    cover(p[k], p[k + 1]);
}

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
