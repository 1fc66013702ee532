// The rules behind the grid's settings dialogs and commands, without any window:
//   - the column editor of the display settings: decimals patterns, the unit texts offered per
//     unit kind, the width cell's check, which columns can be edited;
//   - the analysis parameters: reading and checking the typed cycle, super-capacitor and platform
//     values, what changed against the stored ones, the cycle range shown after a new division,
//     and whether the capacity options changed;
//   - the auxiliary-channel dialog: its pages of eight channels and the channel-range checks;
//   - the auxiliary columns of the record and step layers, matched to channels by column id;
//   - the device-log list of the log command: its order and the dropping of duplicates.
//
// Plain functions and value types; no state, no lock; safe on any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "program/data/device_log_record.h"

namespace VYK90 {
struct VarInfoTable;
}

namespace gridview {

// --- column editor ---
inline constexpr int kMaxDecimals = 8;
// "XXX." for 0, "XXX.0" for 1 ... "XXX.00000000" for 8; any other value gives an empty text.
std::wstring DecimalsIndexToPattern(int decimals);
// The number of decimals of a pattern; an empty or any other text gives -1 (the default).
int DecimalsPatternToIndex(std::wstring_view pattern);
// What the decimals drop-down offers: the empty text, then the nine patterns.
std::vector<std::wstring> DecimalsChoices();
// The unit texts offered for a unit kind, in unit-choice order; empty outside kinds 1 to 9.
std::vector<std::wstring> UnitTextsOfKind(int kind);
// Only floating-point columns (data type codes 7 and 8) can be edited.
bool IsEditableDataType(uint32_t code);

// The width cell's editor leaving: an empty or blank text keeps the old width; otherwise the
// text's leading decimal number (0 when there is none) is kept when it lies from 20 to 200, else
// refused with kWidthRangeMessage (Chinese in both languages) under kErrorCaption.
enum class EWidthEdit { kKeepOld, kAccepted, kRefused };
struct WidthEdit {
  EWidthEdit outcome = EWidthEdit::kKeepOld;
  int width = 0;
};
WidthEdit CheckWidthText(std::wstring_view text);
inline constexpr const wchar_t* kWidthRangeMessage = L"列宽范围在20~200之间!";
inline constexpr const wchar_t* kErrorCaption = L"错误";

// The leading decimal integer of a text after blanks (0 when there is none), limited to int.
int LeadingInt(std::wstring_view text);

// --- analysis parameters ---
// Cycle division modes.
enum CycleMode : int {
  kCycleStepDefault = 1,
  kCycleChargeFirst = 2,
  kCycleDischargeFirst = 3,
  kCycleFromStartStep = 5,
};

// What the dialog's controls hold when OK is pressed.
struct CycleParamForm {
  bool showAll = false;
  std::wstring count;
  bool chargeFirst = false;     // radio "先充电后放电"
  bool dischargeFirst = false;  // radio "先放电后充电"
  bool stepDefault = false;     // radio "工步默认方式"
  bool fromStartStep = false;   // radio "起始工步"
  std::wstring startStep;
  std::wstring stepCount;
  std::wstring superCapLow;
  std::wstring superCapHigh;
  std::wstring platformVoltage;
  std::wstring toleranceMv;  // millivolts
  int platformRadio = -1;    // 0, 1 or 2 for the ticked radio; -1 for none
};

// The analysis parameters as values.
struct CycleParams {
  int mode = kCycleChargeFirst;
  int startStep = 1;  // 1-based
  int stepCount = 4;
  bool showAll = false;
  int count = 1;
  double superCapLow = 0;
  double superCapHigh = 0;
  double platformVoltage = 0;
  double tolerance = 0;  // volts
  int platformKind = 0;  // 0 first, 1 second, 2 last discharge step of the cycle
};

// The input a refusal names (kNone: accepted).
enum class ECycleInput {
  kNone,
  kCount,
  kStartStep,
  kStepCount,
  kSuperCapLow,
  kSuperCapHigh,
  kPlatformVoltage,
  kTolerance,
};
struct CycleParamRead {
  ECycleInput refused = ECycleInput::kNone;
  CycleParams values;
};
// Reads the form in the dialog's order; the first refused input ends the reading. The count, the
// start step and the step count must be above 0 (a text that is no number reads 0); a voltage text
// needs a digit; its value is its leading decimal number. The tolerance is read in millivolts and
// given in volts. Modes other than 5 count as start step 1 and step count 4.
CycleParamRead ReadCycleParams(const CycleParamForm& form);
// The message of a refusal in a language (0 Chinese, any other English).
std::wstring CycleParamMessage(ECycleInput input, int language);
// Whether a text holds a number as the voltage edits need it (a digit anywhere).
bool HasVoltageNumber(std::wstring_view text);
// The leading decimal number of a text (0 when it has none), as the C library reads one.
double LeadingNumber(std::wstring_view text);

// What differs between the typed and the stored parameters.
struct CycleParamChanges {
  bool mode = false;  // mode, or for mode 5 its start step or step count
  bool show = false;
  bool superCap = false;
  bool platform = false;
  bool Any() const { return mode || show || superCap || platform; }
};
CycleParamChanges CompareCycleParams(const CycleParams& typed, const CycleParams& stored);

// The cycles shown after the parameters were applied: the first (1-based) and how many.
struct ShownCycles {
  int first = 1;
  int count = 0;
};
ShownCycles ShownCycleRange(int total, bool showAll, int count);

// The capacity options of the dialog; changed when any differs from the stored values (the
// single-step box stands for GST_Type 1).
struct CapacityOptions {
  bool singleStep = false;
  bool absCapacity = false;
  bool absEnergy = false;
};
bool CapacityOptionsChanged(const CapacityOptions& typed, int gstType, bool absCapacity,
                            bool absEnergy);
inline constexpr int kGstSingleStep = 1;
inline constexpr int kGstOther = 2;

// The text of a value as the dialog shows it: volts with "%.05f", the tolerance in millivolts
// with "%.02f".
std::wstring VoltageText(double volts);
std::wstring ToleranceText(double volts);

// --- auxiliary-channel dialog ---
inline constexpr int kAuxChannelsPerPage = 8;
using ChannelStates = std::map<int, int>;          // channel number (1-based) -> 1 shown, 0 hidden
using ChannelPages = std::map<int, ChannelStates>;  // page number (1-based) -> its channels
// 0 for no channel, else the channel count divided by 8, rounded up.
int AuxPageCount(int channels);
// The channels in pages of eight, by channel number: channel c lies on page (c - 1) / 8 + 1.
ChannelPages BuildAuxPages(const ChannelStates& channels);
ChannelStates FlattenAuxPages(const ChannelPages& pages);
// Gives every channel of every page the state.
void SetAllAuxChannels(ChannelPages& pages, int state);
// Every channel from first to last gets 1, every other 0.
void ApplyAuxRange(ChannelPages& pages, int first, int last);
// The check-box slot (1 to 8) of a channel on its page.
inline int AuxSlotOfChannel(int channel)
{
  return (channel - 1) % kAuxChannelsPerPage + 1;
}

enum class EAuxRange { kOk, kFirstBelowOne, kLastBelowOne, kLastBeforeFirst, kAboveCount };
EAuxRange CheckAuxRange(int first, int last, int channelCount);
// The voltage messages are Chinese in every language; the temperature ones follow the language.
std::wstring AuxRangeMessage(EAuxRange check, bool temperature, int language);

// --- auxiliary columns ---
// The step-value switches (commands 5120 to 5123): the first and the second value of a channel's
// temperature and voltage columns.
enum AuxValueSwitch : int {
  kTemperatureFirst = 0,
  kTemperatureSecond = 1,
  kVoltageFirst = 2,
  kVoltageSecond = 3,
};
inline constexpr int kAuxSwitchCount = 4;

// One auxiliary temperature or voltage column of the record or step layer.
struct AuxColumn {
  uint32_t id = 0;
  int layer = 2;  // 1 step, 2 record
  int channel = 1;
  bool voltage = false;
  int valueSwitch = -1;  // step layer only
};
// The auxiliary columns of a layer's catalogue, matched by id against the file's table: record
// columns by the ids of the channels' temperature and voltage values, step columns by the range
// ids of those values. Pressure columns and columns of no channel are left out.
std::vector<AuxColumn> AuxColumnsOf(const VYK90::VarInfoTable& table, int layer,
                                    const std::vector<uint32_t>& catalogue);
// Whether the column is to be shown for the two maps and the switches.
bool AuxColumnWanted(const AuxColumn& column, const ChannelStates& temperature,
                     const ChannelStates& voltage, const bool (&switches)[kAuxSwitchCount]);

// Writes the error line of a new cycle division that found no curve window (code 656).
inline constexpr int kCycleModeLogCode = 656;
void LogCycleModeWithoutCurves();

// --- device log ---
// The records in the log list's order: by the key at byte 171, and among equal keys one whose
// value at byte 123 is 0 first (otherwise in their order); a record equal to one kept before at
// bytes 131, 135, 171 and 183 is dropped.
std::vector<DeviceLogRecord> OrderLogRecords(std::vector<DeviceLogRecord> records);

}  // namespace gridview
