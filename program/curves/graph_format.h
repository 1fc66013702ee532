// The tick-label formats of the curve windows' rulers: numbers with the decimals chosen from the
// ruler's tick step (CJqGraphFormatFloat) and times in the user's time type (CJqGrpahFormatTime).
// A ruler calls FormatLabel for each labelled tick of a drawing; the hover read-out calls Format
// directly, which never thins and never scales.
//
// The arithmetic is in plain functions (FloatLabelKey, FormatFloatLabel, ShowsThinnedLabel,
// TimeLabelEvery) that the classes call and tests call directly.
//
// Ownership: a format object is owned by its curve window and lent to its ruler, which must not
// outlive it. The time type is read through a pointer to the setting it lives in (not owned; null
// reads time type 0). User-interface thread only, like the rulers that call them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "toolkit/graph/label_format.h"

// Labels closer to zero than this read "0" (except in millions).
inline constexpr double kFloatZeroLimit = 0.000001;
// The step in millionths from which labels are written in millions.
inline constexpr uint64_t kMillionsKey = 1000000000000ULL;

// The key that picks a number format: the tick step in millionths, times the unit scale, rounded
// to the nearest integer so that a step such as 0.001 (stored a little below) is not taken for
// the next lower power of ten. Negative or undefined products give 0 (the three-decimal form).
uint64_t FloatLabelKey(double step, double scale);
// The text of `value` under key `key` (see CJqGraphFormatFloat::Format).
std::wstring FormatFloatLabel(double value, uint64_t key);

// Whether the label of a tick at `value` gets its text: a bottom ruler asked with the flag clear
// shows only the labels on the thinned step, the smallest step of `labels` (the format's label
// ladder) that is at least `every` label steps and a whole number of them, so that the labels
// shown are round values (0, 20, 40 h rather than every 3rd label counted from the first); other
// rulers and set flags show all.
bool ShowsThinnedLabel(int rulerPosition, int flag, double value, double labelStep, int every,
                       std::span<const double> labels);
// How thinly a bottom ruler shows time labels: every 2nd label step for days or hours (time
// types 1 and 2), else every 3rd.
int TimeLabelEvery(int timeType);
// The finest tick step of a number ruler (the formats' decimals reach it).
inline constexpr double kFinestFloatStep = 1e-9;
// The decimals of a number label at a tick step (times the unit scale) finer than the format's
// key reaches (below 0.000001): as many as the step needs, at most 12.
int FineFloatDecimals(double scaledStep);
// Whether a tick value is the zero tick of a ruler of tick step `step`: 0, or closer to it than
// half a step (the ruler's arithmetic leaves the zero tick a hair off, on either side).
bool IsZeroTick(double value, double step);
// The decimals of a time label of the decimal time types (1 days, 2 hours, 3 minutes, 4 seconds)
// at a ruler's tick step in hours: the type's own (3, 1, 2, 2), or more where a tick step would
// not change the last decimal, so that neighbouring ticks never read alike (at most
// kMaxTimeDecimals). -1 for the other time types, whose labels do not depend on the step.
inline constexpr int kMaxTimeDecimals = 9;
int TimeLabelDecimals(int timeType, double stepHours);
// Hours as microseconds, rounded to the nearest one (a tick at 8 hours that the ruler's steps
// reach as 7.9999999... reads 8:00:00); 0 below zero and the largest count past it.
uint64_t HoursToMicroseconds(double hours);

class CJqGraphFormat : public NS_ZEQ::NS_ZEQ_GRAPH::CClassFormatObject {
public:
  // 1.0 unless the curve window sets the unit scale of the axis's column.
  double m_dScale = 1.0;
  // Added after the scale: 32 for a temperature shown in Fahrenheit, else 0.
  double m_dOffset = 0.0;
  // A ruler value as its label reads it, and back.
  double ToLabel(double value) const { return value * m_dScale + m_dOffset; }
  double FromLabel(double label) const { return (label - m_dOffset) / m_dScale; }
};

class CJqGraphFormatFloat : public CJqGraphFormat {
public:
  // Thins a bottom ruler's labels to every 3rd; the others read Format of ToLabel(value).
  std::wstring& FormatLabel(std::wstring& out, double value, int flag,
                            const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis& ruler) override;
  // The number with the decimals of the ruler's tick step (FloatLabelKey with m_dScale; a step
  // finer than the key reaches takes FineFloatDecimals).
  void Format(std::wstring& out, double value,
              const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis& ruler) override;
  // Powers of ten down to kFinestFloatStep, so that a short span still gets its ticks.
  NS_ZEQ::NS_ZEQ_GRAPH::StepLadder Ladder() const override;
};

class CJqGrpahFormatTime : public CJqGraphFormat {
public:
  // "0" at the zero tick (IsZeroTick with the ruler's tick step); a bottom ruler thins the
  // others to TimeLabelEvery, those below zero too; "-0" below it; else Format.
  std::wstring& FormatLabel(std::wstring& out, double value, int flag,
                            const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis& ruler) override;
  // "0" below zero, else the time in hours written in the current time type (record kind 0),
  // with the decimals of TimeLabelDecimals at the ruler's tick step.
  void Format(std::wstring& out, double value,
              const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis& ruler) override;

  // Steps of round times in the current time type: for h:m:s:ms (and the other types that are
  // not decimal numbers of one unit) 1, 2, 5 ... 500 ms, 1, 2, 5, 10, 15, 30 s, the same in
  // minutes, 1, 2, 3, 6, 12 h, then 1, 2, 5, 10 ... days; for the decimal types, powers of ten
  // of the type's unit (1, 2 and 5 times them for labels).
  NS_ZEQ::NS_ZEQ_GRAPH::StepLadder Ladder() const override;

  void SetTimeTypeSource(const int32_t* timeType) { m_timeType = timeType; }
  int TimeType() const { return m_timeType != nullptr ? *m_timeType : 0; }

private:
  const int32_t* m_timeType = nullptr;
};
