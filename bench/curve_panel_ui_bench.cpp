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
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/curve_bench_common.h"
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

using curvebench::kHeight;
using curvebench::kWidth;

}  // namespace

int main()
{
  platform::uitest::EnsureApplication();
  const size_t n = curvebench::PointCount();
  const double xEnd = curvebench::XEnd();
  auto points = std::make_shared<const std::vector<stRealPoint>>(
      graphtest::SineWithSpikes(n, 9973, curvebench::XStep()));

  platform::Window host;
  platform::uitest::ShowWidget(host, kWidth + 70, kHeight + 40);
  CCurveManager curves;
  CRulerManager rulers;
  CRulerCtrl left, bottom;
  CCurvePanel panel;
  left.Create(&host, {0, 0, 70, kHeight}, NS_ZEQ::NS_ZEQ_GRAPH::kRulerLeft, 1);
  bottom.Create(&host, {70, kHeight, 70 + kWidth, kHeight + 40}, NS_ZEQ::NS_ZEQ_GRAPH::kRulerBottom,
                2);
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
  const int repeats = curvebench::Quick() ? 2 : 5;
  const double scan = curvebench::BestMs(
      [&] {
        volatile float sink = curvebench::ColumnScan(*points, 0.0, bottom.GetScale());
        (void)sink;
      },
      repeats);
  const double buildAndPaint = curvebench::BestMs(
      [&] {
        curve->Build3ScreenPoints();
        paint();
      },
      repeats);
  const size_t kept = curve->GetDisplayPoints().size();
  const double paintOnly = curvebench::BestMs(paint, repeats);
  curve->SetVisible(false);
  const double paintEmpty = curvebench::BestMs(paint, repeats);
  curve->SetVisible(true);

  // Pans by a tenth of the span to and fro, as a drag on the X ruler does: SetRange notifies the
  // panel, which rebuilds the screen points; then a frame is painted.
  int step = 0;
  const double pan = curvebench::BestMs(
      [&] {
        const double span = bottom.GetMax() - bottom.GetMin();
        const double shift = (step++ % 2 == 0 ? 0.1 : -0.1) * span;
        bottom.SetRange(bottom.GetMin() + shift, bottom.GetMax() + shift);
        paint();
      },
      20);
  const double span = bottom.GetMax() - bottom.GetMin();
  bottom.SetRange(bottom.GetMin() + 0.1 * span, bottom.GetMax() + 0.1 * span);
  const double rebuildAfterPan = curvebench::BestMs([&] { curve->Build3ScreenPoints(); }, repeats);

  std::printf("points %zu, panel %d x %d pixels\n", n, kWidth, kHeight);
  std::printf("column scan                 %8.3f ms\n", scan);
  std::printf(
      "window build + frame        %8.3f ms  ratio to scan %.2f (goal within 2x), %zu points "
      "kept\n",
      buildAndPaint, buildAndPaint / scan, kept);
  std::printf("  of which the frame        %8.3f ms\n", paintOnly);
  std::printf("  of which grid and frame   %8.3f ms\n", paintEmpty);
  std::printf("pan by a tenth + frame      %8.3f ms  (goal under 16 ms)\n", pan);
  std::printf("window build after the pan  %8.3f ms\n", rebuildAfterPan);
  return 0;
}
