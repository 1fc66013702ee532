// The arithmetic of a curve's point windows: pixels of points, range searches and the reductions
// that bound the points of a window by the panel's width.
//
// Every function reads points in place (never copies the set it searches) and appends what it
// keeps to an output vector. The long walks look at a stop flag every kStopStride points and give
// up (returning false) when it is set.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "toolkit/graph/graph_types.h"

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

// Points walked between two looks at the stop flag.
constexpr size_t kStopStride = 4096;

// Pixel x and y of values for one pair of rulers, taken at one moment.
struct PixelMap {
  bool horizontalX = false;  // the X ruler is horizontal (else every pixel x is 0)
  double xMin = 0.0;         // the X ruler's visible minimum
  double xScale = 0.0;       // its pixels per unit
  bool verticalY = false;    // the Y ruler is vertical (else every pixel y is 0)
  double yMax = 0.0;         // the Y ruler's visible maximum
  double yScale = 0.0;

  // Truncates toward zero; values beyond the 32-bit pixel range (and NaN) are held at its ends.
  static int32_t ToPixel(double v)
  {
    constexpr double kLow = std::numeric_limits<int32_t>::min();
    constexpr double kHigh = std::numeric_limits<int32_t>::max();
    v = v < kHigh ? v : kHigh;
    v = v > kLow ? v : kLow;
    return static_cast<int32_t>(v);
  }
  int32_t X(double x) const { return horizontalX ? ToPixel((x - xMin) * xScale) : 0; }
  int32_t Y(double y) const { return verticalY ? ToPixel((yMax - y) * yScale) : 0; }
  stScreenPoint Of(const stRealPoint& p) const { return {X(p.x), Y(p.y)}; }
};

// Index searches over points whose X ascends (or descends) within [a, b], a <= b.
// The largest index whose X lies below `start`, or a when none does.
size_t LastBelow(const stRealPoint* p, size_t a, size_t b, double start);
// The smallest index above `first` (up to b) whose X lies above `end`, or b when none does.
size_t FirstAbove(const stRealPoint* p, size_t first, size_t b, double end);
// The same for descending X: the largest index whose X lies above `end` (a when none) and the
// smallest index above `first` whose X lies below `start` (b when none).
size_t LastAboveDescending(const stRealPoint* p, size_t a, size_t b, double end);
size_t FirstBelowDescending(const stRealPoint* p, size_t first, size_t b, double start);

// Column thinning of p[first..last]: points sharing one pixel x form a column; each column keeps
// its first point, the points of its largest and smallest Y (so of its extreme pixel rows; the
// earliest of equal values) and its last point, in their order, dropping any that repeats the
// pixel row of the one kept before it in the column. So a column gives one to four points, its
// extremes and its joins to the next column stay exact, and a column whose points share one pixel y
// gives one point.
bool ThinColumns(const stRealPoint* p, size_t first, size_t last, const PixelMap& map,
                 std::vector<stRealPoint>& out, const std::atomic<bool>& stop);

// Pixel deduplication of p[first..last]: the first point, then every point whose pixel (x and y)
// differs from that of the point kept before it.
bool DedupePixels(const stRealPoint* p, size_t first, size_t last, const PixelMap& map,
                  std::vector<stRealPoint>& out, const std::atomic<bool>& stop);

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
