/*
 * Tests the text form of curve groups in both directions, and the equality operator on its own.
 * The fixture tests compare built text literally, read built text back, run a table of malformed
 * inputs, and look into the log for the messages of skipped and empty input. Together they fix the
 * asymmetry between the two directions: an axis without items is written with placeholder zeros,
 * and those read back as one real item.
 */
#include "program/settings/curve_group.h"

#include <gtest/gtest.h>

#include "program/settings/settings_test_support.h"

namespace {

using settingstest::Gbk;

class CurveGroupTest : public settingstest::SettingsTest {};

// The placeholder text of an axis of type 0, used both as expected output and as filler for the
// axes a case does not care about.
const std::wstring kEmptyAxis = L"[{0}:{0}:{0}:{-1}:{0}:{0}]";

// The first group covers the three shapes of an axis: with items, with a type but no items (closed
// by a doubled bracket), and of type 0. The second group holds only defaults and shows the ";"
// between groups.
TEST_F(CurveGroupTest, BuildsTheTextForm)
{
  CurveGroup g;
  g.name = L"G1";
  g.xType = 24117266;
  g.xRange = {0, 10.5};
  g.yTypes[0] = 24117284;  // two items
  g.items[0] = {{255, 1, L"", -1}, {65280, 2, L"", 3}};
  g.yRanges[0] = {1.5, 4.25};
  g.yTypes[1] = 24117283;  // a type without items
  g.yRanges[1] = {7, 8};   // not written without items
  CurveGroup h;
  h.name = L"G2";

  EXPECT_EQ(CurveGroupsToString({g, h}),
            L"G1_24117266_0.000000_10.500000_"
            L"[{24117284}:{255,65280}:{1,2}:{-1,3}:{1.500000,1.500000}:{4.250000,4.250000}]_"
            L"[{24117283}:{0}:{0}:{-1}:{0}:{0}]]_" +
                kEmptyAxis + L"_" + kEmptyAxis + L";" + L"G2_0_0.000000_0.000000_" + kEmptyAxis +
                L"_" + kEmptyAxis + L"_" + kEmptyAxis + L"_" + kEmptyAxis);
  EXPECT_EQ(CurveGroupsToString({}), L"");
}

// The range values have exact binary forms and fit in the six decimals of "%f", so they can be
// compared for equality after the round trip. A value such as 0.1234567 would come back rounded.
TEST_F(CurveGroupTest, BuiltGroupsParseBackToTheSameItemsAndRanges)
{
  CurveGroup g;
  g.name = L"电压组";
  g.xType = 1;
  g.xRange = {-2.5, 100};
  g.yTypes[2] = 7;
  // The shown value 3 is deliberate data: the reader passes the number through without limiting it
  // to 0 and 1.
  g.items[2] = {{1, 1, L"", -1}, {2, 0, L"", 5}, {16711680, 3, L"", -1}};
  g.yRanges[2] = {0.25, 3.75};

  std::vector<CurveGroup> back;
  ASSERT_TRUE(tarvox_ConvertToCurveGroups(CurveGroupsToString({g, g}), back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].name, g.name);
  EXPECT_EQ(back[0].xType, 1);
  EXPECT_EQ(back[0].xRange, g.xRange);
  EXPECT_EQ(back[0].yTypes[2], 7);
  EXPECT_EQ(back[0].items[2], g.items[2]);
  EXPECT_EQ(back[0].yRanges[2], g.yRanges[2]);
  // Axes of type 0 read back as one item {0, 0, -1} with range (0, 0).
  for (int axis : {0, 1, 3}) {
    EXPECT_EQ(back[0].yTypes[axis], 0);
    EXPECT_EQ(back[0].items[axis], (std::vector<CurveGroupItem>{{0, 0, L"", -1}}));
    EXPECT_EQ(back[0].yRanges[axis], (CurveGroup::Range{0, 0}));
  }
}

TEST_F(CurveGroupTest, ParseCases)
{
  // Four axis parts after name, X type, start and end make the required eight. A "_" within the
  // name makes nine, so that piece is skipped.
  const std::wstring axes4 = kEmptyAxis + L"_" + kEmptyAxis + L"_" + kEmptyAxis + L"_" + kEmptyAxis;
  const struct {
    const char* what;
    std::wstring text;
    bool result;
    size_t groups;
  } cases[] = {
      {"four empty axes", L"A_1_0_0_" + axes4, true, 1},
      {"name with '_' is skipped, the rest read", L"A_B_1_0_0_" + axes4 + L";C_1_0_0_" + axes4,
       true, 1},
      {"only a skipped group", L"A_B_1_0_0_" + axes4, false, 0},
      {"empty X type ends the parse",
       L"A_1_0_0_" + axes4 + L";B__0_0_" + axes4 + L";C_1_0_0_" + axes4, false, 1},
      {"empty axis part", L"A_1_0_0__" + kEmptyAxis + L"_" + kEmptyAxis + L"_" + kEmptyAxis, false,
       0},
      {"five fields",
       L"A_1_0_0_[{1}:{0}:{0}:{-1}:{0}]_" + kEmptyAxis + L"_" + kEmptyAxis + L"_" + kEmptyAxis,
       false, 0},
      {"lists of unequal length",
       L"A_1_0_0_[{1}:{1,2}:{0}:{-1}:{0}:{0}]_" + kEmptyAxis + L"_" + kEmptyAxis + L"_" +
           kEmptyAxis,
       false, 0},
      {"empty first value",
       L"A_1_0_0_[{1}:{,2}:{0,0}:{-1,-1}:{0,0}:{0,0}]_" + kEmptyAxis + L"_" + kEmptyAxis + L"_" +
           kEmptyAxis,
       false, 0},
      {"trailing ';' leaves an empty piece that is skipped", L"A_1_0_0_" + axes4 + L";", true, 1},
      {"empty text", L"", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<CurveGroup> groups;
    EXPECT_EQ(tarvox_ConvertToCurveGroups(c.text, groups), c.result);
    EXPECT_EQ(groups.size(), c.groups);
  }
  // The table must have run first: its empty text causes the first message and its names with "_"
  // the second.
  EXPECT_TRUE(LogHas(Gbk(u8"tarvox_ConvertToCurveGroups: 解析出 0 个曲线组合")));
  EXPECT_TRUE(LogHas(Gbk(u8"曲线组字符串解析出错! A_B_1_0_0_[{0}")));
}

// The name is given as "[N]]" to show that the brackets around it are stripped on reading, as they
// are around an axis.
TEST_F(CurveGroupTest, TypeWithoutItemsReadsAsOneItemWithZeroRange)
{
  std::vector<CurveGroup> groups;
  ASSERT_TRUE(tarvox_ConvertToCurveGroups(L"[N]]_3_1.5_2.5_[{24117284}:{0}:{0}:{-1}:{0}:{0}]]_" +
                                              kEmptyAxis + L"_" + kEmptyAxis + L"_" + kEmptyAxis,
                                          groups));
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].name, L"N");
  EXPECT_EQ(groups[0].xType, 3);
  EXPECT_EQ(groups[0].xRange, (CurveGroup::Range{1.5, 2.5}));
  EXPECT_EQ(groups[0].yTypes[0], 24117284);
  EXPECT_EQ(groups[0].items[0], (std::vector<CurveGroupItem>{{0, 0, L"", -1}}));
  EXPECT_EQ(groups[0].yRanges[0], (CurveGroup::Range{0, 0}));
}

}  // namespace

// Each case changes one thing in a copy of the base group, so a wrong result points at a single
// member. The extra curve goes to the fourth axis, whose type is 0, which shows that items are
// compared whatever the type.
TEST(CurveGroupEquality, LeavesOutTheThirdAndFourthYRanges)
{
  CurveGroup base;
  base.xType = 1;
  base.yTypes[0] = 0x01700024;
  base.items[0] = {{255, 1, L"", -1}};
  struct Case {
    const char* what;
    void (*change)(CurveGroup&);
    bool equal;
  };
  const Case cases[] = {
      {"Y3 range", [](CurveGroup& g) { g.yRanges[2] = {1, 2}; }, true},
      {"Y4 range", [](CurveGroup& g) { g.yRanges[3].end = 9; }, true},
      {"Y1 range", [](CurveGroup& g) { g.yRanges[0].start = 1; }, false},
      {"Y2 range", [](CurveGroup& g) { g.yRanges[1].end = 1; }, false},
      {"X range", [](CurveGroup& g) { g.xRange.end = 1; }, false},
      {"name", [](CurveGroup& g) { g.name = L"n"; }, false},
      {"Y4 type", [](CurveGroup& g) { g.yTypes[3] = 3; }, false},
      {"colour", [](CurveGroup& g) { g.items[0][0].color = 1; }, false},
      {"shown", [](CurveGroup& g) { g.items[0][0].shown = 0; }, false},
      {"sub-channel", [](CurveGroup& g) { g.items[0][0].subChannel = 2; }, false},
      {"extra curve", [](CurveGroup& g) { g.items[3].push_back({}); }, false},
  };
  for (const Case& c : cases) {
    CurveGroup changed = base;
    c.change(changed);
    EXPECT_EQ(changed == base, c.equal) << c.what;
  }
}
