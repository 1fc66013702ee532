/*
 * Works out which columns a grid layer shows, in what order and how wide, purely on data the
 * caller passes in. RestoreLayerLayout turns records or profile lists into shown ids and widths,
 * ApplyShownIds loads those ids into the layer, the menu and header functions change them, and
 * StoreShownColumns writes the result back into the records. The layer's key list holds display
 * order, while its shown states and marks are indexed by catalogue position, so the functions
 * cross from one to the other through the column id. Width tables should hold the layer's defaults
 * before a restore, because stored widths are taken only for ids already present.
 */
#include "program/grid/grid_column_layout.h"

#include <algorithm>
#include <unordered_map>

namespace gridview {

using NS_ZEQ_LIST::LayerColumns;

namespace {

// Both ends belong to the range, so a single column has first equal to last. Where only membership
// matters, as in kStepCapacityIds, the width is unused and set to 0.
struct WidthRange {
  ColumnKey first;
  ColumnKey last;
  int width;
};

// The gaps matter: an id outside the ranges, such as 0x0D40000A or 0x0D400021, gets no table
// entry, is drawn 105 wide and takes no width from a record or the profile.
constexpr WidthRange kCycleDefaults[] = {
    {0x0D400000, 0x0D400001, 140}, {0x0D400002, 0x0D400009, 100}, {0x0D400017, 0x0D40001C, 100},
    {0x0D40001D, 0x0D400020, 120}, {0x0D400022, 0x0D400025, 100},
};
constexpr WidthRange kStepDefaults[] = {
    {0x0E400007, 0x0E400007, 140}, {0x0E400000, 0x0E400001, 100}, {0x0E000002, 0x0E000002, 100},
    {0x0E400003, 0x0E400006, 100}, {0x0E400008, 0x0E400013, 100}, {0x0E400015, 0x0E40001F, 100},
};
constexpr WidthRange kRecordDefaults[] = {
    {0x01500012, 0x01500012, 140}, {0x0140000A, 0x0140000A, 100}, {0x01400006, 0x01400007, 100},
    {0x01700023, 0x01700024, 100}, {0x0F400010, 0x0F400011, 100},
};
// Columns of the step and record layers past their fixed columns that get the wide width.
constexpr WidthRange kWideFurther[] = {{0x01500014, 0x01500014, 160},
                                       {0x0170002F, 0x01700034, 160}};
constexpr int kFurtherWidth = 100;

// Capacity and energy columns, whose records made from the profile take unit choice 1.
constexpr ColumnKey kCycleCapacityIds[] = {0x0D400004, 0x0D400005, 0x0D400007, 0x0D400008,
                                           0x0D400017, 0x0D400018, 0x0D40001D, 0x0D40001E,
                                           0x0D40001F, 0x0D400020, 0x0D400022, 0x0D400023};
constexpr WidthRange kStepCapacityIds[] = {{0x0E400008, 0x0E40000C, 0},
                                           {0x0E400017, 0x0E40001C, 0}};
constexpr ColumnKey kRecordCapacityIds[] = {0x0F400010, 0x0F400011};

// Record-layer columns that a column menu checks but never shows.
constexpr ColumnKey kRecordUnshownIds[] = {12, 13};

// Layer 3 shares the tables, key column and fixed count of layer 2. Other values pass through, so
// in the switches below an unknown layer lands in the default branch.
int RecordSide(int layer)
{
  return layer == 3 ? 2 : layer;
}

// The id loop ends only once id has passed last, so a range must not end at the largest ColumnKey
// value. An id already in the table is overwritten.
template <size_t N>
void FillRanges(const WidthRange (&ranges)[N], WidthTable& table)
{
  for (const WidthRange& r : ranges)
    for (ColumnKey id = r.first; id <= r.last; ++id)
      table[id] = r.width;
}

bool InRanges(std::initializer_list<WidthRange> ranges, ColumnKey id)
{
  return std::any_of(ranges.begin(), ranges.end(),
                     [id](const WidthRange& r) { return id >= r.first && id <= r.last; });
}

bool UsesCapacityUnit(int layer, ColumnKey id)
{
  switch (RecordSide(layer)) {
    case 0:
      return std::find(std::begin(kCycleCapacityIds), std::end(kCycleCapacityIds), id) !=
             std::end(kCycleCapacityIds);
    // The ranges are passed one by one because InRanges takes an initializer list; a range added
    // to kStepCapacityIds has to be added here too.
    case 1: return InRanges({kStepCapacityIds[0], kStepCapacityIds[1]}, id);
    case 2:
      return std::find(std::begin(kRecordCapacityIds), std::end(kRecordCapacityIds), id) !=
             std::end(kRecordCapacityIds);
    default: return false;
  }
}

// Gives the index that the shown states and marks use, or -1 for an id outside the catalogue. If
// an id stood there twice, the first place would count.
int CataloguePosition(const Catalogue& catalogue, ColumnKey id)
{
  const auto at = std::find(catalogue.begin(), catalogue.end(), id);
  return at == catalogue.end() ? -1 : static_cast<int>(at - catalogue.begin());
}

// One record per column of `ids`, in order: shown when `shown` holds it, `capacityChoice` for the
// capacity and energy columns (else no unit), no decimals, the stored default width.
void AppendLayerRecords(int layer, const Catalogue& ids, const std::vector<uint32_t>& shown,
                        uint8_t capacityChoice, std::vector<ColumnSetting>& stored)
{
  for (ColumnKey id : ids) {
    ColumnSetting s;
    s.dwVarID = id;
    s.bShow = std::find(shown.begin(), shown.end(), id) != shown.end() ? 1 : 0;
    s.btUnit = UsesCapacityUnit(layer, id) ? capacityChoice : kDefaultUnitChoice;
    s.btSign = kDefaultDecimals;
    // The width is 100 whatever the width table says; FillOpeningColumns replaces it afterwards,
    // RestoreLayerLayout leaves it.
    s.dwWidth = kStoredDefaultWidth;
    stored.push_back(s);
  }
}

}  // namespace

ColumnKey KeyColumnOf(int layer)
{
  switch (RecordSide(layer)) {
    case 0: return 0x0D400003;
    case 1: return 0x0E400001;
    default: return 0x0140000A;
  }
}

int FixedColumnCount(int layer)
{
  switch (RecordSide(layer)) {
    case 0: return kCycleFixedColumns;
    case 1: return kStepFixedColumns;
    default: return kRecordFixedColumns;
  }
}

void FillDefaultWidths(int layer, WidthTable& table)
{
  // Clearing also drops further columns left from an earlier catalogue, so AddFurtherWidths has to
  // run after this function, not before it.
  table.clear();
  switch (RecordSide(layer)) {
    case 0: FillRanges(kCycleDefaults, table); break;
    case 1: FillRanges(kStepDefaults, table); break;
    default: FillRanges(kRecordDefaults, table); break;
  }
}

void AddFurtherWidths(int layer, const Catalogue& catalogue, WidthTable& table)
{
  const bool cycle = RecordSide(layer) == 0;
  // Starting at the fixed count leaves the fixed columns' defaults alone. A step catalogue of 32
  // ids sets only index 31; one of 31 or fewer sets nothing.
  for (size_t i = static_cast<size_t>(FixedColumnCount(layer)); i < catalogue.size(); ++i) {
    const ColumnKey id = catalogue[i];
    // Both wide ranges take the width of the first one, so the two entries must keep the same
    // width.
    const bool wide = !cycle && InRanges({kWideFurther[0], kWideFurther[1]}, id);
    table[id] = wide ? kWideFurther[0].width : kFurtherWidth;
  }
}

void RestoreLayerDefaultWidths(int layer, const Catalogue& catalogue, WidthTable& table)
{
  FillDefaultWidths(layer, table);
  // Cycle columns past the fixed ones stay out of the table and are therefore drawn with the
  // unknown-column width.
  if (RecordSide(layer) != 0)
    AddFurtherWidths(layer, catalogue, table);
}

int DrawnColumnWidth(const WidthTable& table, ColumnKey id)
{
  const auto found = table.find(id);
  if (found == table.end())
    return kUnknownColumnWidth;
  // Only the drawn width is limited. The table keeps the raw value, so a stored 300 is drawn as
  // 200 but stays 300 when written back.
  return std::clamp(found->second, kMinColumnWidth, kMaxColumnWidth);
}

std::vector<ColumnKey> RestoreLayerLayout(int layer, const Catalogue& catalogue,
                                          std::vector<ColumnSetting>& stored,
                                          const ProfileLayer& profile, WidthTable& table)
{
  std::vector<ColumnKey> shown;
  // Existing records win outright: the profile is not looked at, and the record order becomes the
  // display order.
  if (!stored.empty()) {
    // Every record brings its width back, a hidden column's for when it shows again.
    for (const ColumnSetting& s : stored) {
      const uint32_t id = s.dwVarID;  // packed: read by value
      // Only the exact value 1 counts as shown.
      if (s.bShow == 1)
        shown.push_back(id);
      // An id without a table entry is skipped, which is why the caller loads the defaults first.
      // The cast through int32_t turns a stored 0xFFFFFFFF into -1, which is then drawn at the
      // minimum of 20.
      if (table.count(id))
        table[id] = static_cast<int>(static_cast<int32_t>(s.dwWidth));
    }
    return shown;
  }
  for (ColumnKey id : profile.shown)
    shown.push_back(id);
  // These records stand in catalogue order, while the returned ids keep the profile's order. The
  // profile's order reaches the records only through StoreShownColumns.
  AppendLayerRecords(layer, catalogue, shown, kCapacityUnitChoice, stored);
  // Profile widths are matched by position, so a list of another length cannot be assigned to
  // columns. The defaults then replace whatever the table held.
  if (profile.widths.size() != catalogue.size()) {
    RestoreLayerDefaultWidths(layer, catalogue, table);
    return shown;
  }
  // A width of 0 or less is no stored width (the profile pads a short list with zeros).
  for (size_t i = 0; i < catalogue.size(); ++i)
    if (profile.widths[i] > 0 && table.count(catalogue[i]))
      table[catalogue[i]] = profile.widths[i];
  return shown;
}

void ApplyShownIds(LayerColumns& columns, const Catalogue& catalogue,
                   const std::vector<ColumnKey>& ids)
{
  // The states are reset before the loop because IsSet below doubles as the duplicate check: for
  // ids A, B, A the second A finds its position set and is dropped. Marks are not touched.
  columns.shown.SetCount(static_cast<int>(catalogue.size()), 1);
  columns.keys.clear();
  for (ColumnKey id : ids) {
    const int position = CataloguePosition(catalogue, id);
    if (position < 0 || columns.shown.IsSet(position))
      continue;
    columns.shown.Set(position);
    columns.keys.push_back(id);
  }
}

void FillOpeningColumns(int layer, const Catalogue& defaults, const std::vector<uint32_t>& shown,
                        std::vector<ColumnSetting>& stored)
{
  if (!stored.empty())
    return;
  // The records start at width 100 and get their defaults below, so a column that neither width
  // function covers keeps 100.
  AppendLayerRecords(layer, defaults, shown, kOpeningCapacityUnitChoice, stored);
  WidthTable widths;
  FillDefaultWidths(layer, widths);
  // Called directly instead of through RestoreLayerDefaultWidths, which would leave out the cycle
  // layer's further columns.
  AddFurtherWidths(layer, defaults, widths);
  for (ColumnSetting& s : stored) {
    const uint32_t id = s.dwVarID;  // packed: read by value
    if (const auto found = widths.find(id); found != widths.end())
      s.dwWidth = static_cast<uint32_t>(found->second);
  }
}

// Builds a new list in three steps: one record per shown column in display order, then the
// remaining records as hidden, then the table's widths for the shown ones. With columns B, A shown
// and records A, C, B, the result is B, A, C, with C hidden.
void StoreShownColumns(const LayerColumns& columns, const WidthTable& table,
                       std::vector<ColumnSetting>& stored)
{
  std::vector<ColumnSetting> ordered;
  ordered.reserve(stored.size() + columns.keys.size());
  std::vector<bool> taken(stored.size(), false);
  for (ColumnKey id : columns.keys) {
    const auto at = std::find_if(stored.begin(), stored.end(),
                                 [id](const ColumnSetting& s) { return s.dwVarID == id; });
    ColumnSetting s;
    if (at != stored.end()) {
      // Copying the whole record is what keeps the unit and decimals with their column. The first
      // record of an id is the one used.
      s = *at;
      taken[static_cast<size_t>(at - stored.begin())] = true;
    } else {
      s.dwVarID = id;
      s.btUnit = kDefaultUnitChoice;
      s.btSign = kDefaultDecimals;
      s.dwWidth = kStoredDefaultWidth;
    }
    s.bShow = 1;
    ordered.push_back(s);
  }
  for (size_t i = 0; i < stored.size(); ++i) {
    const uint32_t id = stored[i].dwVarID;  // packed: read by value
    const bool shown = std::find(columns.keys.begin(), columns.keys.end(), id) != columns.keys.end();
    if (taken[i] || shown)
      continue;  // a second record of a shown id goes
    ordered.push_back(stored[i]);
    ordered.back().bShow = 0;
  }
  // The first loop pushed exactly one record per key, so ordered[i] belongs to keys[i]. The hidden
  // records behind them are not reached and keep their widths.
  for (size_t i = 0; i < columns.keys.size(); ++i) {
    if (const auto found = table.find(columns.keys[i]); found != table.end())
      ordered[i].dwWidth = static_cast<uint32_t>(found->second);
  }
  // Replaced only at the end, since the loops above still read the old records.
  stored = std::move(ordered);
}

void SortByCatalogue(const Catalogue& catalogue, std::vector<ColumnSetting>& stored)
{
  // An unknown id ranks as catalogue.size(), one past the last real position, and so sorts behind
  // the catalogue's columns.
  const auto rank = [&catalogue](const ColumnSetting& s) {
    const int position = CataloguePosition(catalogue, s.dwVarID);
    return position < 0 ? catalogue.size() : static_cast<size_t>(position);
  };
  // Stability keeps records of equal rank, above all the unknown ids, in the order they had.
  std::stable_sort(stored.begin(), stored.end(),
                   [&rank](const ColumnSetting& a, const ColumnSetting& b) {
                     return rank(a) < rank(b);
                   });
}

std::vector<int> CatalogueWidths(int layer, const Catalogue& catalogue, const WidthTable& table)
{
  size_t count = catalogue.size();
  // For the other layers the list has one width per catalogue column, the length
  // RestoreLayerLayout needs to accept it.
  if (RecordSide(layer) == 0)
    count = std::min<size_t>(count, kCycleFixedColumns);
  std::vector<int> widths;
  for (size_t i = 0; i < count; ++i) {
    const auto found = table.find(catalogue[i]);
    widths.push_back(found == table.end() ? static_cast<int>(kStoredDefaultWidth) : found->second);
  }
  return widths;
}

// Walks the layers, taking each count off the offset until it falls inside one. With counts 24 and
// 33, offset 56 is past layer 0, becomes 32, and names layer 1, position 32.
std::optional<ColumnCommand> FindColumnCommand(unsigned id, const std::vector<int>& columnCounts)
{
  // Has to come first: a negative offset would pass the comparison for the first layer and give a
  // negative position.
  if (id < kFirstColumnMenuCommand)
    return std::nullopt;
  int64_t offset = static_cast<int64_t>(id) - kFirstColumnMenuCommand;
  for (size_t layer = 0; layer < columnCounts.size(); ++layer) {
    if (offset < columnCounts[layer])
      return ColumnCommand{static_cast<int>(layer), static_cast<int>(offset)};
    // A negative count is treated as an empty layer, here and in ColumnCommandId, so the two stay
    // inverse to each other.
    offset -= std::max(columnCounts[layer], 0);
  }
  return std::nullopt;
}

// The position is not checked against the layer's count; one past the end gives the id of a
// following layer's column.
unsigned ColumnCommandId(int layer, int position, const std::vector<int>& columnCounts)
{
  int64_t id = kFirstColumnMenuCommand;
  for (int l = 0; l < layer && l < static_cast<int>(columnCounts.size()); ++l)
    id += std::max(columnCounts[static_cast<size_t>(l)], 0);
  return static_cast<unsigned>(id + position);
}

// The position passed in is a catalogue position, the one returned a display position.
std::optional<int> HideColumn(LayerColumns& columns, int layer, const Catalogue& catalogue,
                              int position)
{
  if (position < 0 || static_cast<size_t>(position) >= catalogue.size())
    return std::nullopt;
  const ColumnKey id = catalogue[static_cast<size_t>(position)];
  if (id == KeyColumnOf(layer))
    return std::nullopt;
  const auto at = std::find(columns.keys.begin(), columns.keys.end(), id);
  if (at == columns.keys.end())
    return std::nullopt;
  // Taken before the erase, which invalidates the iterator and moves the later columns left.
  const int display = static_cast<int>(at - columns.keys.begin());
  columns.keys.erase(at);
  columns.shown.Reset(position);
  columns.marks.Reset(position);
  return display;
}

bool ShowColumn(LayerColumns& columns, int layer, const Catalogue& catalogue, int position)
{
  if (position < 0 || static_cast<size_t>(position) >= catalogue.size())
    return false;
  const ColumnKey id = catalogue[static_cast<size_t>(position)];
  if (RecordSide(layer) == 2 &&
      std::find(std::begin(kRecordUnshownIds), std::end(kRecordUnshownIds), id) !=
          std::end(kRecordUnshownIds))
    return false;
  if (!columns.titles.count(id))
    return false;
  if (std::find(columns.keys.begin(), columns.keys.end(), id) != columns.keys.end())
    return false;
  columns.keys.push_back(id);
  columns.shown.Set(position);
  columns.marks.Reset(position);
  return true;
}

void ApplyShownStates(LayerColumns& columns, const Catalogue& catalogue,
                      const NS_ZEQ::CStatusManage& flags)
{
  // The old order is moved out because the key list is rebuilt from empty below. The flags must be
  // a separate object from columns.shown, which is reset before they are read.
  const std::vector<ColumnKey> before = std::move(columns.keys);
  columns.shown.SetCount(static_cast<int>(catalogue.size()), 1);
  columns.keys.clear();
  auto show = [&](int position) {
    // The last test keeps the second pass from adding again what the first pass has placed.
    if (position < 0 || !flags.IsSet(position) || columns.shown.IsSet(position))
      return;
    columns.shown.Set(position);
    columns.keys.push_back(catalogue[static_cast<size_t>(position)]);
  };
  // If 5, 1 were shown and the flags name 1, 3 and 5, this pass gives 5, 1 and the next one
  // appends 3.
  for (ColumnKey id : before)
    show(CataloguePosition(catalogue, id));
  for (size_t i = 0; i < catalogue.size(); ++i)
    show(static_cast<int>(i));
}

bool ToggleColumnMark(LayerColumns& columns, const Catalogue& catalogue, int displayPosition)
{
  if (displayPosition < 0 || static_cast<size_t>(displayPosition) >= columns.keys.size())
    return false;
  // The mark is kept by catalogue position, so it stays with its column when the display order
  // changes.
  const int position =
      CataloguePosition(catalogue, columns.keys[static_cast<size_t>(displayPosition)]);
  if (position < 0)
    return false;
  // The marks may be shorter than the catalogue, so they are grown before the position is used.
  if (columns.marks.GetCount() < static_cast<int>(catalogue.size()))
    columns.marks.SetCount(static_cast<int>(catalogue.size()), 0);
  columns.marks.Toggle(position);
  return true;
}

bool SwapShownColumns(LayerColumns& columns, int a, int b)
{
  const int n = static_cast<int>(columns.keys.size());
  if (a < 0 || b < 0 || a >= n || b >= n)
    return false;
  // Only the key list changes; shown states and marks go by catalogue position and stay valid.
  // Equal positions are accepted and change nothing.
  std::swap(columns.keys[static_cast<size_t>(a)], columns.keys[static_cast<size_t>(b)]);
  return true;
}

}  // namespace gridview
