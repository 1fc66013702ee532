// The zoom history of a plot panel: the home ranges, up to nine earlier views (each its five axis
// ranges and the point set every curve displayed then) and the position in them.
//
// Positions: kNoHome until the home ranges are set once (undo and redo stay off), kAtHome at the
// home ranges, 0 to 8 at that entry. An entry keeps the curves' point sets by sharing them (they
// never change once made), so the history costs no more memory than the distinct sets.
//
// Plain value; the panel owns it and uses it on the user-interface thread only.
#pragma once

#include <cstddef>
#include <vector>

#include "program/curves/axis_ranges.h"
#include "toolkit/graph/curve_base.h"

using CurvePointSet = NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase::PointSet;

struct ZoomEntry {
  AxisRanges ranges;
  // One set per curve, in the panel's curve order; may be shorter than the curve list.
  std::vector<CurvePointSet> points;
};

// Where undo or redo leads: an entry, or the home ranges (points then come from each curve's home
// set).
struct ZoomTarget {
  const ZoomEntry* entry = nullptr;  // null: the home ranges
  AxisRanges ranges;
};

class CZoomHistory {
public:
  static constexpr int kNoHome = -2;
  static constexpr int kAtHome = -1;
  static constexpr size_t kMaxEntries = 9;

  // Makes `ranges` the home ranges, forgets every entry and stands at home.
  void SetHome(const AxisRanges& ranges);
  // Forgets every entry and stands at home (the home ranges stay).
  void Reset();
  // Records a new view. Entries past the position (the ones redo would reach) are dropped, the
  // oldest goes when nine are kept, and the position moves to the new entry. `complete` is false
  // when a curve was still building its window, so its set may be older than the view: the entry
  // is kept but the position stays before it, unless the position was inside the history.
  void Push(const AxisRanges& ranges, std::vector<CurvePointSet> points, bool complete);
  // The view one step back or forward, with the position moved; none when there is none.
  bool Undo(ZoomTarget& target);
  bool Redo(ZoomTarget& target);

  bool CanUndo() const { return m_pos >= 0; }
  bool CanRedo() const;
  int GetPos() const { return m_pos; }
  size_t GetCount() const { return m_entries.size(); }
  const ZoomEntry& GetEntry(size_t i) const { return m_entries[i]; }
  const AxisRanges& GetHome() const { return m_home; }

private:
  AxisRanges m_home = AxisRanges::Unit();
  std::vector<ZoomEntry> m_entries;
  int m_pos = kNoHome;
};
