#include "toolkit/graph/curve_reduce.h"

#include <algorithm>

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

namespace {

// The first index in [lo, hi) at which pred turns false, pred being true then false over it.
template <class Pred>
size_t Partition(size_t lo, size_t hi, Pred pred)
{
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (pred(mid))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

bool Stopped(const std::atomic<bool>& stop)
{
  return stop.load(std::memory_order_relaxed);
}

// One pixel column under construction: its first and last points and the points of its largest
// and smallest Y. Pixel rows fall as Y rises, so the extreme values are the extreme rows; a value
// replaces an extreme only when it lies strictly beyond it, and the pixel rows are computed only
// for the kept points when the column is emitted.
struct Column {
  int32_t x = 0;
  size_t first = 0, last = 0, low = 0, high = 0;
  float lowValue = 0.0f, highValue = 0.0f;

  void Start(size_t i, int32_t px, float y)
  {
    x = px;
    first = last = low = high = i;
    lowValue = highValue = y;
  }
  void Add(size_t i, float y)
  {
    const bool higher = y > highValue;
    high = higher ? i : high;
    highValue = higher ? y : highValue;
    const bool lower = y < lowValue;
    low = lower ? i : low;
    lowValue = lower ? y : lowValue;
    last = i;
  }
  // Appends the kept points in their order, each only when its pixel row differs from that of
  // the point kept before it in the column.
  void Emit(const stRealPoint* p, const PixelMap& m, std::vector<stRealPoint>& out) const
  {
    size_t kept[4] = {first, low, high, last};
    if (kept[1] > kept[2])
      std::swap(kept[1], kept[2]);
    out.push_back(p[first]);
    int32_t previousRow = m.Y(p[first].y);
    size_t previous = first;
    for (int k = 1; k < 4; ++k) {
      if (kept[k] == previous)
        continue;
      const int32_t row = m.Y(p[kept[k]].y);
      if (row == previousRow)
        continue;
      out.push_back(p[kept[k]]);
      previousRow = row;
      previous = kept[k];
    }
  }
};

}  // namespace

size_t LastBelow(const stRealPoint* p, size_t a, size_t b, double start)
{
  const size_t n = Partition(a, b + 1, [&](size_t i) { return p[i].x < start; });
  return n == a ? a : n - 1;
}

size_t FirstAbove(const stRealPoint* p, size_t first, size_t b, double end)
{
  if (first >= b)
    return b;
  const size_t n = Partition(first + 1, b + 1, [&](size_t i) { return !(p[i].x > end); });
  return n > b ? b : n;
}

size_t LastAboveDescending(const stRealPoint* p, size_t a, size_t b, double end)
{
  const size_t n = Partition(a, b + 1, [&](size_t i) { return p[i].x > end; });
  return n == a ? a : n - 1;
}

size_t FirstBelowDescending(const stRealPoint* p, size_t first, size_t b, double start)
{
  if (first >= b)
    return b;
  const size_t n = Partition(first + 1, b + 1, [&](size_t i) { return !(p[i].x < start); });
  return n > b ? b : n;
}

bool ThinColumns(const stRealPoint* p, size_t first, size_t last, const PixelMap& map,
                 std::vector<stRealPoint>& out, const std::atomic<bool>& stop)
{
  if (first > last)
    return true;
  // The map is copied into locals so that the loop keeps it in registers while it appends.
  const PixelMap m = map;
  Column column;
  column.Start(first, m.X(p[first].x), p[first].y);
  for (size_t block = first + 1; block <= last; block += kStopStride) {
    if (Stopped(stop))
      return false;
    const size_t end = std::min(last, block + kStopStride - 1);
    for (size_t i = block; i <= end; ++i) {
      const stRealPoint& pt = p[i];
      const int32_t x = m.X(pt.x);
      if (x != column.x) [[unlikely]] {
        column.Emit(p, m, out);
        column.Start(i, x, pt.y);
        continue;
      }
      column.Add(i, pt.y);
    }
  }
  column.Emit(p, m, out);
  return true;
}

bool DedupePixels(const stRealPoint* p, size_t first, size_t last, const PixelMap& map,
                  std::vector<stRealPoint>& out, const std::atomic<bool>& stop)
{
  if (first > last)
    return true;
  out.push_back(p[first]);
  stScreenPoint previous = map.Of(p[first]);
  for (size_t i = first + 1; i <= last; ++i) {
    if ((i - first) % kStopStride == 0 && Stopped(stop))
      return false;
    const stScreenPoint px = map.Of(p[i]);
    if (px == previous)
      continue;
    out.push_back(p[i]);
    previous = px;
  }
  return true;
}

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
