#include "toolkit/graph/curve_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <thread>
#include <unistd.h>

#include "toolkit/graph/graph_test_fixture.h"

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {
namespace {

using graphtest::CFakePanel;
using graphtest::CRecordingDevice;
using graphtest::CVectorSource;
using graphtest::MakeAxis;

// A curve on a bottom X ruler and a left Y ruler, loaded with its whole point set.
struct CurveRig {
  CFakePanel panel;
  std::unique_ptr<CRulerAxis> x;
  std::unique_ptr<CRulerAxis> y;
  CCurveBase curve;
  CVectorSource* source = nullptr;

  CurveRig(std::vector<stRealPoint> points, int xPixels, double xMin, double xMax, int yPixels,
           double yMin, double yMax, int xKind = CCurveDataSource::kXAscending, int style = 2)
      : x(MakeAxis(kRulerBottom, xPixels, xMin, xMax)),
        y(MakeAxis(kRulerLeft, yPixels, yMin, yMax)),
        curve(style)
  {
    auto s = std::make_unique<CVectorSource>(std::move(points), xKind);
    source = s.get();
    EXPECT_EQ(curve.Attach(&panel, std::move(s), x.get(), y.get()), 1);
    curve.UpdateCurveData(0.0, 0.0, CCurveDataSource::kModeOverview);
  }
};

std::vector<stRealPoint> Alternating(size_t n)
{
  std::vector<stRealPoint> p(n);
  for (size_t i = 0; i < n; ++i)
    p[i] = {static_cast<double>(i), static_cast<float>(i % 2)};
  return p;
}

// Shows a view of the X ruler whose three-screen window runs from 1000.5 over span - 1 units,
// so that the window's index range (one point beyond each end) is exactly `span` on X = 0, 1, ...
void ShowWindowSpan(CRulerAxis& x, size_t span)
{
  const double start = 1000.5;
  const double w = (static_cast<double>(span) - 1.0) / 3.0;
  x.SetRange(start + w, start + 2 * w);
}

TEST(CurveBase, WindowThresholdsAround768Points)
{
  struct Case {
    const char* what;
    size_t span;
    bool sourceLoading;
    int reloads;
    size_t displayed;  // 0: fewer than 200, the window was thinned
  } cases[] = {
      {"769: thinned by column", 769, false, 0, 0},
      {"768: deduplicated by pixel", 768, false, 0, 769},
      {"767: reloaded at full detail", 767, false, 1, 766},
      {"767 while the source loads: deduplicated", 767, true, 0, 768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 10 pixels for a screen: a column holds some 25 points, alternating between two pixel rows.
    CurveRig rig(Alternating(5000), 10, 0, 5000, 100, -1, 2);
    rig.source->SetLoading(c.sourceLoading);
    ShowWindowSpan(*rig.x, c.span);
    rig.curve.Build3ScreenPoints();
    EXPECT_EQ(rig.source->windowCalls.load(), c.reloads);
    const size_t shown = rig.curve.GetDisplayPoints().size();
    if (c.displayed == 0) {
      EXPECT_LT(shown, 200u);
    } else {
      EXPECT_EQ(shown, c.displayed);
    }
    EXPECT_FALSE(rig.source->IsWindowLoad());
    EXPECT_EQ(rig.source->IsLoading(), c.sourceLoading);
  }
}

TEST(CurveBase, AWindowCoveringTheWholeSetIsNotReloaded)
{
  CurveRig rig(Alternating(700), 10, 0, 700, 100, -1, 2);
  rig.curve.Build3ScreenPoints();
  EXPECT_EQ(rig.source->windowCalls.load(), 0);
  EXPECT_EQ(rig.curve.GetDisplayPoints().size(), 700u);
}

TEST(CurveBase, OneOrTwoLoadedPointsBuildNoWindow)
{
  for (size_t n : {1u, 2u}) {
    CurveRig rig(Alternating(n), 10, 0, 0.5, 100, -1, 2);
    rig.curve.Build3ScreenPoints();
    EXPECT_EQ(rig.curve.GetDisplayPoints().size(), n);
    EXPECT_EQ(rig.source->windowCalls.load(), 0);
  }
}

// Column thinning keeps every column's extremes: the per-column minimum and maximum of the
// source are all among the displayed values, and no column shows more than four points.
TEST(CurveBase, ThinningKeepsEveryColumnsExtremes)
{
  const size_t n = 200000;
  const struct {
    const char* what;
    std::vector<stRealPoint> points;
  } series[] = {{"sine with spikes", graphtest::SineWithSpikes(n)},
                {"step function", graphtest::StepFunction(n)},
                {"all negative", graphtest::AllNegative(n)}};
  for (const auto& s : series) {
    SCOPED_TRACE(s.what);
    CurveRig rig(s.points, 500, 0, n - 1, 300, -60, 60);
    rig.curve.Build3ScreenPoints();
    const std::vector<stRealPoint> shown = rig.curve.GetDisplayPoints();
    const double scale = rig.x->GetScale();
    auto column = [&](double x) { return static_cast<int>(x * scale); };
    std::map<int, std::pair<float, float>> truth;  // column -> (min, max)
    for (const stRealPoint& p : s.points) {
      auto [it, fresh] = truth.try_emplace(column(p.x), p.y, p.y);
      it->second.first = std::min(it->second.first, p.y);
      it->second.second = std::max(it->second.second, p.y);
    }
    std::map<int, std::vector<float>> kept;
    for (size_t i = 0; i < shown.size(); ++i) {
      kept[column(shown[i].x)].push_back(shown[i].y);
      if (i > 0) {
        ASSERT_GT(+shown[i].x, +shown[i - 1].x) << "points stay in their order";
      }
    }
    ASSERT_EQ(kept.size(), truth.size());
    for (const auto& [col, range] : truth) {
      const std::vector<float>& ys = kept[col];
      EXPECT_LE(ys.size(), 4u);
      // Pixel rows, not values, decide: the kept extremes lie in the extreme rows.
      const auto [lo, hi] = std::minmax_element(ys.begin(), ys.end());
      EXPECT_LE(std::abs(*lo - range.first) * rig.y->GetScale(), 1.0) << "column " << col;
      EXPECT_LE(std::abs(*hi - range.second) * rig.y->GetScale(), 1.0) << "column " << col;
    }
  }
}

TEST(CurveBase, AColumnOfOnePixelRowGivesOnePoint)
{
  std::vector<stRealPoint> flat(3000);
  for (size_t i = 0; i < flat.size(); ++i)
    flat[i] = {static_cast<double>(i), 5.0f};
  CurveRig rig(flat, 100, 0, 2999, 100, 0, 10);
  rig.curve.Build3ScreenPoints();
  const std::vector<stRealPoint> shown = rig.curve.GetDisplayPoints();
  EXPECT_EQ(shown.size(), 101u);  // one point for each column: 0..99 and the last point's 100
  EXPECT_EQ(+shown.front().x, 0.0);
}

TEST(CurveBase, AWindowAtTheFullRangeReplacesTheOverview)
{
  CurveRig rig(graphtest::SineWithSpikes(100000), 1000, 0, 100000, 300, -60, 60);
  ASSERT_EQ(rig.curve.GetOverviewPoints().size(), 100000u);
  rig.x->SetRange(1000, 90000);  // not the full range: the overview stays
  rig.curve.Build3ScreenPoints();
  EXPECT_EQ(rig.curve.GetOverviewPoints().size(), 100000u);
  rig.x->SetRange(0, 100000);
  rig.curve.Build3ScreenPoints();
  EXPECT_LT(rig.curve.GetOverviewPoints().size(), 5000u);
  EXPECT_EQ(rig.curve.GetOverviewPoints().size(), rig.curve.GetDisplayPoints().size());
}

TEST(CurveBase, DisplaySetsAreSharedAndCanBePutBack)
{
  CurveRig rig(graphtest::SineWithSpikes(100000), 1000, 0, 100000, 300, -60, 60);
  rig.x->SetRange(1000, 90000);
  rig.curve.Build3ScreenPoints();
  const CCurveBase::PointSet window = rig.curve.ShareDisplayPoints();
  EXPECT_EQ(rig.curve.ShareDisplayPoints().get(), window.get());  // no copy
  const std::vector<stScreenPoint> screen = rig.curve.GetScreenPoints();
  rig.x->SetRange(40000, 41000);
  rig.curve.Build3ScreenPoints();
  EXPECT_NE(rig.curve.ShareDisplayPoints().get(), window.get());
  EXPECT_EQ(window->size() > 768, true);  // the kept set is unchanged by the new window
  rig.x->SetRange(1000, 90000);
  ASSERT_TRUE(rig.curve.SetDisplayPoints(window));
  EXPECT_EQ(rig.curve.ShareDisplayPoints().get(), window.get());
  EXPECT_EQ(rig.curve.GetScreenPoints(), screen);
  EXPECT_FALSE(rig.curve.SetDisplayPoints(nullptr));
  EXPECT_FALSE(rig.curve.IsBuildingWindow());
}

TEST(CurveBase, AFullLoadKeepsTheSourcesVectorWithoutACopy)
{
  // A source that notes where it put the points of its last load.
  struct CNotingSource : CVectorSource {
    using CVectorSource::CVectorSource;
    int GetPoints(std::vector<stRealPoint>& out, double from, double to, int mode) override
    {
      const int count = CVectorSource::GetPoints(out, from, to, mode);
      filled = out.data();
      return count;
    }
    const stRealPoint* filled = nullptr;
  };
  CFakePanel panel;
  const auto x = MakeAxis(kRulerBottom, 100, 0, 5000);
  const auto y = MakeAxis(kRulerLeft, 100, -1, 2);
  CCurveBase curve(2);
  auto owned = std::make_unique<CNotingSource>(Alternating(5000));
  CNotingSource* source = owned.get();
  ASSERT_EQ(curve.Attach(&panel, std::move(owned), x.get(), y.get()), 1);
  curve.UpdateCurveData(0.0, 0.0, CCurveDataSource::kModeOverview);
  ASSERT_NE(source->filled, nullptr);
  EXPECT_EQ(curve.ShareDisplayPoints()->data(), source->filled);
  EXPECT_EQ(curve.ShareOverviewPoints()->data(), source->filled);
  EXPECT_EQ(curve.GetLoadedCount(), 5000u);
  // A window is built from the loaded set into a set of its own.
  x->SetRange(1000, 2000);
  curve.Build3ScreenPoints();
  EXPECT_NE(curve.ShareDisplayPoints()->data(), source->filled);
  EXPECT_EQ(curve.ShareOverviewPoints()->data(), source->filled);
  EXPECT_LT(curve.GetDisplayPoints().size(), 5000u);
}

// A source that has no points any more leaves them in place at a load; ClearPoints empties every
// set, a window build then finds nothing, and the next load fills them again.
TEST(CurveBase, ClearPointsEmptiesEverySetUntilTheNextLoad)
{
  CurveRig rig(Alternating(2000), 1000, 0, 2000, 300, -1, 2);
  rig.x->SetRange(100, 600);
  rig.curve.Build3ScreenPoints();
  ASSERT_FALSE(rig.curve.GetScreenPoints().empty());
  rig.curve.ClearPoints();
  EXPECT_FALSE(rig.curve.HasLoadedPoints());
  EXPECT_TRUE(rig.curve.GetOverviewPoints().empty());
  EXPECT_TRUE(rig.curve.GetDisplayPoints().empty());
  EXPECT_TRUE(rig.curve.GetScreenPoints().empty());
  rig.x->SetRange(200, 700);
  rig.curve.Build3ScreenPoints();
  EXPECT_TRUE(rig.curve.GetScreenPoints().empty());
  rig.curve.UpdateCurveData(0.0, 0.0, CCurveDataSource::kModeOverview);
  EXPECT_EQ(rig.curve.GetLoadedCount(), 2000u);
  EXPECT_FALSE(rig.curve.GetScreenPoints().empty());
}

// Two runs of 1000 points: run 0 ascends 0..999 at Y 1; run 1 descends 499..-500 at Y 2, its last
// X negative.
std::vector<stRealPoint> RisingThenFalling()
{
  std::vector<stRealPoint> p;
  for (int i = 0; i < 1000; ++i)
    p.push_back({static_cast<double>(i), 1.0f});
  for (int i = 0; i < 1000; ++i)
    p.push_back({499.0 - i, 2.0f});
  return p;
}

TEST(CurveBase, RunsAreSearchedByTheDirectionTheirEndsGive)
{
  CurveRig rig(RisingThenFalling(), 100, 100, 200, 100, 0, 3, /*xKind=*/0);
  rig.source->SetRuns({{0, 999}, {1000, 1999}});
  rig.curve.Build3ScreenPoints();  // window [0, 300]
  const std::vector<stRealPoint> shown = rig.curve.GetDisplayPoints();
  size_t ascending = 0, descending = 0;
  for (const stRealPoint& q : shown) {
    EXPECT_GE(+q.x, -1.0);
    EXPECT_LE(+q.x, 301.0);
    (q.y == 1.0f ? ascending : descending) += q.x >= 100 && q.x <= 200 ? 1 : 0;
  }
  EXPECT_GT(ascending, 0u);
  EXPECT_GT(descending, 0u);
  // The visible screen points come from both runs.
  EXPECT_GT(rig.curve.GetScreenPoints().size(), 2 * 60u);
}

// A loading thread puts in the runs of its new points while the panel builds a window over the
// runs it had: the build reads one list whole, never one that is being replaced or freed.
TEST(CurveBase, RunsPutInWhileAWindowIsBuiltAreReadWhole)
{
  CurveRig rig(RisingThenFalling(), 100, 100, 200, 100, 0, 3, /*xKind=*/0);
  const CCurveDataSource::RunList two = {{0, 999}, {1000, 1999}};
  const CCurveDataSource::RunList many = [] {
    CCurveDataSource::RunList r;
    for (uint32_t a = 0; a < 2000; a += 100)
      r.emplace_back(a, a + 99);
    return r;
  }();
  rig.source->SetRuns(two);
  std::atomic<bool> done{false};
  std::thread loader([&] {
    for (int i = 0; !done.load(std::memory_order_relaxed) || i < 200; ++i)
      rig.source->SetRuns(i % 2 == 0 ? many : two);
  });
  for (int i = 0; i < 200; ++i) {
    rig.curve.Build3ScreenPoints();
    EXPECT_FALSE(rig.curve.GetDisplayPoints().empty());
  }
  done = true;
  loader.join();
}

// A voltage X: a charge climbs 3.0 V..4.2 V, the discharge after it falls 4.1 V..2.8 V, its X
// positive to the end. A view inside both keeps the points of both runs that lie in the window.
TEST(CurveBase, ARunFallingOverPositiveXIsSearchedAsFalling)
{
  std::vector<stRealPoint> p;
  for (int i = 0; i <= 1200; ++i)
    p.push_back({3.0 + i * 0.001, 1.0f});
  for (int i = 0; i <= 1300; ++i)
    p.push_back({4.1 - i * 0.001, -1.0f});
  CurveRig rig(p, 100, 2.8, 4.2, 100, -2, 2, /*xKind=*/0);
  rig.source->SetRuns({{0, 1200}, {1201, 2501}});
  rig.x->SetRange(4.0, 4.1);  // window [3.9, 4.2]
  rig.curve.Build3ScreenPoints();
  size_t charge = 0, discharge = 0;
  for (const stRealPoint& q : rig.curve.GetDisplayPoints())
    (q.y > 0 ? charge : discharge) += q.x >= 3.9 && q.x <= 4.2 ? 1 : 0;
  EXPECT_GT(charge, 100u);
  EXPECT_GT(discharge, 100u);
}

// Screen pixels equal values on a 200 x 200 panel (Y upwards, pixel y = 200 - Y).
CurveRig& PixelRig(std::unique_ptr<CurveRig>& holder, std::vector<stScreenPoint> pixels,
                   int style = 2)
{
  std::vector<stRealPoint> p;
  for (const stScreenPoint& s : pixels)
    p.push_back({static_cast<double>(s.x), static_cast<float>(200 - s.y)});
  holder =
      std::make_unique<CurveRig>(p, 200, 0, 200, 200, 0, 200, CCurveDataSource::kXAscending, style);
  return *holder;
}

TEST(CurveBase, HitTestOnNearAndOffTheCurve)
{
  struct Case {
    const char* what;
    std::vector<stScreenPoint> curve;
    stScreenPoint mouse;
    int hit;
  } cases[] = {
      {"on a lone point", {{10, 10}}, {10, 10}, 1},
      {"two pixels right and below a lone point", {{10, 10}}, {12, 12}, 1},
      {"two pixels left of a lone point: the square's right edge is out", {{10, 10}}, {8, 10}, 0},
      {"three pixels from a lone point", {{10, 10}}, {13, 10}, 0},
      {"on a vertical segment", {{50, 20}, {50, 120}}, {50, 70}, 1},
      {"one pixel left of a vertical segment", {{50, 20}, {50, 120}}, {49, 70}, 1},
      {"three pixels beside a vertical segment", {{50, 20}, {50, 120}}, {53, 70}, 0},
      {"one pixel above a horizontal segment", {{20, 80}, {120, 80}}, {70, 79}, 1},
      {"off a horizontal segment", {{20, 80}, {120, 80}}, {70, 83}, 0},
      {"on a slanted segment", {{100, 180}, {180, 100}}, {140, 140}, 1},
      {"1.4 pixels from a slanted segment", {{100, 180}, {180, 100}}, {139, 139}, 1},
      {"2.8 pixels from a slanted segment", {{100, 180}, {180, 100}}, {138, 138}, 0},
      {"on the slanted line beyond its box", {{100, 180}, {180, 100}}, {190, 90}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<CurveRig> holder;
    CurveRig& rig = PixelRig(holder, c.curve);
    ASSERT_EQ(rig.curve.GetScreenPoints(), c.curve);
    EXPECT_EQ(rig.curve.HitTest(c.mouse.x, c.mouse.y), c.hit);
  }
}

TEST(CurveBase, DrawFollowsStyleAndColourRules)
{
  const std::vector<stScreenPoint> two{{10, 10}, {30, 40}};
  struct Case {
    int style;
    std::vector<stScreenPoint> points;
    size_t polylines, ellipses;
  } cases[] = {{0, two, 0, 0}, {1, two, 0, 2}, {2, two, 1, 0}, {3, two, 1, 2}, {2, {{5, 5}}, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    std::unique_ptr<CurveRig> holder;
    CurveRig& rig = PixelRig(holder, c.points, c.style);
    CRecordingDevice dc;
    rig.curve.Draw(dc);
    EXPECT_EQ(dc.polylines.size(), c.polylines);
    EXPECT_EQ(dc.ellipses.size(), c.ellipses);
    EXPECT_EQ(dc.restores, 1);
  }
  std::unique_ptr<CurveRig> holder;
  CurveRig& rig = PixelRig(holder, two, 3);
  rig.curve.SetColour(0x0000FF);
  rig.curve.SetSelectedColour(0x00FF00);
  rig.curve.SetHighlightColour(0xFF0000);
  CRecordingDevice normal, selected, highlighted;
  rig.curve.Draw(normal);
  rig.curve.SetSelected(1);
  rig.curve.Draw(selected);
  rig.curve.SetHighlighted(true);
  rig.curve.Draw(highlighted);
  EXPECT_EQ(normal.penColour, 0x0000FFu);
  EXPECT_EQ(selected.penColour, 0x00FF00u);
  EXPECT_EQ(highlighted.brushColour, 0xFF0000u);
  EXPECT_EQ(normal.ellipses[0], (stGraphRect{7, 7, 13, 13}));
  EXPECT_EQ(normal.polylines[0], two);
}

TEST(CurveBase, SetStyleKeepsTheStyleForUnknownValues)
{
  CCurveBase curve(3);
  curve.SetStyle(7);
  EXPECT_EQ(curve.GetStyle(), 3);
  curve.SetStyle(-1);
  EXPECT_EQ(curve.GetStyle(), 3);
  curve.SetStyle(1);
  EXPECT_EQ(curve.GetStyle(), 1);
}

TEST(CurveBase, EraseDrawsOnceInTheBackgroundColour)
{
  std::unique_ptr<CurveRig> holder;
  CurveRig& rig = PixelRig(holder, {{1, 1}, {5, 5}});
  rig.curve.SetColour(0x123456);
  rig.curve.Erase();
  ASSERT_EQ(rig.panel.drawn.size(), 1u);
  EXPECT_EQ(rig.panel.drawn[0].colour, rig.panel.background);
  EXPECT_EQ(rig.curve.GetColour(), 0x123456u);
  rig.curve.SetVisible(false);
  rig.curve.Erase();
  rig.curve.Redraw();
  EXPECT_EQ(rig.panel.drawn.size(), 1u);
}

TEST(CurveDataSource, BaseBoundsFollowTheDeliveredSet)
{
  CCurveDataSource source;
  std::vector<stRealPoint> none;
  EXPECT_EQ(source.GetPoints(none, 0, 0, 0), 0);
  const CCurveDataSource::Bounds fresh = source.GetBounds();
  EXPECT_EQ(fresh.xMax, 100.0);
  EXPECT_EQ(fresh.xMin, 0.0);
  EXPECT_EQ(fresh.yMax, 100.0);
  EXPECT_EQ(fresh.yMin, 0.0);
  std::vector<stRealPoint> some{{-3, 7.5f}, {4, -2.0f}};
  EXPECT_EQ(source.GetPoints(some, 0, 0, 0), 2);
  const CCurveDataSource::Bounds b = source.GetBounds();
  EXPECT_EQ(b.xMin, -3.0);
  EXPECT_EQ(b.xMax, 4.0);
  EXPECT_EQ(b.yMin, -2.0);
  EXPECT_EQ(b.yMax, 7.5);
  // A window of the curve, loaded at full detail, leaves the whole curve's bounds to the fit.
  std::vector<stRealPoint> window{{0, 1.0f}, {1, 2.0f}};
  source.SetWindowLoad(true);
  EXPECT_EQ(source.GetPoints(window, 0, 1, CCurveDataSource::kModeWindow), 2);
  source.SetWindowLoad(false);
  EXPECT_EQ(source.GetBounds().xMin, -3.0);
  EXPECT_EQ(source.GetBounds().yMax, 7.5);
  source.UpdateMinMax(10, -9);
  EXPECT_EQ(source.GetBounds().xMax, 10.0);
  EXPECT_EQ(source.GetBounds().yMin, -9.0);
  EXPECT_TRUE(source.IsLoading());
  EXPECT_FALSE(source.TryBeginLoading());
  source.SetLoading(false);
  EXPECT_TRUE(source.TryBeginLoading());
}

TEST(CurveBase, AttachNeedsPanelSourceAndLiveRulers)
{
  struct DeadAxis : CRulerAxis {
    DeadAxis() : CRulerAxis(kRulerLeft, 1) {}
    bool IsLiveWindow() const override { return false; }
  } dead;
  CFakePanel panel;
  auto x = MakeAxis(kRulerBottom, 100, 0, 1);
  auto y = MakeAxis(kRulerLeft, 100, 0, 1);
  CCurveBase curve(2);
  EXPECT_EQ(curve.Attach(nullptr, std::make_unique<CCurveDataSource>(), x.get(), y.get()), 0);
  EXPECT_EQ(curve.GetSource(), nullptr);
  EXPECT_EQ(curve.Attach(&panel, nullptr, x.get(), y.get()), 0);
  EXPECT_EQ(curve.Attach(&panel, std::make_unique<CCurveDataSource>(), x.get(), &dead), 0);
  EXPECT_EQ(curve.GetXRuler(), x.get());
  EXPECT_EQ(curve.Attach(&panel, std::make_unique<CCurveDataSource>(), x.get(), y.get()), 1);
}

// A source whose point set the test replaces between loads.
class CSwitchingSource : public CCurveDataSource {
public:
  std::vector<stRealPoint> next;
  int GetPoints(std::vector<stRealPoint>& out, double from, double to, int mode) override
  {
    out = next;
    return CCurveDataSource::GetPoints(out, from, to, mode);
  }
};

// A device whose line drawing holds until the test lets it go.
class CHeldDevice : public CRecordingDevice {
public:
  std::promise<void> entered;
  std::shared_future<void> release;
  void Polyline(const stScreenPoint* points, size_t count) override
  {
    entered.set_value();
    release.wait();
    CRecordingDevice::Polyline(points, count);
  }
};

// An update that finds a screen-point rebuild held up (here by a long drawing) gives up after its
// bounded wait and leaves the display set as it was; nothing deadlocks.
TEST(CurveBase, UpdateGivesUpWhileARebuildIsHeldUp)
{
  CFakePanel panel;
  auto x = MakeAxis(kRulerBottom, 100, 0, 10);
  auto y = MakeAxis(kRulerLeft, 100, 0, 10);
  CCurveBase curve(2);
  auto owned = std::make_unique<CSwitchingSource>();
  CSwitchingSource* source = owned.get();
  source->SetXKind(CCurveDataSource::kXAscending);
  source->next = {{1, 1}, {2, 2}, {3, 3}};
  ASSERT_EQ(curve.Attach(&panel, std::move(owned), x.get(), y.get()), 1);
  curve.UpdateCurveData(0, 0, 0);

  CHeldDevice dc;
  std::promise<void> release;
  dc.release = release.get_future().share();
  std::thread drawer([&] { curve.Draw(dc); });
  dc.entered.get_future().wait();
  std::thread rebuilder([&] { curve.RebuildScreenPoints(); });  // waits for the drawing
  // The rebuild has taken the display set (it then waits for the drawing to end).
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!curve.IsRebuilding() && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  EXPECT_TRUE(curve.IsRebuilding());
  source->next = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
  curve.UpdateCurveData(0, 0, 0);
  EXPECT_EQ(curve.GetDisplayPoints().size(), 3u);
  release.set_value();
  drawer.join();
  rebuilder.join();
  curve.UpdateCurveData(0, 0, 0);
  EXPECT_EQ(curve.GetDisplayPoints().size(), 4u);
  EXPECT_EQ(curve.GetScreenPoints().size(), 4u);
}

}  // namespace
}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
