#include "program/dcir/multi_choice.h"

#include <gtest/gtest.h>

#include "program/dcir/dcir_rows.h"
#include "program/dcir/dcir_test_fixture.h"
#include "program/dcir/pulse_detection.h"

namespace {

using dcirtest::AllCycles;

using dcir::DcrRecordKind;
using dcir::RecordChoice;
using dcir::SelectionList;
using dcir::SlotKey;

TEST(DcirpSlots, TemplatesListsAndCommasOnly)
{
  EXPECT_EQ(dcir::SlotTemplate(1), L"");
  EXPECT_EQ(dcir::SlotTemplate(2), L" , ");
  EXPECT_EQ(dcir::SlotTemplate(3), L" , , ");
  const struct {
    const wchar_t* text;
    std::vector<int32_t> values;
  } lists[] = {
      {L" 2 , 5 ", {2, 5}}, {L" , ", {}}, {L"", {}}, {L"1 0,,3", {10, 3}},
      {L"x,7", {0, 7}},  // a piece without digits is 0
      {L"99999999999", {2147483647}},
  };
  for (const auto& c : lists)
    EXPECT_EQ(dcir::ParseValueList(c.text), c.values) << c.text;
  EXPECT_EQ(dcir::CommasOnly(L" 2 , 5 "), L",");
  EXPECT_EQ(dcir::MoveToNextSlot(L" 2 , 5 , ", 1), 4u);
  EXPECT_EQ(dcir::MoveToNextSlot(L" 2 , 5 , ", 7), 8u);
  EXPECT_EQ(dcir::MoveToNextSlot(L" 2 , 5 ", 5), 0u);  // no comma after: back to the start
}

TEST(DcirpSlots, KeystrokesKeepTheSlots)
{
  dcir::SlotEdit edit;
  std::wstring text = dcir::SlotTemplate(2);
  EXPECT_FALSE(edit.TextChanged(text, true).text);  // the dialog's own write passes
  // Backspace right after the comma: the edit deletes it, the change is undone, caret back one.
  EXPECT_FALSE(edit.KeyDown(SlotKey::Backspace, text, 2, 2).consumed);
  const dcir::SlotEffect undo = edit.TextChanged(L"  ", false);
  EXPECT_EQ(undo.text, std::optional<std::wstring>(L" , "));
  EXPECT_EQ(undo.caret, std::optional<size_t>(1));
  // Typing a digit keeps the commas and passes.
  edit.KeyDown(SlotKey::Other, text, 1, 1);
  EXPECT_FALSE(edit.TextChanged(L" 2, ", false).text);
  // Delete over the whole text keeps the commas.
  text = L" 2 , 5 , 7";
  const dcir::SlotEffect cut = edit.KeyDown(SlotKey::Delete, text, 0, text.size());
  EXPECT_TRUE(cut.consumed);
  EXPECT_EQ(cut.text, std::optional<std::wstring>(L",,"));
  EXPECT_EQ(cut.caret, std::optional<size_t>(0));
  // Enter and the comma key go to the next slot and are not typed.
  for (SlotKey key : {SlotKey::Enter, SlotKey::Comma}) {
    const dcir::SlotEffect next = edit.KeyDown(key, text, 1, 2);
    EXPECT_TRUE(next.consumed);
    EXPECT_EQ(next.caret, std::optional<size_t>(4));
  }
}

// Side 1 with count 3, first record and N values: the checks of OK.
TEST(DcirpChoices, ChecksOfOk)
{
  const struct {
    int32_t count1;
    bool first1, last1, useNth1, useMs1;
    const wchar_t* nth1;
    const wchar_t* ms1;
    const wchar_t* message;
  } cases[] = {
      {3, true, false, true, false, L"2, 5", L"", L""},
      {3, true, false, true, false, L"1, 5", L"", L"在V1&I1不要输入重复的数字"},
      {3, true, false, true, false, L"5, 5", L"", L"在V1&I1不要输入重复的数字"},
      {3, true, false, true, false, L"0, 5", L"", L"在V1&I1不要输入小于等于0的数"},
      {3, true, true, true, false, L"2, 5", L"", L"V1&I1输入值的个数超过3个"},
      {3, true, false, true, false, L"2, ", L"", L"V1&I1输入值的个数没有达到3个"},
      {3, true, false, true, false, L" , ", L"", L"请把没有输入值的编辑框的复选按钮勾选去掉"},
      {2, true, false, false, true, L"", L"0", L"在V1&I1不要输入第0毫秒数据"},
      {3, true, false, false, true, L"", L"20, 20", L"在V1&I1不要输入重复的数字"},
      {1, false, true, false, false, L"7", L"", L""},  // an unchecked edit is not read
  };
  for (const auto& c : cases) {
    dcir::MultiChoices choices;
    choices.side1 = {c.count1, c.first1, c.last1, c.useNth1, c.useMs1, {}, {}};
    EXPECT_EQ(dcir::CheckChoices(choices, {c.nth1, c.ms1, L"", L""}), c.message) << c.nth1 << c.ms1;
  }
  // Side 2 has its own names; the section numbers their own message.
  dcir::MultiChoices choices;
  choices.side2.count = 2;
  EXPECT_EQ(dcir::CheckChoices(choices, {}), L"V2&I2输入值的个数没有达到2个");
  EXPECT_EQ(dcir::CheckSectionNumbers(0, 2), L"请在脉冲段选择处输入大于0的数");
  EXPECT_EQ(dcir::CheckSectionNumbers(1, 2), L"");
}

TEST(DcirpChoices, OrderOfASidesChoices)
{
  dcir::SideChoices side{4, true, true, true, true, {5, 2}, {30}};
  const std::vector<RecordChoice> order = side.Ordered();
  ASSERT_EQ(order.size(), 5u);
  const DcrRecordKind kinds[] = {DcrRecordKind::First, DcrRecordKind::Nth, DcrRecordKind::Nth,
                                 DcrRecordKind::AtMs, DcrRecordKind::Last};
  const int32_t numbers[] = {0, 5, 2, 30, 0};
  for (size_t k = 0; k < order.size(); ++k) {
    EXPECT_EQ(order[k].kind, kinds[k]) << k;
    EXPECT_EQ(order[k].n, numbers[k]) << k;
  }
}

TEST(DcirpRange, TextsAndOrder)
{
  const struct {
    const wchar_t* text;
    bool ok;
  } texts[] = {{L"-1.5", true}, {L"2.", true}, {L"10", true}, {L".5", false},
               {L"1.2.3", false}, {L"1a", false}, {L"1-", false}, {L"--1", false}};
  for (const auto& c : texts)
    EXPECT_EQ(dcir::IsRangeText(c.text), c.ok) << c.text;
  double lo = 0, hi = 0;
  EXPECT_EQ(dcir::CheckRange(L"-1.5", L"2.", lo, hi), dcir::RangeCheck::Ok);
  EXPECT_DOUBLE_EQ(lo, -1.5);
  EXPECT_DOUBLE_EQ(hi, 2.0);
  EXPECT_EQ(dcir::CheckRange(L"3", L"3", lo, hi), dcir::RangeCheck::NotIncreasing);
  EXPECT_EQ(dcir::CheckRange(L"3", L"1a", lo, hi), dcir::RangeCheck::InputError);
  EXPECT_EQ(dcir::RangeMessage(dcir::RangeCheck::NotIncreasing, false), L"结束值必须大于开始值！");
  EXPECT_EQ(dcir::RangeMessage(dcir::RangeCheck::InputError, true), L"Input Error!");
}

class DcirpRows : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(file.opened); }

  // The pulse pairs of the file's step with the default choices (side 1 last, side 2 first).
  dcir::PulseRows PulseRowsOf(const dcir::MultiChoices& c)
  {
    auto reader = file.Reader();
    dcir::PulseChoices choices;
    choices.threshold = dcir::PulseThreshold(file.info->GetMaxCurrentRange(), true, 0.002);
    const StepStatRecord& s = file.Index().Steps().at(0);
    std::vector<dcir::DcrPulseStep> steps(1);
    steps[0].FirstRecord = static_cast<int32_t>(s.startPos);
    steps[0].LastRecord = static_cast<int32_t>(s.endPos);
    dcir::ApplyRecordKindsEx(reader, steps, choices, c.side1.Ordered(), c.side2.Ordered());
    dcir::PulseRows made = dcir::RowsFromPulses(steps, AllCycles(file));
    dcir::ApplyRowOptions(made.rows, c.computeDcir, c.computeP);
    return made;
  }
  dcirtest::OpenedPulseFile file;
};

TEST_F(DcirpRows, PulsePairsWithResistanceAndPower)
{
  dcir::MultiChoices c;
  dcir::PulseRows made = PulseRowsOf(c);
  ASSERT_EQ(made.rows.size(), 6u);
  // Record 3: 3.650 V at -5,000 mA; record 9 (read for the first record 8 and the last 9):
  // 3.760 V at 5,000 mA; the others rest.
  const double mOhm[] = {0, 10.0, 0, 12.0, 0, 12.0};
  const double watts[] = {18.25, 0, 0, 18.80, 18.80, 0};
  const int32_t positions[] = {3, 5, 6, 8, 9, 11};
  for (size_t k = 0; k < 6; ++k) {
    EXPECT_NEAR(made.rows[k].resistance, mOhm[k], 1e-3) << k;
    EXPECT_NEAR(made.rows[k].power, watts[k], 1e-5) << k;
    EXPECT_EQ(made.rows[k].position, positions[k]) << k;
  }
  c.computeP = false;
  for (const dcir::DcirRow& row : PulseRowsOf(c).rows)
    EXPECT_EQ(row.power, 0.0);
  c.computeP = true;
  c.computeDcir = false;
  made = PulseRowsOf(c);
  for (const dcir::DcirRow& row : made.rows)
    EXPECT_EQ(row.resistance, 0.0);
  EXPECT_NEAR(made.rows[0].power, 18.25, 1e-5);
}

TEST_F(DcirpRows, PulseCombinationsAndAtMsStaysInItsSection)
{
  // 2 x 3 choices per section pair, side 1 outer: three section pairs give 18 pairs.
  dcir::MultiChoices c;
  c.side1 = {2, true, true, false, false, {}, {}};
  c.side2 = {3, true, true, true, false, {2}, {}};
  dcir::PulseRows made = PulseRowsOf(c);
  ASSERT_EQ(made.rows.size(), 36u);
  const int32_t first[] = {2, 2, 2, 3, 3, 3};  // section 0: records 2 and 3
  const int32_t second[] = {5, 6, 6, 5, 6, 6};  // section 1: records 5 and 6
  for (size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(made.rows[2 * k].position, first[k]) << k;
    EXPECT_EQ(made.rows[2 * k + 1].position, second[k]) << k;
  }
  // At 1,000 ms: no record of section 0 is that late; its last record, not the one after.
  auto reader = file.Reader();
  const dcir::PulseSection a{2, 3, 0}, b{5, 6, 2};
  const RecordChoice late{DcrRecordKind::AtMs, 1000}, last{DcrRecordKind::Last, 0};
  EXPECT_EQ(dcir::PickRecordEx(reader, a, b, late, last).RecordIndex1, 3);
  EXPECT_EQ(dcir::PickRecord(reader, a, b, late, last).RecordIndex1, 4);
}

TEST(DcirpStepPairs, SeveralChoicesPerSideAndRowsByEntryPairs)
{
  dcirtest::OpenedPulseFile file(testsupport::PulseAfterRest(4));
  ASSERT_TRUE(file.opened);
  auto reader = file.Reader();
  const dcir::GridCycles grid = AllCycles(file);
  dcir::StepPairChoices mode;
  // First record, 2nd and 5th of the rest step (4 records: the 5th is its last) with the
  // pulse step's first and 99th (its last).
  dcir::SideChoices side1{3, true, false, true, false, {2, 5}, {}};
  dcir::SideChoices side2{2, true, false, true, false, {99}, {}};
  const auto selection =
      dcir::StepPairSelection(reader, grid, mode, side1.Ordered(), side2.Ordered());
  ASSERT_TRUE(selection);
  const SelectionList expected{{0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 1, 1},
                               {0, 0, 0, 0}, {0, 1, 0}, {0, 0, 0, 0}, {0, 1, 1},
                               {0, 0, 1}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}};
  EXPECT_EQ(*selection, expected);
  std::vector<dcir::DcirRow> rows = dcir::RowsFromEntryPairs(reader, grid, *selection);
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[11].position, 18);
  EXPECT_TRUE(rows[11].isSecond);
  // An entry without a record drops its pair only: later rows keep their places in their pairs.
  SelectionList broken = *selection;
  broken[2] = {0, 0, 0, 50};
  rows = dcir::RowsFromEntryPairs(reader, grid, broken);
  ASSERT_EQ(rows.size(), 10u);
  for (size_t k = 0; k < rows.size(); ++k)
    EXPECT_EQ(rows[k].isSecond, k % 2 == 1) << k;
}

}  // namespace
