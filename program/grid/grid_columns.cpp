/*
 * Answers questions about fixed grid columns from constant tables keyed by column id, with one set
 * for each kind of layer. The id lists decide which columns exist and their order. The kind tables
 * give units to some of those ids, and the small label tables override the kind where the label
 * differs. A label lookup tries its override first and then falls back to the unit kind, which in
 * turn falls back to membership in the id list. Nothing is written at run time, so calls may come
 * in any order.
 */
#include "program/grid/grid_columns.h"

#include <algorithm>
#include <iterator>

#include "program/grid/grid_units.h"

namespace {

// Array order is what callers receive, so these ids must not be sorted: 0x0D400003 comes first on
// purpose of display, ahead of 0x0D400000.
constexpr uint32_t kCycleIds[] = {
    0x0D400003, 0x0D400000, 0x0D400001, 0x0D400002, 0x0D400004, 0x0D400005, 0x0D400006, 0x0D400007,
    0x0D400008, 0x0D400009, 0x0D400017, 0x0D400018, 0x0D400019, 0x0D40001A, 0x0D40001B, 0x0D40001C,
    0x0D40001D, 0x0D40001E, 0x0D40001F, 0x0D400020, 0x0D400022, 0x0D400023, 0x0D400024, 0x0D400025};

constexpr uint32_t kStepIds[] = {
    0x0E400000, 0x0E400001, 0x0E000002, 0x0E400007, 0x0E400003, 0x0E400004, 0x0E40000D, 0x0E40000E,
    0x0E40000F, 0x0E400005, 0x0E400006, 0x0E400010, 0x0E400011, 0x0E400012, 0x0E400013, 0x0E400015,
    0x0E400016, 0x0E400008, 0x0E400009, 0x0E40000A, 0x0E40000B, 0x0E40000C, 0x0E400017, 0x0E400018,
    0x0E400019, 0x0E40001A, 0x0E40001B, 0x0E40001C, 0x0E40001D, 0x0E40001E, 0x0E40001F};

constexpr uint32_t kRecordIds[] = {0x0140000A, 0x01400006, 0x01400007, 0x01500012,
                                   0x01700023, 0x01700024, 0x0F400010, 0x0F400011};

// Serves both the kind tables and the label tables, so `unit` is a signed int: it must also hold
// kLabelPercent, which is -1.
struct IdUnit {
  uint32_t id;
  int unit;
};

// Unit kinds of the fixed columns; ids not listed have none.
constexpr IdUnit kCycleKinds[] = {{0x0D400001, kUnitTime},
                                  {0x0D400025, kUnitTime},
                                  {0x0D400004, kUnitCapacity},
                                  {0x0D400005, kUnitCapacity},
                                  {0x0D400007, kUnitCapacity},
                                  {0x0D400008, kUnitCapacity},
                                  {0x0D400022, kUnitCapacity},
                                  {0x0D400017, kUnitEnergy},
                                  {0x0D400018, kUnitEnergy},
                                  {0x0D400019, kUnitVoltage},
                                  {0x0D40001A, kUnitVoltage},
                                  {0x0D40001B, kUnitVoltage},
                                  {0x0D40001C, kUnitVoltage},
                                  {0x0D40001D, kUnitSpecificCapacity},
                                  {0x0D40001E, kUnitSpecificCapacity},
                                  {0x0D400023, kUnitSpecificCapacity},
                                  {0x0D40001F, kUnitSpecificEnergy},
                                  {0x0D400020, kUnitSpecificEnergy}};

constexpr IdUnit kStepKinds[] = {
    {0x0E400003, kUnitVoltage},        {0x0E400005, kUnitVoltage},
    {0x0E400006, kUnitVoltage},        {0x0E40000D, kUnitVoltage},
    {0x0E40000E, kUnitVoltage},        {0x0E40000F, kUnitVoltage},
    {0x0E400004, kUnitCurrent},        {0x0E400010, kUnitCurrent},
    {0x0E400011, kUnitCurrent},        {0x0E400007, kUnitTime},
    {0x0E400008, kUnitCapacity},       {0x0E40000C, kUnitCapacity},
    {0x0E400017, kUnitCapacity},       {0x0E400018, kUnitCapacity},
    {0x0E40001B, kUnitCapacity},       {0x0E400009, kUnitSpecificCapacity},
    {0x0E40000A, kUnitEnergy},         {0x0E400019, kUnitEnergy},
    {0x0E40001A, kUnitEnergy},         {0x0E40001C, kUnitEnergy},
    {0x0E40000B, kUnitSpecificEnergy}, {0x0E400012, kUnitTemperature},
    {0x0E400013, kUnitTemperature},    {0x0E400015, kUnitResistance},
    {0x0E400016, kUnitResistance}};

// The three 0x014000xx record ids are left out, so their kind comes out as kUnitNone through the
// id list.
constexpr IdUnit kRecordKinds[] = {{0x01500012, kUnitTime},
                                   {0x01700023, kUnitCurrent},
                                   {0x01700024, kUnitVoltage},
                                   {0x0F400010, kUnitCapacity},
                                   {0x0F400011, kUnitEnergy}};

// The units the labels show, where they differ from the unit kinds: the specific columns of the
// step layer carry the plain capacity and energy units, the time stamp none, the ratios "(%)".
constexpr IdUnit kCycleLabelUnits[] = {{0x0D400001, kLabelNoUnit},
                                       {0x0D400006, kLabelPercent},
                                       {0x0D400009, kLabelPercent},
                                       {0x0D400024, kLabelPercent}};
constexpr IdUnit kStepLabelUnits[] = {
    {0x0E400009, kUnitCapacity}, {0x0E40000B, kUnitEnergy}, {0x0E40001E, kLabelPercent}};

// Taking the array by reference keeps its length N, so one search fits tables of different sizes.
// The result points into the table, or is null when the id has no entry.
template <size_t N>
const IdUnit* Find(const IdUnit (&table)[N], uint32_t id)
{
  const IdUnit* it = std::find_if(std::begin(table), std::end(table),
                                  [id](const IdUnit& e) { return e.id == id; });
  return it == std::end(table) ? nullptr : it;
}

bool IsFixed(uint32_t id, int layer)
{
  const std::span<const uint32_t> ids = FixedColumnIds(layer);
  // A linear search, because the id lists are in display order and not sorted.
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

std::span<const uint32_t> FixedColumnIds(int layer)
{
  // The spans view arrays of static storage duration, so they stay valid after the call.
  switch (layer) {
    case 0: return kCycleIds;
    case 1: return kStepIds;
    case 2:
    case 3: return kRecordIds;
    default: return {};
  }
}

int FixedColumnUnitKind(uint32_t id, int layer)
{
  const IdUnit* e = nullptr;
  switch (layer) {
    case 0: e = Find(kCycleKinds, id); break;
    case 1: e = Find(kStepKinds, id); break;
    case 2: e = Find(kRecordKinds, id); break;
    // Layer 3 ends here too, although it has fixed ids; a caller holding a layer 3 column must
    // pass 2.
    default: return -1;
  }
  if (e)
    return e->unit;
  // Tells a fixed column without a unit from an id that is no fixed column: 0x0D400003 on layer 0
  // gives kUnitNone, an unlisted id gives -1.
  return IsFixed(id, layer) ? kUnitNone : -1;
}

int FixedColumnLabelUnit(uint32_t id, int layer)
{
  // Overrides go first because some of these ids also have a kind: 0x0E400009 is
  // kUnitSpecificCapacity by kind, but its label shows kUnitCapacity.
  const IdUnit* e = layer == 0   ? Find(kCycleLabelUnits, id)
                    : layer == 1 ? Find(kStepLabelUnits, id)
                                 : nullptr;
  if (e)
    return e->unit;
  // Record layers 2 and 3 share their columns, but the kind lookup knows only 2, so 3 is mapped to
  // it.
  const int kind = FixedColumnUnitKind(id, layer == 3 ? 2 : layer);
  // The -1 for an unknown id equals kLabelPercent; without this test such a column would be
  // labelled "(%)".
  return kind > 0 ? kind : kLabelNoUnit;
}

bool IsPercentColumn(uint32_t id, int layer)
{
  // Narrower than the percent labels: 0x0D400006 and 0x0D400009 have a kLabelPercent label, yet
  // give false here.
  return (layer == 0 && id == 0x0D400024) || (layer == 1 && id == 0x0E40001E);
}

uint32_t SmallLabelIds(int layer)
{
  switch (layer) {
    case 0: return 28;
    case 1: return 23;
    default: return 0;
  }
}
