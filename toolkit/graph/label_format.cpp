#include "toolkit/graph/label_format.h"

#include <cmath>
#include <cstdint>

#include "common/win_format.h"
#include "toolkit/graph/ruler_axis.h"

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

namespace {

// Labels closer to zero than this read "0".
constexpr double kZeroLabelLimit = 0.000001;

}  // namespace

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
