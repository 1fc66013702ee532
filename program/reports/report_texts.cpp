/*
 * Turns numbers and unit choices into the texts of report rows. The number functions format first
 * and then drop the sign of a result that reads zero; the appenders work at the end of the
 * caller's row and leave what stands before it alone. UnitSchemeTitles and UnitSchemeTexts each
 * build a nine-entry list matched by position, and SchemeUnitChoice must read the scheme by the
 * same rules as the texts. Two small helpers edit a path or a cell in place.
 */
#include "program/reports/report_texts.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/conversions.h"
#include "language/unit_codes.h"
#include "platform/base/codepage.h"
#include "program/grid/grid_units.h"

namespace reports {
namespace {

constexpr uint32_t kMilliVolt = 0x101;
constexpr wchar_t kTxtExtension[] = L".txt";
// Room for any fixed text of a double: 309 integer digits, the sign, the point and the decimals.
constexpr int kMaxFixedDecimals = 20;
// The longest text takes 309 + 1 + 1 + 20 = 331 characters, so 340 suffice. AppendFixed relies on
// this, since it takes the end pointer without looking at the error code.
constexpr size_t kFixedRoom = 320 + kMaxFixedDecimals;

}  // namespace

// A value that the decimals round to zero reads without a sign, as an exact zero does: a rest's
// current or a dead cell's voltage of noise a hair below 0 is no negative reading.
std::string CurrentText(double milliAmps, int unitChoice)
{
  // Any choice but 0 selects amperes. The sign can only be judged on the finished text, because a
  // tiny negative value becomes zero through the rounding.
  std::string text = FormatDecimals(unitChoice == kMilliUnit ? kUnitMilliAmp : kUnitAmp, milliAmps);
  UnsignZero(text);
  return text;
}

std::string VoltageText(double volts, int unitChoice)
{
  std::string text = FormatDecimals(unitChoice == kMilliUnit ? kMilliVolt : kUnitVolt, volts);
  UnsignZero(text);
  return text;
}

const std::wstring& FormatCurrentText(double milliAmps, std::wstring& out, int unitChoice)
{
  out = platform::GbkToWide(CurrentText(milliAmps, unitChoice));
  return out;
}

const std::wstring& FormatVoltageText(double volts, std::wstring& out, int unitChoice)
{
  out = platform::GbkToWide(VoltageText(volts, unitChoice));
  return out;
}

void AppendUnsigned(std::string& out, uint64_t value)
{
  // The largest 64-bit value has 20 digits, so the conversion always fits. No terminating zero is
  // written, hence the append up to the returned end.
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  out.append(buf, end);
}

namespace {

template <class Text>
void UnsignZeroText(Text& text, size_t from)
{
  // A lone "-" is left as it is, as is a text without a minus at this position.
  if (from >= text.size() || text[from] != '-' || from + 1 == text.size())
    return;
  // Any character other than 0 or the point keeps the sign: "-0.001" and "-inf" stay, "-0.000"
  // becomes "0.000".
  for (size_t i = from + 1; i < text.size(); ++i)
    if (text[i] != '0' && text[i] != '.')
      return;
  text.erase(from, 1);
}

}  // namespace

void UnsignZero(std::string& text, size_t from)
{
  UnsignZeroText(text, from);
}

void UnsignZero(std::wstring& text, size_t from)
{
  UnsignZeroText(text, from);
}

void AppendFixed(std::string& out, double value, int decimals)
{
  // Remembers where this number starts, so that only its own sign can go: -0.001 with two decimals
  // appended to "5" and a TAB adds "0.00".
  const size_t from = out.size();
  // Infinities, NaN and decimals outside 0 to 20 take the printf route, as the buffer is sized for
  // at most 20 decimals.
  if (!std::isfinite(value) || decimals < 0 || decimals > kMaxFixedDecimals) {
    out += FormatStr(("%." + std::to_string(decimals) + "f").c_str(), value);
  } else {
    char buf[kFixedRoom];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    out.append(buf, r.ptr);
  }
  UnsignZero(out, from);
}

void AppendSixDigits(std::string& out, double value)
{
  AppendFixed(out, value, SixDigitDecimals(value));
}

void TrimTxtExtension(std::wstring& path)
{
  // The array size counts the terminating zero, so 5 - 1 = 4 characters go. The match is
  // case-sensitive and removes one extension only: "a.txt.txt" becomes "a.txt".
  if (path.ends_with(kTxtExtension))
    path.resize(path.size() - (std::size(kTxtExtension) - 1));
}

int ReplaceBlanksWithUnderscores(std::wstring& text)
{
  int replaced = 0;
  for (wchar_t& c : text) {
    if (c == L' ') {
      c = L'_';
      ++replaced;
    }
  }
  return replaced;
}

namespace {

// Title keys of the unit list (record layer, but for the cycle-layer AC resistance).
constexpr uint32_t kUnitHeadKeys[] = {3, 2, 5, 6, 7, 8};
// Kept apart from the two lists because it takes the short title; it fills the seventh place,
// between them.
constexpr uint32_t kUnitHeadCycleKey = 18;
constexpr uint32_t kUnitHeadTailKeys[] = {4, 1};
constexpr int kWholeUnit = 1;
constexpr int kCelsius = 0;
constexpr int kEnglish = 1;

}  // namespace

std::vector<std::wstring> UnitSchemeTitles(const TitleSource& titles)
{
  // The order must stay that of UnitSchemeTexts, since the two lists are paired by position.
  std::vector<std::wstring> out;
  for (uint32_t key : kUnitHeadKeys)
    out.push_back(GetColumnTitle(key, titles));
  out.push_back(GetColumnTitleShort(kUnitHeadCycleKey, titles));
  for (uint32_t key : kUnitHeadTailKeys)
    out.push_back(GetColumnTitle(key, titles));
  return out;
}

std::vector<std::wstring> UnitSchemeTexts(const CUnitScheme& u, int language)
{
  // Only exactly 1 means the whole unit here, so 2 gives milli units, unlike the kMilliUnit test
  // in CurrentText. Capacity has no choice of its own and follows the current.
  const bool amps = u.m_nUnitA == kWholeUnit, wattHours = u.m_nUnitE == kWholeUnit;
  static constexpr const wchar_t* kTimeZh[] = {L"自动", L"天",   L"小时", L"分钟",
                                               L"秒",   L"毫秒", L"微秒"};
  static constexpr const wchar_t* kTimeEn[] = {L"Auto",   L"Day",         L"Hour",       L"Minute",
                                               L"Second", L"millisecond", L"microsecond"};
  // Keeps the index within the seven names: -1 reads as automatic and 9 as microseconds.
  const size_t time = static_cast<size_t>(std::clamp(u.m_nTimeType, 0, 6));
  return {amps ? L"A" : L"mA",
          u.m_nUnitV == kWholeUnit ? L"V" : L"mV",
          amps ? L"Ah" : L"mAh",
          amps ? L"Ah/kg" : L"mAh/g",
          wattHours ? L"Wh" : L"mWh",
          wattHours ? L"Wh/kg" : L"mWh/g",
          u.m_nUnitO == kWholeUnit ? L"Ω" : L"mΩ",
          u.m_nUnitT == kCelsius ? L"℃" : L"°F",
          language == kEnglish ? kTimeEn[time] : kTimeZh[time]};
}

int SchemeUnitChoice(const CUnitScheme& u, int kind)
{
  constexpr int kMilli = 0, kWhole = 1;
  const auto pick = [](bool whole) { return whole ? kWhole : kMilli; };
  switch (kind) {
    case kUnitCurrent:
    case kUnitCapacity: return pick(u.m_nUnitA == kWholeUnit);
    case kUnitVoltage: return pick(u.m_nUnitV == kWholeUnit);
    case kUnitEnergy: return pick(u.m_nUnitE == kWholeUnit);
    case kUnitResistance: return pick(u.m_nUnitO == kWholeUnit);
    // Tested against Celsius rather than for 1, as in UnitSchemeTexts: any nonzero choice shows
    // °F.
    case kUnitTemperature: return pick(u.m_nUnitT != kCelsius);
    case kUnitSpecificCapacity:
    case kUnitSpecificEnergy: return kMilli;
    default: return -1;
  }
}

}  // namespace reports
