// The build/draw swap under load: a worker thread builds windows while the user-interface thread
// pans, rebuilds, draws, hit-tests and reloads, and a second thread asks for rebuilds as well.
// Run this file under ThreadSanitizer by hand (a separate build with -fsanitize=thread) to check
// the synchronisation; here it checks that every drawing sees a whole, ordered set of screen
// points and that a stop always ends the worker.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "toolkit/graph/curve_base.h"
#include "toolkit/graph/graph_test_fixture.h"

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {
namespace {

using graphtest::CFakePanel;
using graphtest::CVectorSource;
using graphtest::MakeAxis;

// Checks that each line it is given is a whole screen-point set of an ascending curve.
class CCheckingDevice : public graphtest::CRecordingDevice {
public:
  void Polyline(const stScreenPoint* points, size_t count) override
  {
    ++lines;
    for (size_t i = 1; i < count; ++i) {
      if (points[i].x < points[i - 1].x)
        ++disorders;
    }
  }
  void Ellipse(int, int, int, int) override {}
  int lines = 0;
  int disorders = 0;
};

TEST(CurveSwapStress, WorkerBuildsWhileTheInterfaceDrawsAndStopsOnRequest)
{
  const size_t n = 400000;
  auto points = std::make_shared<const std::vector<stRealPoint>>(graphtest::SineWithSpikes(n));
  CFakePanel panel;
  auto x = MakeAxis(kRulerBottom, 1000, 0, n);
  auto y = MakeAxis(kRulerLeft, 300, -60, 60);
  CCurveBase curve(3);
  ASSERT_EQ(curve.Attach(&panel, std::make_unique<CVectorSource>(points), x.get(), y.get()), 1);
  curve.UpdateCurveData(0, 0, CCurveDataSource::kModeOverview);

  std::atomic<bool> done{false};
  std::atomic<int> builds{0};
  std::thread worker([&] {
    while (!done.load()) {
      curve.Build3ScreenPoints();
      ++builds;
    }
  });
  std::thread rebuilder([&] {
    while (!done.load())
      curve.RebuildScreenPoints();
  });

  CCheckingDevice dc;
  for (int i = 0; i < 400; ++i) {
    // Pan by a tenth of the span; zoom in and out now and then, as far as a window that is
    // reloaded at full detail.
    const double spans[] = {n / 4.0, 2000.0, 200.0};
    const double span = spans[(i / 25) % 3];
    const double start = std::fmod(i * span / 10.0, n - span);
    x->SetRange(start, start + span);
    curve.RebuildScreenPoints();
    curve.Draw(dc);
    curve.HitTest(500, 150);
    if (i % 97 == 0)
      curve.UpdateCurveData(0, 0, CCurveDataSource::kModeOverview);
  }
  // Stop: the worker gives up its current build at its next look at the flag and is joined.
  curve.SetStop(true);
  done.store(true);
  worker.join();
  rebuilder.join();
  EXPECT_GT(builds.load(), 0);
  EXPECT_GT(dc.lines, 0);
  EXPECT_EQ(dc.disorders, 0);

  // After the stop the curve works as before once the flag is cleared.
  curve.SetStop(false);
  x->SetRange(0, n);
  curve.Build3ScreenPoints();
  const std::vector<stScreenPoint> screen = curve.GetScreenPoints();
  ASSERT_FALSE(screen.empty());
  EXPECT_LE(screen.size(), 4u * 1000u + 2u);
  EXPECT_EQ(screen.front().x, 0);
}

TEST(CurveSwapStress, AStoppedBuildKeepsThePreviousPoints)
{
  const size_t n = 100000;
  CFakePanel panel;
  auto x = MakeAxis(kRulerBottom, 500, 0, n);
  auto y = MakeAxis(kRulerLeft, 300, -60, 60);
  CCurveBase curve(2);
  ASSERT_EQ(curve.Attach(&panel, std::make_unique<CVectorSource>(graphtest::SineWithSpikes(n)),
                         x.get(), y.get()),
            1);
  curve.UpdateCurveData(0, 0, CCurveDataSource::kModeOverview);
  const std::vector<stScreenPoint> before = curve.GetScreenPoints();
  curve.SetStop(true);
  x->SetRange(n / 4, n / 2);
  curve.Build3ScreenPoints();
  curve.RebuildScreenPoints();
  EXPECT_EQ(curve.GetDisplayPoints().size(), n);
  EXPECT_EQ(curve.GetScreenPoints(), before);
}

}  // namespace
}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
