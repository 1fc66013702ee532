/*
 * Allocates a step source and hands it to the base class's list, so the caller gets a pointer to
 * something the manager already owns.
 */
#include "program/curves/contrast_data_mgr.h"

#include <new>

#include "program/curves/contrast_step_data_source.h"

CContrastStepDataSource* CContrastDataMgr::AddStepDataSource(uint32_t xKey, uint32_t yKey,
                                                             CDataCache* cache,
                                                             CDataStatistics* statistics,
                                                             uint32_t step, int absoluteTime,
                                                             int32_t auxIndex)
{
  // The non-throwing form yields null on failure, which the check below keeps out of the list.
  auto* source = new (std::nothrow)
      CContrastStepDataSource(xKey, yKey, cache, statistics, step, absoluteTime, auxIndex);
  if (source)
    Add(source);
  return source;
}
