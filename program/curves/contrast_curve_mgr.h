// CContrastCurveMgr: the comparison panel's curve manager. Its curves each hold their data source
// (the comparison's sources, data_source.h); it picks curves by the file their source reads (the
// source's CDataStatistics, compared by address) and highlights them.
//
// Threads: user-interface thread only, as the curve manager it extends.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/graph/curve_manager.h"

class CDataSource;
class CDataStatistics;

class CContrastCurveMgr : public NS_ZEQ::NS_ZEQ_GRAPH::CCurveManager {
public:
  enum Selector : int { kByCycle = 0, kByStep = 1, kWholeFile = 2 };

  // Whether a source matches a selector (below) for `number`.
  static bool SourceMatches(const CDataSource& source, int selector, uint32_t number);
  // The number of curves whose source reads `statistics` (one file's curves); with `curves`
  // given, it is emptied and receives them in manager order.
  int CollectCurvesOfFile(const CDataStatistics* statistics,
                          std::vector<NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase*>* curves = nullptr) const;
  // Highlights the curves of the file whose source matches the selector: kByCycle a cycle source
  // of cycle `number`, kByStep a step source of step `number`, kWholeFile every source; any
  // other selector none. A curve not yet highlighted is drawn once in its highlight colour; one
  // already highlighted is not drawn again.
  void HighlightCurves(const CDataStatistics* statistics, int selector, uint32_t number);
};
