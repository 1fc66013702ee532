// Tick-label formatters of the rulers.
//
// A ruler asks its formatter for the text of every labelled tick through FormatLabel. The default
// formatter turns the ruler's tick step into a number of decimals (Format); the application
// installs formatters of its own (floating values, times, cycle numbers) that override both
// operations. A formatter holds no data; rulers keep a pointer to it and never own it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

class CRulerAxis;

// The steps a ruler chooses from with a format, each list finest first: `ticks`, the steps
// between two ticks; `labels`, the steps between two labelled ticks (a ruler takes one that is a
// whole number of its tick steps). The lists are not owned and live as long as the format.
struct StepLadder {
  std::span<const double> ticks;
  std::span<const double> labels;
};

// The ladder of plain numbers: ticks at the powers of ten from `finest` (a power of ten, at least
// 1e-12) up to 1e9, labels at 1, 2 and 5 times them.
StepLadder DecimalStepLadder(double finest);
// The smallest step of `ladder` not below `atLeast` that is a whole multiple of `base`; past the
// ladder's end, the smallest whole multiple of `base` not below `atLeast`.
double RoundMultipleStep(std::span<const double> ladder, double base, double atLeast);
// Whether `value` is a whole multiple of `step` (to a millionth of the step).
bool IsOnStep(double value, double step);

class CClassFormatObject {
public:
  virtual ~CClassFormatObject() = default;

  // Formats the label of `value` into `out` and returns it. `flag` is 1 when a bottom ruler's span
  // holds at most two label intervals, else 0; the default ignores it and calls Format.
  virtual std::wstring& FormatLabel(std::wstring& out, double value, int flag,
                                    const CRulerAxis& ruler);
  // The default label: decimals chosen by the ruler's tick step, "k" for thousands and "M" for
  // millions, "0" for values closer to zero than 0.000001 and for steps outside the ladder.
  virtual void Format(std::wstring& out, double value, const CRulerAxis& ruler);
  // The steps of the ruler's ticks and labels: DecimalStepLadder down to the smallest step
  // Format has decimals for (0.000001).
  virtual StepLadder Ladder() const;
};

// The default label of `value` at tick step `step`.
std::wstring FormatTickLabel(double value, double step);
// The printf form of a label whose tick step is `key` millionths, for the keys that take a
// number of decimals: "%0.6f" for 1 up to "%0.1f" for 100,000, "%0.0f" for 1,000,000 to
// 100,000,000; null for every other key.
const wchar_t* DecimalFormatOfKey(uint64_t key);

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
