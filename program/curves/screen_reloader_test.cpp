#include "program/curves/screen_reloader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "toolkit/graph/curve_manager.h"
#include "toolkit/graph/graph_test_fixture.h"

namespace {

using NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase;
using NS_ZEQ::NS_ZEQ_GRAPH::CCurveManager;
using NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis;
using NS_ZEQ::NS_ZEQ_GRAPH::kRulerBottom;
using NS_ZEQ::NS_ZEQ_GRAPH::kRulerLeft;
using NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint;

// How many window reads the slow sources of a rig began and ended.
struct ReadLog {
  std::atomic<int> begun{0};
  std::atomic<int> ended{0};
};

// A source whose window reads take `delayMs` and ignore every cancel request.
class CSlowSource : public graphtest::CVectorSource {
public:
  CSlowSource(std::vector<stRealPoint> p, int delayMs, ReadLog& log)
      : CVectorSource(std::move(p)), m_delay(delayMs), m_log(log)
  {
  }
  int GetPoints(std::vector<stRealPoint>& out, double from, double to, int mode) override
  {
    if (mode == kModeWindow) {
      ++m_log.begun;
      std::this_thread::sleep_for(std::chrono::milliseconds(m_delay));
      ++m_log.ended;
    }
    return CVectorSource::GetPoints(out, from, to, mode);
  }

private:
  int m_delay;
  ReadLog& m_log;
};

struct ReloaderRig {
  graphtest::CFakePanel panel;
  ReadLog reads;  // outlives the curves' sources, which count into it
  CCurveManager curves;
  std::unique_ptr<CRulerAxis> x = graphtest::MakeAxis(kRulerBottom, 800, 0, 100000);
  std::unique_ptr<CRulerAxis> y = graphtest::MakeAxis(kRulerLeft, 300, -60, 60, 10001);

  ReloaderRig(int count, int delayMs)
  {
    curves.SetPanel(&panel);
    for (int i = 0; i < count; ++i) {
      auto p = i % 2 == 0 ? graphtest::SineWithSpikes(100000) : graphtest::StepFunction(100000);
      curves.Add(new CCurveBase(2), std::make_unique<CSlowSource>(std::move(p), delayMs, reads),
                 x.get(), y.get());
    }
  }
};

TEST(ScreenReloader, RebuildsTheVisibleWindowsAndReportsOnce)
{
  ReloaderRig rig(2, 0);
  rig.x->SetRange(1000, 1100);  // a narrow window: read again at full detail
  C3ScreenReloader reloader;
  std::atomic<int> finished{0};
  ASSERT_TRUE(reloader.Restart(rig.curves.GetCurves(), [&] { ++finished; }));
  reloader.WaitDone();
  reloader.Stop();
  EXPECT_EQ(finished.load(), 1);
  for (CCurveBase* c : rig.curves.GetCurves()) {
    const std::vector<stRealPoint> d = c->GetDisplayPoints();
    ASSERT_FALSE(d.empty());
    EXPECT_GE(d.front().x, 900.0);  // three screens: [1000 - 100, 1100 + 100]
    EXPECT_LE(d.back().x, 1200.0);
    EXPECT_FALSE(c->IsStopped());
  }
}

TEST(ScreenReloader, StartsAndStopsInATightLoop)
{
  ReloaderRig rig(3, 0);
  C3ScreenReloader reloader;
  std::atomic<int> finished{0};
  for (int i = 0; i < 200; ++i) {
    rig.x->SetRange(i * 100.0, i * 100.0 + 500.0 + i);
    ASSERT_TRUE(reloader.Restart(rig.curves.GetCurves(), [&] { ++finished; }));
    if (i % 3 == 0)
      reloader.Stop();
  }
  reloader.Stop();
  EXPECT_FALSE(reloader.IsRunning());
  EXPECT_LE(finished.load(), 200);
  for (CCurveBase* c : rig.curves.GetCurves())
    EXPECT_FALSE(c->IsStopped());
}

TEST(ScreenReloader, AStopPastItsWaitIsWaitedOutNotAbandoned)
{
  ReloaderRig rig(1, 300);
  rig.x->SetRange(1000, 1100);
  C3ScreenReloader reloader;
  reloader.SetStopWaitMs(20);
  std::atomic<int> finished{0};
  ASSERT_TRUE(reloader.Restart(rig.curves.GetCurves(), [&] { ++finished; }));
  // The stop comes while the read is under way.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (rig.reads.begun.load() == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(rig.reads.begun.load(), 1);
  reloader.Stop();
  EXPECT_FALSE(reloader.IsRunning());
  // The read in progress ran to its end before the stop returned; the stop came before the
  // report.
  EXPECT_EQ(rig.reads.ended.load(), 1);
  EXPECT_EQ(finished.load(), 0);
  EXPECT_FALSE(rig.curves.GetCurves()[0]->IsStopped());
}

}  // namespace
