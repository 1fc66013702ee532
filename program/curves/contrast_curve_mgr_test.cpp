/*
 * Checks how the curve manager finds the curves of one file and highlights a chosen part of them.
 * The fixture opens two files written by the same writer, and a curve belongs to a file through
 * the statistics object its source was made with. Highlighting goes through the panel, which draws
 * at once, so each curve's colour log shows how often and in which colour it was drawn.
 */
#include "program/curves/contrast_curve_mgr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "program/curves/contrast_cycle_data_source.h"
#include "program/curves/contrast_step_data_source.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "tests/support/grid_fixture_writer.h"
#include "tests/support/temp_dir.h"
#include "toolkit/graph/graph_test_fixture.h"

namespace {

using NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase;
using NS_ZEQ::NS_ZEQ_GRAPH::COLORREF;
using NS_ZEQ::NS_ZEQ_GRAPH::IPlotDevice;
using NS_ZEQ::NS_ZEQ_GRAPH::kRulerBottom;
using NS_ZEQ::NS_ZEQ_GRAPH::kRulerLeft;

// The two colours differ, so a logged colour tells a highlighted draw from a normal one.
constexpr COLORREF kNormal = 0x000000FF;
constexpr COLORREF kHighlight = 0x0000FF00;

// A curve that counts its drawings and the colour of each.
class CountingCurve : public CCurveBase {
public:
  CountingCurve() : CCurveBase(kStyleLine)
  {
    SetColour(kNormal);
    SetHighlightColour(kHighlight);
  }
  void Draw(IPlotDevice& dc) override
  {
    // Logged ahead of the base class's drawing, so the call counts even when the curve has no
    // points to show.
    colours.push_back(DrawColour());
    CCurveBase::Draw(dc);
  }
  std::vector<COLORREF> colours;
};

// A panel that draws a curve at once through a recording device.
class DrawingPanel : public graphtest::CFakePanel {
public:
  // Drawing inside the call means the colour logs are complete as soon as the manager's call
  // returns.
  void DrawCurveNow(CCurveBase& curve) override { curve.Draw(device); }
  graphtest::CRecordingDevice device;
};

struct OpenedFile {
  // Declared before the statistics, which hold a pointer to it: members are destroyed in reverse
  // order, so the statistics go first.
  CDataCache cache;
  std::unique_ptr<CDataStatistics> stats;
};

class ContrastCurves : public ::testing::Test {
protected:
  // A fatal assertion here makes the test framework skip the test body, so the tests can rely on
  // both files being open and indexed.
  void SetUp() override
  {
    for (size_t i = 0; i < 2; ++i) {
      const std::string path = m_dir.Path() + "file" + std::to_string(i) + ".qdr";
      ASSERT_TRUE(testsupport::WriteGridFixture(path));
      // The path is widened character by character, which is right for ASCII paths only.
      ASSERT_TRUE(m_files[i].cache.Open(std::wstring(path.begin(), path.end())));
      m_files[i].stats = std::make_unique<CDataStatistics>(&m_files[i].cache);
      ASSERT_EQ(m_files[i].stats->Create(), 1);
    }
    m_curves.SetPanel(&m_panel);
  }
  CDataStatistics* Stats(size_t file) { return m_files[file].stats.get(); }
  CountingCurve* AddCurve(std::unique_ptr<CDataSource> source)
  {
    auto* curve = new CountingCurve;
    // The source moves into the manager, while the axes stay owned by the fixture. A negative
    // result from Add counts as a failure.
    EXPECT_GE(m_curves.Add(curve, std::move(source), m_x.get(), m_y.get()), 0);
    return curve;
  }
  CountingCurve* AddCycle(size_t file, uint32_t cycle)
  {
    return AddCurve(std::make_unique<CContrastCycleDataSource>(
        kCurveTestTime, kCurveVoltage, &m_files[file].cache, Stats(file), std::vector<uint32_t>{},
        cycle, 0, CDataSource::kNoAuxChannel));
  }
  CountingCurve* AddStep(size_t file, uint32_t step)
  {
    return AddCurve(std::make_unique<CContrastStepDataSource>(kCurveTestTime, kCurveVoltage,
                                                              &m_files[file].cache, Stats(file),
                                                              step, 0, CDataSource::kNoAuxChannel));
  }

  testsupport::TempDir m_dir{"contrast_curves"};
  OpenedFile m_files[2];
  DrawingPanel m_panel;
  CContrastCurveMgr m_curves;
  std::unique_ptr<NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis> m_x =
      graphtest::MakeAxis(kRulerBottom, 600, 0, 1);
  std::unique_ptr<NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis> m_y =
      graphtest::MakeAxis(kRulerLeft, 300, 3, 4.2);
};

TEST_F(ContrastCurves, CollectCurvesOfFileCountsOneFilesCurvesInOrder)
{
  CCurveBase* a0 = AddCycle(0, 0);
  AddCycle(1, 0);
  CCurveBase* a1 = AddCycle(0, 2);
  AddStep(1, 3);
  // Curves of the other file are added in between, so the expected pair also shows that the order
  // of adding is kept.
  std::vector<CCurveBase*> found{a0};  // emptied first
  EXPECT_EQ(m_curves.CollectCurvesOfFile(Stats(0), &found), 2);
  EXPECT_EQ(found, (std::vector<CCurveBase*>{a0, a1}));
  // The vector is optional: without one the call just counts.
  EXPECT_EQ(m_curves.CollectCurvesOfFile(Stats(1)), 2);
  // No curve was made with this statistics object, so the count is 0 and the two curves of the
  // earlier call must be gone from the vector.
  CDataStatistics unrelated(nullptr);
  EXPECT_EQ(m_curves.CollectCurvesOfFile(&unrelated, &found), 0);
  EXPECT_TRUE(found.empty());
}

TEST_F(ContrastCurves, HighlightDrawsEachChosenCurveOnceInItsHighlightColour)
{
  // Number 1 is both a cycle and a step here, so the cycle 1 case fails if the selector is
  // ignored: the third curve, step 1, must stay unchosen. Likewise step 0 must not match the curve
  // of cycle 0.
  std::vector<CountingCurve*> mine = {AddCycle(0, 0), AddCycle(0, 1), AddStep(0, 1), AddStep(0, 4)};
  CountingCurve* other = AddCycle(1, 0);
  const struct {
    const char* what;
    int selector;
    uint32_t number;
    std::vector<bool> chosen;  // of `mine`
  } cases[] = {
      {"cycle 1", CContrastCurveMgr::kByCycle, 1, {false, true, false, false}},
      {"step 4", CContrastCurveMgr::kByStep, 4, {false, false, false, true}},
      {"step 0", CContrastCurveMgr::kByStep, 0, {false, false, false, false}},
      {"unknown selector", 3, 0, {false, false, false, false}},
      {"whole file", CContrastCurveMgr::kWholeFile, 0, {true, true, true, true}},
  };
  for (const auto& c : cases) {
    for (CountingCurve* curve : mine) {
      // The cases share these curves. A highlight left from the case before would keep a chosen
      // curve from being drawn again and leave its log empty.
      curve->SetHighlighted(false);
      curve->colours.clear();
    }
    for (int call = 0; call < 2; ++call)
      m_curves.HighlightCurves(Stats(0), c.selector, c.number);
    for (size_t i = 0; i < mine.size(); ++i) {
      EXPECT_EQ(mine[i]->IsHighlighted(), c.chosen[i]) << c.what << " " << i;
      // Drawn once by the first call, not again by the second.
      const std::vector<COLORREF> expected =
          c.chosen[i] ? std::vector<COLORREF>{kHighlight} : std::vector<COLORREF>{};
      EXPECT_EQ(mine[i]->colours, expected) << c.what << " " << i;
    }
  }
  // This curve shows cycle 0 of the second file. It is checked after the whole-file case, so no
  // case may have reached across files.
  EXPECT_FALSE(other->IsHighlighted());
  EXPECT_TRUE(other->colours.empty());
}

}  // namespace
