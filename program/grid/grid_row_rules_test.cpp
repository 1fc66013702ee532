/*
 * Checks the row rules on hand-made rows and a map of event levels, with no grid and no data file.
 * Row builds the row descriptions, FakeEvents answers for the device log, and tables of cases take
 * each rule through its branches. Rows and nodes hold the addresses of local records and nodes, so
 * those locals must stay in place until the calls that read them have returned.
 */
#include "program/grid/grid_row_rules.h"

#include <gtest/gtest.h>

#include <map>

#include "program/data/step_index.h"

namespace {

using namespace gridview;

// Event levels by record serial, for hand-made rows.
class FakeEvents final : public IEventLevels {
public:
  explicit FakeEvents(std::map<uint32_t, int> levels) : m_levels(std::move(levels)) {}
  int LevelAtSerial(uint32_t serial) const override
  {
    const auto found = m_levels.find(serial);
    return found == m_levels.end() ? 0 : found->second;
  }

private:
  std::map<uint32_t, int> m_levels;
};

// Rows and nodes carry record addresses as integers, the form that GetRowLogLevel casts back to
// record pointers.
std::uintptr_t Ptr(const void* p)
{
  return reinterpret_cast<std::uintptr_t>(p);
}

FoldRowInfo Row(int layer, int state, std::uintptr_t data, const FoldNode* parent,
                const std::wstring& first = L"")
{
  FoldRowInfo row;
  row.layer = layer;
  row.state = state;
  row.data = data;
  row.parent = parent;
  // Without a first text the row has no cells at all, which the rules treat apart from a cell that
  // holds no number.
  if (!first.empty())
    row.texts = {first, L"x"};
  return row;
}

TEST(GridRowLogLevel, CycleAndStepRowsShowTheirLevelOnlyWhileTheirChildrenAreHidden)
{
  CycleStatRecord cycle;
  cycle.eventClass = 3;
  StepStatRecord step;
  step.eventClass = 2;
  // With no events to find, a level can come from the cycle or step record alone.
  const FakeEvents none({});
  struct Case {
    int layer;
    int state;
    int level;
  } cases[] = {{0, 1, 3}, {0, -1, 3}, {0, 0, 0}, {1, 1, 2}, {1, -1, 2}, {1, 0, 0}};
  for (const Case& c : cases) {
    const std::uintptr_t data = c.layer == 0 ? Ptr(&cycle) : Ptr(&step);
    EXPECT_EQ(GetRowLogLevel(Row(c.layer, c.state, data, nullptr), none), c.level)
        << c.layer << " " << c.state;
  }
}

TEST(GridRowLogLevel, RecordRowsFollowTheirStepAndTheEventsAtTheirSerials)
{
  // The three levels differ, so a result tells which serial was looked up. Serial 20 is also the
  // endSeq of the ten-record step and of the quiet one.
  const FakeEvents events({{11, 1}, {20, 3}, {15, 2}});
  StepStatRecord one, two, many, quiet;
  one.eventClass = 2;
  one.endPos = 0;  // one record
  two.eventClass = 1;
  two.endPos = 1;  // two records
  many.eventClass = 1;
  many.endPos = 9;  // ten records
  many.endSeq = 20;
  // The event at serial 20 has level 3, yet a step of class 0 must keep its rows at 0.
  quiet.eventClass = 0;
  quiet.endPos = 9;
  quiet.endSeq = 20;
  FoldNode oneNode, twoNode, manyNode, quietNode, middle, quietMiddle;
  oneNode.data = Ptr(&one);
  twoNode.data = Ptr(&two);
  manyNode.data = Ptr(&many);
  quietNode.data = Ptr(&quiet);
  // The middle part's node gets only a parent: the rule passes through it to the step and does not
  // read its data.
  middle.parent = &manyNode;
  quietMiddle.parent = &quietNode;
  struct Case {
    const char* what;
    FoldRowInfo row;
    int level;
  } cases[] = {
      {"one record: the step's level", Row(2, -1, 0, &oneNode, L"5"), 2},
      {"two records: event at the serial", Row(2, -1, 1, &twoNode, L"11"), 1},
      {"two records: no event", Row(2, -1, 0, &twoNode, L"10"), 0},
      {"long step, last row", Row(2, -1, 1, &manyNode, L"20"), 3},
      {"long step, first row open", Row(2, 0, 0, &manyNode, L"11"), 1},
      {"long step, first row folded: step vs last serial", Row(2, 1, 0, &manyNode, L"11"), 3},
      {"quiet step: nothing", Row(2, -1, 1, &quietNode, L"20"), 0},
      {"middle row", Row(3, -1, 3, &middle, L"15"), 2},
      {"middle row of a quiet step", Row(3, -1, 3, &quietMiddle, L"15"), 0},
      {"middle row without a number", Row(3, -1, 3, &middle, L"--"), 0},
  };
  // The open and the folded first row of the long step differ only in state. Open, the event at
  // serial 11 decides and gives 1; folded, serial 11 is not looked up, and the larger of the
  // step's 1 and the 3 at serial 20 gives 3.
  for (const Case& c : cases)
    EXPECT_EQ(GetRowLogLevel(c.row, events), c.level) << c.what;
}

TEST(GridRowLogLevel, StatisticsEventsAreFoundByRecordNumberAndClassified)
{
  std::vector<StepLogEvent> list(2);
  list[0].eventCode = 0;
  list[1].eventCode = 0xFFFF0001;
  // Record 7 leads to the entry with a code, record 9 to index 5 in a list of two, and record 8 is
  // not in the map.
  const std::map<uint32_t, uint32_t> byRecord{{7, 1}, {9, 5}};
  const StatisticsEventLevels levels(byRecord, list);
  EXPECT_EQ(levels.LevelAtSerial(8), 0);
  EXPECT_EQ(levels.LevelAtSerial(9), 0);  // an index past the list
  // Only the range of the log levels is checked, not which class this code falls into.
  EXPECT_GE(levels.LevelAtSerial(7), 0);
  EXPECT_LE(levels.LevelAtSerial(7), 3);
}

TEST(GridPathOrder, ComparesIndexByIndexWithPrefixesFirst)
{
  using P = NS_ZEQ_LIST::FoldPath;
  // {0, 5} before {1} shows that an index decides ahead of the length; the equal pair shows that
  // the order is strict, as sorting requires.
  struct Case {
    P a, b;
    bool less;
  } cases[] = {
      {{0}, {1}, true},
      {{1}, {0}, false},
      {{0}, {0, 0}, true},
      {{0, 0}, {0}, false},
      {{0, 5}, {1}, true},
      {{2, 1, 3}, {2, 1, 4}, true},
      {{2, 1, 3}, {2, 1, 3}, false},
      {{}, {0}, true},
      {{3, 0}, {2, 9, 9}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PathLess(c.a, c.b), c.less);
}

TEST(GridShowMode, RowsAndHeadersFollowTheShowMode)
{
  // [mode][layer] for layers 0..3.
  const bool drawn[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}, {1, 1, 1, 1}};
  // One table serves both rules: layer 3 asks for layer 2's header, and every mode draws those two
  // layers alike.
  for (int mode = 0; mode < 4; ++mode)
    for (int layer = 0; layer < 4; ++layer) {
      EXPECT_EQ(IsRowDrawn(mode, layer), drawn[mode][layer]) << mode << layer;
      EXPECT_EQ(MayShowLayerHeader(mode, layer), drawn[mode][layer]) << mode << layer;
    }
}

TEST(GridLocatePosition, FromTheLastVisibleRow)
{
  // The cell says 3, but cycle and step rows answer 0 without reading it.
  EXPECT_EQ(LocatePositionOf(Row(0, 1, 0, nullptr, L"3")), 0);
  EXPECT_EQ(LocatePositionOf(Row(1, 1, 0, nullptr, L"3")), 0);
  EXPECT_EQ(LocatePositionOf(Row(2, -1, 0, nullptr, L"42")), 41);
  EXPECT_EQ(LocatePositionOf(Row(3, -1, 0, nullptr, L"  7 ")), 6);
  EXPECT_FALSE(LocatePositionOf(Row(2, -1, 0, nullptr, L"abc")));
  // The number does not fit in 32 bits, so it counts as no number at all.
  EXPECT_FALSE(LocatePositionOf(Row(2, -1, 0, nullptr, L"99999999999")));
}

TEST(GridCellText, CutTextsEndInAnEllipsis)
{
  // Every character 5 pixels wide.
  const auto measure = [](std::wstring_view t) { return static_cast<int>(t.size()) * 5; };
  // The ellipsis takes 15 pixels. Width 20 leaves 5 for one character, width 15 leaves none, and
  // at width 3 the ellipsis is returned although it is wider than the cell.
  struct Case {
    const wchar_t* text;
    int width;
    const wchar_t* shown;
  } cases[] = {
      {L"12345", 25, L"12345"}, {L"123456", 25, L"12..."}, {L"123456", 20, L"1..."},
      {L"123456", 15, L"..."},  {L"123456", 3, L"..."},    {L"", 0, L""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CutCellText(c.text, c.width, measure), c.shown) << c.text << " " << c.width;
}

}  // namespace
