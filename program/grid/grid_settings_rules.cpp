/*
 * Parses typed texts with two hand-written readers, LeadingInt for whole numbers and LeadingNumber
 * for voltages, and judges the results against fixed limits. CheckWidthText and ReadCycleParams
 * return an outcome beside the values, so the outcome has to be looked at first; CycleParamMessage
 * words a refusal and CompareCycleParams sets the values against the stored ones. Auxiliary
 * channels travel as maps: BuildAuxPages splits one into pages, SetAllAuxChannels and
 * ApplyAuxRange change the pages in place, and FlattenAuxPages joins them into the form
 * AuxColumnWanted takes. Nothing is kept between calls.
 */
#include "program/grid/grid_settings_rules.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <set>
#include <tuple>

#include "common/win_format.h"
#include "records/var_info.h"
#include "logging/log_file.h"
#include "program/data/value_formatters.h"
#include "program/grid/grid_units.h"

namespace gridview {
namespace {

constexpr std::wstring_view kPatternHead = L"XXX.";

bool IsBlank(wchar_t c)
{
  return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f';
}

bool IsDigit(wchar_t c)
{
  return c >= L'0' && c <= L'9';
}

// Gives the index of the first character that is not blank, which equals the text's size when
// there is none; CheckWidthText uses that to recognise an empty cell.
size_t SkipBlanks(std::wstring_view text)
{
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i]))
    ++i;
  return i;
}

// Returns i unchanged when no digit stands there, which is how LeadingNumber notices an empty run
// of digits; i may equal the text's size.
size_t SkipDigits(std::wstring_view text, size_t i)
{
  while (i < text.size() && IsDigit(text[i]))
    ++i;
  return i;
}

}  // namespace

// --- column editor ---

std::wstring DecimalsIndexToPattern(int decimals)
{
  // Also protects the cast below, where a negative count would become a huge length.
  if (decimals < 0 || decimals > kMaxDecimals)
    return std::wstring();
  return std::wstring(kPatternHead) + std::wstring(static_cast<size_t>(decimals), L'0');
}

// Compares with the patterns DecimalsIndexToPattern builds, so the two directions cannot drift
// apart. The match is exact: a trailing blank or a ninth zero gives -1.
int DecimalsPatternToIndex(std::wstring_view pattern)
{
  for (int d = 0; d <= kMaxDecimals; ++d)
    if (pattern == DecimalsIndexToPattern(d))
      return d;
  return -1;
}

std::vector<std::wstring> DecimalsChoices()
{
  // The empty text shifts the list by one: entry n + 1 is the pattern with n decimals, and entry 0
  // maps back to -1.
  std::vector<std::wstring> choices{std::wstring()};
  for (int d = 0; d <= kMaxDecimals; ++d)
    choices.push_back(DecimalsIndexToPattern(d));
  return choices;
}

std::vector<std::wstring> UnitTextsOfKind(int kind)
{
  switch (kind) {
    case kUnitTime:
      return {L"(h:m:s:ms:us)", L"(day)", L"(hour)", L"(min)", L"(sec)", L"(ms)", L"(us)"};
    case kUnitCurrent: return {L"mA", L"A"};
    case kUnitVoltage: return {L"mV", L"V"};
    case kUnitTemperature: return {L"℃", L"℉"};
    case kUnitResistance: return {L"mΩ", L"Ω"};
    case kUnitCapacity:
    case kUnitSpecificCapacity: return {L"mAh", L"Ah", L"mAS"};
    case kUnitEnergy:
    case kUnitSpecificEnergy: return {L"mWh", L"Wh", L"mWS"};
    default: return {};
  }
}

bool IsEditableDataType(uint32_t code)
{
  return code == 7 || code == 8;
}

// Stops at the first character that is no digit, so " 80px" reads 80. One sign may precede the
// digits.
int LeadingInt(std::wstring_view text)
{
  size_t i = SkipBlanks(text);
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
    negative = text[i++] == L'-';
  long long value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - L'0');
    // The check runs after each digit, so value is at most INT_MAX before the next multiplication
    // and cannot overflow a long long. The negative limit is one larger: "-99999999999" stops at
    // 2147483648 and is negated to INT_MIN.
    if (value > INT_MAX) {
      value = static_cast<long long>(INT_MAX) + (negative ? 1 : 0);
      break;
    }
  }
  return static_cast<int>(negative ? -value : value);
}

WidthEdit CheckWidthText(std::wstring_view text)
{
  // Must come before the parsing, because LeadingInt gives 0 for a blank text as well as for
  // "abc", and only the blank one keeps the old width.
  if (SkipBlanks(text) == text.size())
    return {EWidthEdit::kKeepOld, 0};
  const int width = LeadingInt(text);
  if (width < 20 || width > 200)
    return {EWidthEdit::kRefused, width};
  return {EWidthEdit::kAccepted, width};
}

// --- analysis parameters ---

bool HasVoltageNumber(std::wstring_view text)
{
  // The pattern "\d+|\d*\.\d*": a digit, or a decimal point with or without digits.
  return std::any_of(text.begin(), text.end(), [](wchar_t c) { return IsDigit(c) || c == L'.'; });
}

// Cuts out the decimal number by hand and gives only that piece to wcstod, which by itself would
// also accept "inf", "nan" and hexadecimal. So "0x10" is cut to "0" and reads 0, not 16.
double LeadingNumber(std::wstring_view text)
{
  size_t i = SkipBlanks(text);
  const size_t start = i;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
    ++i;
  const size_t intEnd = SkipDigits(text, i);
  size_t end = intEnd;
  if (end < text.size() && text[end] == L'.')
    end = SkipDigits(text, end + 1);
  // The first test means neither digit nor point was found, the second a point alone. For "5."
  // intEnd lies past i, so it goes on and reads 5.
  if (end == i || (end == i + 1 && intEnd == i))
    return 0;  // no digit before or after the point
  // The exponent is taken only when a digit follows it: "2.5e1x" reads 25, while "2e" or "2e+"
  // keeps end where it was and reads 2.
  if (end < text.size() && (text[end] == L'e' || text[end] == L'E')) {
    size_t e = end + 1;
    if (e < text.size() && (text[e] == L'+' || text[e] == L'-'))
      ++e;
    const size_t expEnd = SkipDigits(text, e);
    if (expEnd > e)
      end = expEnd;
  }
  // wcstod needs a terminating null, which a string_view does not promise, hence the copy. It
  // begins at start, not i, to keep the sign.
  const std::wstring number(text.substr(start, end - start));
  const double value = std::wcstod(number.c_str(), nullptr);
  // A number too large for a double, such as "1e999", comes back infinite and is turned into 0.
  return std::isfinite(value) ? value : 0;
}

CycleParamRead ReadCycleParams(const CycleParamForm& form)
{
  CycleParamRead read;
  CycleParams& v = read.values;
  // Returns a copy of what was read so far. After a refusal the later values still hold their
  // defaults, so they mean nothing until refused is kNone.
  auto refuse = [&read](ECycleInput input) {
    read.refused = input;
    return read;
  };
  v.showAll = form.showAll;
  v.count = LeadingInt(form.count);
  // Checked even when showAll is set, where the count would not limit the shown range.
  if (v.count <= 0)
    return refuse(ECycleInput::kCount);

  // The order decides when several flags are set; with none set the mode falls back to charge
  // first.
  v.mode = form.chargeFirst      ? kCycleChargeFirst
           : form.dischargeFirst ? kCycleDischargeFirst
           : form.stepDefault    ? kCycleStepDefault
           : form.fromStartStep  ? kCycleFromStartStep
                                 : kCycleChargeFirst;
  // In any other mode these two texts are not read at all, so leftover text in them cannot cause a
  // refusal.
  if (v.mode == kCycleFromStartStep) {
    // A start step or step count below 1 would divide nothing sensible: refused like 0.
    v.startStep = LeadingInt(form.startStep);
    if (v.startStep <= 0)
      return refuse(ECycleInput::kStartStep);
    v.stepCount = LeadingInt(form.stepCount);
    if (v.stepCount <= 0)
      return refuse(ECycleInput::kStepCount);
  }

  // Each row refers to a text of the form and to its target in read.values, so the loop writes the
  // results straight into place. The row order is the order of refusal.
  const struct {
    const std::wstring& text;
    double& value;
    ECycleInput input;
  } voltages[] = {
      {form.superCapLow, v.superCapLow, ECycleInput::kSuperCapLow},
      {form.superCapHigh, v.superCapHigh, ECycleInput::kSuperCapHigh},
      {form.platformVoltage, v.platformVoltage, ECycleInput::kPlatformVoltage},
      {form.toleranceMv, v.tolerance, ECycleInput::kTolerance},
  };
  for (const auto& field : voltages) {
    if (!HasVoltageNumber(field.text))
      return refuse(field.input);
    field.value = LeadingNumber(field.text);
  }
  // The loop stored millivolts here; the step to volts must happen once, after it, so that 5
  // becomes 0.005 and can be compared with a stored tolerance.
  v.tolerance /= 1000.0;
  v.platformKind = form.platformRadio >= 0 && form.platformRadio <= 2 ? form.platformRadio : 0;
  return read;
}

std::wstring CycleParamMessage(ECycleInput input, int language)
{
  const bool zh = language == 0;
  switch (input) {
    case ECycleInput::kNone: return std::wstring();
    case ECycleInput::kCount:
      return zh ? L"请输入有效的循环个数，例如: 1、2、3、4"
                : L"Please input the right cycle count, such as 1、2、3、4...";
    case ECycleInput::kStartStep:
      return zh ? L"请输入有效的工步起始位置，例如: 1、2、3、4"
                : L"Please input the right start-step position, such as 1、2、3、4...";
    case ECycleInput::kStepCount:
      return zh ? L"请输入有效的工步个数，例如: 1、2、3、4"
                : L"Please input the right step count, such as 1、2、3、4...";
    // Covers the four voltage inputs, the tolerance included.
    default:
      return zh ? L"请输入有效的电压值，例如：3.5"
                : L"Please input the right voltage value, such as 3.5、3.6...";
  }
}

CycleParamChanges CompareCycleParams(const CycleParams& typed, const CycleParams& stored)
{
  CycleParamChanges c;
  // The step values count only in mode 5. When the modes differ, the first test has already
  // decided.
  c.mode = typed.mode != stored.mode ||
           (typed.mode == kCycleFromStartStep &&
            (typed.startStep != stored.startStep || typed.stepCount != stored.stepCount));
  // The count is compared even when both sides show all cycles.
  c.show = typed.showAll != stored.showAll || typed.count != stored.count;
  c.superCap = typed.superCapLow != stored.superCapLow || typed.superCapHigh != stored.superCapHigh;
  c.platform = typed.platformVoltage != stored.platformVoltage ||
               typed.tolerance != stored.tolerance || typed.platformKind != stored.platformKind;
  return c;
}

ShownCycles ShownCycleRange(int total, bool showAll, int count)
{
  // Keeps the first cycle from falling below 1: with 10 cycles and a count of 20 the result is {1,
  // 10}, and with no cycles it is {1, 0}.
  if (showAll || count > total)
    return {1, total};
  // The last count cycles: 10 cycles and a count of 3 give 10 - 3 + 1 = 8, so 8 to 10. The count
  // must not be negative; ReadCycleParams lets only counts above 0 through.
  return {total - count + 1, count};
}

bool CapacityOptionsChanged(const CapacityOptions& typed, int gstType, bool absCapacity,
                            bool absEnergy)
{
  return typed.singleStep != (gstType == kGstSingleStep) || typed.absCapacity != absCapacity ||
         typed.absEnergy != absEnergy;
}

// The stored values are whatever was typed, huge ones too: the texts grow to fit them.
std::wstring VoltageText(double volts)
{
  return NS_ZEQ::FormatW(L"%.05f", volts);
}

// Undoes the division in ReadCycleParams: 0.005 V is shown as "5.00".
std::wstring ToleranceText(double volts)
{
  return NS_ZEQ::FormatW(L"%.02f", volts * 1000.0);
}

// --- auxiliary-channel dialog ---

int AuxPageCount(int channels)
{
  // Adding 7 before dividing rounds up: 20 channels give 27 / 8 = 3 pages, 8 give 15 / 8 = 1.
  return channels <= 0 ? 0 : (channels + kAuxChannelsPerPage - 1) / kAuxChannelsPerPage;
}

ChannelPages BuildAuxPages(const ChannelStates& channels)
{
  ChannelPages pages;
  // Channels below 1 are left out, since integer division rounds toward zero and would put channel
  // 0 on page 1. A page comes into being with its first channel, so gaps in the numbers can leave
  // a page out.
  for (const auto& [channel, state] : channels)
    if (channel >= 1)
      pages[(channel - 1) / kAuxChannelsPerPage + 1][channel] = state;
  return pages;
}

ChannelStates FlattenAuxPages(const ChannelPages& pages)
{
  ChannelStates channels;
  // insert does not overwrite, so a channel found on two pages would keep the state of the lower
  // page. BuildAuxPages puts each channel on one page.
  for (const auto& [page, states] : pages)
    channels.insert(states.begin(), states.end());
  return channels;
}

void SetAllAuxChannels(ChannelPages& pages, int state)
{
  for (auto& [page, states] : pages)
    for (auto& [channel, value] : states)
      value = state;
}

// Does not check the range: with last below first no channel matches and all are hidden.
// CheckAuxRange is what tells such a range apart.
void ApplyAuxRange(ChannelPages& pages, int first, int last)
{
  for (auto& [page, states] : pages)
    for (auto& [channel, value] : states)
      value = channel >= first && channel <= last ? 1 : 0;
}

// The first failing test names the fault, so the order matters: 2..0 is reported as kLastBelowOne,
// not as kLastBeforeFirst.
EAuxRange CheckAuxRange(int first, int last, int channelCount)
{
  if (first < 1)
    return EAuxRange::kFirstBelowOne;
  if (last < 1)
    return EAuxRange::kLastBelowOne;
  if (last < first)
    return EAuxRange::kLastBeforeFirst;
  if (first > channelCount || last > channelCount)
    return EAuxRange::kAboveCount;
  return EAuxRange::kOk;
}

std::wstring AuxRangeMessage(EAuxRange check, bool temperature, int language)
{
  // English needs both a temperature range and language 1. Any other language value gives Chinese
  // here, whereas CycleParamMessage gives Chinese for 0 alone.
  const bool zh = !temperature || language != 1;
  switch (check) {
    case EAuxRange::kOk: return std::wstring();
    case EAuxRange::kFirstBelowOne:
      return zh ? L"在通道范围输入框输入的值必须大于0" : L"The value you input in the edit must above 0";
    case EAuxRange::kLastBelowOne:
      return zh ? L"在通道范围输入框输入的值必须大于0"
                : L"The value you input in the edit must above Zero";
    case EAuxRange::kLastBeforeFirst:
      return zh ? L"在通道范围输入框输入的后一个值必须大于等于前一个值"
                : L"The value you input in the fist edit must above the value of the Second edit";
    case EAuxRange::kAboveCount:
      return zh ? L"输入的数值不能超过辅助通道总数"
                : L"The value you input must below total of Aux Channel";
  }
  return std::wstring();
}

// --- auxiliary columns ---

std::vector<AuxColumn> AuxColumnsOf(const VYK90::VarInfoTable& table, int layer,
                                    const std::vector<uint32_t>& catalogue)
{
  // Filled in catalogue order, not in the order of the table's groups.
  std::vector<AuxColumn> columns;
  for (uint32_t id : catalogue) {
    if (layer == 1) {
      RangeColumn range;
      if (!FindRangeColumn(table, id, range) || range.kind == AuxValueKind::kPressure)
        continue;
      const bool voltage = range.kind == AuxValueKind::kVoltage;
      const int first = voltage ? kVoltageFirst : kTemperatureFirst;
      // range.channel counts from 0, the channel maps from 1. The end value takes the next switch,
      // voltage 2 + 1 = 3, so each "second" enumerator must directly follow its "first".
      columns.push_back({id, 1, static_cast<int>(range.channel) + 1, voltage,
                         range.end ? first + 1 : first});
      continue;
    }
    for (size_t g = 0; g < table.groups.size(); ++g) {
      const auto& slots = table.groups[g].slots;
      const VYK90::VarInfo& t = slots[VYK90::AuxVarGroup::kTemperatureSlot];
      const VYK90::VarInfo& v = slots[VYK90::AuxVarGroup::kVoltageSlot];
      // The channel is the group's position in the table plus one; its groupNo is not looked at.
      const int channel = static_cast<int>(g) + 1;
      // IsSet comes first so that the id of an unused slot is never matched.
      if (t.IsSet() && t.varId == id)
        columns.push_back({id, 2, channel, false, -1});
      else if (v.IsSet() && v.varId == id)
        columns.push_back({id, 2, channel, true, -1});
      else
        continue;
      // Reached only after a match, so one catalogue id yields at most one column.
      break;
    }
  }
  return columns;
}

bool AuxColumnWanted(const AuxColumn& column, const ChannelStates& temperature,
                     const ChannelStates& voltage, const bool (&switches)[kAuxSwitchCount])
{
  const ChannelStates& map = column.voltage ? voltage : temperature;
  const auto found = map.find(column.channel);
  // A channel missing from its map counts as hidden.
  const bool chosen = found != map.end() && found->second != 0;
  // Record columns carry -1 and must return here, before it could be used as an index.
  if (column.valueSwitch < 0)
    return chosen;
  return chosen && switches[column.valueSwitch];
}

void LogCycleModeWithoutCurves()
{
  CLogFile::GetInstance().WriteLog(logging::kError, kCycleModeLogCode,
                                   "%s: 循环方式改变找不到图形区指针",
                                   "CGridDlgSetVision::SaveCycleParam");
}

// --- device log ---

std::vector<DeviceLogRecord> OrderLogRecords(std::vector<DeviceLogRecord> records)
{
  // The sort has to be stable: records with equal keys that are both zero or both non-zero in
  // RecordNo compare as equal and keep their given order.
  std::stable_sort(records.begin(), records.end(),
                   [](const DeviceLogRecord& a, const DeviceLogRecord& b) {
                     if (a.LogTimeUs != b.LogTimeUs)
                       return a.LogTimeUs < b.LogTimeUs;
                     return a.RecordNo == 0 && b.RecordNo != 0;
                   });
  std::vector<DeviceLogRecord> kept;
  kept.reserve(records.size());
  // A set rather than a look at the previous record, because equal records need not be neighbours
  // after the sort. RecordNo is not part of the tuple, so of two equal ones the record with number
  // 0, sorted first, is the one kept.
  std::set<std::tuple<uint32_t, uint32_t, uint64_t, uint32_t>> seen;
  for (const DeviceLogRecord& r : records) {
    // emplace takes references, and the header puts these fields at odd offsets such as 171; local
    // copies avoid binding a reference to them.
    const uint32_t sec = r.StepTimeSec, nsec = r.StepTimeNsec, event = r.EventCode;
    const uint64_t key = r.LogTimeUs;
    if (seen.emplace(sec, nsec, key, event).second)
      kept.push_back(r);
  }
  return kept;
}

}  // namespace gridview
