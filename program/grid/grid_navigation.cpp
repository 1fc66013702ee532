/*
 * Computes where the record grid should move or fold, and returns the result as plain values for
 * the caller to apply. The command functions map an id to a level, mode or format by its offset
 * from the first id of its group, so those ids must stay consecutive. Locating runs in steps:
 * LocateRecordByTime picks a step by start time, bisects its records through a RecordTimeReader
 * and builds a fold path, which ShownLocation then shortens for modes without record rows. The
 * only state changed for a caller is the FoldToggles passed to ToggleFoldLevels.
 */
#include "program/grid/grid_navigation.h"

#include <algorithm>
#include <cstring>

#include "program/data/data_record.h"
#include "program/data/record_file.h"
#include "program/data/step_index.h"
#include "program/grid/grid_data_access.h"
#include "program/grid/grid_view_ids.h"

namespace gridview {

namespace {

// FoldMenuLevel produces the same numbers by arithmetic, without these constants, so the two must
// agree.
constexpr int kCycleLevel = 0;
constexpr int kStepLevel = 1;
constexpr int kRecordLevel = 2;
constexpr int kTimeFormats = 7;

// The position of the record nearer in time to the key; a tie goes to the later one, and a record
// that cannot be read loses to one that can.
uint32_t Nearer(uint32_t lo, uint32_t hi, uint64_t key, const RecordTimeReader& timeAt)
{
  const std::optional<uint64_t> a = timeAt(lo);
  const std::optional<uint64_t> b = timeAt(hi);
  if (!a)
    return hi;
  if (!b)
    return lo;
  // Subtracts the smaller from the larger, since the unsigned difference would wrap for a time
  // before the key.
  const auto distance = [key](uint64_t t) { return t > key ? t - key : key - t; };
  return distance(*a) < distance(*b) ? lo : hi;
}

// Bisection over a step's records from its first to its last position.
uint32_t NearestRecord(const StepStatRecord& step, uint64_t key, const RecordTimeReader& timeAt)
{
  uint32_t lo = step.startPos;
  uint32_t hi = step.endPos;
  while (lo + 1 < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const std::optional<uint64_t> t = timeAt(mid);
    if (!t) {
      // The range must shrink even when mid cannot be read, or the loop would not end.
      --hi;
    } else if (*t == key) {
      return mid;
    } else if (*t < key) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return lo == hi ? lo : Nearer(lo, hi, key, timeAt);
}

}  // namespace

RecordTimeReader RecordTimesOf(std::shared_ptr<const RecordFile> file)
{
  // std::function needs a copyable callable, so the cursor is shared: copies of the reader use the
  // same cursor.
  auto cursor = std::make_shared<RecordCursor>(std::move(file));
  return [cursor](uint32_t position) -> std::optional<uint64_t> {
    const uint8_t* bytes = cursor->At(position);
    if (!bytes)
      return std::nullopt;
    VYK90::st_NEWDFDATA_9022 raw;
    std::memcpy(static_cast<void*>(&raw.Fixed), bytes, sizeof raw.Fixed);
    CDataRecord record;
    record.Set(CDataRecord::kKind9022, &raw, 0);
    return record.GetTestTimeUs();
  };
}

// Keeps the rule that open records imply open steps, and open steps imply open cycles, provided
// the toggles obey it on entry. The operations are meant to be applied in the order returned.
std::vector<LevelFold> ToggleFoldLevels(unsigned command, FoldToggles& t)
{
  std::vector<LevelFold> ops;
  if (command == Id(GridCommand::kToggleCycleLevel)) {
    if (t.record) {
      t.record = false;
      ops.push_back({kRecordLevel, true});
    }
    if (t.step) {
      t.step = false;
      ops.push_back({kStepLevel, true});
    }
    // Pushed before the flip: the old value true means the level is open, so it doubles as the
    // folded flag.
    ops.push_back({kCycleLevel, t.cycle});
    t.cycle = !t.cycle;
  } else if (command == Id(GridCommand::kToggleStepLevel)) {
    if (!t.cycle) {
      t.cycle = true;
      ops.push_back({kCycleLevel, false});
    }
    if (t.step) {
      if (t.record) {
        t.record = false;
        ops.push_back({kRecordLevel, true});
      }
      ops.push_back({kStepLevel, true});
    } else {
      ops.push_back({kStepLevel, false});
    }
    t.step = !t.step;
  } else if (command == Id(GridCommand::kToggleRecordLevel)) {
    ops.push_back({kRecordLevel, t.record});
    t.record = !t.record;
    if (!t.step) {
      t.step = true;
      ops.push_back({kStepLevel, false});
    }
    if (!t.cycle) {
      t.cycle = true;
      ops.push_back({kCycleLevel, false});
    }
  }
  return ops;
}

std::optional<LevelFold> FoldMenuLevel(unsigned command)
{
  const unsigned first = Id(GridCommand::kFoldCycle);
  if (command < first || command > Id(GridCommand::kUnfoldRecord))
    return std::nullopt;
  // Offsets 0 to 2 fold and 3 to 5 unfold, so offset 5 gives level 2, unfolded.
  const int offset = static_cast<int>(command - first);
  return LevelFold{offset % 3, offset < 3};
}

std::optional<ShowModeChange> ShowModeCommandChange(unsigned command, int currentShowMode)
{
  // Indexed by show mode, each row in the order cycle, step, record.
  static constexpr FoldToggles kToggles[] = {
      {false, false, false}, {true, false, false}, {true, true, true}, {true, true, false}};
  // Tested before the current-mode check, so it takes effect even in mode 3. It leaves steps
  // folded, unlike kShowAll, whose row opens them.
  if (command == Id(GridCommand::kResetView))
    return ShowModeChange{kShowAllLayers, {true, false, false}, Id(GridCommand::kShowAll)};
  if (command < Id(GridCommand::kShowCycleOnly) || command > Id(GridCommand::kShowAll))
    return std::nullopt;
  const int mode = static_cast<int>(command - Id(GridCommand::kShowCycleOnly));
  if (mode == currentShowMode)
    return std::nullopt;
  return ShowModeChange{mode, kToggles[mode], command};
}

std::optional<int> TimeFormatChange(unsigned command, int currentTimeType)
{
  const unsigned first = Id(GridCommand::kTimeAuto);
  if (command < first || command >= first + kTimeFormats)
    return std::nullopt;
  const int format = static_cast<int>(command - first);
  if (format == currentTimeType)
    return std::nullopt;
  return format;
}

std::optional<CycleRange> LimitCycleRange(int32_t first, int32_t last, size_t cycleCount)
{
  if (cycleCount == 0)
    return std::nullopt;
  const int64_t lastCycle = static_cast<int64_t>(cycleCount) - 1;
  CycleRange range;
  range.last = static_cast<int32_t>(std::min<int64_t>(last, lastCycle));
  // Compared with the cut last, before a negative last is replaced below. For first 2, last -1 and
  // 4 cycles, first becomes 0 here and last then becomes 3, which gives the whole test.
  range.first = first > range.last ? 0 : first;
  if (range.last < 0)
    range.last = static_cast<int32_t>(lastCycle);
  if (range.first < 0)
    range.first = 0;
  return range;
}

RecordLocation LocateRecordByTime(const StepIndex& index, uint64_t timeUs, int32_t firstCycle,
                                  int32_t lastCycle, const RecordTimeReader& timeAt)
{
  RecordLocation where;
  const StepStatRecord* step = nullptr;
  // Stopping at the first later start relies on the steps being in order of start time.
  for (const StepStatRecord& s : index.Steps()) {
    if (s.startTime > timeUs)
      break;
    step = &s;
  }
  if (!step || step->endPos < step->startPos)
    return where;  // before the first step, or a file without steps
  where.position = NearestRecord(*step, timeUs, timeAt);
  unsigned cycle = StepIndex::kNone;
  unsigned stepInCycle = StepIndex::kNone;
  index.LocateRecord(where.position, &cycle, &stepInCycle);
  // Leaves the status at its default, kInvalidPosition, though the position is already filled in.
  if (cycle == StepIndex::kNone || stepInCycle == StepIndex::kNone)
    return where;
  if (static_cast<int64_t>(cycle) < firstCycle || static_cast<int64_t>(cycle) > lastCycle) {
    where.status = LocateStatus::kOutsideRange;
    return where;
  }
  const CycleStatRecord* c = index.GetCycle(cycle);
  const StepStatRecord* own = c ? index.GetCycleStep(*c, stepInCycle) : nullptr;
  // Checked against the step the index names, which is looked up separately from the step found by
  // time; the offsets below need the position inside it.
  if (!own || where.position < own->startPos || where.position > own->endPos) {
    where.status = LocateStatus::kOutsideStep;
    return where;
  }
  where.unfold = {static_cast<int32_t>(cycle) - firstCycle, static_cast<int32_t>(stepInCycle)};
  // Directly under a step, index 0 is its first record and 1 its last.
  int32_t last = where.position == own->startPos ? 0 : 1;
  if (own->RecordCount() > 2 && where.position != own->startPos && where.position != own->endPos) {
    where.inMiddlePart = true;
    where.unfold.push_back(0);
    // Counts from the record after the first: in a step starting at 200, position 207 gets the
    // final index 6 under the extra 0 node.
    last = static_cast<int32_t>(where.position - own->startPos - 1);
  }
  where.path = where.unfold;
  where.path.push_back(last);
  where.status = LocateStatus::kFound;
  return where;
}

RecordLocation ShownLocation(RecordLocation at, int showMode)
{
  // The modes without record rows have no row for the record: its step's or its cycle's holds it.
  size_t depth = 0;
  if (showMode == kShowCycles)
    depth = 1;
  else if (showMode == kShowSteps)
    depth = 2;
  if (at.status != LocateStatus::kFound || depth == 0 || at.path.size() <= depth)
    return at;
  // In steps mode, path {0, 4, 0, 49} becomes {0, 4} and unfold becomes {0}: the row itself is not
  // unfolded, only its parents.
  at.path.resize(depth);
  at.unfold.resize(depth - 1);
  at.inMiddlePart = false;
  return at;
}

std::optional<uint32_t> ShowEndPosition(const StepIndex& index, int32_t lastCycle)
{
  if (lastCycle < 0)
    return std::nullopt;
  const CycleStatRecord* cycle = index.GetCycle(static_cast<unsigned>(lastCycle));
  // The empty check also protects the size() - 1 below from wrapping.
  if (!cycle || cycle->steps.empty())
    return std::nullopt;
  const StepStatRecord* step = index.GetCycleStep(*cycle, cycle->steps.size() - 1);
  if (!step)
    return std::nullopt;
  return step->endPos == 0 ? 0u : step->endPos - 1;
}

// With height 100 and rows of 20, a page holds 5 and half is 2: of 50 rows, row 10 gives first row
// 8, and row 49 gives 45, the last full page.
int CentredFirstRow(int rowsAreaHeight, int rowHeight, int totalRows, int row)
{
  const int perPage = rowHeight > 0 ? rowsAreaHeight / rowHeight : 0;
  const int half = (perPage - 1) / 2;
  int first = 0;
  if (half >= row)
    first = 0;
  else if (totalRows - row < half)
    first = totalRows - perPage;
  else
    first = row - half;
  // Raises the negative result that totalRows - perPage gives when all rows fit on one page.
  return std::max(first, 0);
}

std::wstring InvalidPositionText(int language)
{
  return language == 1 ? L"Invalidate record position!" : L"定位的记录位置无效";
}

std::wstring OutsideRangeText(int language)
{
  return language == 1 ? L"Position of the record is not at the range of cycles"
                       : L"定位的记录位置不在当前的循环范围之内";
}

// Any id other than kExport gets the DCIR text, so call it only for the commands it covers.
std::wstring NotYetAvailableText(unsigned command, int language)
{
  const bool english = language == 1;
  if (command == Id(GridCommand::kExport))
    return english ? L"The export is not yet available." : L"导出功能暂不可用。";
  return english ? L"The DCIR analysis is not yet available." : L"DCIR分析功能暂不可用。";
}

std::wstring LongWorkBusyText(int language)
{
  return language == 1
             ? L"A copy or search of this grid is running: wait until it ends, or press Esc to "
               L"stop it."
             : L"此表格正在复制或搜索, 请等待其结束, 或按 Esc 停止。";
}

}  // namespace gridview
