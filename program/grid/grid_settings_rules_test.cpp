// The settings rules as tables: decimals patterns, the width cell, the units offered, reading and
// comparing the analysis parameters, the shown cycle range, the auxiliary pages and ranges, the
// auxiliary columns by id, and the device-log order.
#include "program/grid/grid_settings_rules.h"

#include <gtest/gtest.h>

#include "records/var_info.h"
#include "program/data/value_formatters.h"
#include "program/grid/grid_units.h"

namespace gridview {
namespace {

// Runs each pattern in both directions, with both ends of the range, 0 and 8, among the cases.
TEST(GridSettingsRules, DecimalsPatternsBothWays)
{
  const struct {
    int decimals;
    const wchar_t* pattern;
  } cases[] = {{0, L"XXX."}, {1, L"XXX.0"}, {3, L"XXX.000"}, {8, L"XXX.00000000"}};
  for (const auto& c : cases) {
    EXPECT_EQ(DecimalsIndexToPattern(c.decimals), c.pattern);
    EXPECT_EQ(DecimalsPatternToIndex(c.pattern), c.decimals);
  }
  // -1 and 9 are the nearest values outside the range on either side.
  for (int outside : {-1, 9, 100})
    EXPECT_EQ(DecimalsIndexToPattern(outside), L"") << outside;
  // Near misses: no point, one zero too many, another head, a trailing blank. None is trimmed or
  // rounded to a neighbour.
  for (const wchar_t* other : {L"", L"XXX", L"XXX.000000000", L"YYY.0", L"XXX.00 "})
    EXPECT_EQ(DecimalsPatternToIndex(other), -1) << other;
  const auto choices = DecimalsChoices();
  // The empty text plus the nine patterns for 0 to 8. Asserted, since front and back need a list
  // that is not empty.
  ASSERT_EQ(choices.size(), 10u);
  EXPECT_EQ(choices.front(), L"");
  EXPECT_EQ(choices.back(), L"XXX.00000000");
}

TEST(GridSettingsRules, WidthCell)
{
  // 19, 20 and 200 probe the limits, which are themselves accepted. "abc" and the blank texts look
  // alike to LeadingInt, yet one is refused as 0 and the others keep the old width.
  const struct {
    const wchar_t* text;
    EWidthEdit outcome;
    int width;
  } cases[] = {
      {L"250", EWidthEdit::kRefused, 250}, {L"150", EWidthEdit::kAccepted, 150},
      {L"", EWidthEdit::kKeepOld, 0},      {L"   ", EWidthEdit::kKeepOld, 0},
      {L"20", EWidthEdit::kAccepted, 20},  {L"200", EWidthEdit::kAccepted, 200},
      {L"19", EWidthEdit::kRefused, 19},   {L"abc", EWidthEdit::kRefused, 0},
      {L" 80px", EWidthEdit::kAccepted, 80},
  };
  for (const auto& c : cases) {
    const WidthEdit edit = CheckWidthText(c.text);
    EXPECT_EQ(edit.outcome, c.outcome) << c.text;
    // With kKeepOld the width carries no meaning, so it is not compared.
    if (c.outcome != EWidthEdit::kKeepOld) {
      EXPECT_EQ(edit.width, c.width) << c.text;
    }
  }
  EXPECT_STREQ(kWidthRangeMessage, L"列宽范围在20~200之间!");
  // Too many digits stop at the largest int instead of wrapping around.
  EXPECT_EQ(LeadingInt(L"99999999999999"), 2147483647);
}

// Compares whole lists, order included, and then feeds each text to UnitChoiceFromText, so a text
// changed or moved on one side alone fails here.
TEST(GridSettingsRules, UnitTextsPerKind)
{
  const struct {
    int kind;
    std::vector<std::wstring> texts;
  } cases[] = {
      {kUnitTime, {L"(h:m:s:ms:us)", L"(day)", L"(hour)", L"(min)", L"(sec)", L"(ms)", L"(us)"}},
      {kUnitCurrent, {L"mA", L"A"}},
      {kUnitVoltage, {L"mV", L"V"}},
      {kUnitTemperature, {L"℃", L"℉"}},
      {kUnitResistance, {L"mΩ", L"Ω"}},
      {kUnitCapacity, {L"mAh", L"Ah", L"mAS"}},
      {kUnitSpecificCapacity, {L"mAh", L"Ah", L"mAS"}},
      {kUnitEnergy, {L"mWh", L"Wh", L"mWS"}},
      {kUnitSpecificEnergy, {L"mWh", L"Wh", L"mWS"}},
      {kUnitNone, {}},
      {kUnitPercent, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnitTextsOfKind(c.kind), c.texts) << c.kind;
    // The position in the list is the unit choice the layout stores; "℉" is the one text the
    // layout does not know, which stores the default unit.
    for (size_t i = 0; i < c.texts.size(); ++i)
      EXPECT_EQ(UnitChoiceFromText(c.texts[i]), c.texts[i] == L"℉" ? kNoUnitChoice : i) << c.kind;
  }
  EXPECT_TRUE(IsEditableDataType(7));
  EXPECT_TRUE(IsEditableDataType(8));
  EXPECT_FALSE(IsEditableDataType(3));
}

// A form that ReadCycleParams accepts, for the cases to spoil in one place. The start step and
// step count stay empty, which passes because charge first does not read them.
CycleParamForm ValidForm()
{
  CycleParamForm f;
  f.count = L"20";
  f.chargeFirst = true;
  f.superCapLow = L"2.00000";
  f.superCapHigh = L"5.00000";
  f.platformVoltage = L"3.50000";
  f.toleranceMv = L"0.00";
  f.platformRadio = 2;
  return f;
}

TEST(GridSettingsRules, CycleParametersAreReadInTheDialogsOrder)
{
  const struct {
    const char* name;
    // A plain function pointer is enough, as none of the lambdas captures anything.
    void (*change)(CycleParamForm&);
    ECycleInput refused;
  } cases[] = {
      {"count 0 even with show all",
       [](CycleParamForm& f) {
         // Shows that showing all cycles does not excuse a bad count.
         f.showAll = true;
         f.count = L"0";
       },
       ECycleInput::kCount},
      {"count that is no number", [](CycleParamForm& f) { f.count = L"x"; }, ECycleInput::kCount},
      {"empty start step",
       [](CycleParamForm& f) {
         // chargeFirst has to be cleared, because it comes before fromStartStep in the choice of
         // mode; left set, the step texts would not be read and the form would pass.
         f.chargeFirst = false;
         f.fromStartStep = true;
         f.stepCount = L"4";
       },
       ECycleInput::kStartStep},
      {"negative start step",
       [](CycleParamForm& f) {
         f.chargeFirst = false;
         f.fromStartStep = true;
         // Parsed as -2, sign included, and refused for not being above 0.
         f.startStep = L"-2";
         f.stepCount = L"4";
       },
       ECycleInput::kStartStep},
      {"empty step count",
       [](CycleParamForm& f) {
         f.chargeFirst = false;
         f.fromStartStep = true;
         // A valid start step, so that the reading gets as far as the empty step count.
         f.startStep = L"1";
       },
       ECycleInput::kStepCount},
      {"steps ignored for another mode", [](CycleParamForm& f) { f.startStep = L"0"; },
       ECycleInput::kNone},
      {"abc platform voltage", [](CycleParamForm& f) { f.platformVoltage = L"abc"; },
       ECycleInput::kPlatformVoltage},
      {"empty low voltage first", [](CycleParamForm& f) {
         // Two inputs are bad here; the low voltage is read before the tolerance, so it is the one
         // named.
         f.superCapLow = L"";
         f.toleranceMv = L"";
       },
       ECycleInput::kSuperCapLow},
      {"empty tolerance", [](CycleParamForm& f) { f.toleranceMv = L""; }, ECycleInput::kTolerance},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so no change leaks into the next.
    CycleParamForm form = ValidForm();
    c.change(form);
    EXPECT_EQ(ReadCycleParams(form).refused, c.refused) << c.name;
  }
}

TEST(GridSettingsRules, CycleParameterValues)
{
  CycleParamForm form = ValidForm();
  // The trailing letter ends the number and is ignored, giving 1.5.
  form.platformVoltage = L"1.5V";
  form.toleranceMv = L"5";
  form.dischargeFirst = true;  // the first ticked radio in the dialog's order wins
  CycleParamRead read = ReadCycleParams(form);
  // Asserted because the values below mean something only for an accepted form.
  ASSERT_EQ(read.refused, ECycleInput::kNone);
  EXPECT_DOUBLE_EQ(read.values.platformVoltage, 1.5);
  // 5 mV / 1000 = 0.005 V; the next line turns it back into "5.00".
  EXPECT_DOUBLE_EQ(read.values.tolerance, 0.005);
  EXPECT_EQ(ToleranceText(read.values.tolerance), L"5.00");
  EXPECT_EQ(VoltageText(3.5), L"3.50000");
  EXPECT_EQ(read.values.mode, kCycleChargeFirst);
  // Start step 1 and step count 4 are the defaults of CycleParams, untouched because the mode is
  // not 5.
  EXPECT_EQ(read.values.startStep, 1);
  EXPECT_EQ(read.values.stepCount, 4);
  EXPECT_EQ(read.values.platformKind, 2);

  // Starts from a fresh form, which also takes back the dischargeFirst set above; with chargeFirst
  // cleared no radio is left.
  form = ValidForm();
  form.chargeFirst = false;
  EXPECT_EQ(ReadCycleParams(form).values.mode, kCycleChargeFirst) << "no radio: mode 2";
  form.fromStartStep = true;
  form.startStep = L"3";
  form.stepCount = L"2";
  // -1 stands for no ticked radio and has to come out as kind 0, not as -1.
  form.platformRadio = -1;
  read = ReadCycleParams(form);
  EXPECT_EQ(read.values.mode, kCycleFromStartStep);
  EXPECT_EQ(read.values.startStep, 3);
  EXPECT_EQ(read.values.stepCount, 2);
  EXPECT_EQ(read.values.platformKind, 0);

  // "\d+|\d*\.\d*": a lone point passes and reads 0.
  EXPECT_TRUE(HasVoltageNumber(L"."));
  EXPECT_FALSE(HasVoltageNumber(L"V"));
  // The blank is skipped, the sign and "2.5e1" are taken, and x ends the number: -2.5 * 10 = -25.
  EXPECT_DOUBLE_EQ(LeadingNumber(L" -2.5e1x"), -25);
  // No digit stands at the front, so the word is never handed to wcstod, which would read it as
  // infinity.
  EXPECT_DOUBLE_EQ(LeadingNumber(L"inf"), 0);
  // The number ends before the x, leaving "0".
  EXPECT_DOUBLE_EQ(LeadingNumber(L"0x10"), 0);
  EXPECT_DOUBLE_EQ(LeadingNumber(L".5"), 0.5);

  EXPECT_EQ(CycleParamMessage(ECycleInput::kCount, 0), L"请输入有效的循环个数，例如: 1、2、3、4");
  // The tolerance has no message of its own and shares the one for voltages.
  EXPECT_EQ(CycleParamMessage(ECycleInput::kTolerance, 1),
            L"Please input the right voltage value, such as 3.5、3.6...");
}

// A huge value typed into a voltage edit is accepted and stored; the dialog shows it again in
// full the next time it opens instead of reading past a fixed buffer.
TEST(GridSettingsRules, HugeVoltagesShownInFull)
{
  CycleParamForm form = ValidForm();
  form.platformVoltage = L"1e300";
  // Divided to 1e297 V on reading and multiplied by 1000 again by ToleranceText, so the shown
  // number is back at about 1e300.
  form.toleranceMv = L"1e300";
  const CycleParamRead read = ReadCycleParams(form);
  ASSERT_EQ(read.refused, ECycleInput::kNone);
  const struct {
    const char* name;
    std::wstring text;
    size_t digits;  // digits before the point: 1e300 V has 301, 1e300 mV as volts shown in mV 301
    std::wstring fraction;
  } cases[] = {
      {"platform voltage", VoltageText(read.values.platformVoltage), 301, L".00000"},
      {"tolerance", ToleranceText(read.values.tolerance), 301, L".00"},
      {"negative voltage", VoltageText(-1e300), 302, L".00000"},
      {"largest double", VoltageText(1.7976931348623157e308), 309, L".00000"},
  };
  // The "digits" of a negative number include its sign: -1e300 has 301 digits and a minus, so 302.
  // The first character outside the sign and digits is the point, and its position must equal that
  // count.
  for (const auto& c : cases) {
    EXPECT_EQ(c.text.size(), c.digits + c.fraction.size()) << c.name;
    EXPECT_TRUE(c.text.ends_with(c.fraction)) << c.name;
    EXPECT_EQ(c.text.find_first_not_of(L"-0123456789"), c.digits) << c.name;
  }
  // The text holds the exact value of the double nearest to 1e300, not a 1 followed by zeros, so
  // the digits after the seventeenth are real output too.
  EXPECT_TRUE(VoltageText(1e300).starts_with(L"1000000000000000052504760255204420248704468581108"));
  // Rounds to zero at five decimals, but the sign stays.
  EXPECT_EQ(VoltageText(-0.000004), L"-0.00000");
}

TEST(GridSettingsRules, ChangesAgainstTheStoredValues)
{
  CycleParams stored;
  // Mode 5 is needed for the step values to take part in the comparison.
  stored.mode = kCycleFromStartStep;
  stored.startStep = 2;
  stored.stepCount = 3;
  stored.count = 20;
  stored.platformKind = 2;
  // Equal parameters must report nothing, which also shows that none of the four flags is set by
  // default.
  EXPECT_FALSE(CompareCycleParams(stored, stored).Any());

  CycleParams typed = stored;
  // One field differs at a time; assigning stored to typed again undoes the previous change.
  typed.stepCount = 4;
  EXPECT_TRUE(CompareCycleParams(typed, stored).mode);
  typed = stored;
  typed.platformKind = 1;
  const CycleParamChanges only = CompareCycleParams(typed, stored);
  EXPECT_TRUE(only.platform);
  // The other three flags must stay false, so a change of platform does not pass for a change of
  // mode.
  EXPECT_FALSE(only.mode || only.show || only.superCap);
  typed = stored;
  typed.showAll = true;
  EXPECT_TRUE(CompareCycleParams(typed, stored).show);
  typed = stored;
  typed.superCapHigh = 4.2;
  EXPECT_TRUE(CompareCycleParams(typed, stored).superCap);
  // Another mode compares its start step and count no more.
  CycleParams a;
  a.mode = kCycleChargeFirst;
  CycleParams b = a;
  // Only the start step differs, and in mode 2 it does not count.
  b.startStep = 9;
  EXPECT_FALSE(CompareCycleParams(a, b).mode);
}

TEST(GridSettingsRules, ShownCycleRange)
{
  // First is total - count + 1, so 10 and 3 give 8. A count equal to the total reaches 1 by the
  // same formula, a larger one is cut to the total, and a total of 0 gives first 1 with nothing
  // shown.
  const struct {
    int total;
    bool showAll;
    int count;
    int first;
    int shown;
  } cases[] = {{10, false, 3, 8, 3}, {10, false, 20, 1, 10}, {10, true, 3, 1, 10},
               {10, false, 10, 1, 10}, {0, false, 3, 1, 0}};
  for (const auto& c : cases) {
    const ShownCycles s = ShownCycleRange(c.total, c.showAll, c.count);
    EXPECT_EQ(s.first, c.first) << c.total << " " << c.count;
    EXPECT_EQ(s.count, c.shown) << c.total << " " << c.count;
  }
  // A ticked single-step box agrees with type 1 and both other flags match, so nothing changed.
  // The next two lines each differ in one option.
  EXPECT_FALSE(CapacityOptionsChanged({true, false, true}, 1, false, true));
  EXPECT_TRUE(CapacityOptionsChanged({false, false, true}, 1, false, true));
  EXPECT_TRUE(CapacityOptionsChanged({true, true, true}, 1, false, true));
}

// Numbers the channels 1 to n without gaps, all in the same state; n = 0 gives an empty map.
ChannelStates Channels(int n, int state)
{
  ChannelStates states;
  for (int c = 1; c <= n; ++c)
    states[c] = state;
  return states;
}

TEST(GridSettingsRules, AuxPages)
{
  EXPECT_EQ(AuxPageCount(0), 0);
  // 5 and 8 both fill a single page, since (5 + 7) / 8 = 1 and (8 + 7) / 8 = 1; 20 needs a third
  // page for its last four.
  EXPECT_EQ(AuxPageCount(5), 1);
  EXPECT_EQ(AuxPageCount(8), 1);
  EXPECT_EQ(AuxPageCount(20), 3);
  const ChannelPages pages = BuildAuxPages(Channels(20, 1));
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages.at(1).size(), 8u);
  EXPECT_EQ(pages.at(2).size(), 8u);
  EXPECT_EQ(pages.at(3).size(), 4u);
  // (17 - 1) / 8 + 1 = 3, so channel 17 opens page 3 in slot 1, while channel 16 closes page 2 in
  // slot 8.
  EXPECT_EQ(pages.at(3).begin()->first, 17);
  EXPECT_EQ(AuxSlotOfChannel(17), 1);
  EXPECT_EQ(AuxSlotOfChannel(16), 8);
  // Splitting and joining must give back the same map.
  EXPECT_EQ(FlattenAuxPages(pages), Channels(20, 1));
  EXPECT_TRUE(BuildAuxPages({}).empty());

  // All channels start as shown, so the range has to hide the other nine and not just leave them
  // alone.
  ChannelPages ranged = BuildAuxPages(Channels(10, 1));
  ApplyAuxRange(ranged, 3, 3);
  ChannelStates only3 = Channels(10, 0);
  only3[3] = 1;
  EXPECT_EQ(FlattenAuxPages(ranged), only3);
  SetAllAuxChannels(ranged, 0);
  EXPECT_EQ(FlattenAuxPages(ranged), Channels(10, 0));
}

TEST(GridSettingsRules, AuxRangesAndTheirMessages)
{
  // Checked against 10 channels. {2, 0} breaks two rules and must be reported as below one, {3, 3}
  // shows that a single channel is a valid range, and {1, 10} is the widest one.
  const struct {
    int first;
    int last;
    EAuxRange check;
  } cases[] = {{3, 3, EAuxRange::kOk},           {0, 5, EAuxRange::kFirstBelowOne},
               {2, 0, EAuxRange::kLastBelowOne}, {5, 3, EAuxRange::kLastBeforeFirst},
               {2, 12, EAuxRange::kAboveCount},  {1, 10, EAuxRange::kOk}};
  for (const auto& c : cases)
    EXPECT_EQ(CheckAuxRange(c.first, c.last, 10), c.check) << c.first << ".." << c.last;

  // Voltage messages stay Chinese in English; temperature ones follow the language.
  EXPECT_EQ(AuxRangeMessage(EAuxRange::kFirstBelowOne, false, 1),
            L"在通道范围输入框输入的值必须大于0");
  EXPECT_EQ(AuxRangeMessage(EAuxRange::kLastBeforeFirst, false, 1),
            L"在通道范围输入框输入的后一个值必须大于等于前一个值");
  EXPECT_EQ(AuxRangeMessage(EAuxRange::kAboveCount, false, 0), L"输入的数值不能超过辅助通道总数");
  EXPECT_EQ(AuxRangeMessage(EAuxRange::kFirstBelowOne, true, 1),
            L"The value you input in the edit must above 0");
  EXPECT_EQ(AuxRangeMessage(EAuxRange::kLastBelowOne, true, 1),
            L"The value you input in the edit must above Zero");
  EXPECT_EQ(AuxRangeMessage(EAuxRange::kAboveCount, true, 1),
            L"The value you input must below total of Aux Channel");
  // Language 0 gives Chinese for temperature too, and both "below one" results then share one
  // text.
  EXPECT_EQ(AuxRangeMessage(EAuxRange::kLastBelowOne, true, 0),
            L"在通道范围输入框输入的值必须大于0");
}

// An entry that counts as set, in contrast to a slot left at its default. The matching of record
// columns looks at varId; the other fields are the same for each entry.
VYK90::VarInfo Value(uint32_t id)
{
  VYK90::VarInfo v;
  v.varId = id;
  v.kind = 1;
  v.size = 4;
  return v;
}

TEST(GridSettingsRules, AuxColumnsAreMatchedById)
{
  // Channel 1 temperature only, channels 2 and 3 voltage and temperature.
  VYK90::VarInfoTable table;
  // The groups are appended in channel order, because AuxColumnsOf takes the channel from the
  // position in the table.
  for (uint32_t g = 1; g <= 3; ++g) {
    VYK90::AuxVarGroup group;
    group.groupNo = g;
    group.slots[VYK90::AuxVarGroup::kTemperatureSlot] = Value(0x01700100 + g);
    // Channel 1 keeps an unused voltage slot, which the search has to pass over.
    if (g > 1)
      group.slots[VYK90::AuxVarGroup::kVoltageSlot] = Value(0x01700200 + g);
    table.groups.push_back(group);
  }
  // The catalogue in an order of its own, with a plain column between.
  const std::vector<uint32_t> record = {0x01700203, 0x01400006, 0x01700101, 0x01700202,
                                        0x01700102, 0x01700103};
  const std::vector<AuxColumn> columns = AuxColumnsOf(table, 2, record);
  // Six ids go in and 0x01400006 belongs to no channel, so five columns come out.
  ASSERT_EQ(columns.size(), 5u);
  // The first id of the catalogue is the voltage of channel 3, so the result follows the catalogue
  // and not the groups.
  EXPECT_EQ(columns[0].id, 0x01700203u);
  EXPECT_EQ(columns[0].channel, 3);
  EXPECT_TRUE(columns[0].voltage);
  EXPECT_EQ(columns[1].channel, 1);
  EXPECT_FALSE(columns[1].voltage);
  EXPECT_EQ(columns[2].channel, 2);
  EXPECT_TRUE(columns[2].voltage);

  // Step ranges: channel 1 temperature (31, 32), channel 2 voltage (33, 34) and temperature
  // (35, 36), channel 3 voltage (37, 38) and temperature (39, 40).
  std::vector<uint32_t> step;
  // Five values are set in the table and each takes two ids, a first and a second, which makes
  // ten.
  for (uint32_t id = kFirstRangeColumnId; id < kFirstRangeColumnId + 10; ++id)
    step.push_back(id);
  const std::vector<AuxColumn> ranges = AuxColumnsOf(table, 1, step);
  ASSERT_EQ(ranges.size(), 10u);
  EXPECT_EQ(ranges[0].valueSwitch, kTemperatureFirst);
  EXPECT_EQ(ranges[1].valueSwitch, kTemperatureSecond);
  // Channel 1 uses up two ids, as it has no voltage; index 2 is therefore the first voltage id of
  // channel 2.
  EXPECT_EQ(ranges[2].channel, 2);
  EXPECT_EQ(ranges[2].valueSwitch, kVoltageFirst);
  EXPECT_EQ(ranges[5].valueSwitch, kTemperatureSecond);

  ChannelStates voltage{{2, 1}, {3, 0}};
  ChannelStates temperature{{1, 1}, {2, 0}, {3, 1}};
  // In the order of AuxValueSwitch: both temperature switches and the first voltage switch on, the
  // second voltage switch off.
  bool switches[kAuxSwitchCount] = {true, true, true, false};
  // Temperature of channel 1 in the record layer: the channel is chosen, and the switches are not
  // asked.
  EXPECT_TRUE(AuxColumnWanted(columns[1], temperature, voltage, switches));
  // Voltage of channel 3, whose state is 0. Its temperature state is 1, so taking the wrong map
  // would show it.
  EXPECT_FALSE(AuxColumnWanted(columns[0], temperature, voltage, switches));
  EXPECT_TRUE(AuxColumnWanted(ranges[2], temperature, voltage, switches));
  // The same channel as the line before; only the switch differs.
  EXPECT_FALSE(AuxColumnWanted(ranges[3], temperature, voltage, switches)) << "switch off";
  EXPECT_FALSE(AuxColumnWanted(ranges[4], temperature, voltage, switches)) << "channel off";
}

// StepTimeSec is the same for each record and StepTimeNsec is not set here, so the key and the
// event alone decide which records are duplicates.
DeviceLogRecord Log(uint64_t key, uint32_t recordNo, uint32_t event, uint32_t tag)
{
  DeviceLogRecord r;
  r.LogTimeUs = key;
  r.RecordNo = recordNo;
  r.EventCode = event;
  r.StepTimeSec = 1;
  r.Value447 = tag;  // tells the records apart elsewhere
  return r;
}

TEST(GridSettingsRules, LogOrderAndDuplicates)
{
  // Tag 6 follows tag 2 because it was given later, not because 9 is above 5: record numbers other
  // than 0 are not ordered among themselves.
  std::vector<DeviceLogRecord> records = {
      Log(300, 7, 1, 1), Log(100, 5, 4, 2), Log(100, 0, 1, 3),
      Log(300, 7, 1, 4),  // equal to the first at 131, 135, 171 and 183
      Log(200, 0, 2, 5), Log(100, 9, 3, 6),
  };
  const std::vector<DeviceLogRecord> kept = OrderLogRecords(records);
  std::vector<uint32_t> tags;
  // The unary plus makes a plain value of the field, so push_back does not bind a reference to it.
  for (const DeviceLogRecord& r : kept)
    tags.push_back(+r.Value447);
  // Key 100: the record number 0 first, then the others in their order; the second key-300
  // record is the duplicate.
  EXPECT_EQ(tags, (std::vector<uint32_t>{3, 2, 6, 5, 1}));
  EXPECT_TRUE(OrderLogRecords({}).empty());
}

}  // namespace
}  // namespace gridview
