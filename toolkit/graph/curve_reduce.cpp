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

// One pixel column under construction: indexes and pixel y of its first, lowest, highest and
// last points.
struct Column {
  int32_t x = 0;
  size_t first = 0, low = 0, high = 0, last = 0;
  int32_t firstY = 0, lowY = 0, highY = 0, lastY = 0;

  void Start(size_t i, stScreenPoint px)
  {
    x = px.x;
    first = low = high = last = i;
    firstY = lowY = highY = lastY = px.y;
  }
  void Add(size_t i, int32_t y)
  {
    if (y > highY) {
      high = i;
      highY = y;
    } else if (y < lowY) {
      low = i;
      lowY = y;
    }
    last = i;
    lastY = y;
  }
  void Emit(const stRealPoint* p, std::vector<stRealPoint>& out) const
  {
    struct Kept {
      size_t i;
      int32_t y;
    };
    Kept kept[4] = {{first, firstY}, {low, lowY}, {high, highY}, {last, lastY}};
    if (kept[1].i > kept[2].i)
      std::swap(kept[1], kept[2]);
    out.push_back(p[first]);
    int32_t previous = firstY;
    size_t previousIndex = first;
    for (int k = 1; k < 4; ++k) {
      if (kept[k].i == previousIndex || kept[k].y == previous)
        continue;
      out.push_back(p[kept[k].i]);
      previous = kept[k].y;
      previousIndex = kept[k].i;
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
  Column column;
  column.Start(first, map.Of(p[first]));
  for (size_t block = first + 1; block <= last; block += kStopStride) {
    if (Stopped(stop))
      return false;
    const size_t end = std::min(last, block + kStopStride - 1);
    for (size_t i = block; i <= end; ++i) {
      const stRealPoint& pt = p[i];
      const int32_t x = map.X(pt.x);
      const int32_t y = map.Y(pt.y);
      if (x == column.x) {
        column.Add(i, y);
      } else {
        column.Emit(p, out);
        column.Start(i, {x, y});
      }
    }
  }
  column.Emit(p, out);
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
