/*
 * Answers the panes' questions from the borrowed document and grid, looking them up anew at each
 * call instead of keeping the pointers, so a pane gets what the document holds at that moment. An
 * empty cache or statistics pointer reaches the pane as null.
 */
#include "program/shell/pane_documents.h"

#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/gridview/grid_view.h"
#include "program/shell/ketrin_doc.h"

CDataCache* CGraphViewDocument::FirstCache()
{
  return m_doc->m_pDataCache.get();
}

CDataCache* CGraphViewDocument::CurveCache()
{
  return m_doc->m_pCurveDataCache.get();
}

CDataStatistics* CGraphViewDocument::CurveStatistics()
{
  return m_doc->m_pCurveDataStatis.get();
}

// Returned by reference: what a pane changes here changes the document's own layout.
ViewLayout& CGraphViewDocument::Layout()
{
  return m_doc->m_viewLayout;
}

std::optional<int> CScopeDocument::StatisticsCycleCount() const
{
  // No grid and no statistics both give nullopt, which stays distinct from statistics with 0
  // cycles.
  const CDataStatistics* statistics = m_grid ? m_grid->Document().statistics : nullptr;
  if (!statistics)
    return std::nullopt;
  return static_cast<int>(statistics->Cycles().size());
}

std::optional<std::pair<int, int>> CScopeDocument::GridCycleRange() const
{
  const CGridDataAccess* access = m_grid ? m_grid->DataAccess() : nullptr;
  if (!access)
    return std::nullopt;
  return std::make_pair(static_cast<int>(access->FirstCycle()),
                        static_cast<int>(access->LastCycle()));
}
