#include "program/comparison/contrast_curve_build.h"

#include <algorithm>

#include "program/comparison/contrast_param.h"
#include "program/curves/contrast_file_item.h"
#include "program/curves/contrast_series.h"
#include "program/curves/curve_column_type.h"
#include "records/var_info.h"

namespace {

constexpr int kAxes = 4;
constexpr uint32_t kFirstPlainValue = kCurveCurrent;  // columns 2 to 10 are read from the record
constexpr uint32_t kLastPlainValue = kCurvePower;

// How one Y column becomes curves in a builder.
enum class ColumnRule : uint8_t {
  kOneSource,   // one source of the column
  kAuxItems,    // one source per item of the axis, with the item's auxiliary channel
  kMainAndAux,  // one source per matching main variable, then per matching auxiliary variable
  kMainOnly,    // one source per matching main variable
};

struct BuilderTraits {
  ContrastSourceKind source;
  ContrastCurveClass curveClass;
  bool boundAux;  // items whose channel the file does not have build nothing
};

BuilderTraits TraitsOf(ContrastBuilder b)
{
  using S = ContrastSourceKind;
  using C = ContrastCurveClass;
  switch (b) {
    case ContrastBuilder::kCycle: return {S::kCycle, C::kBase, true};
    case ContrastBuilder::kCycleValueX: return {S::kCycle, C::kFloat, false};
    case ContrastBuilder::kCycleNumber: return {S::kCycle, C::kCycle, false};
    case ContrastBuilder::kStep: return {S::kStep, C::kBase, true};
    case ContrastBuilder::kStepValueX: return {S::kStep, C::kFloat, false};
    case ContrastBuilder::kWhole: return {S::kWhole, C::kBase, false};
    case ContrastBuilder::kWholeValueX: return {S::kWhole, C::kFloat, false};
    case ContrastBuilder::kNone: break;
  }
  return {S::kCycle, C::kBase, false};
}

bool IsRecordColumn(uint32_t y)
{
  return (y >= kFirstPlainValue && y <= kLastPlainValue) || IsFixedRecordColumn(y);
}

bool IsAuxChannelColumn(uint32_t y)
{
  return y == kCurveAuxVoltage || y == kCurveAuxTemperature;
}

bool IsWholeAuxColumn(uint32_t y)
{
  return IsAuxChannelColumn(y) || y == kCurveAuxVoltageSpread || y == kCurveAuxTemperatureSpread;
}

ColumnRule RuleOf(ContrastBuilder b, uint32_t y)
{
  switch (b) {
    case ContrastBuilder::kCycleNumber: return ColumnRule::kOneSource;
    case ContrastBuilder::kCycle:
    case ContrastBuilder::kStep:
      if (IsRecordColumn(y))
        return ColumnRule::kOneSource;
      return IsAuxChannelColumn(y) ? ColumnRule::kAuxItems : ColumnRule::kMainAndAux;
    case ContrastBuilder::kCycleValueX:
      return IsRecordColumn(y) ? ColumnRule::kOneSource : ColumnRule::kMainAndAux;
    case ContrastBuilder::kStepValueX:
      return IsRecordColumn(y) ? ColumnRule::kOneSource : ColumnRule::kMainOnly;
    case ContrastBuilder::kWhole:
      if (IsRecordColumn(y))
        return ColumnRule::kOneSource;
      return IsWholeAuxColumn(y) ? ColumnRule::kAuxItems : ColumnRule::kMainAndAux;
    case ContrastBuilder::kWholeValueX:
      // The record columns (the voltage, the current, the accumulated capacity ...) are read
      // from every record as against a time: the whole test's source takes them as they are,
      // where the file's layout holds none of them.
      if (IsRecordColumn(y))
        return ColumnRule::kOneSource;
      return IsWholeAuxColumn(y) ? ColumnRule::kAuxItems : ColumnRule::kMainAndAux;
    case ContrastBuilder::kNone: break;
  }
  return ColumnRule::kMainOnly;
}

// Sources a layout column gives: its matching main variables, then (unless `mainOnly`) the
// auxiliary groups with a slot of that id.
int LayoutMatches(const VYK90::VarInfoTable* layout, uint32_t y, bool mainOnly)
{
  if (layout == nullptr)
    return 0;
  int n =
      static_cast<int>(std::count_if(layout->columns.begin(), layout->columns.end(),
                                     [y](const VYK90::VarInfoEntry& e) { return e.varId == y; }));
  if (mainOnly)
    return n;
  for (const VYK90::AuxVarGroup& g : layout->groups)
    if (std::any_of(g.slots.begin(), g.slots.end(),
                    [y](const VYK90::VarInfo& v) { return v.IsSet() && v.varId == y; }))
      ++n;
  return n;
}

// The build of one builder over the files; state passed along instead of kept.
struct Builder {
  ContrastBuilder kind;
  BuilderTraits traits;
  const CurveGroup& group;
  std::vector<ContrastCurveSpec>& out;

  void File(uint32_t file, const ContrastFileItem& item, const ContrastFileLayout& layout) const
  {
    // A file left out of the comparison draws nothing, whatever the X column and the mode: the
    // table does not list it and the report's pictures do not draw it either.
    if (item.include == 0)
      return;
    if (traits.source == ContrastSourceKind::kWhole) {
      Axes(file, 0, item, layout);
      return;
    }
    const std::vector<uint32_t>& chosen =
        traits.source == ContrastSourceKind::kStep ? item.steps : item.cycles;
    for (uint32_t index : chosen)
      Axes(file, index, item, layout);
  }

  void Axes(uint32_t file, uint32_t index, const ContrastFileItem& item,
            const ContrastFileLayout& layout) const
  {
    for (int axis = 0; axis < kAxes; ++axis) {
      const auto y = static_cast<uint32_t>(group.yTypes[axis]);
      if (y == 0)
        continue;
      ContrastCurveSpec planned;
      planned.file = file;
      planned.source = traits.source;
      planned.index = index;
      planned.axis = axis;
      planned.xKey = traits.source == ContrastSourceKind::kWhole && contrast::IsTimeKey(group.xType)
                         ? kCurveTestTime
                         : static_cast<uint32_t>(group.xType);
      planned.yKey = y;
      planned.curveClass = traits.curveClass;
      Column(planned, item, layout);
    }
  }

  void Column(ContrastCurveSpec planned, const ContrastFileItem& item,
              const ContrastFileLayout& layout) const
  {
    const std::vector<CurveGroupItem>& items = group.items[planned.axis];
    const CurveGroupItem* first = items.empty() ? nullptr : &items.front();
    planned.colour = item.colours[planned.axis];
    planned.shown = first == nullptr || first->shown != 0;
    const ColumnRule rule = RuleOf(kind, planned.yKey);
    if (rule == ColumnRule::kAuxItems) {
      AuxItems(planned, items, layout.auxCount);
      return;
    }
    if (kind == ContrastBuilder::kCycleNumber && first != nullptr)
      planned.colour = first->color;
    const int count = rule == ColumnRule::kOneSource ? 1
                                                     : LayoutMatches(layout.layout, planned.yKey,
                                                                     rule == ColumnRule::kMainOnly);
    out.insert(out.end(), static_cast<size_t>(count), planned);
  }

  void AuxItems(ContrastCurveSpec planned, const std::vector<CurveGroupItem>& items,
                int32_t auxCount) const
  {
    if (traits.source == ContrastSourceKind::kWhole) {
      planned.profileSelectedColour = true;
      planned.curveClass = ContrastCurveClass::kBase;
    }
    for (size_t i = 0; i < items.size(); ++i) {
      if (traits.boundAux && items[i].subChannel >= auxCount)
        continue;
      planned.item = static_cast<int32_t>(i);
      planned.auxIndex = items[i].subChannel;
      planned.colour = items[i].color;
      planned.shown = items[i].shown != 0;
      out.push_back(planned);
    }
  }
};

}  // namespace

ContrastBuilder ContrastBuilderFor(uint32_t xType, int mode)
{
  if (xType == curve_columns::kCycleNumber)
    return ContrastBuilder::kCycleNumber;
  const bool time = contrast::IsTimeKey(xType);
  switch (mode) {
    case kContrastCycles: return time ? ContrastBuilder::kCycle : ContrastBuilder::kCycleValueX;
    case kContrastSteps: return time ? ContrastBuilder::kStep : ContrastBuilder::kStepValueX;
    case kContrastWhole: return time ? ContrastBuilder::kWhole : ContrastBuilder::kWholeValueX;
    default: return ContrastBuilder::kNone;
  }
}

std::vector<ContrastCurveSpec> BuildContrastCurveSpecs(
    const CurveGroup& group, const CContrastParam& param,
    const std::vector<ContrastFileLayout>& layouts)
{
  std::vector<ContrastCurveSpec> out;
  const ContrastBuilder kind = ContrastBuilderFor(static_cast<uint32_t>(group.xType), param.mode);
  if (kind == ContrastBuilder::kNone)
    return out;
  const Builder builder{kind, TraitsOf(kind), group, out};
  for (size_t f = 0; f < param.items.size(); ++f) {
    if (param.items[f] == nullptr)
      continue;
    const ContrastFileLayout layout = f < layouts.size() ? layouts[f] : ContrastFileLayout{};
    builder.File(static_cast<uint32_t>(f), *param.items[f], layout);
  }
  return out;
}
