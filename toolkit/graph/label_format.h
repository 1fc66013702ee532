// Tick-label formatters of the rulers.
//
// A ruler asks its formatter for the text of every labelled tick through FormatLabel. The default
// formatter turns the ruler's tick step into a number of decimals (Format); the application
// installs formatters of its own (floating values, times, cycle numbers) that override both
// operations. A formatter holds no data; rulers keep a pointer to it and never own it.
#pragma once

#include <cstdint>
#include <string>

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

class CRulerAxis;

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
};

// The default label of `value` at tick step `step`.
std::wstring FormatTickLabel(double value, double step);
// The printf form of a label whose tick step is `key` millionths, for the keys that take a
// number of decimals: "%0.6f" for 1 up to "%0.1f" for 100,000, "%0.0f" for 1,000,000 to
// 100,000,000; null for every other key.
const wchar_t* DecimalFormatOfKey(uint64_t key);

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
