// The folding list view drawing a page off screen over the synthetic test of 10,000 cycles x 10
// steps x 10 records (1,110,000 rows, all open; 1,000 cycles with KETRIN_BENCH_QUICK=1).
// Figures, at the start, the middle and the end of the list, for a view of 50 rows on its page:
//  - the page moved there (rows described, texts asked) and drawn whole into a memory bitmap,
//    as a paint does;
//  - one cycle folded and opened again there by clicks on its glyph, each with its repaint.
// After the runs one line per position gives both in milliseconds against the goal (16 ms).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/qt/testing/widget_driver.h"
#include "toolkit/folding_list/testing/bench_positions.h"
#include "toolkit/folding_list/view/folding_list_view.h"

namespace {

using NS_ZEQ_LIST::CFoldingListView;
using NS_ZEQ_LIST::kHeaderHeight;
using NS_ZEQ_LIST::kRowHeight;
using NS_ZEQ_LIST::testing::BenchShape;
using NS_ZEQ_LIST::testing::SyntheticFoldingAccess;

constexpr int kPageRows = 50;
constexpr int kWidth = 1000;
// Header, 50 rows, horizontal bar and bottom strip.
constexpr int kHeight = kHeaderHeight + kPageRows * kRowHeight + 16 + 30;

struct Fixture {
  std::unique_ptr<SyntheticFoldingAccess> access;
  std::unique_ptr<CFoldingListView> view;
  platform::Bitmap bitmap{kWidth, kHeight};

  Fixture()
  {
    platform::uitest::EnsureApplication();
    access = std::make_unique<SyntheticFoldingAccess>(BenchShape());
    view = std::make_unique<CFoldingListView>();
    platform::uitest::ShowWidget(*view, kWidth, kHeight);
    view->SetDataAccess(access.get(), 0);
  }
};

Fixture& Shared()
{
  static Fixture fixture;
  return fixture;
}

int PageStart(int where)
{
  return NS_ZEQ_LIST::testing::PageStartAt(where, Shared().view->Model().VisibleRowTotal(),
                                           kPageRows, Shared().access->Shape());
}

int CycleRow(int where)
{
  return NS_ZEQ_LIST::testing::CycleRowAt(where, Shared().view->Model().VisibleRowTotal(),
                                          Shared().access->Shape());
}

const char* Where(int where)
{
  return NS_ZEQ_LIST::testing::PositionName(where);
}

// Moves the page to first and draws it whole.
void DrawPageAt(int first)
{
  Fixture& f = Shared();
  f.view->Model().ScrollTo(first);
  f.view->DrawView(f.bitmap);
}

// Clicks the glyph of the cycle at row (bringing it onto the page first) and repaints.
void ClickCycleGlyph(int row)
{
  Fixture& f = Shared();
  auto& model = f.view->Model();
  if (row < model.FirstVisibleRow() || row >= model.FirstVisibleRow() + model.RowsOnPage())
    DrawPageAt(row);
  const platform::Rect box = model.Rows()[static_cast<size_t>(row - model.FirstVisibleRow())].glyph;
  f.view->ToggleFoldAtPoint(box.left + 7, box.top + 7);
  f.view->DrawView(f.bitmap);
}

void BM_DrawPage(benchmark::State& state)
{
  const int first = PageStart(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    DrawPageAt(first == 0 ? 1 : first - 1);
    DrawPageAt(first);
  }
  state.SetLabel(Where(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_DrawPage)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_FoldAndOpenCycle(benchmark::State& state)
{
  const int row = CycleRow(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ClickCycleGlyph(row);
    ClickCycleGlyph(row);
  }
  state.SetLabel(Where(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_FoldAndOpenCycle)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

double MillisecondsOf(const std::function<void()>& work, int repeat)
{
  return NS_ZEQ_LIST::testing::AverageMicroseconds(work, repeat) / 1000;
}

void ReportGoals()
{
  auto& model = Shared().view->Model();
  std::printf("rows: %d visible, %d rows on the page, %dx%d pixels\n", model.VisibleRowTotal(),
              model.RowsOnPage(), kWidth, kHeight);
  for (int where = 0; where < 3; ++where) {
    const int first = PageStart(where);
    const double page = MillisecondsOf(
                            [&] {
                              DrawPageAt(first == 0 ? 1 : first - 1);
                              DrawPageAt(first);
                            },
                            20) /
                        2;
    const int row = CycleRow(where);
    const double fold = MillisecondsOf([&] { ClickCycleGlyph(row); }, 20);
    std::printf(
        "%-6s page moved and drawn: %6.2f ms, fold or open with repaint: %6.2f ms "
        "(goal < 16 ms): %s\n",
        Where(where), page, fold, page < 16 && fold < 16 ? "met" : "MISSED");
  }
}

}  // namespace

int main(int argc, char** argv)
{
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ReportGoals();
  return 0;
}
