// The ruler manager of the curve windows: the toolkit's manager with one operation more, which
// sets all five axis ranges at once and makes them the plot panel's home ranges.
//
// Ownership: the rulers, the curve manager and the home-range target (the plot panel) are not
// owned and must outlive the manager or be unset first. User-interface thread only.
#pragma once

#include "program/curves/axis_ranges.h"
#include "toolkit/graph/ruler_manager.h"

// What receives the home ranges: the plot panel, which forgets its zoom history with them.
class IHomeRanges {
public:
  virtual ~IHomeRanges() = default;
  virtual void SetHomeRanges(const AxisRanges& ranges) = 0;
};

class CRulerManagerEx : public NS_ZEQ::NS_ZEQ_GRAPH::CRulerManager {
public:
  // Sets the ranges: with curves, the toolkit's fit keeps every given range that is valid and fits
  // the others to the data (all zero: every ruler fits its curves); without curves the valid given
  // ranges are set as they are. The ranges the rulers then show go to the home target, and are
  // returned. Then the Y rulers take their sides (ApplyYRulerSides).
  virtual AxisRanges ApplyRanges(const AxisRanges& ranges);

  // The sides of the four Y rulers from which of them are shown: Y1's axis line runs along its
  // right edge (kRulerLeft), and so does Y2's unless Y1 is shown too (then along its left edge,
  // kRulerRight); Y4's runs along its left edge, and so does Y3's unless Y4 is shown too. A
  // manager with fewer than four Y rulers leaves them as they are.
  void ApplyYRulerSides();

  // The ranges the rulers show now (axes without a ruler read 0 to 0).
  AxisRanges CurrentRanges() const;

  void SetHomeTarget(IHomeRanges* target) { m_home = target; }

private:
  IHomeRanges* m_home = nullptr;
};
