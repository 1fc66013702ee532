/*
 * Turns tick values into label text and supplies the steps a ruler can choose for its ticks and
 * labels. One table of decimal steps is built on first use, and the ladders handed out are views
 * into it. The text depends on the step as well as the value: the step, counted in millionths,
 * selects the printf form, so 2000 reads "2000" at step 100 but "2k" at step 1000.
 */
#include "toolkit/graph/label_format.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "common/win_format.h"
#include "toolkit/graph/ruler_axis.h"

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

namespace {

// Labels closer to zero than this read "0".
constexpr double kZeroLabelLimit = 0.000001;

// Powers of ten from 1e-12 to 1e9, and 1, 2 and 5 times each.
constexpr int kFinestExponent = -12;
constexpr int kCoarsestExponent = 9;
constexpr size_t kPowers = kCoarsestExponent - kFinestExponent + 1;
constexpr double kRoundFactors[] = {1.0, 2.0, 5.0};
// Tolerances of the step arithmetic (the steps are sums and products of inexact decimals).
constexpr double kStepSlack = 1e-9;
constexpr double kOnStepSlack = 1e-6;
constexpr double kDefaultFinest = 0.000001;

struct DecimalLadders {
  std::array<double, kPowers> ticks{};
  std::array<double, kPowers * std::size(kRoundFactors)> labels{};
  DecimalLadders()
  {
    for (size_t i = 0; i < kPowers; ++i) {
      ticks[i] = std::pow(10.0, kFinestExponent + static_cast<int>(i));
      for (size_t f = 0; f < std::size(kRoundFactors); ++f)
        labels[i * std::size(kRoundFactors) + f] = ticks[i] * kRoundFactors[f];
    }
  }
};

// Built on the first call and kept until the program ends, which keeps the spans of a StepLadder
// valid after the call returns.
const DecimalLadders& Decimal()
{
  static const DecimalLadders ladders;
  return ladders;
}

}  // namespace

StepLadder DecimalStepLadder(double finest)
{
  const DecimalLadders& d = Decimal();
  size_t first = 0;
  // The search stops at the last power at the latest, so neither span is ever empty. For 1e-6 it
  // stops at index 6, and the labels start at 6 x 3 = 18, also 1e-6.
  while (first + 1 < d.ticks.size() && d.ticks[first] < finest * (1.0 - kStepSlack))
    ++first;
  return {std::span<const double>(d.ticks).subspan(first),
          std::span<const double>(d.labels).subspan(first * std::size(kRoundFactors))};
}

bool IsOnStep(double value, double step)
{
  if (!(step > 0.0))
    return false;
  // In doubles 0.3 / 0.1 comes out just below 3, so the quotient is compared with its nearest
  // whole number within a slack.
  const double q = value / step;
  return std::fabs(q - std::round(q)) < kOnStepSlack;
}

double RoundMultipleStep(std::span<const double> ladder, double base, double atLeast)
{
  if (!(base > 0.0))
    return atLeast;
  // With base 0.1 and atLeast 0.3 the decimal labels give 0.5; with base 2 and atLeast 3, 5 is
  // passed over as no multiple and 10 is taken.
  for (double step : ladder)
    if (step >= atLeast * (1.0 - kStepSlack) && step >= base * (1.0 - kStepSlack) &&
        IsOnStep(step, base))
      return step;
  return base * std::fmax(1.0, std::ceil(atLeast / base - kStepSlack));
}

StepLadder CClassFormatObject::Ladder() const
{
  return DecimalStepLadder(kDefaultFinest);
}

std::wstring& CClassFormatObject::FormatLabel(std::wstring& out, double value, int,
                                              const CRulerAxis& ruler)
{
  Format(out, value, ruler);
  return out;
}

void CClassFormatObject::Format(std::wstring& out, double value, const CRulerAxis& ruler)
{
  out = FormatTickLabel(value, ruler.GetTickStep());
}

std::wstring FormatTickLabel(double value, double step)
{
  if (value == 0.0 || std::fabs(value) < kZeroLabelLimit)
    return L"0";
  // The step in millionths picks the form; steps off the ladder (or negative) give "0".
  const double millionths = step * 1000000.0;
  // Written as a negation so that NaN is caught too; the upper bound is 2^64, from where the cast
  // below would be undefined.
  if (!(millionths >= 0.0) || millionths >= 18446744073709551616.0)
    return L"0";
  const uint64_t key = static_cast<uint64_t>(millionths);
  if (const wchar_t* decimals = DecimalFormatOfKey(key))
    return FormatW(decimals, value);
  switch (key) {
    case 1000000000ULL:
    case 10000000000ULL:
    case 100000000000ULL: return FormatW(L"%0.fk", value / 1000.0);
    case 1000000000000ULL: return FormatW(L"%0.1fM", value / 1000000.0);
    default: return L"0";
  }
}

const wchar_t* DecimalFormatOfKey(uint64_t key)
{
  switch (key) {
    case 1ULL: return L"%0.6f";
    case 10ULL: return L"%0.5f";
    case 100ULL: return L"%0.4f";
    case 1000ULL: return L"%0.3f";
    case 10000ULL: return L"%0.2f";
    case 100000ULL: return L"%0.1f";
    case 1000000ULL:
    case 10000000ULL:
    case 100000000ULL: return L"%0.0f";
    default: return nullptr;
  }
}

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
