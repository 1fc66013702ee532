/*
 * Picks rows in the fully open synthetic tree for timing runs by arithmetic on the tree's shape
 * alone, without looking at a tree, and times a callback.
 */
#include "toolkit/folding_list/testing/bench_positions.h"

#include <chrono>
#include <cstdlib>

namespace NS_ZEQ_LIST::testing {

SyntheticShape BenchShape()
{
  const char* quick = std::getenv("KETRIN_BENCH_QUICK");
  SyntheticShape shape;
  shape.cycles = quick && *quick == '1' ? 1000 : 10000;
  return shape;
}

const char* PositionName(int position)
{
  return position == 0 ? "start" : (position == 1 ? "middle" : "end");
}

int RowsPerCycle(const SyntheticShape& shape)
{
  return 1 + shape.stepsPerCycle * (1 + shape.recordsPerStep);
}

int PageStartAt(int position, int totalRows, int pageRows, const SyntheticShape& shape)
{
  const int perCycle = RowsPerCycle(shape);
  switch (position) {
    case 0: return 0;
    // Integer division rounds down to a whole cycle: with 1,110,000 rows and 111 per cycle,
    // 555,000 / 111 = 5,000 cycles, so the page starts at row 555,000.
    case 1: return (totalRows / 2 / perCycle) * perCycle;
    default: return totalRows - pageRows;
  }
}

int CycleRowAt(int position, int totalRows, const SyntheticShape& shape)
{
  if (position == 2)
    return totalRows - RowsPerCycle(shape);
  // The page height 0 is never used here, because position 2 has already returned.
  return PageStartAt(position, totalRows, 0, shape);
}

double AverageMicroseconds(const std::function<void()>& work, int repeat)
{
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeat; ++i)
    work();
  const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / repeat;
}

}  // namespace NS_ZEQ_LIST::testing
