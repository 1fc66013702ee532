// The curves of a comparison without a window: which curves a curve group gives for the
// comparison's mode, its files and each file's own record layout, in the order the curve window
// adds them (files in list order, then chosen cycles or steps, then axes Y1..Y4, then items or
// matching variables, main table before auxiliary groups). The curve window only realises the
// list: one data source and one curve per entry.
//
// Plain values and functions; safe on any thread. The layouts handed in are read during the call
// only.
#pragma once

#include <cstdint>
#include <vector>

#include "program/settings/curve_group.h"

namespace VYK90 {
struct VarInfoTable;
}
class CContrastParam;

// Which builder a group's X column and the comparison mode choose.
enum class ContrastBuilder : uint8_t {
  kNone,         // a mode the comparison does not know
  kCycle,        // mode 0 against a time
  kCycleValueX,  // mode 0 against any other value
  kCycleNumber,  // any mode against the cycle number
  kStep,         // mode 1 against a time
  kStepValueX,   // mode 1 against any other value
  kWhole,        // mode 2 against a time
  kWholeValueX,  // mode 2 against any other value
};

// The drawing class of a curve: the plain polyline, the one that leaves out the jumps where X
// turns back, and the cycle-number curve with point markers.
enum class ContrastCurveClass : uint8_t { kBase, kFloat, kCycle };

// The kind of data source a curve reads through.
enum class ContrastSourceKind : uint8_t { kCycle, kStep, kWhole };

// What the build needs of one file besides its comparison item.
struct ContrastFileLayout {
  const VYK90::VarInfoTable* layout = nullptr;  // null: no published layout, no layout curves
  int32_t auxCount = 0;                         // the file's auxiliary channels
};

struct ContrastCurveSpec {
  static constexpr int32_t kNoAuxChannel = -1;
  static constexpr int32_t kNoItem = -1;

  uint32_t file = 0;  // position in CContrastParam::items
  ContrastSourceKind source = ContrastSourceKind::kCycle;
  uint32_t index = 0;      // chosen cycle or step index; 0 for the whole test
  int axis = 0;            // 0..3 for Y1..Y4
  int32_t item = kNoItem;  // the axis item a curve of an auxiliary column stands for
  uint32_t xKey = 0;
  uint32_t yKey = 0;
  int32_t auxIndex = kNoAuxChannel;
  ContrastCurveClass curveClass = ContrastCurveClass::kBase;
  uint32_t colour = 0;  // 0x00BBGGRR
  bool shown = true;
  // Selected colour from the profile's CurveSelectedColor (auxiliary curves of the whole test).
  bool profileSelectedColour = false;

  bool operator==(const ContrastCurveSpec&) const = default;
};

ContrastBuilder ContrastBuilderFor(uint32_t xType, int mode);

// The curves of `group` for the comparison `param`; `layouts` holds one entry per item of
// `param.items` (missing entries count as no layout and no auxiliary channel).
std::vector<ContrastCurveSpec> BuildContrastCurveSpecs(
    const CurveGroup& group, const CContrastParam& param,
    const std::vector<ContrastFileLayout>& layouts);
