/*
 * Frees the sources a manager owns and cuts a requested cycle range to the test's cycle count
 * before passing it to the graph sources.
 */
#include "program/curves/data_source_mgr.h"

#include "program/curves/graph_data_source.h"
#include "program/data/data_statistics.h"

CDataSourceMgr::~CDataSourceMgr()
{
  CDataSourceMgr::RemoveAll();
}

void CDataSourceMgr::RemoveAll()
{
  for (CDataSource* source : m_sources)
    delete source;
  m_sources.clear();
}

void CDataSourceMgr::RemoveAt(size_t index)
{
  if (index >= m_sources.size())
    return;
  delete m_sources[index];
  m_sources.erase(m_sources.begin() + static_cast<std::ptrdiff_t>(index));
}

void CDataSourceMgr::Add(CDataSource* source)
{
  if (source)
    m_sources.push_back(source);
}

void CGraphDataMgr::SetCycleRange(uint32_t first, uint32_t last)
{
  if (first > last)
    first = 0;
  const uint32_t cycles =
      m_statistics ? static_cast<uint32_t>(m_statistics->Cycles().size()) : 0;
  m_empty = cycles == 0;
  // With 10 cycles, 12 to 30 becomes 0 to 9, and 7 to 3 becomes 0 to 3.
  if (first >= cycles)
    first = 0;
  // Without cycles, cycles - 1 would wrap to the largest uint32_t, so the range is 0 to 0 and
  // m_empty alone tells it from a one-cycle test.
  if (last >= cycles)
    last = m_empty ? 0 : cycles - 1;
  m_first = first;
  m_last = last;
  for (CDataSource* source : m_sources) {
    // The kind check is what makes the static_cast valid.
    if (source && source->GetKind() == CDataSource::kGraphSource)
      static_cast<CGraphDataSource*>(source)->SetCycleRange(first, last);
  }
}
