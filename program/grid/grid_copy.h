// The text the record grid's copy command hands to the clipboard, without windows: every cell
// text followed by a TAB (the last of a line too), every line ended by CR LF, a title line first.
//
// Column mode: the marked columns of one layer over every row of that layer in the cycle range,
// folded or not. Row mode: the selected rows, each with all the header columns of its own layer;
// the first row's layer gives the one title line.
//
// The texts come from a CGridRowReader (the grid's own row texts), so the reader's thread runs
// the copy; the reader, the index, the table and the layout settings are borrowed for the call.
//
// GridCopyJob is a whole copy command made on the window's thread and run on another: it owns
// its settings and columns and shares the file's immutable row source, so a worker can run it
// while the grid goes on; RunCopyJob makes the clipboard's code page 936 bytes row by row (no
// wide text of the whole copy), asks its progress function every kCopyProgressRows rows and
// stops when that answers false.
//
// A record of the copy that the file no longer holds (cut short since its index was made, which
// its RecordFile then tells by LostRecords) ends the copy without a text, rather than copying
// rows of empty cells for the records that are gone.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "program/grid/row_reader.h"
#include "toolkit/folding_list/fold_tree.h"

namespace gridview {

// A header column of the copy: its title and the position of its text among the row's texts
// (-1: the column yields no cell).
struct CopyColumn {
  std::wstring title;
  int text = -1;
};
// Header columns of the cycle, step and record layer, in display order.
using LayerCopyColumns = std::array<std::vector<CopyColumn>, 3>;

// Rows done and rows in all; answers false to stop the copy.
using CopyProgress = std::function<bool(uint64_t done, uint64_t total)>;
inline constexpr uint64_t kCopyProgressRows = 4096;
// The most clipboard text (code page 936 bytes) a copy job makes: the clipboard's Unicode text
// takes twice as much again, so the copy of every record column of a long test would take more
// memory than the machine has. A copy whose text would pass it ends without a text.
inline constexpr uint64_t kMaxCopyBytes = uint64_t{1} << 30;

struct GridCopyInput {
  CGridRowReader* reader = nullptr;
  const StepIndex* index = nullptr;
  const VYK90::VarInfoTable* table = nullptr;
  const LayoutSettings* layout = nullptr;
  RowOptions options;
  int32_t firstCycle = 0;  // the grid's cycle range, 0-based
  int32_t lastCycle = -1;
  CopyProgress progress;  // empty: the copy runs to its end
};

// Column mode over layer 0, 1 or 2; an empty text for any other layer and when a record of the
// copy can no longer be read (so in row mode too).
std::wstring CopyColumnsText(const GridCopyInput& input, int layer,
                             const std::vector<CopyColumn>& marked);

// Row mode over fold paths of selected rows (any order; sorted in path order here). Depth 1 a
// cycle, 2 a step, 3 a step's first (index 0) or last record, 4 a record of the middle part;
// other depths and paths outside the test are skipped.
std::wstring CopyRowsText(const GridCopyInput& input, std::vector<NS_ZEQ_LIST::FoldPath> paths,
                          const LayerCopyColumns& columns);

// A copy command's work: column mode when `marked` holds columns (over `layer`), else row mode
// over `paths` with `columns`.
struct GridCopyJob {
  std::shared_ptr<const GridRowSource> source;
  LayoutSettings layout{ViewLayout{}};
  RowOptions options;
  int32_t firstCycle = 0;
  int32_t lastCycle = -1;
  int layer = -1;
  std::vector<CopyColumn> marked;
  LayerCopyColumns columns;
  std::vector<NS_ZEQ_LIST::FoldPath> paths;
  uint64_t maxBytes = kMaxCopyBytes;  // the most clipboard text RunCopyJob makes
};

// The borrowed form of a job, read through `reader` (a reader of the job's source); the job and
// the reader outlive it. No progress function.
GridCopyInput InputOfJob(const GridCopyJob& job, CGridRowReader& reader);
// The job's text as the clipboard takes it (code page 936); none when the progress function
// stopped it, a record of it can no longer be read or the text would pass the job's maxBytes
// (then *tooLarge is set, when given). Runs on one thread with a row reader of its own.
std::optional<std::string> RunCopyJob(const GridCopyJob& job, const CopyProgress& progress = {},
                                      bool* tooLarge = nullptr);

// What the copy says when its text would pass kMaxCopyBytes or memory ran short (0 Chinese,
// 1 English).
std::wstring CopyTooLargeText(int language);
// The same text, wide (what the grid shows); empty when a record can no longer be read.
std::wstring CopyJobText(const GridCopyJob& job);

}  // namespace gridview
