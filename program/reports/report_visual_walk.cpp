/*
 * Turns the record grid's present state into a row sequence that an export can replay later.
 * TakeVisualSnapshot gathers the row reader, titles, cycle range and show mode, and
 * VisualFoldFlags::Take copies the fold state into flat arrays. VisualWalk then works from those
 * copies and the shared index without asking the grid again. RowCount and the header's Walk
 * template apply the same fold and show-mode tests and both size a step through StepRecordsOf, so
 * a change to one must be made in the other.
 */
#include "program/reports/report_visual_walk.h"

#include <algorithm>

#include "program/grid/grid_data_access.h"
#include "program/grid/grid_row_rules.h"
#include "program/reports/report_rows.h"

namespace reports {

VisualColumns AllColumnsOf(CGridDataAccess& access)
{
  VisualColumns columns;
  NS_ZEQ_LIST::ColumnLists lists;
  // On failure all three layers stay empty, not partly filled.
  if (!access.GetDefaultColumnIds(lists, kGridLayerCount))
    return columns;
  for (int layer = kCycleLayer; layer <= kRecordLayer; ++layer) {
    VisualLayerColumns& c = columns[static_cast<size_t>(layer)];
    c.list.assign(lists[layer].begin(), lists[layer].end());
    c.visible = c.list;
    c.states.assign(c.list.size(), 1);
  }
  return columns;
}

// --- Fold flags -------------------------------------------------------------------------------

VisualFoldFlags VisualFoldFlags::Take(NS_ZEQ_LIST::IFoldingLayer& layer, const StepIndex& index,
                                      int32_t first, int32_t last)
{
  VisualFoldFlags flags;
  NS_ZEQ_LIST::FoldPath path;
  for (int32_t cycle = first; cycle <= last; ++cycle) {
    // Fold paths count cycles from the start of the range, while the index counts them across the
    // file: with first = 1, cycle 1 has path {0}.
    const int32_t c = cycle - first;
    path.assign({c});
    const bool folded = layer.GetFoldedAtPath(path) != 0;
    flags.m_cycles.push_back(folded ? 1 : 0);
    // Pushed for folded cycles too, so that entries stay aligned with c. Steps of 1, 2 and 5
    // records, then one step in a second open cycle, give {0, 3}.
    flags.m_firstStep.push_back(flags.m_steps.size());
    if (folded)
      continue;
    const CycleStatRecord& record = index.Cycles()[static_cast<size_t>(cycle)];
    for (uint32_t s = record.firstStep; s <= record.lastStep && s < index.Steps().size(); ++s) {
      path.assign({c, static_cast<int32_t>(s - record.firstStep)});
      uint8_t bits = layer.GetFoldedAtPath(path) != 0 ? kStepFolded : 0;
      // The middle node is asked for only under an open step, so an entry never holds both bits.
      if (!bits) {
        path.push_back(0);
        bits = layer.GetFoldedAtPath(path) != 0 ? kMiddleFolded : 0;
      }
      flags.m_steps.push_back(bits);
    }
  }
  return flags;
}

uint8_t VisualFoldFlags::Step(size_t c, size_t k) const
{
  // Valid only for an unfolded cycle: a folded one stores no steps, and its offset points at the
  // next cycle's entries.
  return m_steps[m_firstStep[c] + k];
}

// --- The walk ---------------------------------------------------------------------------------

uint64_t VisualStepRecords::Count() const
{
  if (endsOnly)
    return last > first ? 2 : 1;
  // Widened before the addition so that a full 32-bit range cannot wrap to 0.
  return uint64_t{last} - first + 1;
}

VisualStepRecords StepRecordsOf(const StepStatRecord& step, bool middleFolded, uint64_t records)
{
  VisualStepRecords rows;
  rows.first = step.startPos;
  rows.endsOnly = middleFolded;
  if (middleFolded) {
    rows.last = step.RecordCount() >= 2 ? step.endPos : step.startPos;
    return rows;
  }
  // The rows run while a further record can be read and the step goes on.
  const uint64_t lastRead = records > 0 ? records - 1 : 0;
  // For a step at 8 to 12 in a file of 10 records, lastRead is 9 and the rows are 8 and 9. The
  // outer max keeps last from falling below first.
  rows.last = static_cast<uint32_t>(
      std::max<uint64_t>(step.startPos, std::min<uint64_t>(step.endPos, lastRead)));
  return rows;
}

VisualWalk::VisualWalk(std::shared_ptr<const StepIndex> index, int32_t first, int32_t last,
                       VisualFoldFlags folds, uint64_t records, int showMode)
    : m_index(std::move(index)), m_first(first), m_last(last), m_folds(std::move(folds)),
      m_records(records)
{
  for (int layer = kCycleLayer; layer <= kRecordLayer; ++layer)
    m_drawn[static_cast<size_t>(layer)] = gridview::IsRowDrawn(showMode, layer);
}

uint64_t VisualWalk::RowCount() const
{
  if (!m_index)
    return 0;
  uint64_t rows = 0;
  for (int32_t cycle = m_first; cycle <= m_last; ++cycle) {
    const size_t c = static_cast<size_t>(cycle - m_first);
    rows += Drawn(0);
    // The fold test must come first, since the step flags read below exist only for open cycles.
    if (m_folds.CycleFolded(c) || (!Drawn(1) && !Drawn(2)))
      continue;
    const CycleStatRecord& record = m_index->Cycles()[static_cast<size_t>(cycle)];
    for (uint32_t s = record.firstStep; s <= record.lastStep && s < m_index->Steps().size(); ++s) {
      const size_t k = s - record.firstStep;
      rows += Drawn(1);
      if (!m_folds.StepFolded(c, k) && Drawn(2))
        rows += StepRecordsOf(m_index->Steps()[s], m_folds.MiddleFolded(c, k), m_records).Count();
    }
  }
  return rows;
}

// --- The snapshot -----------------------------------------------------------------------------

std::unique_ptr<VisualSnapshot> TakeVisualSnapshot(CGridDataAccess& access, VisualColumns columns)
{
  auto snapshot = std::make_unique<VisualSnapshot>();
  if (!MakeRowReading(access, snapshot->source, snapshot->reader, snapshot->layout,
                      snapshot->options))
    return nullptr;
  snapshot->columns = std::move(columns);
  for (int layer = kCycleLayer; layer <= kRecordLayer; ++layer)
    snapshot->titles[static_cast<size_t>(layer)] = access.GetLayerTitles(layer);
  const GridRowSource& source = *snapshot->source;
  const int32_t cycles = static_cast<int32_t>(source.index->Cycles().size());
  const int32_t first = access.FirstCycle();
  // Take indexes Cycles() unchecked, so the range must end inside it; without cycles, last is at
  // most -1.
  const int32_t last = std::min(access.LastCycle(), cycles - 1);
  snapshot->walk = VisualWalk(
      source.index, first, last, VisualFoldFlags::Take(access, *source.index, first, last),
      source.records ? source.records->RecordCount() : 0, access.Context().showMode);
  snapshot->info = BasicInfoOf(access);
  return snapshot;
}

}  // namespace reports
