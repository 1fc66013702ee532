// The constant rows from which the column-title catalogues are built, one
// group per span, each in catalogue order. The texts live for the whole
// process; the spans are valid at any time, static initialisation included.
#pragma once

#include <cstdint>
#include <span>

struct ColumnTitleRow {
  int32_t id;
  const wchar_t* chinese;
  const wchar_t* english;
};

// Cycle layer: 28 small ids, then 24 cycle-layer ids (kind 0x0D).
std::span<const ColumnTitleRow> CycleTitleRows();
// Step layer: 23 small ids; 31 step-layer ids (kind 0x0E).
std::span<const ColumnTitleRow> StepBasicTitleRows();
std::span<const ColumnTitleRow> StepLayerTitleRows();
// 73 record variables (kind 0x01) that both the step and the record layer title.
std::span<const ColumnTitleRow> RecordVarTitleRows();
// Record layer: 14 small ids; 15 record-layer ids (kind 0x0F).
std::span<const ColumnTitleRow> RecordBasicTitleRows();
std::span<const ColumnTitleRow> RecordLayerTitleRows();
