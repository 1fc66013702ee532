/*
 * Checks two calculations behind the comparison window without opening one: which curves a curve
 * group gives for the chosen files, and where rulers, panel, readout and legends go for a client
 * size. The curve tests build a Comparison of two files and a Group of columns, run
 * BuildContrastCurveSpecs and mostly compare the result, order included, as short strings made by
 * Brief. What those strings leave out, such as keys, colours and shown flags, is checked field by
 * field in a test of its own. The layout test needs none of this and compares pixel rectangles.
 */
#include "program/comparison/contrast_curve_build.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/comparison/contrast_param.h"
#include "program/comparison/contrast_wnd_layout.h"
#include "program/curves/contrast_file_item.h"
#include "program/curves/curve_column_type.h"
#include "records/var_info.h"

namespace {

using S = ContrastSourceKind;
using C = ContrastCurveClass;

constexpr uint32_t kLayoutColumn = 0x01100020;  // a record-data variable of the file's layout
// These differ from the files' colours, 0x11 to 0x24, so a test can tell whether a curve took its
// colour from the item or from the file.
constexpr uint32_t kItemColours[3] = {0xAA0000, 0x00BB00, 0x0000CC};

// Two files: the first included, with 4 auxiliary channels and a layout that has kLayoutColumn
// once as a main column and once in an auxiliary group; the second left out, with no layout.
struct Comparison {
  // param and layouts hold pointers to these files and to layout, so a Comparison must be used
  // where it was built; a copy would still point into the first one.
  ContrastFileItem files[2];
  VYK90::VarInfoTable layout;
  CContrastParam param;
  std::vector<ContrastFileLayout> layouts;

  explicit Comparison(uint8_t mode)
  {
    files[0].include = 1;
    // Cycles and steps have different indices, so the index in a result shows which of the two
    // lists was read.
    files[0].cycles = {0, 2};
    files[0].steps = {1};
    files[0].colours = {0x11, 0x12, 0x13, 0x14};
    files[1].include = 0;
    files[1].cycles = {1};
    files[1].steps = {0, 3};
    files[1].colours = {0x21, 0x22, 0x23, 0x24};
    layout.columns.push_back({kLayoutColumn, {}});
    layout.columns.push_back({0x01100021, {}});
    VYK90::AuxVarGroup group;
    // One matching slot makes the group count once. The second group, added below with no slot
    // set, must give no curve.
    group.slots[1].varId = kLayoutColumn;
    layout.groups.push_back(group);
    layout.groups.push_back(VYK90::AuxVarGroup{});
    param.mode = mode;
    param.items = {&files[0], &files[1]};
    layouts = {{&layout, 4}, {nullptr, 0}};
  }
};

// Y1 of `y1`, optionally Y2 of `y2`; each axis' items take the colours above, channels 0, 1, 5.
CurveGroup Group(uint32_t x, uint32_t y1, uint32_t y2 = 0)
{
  CurveGroup g;
  g.xType = static_cast<int32_t>(x);
  g.yTypes[0] = static_cast<int32_t>(y1);
  g.yTypes[1] = static_cast<int32_t>(y2);
  // Both axes get items even when Y2 is 0, because the build skips an axis without a column. The
  // third item is the odd one: hidden, and on channel 5, past the first file's 4 channels.
  for (int axis = 0; axis < 2; ++axis)
    for (int i = 0; i < 3; ++i)
      g.items[axis].push_back({kItemColours[i], i == 2 ? 0 : 1, L"", i == 2 ? 5 : i});
  return g;
}

// One curve as "file/index/Y axis/class/source/item", e.g. "0/2/Y1/B/c/-".
std::string Brief(const ContrastCurveSpec& s)
{
  const char* cls = s.curveClass == C::kBase ? "B" : s.curveClass == C::kFloat ? "F" : "C";
  const char* src = s.source == S::kCycle ? "c" : s.source == S::kStep ? "s" : "w";
  // The item number is set for the curves of auxiliary items; others keep a negative one and show
  // a dash.
  const std::string item = s.item < 0 ? "-" : std::to_string(s.item);
  return std::to_string(s.file) + "/" + std::to_string(s.index) + "/Y" +
         std::to_string(s.axis + 1) + "/" + cls + "/" + src + "/" + item;
}

std::vector<std::string> Briefs(const std::vector<ContrastCurveSpec>& specs)
{
  std::vector<std::string> out;
  for (const ContrastCurveSpec& s : specs)
    out.push_back(Brief(s));
  return out;
}

// Each case names the builder that X column and mode choose, and the curves in build order: cycle
// or step first, then the axis within it. The second file is left out throughout, so no string
// starts with 1.
TEST(ContrastCurveBuild, BuilderAndCurvesPerModeAndXKind)
{
  const uint32_t time = kCurveTestTime;
  const uint32_t capacity = kCurveCapacity;
  const uint32_t cycleNo = curve_columns::kCycleNumber;
  const uint32_t voltage = curve_columns::kVoltage;
  struct Case {
    const char* what;
    uint8_t mode;
    CurveGroup group;
    ContrastBuilder builder;
    std::vector<std::string> curves;
  };
  // Against the cycle number the mode no longer matters: the step and whole-test comparisons both
  // read cycles 0 and 2, not step 1. That builder gives one curve per column without asking the
  // layout, so 0x0D400010, which the layout lacks, still gets one.
  const Case cases[] = {
      {"cycles against time skip the file not included",
       kContrastCycles,
       Group(time, voltage, 2),
       ContrastBuilder::kCycle,
       {"0/0/Y1/B/c/-", "0/0/Y2/B/c/-", "0/2/Y1/B/c/-", "0/2/Y2/B/c/-"}},
      {"cycles against capacity skip it too",
       kContrastCycles,
       Group(capacity, voltage),
       ContrastBuilder::kCycleValueX,
       {"0/0/Y1/F/c/-", "0/2/Y1/F/c/-"}},
      {"steps against time draw only the included file",
       kContrastSteps,
       Group(time, voltage),
       ContrastBuilder::kStep,
       {"0/1/Y1/B/s/-"}},
      {"steps against a value",
       kContrastSteps,
       Group(capacity, 2),
       ContrastBuilder::kStepValueX,
       {"0/1/Y1/F/s/-"}},
      {"cycle number in the step comparison",
       kContrastSteps,
       Group(cycleNo, voltage, 0x0D400010),
       ContrastBuilder::kCycleNumber,
       {"0/0/Y1/C/c/-", "0/0/Y2/C/c/-", "0/2/Y1/C/c/-", "0/2/Y2/C/c/-"}},
      {"cycle number in the whole-test comparison",
       kContrastWhole,
       Group(cycleNo, 12),
       ContrastBuilder::kCycleNumber,
       {"0/0/Y1/C/c/-", "0/2/Y1/C/c/-"}},
      {"whole test against time",
       kContrastWhole,
       Group(time, voltage),
       ContrastBuilder::kWhole,
       {"0/0/Y1/B/w/-"}},
      {"whole test against a value",
       kContrastWhole,
       Group(capacity, 2),
       ContrastBuilder::kWholeValueX,
       {"0/0/Y1/F/w/-"}},
      {"an unknown mode builds nothing", 7, Group(time, voltage), ContrastBuilder::kNone, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Comparison cmp(c.mode);
    EXPECT_EQ(ContrastBuilderFor(static_cast<uint32_t>(c.group.xType), c.mode), c.builder);
    EXPECT_EQ(Briefs(BuildContrastCurveSpecs(c.group, cmp.param, cmp.layouts)), c.curves);
  }
}

// Shows how Y column, X column and mode together decide the number of curves. The second file has
// no channels and no layout, so it adds curves only where neither is consulted.
TEST(ContrastCurveBuild, AuxiliaryAndLayoutColumnsPerBuilder)
{
  const uint32_t time = kCurveTestTime;
  const uint32_t capacity = kCurveCapacity;
  struct Case {
    const char* what;
    uint8_t mode;
    CurveGroup group;
    std::vector<std::string> curves;
  };
  // For kLayoutColumn each cycle gives two equal strings, one for the main column and one for the
  // auxiliary group; steps against a value leave the group out, so one remains. The whole test
  // does not compare channels with the file's count, so the item on channel 5 is built there too.
  // Its item curves are class B even against a value, where its record column gives F.
  const Case cases[] = {
      // Channels 0 and 1 exist on the 4-channel file, 5 does not.
      {"auxiliary voltage per cycle",
       kContrastCycles,
       Group(time, kCurveAuxVoltage),
       {"0/0/Y1/B/c/0", "0/0/Y1/B/c/1", "0/2/Y1/B/c/0", "0/2/Y1/B/c/1"}},
      {"auxiliary voltage per step, bounded by each file's channels",
       kContrastSteps,
       Group(time, kCurveAuxVoltage),
       {"0/1/Y1/B/s/0", "0/1/Y1/B/s/1"}},
      {"auxiliary against a value X finds no variable",
       kContrastCycles,
       Group(capacity, kCurveAuxTemperature),
       {}},
      {"whole test: one per item, unbounded",
       kContrastWhole,
       Group(time, kCurveAuxVoltageSpread),
       {"0/0/Y1/B/w/0", "0/0/Y1/B/w/1", "0/0/Y1/B/w/2", "1/0/Y1/B/w/0", "1/0/Y1/B/w/1",
        "1/0/Y1/B/w/2"}},
      {"whole test against a value keeps the plain class for items",
       kContrastWhole,
       Group(capacity, kCurveAuxTemperature),
       {"0/0/Y1/B/w/0", "0/0/Y1/B/w/1", "0/0/Y1/B/w/2", "1/0/Y1/B/w/0", "1/0/Y1/B/w/1",
        "1/0/Y1/B/w/2"}},
      {"layout column: main match, then auxiliary group",
       kContrastCycles,
       Group(time, kLayoutColumn),
       {"0/0/Y1/B/c/-", "0/0/Y1/B/c/-", "0/2/Y1/B/c/-", "0/2/Y1/B/c/-"}},
      {"layout column per step against a value: main variables only",
       kContrastSteps,
       Group(capacity, kLayoutColumn),
       {"0/1/Y1/F/s/-"}},
      {"record-layer column against a value in the whole test: one source per file",
       kContrastWhole,
       Group(capacity, curve_columns::kVoltage),
       {"0/0/Y1/F/w/-", "1/0/Y1/F/w/-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Comparison cmp(c.mode);
    cmp.files[1].include = 1;  // both files take part: the bounds and layouts decide
    EXPECT_EQ(Briefs(BuildContrastCurveSpecs(c.group, cmp.param, cmp.layouts)), c.curves);
  }
}

TEST(ContrastCurveBuild, KeysColoursAndShownFlags)
{
  Comparison whole(kContrastWhole);
  // One curve, since the second file is not included here. A column with a single source takes the
  // file's colour for the axis, 0x11 for Y1, not the item's.
  const auto flow = BuildContrastCurveSpecs(Group(curve_columns::kFlowTime, kCurveCurrent),
                                            whole.param, whole.layouts);
  ASSERT_EQ(flow.size(), 1u);
  EXPECT_EQ(flow[0].xKey, static_cast<uint32_t>(kCurveTestTime));  // process time reads column 1
  EXPECT_EQ(flow[0].colour, 0x11u);
  EXPECT_FALSE(flow[0].profileSelectedColour);
  // An X column that is not a time keeps its own key. Channel, colour and shown flag now come from
  // the item, so the hidden third item still gives a curve, only marked as not shown.
  const auto aux =
      BuildContrastCurveSpecs(Group(kCurveCapacity, kCurveAuxVoltage), whole.param, whole.layouts);
  ASSERT_EQ(aux.size(), 3u);
  EXPECT_EQ(aux[2].xKey, static_cast<uint32_t>(kCurveCapacity));
  EXPECT_EQ(aux[2].auxIndex, 5);
  EXPECT_EQ(aux[2].colour, kItemColours[2]);
  EXPECT_FALSE(aux[2].shown);
  EXPECT_TRUE(aux[2].profileSelectedColour);

  Comparison cycles(kContrastCycles);
  // Against the cycle number the axis' first item sets the colour in place of the file, unlike the
  // curve against time above.
  CurveGroup g = Group(curve_columns::kCycleNumber, curve_columns::kVoltage, kCurveCurrent);
  g.items[1].clear();  // an axis without items draws in the file's colour
  // Where a column has a single source, the first item alone decides whether its curves are shown.
  g.items[0][0].shown = 0;
  const auto numbers = BuildContrastCurveSpecs(g, cycles.param, cycles.layouts);
  // The order is cycle 0 Y1, cycle 0 Y2, cycle 2 Y1, cycle 2 Y2. The size is asserted first
  // because the lines below index the list.
  ASSERT_EQ(numbers.size(), 4u);  // the included file's two cycles, Y1 and Y2
  EXPECT_EQ(numbers[0].colour, kItemColours[0]);  // the axis' first item
  EXPECT_FALSE(numbers[0].shown);
  EXPECT_EQ(numbers[1].colour, 0x12u);
  EXPECT_TRUE(numbers[1].shown);
  EXPECT_EQ(numbers[2].colour, kItemColours[0]);
  EXPECT_EQ(numbers[2].index, 2u);

  cycles.files[0].cycles.clear();  // an empty choice leaves the file out
  EXPECT_TRUE(
      BuildContrastCurveSpecs(Group(kCurveTestTime, kCurveCurrent), cycles.param, cycles.layouts)
          .empty());
}

platform::Rect Client(int w, int h)
{
  return {0, 0, w, h};
}

TEST(ContrastWndLayout, RulersPanelAndStripsPerClientSize)
{
  const bool onlyY1[4] = {true, false, false, false};
  const bool all[4] = {true, true, true, true};
  const ContrastWndMetrics y1 = ContrastWndMetrics::FromShown(onlyY1);
  const ContrastWndMetrics four = ContrastWndMetrics::FromShown(all);
  // A ruler is 70 wide and the panel at least 100: 70 + 100 = 170 for one ruler, 4 * 70 + 100 =
  // 380 for four.
  EXPECT_EQ(y1.minWidth, 170);
  EXPECT_EQ(four.minWidth, 380);
  using platform::Rect;
  struct Case {
    const char* what;
    platform::Rect client;
    ContrastWndMetrics m;
    Rect y[4];
    Rect panel;
    Rect x;
  };
  // The layout starts from the client less 5 on each side. Y1 and Y2 stack from the left, Y3 and
  // Y4 end at the right, and a ruler not shown keeps its place with zero width. A client 390 wide
  // leaves 380, so four rulers leave the panel exactly 100. The X ruler takes the 70 below the
  // panel. At 180 high the panel would end at 175 - 70 = 105; its minimum height puts that at 55 +
  // 100 = 155, and the X ruler then ends at 225, below the client.
  const Case cases[] = {
      {"Y1 only: the panel reaches the right edge",
       Client(800, 600),
       y1,
       {{5, 55, 75, 525}, {75, 55, 75, 525}, {795, 55, 795, 525}, {795, 55, 795, 525}},
       {75, 55, 795, 525},
       {75, 525, 795, 595}},
      {"four rulers",
       Client(800, 600),
       four,
       {{5, 55, 75, 525}, {75, 55, 145, 525}, {655, 55, 725, 525}, {725, 55, 795, 525}},
       {145, 55, 655, 525},
       {145, 525, 655, 595}},
      {"narrower than the minimum: a 100-pixel panel",
       Client(390, 600),
       four,
       {{5, 55, 75, 525}, {75, 55, 145, 525}, {245, 55, 315, 525}, {315, 55, 385, 525}},
       {145, 55, 245, 525},
       {145, 525, 245, 595}},
      {"170 high: the X ruler 100 below the panel top",
       Client(800, 180),
       y1,
       {{5, 55, 75, 155}, {75, 55, 75, 155}, {795, 55, 795, 155}, {795, 55, 795, 155}},
       {75, 55, 795, 155},
       {75, 155, 795, 225}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ContrastWndLayout l = CalcContrastWndLayout(c.client, c.m);
    EXPECT_EQ(l.inner, c.client.Deflated(5, 5));
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(l.yRuler[i], c.y[i]) << "Y" << i + 1;
    EXPECT_EQ(l.panel, c.panel);
    EXPECT_EQ(l.xRuler, c.x);
    // The readout is the strip of 25 pixels above the panel and follows its left and right edges.
    EXPECT_EQ(l.readout, (Rect{c.panel.left, 30, c.panel.right, 55}));
    // Legends are 150 by 25, in rows that begin 5 below the panel. The first starts at the left
    // margin in the upper row, the fourth at the panel's right edge in the lower one, so both move
    // with the panel.
    EXPECT_EQ(l.legend[0], (Rect{5, c.panel.bottom + 5, 155, c.panel.bottom + 30}));
    EXPECT_EQ(l.legend[3],
              (Rect{c.panel.right, c.panel.bottom + 30, c.panel.right + 150, c.panel.bottom + 55}));
  }
}

}  // namespace
