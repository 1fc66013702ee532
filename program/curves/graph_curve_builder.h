// The curves of a curve group over one test, as the test's curve window makes them, for the
// window itself and for an off-screen picture of a group (reports):
//   - per used Y axis, with a time X: one line curve per item of an auxiliary axis, else one line
//     curve over the column when every record or the file's layout has it; with the cycle number
//     as X a cycle curve; with any other X a curve of runs (CFloatCurve) under the same rule;
//   - each curve takes the colour and shown flag of the axis's first item (an auxiliary curve its
//     own item's);
//   - the scale hints of the rulers' fit: resistance, current and voltage axes are widened when
//     their data span is narrower than 0.05 mΩ or the channel's largest range;
//   - the axis titles: the column's name and unit text, the title colour of the axis's first item,
//     the unit scale of the labels.
//
// Ownership: the targets (managers, rulers, the source list) are the caller's; each curve built
// goes to the curve manager with its source (the curve frees it). Threads: the thread that owns
// the targets (the window's user-interface thread, or a report thread for curves of its own).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "program/curves/curve_classes.h"
#include "program/curves/data_source_mgr.h"
#include "program/curves/graph_format.h"
#include "program/curves/ruler_manager_ex.h"
#include "program/data/value_formatters.h"
#include "program/settings/curve_group.h"
#include "toolkit/graph/curve_manager.h"

class CDataCache;
class CGraphDataSource;
class CUnitScheme;

// Where the curves go.
struct GraphCurveTargets {
  NS_ZEQ::NS_ZEQ_GRAPH::CCurveManager* curves = nullptr;
  CRulerManagerEx* rulers = nullptr;
  NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis* xRuler = nullptr;
  std::array<NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis*, 4> yRulers{};
  CGraphDataMgr* list = nullptr;  // lends the sources; may be null
};

// The targets of a window's managers and rulers (`yRulers` points to its four Y rulers, of a type
// derived from CRulerAxis).
template <typename YRuler>
GraphCurveTargets GraphCurveTargetsOf(NS_ZEQ::NS_ZEQ_GRAPH::CCurveManager& curves,
                                      CRulerManagerEx& rulers,
                                      NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis& xRuler, YRuler* yRulers,
                                      CGraphDataMgr* list)
{
  GraphCurveTargets t;
  t.curves = &curves;
  t.rulers = &rulers;
  t.xRuler = &xRuler;
  for (int i = 0; i < 4; ++i)
    t.yRulers[i] = &yRulers[i];
  t.list = list;
  return t;
}

// The channel's largest current and voltage ranges (mA, mV) for the fit's hints.
struct GraphScaleHints {
  double maxCurrentRange = 0.0;
  double maxVoltageRange = 0.0;
};
// The hints of the channel information of a cache (0, 0 without it). Reads the cache: call on the
// thread that owns it.
GraphScaleHints ScaleHintsOf(CDataCache* cache);

// Makes the source of a curve on Y axis `axis` (0 to 3) for auxiliary item `auxIndex`
// (CDataSource::kNoAuxChannel for a column curve); the caller owns it until it is added.
using GraphSourceMaker = std::function<CGraphDataSource*(int axis, int32_t auxIndex)>;

// The scale hints of Y axis `axis` for a column type (0: none).
void SetGraphScaleHints(const GraphCurveTargets& targets, int axis, uint32_t yType,
                        const GraphScaleHints& hints);
// Builds the curves of Y axis `axis` of `group` (which must use it), hints included.
void BuildGraphAxisCurves(const CurveGroup& group, int axis, const GraphCurveTargets& targets,
                          const GraphScaleHints& hints, const GraphSourceMaker& make);

// The range limits of a curve window's rulers and the range they show before any curve.
inline constexpr double kGraphRulerValueLimit = 1e10;
inline constexpr double kGraphRulerMinSpan = 1e-6;
inline constexpr double kGraphRulerInitialMax = 100.0;
// Gives a ruler those limits and the range [0, 100].
void SetupGraphRuler(NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis& ruler);

// The label formats of a curve window's five rulers.
struct GraphAxisFormats {
  CJqGrpahFormatTime time;
  CJqGrpahFormatCycleID cycle;
  CJqGraphFormatFloat x;
  CJqGraphFormatFloat y[4];

  // The X ruler's format for an X key: the time, the cycle number or a plain number.
  CJqGraphFormat* ForX(uint32_t xKey);
};

// The axis titles of a group: the name and unit text of each used Y column and of X, the colour
// of each Y axis's first item (0 without items) and the unit scales and offsets of the labels. `complete` is
// false at the first used Y axis whose column has no name: the axes from there on are left out.
struct GraphAxisTitles {
  std::wstring y[4];
  COLORREF yColour[4] = {};
  double yScale[4] = {1.0, 1.0, 1.0, 1.0};
  double yOffset[4] = {0.0, 0.0, 0.0, 0.0};
  std::wstring x;
  double xScale = 1.0;
  double xOffset = 0.0;
  int named = 4;  // the Y axes before the first without a name
  bool complete = true;
};
// `units` may be null (no unit texts, scale 1).
GraphAxisTitles GraphTitlesOf(const CurveGroup& group, const CUnitScheme* units,
                              const TitleSource& titles);
