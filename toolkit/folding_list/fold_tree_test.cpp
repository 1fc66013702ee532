/*
 * Checks CFoldingLayer by running folds and queries on small trees built in memory and comparing
 * the answers with independent ones. Fixed cases use a 14-row sample tree whose numbers are worked
 * by hand. Random cases compare the layer with a plain recursive walk that reads the same folded
 * flags the layer writes. The lazy cases run two layers side by side over trees of one shape, one
 * linked whole and one whose cycles are left pending or unmade, and require equal answers while
 * logging which cycles the builder was asked for. Trees own the nodes, so each outlives the layer
 * bound to it, and folded flags set by a test itself go in before SetRoot.
 */
#include "toolkit/folding_list/fold_tree.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <random>
#include <set>

namespace NS_ZEQ_LIST {
namespace {

// A small tree owned by the test: cycles of steps of records. A cycle given no steps is a node
// of count 0 (with an empty list).
class TestTree {
public:
  // Each inner list is a cycle and each number in it a step's record count. A step gets its count
  // directly and no child list, which makes it a leaf group, while counts of cycles and the root
  // come from Link. For {3, 3} the cycle ends with count 2 and each step with count 3.
  explicit TestTree(const std::vector<std::vector<int>>& cycles)
  {
    root = NewNode(nullptr, 0);
    for (const auto& steps : cycles) {
      FoldNode* cycle = NewNode(root, 1);
      for (int records : steps) {
        FoldNode* step = NewNode(cycle, 2);
        step->count = records;
        Link(cycle, step);
      }
      // For a cycle without steps this stores data() of an empty vector, which may or may not be
      // null. Code that walks the tree must therefore look at count before it reads anything from
      // children.
      EnsureList(cycle);
      Link(root, cycle);
    }
  }

  FoldNode* root = nullptr;

private:
  // Nodes are numbered from 1 in creation order, so two trees of the same shape carry equal data
  // at equal places. The lazy tests rely on this to compare rows across two trees.
  FoldNode* NewNode(FoldNode* parent, uint8_t level)
  {
    FoldNode& node = m_nodes.emplace_back();
    node.parent = parent;
    node.level = level;
    node.data = m_nodes.size();
    return &node;
  }
  std::vector<FoldNode*>& EnsureList(FoldNode* node)
  {
    auto& list = m_lists[node];
    node->children = list.data();
    return list;
  }
  // push_back may move the vector's storage, so the parent's list pointer is taken again after
  // each child. The count follows the vector's size.
  void Link(FoldNode* parent, FoldNode* child)
  {
    auto& list = m_lists[parent];
    list.push_back(child);
    parent->children = list.data();
    parent->count = static_cast<int32_t>(list.size());
  }

  // Growing a deque at its end leaves existing elements where they are, so the FoldNode pointers
  // held in parents and lists stay valid while the tree is being built.
  std::deque<FoldNode> m_nodes;
  // Adding a map entry does not move the other vectors, so the children pointers taken from them
  // hold.
  std::map<FoldNode*, std::vector<FoldNode*>> m_lists;
};

// Cycle 0: steps of 3 and 3 records; cycle 1: one step of 2; cycle 2: no steps.
// Rows, all open: 0 C0, 1 S00, 2-4 R, 5 S01, 6-8 R, 9 C1, 10 S10, 11-12 R, 13 C2.
std::vector<std::vector<int>> SampleShape()
{
  // Three cycles, three steps and 3 + 3 + 2 records give the 14 rows the cases count from.
  return {{3, 3}, {2}, {}};
}

// One query on a fresh sample tree. Paths in folded are applied in order, and each is first turned
// into a row, so a path below a node folded earlier resolves to that visible ancestor. Queries
// with two results pack them as result * 10 + size to fit the one expected number.
struct FoldCase {
  const char* what;
  std::vector<FoldPath> folded;  // nodes folded (through the layer) before the query
  std::function<int(CFoldingLayer&)> query;
  int expected;
};

TEST(FoldTreeTest, CasesOfTheSampleTree)
{
  // RowToPath leaves an empty path when the row does not exist, so a failed lookup cannot compare
  // equal to a non-empty expected path.
  auto path = [](CFoldingLayer& l, int row) {
    FoldPath p;
    l.RowToPath(row, p);
    return p;
  };
  // Absolute rows in these cases are the visible row plus the rows hidden before it. With step {0,
  // 0} folded the list starts C0, S00, S01, so row 2 has three hidden records before it and stands
  // at 2 + 3 = 5. With cycle 0 folded, row 3 is the first record of S10 and stands at 3 + 8 = 11.
  const std::vector<FoldCase> cases = {
      {"all open: visible rows", {}, [](auto& l) { return l.GetVisibleRowCount(); }, 14},
      {"all open: total rows", {}, [](auto& l) { return l.GetTotalRowCount(); }, 14},
      {"cycle folded: visible rows", {{0}}, [](auto& l) { return l.GetVisibleRowCount(); }, 6},
      {"cycle folded: total unchanged", {{0}}, [](auto& l) { return l.GetTotalRowCount(); }, 14},
      {"cycle folded: fold state", {{0}}, [](auto& l) { return l.GetRowFoldState(0); }, 1},
      {"cycle folded: next cycle's row", {{0}}, [](auto& l) { return l.PathToRow({1}); }, 1},
      {"first row is the first cycle", {}, [&](auto& l) { return path(l, 0) == FoldPath{0}; }, 1},
      {"last row is the empty cycle", {}, [&](auto& l) { return path(l, 13) == FoldPath{2}; }, 1},
      {"row past the end has no path",
       {},
       [&](auto& l) {
         // The path starts non-empty so that the expected 0 also proves it was cleared; a leftover
         // element would give 1.
         FoldPath p{7};
         return l.RowToPath(14, p) * 10 + static_cast<int>(p.size());
       },
       0},
      {"second record of first step: path",
       {},
       [&](auto& l) {
         return path(l, 3) == FoldPath{0, 0, 1};
       },
       1},
      {"second record of first step: row",
       {},
       [](auto& l) {
         return l.PathToRow({0, 0, 1});
       },
       3},
      {"record under folded step: its row",
       {{0, 0}},
       [](auto& l) {
         // Records of a folded step have no row, so the answer is the step itself at row 1, the
         // deepest visible item on the path.
         return l.PathToRow({0, 0, 1});
       },
       1},
      {"record under folded cycle: its row",
       {{0}},
       [](auto& l) {
         return l.PathToRow({0, 1, 2});
       },
       0},
      {"leaf index past its group",
       {},
       [](auto& l) {
         // The first step has records 0 to 2, so index 3 names nothing and gives -1 instead of the
         // step's row.
         return l.PathToRow({0, 0, 3});
       },
       -1},
      {"empty path", {}, [](auto& l) { return l.PathToRow({}); }, -1},
      {"absolute row after folded step", {{0, 0}}, [](auto& l) { return l.GetAbsoluteRow(2); }, 5},
      {"absolute row of a record after", {{0, 0}}, [](auto& l) { return l.GetAbsoluteRow(4); }, 7},
      {"absolute row after a folded cycle", {{0}}, [](auto& l) { return l.GetAbsoluteRow(3); }, 11},
      {"absolute row outside the list", {}, [](auto& l) { return l.GetAbsoluteRow(14); }, -1},
      {"empty cycle: fold state", {}, [](auto& l) { return l.GetRowFoldState(13); }, -1},
      {"empty cycle: not foldable", {}, [](auto& l) { return l.IsRowFoldable(13); }, 0},
      {"record: not foldable", {}, [](auto& l) { return l.IsRowFoldable(2); }, 0},
      {"step: foldable", {}, [](auto& l) { return l.IsRowFoldable(1); }, 1},
      {"row outside: foldable?", {}, [](auto& l) { return l.IsRowFoldable(99); }, -1},
      {"level of a cycle", {}, [](auto& l) { return l.GetRowLevel(0); }, 1},
      {"level of a step", {}, [](auto& l) { return l.GetRowLevel(1); }, 2},
      {"level of a record", {}, [](auto& l) { return l.GetRowLevel(2); }, 3},
      {"level of a negative row", {}, [](auto& l) { return l.GetRowLevel(-1); }, -1},
      {"fold parent of a record: step row", {}, [](auto& l) { return l.FoldParentOfRow(7); }, 5},
      {"fold parent of a record folds the step",
       {},
       [](auto& l) {
         // Row 7 is a record of S01, which stands at row 5. Folding that step hides its 3 records,
         // leaving 14 - 3 = 11 rows.
         l.FoldParentOfRow(7);
         return l.GetVisibleRowCount();
       },
       11},
      {"fold parent of a cycle", {}, [](auto& l) { return l.FoldParentOfRow(9); }, -1},
      {"fold parent of a cycle folds nothing",
       {},
       [](auto& l) {
         // Row 9 is C1, a child of the root. The root has no row to fold, so the call must leave
         // all 14 rows in place.
         l.FoldParentOfRow(9);
         return l.GetVisibleRowCount();
       },
       14},
      {"folded at a folded cycle", {{0}}, [](auto& l) { return l.GetFoldedAtPath({0}); }, 1},
      {"folded at a leaf item",
       {{0, 0}},
       [](auto& l) {
         // The path runs past the step into its leaf items, so the answer is 0 although the step
         // itself is folded.
         return l.GetFoldedAtPath({0, 0, 1});
       },
       0},
      {"folded at an empty path", {}, [](auto& l) { return l.GetFoldedAtPath({}); }, -1},
      {"fold a layer: steps folded, cycles open",
       {},
       [](auto& l) {
         // Layers count from 0, so layer 1 holds the steps. Three cycles and three folded steps
         // remain visible, 6 rows.
         l.SetLevelFolded(1, 1);
         return l.GetVisibleRowCount();
       },
       6},
      {"fold a layer keeps a folded cycle",
       {{0}},
       [](auto& l) {
         // Folding a layer leaves the layers above alone. Cycle 0 stays folded, and the rows are
         // C0, C1, S10 and C2.
         l.SetLevelFolded(1, 1);
         return l.GetVisibleRowCount();
       },
       4},
      {"open a layer opens the levels above",
       {{0}, {0, 1}},
       [](auto& l) {
         // Opening differs from folding in that it reaches the layers above too; without that,
         // cycle 0 would keep its rows hidden.
         l.SetLevelFolded(1, 0);
         return l.GetVisibleRowCount();
       },
       14},
      {"fold along a path",
       {},
       [](auto& l) {
         // The last element is a record index, not a node, so the flags set are those of cycle 0
         // and step {0, 1}. Both read 1, hence 11.
         l.SetFoldedAlongPath({0, 1, 2}, 1);
         return l.GetFoldedAtPath({0}) * 10 + l.GetFoldedAtPath({0, 1});
       },
       11},
      {"fold along an empty path", {}, [](auto& l) { return l.SetFoldedAlongPath({}, 1); }, 0},
      {"unfold along a path shows the row again",
       {{0}, {0, 1}},
       [](auto& l) {
         // With the nodes on the path open, S01 is back at row 5 and its third record at 5 + 1 + 2
         // = 8.
         l.SetFoldedAlongPath({0, 1}, 0);
         return l.PathToRow({0, 1, 2});
       },
       8},
      {"layer item: 8th record",
       {},
       [&](auto& l) {
         // Index 7 is the eighth record. The two steps of cycle 0 take indices 0 to 5, which
         // leaves 7 - 6 = 1 inside step {1, 0}.
         FoldPath p;
         return l.GetLayerItemPath(2, 7, p) == 1 && p == FoldPath{1, 0, 1};
       },
       1},
      {"layer item: 3rd step, cycle folded",
       {{0}},
       [&](auto& l) {
         // Layer items are counted over the whole tree, so the two steps hidden in folded cycle 0
         // still take indices 0 and 1.
         FoldPath p;
         return l.GetLayerItemPath(1, 2, p) == 1 && p == FoldPath{1, 0};
       },
       1},
      {"layer item past the end",
       {},
       [&](auto& l) {
         // There are 8 records, so index 8 is the first one past the end; the expected 0 covers
         // both the result and the empty path.
         FoldPath p;
         return l.GetLayerItemPath(2, 8, p) * 10 + static_cast<int>(p.size());
       },
       0},
      {"set folded: negative row", {}, [](auto& l) { return l.SetRowFolded(-1, 1); }, -1},
      {"set folded: record row", {}, [](auto& l) { return l.SetRowFolded(2, 1); }, 0},
      {"set folded: past the end", {}, [](auto& l) { return l.SetRowFolded(14, 1); }, 0},
      {"rows info past the end: result",
       {},
       [](auto& l) {
         // Rows 12 and 13 exist, so two descriptions are kept although the call returns 0 for not
         // reaching row 20.
         std::vector<FoldRowInfo> rows;
         return l.GetRowsInfo(12, 20, rows) * 10 + static_cast<int>(rows.size());
       },
       2},
      {"rows info reversed",
       {},
       [](auto& l) {
         std::vector<FoldRowInfo> rows;
         return l.GetRowsInfo(5, 4, rows);
       },
       0},
  };
  for (const FoldCase& c : cases) {
    // SetRoot and the folds write into the nodes, so every case needs its own tree or it would
    // start from the previous case's folds.
    TestTree tree(SampleShape());
    CFoldingLayer layer;
    ASSERT_EQ(layer.SetRoot(&tree.root), 1);
    for (const FoldPath& p : c.folded)
      layer.SetRowFolded(layer.PathToRow(p), 1);
    // EXPECT lets the remaining cases run after a mismatch, and the message names the case.
    EXPECT_EQ(c.query(layer), c.expected) << c.what;
  }
}

TEST(FoldTreeTest, RowInfosDescribeLayersStatesAndOwners)
{
  TestTree tree(SampleShape());
  CFoldingLayer layer;
  ASSERT_EQ(layer.SetRoot(&tree.root), 1);
  // Hiding the three records of S01 leaves 11 rows, so row 10 below is the last one, the empty
  // cycle C2, with state -1 because it has nothing to fold.
  layer.SetRowFolded(5, 1);  // the second step of cycle 0
  std::vector<FoldRowInfo> rows;
  ASSERT_EQ(layer.GetRowsInfo(0, 10, rows), 1);
  const int layers[] = {0, 1, 2, 2, 2, 1, 0, 1, 2, 2, 0};
  const int states[] = {0, 0, -1, -1, -1, 1, 0, 0, -1, -1, -1};
  ASSERT_EQ(rows.size(), 11u);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].layer, layers[i]) << i;
    EXPECT_EQ(rows[i].state, states[i]) << i;
  }
  // A record row names its leaf index and its step; a node row its data and its parent.
  const FoldNode* step = tree.root->children[0]->children[0];
  // Row 2 is the step's first record, so row 3 has leaf index 1.
  EXPECT_EQ(rows[3].data, 1u);
  EXPECT_EQ(rows[3].parent, step);
  EXPECT_EQ(rows[1].data, step->data);
  EXPECT_EQ(rows[1].parent, tree.root->children[0]);
  // Texts and glyph belong to the view; the layer hands them out empty.
  EXPECT_TRUE(rows[0].texts.empty());
  EXPECT_TRUE(rows[0].glyph.IsEmpty());

  std::vector<int> ls, ss;
  // The list ends at row 10, so the range 8 to 12 fails but still yields the three rows that
  // exist.
  EXPECT_EQ(layer.GetRowsLayerAndState(8, 12, ls, ss), 0);
  EXPECT_EQ(ls, (std::vector<int>{2, 2, 0}));
  // Both start at 0 so that the -1 read afterwards shows the failed call reset the layer.
  int l = 0, s = 0;
  EXPECT_EQ(layer.GetRowLayerAndState(-1, l, s), 0);
  EXPECT_EQ(l, -1);
}

TEST(FoldTreeTest, RootsThatAreRefusedKeepThePreviousRoot)
{
  TestTree tree(SampleShape());
  // One cycle, one step and one record make 3 rows, a count that cannot be confused with the
  // sample's 14.
  TestTree other(std::vector<std::vector<int>>{{1}});
  CFoldingLayer layer;
  ASSERT_EQ(layer.SetRoot(&tree.root), 1);
  // Records are not nodes but still count as a level, below cycles and steps.
  EXPECT_EQ(layer.GetDepth(), 3);
  // The four refusals are a null root, a null argument, a node that has a parent, and a root of
  // count 0. The sample tree must still answer after them.
  FoldNode* none = nullptr;
  EXPECT_EQ(layer.SetRoot(&none), 0);
  EXPECT_EQ(layer.SetRoot(nullptr), 0);
  FoldNode* notRoot = tree.root->children[0];
  EXPECT_EQ(layer.SetRoot(&notRoot), 0);
  FoldNode empty;
  FoldNode* emptyRoot = &empty;
  EXPECT_EQ(layer.SetRoot(&emptyRoot), 0);
  EXPECT_EQ(layer.GetRoot(), tree.root);
  EXPECT_EQ(layer.GetVisibleRowCount(), 14);
  ASSERT_EQ(layer.SetRoot(&other.root), 1);
  EXPECT_EQ(layer.GetVisibleRowCount(), 3);
}

TEST(FoldTreeTest, FlatTreesAnswerWithTheRowItself)
{
  // Root over childless nodes, and root whose items are leaf items.
  TestTree nodes(std::vector<std::vector<int>>{{}, {}, {}});
  FoldNode leafRoot;
  leafRoot.count = 5;
  FoldNode* leafRootPtr = &leafRoot;
  // The two roots have 3 and 5 rows, so the fixed rows 0 to 2 queried below exist in both.
  for (FoldNode** root : {&nodes.root, &leafRootPtr}) {
    CFoldingLayer layer;
    ASSERT_EQ(layer.SetRoot(root), 1);
    EXPECT_EQ(layer.GetDepth(), 1);
    const int count = layer.GetVisibleRowCount();
    FoldPath p;
    EXPECT_EQ(layer.RowToPath(count - 1, p), 1);
    EXPECT_EQ(p, FoldPath{count - 1});
    EXPECT_EQ(layer.PathToRow({1}), 1);
    EXPECT_EQ(layer.GetAbsoluteRow(2), 2);
    EXPECT_EQ(layer.GetRowFoldState(0), -1);
    EXPECT_EQ(layer.IsRowFoldable(0), 0);
    EXPECT_EQ(layer.SetRowFolded(0, 1), 0);
  }
}

// Rows under a node with everything open.
int TotalUnder(const FoldNode* n)
{
  // Count is tested first because a node of count 0 may have either a null or a non-null list
  // pointer.
  if (n->count <= 0)
    return 0;
  if (!n->children)
    return n->count;
  // The children's own rows come first, then what lies under them. Cycle 0 of the sample gives 2 +
  // 3 + 3 = 8.
  int t = n->count;
  for (int k = 0; k < n->count; ++k)
    t += TotalUnder(n->children[k]);
  return t;
}

// The visible rows by a plain walk of the tree, as paths: the reference the layer must match.
void ReferenceRows(const FoldNode* node, FoldPath& path, std::vector<FoldPath>& rows,
                   std::vector<int>& absolute, int& abs)
{
  // The folded flag of the starting node is not looked at, which suits the root. path is left as
  // it was found, and abs runs on across calls as the number of the next row in the fully open
  // list.
  for (int i = 0; i < node->count; ++i) {
    path.push_back(i);
    if (!node->children) {
      rows.push_back(path);
      absolute.push_back(abs++);
    } else {
      const FoldNode* child = node->children[i];
      rows.push_back(path);
      absolute.push_back(abs++);
      if (!child->folded) {
        ReferenceRows(child, path, rows, absolute, abs);
      } else {
        // Hidden rows produce no entry but still use up absolute numbers. With S00 folded at 1,
        // abs goes to 2 and then to 5, the number of S01.
        abs += TotalUnder(child);
      }
    }
    path.pop_back();
  }
}

// Cycles of 0 to 4 steps of 0 to 3 records.
std::vector<std::vector<int>> RandomShape(std::mt19937& random, int cycles)
{
  std::vector<std::vector<int>> shape;
  for (int c = 0; c < cycles; ++c) {
    // Zero is a possible draw for steps and for records, so the shapes include cycles without
    // steps and steps without records.
    std::vector<int> steps(random() % 5);
    for (int& records : steps)
      records = static_cast<int>(random() % 4);
    shape.push_back(steps);
  }
  return shape;
}

TEST(FoldTreeTest, RandomFoldsMatchAPlainWalk)
{
  std::mt19937 random(23);
  TestTree tree(RandomShape(random, 40));
  CFoldingLayer layer;
  ASSERT_EQ(layer.SetRoot(&tree.root), 1);
  for (int round = 0; round < 60; ++round) {
    // Cycle rows cannot be hidden, so visible is at least 40 and can be used as a divisor below.
    const int visible = layer.GetVisibleRowCount();
    // About one round in ten folds a whole level. The folds pile up over the rounds, so the
    // layer's counts are updated from many mixed states.
    const int action = static_cast<int>(random() % 10);
    if (action == 0)
      layer.SetLevelFolded(static_cast<int>(random() % 2), static_cast<int>(random() % 2));
    else
      layer.SetRowFolded(static_cast<int>(random() % visible), static_cast<int>(random() % 2));

    std::vector<FoldPath> rows;
    std::vector<int> absolute;
    FoldPath path;
    int abs = 0;
    // The walk reads flags written by the layer but none of its row counts, so a stale count shows
    // up as a difference.
    ReferenceRows(tree.root, path, rows, absolute, abs);
    ASSERT_EQ(layer.GetVisibleRowCount(), static_cast<int>(rows.size())) << round;
    std::vector<FoldRowInfo> infos;
    layer.GetRowsInfo(0, layer.GetVisibleRowCount() - 1, infos);
    ASSERT_EQ(infos.size(), rows.size());
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
      FoldPath got;
      ASSERT_EQ(layer.RowToPath(row, got), 1);
      ASSERT_EQ(got, rows[static_cast<size_t>(row)]) << round << " row " << row;
      ASSERT_EQ(layer.PathToRow(got), row);
      ASSERT_EQ(layer.GetAbsoluteRow(row), absolute[static_cast<size_t>(row)]);
      // A node's path is as long as its level and a record's is one longer than its group's, so
      // the layer is the path length minus 1 for both.
      ASSERT_EQ(infos[static_cast<size_t>(row)].layer, static_cast<int>(got.size()) - 1);
    }
  }
}

// How a lazy layer's builder leaves the cycles of a tree: pending (linked to the root, their steps
// linked back when the layer asks), unmade (null slots of the root's list, each handed over whole
// when the layer asks), or both (handed over pending).
enum class Lazy { kPending, kUnmade, kUnmadePending };

// A layer over a tree whose cycles are left as `lazy` says, their rows counted as the tree has
// them.
class LazyCyclesLayer : public CFoldingLayer {
public:
  // Must run after the steps' folded flags are set, since open is counted from them, and before
  // SetRoot, which reads the result. A cycle with a folded step of 3 and an open step of 2 gets
  // open = 1 + 1 + 2 = 4 and total = 2 + 5 = 7.
  LazyCyclesLayer(FoldNode* root, Lazy lazy)
  {
    for (int i = 0; i < root->count; ++i) {
      FoldNode* cycle = root->children[i];
      cycle->open = 0;
      for (int k = 0; k < cycle->count; ++k) {
        const FoldNode* step = cycle->children[k];
        cycle->open += 1 + (step->folded ? 0 : step->count);
      }
      // Taken while the steps are still linked; the lines below may clear the list it walks.
      cycle->total = TotalUnderNode(cycle);
      // A cycle without steps has nothing to link later, and a pending node needs a count above 0.
      if (lazy == Lazy::kUnmade || cycle->count == 0)
        continue;
      m_lists[cycle] = cycle->children;
      cycle->children = nullptr;
      cycle->pending = 1;
    }
    if (lazy == Lazy::kPending)
      return;
    // The real cycles are copied out before the root's list is replaced by null slots. The root
    // then points into m_slots, so that vector must not be resized afterwards.
    m_cycles.assign(root->children, root->children + root->count);
    m_slots.assign(m_cycles.size(), nullptr);
    root->children = m_slots.data();
  }

  std::vector<const FoldNode*> built;  // in the order the layer asked
  std::vector<const FoldNode*> made;   // in the order the layer asked

protected:
  void BuildChildren(FoldNode* node) override
  {
    built.push_back(node);
    // The saved list is linked back unchanged. at() throws if the layer asks for a node that was
    // not left pending.
    node->children = m_lists.at(node);
  }
  // The cycle's rows as it will be made: its steps take the level's fold when a level fold set
  // one.
  FoldChildRows ChildRows(const FoldNode*, int index) override
  {
    // The answer must match the cycle as it will be made, so a fold set for level 1 overrides the
    // cycle's own flag, and -1 falls back to it. OpenRows does the same for the steps of level 2.
    const FoldNode* cycle = m_cycles.at(static_cast<size_t>(index));
    const int cycleFold = LevelFold(1);
    return {OpenRows(cycle), static_cast<uint8_t>(cycleFold >= 0 ? cycleFold : cycle->folded)};
  }
  int64_t ChildTotal(const FoldNode*, int index) override
  {
    return m_cycles.at(static_cast<size_t>(index))->total;
  }
  FoldNode* MakeChild(FoldNode*, int index) override
  {
    FoldNode* cycle = m_cycles.at(static_cast<size_t>(index));
    made.push_back(cycle);
    // The constructor counted open with the steps' original flags, and a level fold may have
    // changed them since. A pending node's count comes from its builder, so it is counted again
    // here.
    if (cycle->pending)
      cycle->open = OpenRows(cycle);
    return cycle;
  }

private:
  int64_t OpenRows(const FoldNode* cycle) const
  {
    // A pending cycle has no child list of its own, so its steps are read from the saved one.
    FoldNode* const* steps = cycle->pending ? m_lists.at(cycle) : cycle->children;
    const int stepFold = LevelFold(2);
    int64_t open = 0;
    for (int k = 0; k < cycle->count; ++k) {
      // For a folded step of 3 records and an open step of 2, no level fold gives 4 rows, steps
      // opened as a level give 2 + 5 = 7, and steps folded as a level give 2.
      const bool folded = stepFold >= 0 ? stepFold == 1 : steps[k]->folded == 1;
      open += 1 + (folded ? 0 : steps[k]->count);
    }
    return open;
  }
  static int64_t TotalUnderNode(const FoldNode* n)
  {
    // One level of descent is enough because the steps are leaf groups.
    int64_t t = n->count;
    for (int k = 0; k < n->count; ++k)
      t += n->children[k]->count;
    return t;
  }
  std::map<const FoldNode*, FoldNode**> m_lists;
  std::vector<FoldNode*> m_cycles;
  std::vector<FoldNode*> m_slots;
};

// Every third step folded as built.
void FoldEveryThirdStep(FoldNode* root)
{
  // The counter runs on across cycles, so steps 0, 3, 6 and so on of the whole tree are folded,
  // wherever the cycle borders fall.
  int n = 0;
  for (int i = 0; i < root->count; ++i)
    for (int k = 0; k < root->children[i]->count; ++k)
      root->children[i]->children[k]->folded = (n++ % 3 == 0) ? 1 : 0;
}

class LazyCyclesTest : public testing::TestWithParam<Lazy> {};

INSTANTIATE_TEST_SUITE_P(FoldTree, LazyCyclesTest,
                         testing::Values(Lazy::kPending, Lazy::kUnmade, Lazy::kUnmadePending),
                         [](const testing::TestParamInfo<Lazy>& info) {
                           switch (info.param) {
                             case Lazy::kPending: return "Pending";
                             case Lazy::kUnmade: return "Unmade";
                             default: return "UnmadePending";
                           }
                         });

// One random tree of 30 cycles, every third step folded, twice: whole under a plain layer, and
// left as `kind` says under a lazy one; both bound.
struct EagerAndLazy {
  // Members are initialized in declaration order, so the shape and both trees exist before lazy.
  // The lazy tree is folded inside lazy's initializer because that constructor counts rows from
  // the flags.
  EagerAndLazy(unsigned seed, Lazy kind)
      : random(seed),
        shape(RandomShape(random, 30)),
        eagerTree(shape),
        lazyTree(shape),
        lazy(EveryThirdStepFolded(lazyTree), kind)
  {
    // Done before SetRoot, which computes the row counts from these flags.
    EveryThirdStepFolded(eagerTree);
    EXPECT_EQ(eager.SetRoot(&eagerTree.root), 1);
    EXPECT_EQ(lazy.SetRoot(&lazyTree.root), 1);
  }
  static FoldNode* EveryThirdStepFolded(TestTree& tree)
  {
    FoldEveryThirdStep(tree.root);
    return tree.root;
  }

  std::mt19937 random;
  std::vector<std::vector<int>> shape;
  TestTree eagerTree, lazyTree;
  // Declared after the trees, so both layers are destroyed before the nodes they point to.
  CFoldingLayer eager;
  LazyCyclesLayer lazy;
};

TEST_P(LazyCyclesTest, CyclesAreBuiltAndMadeOnlyWhenARowAtOrInsideIsNeeded)
{
  const Lazy kind = GetParam();
  EagerAndLazy trees(7, kind);
  CFoldingLayer& eager = trees.eager;
  LazyCyclesLayer& lazy = trees.lazy;
  TestTree& lazyTree = trees.lazyTree;
  // Binding builds and makes nothing, and the counts are the whole tree's.
  EXPECT_TRUE(lazy.built.empty());
  EXPECT_TRUE(lazy.made.empty());
  EXPECT_EQ(lazy.GetVisibleRowCount(), eager.GetVisibleRowCount());
  EXPECT_EQ(lazy.GetTotalRowCount(), eager.GetTotalRowCount());
  EXPECT_TRUE(lazy.made.empty());
  // The records under the steps are not known until a cycle is built, so the depth is 2 here and
  // not 3.
  EXPECT_EQ(lazy.GetDepth(), 2);  // a lazy cycle counts one level under it
  // Cycle rows, a cycle folded and the cycles' layer paths need no steps; the fold makes its
  // cycle only.
  FoldPath cycle3;
  // A cycle's path follows from its index in the root's list, so no node is needed.
  ASSERT_EQ(lazy.GetLayerItemPath(0, 3, cycle3), 1);
  EXPECT_EQ(cycle3, FoldPath{3});
  EXPECT_TRUE(lazy.made.empty());
  // Setting the flag needs the cycle's node but not its steps, so an unmade cycle is made while
  // built stays empty.
  EXPECT_EQ(lazy.SetFoldedAlongPath(cycle3, 1), 1);
  EXPECT_EQ(eager.SetFoldedAlongPath(cycle3, 1), 1);
  EXPECT_EQ(lazy.GetVisibleRowCount(), eager.GetVisibleRowCount());
  EXPECT_TRUE(lazy.built.empty());
  std::set<const FoldNode*> expectMade;
  // Cycles of the pending kind are already linked to the root, so MakeChild is not expected and
  // the set stays empty.
  if (kind != Lazy::kPending)
    expectMade.insert(lazyTree.root->children[3]);
  // A page of rows builds the cycles it passes through, and makes the cycles it shows.
  const int first = lazy.GetVisibleRowCount() / 2;
  std::vector<FoldRowInfo> lazyRows, eagerRows;
  ASSERT_EQ(lazy.GetRowsInfo(first, first + 4, lazyRows), 1);
  ASSERT_EQ(eager.GetRowsInfo(first, first + 4, eagerRows), 1);
  std::vector<const FoldNode*> shown;  // the cycles of the step and record rows, in order
  auto madeCycle = [&](std::uintptr_t data) -> const FoldNode* {
    for (int k = 0; k < lazyTree.root->count; ++k) {
      // Slots of cycles not made yet are still null and are skipped.
      const FoldNode* c = lazyTree.root->children[k];
      if (c && c->data == data)
        return c;
    }
    return nullptr;
  };
  for (size_t i = 0; i < lazyRows.size(); ++i) {
    EXPECT_EQ(lazyRows[i].data, eagerRows[i].data) << i;
    EXPECT_EQ(lazyRows[i].layer, eagerRows[i].layer) << i;
    EXPECT_EQ(lazyRows[i].state, eagerRows[i].state) << i;
    const FoldNode* parent = lazyRows[i].parent;
    // A step's parent is its cycle; a record's parent is its step, so the cycle is one further up.
    // A cycle's own row gives null because showing it does not need its steps.
    const FoldNode* cycle = lazyRows[i].layer == 1 ? parent
                            : lazyRows[i].layer == 2 ? parent->parent
                                                     : nullptr;
    // Rows of one cycle are consecutive, so comparing with the last entry is enough to list each
    // cycle once.
    if (cycle && (shown.empty() || shown.back() != cycle))
      shown.push_back(cycle);
    if (kind != Lazy::kPending)
      expectMade.insert(cycle ? cycle : madeCycle(lazyRows[i].data));
  }
  // If the page held just cycle rows, the comparison of built cycles below would prove nothing.
  ASSERT_FALSE(shown.empty());
  // In the kUnmade kind cycles arrive with their steps linked, so there is no build order to
  // compare.
  if (kind != Lazy::kUnmade) {
    EXPECT_EQ(lazy.built, shown);
  }
  EXPECT_EQ(std::set<const FoldNode*>(lazy.made.begin(), lazy.made.end()), expectMade);
  // The set hides repeats, so the size comparison is what catches a cycle made twice.
  EXPECT_EQ(lazy.made.size(), expectMade.size());  // each made once
}

TEST_P(LazyCyclesTest, LevelFoldsMakeNoCycleAndLaterMadeCyclesTakeThem)
{
  EagerAndLazy trees(11, GetParam());
  CFoldingLayer& eager = trees.eager;
  LazyCyclesLayer& lazy = trees.lazy;
  const struct {
    int layer;
    int folded;
  } folds[] = {{1, 0}, {0, 1}, {0, 0}, {1, 1}, {0, 1}, {1, 0}};
  for (const auto& fold : folds) {
    SCOPED_TRACE(testing::Message() << fold.layer << "," << fold.folded);
    lazy.SetLevelFolded(fold.layer, fold.folded);
    eager.SetLevelFolded(fold.layer, fold.folded);
    EXPECT_TRUE(lazy.made.empty());
    // Left out for the pending kind, whose cycles are nodes already and may be built when a level
    // fold reaches the steps.
    if (GetParam() == Lazy::kUnmade || GetParam() == Lazy::kUnmadePending) {
      EXPECT_TRUE(lazy.built.empty());
    }
    ASSERT_EQ(lazy.GetVisibleRowCount(), eager.GetVisibleRowCount());
  }
  // Every step open: the cycles made now show their steps' folds as the level left them, and a
  // single fold after the level's stays with its node.
  ASSERT_EQ(lazy.SetRowFolded(1, 1), eager.SetRowFolded(1, 1));
  const int last = eager.GetVisibleRowCount() - 1;
  ASSERT_EQ(lazy.GetVisibleRowCount() - 1, last);
  std::vector<int> lazyLayers, lazyStates, eagerLayers, eagerStates;
  // Reading the whole list brings in the remaining cycles, whose steps must show the level's fold
  // and not the flags they were built with.
  ASSERT_EQ(lazy.GetRowsLayerAndState(0, last, lazyLayers, lazyStates), 1);
  ASSERT_EQ(eager.GetRowsLayerAndState(0, last, eagerLayers, eagerStates), 1);
  EXPECT_EQ(lazyLayers, eagerLayers);
  EXPECT_EQ(lazyStates, eagerStates);
}

TEST_P(LazyCyclesTest, RandomUseMatchesATreeBuiltWhole)
{
  std::mt19937 random(31);
  const auto shape = RandomShape(random, 30);
  TestTree eagerTree(shape), lazyTree(shape);
  CFoldingLayer eager;
  ASSERT_EQ(eager.SetRoot(&eagerTree.root), 1);
  LazyCyclesLayer lazy(lazyTree.root, GetParam());
  ASSERT_EQ(lazy.SetRoot(&lazyTree.root), 1);
  for (int round = 0; round < 200; ++round) {
    const int visible = eager.GetVisibleRowCount();
    ASSERT_EQ(lazy.GetVisibleRowCount(), visible) << round;
    ASSERT_EQ(lazy.GetTotalRowCount(), eager.GetTotalRowCount()) << round;
    const int row = static_cast<int>(random() % visible);
    const int folded = static_cast<int>(random() % 2);
    FoldPath a, b;
    switch (random() % 6) {
      case 0:
        ASSERT_EQ(lazy.SetRowFolded(row, folded), eager.SetRowFolded(row, folded)) << round;
        break;
      case 1: {
        // Layer 2 holds the records, which have no folded flag; opening it still opens the cycles
        // and steps above.
        const int layer = static_cast<int>(random() % 3);
        lazy.SetLevelFolded(layer, folded);
        eager.SetLevelFolded(layer, folded);
        break;
      }
      case 2: {
        const int layer = static_cast<int>(random() % 3);
        // There are 30 cycles, so indices 30 to 39 of layer 0 lie past the end and compare the
        // failing answers as well.
        const int index = static_cast<int>(random() % 40);
        ASSERT_EQ(lazy.GetLayerItemPath(layer, index, a), eager.GetLayerItemPath(layer, index, b));
        ASSERT_EQ(a, b) << round;
        break;
      }
      case 3:
        ASSERT_EQ(lazy.FoldParentOfRow(row), eager.FoldParentOfRow(row)) << round;
        break;
      default: {
        ASSERT_EQ(lazy.RowToPath(row, a), eager.RowToPath(row, b));
        ASSERT_EQ(a, b) << round;
        // The path goes back through the same layer and must return to the row it came from.
        ASSERT_EQ(lazy.PathToRow(a), row) << round;
        ASSERT_EQ(lazy.GetAbsoluteRow(row), eager.GetAbsoluteRow(row)) << round;
        ASSERT_EQ(lazy.GetFoldedAtPath(a), eager.GetFoldedAtPath(b)) << round;
        std::vector<int> lazyLayers, lazyStates, eagerLayers, eagerStates;
        // Clamped to the last row, so both calls reach it and return 1.
        const int last = std::min(row + 7, visible - 1);
        ASSERT_EQ(lazy.GetRowsLayerAndState(row, last, lazyLayers, lazyStates), 1);
        ASSERT_EQ(eager.GetRowsLayerAndState(row, last, eagerLayers, eagerStates), 1);
        ASSERT_EQ(lazyLayers, eagerLayers) << round;
        ASSERT_EQ(lazyStates, eagerStates) << round;
      }
    }
  }
}

}  // namespace
}  // namespace NS_ZEQ_LIST
