// The fold tree: the model behind the folding list view.
//
// A data access builds a tree of FoldNode (for the record grid: cycles, under them steps, under
// them records) and hands it to a CFoldingLayer, which turns the tree into a list of visible rows:
// the root's children in order, each node one row followed (unless it is folded) by the rows of
// its children. A node without a child list is a leaf group: its count leaf items show as rows of
// their own one level deeper. The root itself is never a row.
//
// A path names an item by child indices from the root down; for a leaf item the last element is
// its index inside the leaf group. The selection of the view is kept as paths, so it survives
// folds: PathToRow gives the row of the deepest visible item on a path.
//
// Speed. The layer keeps, in every node, the number of visible rows under it, and for every child
// list a Fenwick tree of the children's row counts. Finding the node of visible row N, the row of
// a path and folding one node each cost O(depth * log(children)), however long the list; walks
// over consecutive rows (GetRowsInfo) cost one step per row after the first.
//
// Nodes built when first needed. A builder may leave a node pending: count > 0, no child list
// yet, and its open and total rows given as the builder counted them (its children in the fold
// states they will be built with). The layer then takes the node as it is, and asks the builder
// (BuildChildren) to link its children the first time it needs them: when a row inside it is
// located, drawn or named by a path, or a level fold reaches below it. Binding a tree of pending
// cycles costs one step per cycle; a page built from it builds only the cycles it shows.
//
// Children made when first needed. A builder may also leave the children of the root unmade: the
// root's list holds count null slots, and the layer takes an unmade child's visible rows and fold
// state from the builder (ChildRows) and, only when the rows with every node open are asked for
// (GetTotalRowCount, GetAbsoluteRow), its rows with every node open (ChildTotal). The layer asks
// the builder to make the child itself (MakeChild) the first time it needs the node: when a row
// inside or at it is located, drawn or named by a path, or a fold reaches it. Binding a root of
// unmade children costs a sum a child and no node; a page builds the children it shows.
//
// Level folds. A level fold (SetLevelFolded) sets the folded flag of every node of the levels it
// reaches that is made so far, and keeps the level's state: a node of that level made or built
// later takes it (the layer sets its flag after MakeChild and BuildChildren), and a builder counts
// the rows of unmade children and pending nodes with it (LevelFold). A fold of a single node
// afterwards stays with that node. So folding or opening a whole level makes no node: it costs a
// visit of the nodes made so far and a recount of the root's list.
//
// Ownership and lifetime. The data access allocates, links and frees the nodes; the layer never
// creates or frees one. After SetRoot the layer writes the folded flags and its own bookkeeping
// fields of the nodes: from then on folds go through the layer (a data access that changes flags
// itself hands the root over again with SetRoot). The layer must not be used after the nodes are
// freed. The root is not owned.
//
// Threads: a layer and its nodes belong to one thread (the user-interface thread); no lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/geometry.h"

// One node of the fold tree.
struct FoldNode {
  FoldNode* parent = nullptr;     // null for the root, and only for the root
  uint8_t level = 0;              // root 0, its children 1, ...; the builder stores it
  uint8_t folded = 0;             // 1 folded (children hidden), 0 open
  uint8_t pending = 0;            // 1: children not linked yet (see above); the layer clears it
  int32_t count = 0;              // children in the list, or leaf items of a leaf group
  FoldNode** children = nullptr;  // the child list, or null for a leaf group
  std::uintptr_t data = 0;        // the builder's word (a record pointer or a small marker)

  // Bookkeeping of the layer, set by SetRoot and kept up to date by every fold; builders leave
  // these alone, but for the open and total rows of a pending node.
  int32_t slot = 0;     // index in the parent's child list
  int32_t sums = -1;    // index of the child sums of the node's list in the layer, -1 for none
  int64_t open = 0;     // rows under the node when it is open (its own row not counted)
  int64_t visible = 0;  // rows under the node as folded now (0 when folded)
  int64_t total = 0;    // rows under the node with every node open (a root with unmade
                        // children: -1 until the layer is asked for it)
};
static_assert(sizeof(FoldNode) <= 64, "a node a cache line: a long test makes one per cycle shown");

// What the layer reads of a child the builder has not made yet (CFoldingLayer::ChildRows): its
// rows as the builder will make it.
struct FoldChildRows {
  int64_t open = 0;    // rows under the child when it is open (0 for a child without rows)
  uint8_t folded = 0;  // 1 folded, 0 open
};

// One visible row, as the layer describes it for the view.
struct FoldRowInfo {
  int32_t layer = -1;                // 0-based layer: level - 1 for a node row, the group's level
                                     // for a leaf row
  int32_t state = -1;                // 1 folded, 0 open, -1 cannot fold
  std::uintptr_t data = 0;           // a node row: the node's data; a leaf row: its leaf index
  const FoldNode* parent = nullptr;  // a node row: its parent; a leaf row: its leaf group
  std::vector<std::wstring> texts;   // cell texts, one per column of the layer (the view's)
  platform::Rect glyph;              // the fold glyph on screen, set when the row is drawn
};

namespace NS_ZEQ_LIST {

using FoldPath = std::vector<int32_t>;

// What the view and the record grid use of a fold tree. Rows are visible rows counted from 0.
// Nobody deletes a layer through this interface.
class IFoldingLayer {
public:
  // Takes the root (*root) when it is not null, has no parent and a count above 0: stores it,
  // computes the depth and the row counts, returns 1. Otherwise 0 and the previous root stays.
  virtual int SetRoot(FoldNode** root) = 0;
  // Level of the row's item (a leaf row: its group's level + 1); -1 outside the list.
  virtual int GetRowLevel(int row) = 0;
  virtual int GetVisibleRowCount() = 0;
  // Rows with every node open.
  virtual int GetTotalRowCount() = 0;
  // The row's number in the fully open list; -1 outside the list; a flat tree: the row itself.
  virtual int GetAbsoluteRow(int row) = 0;
  // 1 folded or 0 open for a node row with children; -1 otherwise (and for any row of a flat
  // tree).
  virtual int GetRowFoldState(int row) = 0;
  // The folded flag of the node the path names; -1 for an empty path; 0 when the path runs into
  // a leaf group.
  virtual int GetFoldedAtPath(const FoldPath& path) = 0;
  // -1 outside the list; 0 for a flat tree; else 1 when the row can fold.
  virtual int IsRowFoldable(int row) = 0;
  // Sets the folded flag of the node shown at the row: -1 for a negative row; 0 for a flat tree,
  // a leaf row or a row beyond the list; 1 when set.
  virtual int SetRowFolded(int row, int folded) = 0;
  // Folds the parent of the row's item and returns the row the parent now stands at; -1 when
  // the row does not exist or its item is a child of the root.
  virtual int FoldParentOfRow(int row) = 0;
  // The row's path; 1 when found, else 0 with an empty path.
  virtual int RowToPath(int row, FoldPath& path) = 0;
  // The row's 0-based layer and fold state (both -1 first); 1 when found.
  virtual int GetRowLayerAndState(int row, int& layer, int& state) = 0;
  // Layers and states of the rows first .. last; 1 when row last was reached.
  virtual int GetRowsLayerAndState(int first, int last, std::vector<int>& layers,
                                   std::vector<int>& states) = 0;
  // Path of the index-th item of a 0-based layer over the whole tree, folded or not; 1 when found.
  virtual int GetLayerItemPath(int layer, int index, FoldPath& path) = 0;
  // Sets the folded flag of every node along the path, the last included; 0 for an empty path.
  virtual int SetFoldedAlongPath(const FoldPath& path, int folded) = 0;
  // Row of the deepest visible item on the path; -1 for an empty path or one that names nothing.
  virtual int PathToRow(const FoldPath& path) = 0;
  // folded 1: folds every node of the layer; otherwise opens every node of the layer and above.
  virtual int SetLevelFolded(int layer, int folded) = 0;
  // One description per row first .. last into rows (cleared first); 1 when row last was
  // reached.
  virtual int GetRowsInfo(int first, int last, std::vector<FoldRowInfo>& rows) = 0;

protected:
  ~IFoldingLayer() = default;
};

// The fold tree holder; a data access carries it as a second base.
class CFoldingLayer : public IFoldingLayer {
public:
  CFoldingLayer();
  virtual ~CFoldingLayer();
  CFoldingLayer(const CFoldingLayer&) = delete;
  CFoldingLayer& operator=(const CFoldingLayer&) = delete;

  int SetRoot(FoldNode** root) override;
  int GetRowLevel(int row) override;
  int GetVisibleRowCount() override;
  int GetTotalRowCount() override;
  int GetAbsoluteRow(int row) override;
  int GetRowFoldState(int row) override;
  int GetFoldedAtPath(const FoldPath& path) override;
  int IsRowFoldable(int row) override;
  int SetRowFolded(int row, int folded) override;
  int FoldParentOfRow(int row) override;
  int RowToPath(int row, FoldPath& path) override;
  int GetRowLayerAndState(int row, int& layer, int& state) override;
  int GetRowsLayerAndState(int first, int last, std::vector<int>& layers,
                           std::vector<int>& states) override;
  int GetLayerItemPath(int layer, int index, FoldPath& path) override;
  int SetFoldedAlongPath(const FoldPath& path, int folded) override;
  int PathToRow(const FoldPath& path) override;
  int SetLevelFolded(int layer, int folded) override;
  int GetRowsInfo(int first, int last, std::vector<FoldRowInfo>& rows) override;

  const FoldNode* GetRoot() const { return m_root; }
  // Levels under the root of the nodes built so far (a pending node counts one level under it):
  // 0 empty, 1 a flat list, ...
  int GetDepth() const { return m_depth; }

  // Where a visible row stands: the node shown at it (leaf -1), or a leaf group and the leaf
  // index inside it.
  struct RowItem {
    FoldNode* node = nullptr;
    int32_t leaf = -1;
  };

protected:
  // Links the children of a pending node of the tree the layer holds (children, count and the
  // children's fields as for any node), exactly as many rows as the builder counted for it. The
  // layer calls it once per node, on its own thread, and does the node's bookkeeping after it.
  // A layer whose builder leaves no node pending never calls it.
  virtual void BuildChildren(FoldNode* node);
  // Builds every pending node of the tree the layer holds.
  void BuildAll();
  // For a root whose children the builder left unmade (null slots in its list): the rows of the
  // unmade child at index as it will be made, its rows with every node open (the total it will be
  // made with), and the child made (parent, level, data,
  // folded flag, count and pending state, its open and total rows as for a pending node; the
  // builder owns it). The layer makes each child once, on its own thread, and does the child's
  // bookkeeping after it. A layer whose builder leaves no child unmade never calls them.
  virtual FoldChildRows ChildRows(const FoldNode* parent, int index);
  virtual int64_t ChildTotal(const FoldNode* parent, int index);
  virtual FoldNode* MakeChild(FoldNode* parent, int index);
  // The folded flag a node of the level is made with since the last level fold that reached the
  // level (1 folded, 0 open), or -1 when none did since the root was set: the builder's own.
  int LevelFold(int level) const;

private:
  class ChildSums;
  class RowWalk;

  bool IsFlat() const { return m_depth <= 1; }
  // The node with its children linked (BuildChildren for a pending node).
  FoldNode* Built(FoldNode* node);
  // A node's child at index (0 <= index < count of a node with a list), made first when unmade.
  FoldNode* Child(FoldNode* node, int index);
  // The item at a visible row; false outside the list. path and absolute are filled when given.
  // Builds the pending nodes it passes through.
  bool Locate(int64_t row, RowItem& item, FoldPath* path, int64_t* absolute);
  FoldNode* NodeAtPath(const FoldPath& path);
  // Sets a node's folded flag and updates the row counts of the node and its ancestors.
  void SetFolded(FoldNode* node, uint8_t folded);
  // Recomputes every count and sum below the root (after a change of many flags).
  void Recount();
  int64_t CountNode(FoldNode* node, int slot);
  static FoldRowInfo Describe(const RowItem& item);
  // Gives the nodes made under `node` (it included when `self`) the folds of their levels.
  void TakeLevelFolds(FoldNode* node, bool self);

  FoldNode* m_root = nullptr;
  int m_depth = 0;
  std::vector<ChildSums> m_sums;
  std::vector<int8_t> m_levelFolds;  // by level: LevelFold
};

}  // namespace NS_ZEQ_LIST
