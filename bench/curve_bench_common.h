// What the curve benchmarks share: the input size, the panel size, the yardstick scan and a timer.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <vector>

#include "toolkit/graph/graph_types.h"

namespace curvebench {

using NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint;

constexpr int kWidth = 1920;
constexpr int kHeight = 600;

inline bool Quick()
{
  const char* q = std::getenv("KETRIN_BENCH_QUICK");
  return q && *q == '1';
}
inline size_t PointCount()
{
  return Quick() ? 200000 : 10000000;
}
// X runs over 0..1,000,000 at most, the rulers' value limit.
inline double XStep()
{
  return 0.1;
}
inline double XEnd()
{
  return static_cast<double>(PointCount()) * XStep();
}

// The yardstick: one plain pass over the values computing the minimum and maximum of each of the
// kWidth pixel columns. The running column's extremes stay in registers; a column is stored when
// X leaves it. Returns a value of the result so that the pass is not optimised away.
inline float ColumnScan(const std::vector<stRealPoint>& p, double xMin, double scale)
{
  std::vector<float> lo(kWidth + 1, std::numeric_limits<float>::max());
  std::vector<float> hi(kWidth + 1, std::numeric_limits<float>::lowest());
  int column = 0;
  float low = std::numeric_limits<float>::max();
  float high = std::numeric_limits<float>::lowest();
  for (const stRealPoint& q : p) {
    const int c = std::clamp(static_cast<int>((q.x - xMin) * scale), 0, kWidth);
    if (c != column) {
      lo[column] = std::min(lo[column], low);
      hi[column] = std::max(hi[column], high);
      column = c;
      low = std::numeric_limits<float>::max();
      high = std::numeric_limits<float>::lowest();
    }
    low = std::min(low, q.y);
    high = std::max(high, q.y);
  }
  lo[column] = std::min(lo[column], low);
  hi[column] = std::max(hi[column], high);
  return lo[kWidth / 2] + hi[kWidth / 2];
}

// The best time of `repeats` runs of f, in milliseconds.
template <class F>
double BestMs(F&& f, int repeats)
{
  double best = std::numeric_limits<double>::max();
  for (int i = 0; i < repeats; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(
        best,
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace curvebench
