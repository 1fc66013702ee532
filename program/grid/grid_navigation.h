// How the record grid moves through a test, without windows: the toolbar's fold toggles as one
// state table, the show-mode commands, the cycle range the cycle-range bar asks for, the path of
// the record nearest to a time, the centring of a located row, and the messages the locating
// shows. The grid view (program/gridview) applies the results to its fold layer and page.
//
// Stateless functions over the caller's values; any thread that may read the step index.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/folding_list/fold_tree.h"

class RecordFile;
class StepIndex;

namespace gridview {

// Which fold levels (0 cycle, 1 step, 2 record) the toolbar's toggles last unfolded.
struct FoldToggles {
  bool cycle = true;
  bool step = false;
  bool record = false;
  bool operator==(const FoldToggles&) const = default;
};

// One fold-layer operation: fold (folded) or unfold a level (0 cycle, 1 step, 2 record).
struct LevelFold {
  int level = 0;
  bool folded = false;
  bool operator==(const LevelFold&) const = default;
};

// The toolbar commands 32816 (cycle level), 32817 (step level) and 32996 (record level): the
// level operations in order, the toggles updated. Another id does nothing.
std::vector<LevelFold> ToggleFoldLevels(unsigned command, FoldToggles& toggles);

// The fold submenu (45001-45003 fold the cycle, step, record level; 45004-45006 unfold them);
// empty for another id.
std::optional<LevelFold> FoldMenuLevel(unsigned command);

// A show-mode command (45007-45010) or the reset view (45041).
struct ShowModeChange {
  int showMode = 3;
  FoldToggles toggles;
  unsigned checkedCommand = 0;  // the show-mode submenu item that becomes checked
};
// Empty when the command changes nothing: a show-mode command whose mode is already current, or
// an id that is neither; the reset view always changes.
std::optional<ShowModeChange> ShowModeCommandChange(unsigned command, int currentShowMode);

// The time-format command 45021-45027 as a format index 0 .. 6; empty for another id or for the
// format already current.
std::optional<int> TimeFormatChange(unsigned command, int currentTimeType);

// The range the cycle-range bar asks for (0-based first and last), limited to the test's cycles:
// the last cut to the last cycle, a first above the last becomes 0. Empty without cycles.
struct CycleRange {
  int32_t first = 0;
  int32_t last = -1;
  bool operator==(const CycleRange&) const = default;
};
std::optional<CycleRange> LimitCycleRange(int32_t first, int32_t last, size_t cycleCount);

// The time of the record at a file position; empty when the record cannot be read.
using RecordTimeReader = std::function<std::optional<uint64_t>(uint32_t position)>;

// Reads record times through a cursor of its own over the file's records (version-9022 fixed
// part); a null file reads nothing. The reader belongs to one thread.
RecordTimeReader RecordTimesOf(std::shared_ptr<const RecordFile> file);

// Where a located record stands in the grid.
enum class LocateStatus {
  kFound,
  kInvalidPosition,  // no step holds the time, or the statistics place the record nowhere
  kOutsideRange,     // the record's cycle is not in the grid's range
  kOutsideStep,      // the record lies outside its step (no message)
};
struct RecordLocation {
  LocateStatus status = LocateStatus::kInvalidPosition;
  uint32_t position = 0;         // the record's file position
  NS_ZEQ_LIST::FoldPath unfold;  // every node along it is unfolded
  NS_ZEQ_LIST::FoldPath path;    // the record's row: unfold plus the final index
  bool inMiddlePart = false;     // the record lies in its step's folded middle part
};

// The record nearest to a test time (microseconds) inside the last step that starts at or
// before it, and its fold path for the cycle range [firstCycle, lastCycle] (0-based).
RecordLocation LocateRecordByTime(const StepIndex& index, uint64_t timeUs, int32_t firstCycle,
                                  int32_t lastCycle, const RecordTimeReader& timeAt);

// The place of a found record as a show mode's tree holds it: in show mode 0 (cycles only) the
// row of its cycle, in show mode 1 (steps only) the row of its step under its unfolded cycle, in
// the other modes the record's own row. Another status is returned as it is.
RecordLocation ShownLocation(RecordLocation at, int showMode);

// The record the show-end command goes to: the last step of the cycle `lastCycle` and its last
// record position minus 1 (0 when that position is 0). Empty without such a cycle or step.
std::optional<uint32_t> ShowEndPosition(const StepIndex& index, int32_t lastCycle);

// The first visible row that centres `row` on a page of rowsAreaHeight pixels with `totalRows`
// rows in all; never below 0.
int CentredFirstRow(int rowsAreaHeight, int rowHeight, int totalRows, int row);

// Texts of the locating, in the display language (0 Chinese, 1 English).
std::wstring InvalidPositionText(int language);
std::wstring OutsideRangeText(int language);
// What the DCIR and DCIR-P commands (and export) say while their dialogs are not available.
std::wstring NotYetAvailableText(unsigned command, int language);
// What the copy and the search say when they are asked for while one of them runs.
std::wstring LongWorkBusyText(int language);

}  // namespace gridview
