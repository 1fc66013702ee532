// A synthetic data access for the folding list's tests and benchmarks: a tree of cycles, steps
// and records of chosen sizes (10,000 x 10 x 10 gives 1,110,000 rows with everything open) whose
// texts are computed from the row's place in the tree, so any row can be checked without storing
// anything per record.
//
// Layers: 0 cycles (nodes of level 1), 1 steps (leaf groups of level 2), 2 records (leaf items).
// Node data words: a cycle's index; a step's index among all steps (cycle * steps + step).
// Column keys of layer L are 0 .. ColumnCount(L) - 1; cell texts:
//   cycle c, column k:   "C<c+1>" for k = 0, else "C<c+1>.<k>"
//   step s of cycle c:   "C<c+1>S<s+1>" for k = 0, else "C<c+1>S<s+1>.<k>"
//   record r:            "C<c+1>S<s+1>R<r+1>" for k = 0, else "C<c+1>S<s+1>R<r+1>.<k>"
// Titles are "Cycle k", "Step k" and "Record k" (k from 0).
//
// The access owns its nodes; BuildFoldingTree frees and rebuilds them (all open). It counts the
// texts it was asked for, so tests can check that only the page is produced.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/folding_list/folding_data_access.h"

namespace NS_ZEQ_LIST::testing {

struct SyntheticShape {
  int cycles = 10000;
  int stepsPerCycle = 10;
  int recordsPerStep = 10;
  std::vector<int> columnCounts{6, 5, 4};
  // Default lists shorter than the column count by this many keys (0: full lists).
  int shortDefaultLists = 0;
  // A key whose title is left out of layer 0's titles (-1: none).
  int untitledKey = -1;
};

class SyntheticFoldingAccess : public IFoldingDataAccess, public CFoldingLayer {
public:
  explicit SyntheticFoldingAccess(SyntheticShape shape = {});
  ~SyntheticFoldingAccess() override;

  int BuildFoldingTree() override;
  int GetRootLayer(IFoldingLayer** layer) override;
  int GetLayerColumnCounts(std::vector<int>& counts) override;
  int GetColumnTitles(int layer, ColumnTitles& titles, int count) override;
  int GetRowTexts(int firstRow, std::vector<FoldRowInfo>& rows) override;
  bool GetDefaultColumnIds(ColumnLists& lists, int layerCount) override;

  const SyntheticShape& Shape() const { return m_shape; }
  // Cell texts produced since construction.
  long long TextsProduced() const { return m_textsProduced; }
  // The text a cell of a path shows (path as in the tree: cycle, step, record).
  static std::wstring CellText(const FoldPath& path, int column);

private:
  SyntheticShape m_shape;
  std::vector<FoldNode> m_nodes;        // root, cycles, steps
  std::vector<FoldNode*> m_childLists;  // the child lists of root and cycles, back to back
  FoldNode* m_root = nullptr;
  long long m_textsProduced = 0;
};

}  // namespace NS_ZEQ_LIST::testing
