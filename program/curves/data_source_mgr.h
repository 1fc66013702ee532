// The owners of a curve window's data sources.
//
// CDataSourceMgr holds a window's sources and owns them: a source added with Add is deleted when
// it is removed (RemoveAt, RemoveAll) and when the manager is destroyed. The curves the window
// attaches them to must be dropped first (or the sources' loading stopped): the manager deletes
// without waiting for a point reader.
//
// CGraphDataMgr is the main curve window's manager: it knows the test's cache and statistics
// (not owned) and the shown cycle range, which it hands to every graph source it holds.
//
// Threads: the managers take no lock. The window that owns one calls it on the user-interface
// thread; its loading threads only read sources the manager keeps alive.
#pragma once

#include <cstdint>
#include <vector>

#include "program/curves/data_source.h"

class CGraphDataSource;

class CDataSourceMgr {
public:
  CDataSourceMgr() = default;
  CDataSourceMgr(const CDataSourceMgr&) = delete;
  CDataSourceMgr& operator=(const CDataSourceMgr&) = delete;
  virtual ~CDataSourceMgr();

  // Deletes every source and empties the list.
  virtual void RemoveAll();
  // Deletes the source at `index` (below GetCount()) and moves the later ones down; an index
  // past the list does nothing.
  virtual void RemoveAt(size_t index);
  // Appends a source (null is ignored); the manager owns it from now on.
  virtual void Add(CDataSource* source);

  size_t GetCount() const { return m_sources.size(); }
  CDataSource* GetAt(size_t index) const
  {
    return index < m_sources.size() ? m_sources[index] : nullptr;
  }

protected:
  std::vector<CDataSource*> m_sources;  // owned
};

class CGraphDataMgr : public CDataSourceMgr {
public:
  static constexpr uint32_t kInitialFirstCycle = 0;
  static constexpr uint32_t kInitialLastCycle = 19;

  // Cache and statistics are not owned and must outlive the manager's use of them.
  CGraphDataMgr(CDataCache* cache, CDataStatistics* statistics)
      : m_cache(cache), m_statistics(statistics)
  {
  }

  // Stores the shown cycle range, ordered and cut to the test's cycles: a reversed pair starts at
  // cycle 0, a first cycle past the test starts at 0, a last cycle past it ends at the last
  // cycle. A test without cycles has the empty range (IsRangeEmpty) and its sources get it too.
  // Then every graph source receives the range.
  void SetCycleRange(uint32_t first, uint32_t last);
  uint32_t FirstCycle() const { return m_first; }
  uint32_t LastCycle() const { return m_last; }
  bool IsRangeEmpty() const { return m_empty; }

  CDataCache* GetCache() const { return m_cache; }
  CDataStatistics* GetStatistics() const { return m_statistics; }

private:
  CDataCache* m_cache;
  CDataStatistics* m_statistics;
  uint32_t m_first = kInitialFirstCycle;
  uint32_t m_last = kInitialLastCycle;
  bool m_empty = false;
};
