// The texts the record grid shows beside its rows, without windows: the hover tip of a row, the
// tip while the scroll thumb is dragged, and the device-log text of a clicked record; and where a
// visible row stands in the test (its cycle, step and record position).
//
// Rows are the fold tree's row descriptions of a CGridDataAccess tree (see grid_row_rules.h); the
// statistics entries they point at belong to `index`, which must outlive the call.
// Stateless; any thread that may read the index.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "toolkit/folding_list/fold_tree.h"

class StepIndex;
struct CycleStatRecord;
struct StepStatRecord;

namespace gridview {

// Where a visible row stands: its layer, its cycle (0-based), its step and, for a record row,
// the record's file position.
struct RowPlace {
  int layer = -1;
  int32_t cycle = -1;
  const CycleStatRecord* cycleRecord = nullptr;  // cycle rows
  const StepStatRecord* step = nullptr;          // step and record rows
  std::optional<uint32_t> position;              // record rows
};
RowPlace PlaceOfRow(const FoldRowInfo& row, const StepIndex& index);
// The file position of a step's record row (layer 2) whose data is `data` (0 the first row).
uint32_t RecordRowPosition(const StepStatRecord& step, std::uintptr_t data);

// The hover tip of a row, in the display language (0 Chinese, 1 English).
std::wstring RowTipText(const RowPlace& place, int language);
// The tip while the thumb is dragged: the first and the last visible row.
std::wstring ScrollTipText(const RowPlace& first, const RowPlace& last);

// The device-log entries recorded at a record position of a step, in the step's order; empty
// when there are none. deviceTypeName names the file's device type (hardware entries).
std::wstring RecordLogText(const StepIndex& index, const StepStatRecord& step, uint32_t position,
                           const std::wstring& deviceTypeName, int language);

}  // namespace gridview
