// The rows of the DCIR list and the grid selection entries they come from, without a window:
// rows from the grid's selected record rows, the selection entries of the step pairs, rows and
// entries from the pulse pairs, the pair resistance, and deleting rows together with their
// entries.
//
// Selection entries are grid row paths: [cycle - first displayed cycle, step within the cycle,
// record designator (, record)]; the designator [0] names a step's first record, [1] its last,
// [0, k] its record k + 1. Each row keeps the path it was made from (DcirRow::selection).
//
// Stateless functions over the caller's index, reader and lists; the reader's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "program/data/step_index.h"
#include "program/dcir/dcir_records.h"
#include "program/dcir/dcir_types.h"

namespace dcir {

using SelectionList = std::vector<NS_ZEQ_LIST::FoldPath>;

// Told now and then how far a long pass is (done of total, in the pass's own units); answering
// false stops the pass, which then returns what it made so far (for the caller to drop).
using PassProgress = std::function<bool(uint64_t done, uint64_t total)>;

// The grid's displayed cycles over the test's index.
struct GridCycles {
  const StepIndex* index = nullptr;  // not owned
  int32_t firstCycle = 0;
  int32_t lastCycle = 0;
  // First step of the first displayed cycle and last step of the last; nothing without them.
  std::optional<std::pair<uint32_t, uint32_t>> StepRange() const;
  // The path of a step's record designator; nothing when the step has no cycle.
  std::optional<NS_ZEQ_LIST::FoldPath> PathOf(uint32_t step,
                                              const std::vector<int32_t>& tail) const;
};

// V in volts, I in mA: |V1 - V2| x 1000 / (|I1 - I2| / 1000) mΩ; kNoResistance when I1 = I2.
double PairResistance(double v1, double i1, double v2, double i2);

// Rows of the selected record rows (paths of 3 or 4 indices, in the list's order); entries that
// name no readable record give no row. Resistances are set on the second rows.
std::vector<DcirRow> RowsFromSelection(DcirRecordReader& reader, const GridCycles& grid,
                                       const SelectionList& selection,
                                       const PassProgress& progress = {});

// The selection entries in the order of the rows made from them when they are exactly those rows'
// entries (the grid keeps its entries sorted, which can part a step pair's two records), so that
// reading them again gives the same pairs; otherwise `sorted` as it is.
SelectionList EntriesInRowOrder(const std::vector<DcirRow>& rows, SelectionList sorted);
// The same over the rows' entries alone.
SelectionList EntriesInRowOrder(const std::vector<RowPath>& rowEntries, SelectionList sorted);

// The record designator of the n-th record (1-based, n = max(n, 1) capped at the count) of a
// step of `count` records.
std::vector<int32_t> TailOfNumber(int64_t n, uint32_t count);
// The 1-based number of the step's first record at least ms x 1000 microseconds after its first
// record (the record count when none is); nothing when the first record cannot be read.
std::optional<int64_t> NumberAtMs(DcirRecordReader& reader, const StepStatRecord& step,
                                  int32_t ms);
// The designator the choice takes in a step; nothing when an "At N ms" step cannot be read.
std::optional<std::vector<int32_t>> StepTail(DcirRecordReader& reader, const StepStatRecord& step,
                                             RecordChoice choice);

struct StepPairChoices {
  RecordChoice first;
  RecordChoice second;
  StepPairingMode mode = StepPairingMode::AllAdjacentSteps;
  std::vector<CodePair> typePairs;  // (earlier, later) step types
};
// The selection entries of the step pairs of the displayed cycles, first side first; nothing when
// they hold a single step (the selection and the rows are left as they are).
std::optional<SelectionList> StepPairSelection(DcirRecordReader& reader, const GridCycles& grid,
                                               const StepPairChoices& choices,
                                               const PassProgress& progress = {});
// The same with several choices per side (the choices' own `first` and `second` unused): for
// each step pair, the first step's paths of `side1` in order (a choice whose tail or path cannot
// be made gives none); when there are any, each of them with each of the second step's paths of
// `side2`, first side first.
std::optional<SelectionList> StepPairSelection(DcirRecordReader& reader, const GridCycles& grid,
                                               const StepPairChoices& choices,
                                               const std::vector<RecordChoice>& side1,
                                               const std::vector<RecordChoice>& side2,
                                               const PassProgress& progress = {});
// The rows of the selection entries taken two by two: a pair of entries gives its two rows (with
// the resistance on the second) only when both name a readable record; an odd last entry gives
// none.
std::vector<DcirRow> RowsFromEntryPairs(DcirRecordReader& reader, const GridCycles& grid,
                                        const SelectionList& selection,
                                        const PassProgress& progress = {});

// The rows and selection entries of the pulse pairs of the displayed steps. A pair with a side
// that could not be read is skipped.
struct PulseRows {
  std::vector<DcirRow> rows;
  SelectionList selection;
};
PulseRows RowsFromPulses(const std::vector<DcrPulseStep>& steps, const GridCycles& grid);

// The row numbers of the chosen list items: both rows of each item's pair, below the row count,
// each once, in item order.
std::vector<size_t> RowsOfItems(const std::vector<int>& items, size_t rowCount);
// Erases the rows and, for each, one selection entry equal to the row's path.
void DeleteRows(std::vector<DcirRow>& rows, SelectionList& selection,
                std::vector<size_t> rowNumbers);

}  // namespace dcir
