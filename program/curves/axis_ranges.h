// The five axis ranges of a curve window (X and Y1 to Y4) as one value with named fields, and its
// conversions to and from the flat orders in which the curve views hand ranges around.
//
// Every flat order is a list of ten doubles; each order is described once by a table of
// (axis, end) pairs, so a range crosses between orders only through RangesToOrder and
// RangesFromOrder. Plain values; safe on any thread.
#pragma once

#include <array>

struct CurveGroup;

struct AxisRange {
  double min = 0.0;
  double max = 0.0;

  bool operator==(const AxisRange&) const = default;
  // A range that can be shown: its maximum lies above its minimum.
  bool IsValid() const { return max > min; }
};

struct AxisRanges {
  static constexpr int kYAxes = 4;

  AxisRange x;
  AxisRange y[kYAxes];

  bool operator==(const AxisRanges&) const = default;

  // The panel's home ranges before any were set: every axis 0 to 1.
  static AxisRanges Unit();
};

// Axis numbers of the flat orders: 0 is X, 1 to 4 are Y1 to Y4.
inline constexpr int kAxisX = 0;

using RangeList = std::array<double, 10>;

enum class RangeOrder {
  // The history snapshot: X min, X max, Y1..Y4 min, Y1..Y4 max.
  kSnapshot,
  // The range table of the panel: (min, max) of Y1, Y2, Y3, Y4, then of X.
  kPanelTable,
  // The range dialog's members: Y1..Y4 max, X max, Y1..Y4 min, X min.
  kDialog,
  // The ruler manager's set-all-ranges: Y1..Y4 min, X min, Y1..Y4 max, X max.
  kManager,
};

RangeList RangesToOrder(const AxisRanges& ranges, RangeOrder order);
AxisRanges RangesFromOrder(const RangeList& list, RangeOrder order);

// The range of one axis (kAxisX or 1 to 4); axis numbers outside give X.
AxisRange& RangeOfAxis(AxisRanges& ranges, int axis);
const AxisRange& RangeOfAxis(const AxisRanges& ranges, int axis);

// The pair of the ruler's set-range message: maximum first.
std::array<double, 2> RulerMessagePair(const AxisRange& range);

// A curve group stores each axis as (start, end) = (min, max).
AxisRanges RangesOfCurveGroup(const CurveGroup& group);
void StoreRangesInCurveGroup(const AxisRanges& ranges, CurveGroup& group);
