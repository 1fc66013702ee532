// The folding list's row lookup over a long fold tree: the synthetic test of 10,000 cycles x 10
// steps x 10 records (1,110,000 rows, all open; 1,000 cycles with KETRIN_BENCH_QUICK=1).
// Figures, at the start, the middle and the end of the list:
//  - RowToPath and PathToRow of one row (the lookups behind selection, folding and the page);
//  - a page of 50 rows built: described by the fold tree and given their texts;
//  - one cycle (the first, the middle and the last) folded and opened again from the page that
//    shows it, with the page rebuilt after each.
// After the runs one line per position gives the page build and the fold in microseconds against
// the goal (row lookup and page under 1 ms).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "toolkit/folding_list/folding_list_model.h"
#include "toolkit/folding_list/testing/bench_positions.h"

namespace {

using NS_ZEQ_LIST::CFoldingListModel;
using NS_ZEQ_LIST::FoldPath;
using NS_ZEQ_LIST::kRowHeight;
using NS_ZEQ_LIST::testing::AverageMicroseconds;
using NS_ZEQ_LIST::testing::BenchShape;
using NS_ZEQ_LIST::testing::SyntheticFoldingAccess;

constexpr int kPageRows = 50;

// One bound model over the synthetic tree, shared by every run.
struct Fixture {
  SyntheticFoldingAccess access{BenchShape()};
  CFoldingListModel model;

  Fixture()
  {
    model.SetRowsAreaHeight(kPageRows * kRowHeight);
    model.Attach(&access);
    model.ClearSelectionAndLayers();
    model.ResetLayers();
    model.Rewind();
    model.RefreshVisibleRows();
  }
};

Fixture& Shared()
{
  static Fixture fixture;
  return fixture;
}

int PageStart(int where)
{
  return NS_ZEQ_LIST::testing::PageStartAt(where, Shared().model.VisibleRowTotal(), kPageRows,
                                           Shared().access.Shape());
}

int CycleRow(int where)
{
  return NS_ZEQ_LIST::testing::CycleRowAt(where, Shared().model.VisibleRowTotal(),
                                          Shared().access.Shape());
}

const char* Where(int where)
{
  return NS_ZEQ_LIST::testing::PositionName(where);
}

// Folds the cycle at the row (or opens it) from the page that shows it, as a click on its glyph.
void ToggleCycle(int row)
{
  CFoldingListModel& model = Shared().model;
  if (row < model.FirstVisibleRow() || row >= model.FirstVisibleRow() + model.RowsOnPage())
    model.ScrollTo(row);
  model.ToggleFold(row - model.FirstVisibleRow());
}

void BM_RowToPathAndBack(benchmark::State& state)
{
  auto* layer = Shared().model.Layer();
  const int row = PageStart(static_cast<int>(state.range(0))) + kPageRows - 1;
  FoldPath path;
  for (auto _ : state) {
    layer->RowToPath(row, path);
    benchmark::DoNotOptimize(layer->PathToRow(path));
  }
  state.SetLabel(Where(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_RowToPathAndBack)->DenseRange(0, 2);

void BM_BuildPage(benchmark::State& state)
{
  CFoldingListModel& model = Shared().model;
  const int first = PageStart(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    model.ScrollTo(first == 0 ? 1 : first - 1);
    model.ScrollTo(first);  // describes the 50 rows and asks their texts
    benchmark::DoNotOptimize(model.Rows().data());
  }
  state.SetLabel(Where(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_BuildPage)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_FoldAndOpenCycle(benchmark::State& state)
{
  const int row = CycleRow(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ToggleCycle(row);
    ToggleCycle(row);
  }
  state.SetLabel(Where(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_FoldAndOpenCycle)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void ReportGoals()
{
  CFoldingListModel& model = Shared().model;
  std::printf("rows: %d visible, page of %d rows\n", model.VisibleRowTotal(), kPageRows);
  for (int where = 0; where < 3; ++where) {
    const int first = PageStart(where);
    const double page = AverageMicroseconds(
        [&] {
          model.ScrollTo(first == 0 ? 1 : first - 1);
          model.ScrollTo(first);
        },
        100);
    const int row = CycleRow(where);
    const double fold = AverageMicroseconds(
                            [&] {
                              ToggleCycle(row);
                              ToggleCycle(row);
                            },
                            100) /
                        2;
    std::printf(
        "%-6s page built: %8.1f us, fold or open with page: %8.1f us "
        "(goal < 1000 us): %s\n",
        Where(where), page, fold, page < 1000 && fold < 1000 ? "met" : "MISSED");
  }
}

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ReportGoals();
  return 0;
}
