/*
 * Checks the curve-group rules by plain calls on hand-built groups, with no window. The helper
 * Group builds a group from an X column, three Y columns and an optional name, and the tests with
 * many inputs run them from a table of cases. Display texts follow the language manager's current
 * language, so the fixture saves that language before a test and puts it back afterwards.
 */
#include "program/curves/curve_group_rules.h"

#include <gtest/gtest.h>

#include "records/var_info.h"
#include "language/multi_lang.h"
#include "tests/support/grid_fixture_writer.h"

namespace {

class CurveGroupRules : public ::testing::Test {
protected:
  void SetUp() override { m_old = MultiLang::MultiLangMng::Instance().GetCurLangType(); }
  // The language manager is one shared instance, so a language left set here would change the
  // texts that later tests see.
  void TearDown() override { MultiLang::MultiLangMng::Instance().SetCurLangType(m_old); }
  static void Lang(MultiLang::LangType lang)
  {
    MultiLang::MultiLangMng::Instance().SetCurLangType(lang);
  }
  MultiLang::LangType m_old = 0;
};

CurveGroup Group(int32_t x, int32_t y1, int32_t y2, int32_t y3, const wchar_t* name = L"")
{
  CurveGroup g;
  g.xType = x;
  g.yTypes[0] = y1;
  g.yTypes[1] = y2;
  g.yTypes[2] = y3;
  g.name = name;
  return g;
}

// A Y type of 0 leaves its axis out of the text, while a column without a name leaves an empty
// piece between two "&&", which gives the "&&&&" of the third case. Refusal looks at the text
// alone, so a group's own name holding "&&&" is refused too.
TEST_F(CurveGroupRules, DisplayTextAndRefusal)
{
  Lang(MultiLang::kLangEn);
  struct Case {
    CurveGroup group;
    std::wstring text;
    bool refused;
  } cases[] = {
      {Group(1, 3, 0, 2), L"Time--Voltage&&Current", false},
      {Group(1, 3, 0, 2, L"Mine"), L"Mine", false},
      // A Y column without a name in this file: refused.
      {Group(1, 3, 0x01700099, 2), L"Time--Voltage&&&&Current", true},
      {Group(1, 3, 0, 2, L"a&&&b"), L"a&&&b", true},
  };
  for (const Case& c : cases) {
    const std::wstring text = curvegroups::DisplayText(c.group, nullptr);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(curvegroups::IsRefusedText(text), c.refused) << c.text.size();
  }
  // A file whose table names the column shows the group under that name.
  VYK90::VarInfoTable table;
  table.columns.push_back({0x01700099, testsupport::FixtureVarInfo(0x01700099, "Press")});
  EXPECT_EQ(curvegroups::DisplayText(Group(1, 3, 0x01700099, 2), &table),
            L"Time--Voltage&&Press&&Current");
  Lang(MultiLang::kLangCh);
  // With no Y column the text ends right after the "--".
  EXPECT_EQ(curvegroups::DisplayText(Group(1, 0, 0, 0), nullptr), L"时间--");
}

TEST_F(CurveGroupRules, FallbackGroupAndRangeClearing)
{
  CurveGroup g = curvegroups::FallbackGroup();
  EXPECT_EQ(g.xType, 1);
  EXPECT_EQ(g.yTypes[0], 0x01700023);
  EXPECT_EQ(g.yTypes[1], 0);
  EXPECT_EQ(g.yTypes[2], 0x01700024);
  EXPECT_EQ(g.yTypes[3], 0);
  const uint32_t colours[] = {0x0000FF, 0, 0x00FF00, 0};
  const int32_t shown[] = {1, 0, 1, 0};
  for (int k = 0; k < 4; ++k) {
    ASSERT_EQ(g.items[k].size(), 1u);
    EXPECT_EQ(g.items[k][0].color, colours[k]);
    EXPECT_EQ(g.items[k][0].shown, shown[k]);
    EXPECT_EQ(g.items[k][0].subChannel, -1);
  }
  g.xRange = {1, 2};
  g.yRanges[3] = {3, 4};
  curvegroups::ClearRanges(g);
  EXPECT_EQ(g, curvegroups::FallbackGroup());
  // Checked on its own, so the result does not rest on whether group equality compares the fourth
  // range.
  EXPECT_EQ(g.yRanges[3], CurveGroup::Range{});
}

// In the first case the first "-" is at index 4 and one more character is skipped, so the title
// starts at index 6. In "x-" nothing follows the "-", and the title must come out empty.
TEST_F(CurveGroupRules, TitleFromTabText)
{
  struct Case {
    std::wstring text, title;
  } cases[] = {
      {L"Time--Voltage&&Current", L"Voltage&&Current"},
      {L"abc", L"bc"},
      {L"", L""},
      {L"a", L""},
      {L"x-", L""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(curvegroups::TitleFromTabText(c.text), c.title) << c.text.size();
}

// The current group is b in each case. The empty list with old index 0 covers an index that no
// longer exists.
TEST_F(CurveGroupRules, ReselectionAfterAnEdit)
{
  const CurveGroup a = Group(1, 3, 0, 0), b = Group(1, 2, 0, 0), c = Group(5, 3, 0, 0);
  CurveGroup bZoomedY3 = b;
  bZoomedY3.yRanges[2] = {1, 9};  // its curves on screen would keep the old Y3 range
  CurveGroup bZoomedY4 = b;
  bZoomedY4.yRanges[3].start = -2;
  struct Case {
    std::vector<CurveGroup> groups;
    int oldIndex;
    std::optional<int> found;
  } cases[] = {
      {{a, b, c}, 1, 1},
      {{b, a, b}, 2, 2},  // the same index first
      {{b, a, c}, 2, 0},  // else the first equal one
      {{a, c}, 1, std::nullopt},
      {{}, 0, std::nullopt},
      {{a, bZoomedY3}, 1, std::nullopt},  // a new Y3 range is a change
      {{bZoomedY4, b}, 0, 1},             // and so is a new Y4 range
  };
  for (const Case& k : cases)
    EXPECT_EQ(curvegroups::FindGroup(b, k.oldIndex, k.groups), k.found) << k.groups.size();
}

TEST_F(CurveGroupRules, ListMenuCommands)
{
  EXPECT_EQ(curvegroups::TabOfCommand(10100), 0);
  EXPECT_EQ(curvegroups::TabOfCommand(10500), 400);  // the 401st group
  EXPECT_EQ(curvegroups::TabOfCommand(10501), std::nullopt);
  EXPECT_EQ(curvegroups::TabOfCommand(10099), std::nullopt);
}

}  // namespace
