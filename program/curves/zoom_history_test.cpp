/*
 * Checks the zoom history by pushing distinguishable views and comparing the position, the entry
 * count and the returned targets. View and Set turn one number into ranges and a point set, so an
 * expected entry can be told by its number. Home is View(-1), which no pushed view equals.
 */
#include "program/curves/zoom_history.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint;

AxisRanges View(double x)
{
  AxisRanges r = AxisRanges::Unit();
  r.x = {x, x + 1};
  return r;
}

CurvePointSet Set(double x)
{
  return std::make_shared<const std::vector<stRealPoint>>(std::vector<stRealPoint>{{x, 1.0f}});
}

CZoomHistory AtHome()
{
  CZoomHistory h;
  h.SetHome(View(-1));
  return h;
}

TEST(ZoomHistory, UndoAndRedoWalkBetweenHomeAndEntries)
{
  CZoomHistory none;
  EXPECT_EQ(none.GetPos(), CZoomHistory::kNoHome);
  EXPECT_FALSE(none.CanUndo());
  EXPECT_FALSE(none.CanRedo());

  CZoomHistory h = AtHome();
  h.Push(View(0), {Set(0)}, true);
  EXPECT_EQ(h.GetPos(), 0);
  ZoomTarget t;
  ASSERT_TRUE(h.Undo(t));
  EXPECT_EQ(t.entry, nullptr);
  EXPECT_EQ(t.ranges, View(-1));
  EXPECT_EQ(h.GetPos(), CZoomHistory::kAtHome);
  // At home a further undo is refused and the position stays, so it can't slip down to kNoHome.
  EXPECT_FALSE(h.Undo(t));
  EXPECT_EQ(h.GetPos(), CZoomHistory::kAtHome);
  ASSERT_TRUE(h.Redo(t));
  EXPECT_EQ(h.GetPos(), 0);
  ASSERT_NE(t.entry, nullptr);
  EXPECT_EQ(t.ranges, View(0));
  EXPECT_FALSE(h.CanRedo());
  EXPECT_FALSE(h.Redo(t));
  EXPECT_EQ(h.GetPos(), 0);
}

TEST(ZoomHistory, TenZoomsKeepTheLastNine)
{
  CZoomHistory h = AtHome();
  for (int i = 0; i < 10; ++i)
    h.Push(View(i), {Set(i)}, true);
  EXPECT_EQ(h.GetCount(), 9u);
  EXPECT_EQ(h.GetPos(), 8);
  // The tenth push dropped View(0), so the views left are 1 to 9.
  EXPECT_EQ(h.GetEntry(0).ranges, View(1));
  ZoomTarget t;
  for (int i = 0; i < 8; ++i)
    ASSERT_TRUE(h.Undo(t));
  EXPECT_EQ(t.ranges, View(1));
  // Eight undos lead from position 8 to 0; the ninth leaves the entries for home.
  ASSERT_TRUE(h.Undo(t));
  EXPECT_EQ(t.entry, nullptr);
  EXPECT_EQ(h.GetPos(), CZoomHistory::kAtHome);
}

TEST(ZoomHistory, AZoomAfterUndoDropsTheRedoEntries)
{
  for (int undos : {1, 2, 3}) {
    CZoomHistory h = AtHome();
    for (int i = 0; i < 3; ++i)
      h.Push(View(i), {Set(i)}, true);
    ZoomTarget t;
    for (int i = 0; i < undos; ++i)
      h.Undo(t);
    h.Push(View(9), {Set(9)}, true);
    // With two undos the position is 0: one entry stays, and the new one makes two and stands at
    // position 1.
    EXPECT_EQ(h.GetCount(), static_cast<size_t>(3 - undos + 1)) << undos;
    EXPECT_EQ(h.GetPos(), 3 - undos) << undos;
    EXPECT_EQ(h.GetEntry(h.GetCount() - 1).ranges, View(9));
    EXPECT_FALSE(h.CanRedo());
  }
}

TEST(ZoomHistory, EntriesShareThePointSetsTheyWereGiven)
{
  CZoomHistory h = AtHome();
  CurvePointSet s = Set(5);
  h.Push(View(0), {s, s}, true);
  h.Push(View(1), {s}, true);
  // The four owners are s itself, two places in the first entry and one in the second.
  EXPECT_EQ(s.use_count(), 4);
  EXPECT_EQ(h.GetEntry(0).points[1].get(), s.get());
  h.Reset();
  EXPECT_EQ(s.use_count(), 1);
  EXPECT_EQ(h.GetPos(), CZoomHistory::kAtHome);
}

TEST(ZoomHistory, AnIncompleteEntryLeavesThePositionBeforeIt)
{
  CZoomHistory h = AtHome();
  h.Push(View(0), {Set(0)}, true);
  // The position goes to 1 and back to 0, as no entry lay beyond it before the push.
  h.Push(View(1), {}, false);
  EXPECT_EQ(h.GetCount(), 2u);
  EXPECT_EQ(h.GetPos(), 0);
  EXPECT_TRUE(h.CanRedo());
  // The next view replaces it.
  h.Push(View(2), {Set(2)}, true);
  EXPECT_EQ(h.GetCount(), 2u);
  EXPECT_EQ(h.GetEntry(1).ranges, View(2));
  EXPECT_EQ(h.GetPos(), 1);
}

}  // namespace
