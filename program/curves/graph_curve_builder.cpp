/*
 * Turns a curve group into curves, axis titles and ruler settings, for a window or for an
 * off-screen picture. BuildGraphAxisCurves handles one Y axis per call: it picks the curve class
 * from the X key, gets a source from the caller's maker, and passes both through AddCurve to the
 * curve manager. The titles, label formats and ruler set-up are separate steps that read no
 * curves. Nothing is remembered here between calls; results live in the caller's targets or return
 * values.
 */
#include "program/curves/graph_curve_builder.h"

#include <memory>

#include "program/curves/curve_classes.h"
#include "program/curves/curve_column_type.h"
#include "program/curves/graph_data_source.h"
#include "program/curves/ruler_units.h"
#include "program/data/data_chl_info.h"
#include "program/settings/unit_scheme.h"

using NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase;

namespace {

namespace cc = curve_columns;

constexpr uint32_t kCycleNumberX = cc::kCycleNumber;
// The hints: small-span threshold and widening for resistance, and the widening of current and
// voltage, whose threshold is the channel's largest range in amperes or volts.
constexpr double kResistanceSpan = 0.05;
constexpr double kHintWidening = 20.0;
constexpr double kRangeUnit = 1000.0;

// Curve class, scale hints and label format all depend on this test, so they agree for a key.
// CGraphDataSource chooses its time walk by the same two keys; a key added here must be added
// there too.
bool IsTimeKey(uint32_t x)
{
  return x == kCurveTestTime || x == cc::kFlowTime;
}

// The columns that every record gives: the types 2 to 11 and the record ids.
bool IsRecordColumn(uint32_t y)
{
  return (y >= kCurveCurrent && y <= kCurveDcir) || IsFixedRecordColumn(y);
}

// A plain range test: a type numbered between the two bounds counts as auxiliary and gets one
// curve per item.
bool IsAuxItemColumn(uint32_t y)
{
  return y >= kCurveAuxVoltage && y <= kCurveAuxTemperatureMean;
}

// Takes over curve and source whether or not it succeeds, so the caller must not touch either
// after a false. The axis indexes yRulers unchecked and must be 0 to 3.
bool AddCurve(const GraphCurveTargets& t, CCurveBase* curve, CGraphDataSource* source, int axis,
              const CurveGroupItem* item)
{
  if (item != nullptr) {
    curve->SetColour(item->color);
    curve->SetVisible(item->shown != 0);
  }
  if (t.curves->Add(curve, std::unique_ptr<NS_ZEQ::NS_ZEQ_GRAPH::CCurveDataSource>(source),
                    t.xRuler, t.yRulers[axis]) < 0) {
    delete curve;  // the curve took the source and frees it
    return false;
  }
  // Reached only once the manager has accepted the curve, so the list never receives a source that
  // was just freed.
  if (t.list != nullptr)
    t.list->Add(source);
  return true;
}

bool HasColumnOf(const CGraphDataSource& source, uint32_t y)
{
  return IsRecordColumn(y) || source.HasColumn(y);
}

}  // namespace

GraphScaleHints ScaleHintsOf(CDataCache* cache)
{
  GraphScaleHints hints;
  if (cache == nullptr)
    return hints;
  CDataChlInfo info(cache);
  info.Initialize();
  if (info.IsLoaded()) {
    hints.maxCurrentRange = info.GetMaxCurrentRange();
    hints.maxVoltageRange = info.GetMaxVoltageRange();
  }
  return hints;
}

void SetGraphScaleHints(const GraphCurveTargets& targets, int axis, uint32_t yType,
                        const GraphScaleHints& hints)
{
  // Settings are indexed by the ruler's place in the manager, not by axis number. A ruler the
  // manager does not know gets no hints.
  const int index = targets.rulers->FindRulerById(targets.yRulers[axis]->GetId());
  if (index < 0)
    return;
  NS_ZEQ::NS_ZEQ_GRAPH::stRulerSetting& s = targets.rulers->Setting(index);
  // Reset first, so that an axis changed to another column, or to type 0, does not keep the
  // earlier column's hints.
  s.narrowSpan = 0.0;
  s.widening = 1.0;
  if (yType == kCurveResistance) {
    s.narrowSpan = kResistanceSpan;
    s.widening = kHintWidening;
  } else if (yType == kCurveCurrent || yType == cc::kCurrent) {
    // The range is in mA and the threshold in amperes: 5000 mA gives 5.
    s.narrowSpan = hints.maxCurrentRange / kRangeUnit;
    s.widening = kHintWidening;
  } else if (yType == kCurveVoltage || yType == cc::kVoltage) {
    s.narrowSpan = hints.maxVoltageRange / kRangeUnit;
    s.widening = kHintWidening;
  }
}

void BuildGraphAxisCurves(const CurveGroup& group, int axis, const GraphCurveTargets& targets,
                          const GraphScaleHints& hints, const GraphSourceMaker& make)
{
  const uint32_t x = static_cast<uint32_t>(group.xType);
  const uint32_t y = static_cast<uint32_t>(group.yTypes[axis]);
  const std::vector<CurveGroupItem>& items = group.items[axis];
  const CurveGroupItem* first = items.empty() ? nullptr : &items.front();
  if (IsTimeKey(x)) {
    SetGraphScaleHints(targets, axis, y, hints);
    // Each item needs a source bound to its own sub-channel; an axis without items gets no curve.
    // The return keeps the column path below from adding another.
    if (IsAuxItemColumn(y)) {
      for (const CurveGroupItem& item : items)
        AddCurve(targets, new CLineCurve(CCurveBase::kStyleLine), make(axis, item.subChannel),
                 axis, &item);
      return;
    }
  }
  // The source is made before the column check because it answers for the file's layout; if the
  // column is absent it has no curve to own it and is deleted here. A cycle-number X skips the
  // check, as its Y values are worked out per cycle.
  CGraphDataSource* source = make(axis, CDataSource::kNoAuxChannel);
  if (x == kCycleNumberX)
    AddCurve(targets, new CCycleCurve(), source, axis, first);
  else if (!HasColumnOf(*source, y))
    delete source;
  else if (IsTimeKey(x))
    AddCurve(targets, new CLineCurve(CCurveBase::kStyleLine), source, axis, first);
  else
    AddCurve(targets, new CFloatCurve(CCurveBase::kStyleLine), source, axis, first);
}

void SetupGraphRuler(NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis& ruler)
{
  // The data source drops points beyond this same constant, so changing it also changes which
  // records are drawn.
  ruler.SetValueLimit(kGraphRulerValueLimit);
  ruler.SetMinSpan(kGraphRulerMinSpan);
  ruler.SetRange(0.0, kGraphRulerInitialMax);
}

CJqGraphFormat* GraphAxisFormats::ForX(uint32_t xKey)
{
  if (IsTimeKey(xKey))
    return &time;
  if (xKey == kCycleNumberX)
    return &cycle;
  return &x;
}

GraphAxisTitles GraphTitlesOf(const CurveGroup& group, const CUnitScheme* units,
                              const TitleSource& titles)
{
  const auto unitText = [units](uint32_t type) { return ColumnUnitText(units, type); };
  const auto unitScale = [units](uint32_t type) { return ColumnUnitScale(units, type); };
  GraphAxisTitles out;
  for (int i = 0; i < 4; ++i) {
    const std::vector<CurveGroupItem>& items = group.items[i];
    // Set before the unused-axis test, so an axis of type 0 that has items still reports a colour.
    out.yColour[i] = items.empty() ? 0 : items.front().color;
    const uint32_t type = static_cast<uint32_t>(group.yTypes[i]);
    if (type == 0)
      continue;
    const std::wstring name = GetColumnTypeName(type, titles);
    // With axes 0 and 1 named and axis 2 nameless, named is 2, and the X title stays empty because
    // X is filled in last.
    if (name.empty()) {
      out.named = i;
      out.complete = false;
      return out;
    }
    out.y[i] = name + unitText(type);
    out.yScale[i] = unitScale(type);
    out.yOffset[i] = ColumnUnitOffset(units, type);
  }
  const uint32_t x = static_cast<uint32_t>(group.xType);
  out.xScale = unitScale(x);
  out.xOffset = ColumnUnitOffset(units, x);
  out.x = x == 0 ? std::wstring() : GetColumnTypeName(x, titles) + unitText(x);
  return out;
}
