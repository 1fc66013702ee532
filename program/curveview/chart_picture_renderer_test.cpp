#include "program/curveview/chart_picture_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "language/multi_lang.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/curveview/curve_group_test_support.h"
#include "program/curveview/curve_messages.h"
#include "program/curveview/graph_wnd.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/settings/unit_scheme.h"
#include "tests/support/grid_fixture_writer.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ui = platform::uitest;
using platform::Rect;

constexpr int kSide = 648;
using curveviewtest::Group;
using curveviewtest::Item;
using curveviewtest::kCycleCapacityY;
using curveviewtest::kCycleNumberX;
using curveviewtest::kGroupBlue;
using curveviewtest::kGroupGreen;
using curveviewtest::kGroupRed;
// Pixels of a picture that may differ from the window's grab: none. Both are drawn by the same
// painters over the same points; a difference is a fault of the picture.
constexpr int kDifferingPixels = 0;

// The pixels where two pictures differ: their number and the rectangle around them.
struct Difference {
  int pixels = 0;
  Rect around{0, 0, 0, 0};
  QImage map;  // the differing pixels black on white
};

Difference Compare(const QImage& a, const QImage& b)
{
  Difference d;
  if (a.size() != b.size()) {
    d.pixels = a.width() * a.height() + 1;
    return d;
  }
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  d.around = Rect{x.width(), x.height(), 0, 0};
  d.map = QImage(x.size(), QImage::Format_RGB32);
  d.map.fill(Qt::white);
  for (int r = 0; r < x.height(); ++r) {
    for (int c = 0; c < x.width(); ++c) {
      if (x.pixel(c, r) == y.pixel(c, r))
        continue;
      ++d.pixels;
      d.map.setPixel(c, r, 0);
      d.around = Rect{std::min(d.around.left, c), std::min(d.around.top, r),
                      std::max(d.around.right, c + 1), std::max(d.around.bottom, r + 1)};
    }
  }
  return d;
}

// The first and last columns within `strip` that hold a pixel of something drawn (not the
// background); {-1, -1} when nothing is.
std::pair<int, int> InkColumns(const QImage& image, const Rect& strip)
{
  std::pair<int, int> ink{-1, -1};
  const QRgb background = qRgb(255, 255, 255);
  for (int c = strip.left; c < strip.right; ++c) {
    for (int r = strip.top; r < strip.bottom; ++r) {
      if ((image.pixel(c, r) | 0xFF000000u) == background)
        continue;
      ink.first = ink.first < 0 ? c : ink.first;
      ink.second = c;
      break;
    }
  }
  return ink;
}

// The grid fixture opened as the curve pane opens it, and the user's curve window over it.
class ChartPictureRendererTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    const std::string path = m_dir.Path() + "grid.qdr";
    ASSERT_TRUE(testsupport::WriteGridFixture(path));
    ASSERT_TRUE(m_cache.Open(std::wstring(path.begin(), path.end())));
    m_stats = std::make_unique<CDataStatistics>(&m_cache);
    ASSERT_EQ(m_stats->Create(), 1);
    MakeWindow();
  }
  void TearDown() override { CloseWindow(); }
  // A fresh user's window at the picture's size (a window keeps the titles of an earlier group
  // whose columns it could not name).
  void MakeWindow()
  {
    CloseWindow();
    m_host = std::make_unique<platform::Window>();
    m_wnd = std::make_unique<CGraphWnd>();
    ui::ShowWidget(*m_host, kSide, kSide);
    m_units.m_nUnitV = 1;
    GraphWndServices services;
    services.units = &m_units;
    m_wnd->SetServices(services);
    ASSERT_TRUE(m_wnd->Create(m_host.get(), Rect{0, 0, kSide, kSide}, 100));
    m_wnd->SetDataSource(&m_cache, m_stats.get());
    ui::ProcessEvents(10);
  }
  void CloseWindow()
  {
    m_wnd.reset();  // before its parent
    m_host.reset();
  }
  // The window shows the group as the reports asked it to: built, every point loaded at once.
  void ShowAtOnce(const CurveGroup& group)
  {
    m_wnd->SendMessage(WM_BUILD_CURVES, reinterpret_cast<platform::WParam>(&group));
    m_wnd->SendMessage(WM_LOAD_FULL_DETAIL);
    m_wnd->UpdateRulerTitles();
    ui::ProcessEvents(50);
    ASSERT_TRUE(ui::WaitUntil([&] { return !m_wnd->Panel().IsReloading(); }));
    ui::ProcessEvents(50);
  }

  struct App {
    App() { ui::EnsureApplication(); }
  } m_app;
  testsupport::TempDir m_dir{"chart_picture"};
  CDataCache m_cache;
  std::unique_ptr<CDataStatistics> m_stats;
  CUnitScheme m_units;
  std::unique_ptr<platform::Window> m_host;
  std::unique_ptr<CGraphWnd> m_wnd;
};

TEST_F(ChartPictureRendererTest, APictureEqualsTheCurveWindowShowingTheSameGroupAtItsSize)
{
  // The grid fixture discharges 3 s at 1000 mA in every cycle: 2000 mA·s, 0.5556 mAh a cycle.
  constexpr double kCycleDischargeMah = 2000.0 / 3600.0;
  struct Case {
    const char* name;
    CurveGroup group;
    std::vector<double> firstCurveY = {};  // the Y values loaded for the first curve; empty: any
  };
  const Case cases[] = {
      {"time_voltage_current",
       Group(kCurveTestTime, {{kCurveVoltage, {Item(kGroupRed)}}, {kCurveCurrent, {Item(kGroupBlue)}}})},
      {"time_aux_voltage",
       Group(kCurveTestTime, {{kCurveAuxVoltage, {Item(kGroupGreen, 0), Item(kGroupBlue, 2)}}})},
      {"cycle_capacity", Group(kCycleNumberX, {{kCycleCapacityY, {Item(kGroupRed)}}}),
       {kCycleDischargeMah, kCycleDischargeMah, kCycleDischargeMah}},
      // The formation report's capacity chart: Y1 empty, the voltage on Y2.
      {"capacity_voltage", Group(kCurveCapacity, {{0, {}}, {kCurveVoltage, {Item(kGroupRed)}}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeWindow();
    ShowAtOnce(c.group);
    if (!c.firstCurveY.empty()) {
      ASSERT_FALSE(m_wnd->Curves().GetCurves().empty());
      const auto loaded = m_wnd->Curves().GetCurves()[0]->GetDisplayPoints();
      ASSERT_EQ(loaded.size(), c.firstCurveY.size());
      for (size_t i = 0; i < loaded.size(); ++i)
        EXPECT_NEAR(loaded[i].y, c.firstCurveY[i], 1e-4) << "point " << i;
    }
    CChartPictureRenderer renderer(ChartPictureSetupOf(*m_wnd));
    const std::atomic<bool> stop{false};
    reports::ChartPicture png;
    ASSERT_TRUE(renderer.DrawGroup(c.group, kSide, kSide, stop, png));
    EXPECT_EQ(png.width, kSide);
    EXPECT_EQ(png.height, kSide);
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(png.png.data(), static_cast<int>(png.png.size()), "PNG"));
    const QImage grab = ui::Grab(*m_wnd);
    ui::SaveScreenshot(picture, std::string("chart_picture_") + c.name);
    ui::SaveScreenshot(grab, std::string("chart_picture_window_") + c.name);
    const Difference d = Compare(picture, grab);
    if (d.pixels > 0 && !d.map.isNull())
      ui::SaveScreenshot(d.map, std::string("chart_picture_difference_") + c.name);
    EXPECT_LE(d.pixels, kDifferingPixels) << "within " << d.around.left << "," << d.around.top
                                          << " - " << d.around.right << "," << d.around.bottom;
    // Something of the curves is drawn.
    const COLORREF colour =
        (c.group.items[0].empty() ? c.group.items[1] : c.group.items[0]).front().color;
    EXPECT_GT(ui::CountColor(picture, m_wnd->Layout().panel, colour), 20);
  }
}

// An axis title wider than its rulers moves them inward: the title is drawn whole, clear of the
// window's edge, in the window and in its picture; a short title leaves the rulers where they are.
TEST_F(ChartPictureRendererTest, AxisTitlesLieWholeWithinTheWindowAndItsPicture)
{
  const CurveGroup platformEfficiency =
      Group(kCycleNumberX, {{kCycleCapacityY, {Item(kGroupRed)}},
                            {0, {}},
                            {cycle_columns::kPlatformEfficiency, {Item(kGroupBlue)}}});
  struct Case {
    const char* name;
    MultiLang::LangType language;
    CurveGroup group;
    bool right;  // the titles right of the panel (Y3) rather than left of it (Y1)
    bool moved;  // the title is wider than its rulers' space
  };
  const Case cases[] = {
      {"zh_long_left", MultiLang::kLangCh,
       Group(kCycleNumberX, {{kCycleCapacityY, {Item(kGroupRed)}}}), false, true},
      {"zh_short_left", MultiLang::kLangCh,
       Group(kCurveTestTime, {{kCurveVoltage, {Item(kGroupRed)}}}), false, false},
      {"zh_short_right", MultiLang::kLangCh, platformEfficiency, true, false},
      {"en_long_right", MultiLang::kLangEn, platformEfficiency, true, true},
      {"en_short_right", MultiLang::kLangEn,
       Group(kCurveTestTime, {{kCurveVoltage, {Item(kGroupRed)}},
                              {0, {}},
                              {kCurveCurrent, {Item(kGroupBlue)}}}),
       true, false},
  };
  // Where the panel's edges lie when no title needs more room.
  constexpr int kPlainPanelLeft = 91;
  constexpr int kPlainPanelRight = kSide - 91;
  // The strip below the panel where the side's titles are drawn.
  const auto titleStrip = [&](bool right) {
    const GraphWndLayout& l = m_wnd->Layout();
    return right ? Rect{l.panel.right, l.label[2].top, kSide, l.label[3].bottom}
                 : Rect{0, l.label[0].top, l.panel.left, l.label[1].bottom};
  };
  const auto expectWhole = [&](const QImage& image, bool right) {
    const std::pair<int, int> ink = InkColumns(image, titleStrip(right));
    ASSERT_GE(ink.first, 0) << "the title is drawn";
    if (right)
      EXPECT_LT(ink.second, kSide - 2) << "the title ends before the window's edge";
    else
      EXPECT_GT(ink.first, 0) << "the title starts after the window's edge";
  };
  const auto moved = [&](bool right) {
    const GraphWndLayout& l = m_wnd->Layout();
    return right ? l.panel.right != kPlainPanelRight : l.panel.left != kPlainPanelLeft;
  };

  MultiLang::MultiLangMng& languages = MultiLang::MultiLangMng::Instance();
  const MultiLang::LangType before = languages.GetCurLangType();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    languages.SetCurLangType(c.language);
    MakeWindow();
    ShowAtOnce(c.group);
    EXPECT_EQ(moved(c.right), c.moved);
    CChartPictureRenderer renderer(ChartPictureSetupOf(*m_wnd));
    const std::atomic<bool> stop{false};
    const platform::Bitmap picture = renderer.DrawGroupBitmap(c.group, kSide, kSide, stop);
    ASSERT_FALSE(picture.IsNull());
    const QImage grab = ui::Grab(*m_wnd);
    ui::SaveScreenshot(grab, std::string("chart_title_window_") + c.name);
    expectWhole(grab, c.right);
    expectWhole(picture.Image(), c.right);
  }

  // The language switches while the window is open: its longer English title gets room too.
  languages.SetCurLangType(MultiLang::kLangCh);
  MakeWindow();
  ShowAtOnce(platformEfficiency);
  ASSERT_FALSE(moved(true));
  languages.SetCurLangType(MultiLang::kLangEn);
  m_wnd->SendMessage(WM_DATA_CHANGED);
  ui::ProcessEvents(50);
  EXPECT_TRUE(moved(true));
  expectWhole(ui::Grab(*m_wnd), true);
  languages.SetCurLangType(before);
}

// The printed form of the formation report's time chart (Y1 empty, voltage on Y2, current on Y3)
// at its printed size: the voltage title stands once, the plot reaches further left than in the
// window's form, and the X ruler labels more ticks.
TEST_F(ChartPictureRendererTest, ThePrintedFormNamesEachAxisOnceAndWidensThePlot)
{
  constexpr int kPrinted = 380;
  const CurveGroup group = Group(kCurveTestTime, {{0, {}},
                                                  {kCurveVoltage, {Item(kGroupRed)}},
                                                  {kCurveCurrent, {Item(kGroupBlue)}}});
  CChartPictureRenderer renderer(ChartPictureSetupOf(*m_wnd));
  const std::atomic<bool> stop{false};
  const QImage window = renderer.DrawGroupBitmap(group, kPrinted, kPrinted, stop, false).Image();
  const QImage printed = renderer.DrawGroupBitmap(group, kPrinted, kPrinted, stop, true).Image();
  ASSERT_FALSE(window.isNull());
  ASSERT_FALSE(printed.isNull());
  ui::SaveScreenshot(printed, "chart_picture_printed_time");
  // Rows below the plot, left of it, that hold ink: the title lines there.
  const auto titleLines = [](const QImage& image) {
    int lines = 0;
    bool inLine = false;
    for (int r = kPrinted - 60; r < kPrinted; ++r) {
      bool ink = false;
      for (int c = 0; c < 50 && !ink; ++c)
        ink = (image.pixel(c, r) | 0xFF000000u) != qRgb(255, 255, 255);
      lines += ink && !inLine ? 1 : 0;
      inLine = ink;
    }
    return lines;
  };
  EXPECT_EQ(titleLines(window), 2);
  EXPECT_EQ(titleLines(printed), 1);
  // The plot's frame starts further left: the first inked column of a row through the middle of
  // the plot, right of the Y2 ruler's labels.
  const Rect middle{40, kPrinted / 2, kPrinted / 2, kPrinted / 2 + 1};
  EXPECT_LT(InkColumns(printed, middle).first, InkColumns(window, middle).first);
}

TEST_F(ChartPictureRendererTest, TheUserWindowKeepsItsSizeGroupAndLoadingWhileAPictureIsDrawn)
{
  const CurveGroup mine = Group(kCurveTestTime, {{kCurveVoltage, {Item(kGroupRed)}}});
  const CurveGroup other = Group(kCycleNumberX, {{kCycleCapacityY, {Item(kGroupBlue)}}});
  ShowAtOnce(mine);
  CChartPictureRenderer renderer(ChartPictureSetupOf(*m_wnd));
  const Rect size = m_wnd->GetClientRect();
  const auto same = [&] {
    return m_wnd->GetClientRect() == size && m_wnd->GetCurveGroup() == mine &&
           !m_wnd->IsLoadingThreadRunning() && m_wnd->Curves().GetCurves().size() == 1;
  };
  ASSERT_TRUE(same());

  std::atomic<bool> done{false};
  bool drawn = false;
  std::thread exporter([&] {
    const std::atomic<bool> stop{false};
    reports::ChartPicture png;
    drawn = renderer.DrawGroup(other, 300, 200, stop, png);
    done = true;
  });
  bool keptDuring = true;
  while (!done) {
    ui::ProcessEvents(1);
    keptDuring = keptDuring && same();
  }
  exporter.join();
  EXPECT_TRUE(drawn);
  EXPECT_TRUE(keptDuring);
  EXPECT_TRUE(same());

  // A stop before or while points are read: no picture, false, the window untouched.
  const std::atomic<bool> stopped{true};
  reports::ChartPicture png;
  EXPECT_FALSE(renderer.DrawGroup(other, kSide, kSide, stopped, png));
  EXPECT_TRUE(png.png.empty());
  EXPECT_TRUE(same());
}

}  // namespace
