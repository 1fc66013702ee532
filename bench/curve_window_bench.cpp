// The test's curve window over a long test, off screen.
//
// Input: a generated version-9022 file of 10,000,000 records (200,000 with KETRIN_BENCH_QUICK=1)
// in steps of 1,000 records with a step-end record per step, written to /tmp and removed at the
// end. The window is laid out so that its plot panel is 1,920 pixels wide, with one voltage
// curve against time.
// Figures:
// 1. Time to the first picture: from the curve group's build through the range change (which
//    reads the level-0 overview on the user-interface thread) to the first painted frame; then
//    the time until the loading thread has swapped in levels 1 and 4 and ended.
// 2. The level-4 curve drawn: the window of the panel's view built from the loaded points, the
//    screen points and a painted panel, beside a plain memory scan of the same points that
//    computes the minimum and maximum of each of the 1,920 pixel columns. Goal: within 2x.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/curve_bench_common.h"
#include "bench/stepped_test_file.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/curves/graph_data_source.h"
#include "program/curveview/curve_messages.h"
#include "program/curveview/graph_wnd.h"

namespace {

namespace ui = platform::uitest;
using NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase;
using NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint;

constexpr uint64_t kRecordsPerStep = 1000;
constexpr int kPanelWidth = 1920;
// With only Y1 shown the panel spans from x = 91 to R - 41.
constexpr int kWindowWidth = kPanelWidth + 91 + 41;
constexpr int kWindowHeight = 700;
constexpr int kRounds = 5;

bool Run(uint64_t records)
{
  benchsupport::SteppedTestFile input("curve_window_bench_" + std::to_string(records), records,
                                      kRecordsPerStep);
  if (!input.opened)
    return false;

  ui::EnsureApplication();
  platform::Window host;
  ui::ShowWidget(host, kWindowWidth, kWindowHeight);
  CGraphWnd wnd;
  if (!wnd.Create(&host, platform::Rect{0, 0, kWindowWidth, kWindowHeight}, 100))
    return false;
  wnd.SetDataSource(&input.cache, &input.statistics);
  CurveGroup group;
  group.xType = kCurveTestTime;
  group.yTypes[0] = kCurveVoltage;
  CurveGroupItem item;
  item.color = RGB(220, 0, 0);
  group.items[0] = {item};

  const double start = benchsupport::Now();
  wnd.SendMessage(WM_BUILD_CURVES, reinterpret_cast<platform::WParam>(&group));
  wnd.SendMessage(WM_CYCLE_RANGE, wnd.FirstCycle(), wnd.LastCycle());
  wnd.repaint();
  wnd.Panel().repaint();
  const double firstPicture = benchsupport::Now() - start;
  CCurveBase* curve = wnd.Curves().GetCurves().front();
  CGraphDataSource* source = CGraphWnd::SourceOf(curve);
  // The load has ended when no thread runs and the source's loading flag is cleared.
  if (!ui::WaitUntil([&] { return !wnd.IsLoadingThreadRunning() && !source->IsLoading(); }, 600000))
    return false;
  const double loaded = benchsupport::Now() - start;
  ui::ProcessEvents(10);
  std::printf(
      "%llu records: panel %d px; first (level-0) picture %.1f ms; levels 1 and 4 in "
      "after %.1f ms (level word %d, %zu points)\n",
      static_cast<unsigned long long>(records), wnd.Layout().panel.Width(), firstPicture * 1000.0,
      loaded * 1000.0, source->GetDetailLevel(), curve->GetLoadedCount());

  // The level-4 points as the loading thread got them.
  std::vector<stRealPoint> points;
  source->SetLoading(true);
  source->GetPoints(points, 0.0, 0.0, 4);
  source->SetLoading(false);
  if (points.empty())
    return false;
  const auto x = curve->GetXRuler()->GetView();
  const double window = curvebench::BestMs([&] { curve->Build3ScreenPoints(); }, kRounds);
  const double screen = curvebench::BestMs([&] { curve->RebuildScreenPoints(); }, kRounds);
  const double paint = curvebench::BestMs([&] { wnd.Panel().repaint(); }, kRounds);
  std::printf("  display set %zu points, %zu screen points\n", curve->GetDisplayPoints().size(),
              curve->GetScreenPoints().size());
  const double draw = window + screen + paint;
  float check = 0.0f;
  const double scale = kPanelWidth / (x.max - x.min);
  const double scan =
      curvebench::BestMs([&] { check += curvebench::ColumnScan(points, x.min, scale); }, kRounds);
  std::printf(
      "  level 4 (%zu points) drawn to the panel %.2f ms (window %.2f, screen points "
      "%.2f, paint %.2f); min/max scan per column %.2f ms; ratio %.2f, without the paint "
      "%.2f (goal <= 2)  [%g]\n",
      points.size(), draw, window, screen, paint, scan, draw / scan, (window + screen) / scan,
      static_cast<double>(check));
  return true;
}

}  // namespace

int main()
{
  const uint64_t records = benchsupport::Quick() ? 200000 : 10000000;
  if (!Run(records)) {
    std::fprintf(stderr, "curve_window_bench: the run failed\n");
    return 1;
  }
  return 0;
}
