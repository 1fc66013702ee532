// Where the folding list's benchmarks measure in the synthetic tree (everything open): pages and
// cycles at the start, the middle and the end of the list, and a plain timer.
#pragma once

#include <functional>

#include "toolkit/folding_list/testing/synthetic_folding_access.h"

namespace NS_ZEQ_LIST::testing {

inline constexpr int kPositions = 3;  // 0 start, 1 middle, 2 end

// The benchmarks' tree: 10,000 cycles x 10 x 10; 1,000 cycles with KETRIN_BENCH_QUICK=1.
SyntheticShape BenchShape();
// "start", "middle", "end".
const char* PositionName(int position);
// Rows one cycle takes with everything open.
int RowsPerCycle(const SyntheticShape& shape);
// First row of a page of pageRows rows at the position; the middle page starts on a cycle row.
int PageStartAt(int position, int totalRows, int pageRows, const SyntheticShape& shape);
// The row of the first, the middle or the last cycle.
int CycleRowAt(int position, int totalRows, const SyntheticShape& shape);
// Average microseconds of one run of work over repeat runs.
double AverageMicroseconds(const std::function<void()>& work, int repeat);

}  // namespace NS_ZEQ_LIST::testing
