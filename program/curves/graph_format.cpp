/*
 * Turns the values of graph ticks into label text, for plain numbers and for times held in hours,
 * and supplies the ladders of round steps for those axes. FormatLabel first decides whether a tick
 * gets text at all, and leaves the string empty for one that is thinned out. The rest go to
 * Format, which chooses the form from the ruler's tick step: a key that selects a number format,
 * or FormatTimeByType for times. Steps too fine for those forms get a computed count of decimals
 * instead.
 */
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
constexpr int kTimeTypeMinutes = 3;
constexpr int kTimeTypeSeconds = 4;
constexpr int kRecordKindNone = 0;
constexpr double kHalf = 0.5;
constexpr double kMicrosecondsPerMillisecond = 1000.0;
constexpr double kMillisecondsPerHour = 3600000.0;
// log10 of a power of ten may come out a hair above the whole number.
constexpr double kLogSlack = 1e-9;
constexpr int kMaxFineDecimals = 12;
// The smallest scaled step the key of a number label reaches (a key of 1).
constexpr double kKeyFinestStep = 0.000001;

// Steps of a ladder: `unit` times the powers of ten from 10^from to 10^to (ticks), and 1, 2 and 5
// times them (labels).
struct OwnedLadder {
  // View() is built from these vectors, so the ladder should outlive what View() returns.
  std::vector<double> ticks;
  std::vector<double> labels;
  NS_ZEQ::NS_ZEQ_GRAPH::StepLadder View() const { return {ticks, labels}; }
};

OwnedLadder DecimalLadderOf(double unit, int from, int to)
{
  OwnedLadder l;
  for (int e = from; e <= to; ++e) {
    const double p = unit * std::pow(10.0, e);
    l.ticks.push_back(p);
    for (double f : {1.0, 2.0, 5.0})
      l.labels.push_back(f * p);
  }
  return l;
}

// Round times in hours, finest first: milliseconds, seconds, minutes, hours and days.
OwnedLadder ClockLadder()
{
  constexpr double kMs = 1.0 / 3600000.0;
  constexpr double kS = 1.0 / 3600.0;
  constexpr double kMin = 1.0 / 60.0;
  constexpr double kDay = 24.0;
  OwnedLadder l;
  for (double ms : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0})
    l.ticks.push_back(ms * kMs);
  for (double n : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0})
    l.ticks.push_back(n * kS);
  for (double n : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0})
    l.ticks.push_back(n * kMin);
  for (double h : {1.0, 2.0, 3.0, 6.0, 12.0})
    l.ticks.push_back(h);
  // Days run 1, 2, 5, 10 and so on up to 500000, continuing the ascending order after 12 hours.
  for (double d = 1.0; d < 1e6; d *= 10.0)
    for (double f : {1.0, 2.0, 5.0})
      l.ticks.push_back(f * d * kDay);
  l.labels = l.ticks;
  return l;
}

// Decimal time types: powers of ten of the unit from 10^-6 (types 1 to 4) or 1 (ms and us) up.
constexpr int kDecimalFinest = -6;
constexpr int kCoarsestUnits = 15;
constexpr int kTimeTypeMs = 5;
constexpr int kTimeTypeUs = 6;
constexpr double kHoursPerMs = 1.0 / 3600000.0;
constexpr double kHoursPerUs = 1.0 / 3600000000.0;

// A time type written as a decimal number of one unit, as FormatTimeByType writes it.
struct DecimalTimeType {
  int type;
  double hoursPerUnit;
  int decimals;
};
// The decimals must match what FormatTimeByType writes for the type, because Format leaves that
// function only when a step needs more than this. Milliseconds and microseconds have no row, so
// they never take the fine path.
constexpr DecimalTimeType kDecimalTimeTypes[] = {
    {1, 24.0, 3}, {2, 1.0, 1}, {3, 1.0 / 60.0, 2}, {4, 1.0 / 3600.0, 2}};

double LabelStepOf(const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis& ruler)
{
  return ruler.GetTickStep() * ruler.GetLabelInterval();
}

const DecimalTimeType* DecimalTimeTypeOf(int timeType)
{
  for (const DecimalTimeType& t : kDecimalTimeTypes)
    if (t.type == timeType)
      return &t;
  return nullptr;
}

}  // namespace

// The scaled step in whole millionths: a step of 0.5 at scale 1 gives 500000. A negative or NaN
// product gives 0, since the negated test also catches NaN.
uint64_t FloatLabelKey(double step, double scale)
{
  const double product = std::round(step * kMillionths * scale);
  if (!(product >= 0.0))
    return 0;
  // Converting a double of 2^64 or more to uint64_t is undefined, so the limit is tested before
  // the cast.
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
  // Reached when the key has no decimal format. The three cases are scaled steps of 1000, 10000
  // and 100000, where 25000 is written as "25K".
  switch (key) {
    case 1000000000ULL:
    case 10000000000ULL:
    case 100000000000ULL: return FormatW(L"%0.fK", value / 1000.0);
    default: return FormatW(L"%.3f", value);
  }
}

// Thins labels only on the bottom ruler with flag 0; elsewhere each label shows. With a label step
// of 2 and every 3, the target passed to RoundMultipleStep is 6, and a value shows if it lies on
// the step that comes back.
bool ShowsThinnedLabel(int rulerPosition, int flag, double value, double labelStep, int every,
                       std::span<const double> labels)
{
  if (rulerPosition != NS_ZEQ::NS_ZEQ_GRAPH::kRulerBottom || flag != 0)
    return true;
  if (!(labelStep > 0.0) || every <= 1)
    return true;
  const double thinned =
      NS_ZEQ::NS_ZEQ_GRAPH::RoundMultipleStep(labels, labelStep, every * labelStep);
  return NS_ZEQ::NS_ZEQ_GRAPH::IsOnStep(value, thinned);
}

int FineFloatDecimals(double scaledStep)
{
  if (!(scaledStep > 0.0))
    return kMaxFineDecimals;
  // A step of 0.0000005 has a negated log10 of about 6.3, so it needs 7 decimals. The slack keeps
  // 10^-7 at 7 when rounding noise lifts the logarithm slightly above it.
  const double needed = std::ceil(-std::log10(scaledStep) - kLogSlack);
  return static_cast<int>(std::clamp(needed, 0.0, static_cast<double>(kMaxFineDecimals)));
}

int TimeLabelEvery(int timeType)
{
  return timeType == kTimeTypeDays || timeType == kTimeTypeHours ? kThinDaysHours : kThinNumbers;
}

// Ticks reached by floating-point arithmetic may miss 0 by a tiny amount, so anything within half
// a step counts as zero. The exact test still works when the step is 0.
bool IsZeroTick(double value, double step)
{
  return value == 0.0 || std::fabs(value) < kHalf * step;
}

// Returns -1 for a type without a decimal row. Otherwise the type's usual decimals are the
// minimum: for seconds, a step of 0.001 s raises 2 to 3. kMaxTimeDecimals must not be below any
// row's decimals, or std::clamp is undefined.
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

// Negative and NaN hours give 0; half an hour gives 1800000000.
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
  if (!ShowsThinnedLabel(ruler.GetPosition(), flag, value, LabelStepOf(ruler), kThinNumbers,
                         Ladder().labels)) {
    out.clear();
    return out;
  }
  // Thinning above compares the raw value with the ruler's unscaled step; only the printed number
  // goes through ToLabel.
  Format(out, ToLabel(value), ruler);
  return out;
}

void CJqGraphFormatFloat::Format(std::wstring& out, double value,
                                 const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis& ruler)
{
  const double scaled = ruler.GetTickStep() * m_dScale;
  // Below a millionth the rounded key no longer tells steps apart: 0.0000005 and 0.000001 both
  // give 1. The slack keeps a step of one millionth with rounding noise on the key path.
  if (scaled > 0.0 && scaled < kKeyFinestStep * (1.0 - kLogSlack)) {
    // Values within half a step of zero print a bare "0", not a row of zeros or a negative zero.
    out = std::fabs(value) < kHalf * scaled ? std::wstring(L"0")
                                            : FormatW(L"%.*f", FineFloatDecimals(scaled), value);
    return;
  }
  out = FormatFloatLabel(value, FloatLabelKey(ruler.GetTickStep(), m_dScale));
}

NS_ZEQ::NS_ZEQ_GRAPH::StepLadder CJqGraphFormatFloat::Ladder() const
{
  return NS_ZEQ::NS_ZEQ_GRAPH::DecimalStepLadder(kFinestFloatStep);
}

NS_ZEQ::NS_ZEQ_GRAPH::StepLadder CJqGrpahFormatTime::Ladder() const
{
  // All seven ladders are built on the first call, whatever the time type, and live until the
  // program ends, so the returned views stay valid.
  static const OwnedLadder clock = ClockLadder();
  static const OwnedLadder days = DecimalLadderOf(24.0, kDecimalFinest, kCoarsestUnits);
  static const OwnedLadder hours = DecimalLadderOf(1.0, kDecimalFinest, kCoarsestUnits);
  static const OwnedLadder minutes = DecimalLadderOf(1.0 / 60.0, kDecimalFinest, kCoarsestUnits);
  static const OwnedLadder seconds = DecimalLadderOf(1.0 / 3600.0, kDecimalFinest, kCoarsestUnits);
  static const OwnedLadder ms = DecimalLadderOf(kHoursPerMs, 0, kCoarsestUnits);
  static const OwnedLadder us = DecimalLadderOf(kHoursPerUs, 0, kCoarsestUnits);
  switch (TimeType()) {
    case kTimeTypeDays: return days.View();
    case kTimeTypeHours: return hours.View();
    case kTimeTypeMinutes: return minutes.View();
    case kTimeTypeSeconds: return seconds.View();
    case kTimeTypeMs: return ms.View();
    case kTimeTypeUs: return us.View();
    default: return clock.View();
  }
}

std::wstring& CJqGrpahFormatTime::FormatLabel(std::wstring& out, double value, int flag,
                                              const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis& ruler)
{
  // Tested before thinning, so the zero label is kept on every ruler and for any flag.
  if (IsZeroTick(value, ruler.GetTickStep())) {
    out = L"0";
    return out;
  }
  // A tick before the start is thinned as the others are: the fitted range of a time axis
  // begins a little below 0, and an unthinned "-0" would stand crowded beside the "0".
  const int every = TimeLabelEvery(TimeType());
  if (!ShowsThinnedLabel(ruler.GetPosition(), flag, value, LabelStepOf(ruler), every,
                         Ladder().labels)) {
    out.clear();
    return out;
  }
  if (value < 0.0) {
    out = L"-0";
    return out;
  }
  Format(out, value, ruler);
  return out;
}

void CJqGrpahFormatTime::Format(std::wstring& out, double value,
                                const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis& ruler)
{
  // FormatLabel has already handled negative ticks; this covers direct calls to Format.
  if (value < 0.0) {
    out = L"0";
    return;
  }
  const uint64_t us = HoursToMicroseconds(value);
  const DecimalTimeType* t = DecimalTimeTypeOf(TimeType());
  const int decimals = TimeLabelDecimals(TimeType(), ruler.GetTickStep());
  // Taken only when the tick step needs more decimals than the type's own form. For seconds with a
  // 0.001 s step, 1.2345 s becomes 1234 whole milliseconds and prints as "1.234".
  if (t != nullptr && decimals > t->decimals) {
    // Whole milliseconds, as the time type's own form counts them.
    const double ms = std::floor(static_cast<double>(us) / kMicrosecondsPerMillisecond);
    out = FormatW(L"%.*f", decimals, ms / (t->hoursPerUnit * kMillisecondsPerHour));
    return;
  }
  // Cleared first so that no earlier text remains in the caller's string.
  out.clear();
  FormatTimeByType(out, TimeType(), us, kRecordKindNone);
}
