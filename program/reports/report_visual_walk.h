// What the visual report exports and the walk over it: a snapshot of the record grid as it stands
// when the export starts (its columns per layer, the fold flags of its rows, the view layout and
// the shared statistics and records), and the rows that snapshot leaves open, in grid order.
//
// The snapshot is taken on the window thread, which owns the grid and its fold tree
// (TakeVisualSnapshot); afterwards it belongs to the export thread, which reads the rows through a
// row reader of its own, one record at a time, so the grid may fold, unfold and rearrange
// meanwhile without changing the export. The fold flags are read through the fold layer as the
// grid keeps them: a node that a path runs past keeps the walk on itself, a node without a child
// list answers 0 (so a step of 1 or 2 records shows all its records).
//
// Ownership: the snapshot owns its copies; the statistics index and record region it shares are
// immutable. The cache of the access it was taken from must outlive it (the layout table).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "program/grid/grid_data_access.h"
#include "program/grid/row_reader.h"
#include "program/reports/pdf_page.h"
#include "toolkit/folding_list/fold_tree.h"

class CGridDataAccess;

namespace reports {

// The columns of one grid layer. `list` is the layer's column list (the ids whose texts and
// titles the row readers give, position by position); `visible` the ids the grid shows, in
// display order; `states` one entry per position of `list`, non-zero for a shown column.
struct VisualLayerColumns {
  std::vector<uint32_t> list;
  std::vector<uint32_t> visible;
  std::vector<uint8_t> states;
};
using VisualColumns = std::array<VisualLayerColumns, 3>;

// Every column of the access shown, in list order (a grid with its default layout).
VisualColumns AllColumnsOf(CGridDataAccess& access);

// The fold flags of the rows the walk reaches: of every cycle in the range, of every step of an
// unfolded cycle and of the middle-records node of every unfolded step.
class VisualFoldFlags {
public:
  VisualFoldFlags() = default;
  // Reads the flags of cycles [first, last] of the index through the layer (which builds the
  // nodes of unfolded cycles that are still pending).
  static VisualFoldFlags Take(NS_ZEQ_LIST::IFoldingLayer& layer, const StepIndex& index,
                              int32_t first, int32_t last);

  // c: the cycle's offset in the range; k: the step's offset in its cycle.
  bool CycleFolded(size_t c) const { return m_cycles[c] != 0; }
  bool StepFolded(size_t c, size_t k) const { return (Step(c, k) & kStepFolded) != 0; }
  bool MiddleFolded(size_t c, size_t k) const { return (Step(c, k) & kMiddleFolded) != 0; }

private:
  static constexpr uint8_t kStepFolded = 1;
  static constexpr uint8_t kMiddleFolded = 2;
  uint8_t Step(size_t c, size_t k) const;

  std::vector<uint8_t> m_cycles;      // per cycle of the range
  std::vector<uint64_t> m_firstStep;  // per cycle: its first entry in m_steps
  std::vector<uint8_t> m_steps;       // per step of an unfolded cycle: the bits above
};

// One row of the walk: the layer (0 cycle, 1 step, 2 record) and the cycle index, step index or
// record position of the file.
struct VisualRow {
  int layer = 0;
  uint32_t index = 0;
};

// The record rows of an unfolded step: [first, last] in order, or, with its middle records
// folded, first and (for 2 or more records) last only. Positions past the file's records are
// not read: the rows end at the last record the file holds, after at least one row.
struct VisualStepRecords {
  uint32_t first = 0;
  uint32_t last = 0;
  bool endsOnly = false;
  uint64_t Count() const;
};
VisualStepRecords StepRecordsOf(const StepStatRecord& step, bool middleFolded, uint64_t records);

// The rows a snapshot leaves open, in grid order, of the layers the grid's show mode draws (the
// cycles only, the steps only, the records only or all three): a layer the grid leaves out is
// left out of the report too.
class VisualWalk {
public:
  VisualWalk() = default;
  VisualWalk(std::shared_ptr<const StepIndex> index, int32_t first, int32_t last,
             VisualFoldFlags folds, uint64_t records, int showMode = kShowAllLayers);

  // Rows of the whole walk (the progress total of one pass).
  uint64_t RowCount() const;
  // Visits the rows in order; `visit(const VisualRow&)` answers false to end the walk, which
  // then answers false.
  template <class Visit>
  bool Walk(Visit&& visit) const;

private:
  template <class Visit>
  bool WalkStep(size_t c, size_t k, uint32_t s, Visit& visit) const;
  // Whether the rows of a layer are written.
  bool Drawn(int layer) const { return m_drawn[static_cast<size_t>(layer)]; }

  std::shared_ptr<const StepIndex> m_index;
  int32_t m_first = 0;
  int32_t m_last = -1;
  VisualFoldFlags m_folds;
  uint64_t m_records = 0;
  std::array<bool, 3> m_drawn{true, true, true};  // per layer: drawn in the show mode
};

// The snapshot of one export.
struct VisualSnapshot {
  VisualColumns columns;
  std::array<std::vector<std::wstring>, 3> titles;  // per layer, in list order
  std::shared_ptr<const GridRowSource> source;
  std::unique_ptr<CGridRowReader> reader;
  std::unique_ptr<LayoutSettings> layout;
  RowOptions options;
  VisualWalk walk;
  PdfBasicInfo info;
};

// Takes the snapshot of an access with the grid's columns; null when the access has no cache or
// statistics. Window thread (the thread that owns the access and its fold tree).
std::unique_ptr<VisualSnapshot> TakeVisualSnapshot(CGridDataAccess& access, VisualColumns columns);

// --- template definitions ---------------------------------------------------------------------

template <class Visit>
bool VisualWalk::Walk(Visit&& visit) const
{
  if (!m_index)
    return true;
  for (int32_t cycle = m_first; cycle <= m_last; ++cycle) {
    const size_t c = static_cast<size_t>(cycle - m_first);
    if (Drawn(0) && !visit(VisualRow{0, static_cast<uint32_t>(cycle)}))
      return false;
    if (m_folds.CycleFolded(c) || (!Drawn(1) && !Drawn(2)))
      continue;
    const CycleStatRecord& record = m_index->Cycles()[static_cast<size_t>(cycle)];
    for (uint32_t s = record.firstStep; s <= record.lastStep && s < m_index->Steps().size(); ++s)
      if (!WalkStep(c, s - record.firstStep, s, visit))
        return false;
  }
  return true;
}

template <class Visit>
bool VisualWalk::WalkStep(size_t c, size_t k, uint32_t s, Visit& visit) const
{
  if (Drawn(1) && !visit(VisualRow{1, s}))
    return false;
  if (m_folds.StepFolded(c, k) || !Drawn(2))
    return true;
  const VisualStepRecords rows =
      StepRecordsOf(m_index->Steps()[s], m_folds.MiddleFolded(c, k), m_records);
  if (rows.endsOnly) {
    if (!visit(VisualRow{2, rows.first}))
      return false;
    return rows.Count() < 2 || visit(VisualRow{2, rows.last});
  }
  for (uint32_t p = rows.first;; ++p) {
    if (!visit(VisualRow{2, p}))
      return false;
    if (p >= rows.last)
      return true;
  }
}

}  // namespace reports
