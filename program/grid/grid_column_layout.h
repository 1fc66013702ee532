// The record grid's column layout without windows: the default widths of the three layers, the
// restore of a layer's shown columns and widths from the document's view layout or the parameter
// profile, the write-back of the shown flags, the column-menu and header actions on a layer's
// columns, and the width a shown column is drawn with.
//
// A layer's catalogue is the ordered list of column ids the data access gives for it (its fixed
// columns first, then the file's variable and auxiliary columns); a column's catalogue position is
// its index there, and the layer's shown states and marks have one position per catalogue
// position. Widths are matched to columns by id, never by their order of ids.
//
// The functions change only what they are given; the grid view owns the layers and the tables.
// User-interface thread (no lock).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "program/grid/grid_view_ids.h"
#include "program/settings/view_layout.h"
#include "toolkit/folding_list/folding_data_access.h"

namespace gridview {

using NS_ZEQ_LIST::ColumnKey;
using WidthTable = std::map<ColumnKey, int>;
using Catalogue = std::vector<ColumnKey>;

// Fixed columns of each layer, before the file's own columns.
inline constexpr int kCycleFixedColumns = 24;
inline constexpr int kStepFixedColumns = 31;
inline constexpr int kRecordFixedColumns = 8;
// The width of a column the table does not hold, and the limits of a drawn width.
inline constexpr int kUnknownColumnWidth = 105;
inline constexpr int kHighLayerColumnWidth = 80;
inline constexpr int kMinColumnWidth = 20;
inline constexpr int kMaxColumnWidth = 200;
// What a view-layout record made from the profile holds.
inline constexpr int32_t kDefaultDecimals = -1;
inline constexpr uint32_t kStoredDefaultWidth = 100;
inline constexpr uint8_t kDefaultUnitChoice = 0xFF;
inline constexpr uint8_t kCapacityUnitChoice = 1;
// The unit choice of the capacity and energy columns in the records a test opens with.
inline constexpr uint8_t kOpeningCapacityUnitChoice = 0;

// The key column of a layer (0 cycle number, 1 step id, 2 and 3 record serial); it cannot be
// hidden.
ColumnKey KeyColumnOf(int layer);
int FixedColumnCount(int layer);

// --- default widths ---
// Clears the table and fills the layer's default widths (cycle, step, record; 3 as the record).
void FillDefaultWidths(int layer, WidthTable& table);
// The widths of the catalogue's columns after the layer's fixed columns (an id already present
// is overwritten): 100 on the cycle layer; 160 for the clock and the last six floats on the other
// layers, else 100.
void AddFurtherWidths(int layer, const Catalogue& catalogue, WidthTable& table);
// A layer's defaults restored: the cycle layer its default table, the step and record layers their
// defaults and further columns.
void RestoreLayerDefaultWidths(int layer, const Catalogue& catalogue, WidthTable& table);

// The drawn width of a column: limited to 20 .. 200; 105 when the table does not hold the id.
int DrawnColumnWidth(const WidthTable& table, ColumnKey id);

// --- restore and write-back ---
// The profile's lists of a layer: the shown ids, and the widths of the catalogue's columns in
// catalogue order (as the header resize stores them).
struct ProfileLayer {
  std::vector<uint32_t> shown;
  std::vector<int> widths;
};

// Restores a layer from its view-layout records, or, when there are none, from the profile,
// filling the records then (one per catalogue column, shown when the profile lists it). Returns
// the shown ids in order and sets widths in the table: from every record by id; from the
// profile by catalogue position when its width list has one width per catalogue column (widths
// of 0 or less leave the table's width), else the layer's default widths are restored.
std::vector<ColumnKey> RestoreLayerLayout(int layer, const Catalogue& catalogue,
                                          std::vector<ColumnSetting>& stored,
                                          const ProfileLayer& profile, WidthTable& table);

// The layer shows the given ids (at most one per catalogue column, ids outside the catalogue
// dropped): every shown state is turned off, then on for each of them.
void ApplyShownIds(NS_ZEQ_LIST::LayerColumns& columns, const Catalogue& catalogue,
                   const std::vector<ColumnKey>& ids);
// The records a layer's view layout takes when a test opens without a layout block and the layout
// table keeps no columns for the layer (nothing when the layer has records): one per default
// column, in the order given, shown when the profile's list holds it, unit choice 0 for the
// capacity and energy columns (else none), no decimals, and the column's default width (the
// layer's default widths and further columns; 100 for a column they lack), so that the test
// opens with the grid's default widths and keeps them.
void FillOpeningColumns(int layer, const Catalogue& defaults, const std::vector<uint32_t>& shown,
                        std::vector<ColumnSetting>& stored);
// Brings the layer's records in line with what the layer shows, so that the file's own layout
// brings the columns back as they were: the shown columns first, in display order, shown 1, with
// the widths the table holds for them, then the other records in their order, shown 0, with the
// widths they have (a hidden column's record took its width while it was shown). A shown column
// without a record gets one (unit choice none, no decimals). Units and decimals stay with their
// ids.
void StoreShownColumns(const NS_ZEQ_LIST::LayerColumns& columns, const WidthTable& table,
                       std::vector<ColumnSetting>& stored);
// The records in the order of their columns in the catalogue (records of other ids last, in
// their order): the settings dialog lists a layer's columns so.
void SortByCatalogue(const Catalogue& catalogue, std::vector<ColumnSetting>& stored);
// The widths of the catalogue's columns in catalogue order, for the profile (the cycle layer its
// first 24); a column the table lacks gives 100.
std::vector<int> CatalogueWidths(int layer, const Catalogue& catalogue, const WidthTable& table);

// --- column menus and headers ---
// The layer and catalogue position of a column-menu command; empty for an id past all layers.
struct ColumnCommand {
  int layer = -1;
  int position = -1;
};
std::optional<ColumnCommand> FindColumnCommand(unsigned id, const std::vector<int>& columnCounts);
// The command id of a layer's catalogue position.
unsigned ColumnCommandId(int layer, int position, const std::vector<int>& columnCounts);

// Hides a shown column: its shown state and mark are turned off and it leaves the shown list.
// Returns its former display position; empty when it was not shown or is the key column.
std::optional<int> HideColumn(NS_ZEQ_LIST::LayerColumns& columns, int layer,
                              const Catalogue& catalogue, int position);
// Appends a column at the right end: shown state on, mark off. False (nothing changed) for a
// column already shown, without a title, or the record layer's ids 12 and 13.
bool ShowColumn(NS_ZEQ_LIST::LayerColumns& columns, int layer, const Catalogue& catalogue,
                int position);
// The layer shows the columns whose flags are set: those it showed already where they stood (a
// dragged order stays), then the others in catalogue order.
void ApplyShownStates(NS_ZEQ_LIST::LayerColumns& columns, const Catalogue& catalogue,
                      const NS_ZEQ::CStatusManage& flags);
// A header click on display position: flips the shown column's mark; false past the list.
bool ToggleColumnMark(NS_ZEQ_LIST::LayerColumns& columns, const Catalogue& catalogue,
                      int displayPosition);
// A header drag: the shown columns at the two display positions exchange places.
bool SwapShownColumns(NS_ZEQ_LIST::LayerColumns& columns, int a, int b);

}  // namespace gridview
