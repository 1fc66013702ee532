/*
 * Keeps a list of views and a position in it. Undo and Redo move the position and leave the list
 * as it is; Push cuts the list after the position before appending. Targets point into the list,
 * so they hold only until the next Push, Reset or SetHome.
 */
#include "program/curves/zoom_history.h"

#include <algorithm>

void CZoomHistory::SetHome(const AxisRanges& ranges)
{
  m_home = ranges;
  Reset();
}

void CZoomHistory::Reset()
{
  m_entries.clear();
  m_pos = kAtHome;
}

void CZoomHistory::Push(const AxisRanges& ranges, std::vector<CurvePointSet> points, bool complete)
{
  while (m_entries.size() >= kMaxEntries) {
    m_entries.erase(m_entries.begin());
    // With nine entries and position 8, the position becomes 7 here and the append below brings it
    // back to 8.
    m_pos = std::min(m_pos, static_cast<int>(m_entries.size()) - 1);
  }
  const bool inside = m_pos >= 0 && m_pos + 1 < static_cast<int>(m_entries.size());
  // A new view after undo drops the views that redo would have reached (also when undo went back
  // to the home ranges).
  const size_t keep = m_pos < 0 ? 0 : static_cast<size_t>(m_pos) + 1;
  if (keep < m_entries.size())
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(keep), m_entries.end());
  ++m_pos;
  m_entries.push_back({ranges, std::move(points)});
  if (!complete && !inside)
    --m_pos;
}

bool CZoomHistory::Undo(ZoomTarget& target)
{
  if (m_pos == 0) {
    m_pos = kAtHome;
    target = {nullptr, m_home};
    return true;
  }
  if (m_pos < 1)
    return false;
  --m_pos;
  target = {&m_entries[static_cast<size_t>(m_pos)], m_entries[static_cast<size_t>(m_pos)].ranges};
  return true;
}

bool CZoomHistory::CanRedo() const
{
  // Before the home ranges are set, -2 + 1 < 0 would hold even for an empty list, hence the
  // separate test.
  return m_pos != kNoHome && m_pos + 1 < static_cast<int>(m_entries.size());
}

bool CZoomHistory::Redo(ZoomTarget& target)
{
  if (!CanRedo())
    return false;
  ++m_pos;
  target = {&m_entries[static_cast<size_t>(m_pos)], m_entries[static_cast<size_t>(m_pos)].ranges};
  return true;
}
