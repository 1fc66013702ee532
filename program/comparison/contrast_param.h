// CContrastParam: the settings of one comparison window that every pane reads: the comparison
// mode, the time flag and the file list in row order.
//
// Ownership: made and owned by the window's file list; the panes hold plain pointers to it and
// live no longer than the window. The item pointers are the rows' (not owned here).
// User-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

struct ContrastFileItem;
namespace VYK90 {
struct VarInfoTable;
}

enum ContrastMode : uint8_t {
  kContrastCycles = 0,
  kContrastSteps = 1,
  kContrastWhole = 2,
};

class CContrastParam {
public:
  uint8_t absoluteTime = 1;  // 0 while the times are shown relative
  uint8_t mode = kContrastWhole;
  std::vector<ContrastFileItem*> items;

  // Where `index` stands in the item's list of the current mode (its chosen cycles in the cycle
  // comparison, its chosen steps in the step comparison); 0 in the whole-test comparison and for
  // an index the list does not hold.
  int RowOffsetOf(const ContrastFileItem& item, uint32_t index) const;
};

// The record layout of the first file compared (included and loaded), by which the comparison
// names and offers the files' variable columns; null without one. The table is the file's
// reader's: valid while that file stays in the list.
const VYK90::VarInfoTable* FirstComparedLayout(const CContrastParam& param);
// The record layouts of every file compared (included and loaded), in list order: files of other
// layouts may hold variables the first one lacks. The tables are the files' readers'.
std::vector<const VYK90::VarInfoTable*> ComparedLayouts(const CContrastParam& param);
