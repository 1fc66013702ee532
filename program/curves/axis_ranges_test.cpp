/*
 * Checks the four flat orders in both directions against written-out lists, then the ruler pair,
 * the curve group round trip and the axis numbers. Sample gives each end its own value, so that a
 * swapped position shows up as a wrong number.
 */
#include "program/curves/axis_ranges.h"

#include <gtest/gtest.h>

#include "program/settings/curve_group.h"

namespace {

// X 1..2, Y1 11..12, Y2 21..22, Y3 31..32, Y4 41..42.
AxisRanges Sample()
{
  AxisRanges r;
  r.x = {1, 2};
  // For i = 2 this gives 31 and 32, the ends of Y3.
  for (int i = 0; i < AxisRanges::kYAxes; ++i)
    r.y[i] = {10.0 * (i + 1) + 1, 10.0 * (i + 1) + 2};
  return r;
}

TEST(AxisRanges, EachFlatOrderPlacesTheEndsWhereItsReadersExpect)
{
  struct Case {
    RangeOrder order;
    RangeList list;
  } cases[] = {
      {RangeOrder::kSnapshot, {1, 2, 11, 21, 31, 41, 12, 22, 32, 42}},
      {RangeOrder::kPanelTable, {11, 12, 21, 22, 31, 32, 41, 42, 1, 2}},
      {RangeOrder::kDialog, {12, 22, 32, 42, 2, 11, 21, 31, 41, 1}},
      {RangeOrder::kManager, {11, 21, 31, 41, 1, 12, 22, 32, 42, 2}},
  };
  const AxisRanges r = Sample();
  for (const Case& c : cases) {
    EXPECT_EQ(RangesToOrder(r, c.order), c.list) << static_cast<int>(c.order);
    EXPECT_EQ(RangesFromOrder(c.list, c.order), r) << static_cast<int>(c.order);
  }
}

TEST(AxisRanges, RulerPairCurveGroupAndAxisNumbers)
{
  const AxisRanges r = Sample();
  EXPECT_EQ(RulerMessagePair(r.y[1]), (std::array<double, 2>{22, 21}));
  CurveGroup group;
  StoreRangesInCurveGroup(r, group);
  EXPECT_EQ(group.xRange.start, 1);
  EXPECT_EQ(group.yRanges[3].end, 42);
  EXPECT_EQ(RangesOfCurveGroup(group), r);
  EXPECT_EQ(RangeOfAxis(r, kAxisX), r.x);
  EXPECT_EQ(RangeOfAxis(r, 4), r.y[3]);
  // Axis 9 lies outside 1 to 4 and falls back to X.
  EXPECT_EQ(RangeOfAxis(r, 9), r.x);
  // Equal ends are not valid, since the maximum must lie strictly above.
  EXPECT_FALSE((AxisRange{2, 2}.IsValid()));
  EXPECT_EQ(AxisRanges::Unit().y[2], (AxisRange{0, 1}));
}

}  // namespace
