// A curve panel drawing a long curve, off screen: the window build at the full range followed by
// a painted frame (the reduction and the drawing together), beside a plain memory scan of the same
// values that computes the minimum and maximum of each pixel column; and a pan by a tenth of the
// range through the X ruler (new screen points, then a painted frame).
// Input: a sine with spikes of 10 million points (200,000 with KETRIN_BENCH_QUICK=1) on a panel
// 1,920 pixels wide and 600 high, with a left Y ruler and an X ruler.
// Figures: the best of several runs of each; goals: build and frame within 2x of the scan, the pan
// redrawn in under 16 ms. The window build that the release of the ruler's button starts is shown
// apart.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "platform/qt/testing/widget_driver.h"
#include "toolkit/graph/graph_test_fixture.h"
#include "toolkit/graph/ui/curve_panel.h"
#include "toolkit/graph/ui/ruler_ctrl.h"

namespace {

using NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase;
using NS_ZEQ::NS_ZEQ_GRAPH::CCurveManager;
using NS_ZEQ::NS_ZEQ_GRAPH::CCurvePanel;
using NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl;
using NS_ZEQ::NS_ZEQ_GRAPH::CRulerManager;
using NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint;

constexpr int kWidth = 1920;
constexpr int kHeight = 600;
constexpr double kXStep = 0.1;  // X stays within the rulers' value limit

bool Quick()
{
  const char* q = std::getenv("KETRIN_BENCH_QUICK");
  return q && *q == '1';
}

template <class F>
double BestMs(F&& f, int repeats)
{
  double best = std::numeric_limits<double>::max();
  for (int i = 0; i < repeats; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

size_t ColumnScan(const std::vector<stRealPoint>& p, double xMin, double scale)
{
  // The running column's extremes stay in registers; a column is stored when X leaves it.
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
  volatile float sink = lo[kWidth / 2] + hi[kWidth / 2];
  (void)sink;
  return lo.size();
}

}  // namespace

int main()
{
  platform::uitest::EnsureApplication();
  const size_t n = Quick() ? 200000 : 10000000;
  const double xEnd = static_cast<double>(n) * kXStep;
  auto points = std::make_shared<const std::vector<stRealPoint>>(
      graphtest::SineWithSpikes(n, 9973, kXStep));

  platform::Window host;
  platform::uitest::ShowWidget(host, kWidth + 70, kHeight + 40);
  CCurveManager curves;
  CRulerManager rulers;
  CRulerCtrl left, bottom;
  CCurvePanel panel;
  left.Create(&host, {0, 0, 70, kHeight}, NS_ZEQ::NS_ZEQ_GRAPH::kRulerLeft, 1);
  bottom.Create(&host, {70, kHeight, 70 + kWidth, kHeight + 40}, NS_ZEQ::NS_ZEQ_GRAPH::kRulerBottom, 2);
  rulers.SetXRuler(&bottom);
  rulers.AddRuler(&left);
  rulers.SetCurveManager(&curves);
  panel.CreatePanel(&host, &rulers, &curves, {70, 0, 70 + kWidth, kHeight});
  left.SetNotifyWindow(&panel);
  bottom.SetNotifyWindow(&panel);
  auto* curve = new CCurveBase(2);
  curves.Add(curve, std::make_unique<graphtest::CVectorSource>(points), &bottom, &left);
  rulers.AutoRange();
  bottom.SetRange(0, xEnd);
  bottom.SetFullRange(0, xEnd);
  platform::uitest::ProcessEvents(10);

  platform::Bitmap frame(kWidth, kHeight);
  auto paint = [&] {
    platform::DrawContext dc(frame);
    panel.Draw(dc);
  };
  const int repeats = Quick() ? 2 : 5;
  const double scan = BestMs([&] { ColumnScan(*points, 0.0, bottom.GetScale()); }, repeats);
  const double buildAndPaint = BestMs([&] {
    curve->Build3ScreenPoints();
    paint();
  }, repeats);
  const size_t kept = curve->GetDisplayPoints().size();
  const double paintOnly = BestMs(paint, repeats);
  curve->SetVisible(false);
  const double paintEmpty = BestMs(paint, repeats);
  curve->SetVisible(true);

  // Pans by a tenth of the span to and fro, as a drag on the X ruler does: SetRange notifies the
  // panel, which rebuilds the screen points; then a frame is painted.
  int step = 0;
  const double pan = BestMs([&] {
    const double span = bottom.GetMax() - bottom.GetMin();
    const double shift = (step++ % 2 == 0 ? 0.1 : -0.1) * span;
    bottom.SetRange(bottom.GetMin() + shift, bottom.GetMax() + shift);
    paint();
  }, 20);
  const double span = bottom.GetMax() - bottom.GetMin();
  bottom.SetRange(bottom.GetMin() + 0.1 * span, bottom.GetMax() + 0.1 * span);
  const double rebuildAfterPan = BestMs([&] { curve->Build3ScreenPoints(); }, repeats);

  std::printf("points %zu, panel %d x %d pixels\n", n, kWidth, kHeight);
  std::printf("column scan                 %8.3f ms\n", scan);
  std::printf("window build + frame        %8.3f ms  ratio to scan %.2f (goal within 2x), %zu points kept\n",
              buildAndPaint, buildAndPaint / scan, kept);
  std::printf("  of which the frame        %8.3f ms\n", paintOnly);
  std::printf("  of which grid and frame   %8.3f ms\n", paintEmpty);
  std::printf("pan by a tenth + frame      %8.3f ms  (goal under 16 ms)\n", pan);
  std::printf("window build after the pan  %8.3f ms\n", rebuildAfterPan);
  return 0;
}
