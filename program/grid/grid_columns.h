// The fixed columns of the record grid's layers: their ids in display order, the unit kind of
// each, and the unit that each column's label shows.
//
// Constant tables; safe on any thread.
#pragma once

#include <cstdint>
#include <span>

// The ids of the fixed columns of a layer (0 cycle, 1 step, 2 and 3 record), in display order;
// empty for another layer.
std::span<const uint32_t> FixedColumnIds(int layer);

// The unit kind (GridUnitKind) of a fixed column of layer 0, 1 or 2; -1 when the layer has no
// such fixed column (a variable of the file, or an unknown id).
int FixedColumnUnitKind(uint32_t id, int layer);

// The unit a fixed column's label shows: kLabelNoUnit, kLabelPercent ("(%)") or a unit kind whose
// unit choice the view layout gives.
inline constexpr int kLabelNoUnit = 0;
inline constexpr int kLabelPercent = -1;
int FixedColumnLabelUnit(uint32_t id, int layer);

// Ids whose unit text is "%" whatever the unit choice.
bool IsPercentColumn(uint32_t id, int layer);

// How many small ids (the catalogue's own numbering from 0) a layer's labels also cover: 28 for
// the cycle layer, 23 for the step layer, none for the record layers.
uint32_t SmallLabelIds(int layer);
