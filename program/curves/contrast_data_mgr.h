// CContrastDataMgr: the comparison window's owner of its data sources (CDataSourceMgr), which
// also makes its step sources.
//
// Threads: user-interface thread only, as every source manager.
#pragma once

#include <cstdint>
#include <vector>

#include "program/curves/data_source_mgr.h"

class CContrastStepDataSource;

class CContrastDataMgr : public CDataSourceMgr {
public:
  // Makes a step source of kind 3 (absoluteTime 0: time from the step's start) and appends it;
  // returns it (owned by the manager), or null when it could not be allocated (nothing added).
  CContrastStepDataSource* AddStepDataSource(uint32_t xKey, uint32_t yKey, CDataCache* cache,
                                             CDataStatistics* statistics, uint32_t step,
                                             int absoluteTime, int32_t auxIndex);
};
