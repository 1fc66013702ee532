// What the panes of a test window read of its document, in the shapes the panes ask for:
//   - CGraphViewDocument: the curve pane's view of the document, its first cache, the second
//     cache and statistics pair the curves read, and the view layout;
//   - CScopeDocument: the cycle-range bar's view of the test, the cycle count of the grid's
//     statistics and the cycle range the grid's data access shows.
// The adapters borrow the document and the grid; the child frame that makes them owns all of
// them and destroys the panes first. User-interface thread only.
#pragma once

#include <optional>
#include <utility>

#include "program/curveview/graph_view.h"
#include "program/curveview/scope_view.h"

class CKetrinDoc;

namespace gridview {
class CGridView;
}

class CGraphViewDocument : public curveview::IGraphViewDocument {
public:
  // doc: the test window's document (not owned).
  explicit CGraphViewDocument(CKetrinDoc* doc) : m_doc(doc) {}

  CDataCache* FirstCache() override;
  CDataCache* CurveCache() override;
  CDataStatistics* CurveStatistics() override;
  ViewLayout& Layout() override;

private:
  CKetrinDoc* m_doc;
};

class CScopeDocument : public curveview::IScopeDocument {
public:
  // grid: the test window's record grid (not owned); its document gives the statistics.
  explicit CScopeDocument(const gridview::CGridView* grid) : m_grid(grid) {}

  std::optional<int> StatisticsCycleCount() const override;
  std::optional<std::pair<int, int>> GridCycleRange() const override;

private:
  const gridview::CGridView* m_grid;
};
