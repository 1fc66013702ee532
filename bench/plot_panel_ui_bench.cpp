// The plot panel under the wheel and the zoom history, off screen.
//
// 1. End of a wheel burst to the repaint: three quick notches over a sine with spikes of 10
//    million records (200,000 with KETRIN_BENCH_QUICK=1), then the panel's own 80 ms settle
//    timer, the 3-screen reload on its thread and a painted frame. Measured from the last notch:
//    until the settle tick posts the reload, until the reload has ended, and until the frame is
//    painted. Two cases: zooming in from the whole range (the reload thins every loaded point of
//    the three screens) and from a narrow view (the reload reads the window at full detail from
//    the data source). Goal: the settle (80 to 160 ms) plus the read; the window never waits.
// 2. Memory after nine zooms with eight curves of 500,000 points (50,000 quick): the resident
//    size before and after, and the bytes of the point sets the history holds (shared with the
//    curves) beside what a copy per entry and curve would hold. Reported, no goal.
// The panel is 1,920 x 600 pixels with one Y ruler and the X ruler.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/curve_bench_common.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/curves/graph_format.h"
#include "program/curveview/curve_messages.h"
#include "program/curveview/graph_panel.h"
#include "program/curveview/ruler_ctrl_ex.h"
#include "toolkit/graph/graph_test_fixture.h"

namespace {

namespace ui = platform::uitest;
using NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase;
using NS_ZEQ::NS_ZEQ_GRAPH::CCurveManager;
using NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = curvebench::kWidth;
constexpr int kHeight = curvebench::kHeight;
constexpr int kRuler = 70;

double Ms(Clock::time_point a, Clock::time_point b)
{
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Resident and peak resident size of the process in MiB, from /proc/self/status.
std::pair<double, double> ResidentMiB()
{
  std::ifstream status("/proc/self/status");
  std::string line;
  double rss = 0.0, hwm = 0.0;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0)
      rss = std::stod(line.substr(6)) / 1024.0;
    else if (line.rfind("VmHWM:", 0) == 0)
      hwm = std::stod(line.substr(6)) / 1024.0;
  }
  return {rss, hwm};
}

// A curve window with one Y ruler, the X ruler and the panel.
struct Window {
  platform::Window host;
  CCurveManager curves;
  CRulerManagerEx rulers;
  CRulerCtrlExY y;
  CRulerCtrlExX x;
  CJqGraphFormatFloat xFormat, yFormat;
  CGraphPanel panel;

  Window()
  {
    ui::ShowWidget(host, kWidth + kRuler, kHeight + kRuler);
    y.Create(&host, {0, 0, kRuler, kHeight}, NS_ZEQ::NS_ZEQ_GRAPH::kRulerLeft, kRulerIdY1);
    x.Create(&host, {kRuler, kHeight, kRuler + kWidth, kHeight + kRuler},
             NS_ZEQ::NS_ZEQ_GRAPH::kRulerBottom, kRulerIdX);
    x.SetFormatter(&xFormat);
    y.SetFormatter(&yFormat);
    rulers.SetXRuler(&x);
    rulers.AddRuler(&y);
    rulers.SetCurveManager(&curves);
    panel.Create(&host, &rulers, &curves, {kRuler, 0, kRuler + kWidth, kHeight});
    x.SetNotifyWindow(&panel);
    y.SetNotifyWindow(&panel);
  }

  void Add(std::shared_ptr<const std::vector<stRealPoint>> points, COLORREF colour)
  {
    auto* curve = new CCurveBase(2);
    curve->SetColour(colour);
    curves.Add(curve, std::make_unique<graphtest::CVectorSource>(std::move(points)), &x, &y);
  }

  void Home(double xEnd)
  {
    AxisRanges ranges;
    ranges.x = {0.0, xEnd};
    rulers.ApplyRanges(ranges);
    for (CCurveBase* c : curves.GetCurves())
      c->Build3ScreenPoints();
  }

  void WaitReload()
  {
    ui::ProcessEvents(0);
    ui::WaitUntil([&] { return !panel.IsReloading(); }, 60000);
    ui::ProcessEvents(0);
  }
};

struct BurstFigures {
  double settle = 0.0;
  double reload = 0.0;
  double frame = 0.0;
};

// Three notches in at the middle, then the settle, the reload and a frame.
BurstFigures WheelBurst(Window& w)
{
  const platform::Point at{kWidth / 2, kHeight / 2};
  for (int i = 0; i < 3; ++i)
    ui::Wheel(w.panel, at, platform::kWheelDelta);
  const Clock::time_point last = Clock::now();
  // The settle tick that posts the reload sets the wheel count back to -1.
  ui::WaitUntil([&] { return w.panel.GetWheelCount() == -1; }, 5000);
  const Clock::time_point settled = Clock::now();
  ui::WaitUntil([&] { return w.panel.IsReloading(); }, 1000);
  ui::WaitUntil([&] { return !w.panel.IsReloading(); }, 60000);
  const Clock::time_point reloaded = Clock::now();
  w.panel.repaint();
  const Clock::time_point painted = Clock::now();
  return {Ms(last, settled), Ms(settled, reloaded), Ms(reloaded, painted)};
}

void BurstCase(const char* what, Window& w, double from, double to, int repeats)
{
  BurstFigures best{1e9, 1e9, 1e9};
  double bestTotal = 1e9;
  for (int i = 0; i < repeats; ++i) {
    w.panel.SetXRange(from, to);
    w.panel.PostMessage(WM_LOAD_3SCREEN_POINTS);
    w.WaitReload();
    const BurstFigures f = WheelBurst(w);
    const double total = f.settle + f.reload + f.frame;
    if (total < bestTotal) {
      bestTotal = total;
      best = f;
    }
  }
  std::printf("%-34s settle %7.1f ms  reload %7.1f ms  frame %6.1f ms  total %7.1f ms\n", what,
              best.settle, best.reload, best.frame, bestTotal);
}

void MemoryCase()
{
  const size_t n = curvebench::Quick() ? 50000 : 500000;
  constexpr int kCurves = 8;
  const auto before = ResidentMiB();
  Window w;
  for (int i = 0; i < kCurves; ++i) {
    auto points = std::make_shared<const std::vector<stRealPoint>>(
        graphtest::SineWithSpikes(n, 997 + i, 1.0));
    w.Add(points, RGB(30 * i, 0, 200));
  }
  w.Home(static_cast<double>(n));
  w.WaitReload();
  const auto loaded = ResidentMiB();
  w.panel.DispatchCommand(kCmdToolZoomIn);
  for (int z = 0; z < 9; ++z) {
    const int x0 = kWidth / 3, x1 = 2 * kWidth / 3;
    ui::MousePress(w.panel, {x0, 100});
    ui::MouseMove(w.panel, {x1, kHeight - 100}, Qt::LeftButton);
    ui::MouseRelease(w.panel, {x1, kHeight - 100});
    w.WaitReload();
  }
  const auto zoomed = ResidentMiB();
  const CZoomHistory& h = w.panel.GetHistory();
  std::set<const void*> distinct;
  size_t sharedBytes = 0, copyBytes = 0;
  for (size_t e = 0; e < h.GetCount(); ++e) {
    for (const CurvePointSet& s : h.GetEntry(e).points) {
      const size_t bytes = s->size() * sizeof(stRealPoint);
      copyBytes += bytes;
      if (distinct.insert(s.get()).second)
        sharedBytes += bytes;
    }
  }
  std::printf("memory, %d curves of %zu points, %zu history entries:\n", kCurves, n, h.GetCount());
  std::printf(
      "  resident before %.1f MiB, loaded %.1f MiB, after nine zooms %.1f MiB (peak %.1f MiB)\n",
      before.first, loaded.first, zoomed.first, zoomed.second);
  std::printf(
      "  history point sets: %.2f MiB shared (%zu distinct sets), %.2f MiB if copied per entry\n",
      sharedBytes / 1048576.0, distinct.size(), copyBytes / 1048576.0);
}

}  // namespace

int main()
{
  ui::EnsureApplication();
  const int repeats = curvebench::Quick() ? 1 : 3;
  // First, so that the peak resident size is its own.
  MemoryCase();
  {
    Window w;
    const double xEnd = curvebench::XEnd();
    w.Add(std::make_shared<const std::vector<stRealPoint>>(
              graphtest::SineWithSpikes(curvebench::PointCount(), 9973, curvebench::XStep())),
          RGB(220, 0, 0));
    w.Home(xEnd);
    w.WaitReload();
    std::printf("wheel burst to repaint, %zu records (synthetic source in memory):\n",
                curvebench::PointCount());
    BurstCase("  from the whole range", w, 0.0, xEnd, repeats);
    // 600 records on screen: the reload reads about 1,800 at full detail.
    const double mid = xEnd / 2;
    BurstCase("  from 600 records on screen", w, mid, mid + 600 * curvebench::XStep(), repeats);
  }
  return 0;
}
