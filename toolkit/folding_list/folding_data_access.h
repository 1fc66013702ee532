// What the folding list view asks of the data it shows, and the column records it keeps per layer.
//
// IFoldingDataAccess is implemented by a data access (the record grid's) that also carries a
// CFoldingLayer: it builds the fold nodes, hands the layer out, names the columns of every layer
// and fills the cell texts of the rows on the page. The view calls it on the user-interface thread
// only and never deletes it; the access's owner does, after the view let go of it.
//
// Column keys are 32-bit names of a layer's columns that the data access defines. The base view's
// drawing reads a row's cell text and a column's mark at the index key, so a data access that
// relies on the base drawing keeps its keys below the layer's column count.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "toolkit/folding_list/fold_tree.h"
#include "toolkit/status_manage.h"

namespace NS_ZEQ_LIST {

using ColumnKey = uint32_t;
using ColumnTitles = std::map<ColumnKey, std::wstring>;
using ColumnLists = std::map<int, std::vector<ColumnKey>>;

class IFoldingDataAccess {
public:
  // (Re)builds the fold nodes; 0 when there is nothing to show.
  virtual int BuildFoldingTree() = 0;
  // Hands out the fold-tree interface and sets its root; the result is that of SetRoot.
  virtual int GetRootLayer(IFoldingLayer** layer) = 0;
  // One column count per layer (the vector's length is the layer count); 0 on failure.
  virtual int GetLayerColumnCounts(std::vector<int>& counts) = 0;
  // The titles of the layer's count columns, by key.
  virtual int GetColumnTitles(int layer, ColumnTitles& titles, int count) = 0;
  // Fills the cell texts of every row of the list, whose first element is visible row firstRow.
  // Each row comes with texts sized to its layer's column count.
  virtual int GetRowTexts(int firstRow, std::vector<FoldRowInfo>& rows) = 0;
  // The default column keys of every layer in display order; false on failure.
  virtual bool GetDefaultColumnIds(ColumnLists& lists, int layerCount) = 0;
  virtual ~IFoldingDataAccess() = default;
};

// The columns of one layer of the view.
struct LayerColumns {
  NS_ZEQ::CStatusManageMul marks;  // one state per key; a marked column's cells are tinted
  std::vector<ColumnKey> keys;     // the columns as the header shows them, in display order
  ColumnTitles titles;             // key -> title, as the data access gives them
  NS_ZEQ::CStatusManageMul shown;  // one state per position of the default list (menu checks)
};

}  // namespace NS_ZEQ_LIST
