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
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/base/codepage.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/curves/graph_data_source.h"
#include "program/curveview/curve_messages.h"
#include "program/curveview/graph_wnd.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "tests/support/procedural_test_file.h"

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

// Min and max of every pixel column over the points: the plain scan the drawing is held to.
double ScanColumns(const std::vector<stRealPoint>& points, double xMin, double xMax, float& check)
{
  std::vector<float> lo(kPanelWidth, std::numeric_limits<float>::max());
  std::vector<float> hi(kPanelWidth, std::numeric_limits<float>::lowest());
  const double scale = kPanelWidth / (xMax - xMin);
  const double start = benchsupport::Now();
  for (const stRealPoint& p : points) {
    const int column = std::clamp(static_cast<int>((p.x - xMin) * scale), 0, kPanelWidth - 1);
    lo[column] = std::min(lo[column], p.y);
    hi[column] = std::max(hi[column], p.y);
  }
  const double seconds = benchsupport::Now() - start;
  check += lo[kPanelWidth / 2] + hi[kPanelWidth / 2];
  return seconds;
}

bool Run(uint64_t records)
{
  testsupport::ProceduralShape shape;
  shape.records = records;
  shape.steps = records / kRecordsPerStep;
  shape.sections = true;
  testsupport::ProceduralFile file("curve_window_bench_" + std::to_string(records), shape);
  if (!file.Written())
    return false;
  CDataCache cache;
  if (!cache.Open(platform::Utf8ToWide(file.Path())))
    return false;
  CDataStatistics statistics(&cache);
  if (statistics.Create() != 1)
    return false;

  ui::EnsureApplication();
  platform::Window host;
  ui::ShowWidget(host, kWindowWidth, kWindowHeight);
  CGraphWnd wnd;
  if (!wnd.Create(&host, platform::Rect{0, 0, kWindowWidth, kWindowHeight}, 100))
    return false;
  wnd.SetDataSource(&cache, &statistics);
  CurveGroup group;
  group.xType = kCurveTestTime;
  group.yTypes[0] = kCurveVoltage;
  CurveGroupItem item;
  item.color = RGB(220, 0, 0);
  group.items[0] = {item};

  double start = benchsupport::Now();
  wnd.SendMessage(WM_BUILD_CURVES, reinterpret_cast<platform::WParam>(&group));
  wnd.SendMessage(WM_CYCLE_RANGE, wnd.FirstCycle(), wnd.LastCycle());
  wnd.repaint();
  const double firstPicture = benchsupport::Now() - start;
  const int panelWidth = wnd.Layout().panel.Width();
  if (!ui::WaitUntil([&] { return !wnd.IsLoadingThreadRunning(); }, 600000))
    return false;
  const double loaded = benchsupport::Now() - start;
  ui::ProcessEvents(10);
  CCurveBase* curve = wnd.Curves().GetCurves().front();
  std::printf(
      "%llu records: panel %d px; first (level-0) picture %.1f ms; levels 1 and 4 in "
      "after %.1f ms (level word %d, %zu points)\n",
      static_cast<unsigned long long>(records), panelWidth, firstPicture * 1000.0, loaded * 1000.0,
      CGraphWnd::SourceOf(curve)->GetDetailLevel(), curve->GetLoadedCount());

  // The level-4 points as the loading thread got them.
  std::vector<stRealPoint> points;
  CGraphWndSourceMgr* sources = wnd.Sources();
  CGraphDataSource* source = CGraphWnd::SourceOf(curve);
  source->SetLoading(true);
  source->GetPoints(points, 0.0, 0.0, 4);
  source->SetLoading(false);
  if (points.empty() || sources == nullptr)
    return false;
  const auto x = curve->GetXRuler()->GetView();
  double draw = 1e9;
  double scan = 1e9;
  float check = 0.0f;
  for (int round = 0; round < kRounds; ++round) {
    start = benchsupport::Now();
    curve->Build3ScreenPoints();
    curve->RebuildScreenPoints();
    wnd.Panel().repaint();
    draw = std::min(draw, benchsupport::Now() - start);
    scan = std::min(scan, ScanColumns(points, x.min, x.max, check));
  }
  std::printf(
      "  level 4 (%zu points) drawn to the panel %.2f ms; min/max scan per column "
      "%.2f ms; ratio %.2f (goal <= 2)  [%g]\n",
      points.size(), draw * 1000.0, scan * 1000.0, draw / scan, static_cast<double>(check));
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
