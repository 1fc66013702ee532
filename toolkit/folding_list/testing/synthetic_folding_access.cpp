/*
 * Produces a three-layer tree and its cell texts from a shape alone. BuildFoldingTree lays root,
 * cycles and steps out in one node vector and their child pointers in another; GetRootLayer then
 * hands out that root, so the build has to come first. GetRowTexts works back from a row's data
 * words to its path, which CellText turns into text.
 */
#include "toolkit/folding_list/testing/synthetic_folding_access.h"

#include <algorithm>

namespace NS_ZEQ_LIST::testing {

namespace {

const wchar_t* const kLayerTitles[] = {L"Cycle ", L"Step ", L"Record "};
const wchar_t kPathLetters[] = {L'C', L'S', L'R'};

}  // namespace

SyntheticFoldingAccess::SyntheticFoldingAccess(SyntheticShape shape) : m_shape(std::move(shape)) {}

SyntheticFoldingAccess::~SyntheticFoldingAccess() = default;

int SyntheticFoldingAccess::BuildFoldingTree()
{
  const int cycles = m_shape.cycles;
  const int steps = m_shape.stepsPerCycle;
  if (cycles <= 0)
    return 0;
  const size_t stepCount = static_cast<size_t>(cycles) * static_cast<size_t>(steps);
  // Both vectors get their full size before any address is taken, since the nodes point into them
  // and a later growth would leave those pointers dangling.
  m_nodes.assign(1 + static_cast<size_t>(cycles) + stepCount, FoldNode{});
  m_childLists.assign(static_cast<size_t>(cycles) + stepCount, nullptr);
  m_root = &m_nodes[0];
  m_root->level = 0;
  m_root->count = cycles;
  m_root->children = m_childLists.data();
  for (int c = 0; c < cycles; ++c) {
    FoldNode& cycle = m_nodes[1 + static_cast<size_t>(c)];
    cycle.parent = m_root;
    cycle.level = 1;
    cycle.data = static_cast<std::uintptr_t>(c);
    cycle.count = steps;
    // The root's list fills the first cycles entries and the cycles' lists follow: with 5 cycles
    // of 2 steps, cycle 3's list starts at 5 + 3 * 2 = 11.
    cycle.children = m_childLists.data() + cycles + static_cast<size_t>(c) * steps;
    m_childLists[static_cast<size_t>(c)] = &cycle;
    for (int s = 0; s < steps; ++s) {
      const size_t index = static_cast<size_t>(c) * steps + s;
      FoldNode& step = m_nodes[1 + static_cast<size_t>(cycles) + index];
      step.parent = &cycle;
      step.level = 2;
      step.data = index;
      // Records get no nodes of their own; the step holds just their count.
      step.count = m_shape.recordsPerStep;
      cycle.children[s] = &step;
    }
  }
  return 1;
}

int SyntheticFoldingAccess::GetRootLayer(IFoldingLayer** layer)
{
  *layer = this;
  return SetRoot(&m_root);
}

int SyntheticFoldingAccess::GetLayerColumnCounts(std::vector<int>& counts)
{
  counts = m_shape.columnCounts;
  return counts.empty() ? 0 : 1;
}

int SyntheticFoldingAccess::GetColumnTitles(int layer, ColumnTitles& titles, int count)
{
  const wchar_t* name = kLayerTitles[std::min(layer, 2)];
  for (int k = 0; k < count; ++k) {
    if (layer == 0 && k == m_shape.untitledKey)
      continue;
    // A skipped key has no entry at all, which is what makes the view's BuildHeaders stop and
    // return false.
    titles[static_cast<ColumnKey>(k)] = name + std::to_wstring(k);
  }
  return 1;
}

bool SyntheticFoldingAccess::GetDefaultColumnIds(ColumnLists& lists, int layerCount)
{
  for (int layer = 0; layer < layerCount; ++layer) {
    const int count = m_shape.columnCounts[static_cast<size_t>(layer)];
    std::vector<ColumnKey>& list = lists[layer];
    for (int k = 0; k < count - m_shape.shortDefaultLists; ++k)
      list.push_back(static_cast<ColumnKey>(k));
  }
  return true;
}

std::wstring SyntheticFoldingAccess::CellText(const FoldPath& path, int column)
{
  std::wstring text;
  for (size_t i = 0; i < path.size() && i < 3; ++i) {
    text += kPathLetters[i];
    text += std::to_wstring(path[i] + 1);
  }
  if (column > 0)
    text += L"." + std::to_wstring(column);
  return text;
}

int SyntheticFoldingAccess::GetRowTexts(int, std::vector<FoldRowInfo>& rows)
{
  const int steps = m_shape.stepsPerCycle;
  for (FoldRowInfo& row : rows) {
    FoldPath path;
    if (row.layer == 0) {
      path = {static_cast<int32_t>(row.data)};
    } else if (row.layer == 1) {
      // The step index runs across all cycles: with 2 steps per cycle, 7 gives cycle 3, step 1.
      path = {static_cast<int32_t>(row.data / steps), static_cast<int32_t>(row.data % steps)};
    } else if (row.layer == 2 && row.parent) {
      // A record's own data word is its place within the step, so cycle and step come from the
      // parent node.
      const std::uintptr_t step = row.parent->data;
      path = {static_cast<int32_t>(step / steps), static_cast<int32_t>(step % steps),
              static_cast<int32_t>(row.data)};
    }
    // The caller sizes texts; its length decides how many columns are produced and counted.
    for (size_t k = 0; k < row.texts.size(); ++k)
      row.texts[k] = CellText(path, static_cast<int>(k));
    m_textsProduced += static_cast<long long>(row.texts.size());
  }
  return 1;
}

}  // namespace NS_ZEQ_LIST::testing
