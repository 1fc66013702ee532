#include "toolkit/folding_list/fold_tree.h"

#include <algorithm>
#include <climits>

namespace NS_ZEQ_LIST {

namespace {

int ClampToInt(int64_t v)
{
  return static_cast<int>(std::min<int64_t>(v, INT_MAX));
}

// Rows a child takes in its parent's list: its own row and the rows under it.
int64_t VisibleSize(const FoldNode* child)
{
  return 1 + child->visible;
}
int64_t TotalSize(const FoldNode* child)
{
  return 1 + child->total;
}

int FoldStateOf(const FoldNode* node)
{
  return node->count > 0 ? node->folded : -1;
}

// The total of a root whose list still has unmade children, until it is asked for.
constexpr int64_t kUncounted = -1;

}  // namespace

// The row counts of one child list: a Fenwick tree of the children's visible sizes (changes with
// every fold) and plain prefix sums of their sizes with everything open (never change; made on
// the first request). An unmade child's sizes are the builder's (ChildRows, ChildTotal).
class CFoldingLayer::ChildSums {
public:
  ChildSums(CFoldingLayer& layer, FoldNode* node)
      : m_layer(&layer), m_node(node), m_tree(static_cast<size_t>(node->count) + 1, 0)
  {
    const int n = node->count;
    for (int i = 1; i <= n; ++i) {
      m_tree[i] += ChildVisibleSize(i - 1);
      const int up = i + (i & -i);
      if (up <= n)
        m_tree[up] += m_tree[i];
    }
    m_top = 1;
    while (m_top * 2 <= n)
      m_top *= 2;
  }

  int Count() const { return static_cast<int>(m_tree.size()) - 1; }
  // Whether the list had an unmade child when counted; whether one of those has rows under it.
  bool HasUnmade() const { return m_unmade; }
  bool UnmadeHaveRows() const { return m_unmadeRows; }

  // Visible rows of child `index` itself (its own row included), as the tree holds them.
  int64_t SizeAt(int index) const { return Prefix(index + 1) - Prefix(index); }

  // Visible rows of the first n children (their own rows included).
  int64_t Prefix(int n) const
  {
    int64_t sum = 0;
    for (int i = std::min(n, Count()); i > 0; i -= i & -i)
      sum += m_tree[i];
    return sum;
  }

  // Rows of the first n children with everything open.
  int64_t TotalPrefix(int n)
  {
    if (m_totals.empty()) {
      m_totals.assign(static_cast<size_t>(Count()) + 1, 0);
      for (int i = 1; i <= Count(); ++i)
        m_totals[i] = m_totals[i - 1] + ChildTotalSize(i - 1);
    }
    return m_totals[static_cast<size_t>(std::min(n, Count()))];
  }
  bool TotalsMade() const { return !m_totals.empty(); }

  void Add(int index, int64_t delta)
  {
    for (int i = index + 1; i <= Count(); i += i & -i)
      m_tree[i] += delta;
  }

  // The child whose rows hold the row (counted from the list's first row, below the list's
  // total); rest becomes the row's offset from that child's own row.
  int Find(int64_t row, int64_t& rest) const
  {
    int pos = 0;
    const int n = Count();
    for (int step = m_top; step > 0; step /= 2) {
      if (pos + step <= n && m_tree[pos + step] <= row) {
        pos += step;
        row -= m_tree[pos];
      }
    }
    rest = row;
    return pos;
  }

private:
  int64_t ChildVisibleSize(int index)
  {
    if (const FoldNode* child = m_node->children[index])
      return VisibleSize(child);
    m_unmade = true;
    const FoldChildRows rows = m_layer->ChildRows(m_node, index);
    m_unmadeRows = m_unmadeRows || rows.open > 0;
    return 1 + (rows.folded ? 0 : rows.open);
  }
  int64_t ChildTotalSize(int index)
  {
    if (const FoldNode* child = m_node->children[index])
      return TotalSize(child);
    return 1 + m_layer->ChildTotal(m_node, index);
  }

  CFoldingLayer* m_layer;
  FoldNode* m_node;
  std::vector<int64_t> m_tree;    // 1-based Fenwick tree
  std::vector<int64_t> m_totals;  // m_totals[i]: open rows of the first i children; empty at first
  int m_top = 1;                  // largest power of two not above the count
  bool m_unmade = false;
  bool m_unmadeRows = false;
};

// A walk over consecutive visible rows: the child lists it stands in, from the root down, and
// the item at the current row.
class CFoldingLayer::RowWalk {
public:
  RowWalk(CFoldingLayer& layer, const FoldPath& path, const RowItem& item)
      : m_layer(layer), m_item(item)
  {
    FoldNode* node = layer.m_root;
    const size_t listSteps = item.leaf >= 0 ? path.size() - 1 : path.size();
    for (size_t i = 0; i < listSteps; ++i) {
      m_frames.push_back({node, path[i]});
      node = layer.Child(node, path[i]);
    }
  }

  const RowItem& Item() const { return m_item; }

  // Moves to the next visible row; false at the end of the list.
  bool Next()
  {
    if (m_item.leaf >= 0) {
      if (m_item.leaf + 1 < m_item.node->count) {
        ++m_item.leaf;
        return true;
      }
      return NextSibling();
    }
    FoldNode* node = m_item.node;
    if (node->visible > 0) {
      if (m_layer.Built(node)->children) {
        m_frames.push_back({node, 0});
        m_item = {m_layer.Child(node, 0), -1};
      } else {
        m_item = {node, 0};
      }
      return true;
    }
    return NextSibling();
  }

private:
  struct Frame {
    FoldNode* list;
    int32_t index;
  };

  bool NextSibling()
  {
    while (!m_frames.empty()) {
      Frame& top = m_frames.back();
      if (top.index + 1 < top.list->count) {
        ++top.index;
        m_item = {m_layer.Child(top.list, top.index), -1};
        return true;
      }
      m_frames.pop_back();
    }
    return false;
  }

  CFoldingLayer& m_layer;
  std::vector<Frame> m_frames;
  RowItem m_item;
};

CFoldingLayer::CFoldingLayer() = default;
CFoldingLayer::~CFoldingLayer() = default;

int CFoldingLayer::SetRoot(FoldNode** root)
{
  if (!root || !*root || (*root)->parent || (*root)->count <= 0)
    return 0;
  if (*root != m_root)
    m_levelFolds.clear();  // a new tree starts with the folds its builder gives
  m_root = *root;
  Recount();
  Built(m_root);
  return 1;
}

void CFoldingLayer::BuildChildren(FoldNode*) {}
FoldChildRows CFoldingLayer::ChildRows(const FoldNode*, int)
{
  return {};
}
int64_t CFoldingLayer::ChildTotal(const FoldNode*, int)
{
  return 0;
}
FoldNode* CFoldingLayer::MakeChild(FoldNode*, int)
{
  return nullptr;
}

int CFoldingLayer::LevelFold(int level) const
{
  return level >= 0 && static_cast<size_t>(level) < m_levelFolds.size() ? m_levelFolds[level] : -1;
}

void CFoldingLayer::TakeLevelFolds(FoldNode* node, bool self)
{
  if (m_levelFolds.empty())
    return;
  if (self) {
    const int folded = LevelFold(node->level);
    if (folded >= 0)
      node->folded = static_cast<uint8_t>(folded);
  }
  if (node->pending || !node->children)
    return;
  for (int i = 0; i < node->count; ++i)
    if (FoldNode* child = node->children[i])
      TakeLevelFolds(child, true);
}

FoldNode* CFoldingLayer::Child(FoldNode* node, int index)
{
  FoldNode*& slot = node->children[index];
  if (slot)
    return slot;
  slot = MakeChild(node, index);
  FoldNode* child = slot;
  TakeLevelFolds(child, true);
  const int64_t depth = CountNode(child, index);
  m_depth = static_cast<int>(std::max<int64_t>(m_depth, child->level + depth));
  ChildSums& sums = m_sums[static_cast<size_t>(node->sums)];
  const bool differs = sums.SizeAt(index) != VisibleSize(child) ||
                       (sums.TotalsMade() && sums.TotalPrefix(index + 1) - sums.TotalPrefix(index) !=
                                                 TotalSize(child));
  if (differs)
    Recount();  // the builder made it otherwise than it counted: every count anew
  return child;
}

FoldNode* CFoldingLayer::Built(FoldNode* node)
{
  if (!node->pending)
    return node;
  const int64_t open = node->open;
  const int64_t total = node->total;
  BuildChildren(node);
  node->pending = 0;
  TakeLevelFolds(node, false);
  const int64_t depth = CountNode(node, node->slot);
  m_depth = static_cast<int>(std::max<int64_t>(m_depth, node->level + depth));
  if (node->open != open || node->total != total)
    Recount();  // the builder counted otherwise: every count anew
  return node;
}

void CFoldingLayer::BuildAll()
{
  if (!m_root)
    return;
  auto visit = [this](auto& self, FoldNode* node) -> void {
    if (!Built(node)->children)
      return;
    for (int i = 0; i < node->count; ++i)
      self(self, Child(node, i));
  };
  visit(visit, m_root);
}

void CFoldingLayer::Recount()
{
  m_sums.clear();
  m_depth = CountNode(m_root, 0);
}

int64_t CFoldingLayer::CountNode(FoldNode* node, int slot)
{
  node->slot = slot;
  node->sums = -1;
  int64_t depth = 0;
  if (node->count <= 0) {
    node->open = node->total = 0;
  } else if (node->pending) {
    depth = 1;  // the builder's counts stand until the children are built
  } else if (!node->children) {
    node->open = node->total = node->count;
    depth = 1;
  } else {
    int64_t deepest = 0;
    for (int i = 0; i < node->count; ++i)
      if (FoldNode* child = node->children[i])
        deepest = std::max(deepest, CountNode(child, i));
    node->sums = static_cast<int32_t>(m_sums.size());
    ChildSums& sums = m_sums.emplace_back(*this, node);
    if (sums.UnmadeHaveRows())
      deepest = std::max<int64_t>(deepest, 1);
    depth = 1 + deepest;
    node->open = sums.Prefix(node->count);
    // The totals of unmade children are read only when asked for (GetTotalRowCount).
    node->total = sums.HasUnmade() ? kUncounted : sums.TotalPrefix(node->count);
  }
  // The root is never a row and never hides its children.
  node->visible = (node->folded && node != m_root) ? 0 : node->open;
  return depth;
}

void CFoldingLayer::SetFolded(FoldNode* node, uint8_t folded)
{
  if (node->folded == folded)
    return;
  node->folded = folded;
  const int64_t now = folded ? 0 : node->open;
  int64_t delta = now - node->visible;
  node->visible = now;
  for (FoldNode* child = node; delta != 0 && child->parent; child = child->parent) {
    FoldNode* parent = child->parent;
    m_sums[static_cast<size_t>(parent->sums)].Add(child->slot, delta);
    parent->open += delta;
    if (parent->folded && parent != m_root)
      break;
    parent->visible += delta;
  }
}

bool CFoldingLayer::Locate(int64_t row, RowItem& item, FoldPath* path, int64_t* absolute)
{
  if (path)
    path->clear();
  if (!m_root || row < 0 || row >= m_root->visible)
    return false;
  FoldNode* node = m_root;
  int64_t abs = 0;
  for (;;) {
    if (!Built(node)->children) {
      item = {node, static_cast<int32_t>(row)};
      if (path)
        path->push_back(static_cast<int32_t>(row));
      abs += row;
      break;
    }
    ChildSums& sums = m_sums[static_cast<size_t>(node->sums)];
    int64_t rest = 0;
    const int k = sums.Find(row, rest);
    if (absolute)
      abs += sums.TotalPrefix(k);
    FoldNode* child = Child(node, k);
    if (path)
      path->push_back(k);
    if (rest == 0) {
      item = {child, -1};
      break;
    }
    row = rest - 1;
    abs += 1;
    node = child;
  }
  if (absolute)
    *absolute = abs;
  return true;
}

FoldRowInfo CFoldingLayer::Describe(const RowItem& item)
{
  FoldRowInfo info;
  if (item.leaf >= 0) {
    info.layer = item.node->level;
    info.state = -1;
    info.data = static_cast<std::uintptr_t>(item.leaf);
    info.parent = item.node;
  } else {
    info.layer = item.node->level - 1;
    info.state = FoldStateOf(item.node);
    info.data = item.node->data;
    info.parent = item.node->parent;
  }
  return info;
}

int CFoldingLayer::GetRowLevel(int row)
{
  RowItem item;
  if (!Locate(row, item, nullptr, nullptr))
    return -1;
  return item.leaf >= 0 ? item.node->level + 1 : item.node->level;
}

int CFoldingLayer::GetVisibleRowCount()
{
  return m_root ? ClampToInt(m_root->visible) : 0;
}

int CFoldingLayer::GetTotalRowCount()
{
  if (!m_root)
    return 0;
  if (m_root->total == kUncounted)
    m_root->total = m_sums[static_cast<size_t>(m_root->sums)].TotalPrefix(m_root->count);
  return ClampToInt(m_root->total);
}

int CFoldingLayer::GetAbsoluteRow(int row)
{
  RowItem item;
  int64_t absolute = 0;
  if (!Locate(row, item, nullptr, &absolute))
    return -1;
  return IsFlat() ? row : ClampToInt(absolute);
}

int CFoldingLayer::GetRowFoldState(int row)
{
  RowItem item;
  if (IsFlat() || !Locate(row, item, nullptr, nullptr) || item.leaf >= 0)
    return -1;
  return FoldStateOf(item.node);
}

FoldNode* CFoldingLayer::NodeAtPath(const FoldPath& path)
{
  FoldNode* node = m_root;
  for (int32_t k : path) {
    if (!node || !Built(node)->children)
      return nullptr;
    if (k >= 0 && k < node->count)
      node = Child(node, k);
  }
  return node;
}

int CFoldingLayer::GetFoldedAtPath(const FoldPath& path)
{
  if (path.empty())
    return -1;
  const FoldNode* node = NodeAtPath(path);
  return node ? node->folded : 0;
}

int CFoldingLayer::IsRowFoldable(int row)
{
  RowItem item;
  if (!Locate(row, item, nullptr, nullptr))
    return -1;
  if (IsFlat())
    return 0;
  return GetRowFoldState(row) >= 0 ? 1 : 0;
}

int CFoldingLayer::SetRowFolded(int row, int folded)
{
  if (row < 0)
    return -1;
  RowItem item;
  if (IsFlat() || !Locate(row, item, nullptr, nullptr) || item.leaf >= 0)
    return 0;
  SetFolded(item.node, folded ? 1 : 0);
  return 1;
}

int CFoldingLayer::FoldParentOfRow(int row)
{
  FoldPath path;
  RowToPath(row, path);
  if (path.size() < 2)
    return -1;
  FoldNode* node = m_root;
  for (size_t i = 0; i + 1 < path.size(); ++i)
    node = Child(node, path[i]);
  SetFolded(node, 1);
  path.pop_back();
  return PathToRow(path);
}

int CFoldingLayer::RowToPath(int row, FoldPath& path)
{
  RowItem item;
  return Locate(row, item, &path, nullptr) ? 1 : 0;
}

int CFoldingLayer::GetRowLayerAndState(int row, int& layer, int& state)
{
  layer = state = -1;
  RowItem item;
  if (!Locate(row, item, nullptr, nullptr))
    return 0;
  const FoldRowInfo info = Describe(item);
  layer = info.layer;
  state = info.state;
  return 1;
}

int CFoldingLayer::GetRowsLayerAndState(int first, int last, std::vector<int>& layers,
                                        std::vector<int>& states)
{
  layers.clear();
  states.clear();
  FoldPath path;
  RowItem item;
  if (last < first || !Locate(first, item, &path, nullptr))
    return 0;
  RowWalk walk(*this, path, item);
  for (int row = first;; ++row) {
    const FoldRowInfo info = Describe(walk.Item());
    layers.push_back(info.layer);
    states.push_back(info.state);
    if (row == last)
      return 1;
    if (!walk.Next())
      return 0;
  }
}

int CFoldingLayer::GetLayerItemPath(int layer, int index, FoldPath& path)
{
  path.clear();
  if (!m_root || !m_root->children || index < 0)
    return 0;
  int64_t seen = 0;
  // Depth-first over all nodes, folded or not; true once the item is found (path complete). Only
  // nodes above the layer are built.
  auto visit = [&](auto& self, FoldNode* node) -> bool {
    if (node->level == layer + 1) {
      if (seen++ == index)
        return true;
      return false;
    }
    if (node->level > layer + 1)
      return false;
    if (!Built(node)->children) {
      if (node->level == layer && node->count > 0) {
        if (index < seen + node->count) {
          path.push_back(static_cast<int32_t>(index - seen));
          return true;
        }
        seen += node->count;
      }
      return false;
    }
    for (int i = 0; i < node->count; ++i) {
      path.push_back(i);
      if (self(self, Child(node, i)))
        return true;
      path.pop_back();
    }
    return false;
  };
  if (layer == 0) {
    // The root's children are the layer's items, made or not.
    if (index >= m_root->count)
      return 0;
    path.push_back(index);
    return 1;
  }
  for (int i = 0; i < m_root->count; ++i) {
    path.push_back(i);
    if (visit(visit, Child(m_root, i)))
      return 1;
    path.pop_back();
  }
  return 0;
}

int CFoldingLayer::SetFoldedAlongPath(const FoldPath& path, int folded)
{
  if (path.empty())
    return 0;
  FoldNode* node = m_root;
  for (int32_t k : path) {
    if (!node || !Built(node)->children || k < 0 || k >= node->count)
      break;
    node = Child(node, k);
    SetFolded(node, folded ? 1 : 0);
  }
  return 1;
}

int CFoldingLayer::PathToRow(const FoldPath& path)
{
  if (path.empty() || !m_root)
    return -1;
  if (!m_root->children)
    return path[0];
  FoldNode* node = m_root;
  int64_t row = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    const int32_t k = path[i];
    if (k < 0)
      return -1;
    if (node->sums >= 0)
      row += m_sums[static_cast<size_t>(node->sums)].Prefix(k);
    if (k >= node->count)
      continue;  // a child that does not exist: the next element looks at the same list
    FoldNode* child = Child(node, k);
    if (child->folded == 1 || i + 1 == path.size())
      return ClampToInt(row);
    if (Built(child)->children) {
      row += 1;
      node = child;
      continue;
    }
    const int32_t leaf = path[i + 1];
    if (leaf < 0 || leaf >= child->count)
      return -1;  // names no leaf item of the group
    return ClampToInt(row + leaf + 1);
  }
  return -1;
}

int CFoldingLayer::SetLevelFolded(int layer, int folded)
{
  if (!m_root || !m_root->children)
    return 1;
  const int target = layer + 1;
  // The nodes made so far; an unmade child is left unmade and takes its level's fold when made.
  auto visit = [&](auto& self, FoldNode* node) -> void {
    if (folded == 1) {
      if (node->level == target) {
        node->folded = 1;
        return;
      }
    } else {
      node->folded = 0;
      if (node->level >= target)
        return;
    }
    if (node->level < target && Built(node)->children) {
      for (int i = 0; i < node->count; ++i)
        if (FoldNode* child = node->children[i])
          self(self, child);
    }
  };
  for (int i = 0; i < m_root->count; ++i)
    if (FoldNode* child = m_root->children[i])
      visit(visit, child);
  // Levels 1 .. 255 exist (a level is 8 bits); the root's level never folds.
  const auto level = [](int l) { return static_cast<size_t>(std::clamp(l, 1, 255)); };
  const size_t last = level(target);
  if (m_levelFolds.size() <= last)
    m_levelFolds.resize(last + 1, -1);
  if (folded == 1) {
    if (target >= 1 && target <= 255)
      m_levelFolds[last] = 1;
  } else {
    std::fill(m_levelFolds.begin() + 1,
              m_levelFolds.begin() + static_cast<std::ptrdiff_t>(last) + 1, int8_t{0});
  }
  Recount();
  return 1;
}

int CFoldingLayer::GetRowsInfo(int first, int last, std::vector<FoldRowInfo>& rows)
{
  rows.clear();
  FoldPath path;
  RowItem item;
  if (last < first || !Locate(first, item, &path, nullptr))
    return 0;
  rows.reserve(static_cast<size_t>(std::min<int64_t>(int64_t{last} - first + 1, 4096)));
  RowWalk walk(*this, path, item);
  for (int row = first;; ++row) {
    rows.push_back(Describe(walk.Item()));
    if (row == last)
      return 1;
    if (!walk.Next())
      return 0;
  }
}

}  // namespace NS_ZEQ_LIST
