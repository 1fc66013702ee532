// The state of a folding list view without its windows: the bound data access and fold tree, the
// column records of every layer, the rows on the page with their texts, the scroll state, the
// selection and the column menus' command ids. The view (view/folding_list_view.h) owns one,
// mirrors its scroll states into its scroll bars and draws what it holds; tests drive it alone.
//
// Rows are visible rows of the fold tree; page rows count from the first visible row. Only the
// rows on the page are described and only their texts are asked of the data access.
//
// The selection is kept as paths (with the rows they stand at now), so it follows folds: a
// selected row hidden by a fold maps to the row of its folded ancestor, and back when reopened.
//
// Ownership: the data access and the fold tree it hands out are borrowed; the owner keeps them
// alive while they are bound and binds again (or destroys the view) before freeing them.
// Threads: the user-interface thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "toolkit/folding_list/fold_tree.h"
#include "toolkit/folding_list/folding_data_access.h"
#include "toolkit/folding_list/folding_layout.h"

namespace NS_ZEQ_LIST {

// One item of a layer's column menu.
struct ColumnMenuItem {
  unsigned id = 0;
  std::wstring title;
  bool checked = false;
};

class CFoldingListModel {
public:
  // Command id of the first column-menu item; ids count on across the layers.
  static constexpr unsigned kFirstColumnMenuId = 2100;

  CFoldingListModel() = default;
  CFoldingListModel(const CFoldingListModel&) = delete;
  CFoldingListModel& operator=(const CFoldingListModel&) = delete;

  // --- binding, in the order the view runs it ---
  // Stores the access, builds its tree and reads the column counts and default lists; -1 for a
  // null access or when any of these fails (the access stays stored unless it was null). The
  // rows of the page are dropped first: they point into the nodes a rebuild frees.
  int Attach(IFoldingDataAccess* access);
  // Clears the current row and the selection and makes one empty column record per layer.
  void ClearSelectionAndLayers();
  // The base layer reset: every default column shown, keys from the default lists (a position
  // past a shorter list is its own key), marks clear, titles from the data access.
  void ResetLayers();
  // Back to the first row with the tree's visible-row total; updates the vertical scroll state.
  void Rewind();
  // The column menus of all layers, with their command ids; fills the id -> key maps.
  std::vector<std::vector<ColumnMenuItem>> BuildColumnMenus();

  // --- columns ---
  // The width of the layer's column at a position: from the layer's width map (layers 2 and 3
  // share one), else the default width; layers above 3 always the default.
  int GetColumnWidth(int layer, int position) const;
  // Position of the key in the layer's default list; -1 when absent.
  int FindColumn(int layer, ColumnKey key) const;
  // The key of a column-menu command; false for an id no menu holds.
  bool MenuCommandKey(unsigned id, int& layer, ColumnKey& key) const;
  // Exchanges the keys at two positions of a layer's list; false when either does not exist.
  bool SwapKeys(int layer, int a, int b);
  // Clears every mark of a layer.
  void ClearMarks(int layer);

  // --- rows ---
  // Describes the rows on the page and asks the data access for their texts.
  void RefreshVisibleRows();
  // Recomputes the page from the rows area's height and the vertical scroll state, then the rows
  // of the selected paths.
  void UpdateScrollBar();
  void SetRowsAreaHeight(int height) { m_rowsAreaHeight = height; }
  // Makes row the first visible row (clamped to the scroll state); true when it changed (the rows
  // are then refreshed).
  bool ScrollTo(int row);
  // The vertical scroll bar's action; true when the page moved.
  bool OnVScroll(unsigned code, int trackPos);
  // A wheel step (delta > 0 away from the user); true when the page moved.
  bool OnWheel(int delta);
  // Folds or opens the page row's node; false when the row cannot fold.
  bool ToggleFold(int pageRow);
  // Takes the visible-row total again from the fold tree (after folds made on it directly) and
  // updates the vertical scroll state; the page's rows are not refreshed.
  void RecountRows();

  // --- horizontal ---
  // The horizontal state for the widest header over a rows area of the given width.
  void CalcHeaderWidth(int widest, int rowsAreaWidth);
  // The horizontal bar's action; true when the offset changed.
  bool OnHScroll(unsigned code, int trackPos);

  // --- selection ---
  // Without toggle the row becomes the current and only selected row. With toggle a selected
  // row is removed (the only selected row stays) and another row is added; the current row stays.
  void SelectRow(int row, bool toggle);
  // Forgets the current row; the selection stays.
  void ClearCurrentRow() { m_current = -1; }
  // The arrow keys; true when something changed.
  bool OnKeyUp();
  bool OnKeyDown();

  // --- state ---
  IFoldingDataAccess* DataAccess() const { return m_access; }
  IFoldingLayer* Layer() const { return m_layer; }
  bool IsBound() const { return m_access && m_layer; }
  int LayerCount() const { return static_cast<int>(m_columnCounts.size()); }
  const std::vector<int>& ColumnCounts() const { return m_columnCounts; }
  const ColumnLists& DefaultLists() const { return m_defaults; }
  std::vector<LayerColumns>& Layers() { return m_layers; }
  const std::vector<LayerColumns>& Layers() const { return m_layers; }
  std::vector<FoldRowInfo>& Rows() { return m_rows; }
  const std::vector<FoldRowInfo>& Rows() const { return m_rows; }
  const std::vector<FoldPath>& SelectedPaths() const { return m_selectedPaths; }
  const std::vector<int>& SelectedRows() const { return m_selectedRows; }
  int CurrentRow() const { return m_current; }
  int FirstVisibleRow() const { return m_first; }
  int VisibleRowTotal() const { return m_total; }
  int RowsOnPage() const { return m_rowsOnPage; }
  // Rows described on the page now: min(rows on page, descriptions).
  int DescribedRows() const;
  bool IsVScrollActive() const { return m_vActive; }
  const ScrollBarState& VBar() const { return m_vbar; }
  const ScrollBarState& HBar() const { return m_hbar; }
  int HorizontalOffset() const { return m_hOffset; }
  int ExtraColumns() const { return m_extraColumns; }
  void SetExtraColumns(int count) { m_extraColumns = count; }
  // The width maps a derived view fills: layer 0, layer 1, layers 2 and 3.
  std::map<ColumnKey, int>& WidthMap(int layer);

private:
  void RemapSelection();
  bool MoveFirst(int row);

  IFoldingDataAccess* m_access = nullptr;
  IFoldingLayer* m_layer = nullptr;
  std::vector<int> m_columnCounts;
  ColumnLists m_defaults;
  std::vector<LayerColumns> m_layers;
  std::vector<std::map<unsigned, ColumnKey>> m_menuKeys;
  std::map<ColumnKey, int> m_widths[3];

  std::vector<FoldRowInfo> m_rows;
  int m_total = 1;
  int m_first = 0;
  int m_rowsOnPage = 0;
  int m_rowsAreaHeight = 0;
  bool m_vActive = false;
  ScrollBarState m_vbar;
  ScrollBarState m_hbar;
  int m_hOffset = 0;
  int m_extraColumns = 0;

  std::vector<FoldPath> m_selectedPaths;
  std::vector<int> m_selectedRows;
  int m_current = -1;
};

}  // namespace NS_ZEQ_LIST
