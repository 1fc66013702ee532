/*
 * Turns chosen pairs of records into rows, with a resistance on the second row of a pair, and
 * keeps the list of selection paths that goes with them. A path holds a cycle offset, a step
 * offset and a tail of one or two numbers that names the record; PathOf builds it, StepOfPath and
 * RecordOfPath resolve it. Rows come either from paths, such as those StepPairSelection makes,
 * read back through the reader, or from pulse results that already carry their values. The
 * reader's position is shared state, so a lookup seeks to its step before it reads.
 */
#include "program/dcir/dcir_rows.h"

#include <algorithm>
#include <cmath>

namespace dcir {

using NS_ZEQ_LIST::FoldPath;

namespace {

// Third element of a path. Alone, 0 names a step's first record and 1 its last; 0 followed by a
// fourth element k names the record k + 1 places after the first.
constexpr int32_t kFirstDesignator = 0;
constexpr int32_t kLastDesignator = 1;
// A long pass tells its progress once every so many steps or entries.
constexpr uint64_t kProgressEvery = 4096;

// Whether a pass at `done` of `total` goes on: asks the progress once every kProgressEvery.
bool GoesOn(const PassProgress& progress, uint64_t done, uint64_t total)
{
  // Since 0 is a multiple of kProgressEvery, the progress is also asked before the first item and
  // can stop a pass that has done nothing yet.
  return !progress || done % kProgressEvery != 0 || progress(done, total);
}

const StepStatRecord* StepAt(const StepIndex& index, uint32_t step)
{
  return step < index.Steps().size() ? &index.Steps()[step] : nullptr;
}

// The step a selection entry names; nothing for a path outside the displayed cycles.
const StepStatRecord* StepOfPath(const GridCycles& grid, const FoldPath& path)
{
  // The offsets are cast to unsigned or added to unsigned numbers below, so negative ones must be
  // turned away here.
  if (path[0] < 0 || path[1] < 0)
    return nullptr;
  const CycleStatRecord* cycle = grid.index->GetCycle(static_cast<unsigned>(grid.firstCycle + path[0]));
  if (!cycle)
    return nullptr;
  // The step offset counts from the cycle's own first step, and the check against lastStep keeps a
  // large offset from reaching into the next cycle.
  const uint32_t step = cycle->firstStep + static_cast<uint32_t>(path[1]);
  return step <= cycle->lastStep ? StepAt(*grid.index, step) : nullptr;
}

// Reads the record a path names: the last record directly, the others by walking from the first.
std::optional<DcirRecordValues> RecordOfPath(DcirRecordReader& reader, const StepStatRecord& step,
                                             const FoldPath& path)
{
  if (path.size() == 3 && path[2] != kFirstDesignator) {
    if (!reader.Seek(step.endPos))
      return std::nullopt;
    return reader.Read();
  }
  // The fourth element counts from the record after the first, so 0 takes one move and 2 takes
  // three. Widening before the + 1 keeps the largest int32 value from overflowing. A three-element
  // path that gets here wants the first record and takes no move.
  const int64_t moves = path.size() == 4 ? int64_t{path[3]} + 1 : 0;
  if (moves < 0 || !reader.Seek(step.startPos))
    return std::nullopt;
  for (int64_t k = 0; k < moves; ++k)
    if (!reader.MoveNext())
      return std::nullopt;
  return reader.Read();
}

// `made` is the number of rows already built: an even count starts a pair, an odd one completes
// it.
DcirRow RowOf(const DcirRecordValues& v, const StepStatRecord& step, size_t made)
{
  DcirRow row;
  row.isSecond = made % 2 == 1;
  row.current = v.current;
  row.voltage = v.voltage;
  row.position = v.index;
  row.recordId = v.word;
  row.testTimeUs = v.timeUs;
  row.stepIndex = static_cast<int32_t>(step.index);
  row.stepType = step.type;
  return row;
}

// Needs the two rows of a pair to be neighbours, first row before second; first rows keep their
// default resistance.
void SetResistances(std::vector<DcirRow>& rows)
{
  for (size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].isSecond)
      rows[i].resistance = PairResistance(rows[i - 1].voltage, rows[i - 1].current,
                                          rows[i].voltage, rows[i].current);
  }
}

// Gives the path tail for an absolute record position, the inverse of RecordOfPath. With records
// 100 to 109, 100 gives {0}, 109 gives {1} and 103 gives {0, 2}, which is reached again by three
// moves from 100. In a step of one record the first test wins, so the tail is {0}.
std::vector<int32_t> TailOfRecord(const DcrPulseStep& step, int32_t record)
{
  if (record == step.FirstRecord)
    return {kFirstDesignator};
  if (record == step.LastRecord)
    return {kLastDesignator};
  return {kFirstDesignator, record - step.FirstRecord - 1};
}

// The step that holds record `record` of a pair of pulse step `pulse`: the pulse step itself, or,
// for a record picked past its end (a side at N ms whose section ends on the step's last record
// takes the record after it), the later step the record lies in.
struct RecordStep {
  DcrPulseStep bounds;  // index, first and last record
  uint8_t type = kPulseStepType;
};
RecordStep StepOfRecord(const DcrPulseStep& pulse, int32_t record, const StepIndex& index)
{
  RecordStep owner;
  owner.bounds.StepIndex = pulse.StepIndex;
  owner.bounds.FirstRecord = pulse.FirstRecord;
  owner.bounds.LastRecord = pulse.LastRecord;
  // This also sends negative positions back with the pulse step, before the signed and unsigned
  // comparisons of the search.
  if (record <= pulse.LastRecord || record < 0)
    return owner;
  const StepList& steps = index.Steps();
  for (size_t k = static_cast<size_t>(pulse.StepIndex) + 1; k < steps.size(); ++k) {
    const StepStatRecord& s = steps[k];
    // Steps are taken to lie in rising record order, so once one starts past the record no later
    // one can hold it, and the pulse step stays the owner.
    if (static_cast<int64_t>(s.startPos) > record)
      break;
    if (static_cast<int64_t>(s.endPos) >= record) {
      owner.bounds.StepIndex = static_cast<int32_t>(k);
      owner.bounds.FirstRecord = static_cast<int32_t>(s.startPos);
      owner.bounds.LastRecord = static_cast<int32_t>(s.endPos);
      owner.type = s.type;
      break;
    }
  }
  return owner;
}

DcirRow PulseRow(const RecordStep& step, int32_t word, int32_t index, int64_t time, double v,
                 double i, FoldPath path)
{
  DcirRow row;
  row.recordId = word;
  row.position = index;
  row.testTimeUs = time;
  row.voltage = v;
  row.current = i;
  row.stepIndex = step.bounds.StepIndex;
  row.stepType = step.type;
  row.selection = RowPath(path);
  return row;
}

// The order of the types counts: a chosen pair {a, b} does not match a step of type b followed by
// one of type a. Outside StepTypePairs mode any two types pass.
bool TypesChosen(const StepPairChoices& c, uint8_t a, uint8_t b)
{
  return c.mode != StepPairingMode::StepTypePairs ||
         std::find(c.typePairs.begin(), c.typePairs.end(), CodePair{a, b}) != c.typePairs.end();
}

}  // namespace

namespace {

// The paths of a step's choices in order; an "At N ms" choice whose step cannot be read, or a
// step without a cycle, gives none.
std::vector<FoldPath> SidePaths(DcirRecordReader& reader, const GridCycles& grid, uint32_t step,
                                const StepStatRecord& record, const std::vector<RecordChoice>& side)
{
  std::vector<FoldPath> paths;
  for (const RecordChoice& choice : side) {
    const auto tail = StepTail(reader, record, choice);
    auto path = tail ? grid.PathOf(step, *tail) : std::nullopt;
    if (path)
      paths.push_back(std::move(*path));
  }
  return paths;
}

}  // namespace

// Both ends are inclusive: the first step of the first cycle and the last step of the last one.
// There is no range without an index or when either cycle is not found.
std::optional<std::pair<uint32_t, uint32_t>> GridCycles::StepRange() const
{
  if (!index)
    return std::nullopt;
  const CycleStatRecord* first = index->GetCycle(static_cast<unsigned>(firstCycle));
  const CycleStatRecord* last = index->GetCycle(static_cast<unsigned>(lastCycle));
  if (!first || !last)
    return std::nullopt;
  return std::make_pair(first->firstStep, last->lastStep);
}

std::optional<FoldPath> GridCycles::PathOf(uint32_t step, const std::vector<int32_t>& tail) const
{
  const unsigned cycle = index ? index->FindCycleOfStep(step) : StepIndex::kNone;
  const CycleStatRecord* record = index ? index->GetCycle(cycle) : nullptr;
  if (!record)
    return std::nullopt;
  // The cycle is stored relative to firstCycle, so a path has meaning only together with the grid
  // it was made for. StepOfPath adds the same two bases back.
  FoldPath path{static_cast<int32_t>(cycle) - firstCycle,
                static_cast<int32_t>(step - record->firstStep)};
  path.insert(path.end(), tail.begin(), tail.end());
  return path;
}

// The result does not depend on the order or sign of the readings. For voltages 3.70 and 3.65 and
// currents 0 and 1000 it is 0.05 * 1000 / (1000 / 1000) = 50. Equal currents would divide by zero,
// so they give kNoResistance.
double PairResistance(double v1, double i1, double v2, double i2)
{
  const double dI = std::fabs(i1 - i2);
  if (dI == 0)
    return kNoResistance;
  return std::fabs(v1 - v2) * 1000.0 / (dI / 1000.0);
}

// Entries that cannot be resolved or read are skipped, and first and second are dealt out by the
// rows actually made, not by the place in the selection. When the progress stops the pass, the
// rows made so far are still returned with their resistances.
std::vector<DcirRow> RowsFromSelection(DcirRecordReader& reader, const GridCycles& grid,
                                       const SelectionList& selection,
                                       const PassProgress& progress)
{
  std::vector<DcirRow> rows;
  if (!grid.index)
    return rows;
  for (size_t k = 0; k < selection.size(); ++k) {
    if (!GoesOn(progress, k, selection.size()))
      break;
    const FoldPath& path = selection[k];
    if (path.size() != 3 && path.size() != 4)
      continue;
    const StepStatRecord* step = StepOfPath(grid, path);
    if (!step)
      continue;
    const std::optional<DcirRecordValues> record = RecordOfPath(reader, *step, path);
    if (!record)
      continue;
    rows.push_back(RowOf(*record, *step, rows.size()));
    rows.back().selection = RowPath(path);
  }
  SetResistances(rows);
  return rows;
}

SelectionList EntriesInRowOrder(const std::vector<DcirRow>& rows, SelectionList sorted)
{
  std::vector<RowPath> entries;
  entries.reserve(rows.size());
  for (const DcirRow& row : rows)
    entries.push_back(row.selection);
  return EntriesInRowOrder(entries, std::move(sorted));
}

// Returns the entries in row order only if they are the same as those in `sorted`, repeats
// included; otherwise `sorted` comes back unchanged. Both sides are compared as sorted copies, so
// the order of neither affects the test.
SelectionList EntriesInRowOrder(const std::vector<RowPath>& rowEntries, SelectionList sorted)
{
  if (rowEntries.size() != sorted.size())
    return sorted;
  SelectionList own;
  own.reserve(rowEntries.size());
  for (const RowPath& entry : rowEntries)
    own.push_back(entry.Path());
  SelectionList ownSorted = own;
  std::sort(ownSorted.begin(), ownSorted.end());
  SelectionList given = sorted;
  std::sort(given.begin(), given.end());
  return ownSorted == given ? own : sorted;
}

// Takes a 1-based record number and clamps it to the step. With 10 records, 1 gives {0}, 4 gives
// {0, 2}, and 10 or 99 gives {1}. A count of 0 or 1 ends in {0}.
std::vector<int32_t> TailOfNumber(int64_t n, uint32_t count)
{
  n = std::min<int64_t>(std::max<int64_t>(n, 1), count);
  if (n <= 1)
    return {kFirstDesignator};
  if (n == count)
    return {kLastDesignator};
  // Number 2 is the record right after the first and has offset 0, hence the 2 taken off.
  return {kFirstDesignator, static_cast<int32_t>(n - 2)};
}

// Walks from the step's first record and returns the 1-based number of the first one at least `ms`
// after it. With records at 0, 40 and 100 ms, 50 gives 3. If the time is not reached within the
// step, or reading stops part way, the answer is the step's record count; only a failure on the
// first record gives nothing.
std::optional<int64_t> NumberAtMs(DcirRecordReader& reader, const StepStatRecord& step, int32_t ms)
{
  if (!reader.Seek(step.startPos))
    return std::nullopt;
  const auto first = reader.Read();
  if (!first)
    return std::nullopt;
  // Both sides are compared as unsigned, so a negative `ms` becomes a huge wait that runs on to
  // the last record, and a time before the step's first one counts as reached.
  const uint64_t wanted = static_cast<uint64_t>(int64_t{ms} * kUsPerMs);
  int64_t n = 1;
  for (auto here = first; here && here->index <= static_cast<int64_t>(step.endPos); ++n) {
    if (static_cast<uint64_t>(here->timeUs - first->timeUs) >= wanted)
      return n;
    if (!reader.MoveNext())
      break;
    here = reader.Read();
  }
  return int64_t{step.RecordCount()};
}

std::optional<std::vector<int32_t>> StepTail(DcirRecordReader& reader, const StepStatRecord& step,
                                             RecordChoice choice)
{
  switch (choice.kind) {
    case DcrRecordKind::Nth: return TailOfNumber(choice.n, step.RecordCount());
    case DcrRecordKind::AtMs: {
      const std::optional<int64_t> n = NumberAtMs(reader, step, choice.n);
      if (!n)
        return std::nullopt;
      return TailOfNumber(*n, step.RecordCount());
    }
    case DcrRecordKind::Last:
      // A step with a single record uses the first designator, so that record has the same tail
      // whichever way it was chosen.
      return std::vector<int32_t>{step.RecordCount() > 1 ? kLastDesignator : kFirstDesignator};
    default: return std::vector<int32_t>{kFirstDesignator};
  }
}

std::optional<SelectionList> StepPairSelection(DcirRecordReader& reader, const GridCycles& grid,
                                               const StepPairChoices& choices,
                                               const PassProgress& progress)
{
  return StepPairSelection(reader, grid, choices, {choices.first}, {choices.second}, progress);
}

std::optional<SelectionList> StepPairSelection(DcirRecordReader& reader, const GridCycles& grid,
                                               const StepPairChoices& choices,
                                               const std::vector<RecordChoice>& side1,
                                               const std::vector<RecordChoice>& side2,
                                               const PassProgress& progress)
{
  const auto range = grid.StepRange();
  // A pair needs two neighbouring steps, so a range of one step gives nothing, unlike an empty
  // list, which means that no pair matched or the pass was stopped.
  if (!range || range->first >= range->second)
    return std::nullopt;
  SelectionList selection;
  const uint64_t pairs = range->second - range->first;
  // Pairs overlap: steps 5 to 8 give (5, 6), (6, 7) and (7, 8), so an inner step can be the second
  // of one pair and the first of the next.
  for (uint32_t a = range->first; a < range->second; ++a) {
    if (!GoesOn(progress, a - range->first, pairs))
      break;
    const StepStatRecord* first = StepAt(*grid.index, a);
    const StepStatRecord* second = StepAt(*grid.index, a + 1);
    if (!first || !second || !TypesChosen(choices, first->type, second->type))
      continue;
    const std::vector<FoldPath> paths1 = SidePaths(reader, grid, a, *first, side1);
    if (paths1.empty())
      continue;
    const std::vector<FoldPath> paths2 = SidePaths(reader, grid, a + 1, *second, side2);
    // Each choice of the first side meets each of the second: 2 and 3 choices give 6 pairs, or 12
    // entries. Entries are added two at a time, which RowsFromEntryPairs relies on.
    for (const FoldPath& path1 : paths1)
      for (const FoldPath& path2 : paths2) {
        selection.push_back(path1);
        selection.push_back(path2);
      }
  }
  return selection;
}

std::vector<DcirRow> RowsFromEntryPairs(DcirRecordReader& reader, const GridCycles& grid,
                                        const SelectionList& selection,
                                        const PassProgress& progress)
{
  std::vector<DcirRow> rows;
  for (size_t k = 0; k + 1 < selection.size(); k += 2) {
    if (!GoesOn(progress, k / 2, selection.size() / 2))
      break;
    // Each pair is read by itself and kept only if both entries gave a row. One unreadable entry
    // thus drops its own pair and cannot shift first and second in the pairs after it. An odd
    // entry at the end is left out by the loop condition.
    std::vector<DcirRow> pair = RowsFromSelection(reader, grid, {selection[k], selection[k + 1]});
    if (pair.size() == 2)
      rows.insert(rows.end(), pair.begin(), pair.end());
  }
  return rows;
}

PulseRows RowsFromPulses(const std::vector<DcrPulseStep>& steps, const GridCycles& grid)
{
  PulseRows out;
  const auto range = grid.StepRange();
  if (!range)
    return out;
  for (const DcrPulseStep& step : steps) {
    const auto stepIndex = static_cast<uint32_t>(step.StepIndex);
    // The sign is tested on the original value, because the unsigned copy of a negative index
    // would be a large number.
    if (step.StepIndex < 0 || stepIndex < range->first || stepIndex > range->second)
      continue;
    for (const DcrRecordPair& pair : step.Results) {
      if (!pair.Read1 || !pair.Read2)
        continue;
      // Each side finds its own step, as the two records of a pair may lie in different steps; the
      // path and the row's step index and type follow from that.
      const RecordStep step1 = StepOfRecord(step, pair.RecordIndex1, *grid.index);
      const RecordStep step2 = StepOfRecord(step, pair.RecordIndex2, *grid.index);
      auto path1 = grid.PathOf(static_cast<uint32_t>(step1.bounds.StepIndex),
                               TailOfRecord(step1.bounds, pair.RecordIndex1));
      auto path2 = grid.PathOf(static_cast<uint32_t>(step2.bounds.StepIndex),
                               TailOfRecord(step2.bounds, pair.RecordIndex2));
      if (!path1 || !path2)
        continue;
      // The paths are copied into the selection before they are moved into the rows below; the
      // other order would store moved-from paths. Rows and selection grow together, two entries a
      // pair.
      out.selection.push_back(*path1);
      out.selection.push_back(*path2);
      out.rows.push_back(PulseRow(step1, pair.Word1, pair.RecordIndex1, pair.Time1, pair.Voltage1,
                                  pair.Current1, std::move(*path1)));
      DcirRow second = PulseRow(step2, pair.Word2, pair.RecordIndex2, pair.Time2, pair.Voltage2,
                                pair.Current2, std::move(*path2));
      second.isSecond = true;
      second.resistance = PairResistance(pair.Voltage1, pair.Current1, pair.Voltage2, pair.Current2);
      out.rows.push_back(std::move(second));
    }
  }
  return out;
}

// Widens picked items to whole pairs: item 5 belongs to pair 2 and gives rows 4 and 5. Pairs keep
// the order in which they were first picked, a pair picked twice counts once, and negative items
// and rows past the end are dropped.
std::vector<size_t> RowsOfItems(const std::vector<int>& items, size_t rowCount)
{
  std::vector<size_t> pairs;
  for (int item : items) {
    if (item < 0)
      continue;
    const size_t pair = static_cast<size_t>(item) / 2;
    if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end())
      pairs.push_back(pair);
  }
  std::vector<size_t> rows;
  for (size_t pair : pairs)
    for (size_t row : {2 * pair, 2 * pair + 1})
      if (row < rowCount)
        rows.push_back(row);
  return rows;
}

void DeleteRows(std::vector<DcirRow>& rows, SelectionList& selection, std::vector<size_t> numbers)
{
  // Rows go from the highest number down, so that an erase does not shift the rows still to be
  // deleted. Repeats must go first, or the second one would delete the row that moved into the
  // place.
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  for (auto it = numbers.rbegin(); it != numbers.rend(); ++it) {
    if (*it >= rows.size())
      continue;
    // The entry is looked up by the row's path, so this has to come before the row is erased. One
    // matching entry goes per row, and equal entries of other rows stay.
    const auto entry = std::find(selection.begin(), selection.end(), rows[*it].selection);
    if (entry != selection.end())
      selection.erase(entry);
    rows.erase(rows.begin() + static_cast<long>(*it));
  }
}

}  // namespace dcir
