/*
 * Converts five named axis ranges to and from flat lists of ten doubles. One constant table per
 * order says which axis and which end each list position holds. TableOf picks the table and both
 * directions walk it, so a list written in one order and read back in the same order restores the
 * ranges. The ruler pair and the curve group's fields are converted directly, without a table.
 */
#include "program/curves/axis_ranges.h"

#include "program/settings/curve_group.h"

namespace {

// An entry's index in its table is the position in the flat list: entry 5 of kPanelTable is {3,
// true}, so list[5] holds the maximum of Y3.
struct Slot {
  int axis;  // kAxisX or 1 to 4
  bool max;
};
using OrderTable = std::array<Slot, 10>;

// A table must name each of the ten (axis, end) pairs once. A pair named twice would push another
// out, and RangesFromOrder would leave that end at 0.0.
constexpr OrderTable kSnapshot = {{{0, false},
                                   {0, true},
                                   {1, false},
                                   {2, false},
                                   {3, false},
                                   {4, false},
                                   {1, true},
                                   {2, true},
                                   {3, true},
                                   {4, true}}};
constexpr OrderTable kPanelTable = {{{1, false},
                                     {1, true},
                                     {2, false},
                                     {2, true},
                                     {3, false},
                                     {3, true},
                                     {4, false},
                                     {4, true},
                                     {0, false},
                                     {0, true}}};
constexpr OrderTable kDialog = {{{1, true},
                                 {2, true},
                                 {3, true},
                                 {4, true},
                                 {0, true},
                                 {1, false},
                                 {2, false},
                                 {3, false},
                                 {4, false},
                                 {0, false}}};
constexpr OrderTable kManager = {{{1, false},
                                  {2, false},
                                  {3, false},
                                  {4, false},
                                  {0, false},
                                  {1, true},
                                  {2, true},
                                  {3, true},
                                  {4, true},
                                  {0, true}}};

const OrderTable& TableOf(RangeOrder order)
{
  switch (order) {
    case RangeOrder::kPanelTable: return kPanelTable;
    case RangeOrder::kDialog: return kDialog;
    case RangeOrder::kManager: return kManager;
    // Leaves the switch for the return below, which also serves a value outside the enumeration.
    case RangeOrder::kSnapshot: break;
  }
  return kSnapshot;
}

}  // namespace

AxisRanges AxisRanges::Unit()
{
  AxisRanges r;
  // Set explicitly because a default range is 0 to 0, which IsValid rejects.
  r.x = {0.0, 1.0};
  for (AxisRange& y : r.y)
    y = {0.0, 1.0};
  return r;
}

AxisRange& RangeOfAxis(AxisRanges& ranges, int axis)
{
  // Y axes count from 1 but the array from 0, so axis 4 is y[3]. Falling back to X keeps the index
  // in bounds, but a write through the result for axis 9 changes X.
  return axis >= 1 && axis <= AxisRanges::kYAxes ? ranges.y[axis - 1] : ranges.x;
}

const AxisRange& RangeOfAxis(const AxisRanges& ranges, int axis)
{
  return axis >= 1 && axis <= AxisRanges::kYAxes ? ranges.y[axis - 1] : ranges.x;
}

RangeList RangesToOrder(const AxisRanges& ranges, RangeOrder order)
{
  RangeList list{};
  const OrderTable& table = TableOf(order);
  for (size_t i = 0; i < table.size(); ++i) {
    const AxisRange& r = RangeOfAxis(ranges, table[i].axis);
    list[i] = table[i].max ? r.max : r.min;
  }
  return list;
}

AxisRanges RangesFromOrder(const RangeList& list, RangeOrder order)
{
  AxisRanges ranges;
  const OrderTable& table = TableOf(order);
  for (size_t i = 0; i < table.size(); ++i) {
    // A reference, so the assignment below lands in the chosen end of ranges itself.
    AxisRange& r = RangeOfAxis(ranges, table[i].axis);
    (table[i].max ? r.max : r.min) = list[i];
  }
  return ranges;
}

std::array<double, 2> RulerMessagePair(const AxisRange& range)
{
  // A range of 21 to 22 becomes {22, 21}.
  return {range.max, range.min};
}

AxisRanges RangesOfCurveGroup(const CurveGroup& group)
{
  AxisRanges r;
  // The ends are copied unchecked: a start above its end gives a range that IsValid rejects.
  r.x = {group.xRange.start, group.xRange.end};
  for (int i = 0; i < AxisRanges::kYAxes; ++i)
    r.y[i] = {group.yRanges[i].start, group.yRanges[i].end};
  return r;
}

void StoreRangesInCurveGroup(const AxisRanges& ranges, CurveGroup& group)
{
  group.xRange = {ranges.x.min, ranges.x.max};
  for (int i = 0; i < AxisRanges::kYAxes; ++i)
    group.yRanges[i] = {ranges.y[i].min, ranges.y[i].max};
}
