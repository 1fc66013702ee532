#include "program/curves/graph_format.h"

#include <algorithm>
#include <cmath>

#include "common/win_format.h"
#include "program/data/value_formatters.h"
#include "toolkit/graph/ruler_axis.h"

namespace {

using NS_ZEQ::FormatW;

constexpr double kMillionths = 1000000.0;
constexpr double kMicrosecondsPerHour = 3600000000.0;
// 2^64: products at or past it do not fit the key.
constexpr double kKeyLimit = 18446744073709551616.0;
constexpr int kThinNumbers = 3;
constexpr int kThinDaysHours = 2;
constexpr int kTimeTypeDays = 1;
constexpr int kTimeTypeHours = 2;
constexpr int kRecordKindNone = 0;
constexpr double kHalf = 0.5;
constexpr double kMicrosecondsPerMillisecond = 1000.0;
constexpr double kMillisecondsPerHour = 3600000.0;
// log10 of a power of ten may come out a hair above the whole number.
constexpr double kLogSlack = 1e-9;

// A time type written as a decimal number of one unit, as FormatTimeByType writes it.
struct DecimalTimeType {
  int type;
  double hoursPerUnit;
  int decimals;
};
constexpr DecimalTimeType kDecimalTimeTypes[] = {
    {1, 24.0, 3}, {2, 1.0, 1}, {3, 1.0 / 60.0, 2}, {4, 1.0 / 3600.0, 2}};

const DecimalTimeType* DecimalTimeTypeOf(int timeType)
{
  for (const DecimalTimeType& t : kDecimalTimeTypes)
    if (t.type == timeType)
      return &t;
  return nullptr;
}

}  // namespace

uint64_t FloatLabelKey(double step, double scale)
{
  const double product = std::round(step * kMillionths * scale);
  if (!(product >= 0.0))
    return 0;
  if (product >= kKeyLimit)
    return kMillionsKey;
  return static_cast<uint64_t>(product);
}

std::wstring FormatFloatLabel(double value, uint64_t key)
{
  if (key >= kMillionsKey)
    return FormatW(L"%0.1fM", value / 1000000.0);
  if (value == 0.0 || std::fabs(value) < kFloatZeroLimit)
    return L"0";
  if (const wchar_t* decimals = NS_ZEQ::NS_ZEQ_GRAPH::DecimalFormatOfKey(key))
    return FormatW(decimals, value);
  switch (key) {
    case 1000000000ULL:
    case 10000000000ULL:
    case 100000000000ULL: return FormatW(L"%0.fK", value / 1000.0);
    default: return FormatW(L"%.3f", value);
  }
}

bool ShowsThinnedLabel(int rulerPosition, int flag, int k, int every)
{
  if (rulerPosition != NS_ZEQ::NS_ZEQ_GRAPH::kRulerBottom || flag != 0)
    return true;
  return k != 0 && every > 0 && k % every == 0;
}

int TimeLabelEvery(int timeType)
{
  return timeType == kTimeTypeDays || timeType == kTimeTypeHours ? kThinDaysHours : kThinNumbers;
}

bool IsZeroTick(double value, double step)
{
  return value == 0.0 || std::fabs(value) < kHalf * step;
}

int TimeLabelDecimals(int timeType, double stepHours)
{
  const DecimalTimeType* t = DecimalTimeTypeOf(timeType);
  if (t == nullptr)
    return -1;
  const double stepUnits = stepHours / t->hoursPerUnit;
  if (!(stepUnits > 0.0))
    return t->decimals;
  const double needed = std::ceil(-std::log10(stepUnits) - kLogSlack);
  return static_cast<int>(
      std::clamp(needed, static_cast<double>(t->decimals), static_cast<double>(kMaxTimeDecimals)));
}

uint64_t HoursToMicroseconds(double hours)
{
  const double us = hours * kMicrosecondsPerHour;
  if (!(us > 0.0))
    return 0;
  if (us >= kKeyLimit)
    return UINT64_MAX;
  return static_cast<uint64_t>(std::llround(us));
}

std::wstring& CJqGraphFormatFloat::FormatLabel(std::wstring& out, double value, int flag,
                                               const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis& ruler)
{
  if (!ShowsThinnedLabel(ruler.GetPosition(), flag, ruler.GetLabelNumber(), kThinNumbers)) {
    out.clear();
    return out;
  }
  Format(out, value * m_dScale, ruler);
  return out;
}

void CJqGraphFormatFloat::Format(std::wstring& out, double value,
                                 const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis& ruler)
{
  out = FormatFloatLabel(value, FloatLabelKey(ruler.GetTickStep(), m_dScale));
}

std::wstring& CJqGrpahFormatTime::FormatLabel(std::wstring& out, double value, int flag,
                                              const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis& ruler)
{
  if (IsZeroTick(value, ruler.GetTickStep())) {
    out = L"0";
    return out;
  }
  if (value < 0.0) {
    out = L"-0";
    return out;
  }
  const int every = TimeLabelEvery(TimeType());
  if (!ShowsThinnedLabel(ruler.GetPosition(), flag, ruler.GetLabelNumber(), every)) {
    out.clear();
    return out;
  }
  Format(out, value, ruler);
  return out;
}

void CJqGrpahFormatTime::Format(std::wstring& out, double value,
                                const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis& ruler)
{
  if (value < 0.0) {
    out = L"0";
    return;
  }
  const uint64_t us = HoursToMicroseconds(value);
  const DecimalTimeType* t = DecimalTimeTypeOf(TimeType());
  const int decimals = TimeLabelDecimals(TimeType(), ruler.GetTickStep());
  if (t != nullptr && decimals > t->decimals) {
    // Whole milliseconds, as the time type's own form counts them.
    const double ms = std::floor(static_cast<double>(us) / kMicrosecondsPerMillisecond);
    out = FormatW(L"%.*f", decimals, ms / (t->hoursPerUnit * kMillisecondsPerHour));
    return;
  }
  out.clear();
  FormatTimeByType(out, TimeType(), us, kRecordKindNone);
}
