#include "program/curveview/graph_wnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/qt/clipboard.h"
#include "platform/qt/modal.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/curves/graph_data_source.h"
#include "program/curveview/curve_group_test_support.h"
#include "program/curveview/curve_messages.h"
#include "program/curveview/ruler_dlg_scale.h"
#include "program/curveview/ruler_dlg_test_answer.h"
#include "program/curveview/ruler_dlg_unit.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/value_formatters.h"
#include "program/settings/ketrin_parameter.h"
#include "program/settings/unit_scheme.h"
#include "tests/support/grid_fixture_writer.h"
#include "tests/support/procedural_test_file.h"
#include "tests/support/temp_dir.h"
#include "toolkit/xml_profile.h"

namespace {

namespace ui = platform::uitest;
using NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase;
using platform::Rect;

using curveviewtest::Group;
using curveviewtest::Item;
constexpr COLORREF kRed = curveviewtest::kGroupRed;
constexpr COLORREF kBlue = curveviewtest::kGroupBlue;
constexpr COLORREF kGreen = curveviewtest::kGroupGreen;
constexpr uint32_t kCycleX = curveviewtest::kCycleNumberX;
constexpr uint32_t kCycleCapacity = curveviewtest::kCycleCapacityY;

// The curve pane as the window sees it: records what the window sends up.
class CHost : public platform::Window {
public:
  CHost()
  {
    for (unsigned m :
         {WM_LOCATE_RECORD, WM_LOCATE_CYCLE, WM_GRID_REDRAW, WM_CURVE_COMMAND, WM_GRAPH_XRANGE}) {
      OnMessage(m, [this, m](platform::WParam w, platform::LParam l) {
        received.push_back({m, w, l});
        return platform::LResult{0};
      });
    }
  }
  struct Got {
    unsigned message;
    platform::WParam w;
    platform::LParam l;
  };
  const Got* Last(unsigned m) const
  {
    for (auto it = received.rbegin(); it != received.rend(); ++it)
      if (it->message == m)
        return &*it;
    return nullptr;
  }
  std::vector<Got> received;
};

// A window whose loading thread can be held before a pass, and that counts its paints.
class CHeldGraphWnd : public CGraphWnd {
public:
  void Hold()
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held = true;
  }
  void Release()
  {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_held = false;
    }
    m_changed.notify_all();
  }
  bool WaitHolding(int ms)
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_holding; });
  }
  std::atomic<int> paints{0};
  std::atomic<int> passes{0};
  // Milliseconds a pass keeps running after its hold, whatever the flags say.
  std::atomic<int> stubborn{0};

protected:
  void BeforeLoadPass(int) override
  {
    ++passes;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_holding = m_held;
    m_changed.notify_all();
    // A stop clears the first source's loading flag (the window is waiting for the thread then
    // and leaves its curves alone): the hold ends with it.
    const auto& curves = Curves().GetCurves();
    while (m_held && !curves.empty() && SourceOf(curves.front())->IsLoading())
      m_changed.wait_for(lock, std::chrono::milliseconds(5));
    m_holding = false;
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(stubborn.load()));
  }
  void DrawBackground(platform::DrawContext& dc) override
  {
    CGraphWnd::DrawBackground(dc);
    ++paints;
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_held = false;
  bool m_holding = false;
};

// The load that a range change started has ended: no thread, and the sources' flags cleared.
bool LoadEnded(CGraphWnd& wnd)
{
  const auto& curves = wnd.Curves().GetCurves();
  return !wnd.IsLoadingThreadRunning() &&
         (curves.empty() || !CGraphWnd::SourceOf(curves.front())->IsLoading());
}

// A test-data file opened as a curve pane opens it, and the window over it.
class GraphWndTest : public ::testing::Test {
protected:
  void OpenFile(const std::string& path)
  {
    ASSERT_TRUE(m_cache.Open(std::wstring(path.begin(), path.end())));
    m_stats = std::make_unique<CDataStatistics>(&m_cache);
    ASSERT_EQ(m_stats->Create(), 1);
  }
  void OpenFixture()
  {
    const std::string path = m_dir.Path() + "grid.qdr";
    ASSERT_TRUE(testsupport::WriteGridFixture(path, &m_facts));
    OpenFile(path);
  }
  void MakeWindow(int width = 900, int height = 560, CKetrinParameter* param = nullptr)
  {
    ui::EnsureApplication();
    ui::ShowWidget(m_host, width, height);
    m_units.m_nUnitV = 1;
    GraphWndServices services;
    services.param = param;
    services.units = &m_units;
    services.profile = &m_profile;
    services.enableDataButtons = [this](bool on) { m_buttonsEnabled = on; };
    m_wnd.SetServices(services);
    ASSERT_TRUE(m_wnd.Create(&m_host, Rect{0, 0, width, height}, 100));
    // The window's own picture, compiled in.
    ASSERT_TRUE(m_wnd.LoadingPicture().IsAnimation());
    m_wnd.SetDataSource(&m_cache, m_stats.get());
    ui::ProcessEvents(10);
  }
  // Builds the group and loads its points to the end, as the curve pane does.
  void Show(const CurveGroup& group)
  {
    m_wnd.SendMessage(WM_BUILD_CURVES, reinterpret_cast<platform::WParam>(&group));
    m_wnd.PostMessage(WM_LOAD_POINTS);
    ASSERT_TRUE(ui::WaitUntil([&] { return LoadEnded(m_wnd); }));
    // The panel's windows for the fitted view follow through its reload.
    ui::ProcessEvents(50);
    ASSERT_TRUE(ui::WaitUntil([&] { return !m_wnd.Panel().IsReloading(); }));
    ui::ProcessEvents(50);
  }
  std::vector<int> Levels()
  {
    std::vector<int> levels;
    for (const CCurveBase* c : m_wnd.Curves().GetCurves())
      levels.push_back(CGraphWnd::SourceOf(c)->GetDetailLevel());
    return levels;
  }

  struct App {
    App() { ui::EnsureApplication(); }
  } m_app;
  testsupport::TempDir m_dir{"graph_wnd"};
  testsupport::GridFixtureFacts m_facts;
  CDataCache m_cache;
  std::unique_ptr<CDataStatistics> m_stats;
  NS_ZEQ::CXmlProfile m_profile;
  CUnitScheme m_units{&m_profile};
  bool m_buttonsEnabled = true;
  CHost m_host;
  CHeldGraphWnd m_wnd;
};

TEST_F(GraphWndTest, LaysOutOnlyTheUsedAxesAndTitlesThemWithUnitsAndColours)
{
  OpenFixture();
  MakeWindow();
  const CurveGroup group = Group(
      kCurveTestTime, {{kCurveVoltage, {Item(kRed)}}, {0, {}}, {kCurveCurrent, {Item(kBlue)}}});
  Show(group);
  const GraphWndLayout& l = m_wnd.Layout();
  EXPECT_EQ(m_wnd.Metrics().w[0], 50);
  EXPECT_EQ(m_wnd.Metrics().w[1], 0);
  EXPECT_EQ(m_wnd.Metrics().minWidth, 200);
  EXPECT_EQ(l.yRuler[0], (Rect{1, 30, 81, 560 - 61}));
  EXPECT_EQ(l.panel, (Rect{91, 30, 900 - 91, 560 - 61}));
  EXPECT_EQ(m_wnd.Panel().geometry().left(), 91);
  EXPECT_EQ(m_wnd.YRuler(2).geometry().left(), 900 - 91);
  EXPECT_FALSE(m_wnd.YRuler(1).isVisible());

  const TitleSource titles = ShownTitles(nullptr);
  const std::wstring volt = GetColumnTypeName(kCurveVoltage, titles) + m_units.GetUnitText(3);
  const std::wstring amp = GetColumnTypeName(kCurveCurrent, titles) + m_units.GetUnitText(2);
  EXPECT_FALSE(GetColumnTypeName(kCurveVoltage, titles).empty());
  EXPECT_EQ(m_wnd.GetAxisLabel(0), volt);
  EXPECT_EQ(m_wnd.GetAxisLabel(1), L"");
  EXPECT_EQ(m_wnd.GetAxisLabel(2), amp);
  EXPECT_EQ(m_wnd.YRuler(0).m_strTitle, volt);
  EXPECT_EQ(m_wnd.YRuler(0).GetTextColour(), kRed);
  EXPECT_EQ(m_wnd.YRuler(2).GetTextColour(), kBlue);
  EXPECT_EQ(m_wnd.GetAxisColour(0), kRed);
  EXPECT_EQ(m_wnd.XRuler().m_strTitle,
            GetColumnTypeName(kCurveTestTime, titles) + m_units.GetUnitText(1));

  // A column without a name stops the titles with false.
  CurveGroup unnamed = group;
  unnamed.yTypes[3] = 0x7FFFFF01;
  unnamed.items[3] = {Item(kGreen)};
  m_wnd.SendMessage(WM_BUILD_CURVES, reinterpret_cast<platform::WParam>(&unnamed));
  EXPECT_FALSE(m_wnd.UpdateRulerTitles());
}

TEST_F(GraphWndTest, TheStoredGroupsRecordColumnsCarryTheirUnitsAndTheUnitDialogChangesThem)
{
  OpenFixture();
  MakeWindow();
  m_units.m_nUnitV = 1;
  // The stored default group: voltage and current by their record column ids.
  Show(Group(kCurveTestTime, {{curve_columns::kVoltage, {Item(kRed)}},
                              {0, {}},
                              {curve_columns::kCurrent, {Item(kBlue)}}}));
  EXPECT_EQ(m_wnd.YRuler(0).m_strTitle, L"电压(V)");
  EXPECT_EQ(m_wnd.YRuler(2).m_strTitle, L"电流(mA)");
  ui::SaveScreenshot(ui::Grab(m_wnd), "graph_wnd_record_column_units");

  // The voltage ruler's unit dialog lists volts and millivolts; millivolts retitle the ruler.
  std::vector<std::wstring> entries;
  curveviewtest::AnswerNextDialog<CRulerDlgUnit>([&](CRulerDlgUnit& dlg) {
    for (int i = 0; i < dlg.Combo()->count(); ++i)
      entries.push_back(dlg.Combo()->itemText(i).toStdWString());
    dlg.Combo()->setCurrentIndex(0);
    dlg.DispatchCommand(platform::kIdOk);
  });
  m_wnd.SendMessage(WM_CURVE_COMMAND, kCmdRulerUnit, kRulerIdY1);
  EXPECT_EQ(entries, (std::vector<std::wstring>{L"(mV)", L"(V)"}));
  EXPECT_EQ(m_units.m_nUnitV, 0);
  EXPECT_EQ(m_wnd.YRuler(0).m_strTitle, L"电压(mV)");
}

TEST_F(GraphWndTest, DrawsVoltageAndCurrentAgainstTimeAtTheirDataPositions)
{
  OpenFixture();
  MakeWindow();
  Show(Group(kCurveTestTime, {{kCurveVoltage, {Item(kRed)}}, {kCurveCurrent, {Item(kBlue)}}}));
  ASSERT_EQ(m_wnd.Curves().GetCurves().size(), 2u);
  EXPECT_EQ(Levels(), (std::vector<int>{4, 4}));  // 139 records: level 1 holds them all
  // On a loaded machine the panel's reload of the fitted view may start after Show has looked:
  // wait until both curves show the reloaded points.
  ASSERT_TRUE(ui::WaitUntil(
      [&] {
        const auto& curves = m_wnd.Curves().GetCurves();
        return !m_wnd.Panel().IsReloading() &&
               std::all_of(curves.begin(), curves.end(),
                           [](const CCurveBase* c) { return c->GetDisplayPoints().size() > 50; });
      }));

  const QImage image = ui::Grab(m_wnd);
  ui::SaveScreenshot(image, "graph_wnd_voltage_current");
  const Rect panel = m_wnd.Layout().panel;
  for (const CCurveBase* curve : m_wnd.Curves().GetCurves()) {
    const std::vector<NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint> points = curve->GetDisplayPoints();
    ASSERT_GT(points.size(), 50u);
    const auto xv = curve->GetXRuler()->GetView();
    const auto yv = curve->GetYRuler()->GetView();
    int found = 0;
    int tried = 0;
    for (size_t i = 0; i < points.size(); i += points.size() / 10) {
      const int px = panel.left + static_cast<int>((points[i].x - xv.min) * xv.scale);
      const int py = panel.top + static_cast<int>((yv.max - points[i].y) * yv.scale);
      ++tried;
      found += ui::CountColor(image, Rect{px - 2, py - 2, px + 3, py + 3}, curve->GetColour()) > 0;
    }
    EXPECT_GE(found, tried - 1) << "curve " << curve->GetId();
  }
  // The axis titles stand in their label boxes.
  EXPECT_GT(ui::CountColor(image, m_wnd.Layout().label[0], kRed), 0);
  EXPECT_GT(ui::CountColor(image, m_wnd.Layout().label[1], kBlue), 0);
}

TEST_F(GraphWndTest, LoadsLevelOneOnlyBelow2560RecordsAndLevelFourAbove)
{
  for (const auto& [records, levels] :
       {std::pair<uint64_t, int>{2000, 4}, std::pair<uint64_t, int>{3000, 7}}) {
    SCOPED_TRACE(records);
    testsupport::ProceduralFile file("graph_wnd_levels_" + std::to_string(records),
                                     {records, 10, true});
    ASSERT_TRUE(file.Written());
    CDataCache cache;
    ASSERT_TRUE(cache.Open(std::wstring(file.Path().begin(), file.Path().end())));
    CDataStatistics stats(&cache);
    ASSERT_EQ(stats.Create(), 1);
    CHost host;
    ui::EnsureApplication();
    ui::ShowWidget(host, 700, 400);
    CGraphWnd wnd;
    ASSERT_TRUE(wnd.Create(&host, Rect{0, 0, 700, 400}, 100));
    wnd.SetDataSource(&cache, &stats);
    const CurveGroup group = Group(kCurveTestTime, {{kCurveVoltage, {Item(kRed)}}});
    wnd.SendMessage(WM_BUILD_CURVES, reinterpret_cast<platform::WParam>(&group));
    wnd.SendMessage(WM_CYCLE_RANGE, wnd.FirstCycle(), wnd.LastCycle());
    ASSERT_EQ(CGraphWnd::SourceOf(wnd.Curves().GetCurves().front())->GetDetailLevel(), 1);
    ASSERT_TRUE(ui::WaitUntil([&] { return LoadEnded(wnd); }));
    const CCurveBase* curve = wnd.Curves().GetCurves().front();
    // The loaded points reach the curve through a posted message after the thread has ended.
    ui::WaitUntil([&] { return curve->GetLoadedCount() == records; });
    EXPECT_EQ(CGraphWnd::SourceOf(curve)->GetDetailLevel(), levels);
    EXPECT_FALSE(CGraphWnd::SourceOf(curve)->IsLoading());
    // Level 1 of 2,000 records and level 4 of 3,000 hold every record.
    EXPECT_EQ(curve->GetLoadedCount(), records);
  }
}

TEST_F(GraphWndTest, AnAuxiliaryAxisGetsOneCurvePerItemAndACycleNumberXNoThread)
{
  OpenFixture();
  MakeWindow();
  const CurveGroup aux = Group(
      kCurveTestTime, {{kCurveAuxTemperature, {Item(kRed, 0), Item(kBlue, 1), Item(kGreen, 2)}}});
  m_wnd.SendMessage(WM_BUILD_CURVES, reinterpret_cast<platform::WParam>(&aux));
  ASSERT_EQ(m_wnd.Curves().GetCurves().size(), 3u);
  EXPECT_EQ(m_wnd.Sources()->GetCount(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(CGraphWnd::SourceOf(m_wnd.Curves().GetCurves()[i])->GetAuxIndex(), i);
  EXPECT_EQ(m_wnd.Curves().GetCurves()[1]->GetColour(), kBlue);

  const CurveGroup cycles = Group(kCycleX, {{kCycleCapacity, {Item(kRed)}}});
  m_wnd.SendMessage(WM_BUILD_CURVES, reinterpret_cast<platform::WParam>(&cycles));
  ASSERT_EQ(m_wnd.Curves().GetCurves().size(), 1u);
  EXPECT_NE(dynamic_cast<CCycleCurve*>(m_wnd.Curves().GetCurves()[0]), nullptr);
  EXPECT_EQ(m_wnd.SendMessage(WM_LOAD_POINTS), 1);
  EXPECT_FALSE(m_wnd.IsLoadingThreadRunning());
  EXPECT_TRUE(m_buttonsEnabled);
  EXPECT_EQ(m_wnd.passes.load(), 0);

  // Picks on the cycle-number axis locate the 0-based cycle; on a time axis the record time.
  double x = 2.6;
  m_wnd.SendMessage(WM_GRAPH_POINT_PICKED, reinterpret_cast<platform::WParam>(&x));
  ASSERT_NE(m_host.Last(WM_LOCATE_CYCLE), nullptr);
  EXPECT_EQ(m_host.Last(WM_LOCATE_CYCLE)->w, 2u);
  x = 0.2;
  m_wnd.SendMessage(WM_GRAPH_POINT_PICKED, reinterpret_cast<platform::WParam>(&x));
  EXPECT_EQ(m_host.Last(WM_LOCATE_CYCLE)->w, 0u);
  m_wnd.SendMessage(WM_BUILD_CURVES, reinterpret_cast<platform::WParam>(&aux));
  x = 2000.0;  // hours: 7.2e12 us, past 32 bits
  m_wnd.SendMessage(WM_GRAPH_POINT_PICKED, reinterpret_cast<platform::WParam>(&x));
  ASSERT_NE(m_host.Last(WM_LOCATE_RECORD), nullptr);
  const uint64_t us = 7200000000000ull;
  EXPECT_EQ(m_host.Last(WM_LOCATE_RECORD)->w, us & 0xFFFFFFFFu);
  EXPECT_EQ(static_cast<uint64_t>(m_host.Last(WM_LOCATE_RECORD)->l), us >> 32);
}

// Choosing a cycle-number group (a tab, the group dialog) draws its points at once, fitted to them,
// also after a group that was shown zoomed.
TEST_F(GraphWndTest, ACycleNumberGroupShowsItsPointsWhenChosenAfterAZoomedTimeGroup)
{
  // Two cycles of five steps of 100 records; a discharge ends at 100 x 1,000 mA·s = 100,000 mA·s.
  testsupport::ProceduralFile file("graph_wnd_cycles", {1000, 10, true});
  ASSERT_TRUE(file.Written());
  OpenFile(file.Path());
  MakeWindow();
  CurveGroup zoomed = Group(kCurveTestTime, {{kCurveVoltage, {Item(kRed)}}});
  zoomed.xRange = {0.01, 0.02};
  zoomed.yRanges[0] = {3.2, 3.4};
  Show(zoomed);
  ASSERT_NEAR(m_wnd.Rulers().GetRuler(0)->GetMax(), 3.4, 1e-9);

  Show(Group(kCycleX, {{kCycleCapacity, {Item(kRed)}}}));
  ASSERT_EQ(m_wnd.Curves().GetCurves().size(), 1u);
  const std::vector<NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint> points =
      m_wnd.Curves().GetCurves()[0]->GetDisplayPoints();
  ASSERT_EQ(points.size(), 2u);
  const double dischargeMah = 100000.0 / 3600.0;
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_DOUBLE_EQ(points[i].x, static_cast<double>(i + 1));
    EXPECT_NEAR(std::fabs(points[i].y), dischargeMah, 1e-3);
  }
  EXPECT_FALSE(m_wnd.Curves().GetCurves()[0]->GetScreenPoints().empty());
  const auto* y1 = m_wnd.Rulers().GetRuler(0);
  EXPECT_LT(y1->GetMin(), std::fabs(points[0].y));
  EXPECT_GT(y1->GetMax(), std::fabs(points[0].y));
  EXPECT_LE(m_wnd.Rulers().GetXRuler()->GetMin(), 1.0);
  EXPECT_GE(m_wnd.Rulers().GetXRuler()->GetMax(), 2.0);
}

// A zoom into a later cycle does not stay when the cycle-range bar goes back to earlier cycles:
// the view then lies wholly after their records and would show nothing.
TEST_F(GraphWndTest, AZoomPastTheRecordsOfANewCycleRangeGivesWayToTheirFit)
{
  // Two cycles of 500 records, one a second from 1,000 s: cycle 2 runs from 1,500 s to 1,999 s.
  testsupport::ProceduralFile file("graph_wnd_zoom_range", {1000, 10, true});
  ASSERT_TRUE(file.Written());
  OpenFile(file.Path());
  MakeWindow();
  Show(Group(kCurveTestTime, {{kCurveVoltage, {Item(kRed)}}}));
  const auto loaded = [&] {
    return ui::WaitUntil([&] { return LoadEnded(m_wnd); }) &&
           ui::WaitUntil([&] { return !m_wnd.Panel().IsReloading(); });
  };
  m_wnd.SendMessage(WM_CYCLE_RANGE, 1, 1);
  ASSERT_TRUE(loaded());
  m_wnd.Panel().SetXRange(1600.0 / 3600.0, 1700.0 / 3600.0);
  m_wnd.SendMessage(WM_CYCLE_RANGE, 0, 0);
  ASSERT_TRUE(loaded());
  ui::ProcessEvents(50);
  const auto* x = m_wnd.Rulers().GetXRuler();
  const double first = 1000.0 / 3600.0;
  const double last = 1499.0 / 3600.0;
  EXPECT_LT(x->GetMin(), last);
  EXPECT_GT(x->GetMax(), first);
}

TEST_F(GraphWndTest, TheSameRangeTwiceIsANoOpAndANewGroupWhileLoadingStopsTheThread)
{
  testsupport::ProceduralFile file("graph_wnd_stop", {200000, 40, true});
  ASSERT_TRUE(file.Written());
  OpenFile(file.Path());
  MakeWindow();
  const CurveGroup first = Group(kCurveTestTime, {{kCurveVoltage, {Item(kRed)}}});
  Show(first);
  // The first range after binding the file reloads; the same range again does nothing.
  uint32_t generation = m_wnd.Generation();
  m_wnd.SendMessage(WM_CYCLE_RANGE, m_wnd.FirstCycle(), m_wnd.LastCycle());
  EXPECT_NE(m_wnd.Generation(), generation);
  ASSERT_TRUE(ui::WaitUntil([&] { return LoadEnded(m_wnd); }));
  generation = m_wnd.Generation();
  m_wnd.SendMessage(WM_CYCLE_RANGE, m_wnd.FirstCycle(), m_wnd.LastCycle());
  EXPECT_EQ(m_wnd.Generation(), generation);
  EXPECT_FALSE(m_wnd.IsLoadingThreadRunning());

  // A new range starts a load; hold it before its first pass and choose another group.
  m_wnd.Hold();
  m_wnd.SendMessage(WM_CYCLE_RANGE, 0, 0);
  ui::ProcessEvents(20);
  ASSERT_TRUE(m_wnd.WaitHolding(60000));
  EXPECT_TRUE(m_wnd.IsLoadingThreadRunning());
  EXPECT_FALSE(m_buttonsEnabled);
  EXPECT_TRUE(m_wnd.LoadingPicture().isVisible());
  EXPECT_TRUE(m_wnd.LoadingPicture().IsPlaying());
  const CurveGroup second =
      Group(kCurveTestTime, {{kCurveVoltage, {Item(kRed)}}, {kCurveCurrent, {Item(kBlue)}}});
  m_wnd.SendMessage(WM_BUILD_CURVES, reinterpret_cast<platform::WParam>(&second));
  EXPECT_FALSE(m_wnd.IsLoadingThreadRunning());
  EXPECT_TRUE(m_buttonsEnabled);
  EXPECT_FALSE(m_wnd.LoadingPicture().isVisible());
  EXPECT_EQ(m_wnd.Curves().GetCurves().size(), 2u);
  EXPECT_EQ(m_wnd.Sources()->GetCount(), 2u);
  m_wnd.Release();
  // The stopped load's reports and queued requests are stale now: nothing more starts.
  ui::ProcessEvents(100);
  EXPECT_FALSE(m_wnd.IsLoadingThreadRunning());
  EXPECT_EQ(Levels(), (std::vector<int>{1, 1}));
}

TEST_F(GraphWndTest, AStopPastItsWaitIsWaitedOutNotAbandoned)
{
  testsupport::ProceduralFile file("graph_wnd_overrun", {20000, 10, true});
  ASSERT_TRUE(file.Written());
  OpenFile(file.Path());
  MakeWindow();
  const CurveGroup group = Group(kCurveTestTime, {{kCurveVoltage, {Item(kRed)}}});
  m_wnd.SendMessage(WM_BUILD_CURVES, reinterpret_cast<platform::WParam>(&group));
  m_wnd.SetStopWaitMs(20);
  m_wnd.stubborn = 200;
  m_wnd.Hold();
  m_wnd.SendMessage(WM_CYCLE_RANGE, m_wnd.FirstCycle(), m_wnd.LastCycle());
  ui::ProcessEvents(20);
  ASSERT_TRUE(m_wnd.WaitHolding(60000));
  const auto start = std::chrono::steady_clock::now();
  m_wnd.StopPWinLoadingPointsThread();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  EXPECT_FALSE(m_wnd.IsLoadingThreadRunning());
  EXPECT_EQ(m_wnd.passes.load(), 1);
  EXPECT_EQ(Levels(), (std::vector<int>{1}));
}

TEST_F(GraphWndTest, ReloadsCapacityCurvesOnlyAndLoadsFullDetailAtOnce)
{
  testsupport::ProceduralFile file("graph_wnd_capacity", {6000, 6, true});
  ASSERT_TRUE(file.Written());
  OpenFile(file.Path());
  MakeWindow();
  Show(Group(kCurveTestTime, {{kCurveVoltage, {Item(kRed)}}}));
  uint32_t generation = m_wnd.Generation();
  m_wnd.SendMessage(WM_RELOAD_CAPACITY_CURVES);
  EXPECT_EQ(m_wnd.Generation(), generation);

  Show(Group(kCurveTestTime, {{kCurveVoltage, {Item(kRed)}}, {kCurveCapacity, {Item(kBlue)}}}));
  EXPECT_EQ(Levels(), (std::vector<int>{7, 7}));
  generation = m_wnd.Generation();
  m_wnd.SendMessage(WM_RELOAD_CAPACITY_CURVES);
  EXPECT_NE(m_wnd.Generation(), generation);
  EXPECT_EQ(Levels(), (std::vector<int>{1, 1}));
  ASSERT_TRUE(ui::WaitUntil([&] { return LoadEnded(m_wnd); }));
  EXPECT_EQ(Levels(), (std::vector<int>{7, 7}));

  // The reports' full-detail load: every record of both curves, on this thread.
  // A reloaded file starts again from its overview.
  m_wnd.SetDataSource(&m_cache, m_stats.get());
  m_wnd.SendMessage(WM_CYCLE_RANGE, m_wnd.FirstCycle(), m_wnd.LastCycle());
  m_wnd.StopPWinLoadingPointsThread();
  const size_t overview = m_wnd.Curves().GetCurves()[0]->GetLoadedCount();
  m_wnd.SendMessage(WM_LOAD_FULL_DETAIL);
  EXPECT_GT(m_wnd.Curves().GetCurves()[0]->GetLoadedCount(), overview);
  EXPECT_EQ(m_wnd.Curves().GetCurves()[1]->GetLoadedCount(), 6000u);
  EXPECT_FALSE(CGraphWnd::SourceOf(m_wnd.Curves().GetCurves()[0])->IsLoading());
}

TEST_F(GraphWndTest, PaintsWhileTheLoadingThreadIsHeld)
{
  testsupport::ProceduralFile file("graph_wnd_paint", {50000, 20, true});
  ASSERT_TRUE(file.Written());
  OpenFile(file.Path());
  MakeWindow();
  const CurveGroup group = Group(kCurveTestTime, {{kCurveVoltage, {Item(kRed)}}});
  m_wnd.SendMessage(WM_BUILD_CURVES, reinterpret_cast<platform::WParam>(&group));
  m_wnd.Hold();
  m_wnd.SendMessage(WM_CYCLE_RANGE, m_wnd.FirstCycle(), m_wnd.LastCycle());
  ui::ProcessEvents(20);
  ASSERT_TRUE(m_wnd.WaitHolding(60000));
  // While the points load the window plays its own picture at its place in the top left corner.
  const NS_ZEQ_WND::CPictureEx& picture = m_wnd.LoadingPicture();
  EXPECT_TRUE(picture.isVisible());
  EXPECT_TRUE(picture.IsPlaying());
  EXPECT_GE(picture.GetFrameCount(), 8);
  EXPECT_EQ(picture.geometry(), QRect(10, 0, 40, 40));
  ui::ProcessEvents(250);
  ui::SaveScreenshot(ui::Grab(m_wnd), "graph_wnd_loading_picture");
  const int before = m_wnd.paints.load();
  const std::wstring tip = L"3.5 V";
  m_wnd.PostMessage(WM_GRAPH_TIP, reinterpret_cast<platform::WParam>(tip.c_str()));
  ASSERT_TRUE(ui::WaitUntil([&] { return m_wnd.paints.load() > before; }));
  EXPECT_EQ(m_wnd.GetTipText(), tip);
  EXPECT_TRUE(m_wnd.IsLoadingThreadRunning());
  m_wnd.Release();
  ASSERT_TRUE(ui::WaitUntil([&] { return LoadEnded(m_wnd); }));
  ui::ProcessEvents(20);
  EXPECT_EQ(Levels(), (std::vector<int>{7}));
  EXPECT_TRUE(m_buttonsEnabled);
  EXPECT_FALSE(picture.isVisible());
}

// What a group showed goes with it: a new group starts without the hover readout of the old
// curves, and an axis it leaves unused keeps no title of the old one (the range dialog names its
// row "Y2:" again, not by the old group's column).
TEST_F(GraphWndTest, ANewGroupDropsTheReadoutAndTheTitlesOfUnusedAxes)
{
  OpenFixture();
  MakeWindow();
  Show(Group(kCurveTestTime, {{kCurveVoltage, {Item(kRed)}}, {kCurveCurrent, {Item(kBlue)}}}));
  const std::wstring tip = L"X = 0:10:00:000  Y1 = 3.612";
  m_wnd.SendMessage(WM_GRAPH_TIP, reinterpret_cast<platform::WParam>(tip.c_str()));
  EXPECT_EQ(m_wnd.GetTipText(), tip);
  EXPECT_FALSE(m_wnd.YRuler(1).m_strTitle.empty());
  Show(Group(kCurveTestTime, {{kCurveVoltage, {Item(kRed)}}}));
  EXPECT_TRUE(m_wnd.GetTipText().empty());
  EXPECT_FALSE(m_wnd.YRuler(0).m_strTitle.empty());
  EXPECT_TRUE(m_wnd.YRuler(1).m_strTitle.empty());
  EXPECT_EQ(m_wnd.YRuler(1).m_nColumnType, 0);
}

TEST_F(GraphWndTest, CopiesTheGraphAsABitmapTenNarrowerAndFifteenTaller)
{
  OpenFixture();
  MakeWindow(800, 500);
  Show(Group(kCurveTestTime, {{kCurveVoltage, {Item(kRed)}}}));
  m_wnd.SendMessage(WM_GRAPH_COPY);
  const platform::Bitmap copy = platform::GetClipboardBitmap();
  ASSERT_EQ(copy.Width(), 790);
  ASSERT_EQ(copy.Height(), 515);
  ui::SaveScreenshot(copy.Image(), "graph_wnd_copy");
  // Nothing draws into the tip strip, the corners or below the X ruler.
  EXPECT_EQ(copy.GetPixel(2, 2), RGB(255, 255, 255));
  EXPECT_EQ(copy.GetPixel(789, 2), RGB(255, 255, 255));
  EXPECT_EQ(copy.GetPixel(400, 510), RGB(255, 255, 255));
  EXPECT_EQ(copy.GetPixel(500, 10), RGB(255, 255, 255));
  // The panel and the rulers stand at their window positions.
  const Rect panel = m_wnd.Layout().panel;
  EXPECT_GT(ui::CountColor(copy.Image(), panel, kRed), 20);
  EXPECT_GT(ui::CountDark(copy.Image(), m_wnd.Layout().yRuler[0]), 20);
}

TEST_F(GraphWndTest, RulerCommandsEditGridLinesAndUnitsAndHideCurves)
{
  OpenFixture();
  ASSERT_TRUE(m_profile.Load(platform::Utf8ToWide(m_dir.Path() + "ketrin_param.r5.xml")));
  CKetrinParameter param(&m_profile, &m_units, m_dir.Path() + "KETRIN_CUSTOMCFG.xml");
  ASSERT_TRUE(param.SetRulerScaleLine(255, 65280, 1, 1, {16711680, 13421772}, {0, 13421772}, {0, 1},
                                      {1, 0}));
  MakeWindow(900, 560, &param);
  Show(Group(kCurveTestTime, {{kCurveVoltage, {Item(kRed)}}, {kCurveCurrent, {Item(kBlue)}}}));
  // The grid lines come from the profile.
  EXPECT_EQ(m_wnd.Rulers().XSetting().minorColour, 65280u);
  EXPECT_EQ(m_wnd.Rulers().Setting(0).majorGrid, 0);
  EXPECT_EQ(m_wnd.Rulers().Setting(0).majorColour, 16711680u);
  m_wnd.Rulers().XSetting().minorGrid = 0;
  // The grid-line dialog of Y1 shows its switches; OK stores the new ones and saves them all.
  bool mainShown = true;
  curveviewtest::AnswerNextDialog<CRulerDlgScale>([&](CRulerDlgScale& dlg) {
    mainShown = dlg.Check(CRulerDlgScale::kCheckMain)->isChecked();
    dlg.Check(CRulerDlgScale::kCheckMain)->setChecked(true);
    dlg.DispatchCommand(platform::kIdOk);
  });
  m_wnd.SendMessage(WM_CURVE_COMMAND, kCmdRulerScale, kRulerIdY1);
  EXPECT_FALSE(mainShown);
  EXPECT_EQ(m_wnd.Rulers().Setting(0).majorGrid, 1);
  int a = 0, b = 0, c = 0, d = 0;
  std::vector<int> l1, l2, l3, l4;
  param.GetRulerScaleLine(a, b, c, d, l1, l2, l3, l4);
  EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({255, 65280, 1, 0}));
  EXPECT_EQ(l1, std::vector<int>({16711680, 13421772, 0xD2D2D2, 0xD2D2D2}));
  EXPECT_EQ(l3, std::vector<int>({1, 1, 1, 1}));
  // What the two ruler dialogs confirm is in the profile's file at once.
  const auto inFile = [&](const wchar_t* section, const wchar_t* key) {
    NS_ZEQ::CXmlProfile file;
    EXPECT_TRUE(file.Open(platform::Utf8ToWide(m_dir.Path() + "ketrin_param.r5.xml")));
    const std::wstring value = file.GetString(section, key, L"<none>");
    file.Forget();
    return value;
  };
  constexpr const wchar_t* kGraph = L"KetrinParameter\\Graph";
  EXPECT_EQ(inFile(kGraph, L"RulerScaleLine"), m_profile.GetString(kGraph, L"RulerScaleLine", L""));

  // The unit dialog of the time axis: minutes, stored in the scheme, and the grid told.
  curveviewtest::AnswerNextDialog<CRulerDlgUnit>([](CRulerDlgUnit& dlg) {
    dlg.Combo()->setCurrentIndex(3);
    dlg.DispatchCommand(platform::kIdOk);
  });
  m_wnd.SendMessage(WM_CURVE_COMMAND, kCmdRulerUnit, kRulerIdX);
  EXPECT_EQ(m_units.m_nTimeType, 3);
  EXPECT_EQ(inFile(CUnitScheme::kSection, L"TimeType"), L"3");
  EXPECT_NE(m_host.Last(WM_GRID_REDRAW), nullptr);

  m_wnd.SendMessage(WM_CURVE_COMMAND, kCmdRulerHideCurves, kRulerIdY1 + 1);
  EXPECT_EQ(m_wnd.Rulers().Setting(1).visible, 0);
  EXPECT_EQ(m_wnd.Rulers().Setting(0).visible, 1);
  m_wnd.SendMessage(WM_CURVE_COMMAND, kCmdRulerShowCurves, kRulerIdX);
  EXPECT_EQ(m_wnd.Rulers().Setting(1).visible, 1);

  m_wnd.SendMessage(WM_CURVE_COMMAND, kCmdGraphRange, 0);
  ASSERT_NE(m_host.Last(WM_CURVE_COMMAND), nullptr);
  EXPECT_EQ(m_host.Last(WM_CURVE_COMMAND)->w, kCmdGraphRange);
}

}  // namespace
