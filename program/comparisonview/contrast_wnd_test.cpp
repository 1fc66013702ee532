// The comparison's curve window off screen over three files of three cycles each: the curves of a
// group drawn in the files' colours after the points came in on the window's loading thread, and
// the file list's messages that recolour, select and show one file's curves.
#include "program/comparisonview/contrast_wnd.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/qt/clipboard.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/comparison/contrast_file_list.h"
#include "program/comparisonview/contrast_ids.h"
#include "program/comparisonview/contrast_test_profile.h"
#include "program/curves/contrast_cycle_data_source.h"
#include "program/curves/curve_column_type.h"
#include "program/curves/curve_menus.h"
#include "program/curveview/curve_messages.h"
#include "program/curveview/graph_wnd.h"
#include "program/curveview/ruler_dlg_scale.h"
#include "program/curveview/ruler_dlg_test_answer.h"
#include "program/curveview/ruler_dlg_unit.h"
#include "tests/support/contrast_list_host.h"
#include "tests/support/grid_fixture_writer.h"
#include "tests/support/procedural_test_file.h"
#include "tests/support/qdr_file_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/three_cycle_cell_writer.h"
#include "toolkit/graph/curve_reduce.h"
#include "toolkit/graph/graph_test_fixture.h"

namespace {

namespace ui = platform::uitest;
using NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase;
constexpr int kCellFiles = 3;
constexpr int kWidth = 900;
constexpr int kHeight = 600;
constexpr int kPointsTimeoutMs = 60000;

CurveGroup VoltageAgainstTime()
{
  CurveGroup g;
  g.xType = kCurveTestTime;
  g.yTypes[0] = static_cast<int32_t>(curve_columns::kVoltage);
  g.items[0].push_back({0x000000FF, 1, L"", -1});
  return g;
}

class ContrastWndTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    ui::EnsureApplication();
    s_dir = new testsupport::TempDir("contrast_wnd");
    for (int i = 0; i < kCellFiles; ++i)
      ASSERT_TRUE(testsupport::WriteThreeCycleCell(FileName(i)));
  }
  static void TearDownTestSuite()
  {
    delete s_dir;
    s_dir = nullptr;
  }
  static std::string FileName(int i)
  {
    return s_dir->Path() + "cell " + std::to_string(i) + ".qdr";
  }

  void SetUp() override
  {
    for (int i = 0; i < kCellFiles; ++i) {
      ASSERT_TRUE(m_list.AddFile(platform::FsPathToWide(FileName(i))));
      m_list.SetCheck(i, true);
      m_list.LoadItem(i);
    }
    m_host.RunBuilds(m_list);
    m_list.Param().mode = kContrastCycles;
    ui::ShowWidget(m_frame, kWidth, kHeight);
    m_wnd.SetParam(&m_list.Param());
    m_wnd.SetExistsFlag(&m_exists);
    ASSERT_TRUE(m_wnd.Create(&m_frame, {0, 0, kWidth, kHeight}));
    m_wnd.show();
  }

  ContrastFileItem& File(int i) { return *m_list.Row(i).item; }

  // Rebuilds with `group` and waits for the points.
  void Rebuild(const CurveGroup& group)
  {
    m_wnd.SendMessage(WM_BUILD_CURVES, reinterpret_cast<platform::WParam>(&group));
    ASSERT_TRUE(ui::WaitUntil([this] { return !m_wnd.IsLoading(); }, kPointsTimeoutMs));
    ui::ProcessEvents(50);
  }

  std::vector<CCurveBase*> CurvesOf(int file)
  {
    std::vector<CCurveBase*> curves;
    m_wnd.Curves().CollectCurvesOfFile(File(file).statistics.get(), &curves);
    return curves;
  }

  static testsupport::TempDir* s_dir;
  testsupport::ImmediateContrastHost m_host;
  ContrastFileList m_list{&m_host};
  platform::Window m_frame;
  bool m_exists = false;
  CContrastWnd m_wnd;
};

testsupport::TempDir* ContrastWndTest::s_dir = nullptr;

TEST_F(ContrastWndTest, CyclesOfThreeFilesAreDrawnInTheirColours)
{
  EXPECT_TRUE(m_exists);
  // Against the test's own time the cycles lie side by side; file f draws cycles f and later, so
  // that each file is the top one over cycle f.
  File(1).cycles = {1, 2};
  File(2).cycles = {2};
  Rebuild(VoltageAgainstTime());
  const auto& curves = m_wnd.Curves().GetCurves();
  const std::pair<int, uint32_t> order[] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
  ASSERT_EQ(curves.size(), std::size(order));
  for (size_t i = 0; i < curves.size(); ++i) {
    const auto* s =
        dynamic_cast<const CContrastCycleDataSource*>(CContrastWnd::SourceOf(curves[i]));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetStatistics(), File(order[i].first).statistics.get()) << "curve " << i;
    EXPECT_EQ(s->GetCycle(), order[i].second) << "curve " << i;
    // 140 minutes a record each, with the step ends: about 140 points a cycle.
    EXPECT_GT(curves[i]->GetLoadedCount(), 130u) << "curve " << i;
  }
  // Only Y1 in use: the other rulers take no room and the panel reaches the right edge.
  EXPECT_EQ(m_wnd.Metrics().minWidth, 170);
  EXPECT_EQ(m_wnd.Layout().panel.right, kWidth - 5);
  // The rulers fit the curves: 7 hours of the test, 3.0 to 4.2 V.
  const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis* x = m_wnd.Rulers().GetXRuler();
  EXPECT_LE(x->GetMin(), 0.0);
  EXPECT_GE(x->GetMax(), 7.0);
  EXPECT_LT(x->GetMax(), 8.0);

  const QImage shot = ui::Grab(m_wnd);
  ui::SaveScreenshot(shot, "contrast_wnd_three_files");
  const platform::Rect panel = m_wnd.Layout().panel;
  for (int f = 0; f < kCellFiles; ++f) {
    // The X pixels of cycle f (hours 2.33 f to 2.33 (f + 1)).
    const auto px = [&](double h) {
      return panel.left +
             static_cast<int>((h - x->GetMin()) / (x->GetMax() - x->GetMin()) * panel.Width());
    };
    const platform::Rect band{px(7.0 / 3 * f + 0.2), panel.top, px(7.0 / 3 * (f + 1) - 0.2),
                              panel.bottom};
    EXPECT_GT(ui::CountColor(shot, band, File(f).colours[0]), 50) << "file " << f;
  }
}

// A test of one record (a cell the tester stopped at once) compares as one point: as a whole
// test, as its cycle and as its step, the point is drawn as a dot where no line can show it.
TEST_F(ContrastWndTest, ATestOfOneRecordIsDrawnAsADotInEveryMode)
{
  testsupport::Qdr9022FileDesc desc;
  desc.varIds = {};
  testsupport::Qdr9022Fixed fixed;
  fixed.seq = 1;
  testsupport::PutCellValues(fixed, 0, 3.7);
  desc.records = testsupport::Qdr9022Record(desc.varIds, fixed);
  desc.stepEnd = desc.records;
  testsupport::SetCellTestHead(desc.head);
  const std::string path = s_dir->Path() + "one record.qdr";
  ASSERT_TRUE(testsupport::WriteQdr9022File(path, desc));
  ASSERT_TRUE(m_list.AddFile(platform::FsPathToWide(path)));
  m_list.SetCheck(kCellFiles, true);
  m_list.LoadItem(kCellFiles);
  m_host.RunBuilds(m_list);
  constexpr COLORREF kDot = 0x00123456;
  for (const int mode : {kContrastWhole, kContrastCycles, kContrastSteps}) {
    m_list.Param().mode = mode;
    Rebuild(VoltageAgainstTime());
    const std::vector<CCurveBase*> curves = CurvesOf(kCellFiles);
    ASSERT_EQ(curves.size(), 1u) << "mode " << mode;
    ASSERT_EQ(curves[0]->GetLoadedCount(), 1u) << "mode " << mode;
    File(kCellFiles).colours[0] = kDot;
    m_wnd.SendMessage(contrastview::WM_CONTRAST_COLOUR_CHANGED, kCellFiles);
    ui::ProcessEvents(50);
    const QImage shot = ui::Grab(m_wnd);
    EXPECT_GT(ui::CountColor(shot, m_wnd.Layout().panel, kDot), 4) << "mode " << mode;
  }
}

// The whole-test comparison draws every record of every file: each curve starts with the first
// record of the first charge (3.4 V at the test's start), not at the end of that step (1 h, 4.2 V),
// and holds about a point a record.
TEST_F(ContrastWndTest, TheWholeTestDrawsEveryRecordFromTheFirstStepOn)
{
  testsupport::ThreeCycleFacts facts;
  ASSERT_TRUE(testsupport::WriteThreeCycleCell(s_dir->Path() + "facts.qdr", &facts));
  m_list.Param().mode = kContrastWhole;
  Rebuild(VoltageAgainstTime());
  for (int f = 0; f < kCellFiles; ++f) {
    const std::vector<CCurveBase*> curves = CurvesOf(f);
    ASSERT_EQ(curves.size(), 1u) << "file " << f;
    const std::vector<NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint> points = curves[0]->GetOverviewPoints();
    ASSERT_FALSE(points.empty()) << "file " << f;
    EXPECT_LT(points.front().x, 1.0 / 60.0) << "file " << f;
    EXPECT_LT(points.front().y, 3.5f) << "file " << f;
    EXPECT_GE(curves[0]->GetLoadedCount(), facts.records - facts.steps) << "file " << f;
  }
  // The rulers fit the whole test from its start.
  EXPECT_LE(m_wnd.Rulers().GetXRuler()->GetMin(), 0.0);
  ui::SaveScreenshot(ui::Grab(m_wnd), "contrast_wnd_whole_test");
}

// A whole test of many records keeps up to a million loaded points; once loaded, the curve on
// display is thinned to the panel's pixel columns, so that the window's thread maps and draws a
// few points a column, not every point loaded.
TEST_F(ContrastWndTest, AWholeTestOfManyRecordsIsDrawnFromPointsThinnedToThePanel)
{
  testsupport::ProceduralFile big("contrast_wnd_big", {400000, 400, true});
  ASSERT_TRUE(big.Written());
  const int row = kCellFiles;
  ASSERT_TRUE(m_list.AddFile(platform::FsPathToWide(big.Path())));
  m_list.SetCheck(row, true);
  m_list.LoadItem(row);
  m_host.RunBuilds(m_list);
  m_list.Param().mode = kContrastWhole;
  Rebuild(VoltageAgainstTime());
  const std::vector<CCurveBase*> curves = CurvesOf(row);
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_GT(curves[0]->GetLoadedCount(), 100000u) << "the load keeps the records' extremes";
  // Every pixel column of the panel gives at most its first, last, lowest and highest point.
  const size_t columns = static_cast<size_t>(m_wnd.Layout().panel.Width()) + 1;
  EXPECT_LE(curves[0]->GetScreenPoints().size(), 4 * (columns + 2));
  EXPECT_GT(ui::CountColor(ui::Grab(m_wnd), m_wnd.Layout().panel, File(row).colours[0]), 50)
      << "the thinned curve is drawn";
}

// A long test on the test's own time puts its cycles a few pixel columns apart, each with all its
// records: every cycle's curve is drawn from points thinned to the columns it covers (it drew
// every record before, so that a comparison of thousands of cycles took seconds a paint), and the
// thinning keeps each curve's ends and its highest and lowest pixel on screen.
TEST_F(ContrastWndTest, ACycleOfManyPointsAColumnIsDrawnFromPointsThinnedToItsColumns)
{
  // 100 cycles of five steps of 200 records each.
  constexpr int kCycles = 100;
  testsupport::ProceduralFile cell("contrast_wnd_cycles", {200 * 5 * kCycles, 5 * kCycles, true});
  ASSERT_TRUE(cell.Written());
  const std::string path = cell.Path();
  const int row = kCellFiles;
  ASSERT_TRUE(m_list.AddFile(platform::FsPathToWide(path)));
  m_list.SetCheck(row, true);
  m_list.LoadItem(row);
  m_host.RunBuilds(m_list);
  ASSERT_EQ(File(row).cycleCount, kCycles);
  for (int f = 0; f < kCellFiles; ++f)
    File(f).cycles.clear();
  Rebuild(VoltageAgainstTime());
  const std::vector<CCurveBase*> curves = CurvesOf(row);
  ASSERT_EQ(curves.size(), static_cast<size_t>(kCycles));
  ui::SaveScreenshot(ui::Grab(m_wnd), "contrast_wnd_many_cycles");
  // Within each step the voltage rises from 3.0 V to 4.0 V.
  float lowest = 1e9f;
  float highest = -1e9f;
  using NS_ZEQ::NS_ZEQ_GRAPH::stScreenPoint;
  for (size_t i = 0; i < curves.size(); ++i) {
    const CCurveBase& c = *curves[i];
    const CCurveBase::PointSet loaded = c.SharePointSets().front();
    const std::vector<stScreenPoint> drawn = c.GetScreenPoints();
    ASSERT_GE(loaded->size(), 1000u) << "cycle " << i;
    ASSERT_FALSE(drawn.empty()) << "cycle " << i;
    const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis::View xv = c.GetXRuler()->GetView();
    const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis::View yv = c.GetYRuler()->GetView();
    const NS_ZEQ::NS_ZEQ_GRAPH::PixelMap map{true, xv.min, xv.scale, true, yv.max, yv.scale};
    int top = INT32_MAX;
    int bottom = INT32_MIN;
    for (const auto& p : *loaded) {
      lowest = std::min(lowest, p.y);
      highest = std::max(highest, p.y);
      top = std::min(top, map.Y(p.y));
      bottom = std::max(bottom, map.Y(p.y));
    }
    const auto [low, high] = std::minmax_element(
        drawn.begin(), drawn.end(),
        [](const stScreenPoint& a, const stScreenPoint& b) { return a.y < b.y; });
    EXPECT_EQ(low->y, top) << "cycle " << i;
    EXPECT_EQ(high->y, bottom) << "cycle " << i;
    EXPECT_EQ(drawn.front(), map.Of(loaded->front())) << "cycle " << i;
    EXPECT_EQ(drawn.back(), map.Of(loaded->back())) << "cycle " << i;
    const size_t columns = static_cast<size_t>(drawn.back().x - drawn.front().x) + 1;
    EXPECT_LE(drawn.size(), 4 * columns) << "cycle " << i << " of " << loaded->size() << " points";
  }
  EXPECT_NEAR(lowest, 3.0f, 0.01f);
  EXPECT_NEAR(highest, 4.0f, 0.01f);
  EXPECT_GT(ui::CountColor(ui::Grab(m_wnd), m_wnd.Layout().panel, File(row).colours[0]), 500)
      << "the thinned curves are drawn";

  // On the cycles' own time each cycle spans the panel, about a point a column: drawn as loaded.
  m_list.Param().absoluteTime = 0;
  Rebuild(VoltageAgainstTime());
  ASSERT_EQ(CurvesOf(row).size(), static_cast<size_t>(kCycles));
  for (const CCurveBase* c : CurvesOf(row))
    EXPECT_EQ(c->GetScreenPoints().size(), c->GetLoadedCount());
}

// A rebuild hands the removed curves' points to a worker to be freed (a comparison of many cycles
// holds hundreds of megabytes of them): while that worker waits, the window has gone on and built
// the new group, and the old points are still alive; let go, they are freed.
TEST_F(ContrastWndTest, TheRemovedCurvesPointsAreFreedOffTheWindowsThread)
{
  m_list.Param().mode = kContrastWhole;
  Rebuild(VoltageAgainstTime());
  std::vector<std::weak_ptr<const std::vector<NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint>>> old;
  for (const CCurveBase* curve : m_wnd.Curves().GetCurves()) {
    for (const CCurveBase::PointSet& set : curve->SharePointSets())
      old.push_back(set);
  }
  ASSERT_FALSE(old.empty());
  const auto alive = [&] {
    return std::count_if(old.begin(), old.end(), [](const auto& w) { return !w.expired(); });
  };
  struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool hold = true;
    bool reached = false;
    std::thread::id thread;
  };
  auto gate = std::make_shared<Gate>();
  m_wnd.SetReleaseGate([gate] {
    std::unique_lock<std::mutex> hold(gate->lock);
    gate->reached = true;
    gate->thread = std::this_thread::get_id();
    gate->changed.notify_all();
    gate->changed.wait(hold, [&] { return !gate->hold; });
  });
  m_list.Param().mode = kContrastCycles;
  Rebuild(VoltageAgainstTime());
  EXPECT_FALSE(m_wnd.Curves().GetCurves().empty()) << "the new group is there";
  {
    std::unique_lock<std::mutex> hold(gate->lock);
    ASSERT_TRUE(
        gate->changed.wait_for(hold, std::chrono::minutes(1), [&] { return gate->reached; }));
    EXPECT_NE(gate->thread, std::this_thread::get_id());
  }
  EXPECT_GT(alive(), 0) << "the old points wait for the worker";
  {
    std::lock_guard<std::mutex> hold(gate->lock);
    gate->hold = false;
  }
  gate->changed.notify_all();
  EXPECT_TRUE(ui::WaitUntil([&] { return alive() == 0; }, kPointsTimeoutMs));
  m_wnd.SetReleaseGate({});
}

// A Y ruler whose outer neighbour is hidden draws its axis line beside the panel: with Y2 and Y3
// alone, Y2's runs along its right edge and Y3's along its left; with all four shown the pairs
// meet back to back.
TEST_F(ContrastWndTest, YRulersMoveToThePanelWhenTheirNeighbourIsHidden)
{
  using NS_ZEQ::NS_ZEQ_GRAPH::kRulerLeft;
  using NS_ZEQ::NS_ZEQ_GRAPH::kRulerRight;
  CurveGroup middle;
  middle.xType = kCurveTestTime;
  middle.yTypes[1] = static_cast<int32_t>(curve_columns::kVoltage);
  middle.yTypes[2] = static_cast<int32_t>(curve_columns::kCurrent);
  middle.items[1].push_back({0x000000FF, 1, L"", -1});
  middle.items[2].push_back({0x00FF0000, 1, L"", -1});
  Rebuild(middle);
  const CRulerManagerEx& rulers = m_wnd.Rulers();
  EXPECT_EQ(rulers.GetRuler(1)->GetPosition(), kRulerLeft);
  EXPECT_EQ(rulers.GetRuler(2)->GetPosition(), kRulerRight);
  ui::SaveScreenshot(ui::Grab(m_wnd), "contrast_wnd_y2_y3");
  CurveGroup all = middle;
  all.yTypes[0] = static_cast<int32_t>(curve_columns::kVoltage);
  all.yTypes[3] = static_cast<int32_t>(curve_columns::kCurrent);
  all.items[0] = middle.items[1];
  all.items[3] = middle.items[2];
  Rebuild(all);
  const int sides[4] = {kRulerLeft, kRulerRight, kRulerLeft, kRulerRight};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(rulers.GetRuler(i)->GetPosition(), sides[i]) << "Y" << i + 1;
}

// A Y ruler over a tiny span (a nearly flat curve) labels only what fits across it in its own
// font: fewer decimals on a coarser step, never a number cut at the ruler's edge.
TEST_F(ContrastWndTest, YLabelsOfATinySpanFitAcrossTheRuler)
{
  Rebuild(VoltageAgainstTime());
  auto* y = dynamic_cast<NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl*>(m_wnd.Rulers().GetRuler(0));
  ASSERT_NE(y, nullptr);
  const QFontMetrics metrics(platform::ToQFont(y->GetLabelFont()));
  for (double span : {0.00001, 0.0001, 0.001}) {
    SCOPED_TRACE(span);
    y->SetRange(99.9 - span / 2, 99.9 + span / 2);
    ui::ProcessEvents(50);
    const QImage shot = ui::Grab(m_wnd);
    if (span == 0.00001)
      ui::SaveScreenshot(shot, "contrast_wnd_tiny_y_span");
    int shown = 0;
    for (const std::wstring& label : y->GetMajorLabels()) {
      if (label.empty())
        continue;
      ++shown;
      EXPECT_LE(metrics.horizontalAdvance(QString::fromStdWString(label)), y->LabelRoomAcross())
          << platform::ShownText(label);
    }
    EXPECT_GE(shown, 1);
  }
}

// Time labels of ranges that start below 0. From 0.0035 h below 0 the zero tick is reached at
// (or a hair off) 0, over spans of an axis length / 500 and / 400 hours (round minutes). A time
// axis fitted to a two-hour step, 5 % wider on each side, starts 6 minutes before 0: the tick 5
// minutes before the start is thinned like the others and shows no "-0" beside the "0". Panned
// further left, ticks before the start that keep their label read "-0", as far apart as the
// others.
TEST_F(ContrastWndTest, TimeLabelsBelowZeroAreThinnedLikeTheOthersAndReadZeroAtZero)
{
  Rebuild(VoltageAgainstTime());
  auto* x = dynamic_cast<NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl*>(m_wnd.Rulers().GetXRuler());
  ASSERT_NE(x, nullptr);
  const QFontMetrics metrics(platform::ToQFont(x->GetLabelFont()));
  const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis::LabelExtent extent = [&](const std::wstring& text) {
    return metrics.horizontalAdvance(QString::fromStdWString(text));
  };
  const double pixels = x->GetAxisEnd().x - x->GetAxisStart().x;
  struct Span {
    double from, to;
    bool zeroFirst, negativeShown;
    const char* screenshot;
  } spans[] = {
      {-0.0035, -0.0035 + pixels / 500, true, false, "contrast_wnd_x_from_below_zero"},
      {-0.0035, -0.0035 + pixels / 400, true, false, nullptr},
      {-0.1, 2.1, false, false, "contrast_wnd_x_fitted_step"},
      {-1.0, 1.2, false, true, nullptr},
  };
  for (const Span& s : spans) {
    SCOPED_TRACE(s.to);
    x->SetRange(s.from, s.to);
    ui::ProcessEvents(50);
    if (s.screenshot != nullptr)
      ui::SaveScreenshot(ui::Grab(m_wnd), s.screenshot);
    EXPECT_GE(graphtest::LeastRoomBetweenLabels(*x, extent), x->kLabelGap);
    const std::vector<std::wstring> labels = x->GetMajorLabels();
    const std::vector<double> values = x->GetMajorValues();
    ASSERT_FALSE(values.empty());
    ASSERT_EQ(labels.size(), values.size());
    if (s.zeroFirst) {
      EXPECT_NEAR(values.front(), 0.0, 1e-12);
      EXPECT_EQ(labels.front(), L"0");
    }
    std::vector<double> shown;
    bool negative = false;
    for (size_t i = 0; i < labels.size(); ++i) {
      if (labels[i].empty())
        continue;
      shown.push_back(values[i]);
      if (values[i] < 0.0) {
        EXPECT_EQ(labels[i], L"-0") << values[i];
        negative = true;
      } else {
        EXPECT_NE(labels[i], L"-0") << values[i];
      }
    }
    EXPECT_EQ(negative, s.negativeShown);
    ASSERT_GE(shown.size(), 3u);
    for (size_t i = 1; i < shown.size(); ++i)
      EXPECT_NEAR(shown[i] - shown[i - 1], shown[1] - shown[0], 1e-9) << "labels " << i;
  }
}

TEST_F(ContrastWndTest, ColourSelectAndShowMessagesActOnOneFile)
{
  Rebuild(VoltageAgainstTime());
  File(1).colours[0] = 0x00123456;
  m_wnd.SendMessage(contrastview::WM_CONTRAST_COLOUR_CHANGED, 1);
  for (int f = 0; f < kCellFiles; ++f)
    for (CCurveBase* c : CurvesOf(f))
      EXPECT_EQ(c->GetColour(), File(f).colours[0]) << "file " << f;

  // Select cycle 2 of file 0, then every curve of file 2: the first selection goes.
  const auto selected = [this](int file) {
    std::vector<int> out;
    for (CCurveBase* c : CurvesOf(file))
      out.push_back(c->GetSelected());
    return out;
  };
  m_wnd.SendMessage(contrastview::WM_CONTRAST_SELECT, reinterpret_cast<platform::WParam>(&File(0)),
                    2);
  EXPECT_EQ(selected(0), (std::vector<int>{0, 0, 1}));
  m_wnd.SendMessage(contrastview::WM_CONTRAST_SELECT, reinterpret_cast<platform::WParam>(&File(2)),
                    CContrastWnd::kAllOfFile);
  EXPECT_EQ(selected(0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(selected(2), (std::vector<int>{1, 1, 1}));

  const auto shown = [this](int file) {
    std::vector<bool> out;
    for (CCurveBase* c : CurvesOf(file))
      out.push_back(c->IsVisible());
    return out;
  };
  const std::vector<uint32_t> cycles{0, 2};
  m_wnd.SendMessage(contrastview::WM_CONTRAST_SHOW, reinterpret_cast<platform::WParam>(&File(0)),
                    reinterpret_cast<platform::LParam>(&cycles));
  EXPECT_EQ(shown(0), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(shown(1), (std::vector<bool>{true, true, true}));
  m_wnd.SendMessage(contrastview::WM_CONTRAST_SHOW, reinterpret_cast<platform::WParam>(&File(0)),
                    CContrastWnd::kAllOfFile);
  EXPECT_EQ(shown(0), (std::vector<bool>{true, true, true}));

  // In the step comparison a list of cycles hides every curve of the file.
  m_list.Param().mode = kContrastSteps;
  Rebuild(VoltageAgainstTime());
  ASSERT_EQ(CurvesOf(0).size(), File(0).steps.size());
  m_wnd.SendMessage(contrastview::WM_CONTRAST_SHOW, reinterpret_cast<platform::WParam>(&File(0)),
                    reinterpret_cast<platform::LParam>(&cycles));
  for (bool on : shown(0))
    EXPECT_FALSE(on);
}

TEST_F(ContrastWndTest, TheCopiedPictureIsTheInnerAreaAndTheLegendStrip)
{
  Rebuild(VoltageAgainstTime());
  m_wnd.SendMessage(WM_GRAPH_COPY);
  const platform::Bitmap copy = platform::GetClipboardBitmap();
  const platform::Rect inner = m_wnd.Layout().inner;
  EXPECT_EQ(copy.Width(), inner.Width());
  EXPECT_EQ(copy.Height(), inner.Height() + CContrastWnd::kCopyTop);
  // The panel's picture starts 25 pixels down, right of the Y1 ruler: the curves are inside it.
  const QImage& image = copy.Image();
  const platform::Rect panel{m_wnd.Metrics().w[0], CContrastWnd::kCopyTop,
                             m_wnd.Metrics().w[0] + m_wnd.Layout().panel.Width(),
                             CContrastWnd::kCopyTop + m_wnd.Layout().panel.Height()};
  int curvePixels = 0;
  for (int f = 0; f < kCellFiles; ++f)
    curvePixels += ui::CountColor(image, panel, File(f).colours[0]);
  EXPECT_GT(curvePixels, 200);
  EXPECT_EQ(ui::CountColor(image, {0, 0, copy.Width(), CContrastWnd::kCopyTop}, File(2).colours[0]),
            0);
  ui::SaveScreenshot(image, "contrast_wnd_copy");

  // On screen: the axis label above the panel's left and the panel's readout in its box.
  const std::wstring readout = L"X = 1:00:00";
  m_wnd.SendMessage(WM_GRAPH_TIP, reinterpret_cast<platform::WParam>(readout.c_str()));
  const QImage screen = ui::Grab(m_wnd);
  EXPECT_GT(ui::CountColor(screen, m_wnd.Layout().readout, CGraphWnd::kTipFill), 100);
  EXPECT_GT(ui::CountDark(screen, {50, 0, 200, 25}), 10) << "the label \"Y1: ...\"";
  m_wnd.SendMessage(WM_GRAPH_TIP, 0);
  EXPECT_EQ(ui::CountColor(ui::Grab(m_wnd), m_wnd.Layout().readout, CGraphWnd::kTipFill), 0);
}

TEST_F(ContrastWndTest, AClickOnACurveSelectsItAndTellsTheTable)
{
  struct Told {
    platform::WParam statistics;
    platform::LParam index;
  };
  std::vector<Told> told;
  platform::Window table;
  table.OnMessage(contrastview::WM_CONTRAST_CURVE_CLICKED,
                  [&](platform::WParam w, platform::LParam l) {
                    told.push_back({w, l});
                    return platform::LResult{0};
                  });
  m_wnd.Panel().SetTableWindow(&table);
  Rebuild(VoltageAgainstTime());
  // The three files draw the same cycles: a click hits the first file's curve of that cycle.
  const auto& curves = m_wnd.Curves().GetCurves();
  const auto middleOf = [&](size_t curve) {
    const std::vector<platform::Point> points = curves[curve]->GetScreenPoints();
    return points[points.size() / 4];
  };
  const auto selected = [&] {
    std::vector<size_t> out;
    for (size_t i = 0; i < curves.size(); ++i)
      if (curves[i]->GetSelected() != 0)
        out.push_back(i);
    return out;
  };
  ui::MouseClick(m_wnd.Panel(), middleOf(0));
  ui::MouseClick(m_wnd.Panel(), middleOf(2), Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(selected(), (std::vector<size_t>{0, 2}));
  ui::MouseClick(m_wnd.Panel(), middleOf(1));
  EXPECT_EQ(selected(), (std::vector<size_t>{1}));
  const auto stats = reinterpret_cast<platform::WParam>(File(0).statistics.get());
  ASSERT_EQ(told.size(), 3u);
  EXPECT_EQ(told[0].statistics, stats);
  EXPECT_EQ(told[0].index, 0);
  EXPECT_EQ(told[1].index, 2);
  EXPECT_EQ(told[2].index, 1);
}

TEST_F(ContrastWndTest, TheRulerMenuHidesAndShowsTheCurvesOfAnAxis)
{
  CurveGroup group = VoltageAgainstTime();
  group.yTypes[1] = kCurveCurrent;
  group.items[1].push_back({0x00FF00FF, 1, L"", -1});
  Rebuild(group);
  const auto y2Shown = [this] { return m_wnd.Rulers().Setting(1).visible != 0; };
  QWidget* y2 = m_wnd.findChildren<CRulerCtrlExY*>()[1];
  ASSERT_TRUE(y2Shown());
  m_wnd.SendMessage(WM_CURVE_COMMAND, kCmdRulerHideCurves, kRulerIdY1 + 1);
  EXPECT_FALSE(y2Shown());
  EXPECT_TRUE(y2->isVisible()) << "the ruler stays on screen";
  m_wnd.SendMessage(WM_CURVE_COMMAND, kCmdRulerShowCurves, kRulerIdY1 + 1);
  EXPECT_TRUE(y2Shown());
  // From the X ruler: every Y ruler on screen.
  m_wnd.SendMessage(WM_CURVE_COMMAND, kCmdRulerHideCurves, kRulerIdX);
  EXPECT_EQ(m_wnd.Rulers().Setting(0).visible, 0);
  EXPECT_FALSE(y2Shown());
}

TEST_F(ContrastWndTest, ColumnsTheSourcesConvertAreInTheUnitTheirRulerNames)
{
  // The accumulated capacity, which the sources give in the scheme's unit themselves (the ruler
  // does not scale it): each cycle of the cells charges 3,600,000 mA·s and discharges 3,420,000
  // mA·s, so that the three cycles reach 21,060,000 mA·s: 5.85 Ah, or 5,850 mAh.
  contrasttest::TestProfile settings("contrast_wnd_units");
  ASSERT_TRUE(settings.loaded);
  m_wnd.SetServices(settings.Services());
  CurveGroup group = VoltageAgainstTime();
  group.yTypes[0] = static_cast<int32_t>(curve_columns::kAccumulatedCapacity);
  struct Case {
    int unitA;
    const wchar_t* unit;
    double most;
  };
  for (const Case c : {Case{1, L"(Ah)", 5.85}, Case{0, L"(mAh)", 5850.0}}) {
    settings.units.m_nUnitA = c.unitA;
    Rebuild(group);
    const CRulerCtrlExY& y1 = *m_wnd.findChildren<CRulerCtrlExY*>()[0];
    EXPECT_TRUE(y1.m_strTitle.ends_with(c.unit)) << platform::ShownText(y1.m_strTitle);
    double most = 0.0;
    for (int file = 0; file < kCellFiles; ++file)
      for (const CCurveBase* curve : CurvesOf(file))
        for (const NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint& p : curve->GetOverviewPoints())
          most = std::max(most, std::abs(static_cast<double>(p.y)));
    EXPECT_NEAR(most, c.most, c.most * 1e-3) << platform::ShownText(c.unit);
  }
  m_wnd.SetServices({});  // the settings go before the window
}

// A unit chosen in a ruler's unit dialog shows at once, in the ruler's title and in the values of
// the columns the sources convert themselves: the cells' accumulated capacity reaches 21,060,000
// mA·s, 5.85 Ah, under "(Ah)", also after a language switch makes the titles again.
TEST_F(ContrastWndTest, AUnitChosenInTheRulersDialogIsTheUnitOfTheValuesItsTitleNames)
{
  contrasttest::TestProfile settings("contrast_wnd_unit_dialog");
  ASSERT_TRUE(settings.loaded);
  settings.units.m_nUnitA = 0;
  m_wnd.SetServices(settings.Services());
  CurveGroup group = VoltageAgainstTime();
  group.yTypes[0] = static_cast<int32_t>(curve_columns::kAccumulatedCapacity);
  Rebuild(group);
  const CRulerCtrlExY& y1 = *m_wnd.findChildren<CRulerCtrlExY*>()[0];
  ASSERT_TRUE(y1.m_strTitle.ends_with(L"(mAh)")) << platform::ShownText(y1.m_strTitle);
  curveviewtest::AnswerNextDialog<CRulerDlgUnit>([](CRulerDlgUnit& dlg) {
    dlg.Combo()->setCurrentIndex(1);
    dlg.DispatchCommand(platform::kIdOk);
  });
  m_wnd.SendMessage(WM_CURVE_COMMAND, kCmdRulerUnit, kRulerIdY1);
  ASSERT_EQ(settings.units.m_nUnitA, 1);
  ASSERT_TRUE(ui::WaitUntil([this] { return !m_wnd.IsLoading(); }, kPointsTimeoutMs));
  for (const bool languageSwitched : {false, true}) {
    if (languageSwitched)
      m_wnd.SendMessage(WM_DATA_CHANGED);
    EXPECT_TRUE(y1.m_strTitle.ends_with(L"(Ah)")) << platform::ShownText(y1.m_strTitle);
    double most = 0.0;
    for (int file = 0; file < kCellFiles; ++file)
      for (const CCurveBase* curve : CurvesOf(file))
        for (const NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint& p : curve->GetOverviewPoints())
          most = std::max(most, std::abs(static_cast<double>(p.y)));
    EXPECT_NEAR(most, 5.85, 5.85e-3) << "language switched: " << languageSwitched;
  }
  m_wnd.SetServices({});  // the settings go before the window
}

// The whole-test comparison against a value: the voltage and the current of every file over its
// accumulated capacity, which runs to 21,060,000 mA·s (5,850 mAh) over the cells' three cycles of
// 3,600,000 mA·s charged and 3,420,000 mA·s discharged; the voltage stays within 3.0 to 4.2 V.
TEST_F(ContrastWndTest, TheWholeTestAgainstTheCapacityDrawsTheRecordColumnsOfEveryFile)
{
  m_list.Param().mode = kContrastWhole;
  CurveGroup group = VoltageAgainstTime();
  group.xType = static_cast<int32_t>(curve_columns::kAccumulatedCapacity);
  group.yTypes[1] = static_cast<int32_t>(curve_columns::kCurrent);
  group.items[1].push_back({0x0000FF00, 1, L"", -1});
  Rebuild(group);
  for (int f = 0; f < kCellFiles; ++f) {
    const std::vector<CCurveBase*> curves = CurvesOf(f);
    ASSERT_EQ(curves.size(), 2u) << "file " << f;
    const std::vector<NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint> volts = curves[0]->GetOverviewPoints();
    ASSERT_FALSE(volts.empty()) << "file " << f;
    double last = 0.0;
    for (const NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint& p : volts) {
      last = std::max(last, p.x);
      EXPECT_GE(p.y, 2.99f);
      EXPECT_LE(p.y, 4.21f);
    }
    EXPECT_NEAR(last, 5850.0, 1.0) << "file " << f;
    EXPECT_FALSE(curves[1]->GetOverviewPoints().empty()) << "file " << f;
  }
  ui::SaveScreenshot(ui::Grab(m_wnd), "contrast_wnd_whole_test_capacity");
}

TEST(ContrastWndRulers, TheRulerDialogsEditTheProfilesGridLinesAndTheUnitScheme)
{
  ui::EnsureApplication();
  contrasttest::TestProfile settings("contrast_wnd_rulers");
  ASSERT_TRUE(settings.loaded);
  CKetrinParameter& param = settings.param;
  CUnitScheme& units = settings.units;
  ASSERT_TRUE(
      param.SetRulerScaleLine(0x00E6E6E6, 0x00E6E6E6, 1, 0, {0x00FF0000}, {0x0000FF00}, {1}, {1}));
  CContrastParam files;
  platform::Window host;
  ui::ShowWidget(host, kWidth, kHeight);
  CContrastWnd wnd;
  wnd.SetParam(&files);
  wnd.SetServices(settings.Services());
  ASSERT_TRUE(wnd.Create(&host, {0, 0, kWidth, kHeight}));
  // The voltage of the stored groups, by its record column id, carries its unit.
  CurveGroup group = VoltageAgainstTime();
  wnd.SendMessage(WM_BUILD_CURVES, reinterpret_cast<platform::WParam>(&group));
  const CRulerCtrlExY& y1 = *wnd.findChildren<CRulerCtrlExY*>()[0];
  ASSERT_FALSE(units.GetUnitText(3).empty());
  EXPECT_EQ(y1.m_strTitle, L"电压" + units.GetUnitText(3)) << platform::ShownText(y1.m_strTitle);
  group.yTypes[0] = kCurveCapacity;
  wnd.SendMessage(WM_BUILD_CURVES, reinterpret_cast<platform::WParam>(&group));
  // The stored grid lines are the rulers' from the start.
  EXPECT_EQ(wnd.Rulers().XSetting().majorGrid, 1);
  EXPECT_EQ(wnd.Rulers().Setting(0).minorColour, 0x0000FF00u);

  // The X ruler's dialog shows the X grid lines; unchecking the main ones stops and saves them.
  bool shown = false;
  curveviewtest::AnswerNextDialog<CRulerDlgScale>([&](CRulerDlgScale& dlg) {
    shown = dlg.Check(CRulerDlgScale::kCheckMain)->isChecked();
    dlg.Check(CRulerDlgScale::kCheckMain)->setChecked(false);
    dlg.DispatchCommand(platform::kIdOk);
  });
  wnd.SendMessage(WM_CURVE_COMMAND, kCmdRulerScale, kRulerIdX);
  EXPECT_TRUE(shown);
  EXPECT_EQ(wnd.Rulers().XSetting().majorGrid, 0);
  int a = 0, b = 0, c = 1, d = 0;
  std::vector<int> l1, l2, l3, l4;
  param.GetRulerScaleLine(a, b, c, d, l1, l2, l3, l4);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(l2.at(0), 0x0000FF00);
  // What the two ruler dialogs confirm is in the profile's file at once.
  const auto inFile = [&](const wchar_t* section, const wchar_t* key) {
    NS_ZEQ::CXmlProfile file;
    EXPECT_TRUE(file.Open(platform::FsPathToWide(settings.dir.Path() + "ketrin_param.r5.xml")));
    const std::wstring value = file.GetString(section, key, L"<none>");
    file.Forget();
    return value;
  };
  constexpr const wchar_t* kGraph = L"KetrinParameter\\Graph";
  EXPECT_EQ(inFile(kGraph, L"RulerScaleLine"),
            settings.profile.GetString(kGraph, L"RulerScaleLine", L""));

  // The unit dialog of the capacity axis stores "(Ah)" into the scheme.
  curveviewtest::AnswerNextDialog<CRulerDlgUnit>([](CRulerDlgUnit& dlg) {
    dlg.Combo()->setCurrentIndex(1);
    dlg.DispatchCommand(platform::kIdOk);
  });
  const std::wstring before = y1.m_strTitle;
  EXPECT_TRUE(before.ends_with(L"(mAh)")) << platform::ShownText(before);
  wnd.SendMessage(WM_CURVE_COMMAND, kCmdRulerUnit, kRulerIdY1);
  EXPECT_EQ(units.m_nUnitA, 1);
  EXPECT_EQ(inFile(CUnitScheme::kSection, L"UnitA"), L"1");
  // The window shows the new unit at once.
  EXPECT_TRUE(y1.m_strTitle.ends_with(L"(Ah)")) << platform::ShownText(y1.m_strTitle);

  // Hours on the time axis: its labels keep the unit its title names until both are made again.
  auto* x = dynamic_cast<NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl*>(wnd.Rulers().GetXRuler());
  ASSERT_NE(x, nullptr);
  const CRulerCtrlExX& xRuler = *wnd.findChildren<CRulerCtrlExX*>()[0];
  x->SetRange(0.0, 2.0);
  const QFontMetrics metrics(platform::ToQFont(x->GetLabelFont()));
  const auto clockLabels = [&] {
    x->RebuildTicks([&](const std::wstring& text) {
      return metrics.horizontalAdvance(QString::fromStdWString(text));
    });
    int clock = 0, shown = 0;
    for (const std::wstring& label : x->GetMajorLabels()) {
      shown += label.empty() || label == L"0" ? 0 : 1;
      clock += label.find(L':') != std::wstring::npos ? 1 : 0;
    }
    EXPECT_GT(shown, 0);
    return clock == shown;
  };
  const std::wstring clockTitle = xRuler.m_strTitle;
  EXPECT_TRUE(clockTitle.ends_with(L"(h:m:s:ms)")) << platform::ShownText(clockTitle);
  EXPECT_TRUE(clockLabels());
  curveviewtest::AnswerNextDialog<CRulerDlgUnit>([](CRulerDlgUnit& dlg) {
    dlg.Combo()->setCurrentIndex(2);
    dlg.DispatchCommand(platform::kIdOk);
  });
  wnd.SendMessage(WM_CURVE_COMMAND, kCmdRulerUnit, kRulerIdX);
  EXPECT_EQ(units.m_nTimeType, 2);
  EXPECT_TRUE(xRuler.m_strTitle.ends_with(L"(hour)")) << platform::ShownText(xRuler.m_strTitle);
  x->SetRange(0.0, 2.0);
  EXPECT_FALSE(clockLabels());
  // A time format chosen elsewhere (the grid's menu): the labels keep the unit the title names
  // until both are made again.
  units.m_nTimeType = 0;
  EXPECT_FALSE(clockLabels()) << "labels in h:m:s:ms under a title of hours";
  wnd.SendMessage(WM_DATA_CHANGED);
  EXPECT_TRUE(xRuler.m_strTitle.ends_with(L"(h:m:s:ms)")) << platform::ShownText(xRuler.m_strTitle);
  EXPECT_TRUE(clockLabels());
}

// Files of other record layouts: a variable column that only some of the compared files hold is
// named on its ruler, in the label strip and in the legends by a file that holds it, whichever
// file comes first in the list.
TEST(ContrastWndTitles, AVariableThatOnlyOneFileHoldsIsNamedWhereverThatFileStands)
{
  ui::EnsureApplication();
  testsupport::TempDir dir("contrast_wnd_titles");
  const std::string cell = dir.Path() + "cell.qdr";
  const std::string grid = dir.Path() + "grid.qdr";
  ASSERT_TRUE(testsupport::WriteThreeCycleCell(cell));
  ASSERT_TRUE(testsupport::WriteGridFixture(grid));
  // A float of the grid fixture's layout, named "T10" there; the cell's layout has no such id.
  const uint32_t variable = testsupport::kGridFixtureTypedVars[10];
  const struct {
    const char* name;
    std::vector<std::string> files;
  } cases[] = {
      {"the file without the variable first", {cell, grid}},
      {"the file with the variable first", {grid, cell}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::ImmediateContrastHost host;
    ContrastFileList list{&host};
    for (size_t i = 0; i < c.files.size(); ++i) {
      ASSERT_TRUE(list.AddFile(platform::FsPathToWide(c.files[i])));
      list.SetCheck(static_cast<int>(i), true);
    }
    host.RunBuilds(list);
    list.Param().mode = kContrastCycles;
    platform::Window frame;
    ui::ShowWidget(frame, kWidth, kHeight);
    CContrastWnd wnd;
    wnd.SetParam(&list.Param());
    ASSERT_TRUE(wnd.Create(&frame, {0, 0, kWidth, kHeight}));
    CurveGroup group = VoltageAgainstTime();
    group.yTypes[1] = static_cast<int32_t>(variable);
    group.items[1].push_back({0x0000FF00, 1, L"", -1});
    wnd.SendMessage(WM_BUILD_CURVES, reinterpret_cast<platform::WParam>(&group));
    ASSERT_TRUE(ui::WaitUntil([&] { return !wnd.IsLoading(); }, kPointsTimeoutMs));
    const QList<CRulerCtrlExY*> rulers = wnd.findChildren<CRulerCtrlExY*>();
    ASSERT_GE(rulers.size(), 2);
    const std::wstring& title = rulers[1]->m_strTitle;
    EXPECT_TRUE(title.starts_with(L"T10")) << platform::ShownText(title);
    EXPECT_TRUE(rulers[0]->m_strTitle.starts_with(L"电压"))
        << platform::ShownText(rulers[0]->m_strTitle);
    const std::vector<std::wstring>& labels = wnd.Labels();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](const std::wstring& s) { return s.starts_with(L"Y2: T10"); }));
    EXPECT_EQ(wnd.Legend(1).substr(0, 6), L"Y2 T10") << platform::ShownText(wnd.Legend(1));
  }
}

TEST(ContrastWndLife, TheExistsFlagFollowsTheWindow)
{
  ui::EnsureApplication();
  bool exists = false;
  {
    CContrastWnd wnd;
    wnd.SetExistsFlag(&exists);
    EXPECT_TRUE(exists);
  }
  EXPECT_FALSE(exists);
}

}  // namespace
