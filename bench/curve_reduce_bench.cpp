// Reducing a long curve to a panel's pixel columns, beside a plain memory scan of the same values
// that computes the minimum and maximum of each column; and a pan by a tenth of the range.
// Input: a sine with spikes of 10 million points at X steps of 0.1 (200,000 with
// KETRIN_BENCH_QUICK=1) on a panel 1,920 pixels wide and 600 high. Figures: after the runs, one
// line each for
//   - the plain column scan (the yardstick) and the curve's window build at the full range
//     (column thinning of the three-screen window, swap, screen points), with its ratio to the
//     scan (goal: within 2x);
//   - a pan by a tenth of the range: new screen points from the window's points and a drawing
//     through a device that only counts (goal: well under 16 ms; the painted frame is measured by
//     the curve panel benchmark);
//   - the window build that follows the pan (when the button is released).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "bench/curve_bench_common.h"
#include "toolkit/graph/curve_base.h"
#include "toolkit/graph/curve_reduce.h"
#include "toolkit/graph/graph_test_fixture.h"

namespace {

using NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase;
using NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis;
using NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint;
using NS_ZEQ::NS_ZEQ_GRAPH::stScreenPoint;

using curvebench::kHeight;
using curvebench::kWidth;
using curvebench::PointCount;
using curvebench::Quick;
using curvebench::XEnd;
using curvebench::XStep;

// A device that only counts what it is given.
class CCountingDevice : public graphtest::CRecordingDevice {
public:
  void Polyline(const stScreenPoint*, size_t count) override { points += count; }
  void Ellipse(int, int, int, int) override { ++dots; }
  size_t points = 0;
  size_t dots = 0;
};

struct Scene {
  std::shared_ptr<const std::vector<stRealPoint>> points;
  graphtest::CFakePanel panel;
  std::unique_ptr<CRulerAxis> x;
  std::unique_ptr<CRulerAxis> y;
  CCurveBase curve{2};

  Scene()
      : points(std::make_shared<const std::vector<stRealPoint>>(
            graphtest::SineWithSpikes(PointCount(), 9973, XStep()))),
        x(graphtest::MakeAxis(NS_ZEQ::NS_ZEQ_GRAPH::kRulerBottom, kWidth, 0, XEnd())),
        y(graphtest::MakeAxis(NS_ZEQ::NS_ZEQ_GRAPH::kRulerLeft, kHeight, -60, 60))
  {
    curve.Attach(&panel, std::make_unique<graphtest::CVectorSource>(points), x.get(), y.get());
    curve.UpdateCurveData(0, 0, 0);
  }
  void ShowAll() { x->SetRange(0, XEnd()); }
};

Scene& TheScene()
{
  static Scene scene;
  return scene;
}

void BM_ColumnScan(benchmark::State& state)
{
  Scene& s = TheScene();
  for (auto _ : state)
    benchmark::DoNotOptimize(curvebench::ColumnScan(*s.points, 0.0, s.x->GetScale()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * PointCount()));
}

// The column thinning alone over the whole set, into a reused vector.
void BM_ThinColumnsOnly(benchmark::State& state)
{
  Scene& s = TheScene();
  s.ShowAll();
  NS_ZEQ::NS_ZEQ_GRAPH::PixelMap map;
  map.horizontalX = map.verticalY = true;
  map.xMin = 0.0;
  map.xScale = s.x->GetScale();
  map.yMax = s.y->GetMax();
  map.yScale = s.y->GetScale();
  std::vector<stRealPoint> out;
  std::atomic<bool> stop{false};
  for (auto _ : state) {
    out.clear();
    NS_ZEQ::NS_ZEQ_GRAPH::ThinColumns(s.points->data(), 0, s.points->size() - 1, map, out, stop);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * PointCount()));
}

void BM_WindowBuildFullRange(benchmark::State& state)
{
  Scene& s = TheScene();
  s.ShowAll();
  for (auto _ : state)
    s.curve.Build3ScreenPoints();
  state.counters["display_points"] = static_cast<double>(s.curve.GetDisplayPoints().size());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * PointCount()));
}

// One pan by a tenth of the span: new screen points and a drawing.
void PanAndDraw(Scene& s, int step, CCountingDevice& dc)
{
  const double span = s.x->GetMax() - s.x->GetMin();
  const double shift = (step % 2 == 0 ? 0.1 : -0.1) * span;
  s.x->SetRange(s.x->GetMin() + shift, s.x->GetMax() + shift);
  s.curve.RebuildScreenPoints();
  s.curve.Draw(dc);
}

void BM_PanRedraw(benchmark::State& state)
{
  Scene& s = TheScene();
  s.ShowAll();
  s.curve.Build3ScreenPoints();
  CCountingDevice dc;
  int step = 0;
  for (auto _ : state)
    PanAndDraw(s, step++, dc);
  state.counters["drawn_points"] = static_cast<double>(dc.points) / state.iterations();
}

BENCHMARK(BM_ColumnScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThinColumnsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowBuildFullRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  Scene& s = TheScene();
  const int repeats = Quick() ? 2 : 5;
  s.ShowAll();
  const double scan = curvebench::BestMs(
      [&] { benchmark::DoNotOptimize(curvebench::ColumnScan(*s.points, 0.0, s.x->GetScale())); },
      repeats);
  const double build = curvebench::BestMs([&] { s.curve.Build3ScreenPoints(); }, repeats);
  CCountingDevice dc;
  int step = 0;
  const double pan = curvebench::BestMs([&] { PanAndDraw(s, step++, dc); }, 20);
  s.x->SetRange(s.x->GetMin() + 0.1 * (s.x->GetMax() - s.x->GetMin()),
                s.x->GetMax() + 0.1 * (s.x->GetMax() - s.x->GetMin()));
  const double after = curvebench::BestMs([&] { s.curve.Build3ScreenPoints(); }, repeats);
  std::printf("points %zu, panel %d x %d pixels\n", PointCount(), kWidth, kHeight);
  std::printf("column scan            %8.3f ms\n", scan);
  std::printf(
      "window build (full)    %8.3f ms  ratio to scan %.2f (goal within 2x), %zu points kept\n",
      build, build / scan, s.curve.GetDisplayPoints().size());
  std::printf("pan by a tenth, redraw %8.3f ms  (goal under 16 ms)\n", pan);
  std::printf("window build after pan %8.3f ms\n", after);
  benchmark::Shutdown();
  return 0;
}
