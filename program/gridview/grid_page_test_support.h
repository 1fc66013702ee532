// For tests of the grid and of the windows over it: what a grid's page shows, as lines of text
// that compare and print well. Header only. Window thread; the grid outlives the call.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "program/gridview/grid_view.h"

namespace gridview::pagetest {

// One line per row of the page: its layer, then "heading=value" for each shown column of the
// row's layer, in the header's order. The value is the one drawn under that heading.
inline std::vector<std::wstring> PageCells(CGridView& grid)
{
  constexpr int kLastCatalogue = 2;  // the leaf layers below the records share their columns
  std::vector<std::wstring> lines;
  const auto& layers = grid.Model().Layers();
  for (const FoldRowInfo& row : grid.Model().Rows()) {
    std::wstring line = std::to_wstring(row.layer) + L":";
    if (row.layer >= 0 && row.layer < static_cast<int>(layers.size())) {
      const NS_ZEQ_LIST::LayerColumns& columns = layers[static_cast<size_t>(row.layer)];
      const Catalogue& catalogue = grid.LayerCatalogue(std::min(row.layer, kLastCatalogue));
      for (NS_ZEQ_LIST::ColumnKey key : columns.keys) {
        const auto title = columns.titles.find(key);
        const auto at = std::find(catalogue.begin(), catalogue.end(), key);
        const size_t position = static_cast<size_t>(at - catalogue.begin());
        line += L"|" + (title == columns.titles.end() ? std::wstring(L"?") : title->second) +
                L"=" + (position < row.texts.size() ? row.texts[position] : std::wstring(L"?"));
      }
    }
    lines.push_back(line);
  }
  return lines;
}

// The same lines with each row's cells in a fixed order: equal when every heading shows the
// same value, whatever the order of the columns.
inline std::vector<std::wstring> PageCellsInAnyOrder(CGridView& grid)
{
  std::vector<std::wstring> lines = PageCells(grid);
  for (std::wstring& line : lines) {
    std::vector<std::wstring> cells;
    size_t start = 0;
    for (size_t bar = line.find(L'|'); bar != std::wstring::npos; bar = line.find(L'|', start)) {
      cells.push_back(line.substr(start, bar - start));
      start = bar + 1;
    }
    cells.push_back(line.substr(start));
    std::sort(cells.begin() + 1, cells.end());
    line.clear();
    for (const std::wstring& cell : cells)
      line += cell + L"|";
  }
  return lines;
}

}  // namespace gridview::pagetest
