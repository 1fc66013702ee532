/*
 * Finds the curves of one file by comparing the statistics address of their sources, and
 * highlights those that match a cycle, a step or the whole file. HighlightCurves collects the
 * file's curves first and then filters them through SourceMatches.
 */
#include "program/curves/contrast_curve_mgr.h"

#include "program/curves/contrast_cycle_data_source.h"
#include "program/curves/contrast_step_data_source.h"

using NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase;

namespace {

// Null for a null curve, and for one whose source is absent or not a CDataSource.
const CDataSource* SourceOf(const CCurveBase* curve)
{
  return curve ? dynamic_cast<const CDataSource*>(curve->GetSource()) : nullptr;
}

}  // namespace

bool CContrastCurveMgr::SourceMatches(const CDataSource& source, int selector, uint32_t number)
{
  switch (selector) {
    case CContrastCurveMgr::kByCycle: {
      // The cast fails for a source of another kind, so a step source with the same number does
      // not match.
      const auto* cycle = dynamic_cast<const CContrastCycleDataSource*>(&source);
      return cycle && cycle->GetCycle() == number;
    }
    case CContrastCurveMgr::kByStep: {
      const auto* step = dynamic_cast<const CContrastStepDataSource*>(&source);
      return step && step->GetStep() == number;
    }
    case CContrastCurveMgr::kWholeFile: return true;
    default: return false;
  }
}

int CContrastCurveMgr::CollectCurvesOfFile(const CDataStatistics* statistics,
                                           std::vector<CCurveBase*>* curves) const
{
  if (curves)
    curves->clear();
  int count = 0;
  for (CCurveBase* curve : GetCurves()) {
    const CDataSource* source = SourceOf(curve);
    if (!source || source->GetStatistics() != statistics)
      continue;
    ++count;
    if (curves)
      curves->push_back(curve);
  }
  return count;
}

void CContrastCurveMgr::HighlightCurves(const CDataStatistics* statistics, int selector,
                                        uint32_t number)
{
  std::vector<CCurveBase*> curves;
  CollectCurvesOfFile(statistics, &curves);
  for (CCurveBase* curve : curves) {
    // SourceOf is not null here, since CollectCurvesOfFile keeps only curves with a source.
    if (!SourceMatches(*SourceOf(curve), selector, number) || curve->IsHighlighted())
      continue;
    // Set before Redraw, so that the curve is drawn in its highlighted state.
    curve->SetHighlighted(true);
    curve->Redraw();
  }
}
