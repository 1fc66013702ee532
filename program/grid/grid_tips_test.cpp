// The row tips, the scroll-thumb tip and the log text of a record, in both languages, over the
// grid fixture's statistics.
#include "program/grid/grid_tips.h"

#include <gtest/gtest.h>

#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/device_log_record.h"
#include "program/data/value_formatters.h"
#include "program/grid/opened_fixture_test.h"

namespace gridview {
namespace {

class GridTipsTest : public ::testing::Test {
protected:
  // A fatal assertion here keeps the test body from running, so the tests never dereference
  // statistics that failed to open.
  void SetUp() override { ASSERT_TRUE(m_file.Open()); }
  const StepIndex& Index() { return *m_stats->Index(); }
  // Fills just the three fields PlaceOfRow reads, so a row can be made without building a tree.
  static FoldRowInfo Row(int layer, std::uintptr_t data, const FoldNode* parent = nullptr)
  {
    FoldRowInfo row;
    row.layer = layer;
    row.data = data;
    row.parent = parent;
    return row;
  }

  // Must stay declared before the two references below, which bind to its members during
  // construction.
  OpenedGridFixture m_file{"grid_tips"};
  CDataCache& m_cache = m_file.cache;
  std::unique_ptr<CDataStatistics>& m_stats = m_file.stats;
};

TEST_F(GridTipsTest, RowTipsInBothLanguages)
{
  // The second cycle by 0-based index, so its texts begin with 2. The expected step numbers depend
  // on the fixture's data: indices 6 to 11 print as 7 to 12, six steps.
  const CycleStatRecord& cycle = Index().Cycles()[1];
  const RowPlace cyclePlace = PlaceOfRow(Row(0, reinterpret_cast<std::uintptr_t>(&cycle)), Index());
  EXPECT_EQ(RowTipText(cyclePlace, 0), L"2 / 0\n起始工步: 7\n结束工步: 12\n工步总数: 6");
  EXPECT_EQ(RowTipText(cyclePlace, 1), L"2 / 0\nStart Step: 7\nEnd Step: 12\nStep count: 6");

  // Index 6 is the first step of the cycle above, which is why the lead reads 2 / 7.
  const StepStatRecord& step = Index().Steps()[6];
  const std::wstring lead = L"2 / 7 / " + GetStepTypeName(step.type);
  const RowPlace stepPlace = PlaceOfRow(Row(1, reinterpret_cast<std::uintptr_t>(&step)), Index());
  const std::wstring counts = std::to_wstring(step.startSeq) + L"\n";
  EXPECT_EQ(RowTipText(stepPlace, 0), lead + L"\n起始记录: " + counts + L"结束记录: " +
                                          std::to_wstring(step.endSeq) + L"\n记录总数: " +
                                          std::to_wstring(step.RecordCount()));
  EXPECT_EQ(RowTipText(stepPlace, 1), lead + L"\nStart Record: " + counts + L"End Record: " +
                                          std::to_wstring(step.endSeq) + L"\nRecord count: " +
                                          std::to_wstring(step.RecordCount()));

  // Records of both kinds: the lead alone; the middle part counts after the first record.
  FoldNode stepNode;
  // Nodes on the stack are enough: the step is reached through parent pointers, and its node
  // carries the address of the statistics entry as data.
  stepNode.data = reinterpret_cast<std::uintptr_t>(&Index().Steps()[0]);
  FoldNode middle;
  middle.parent = &stepNode;
  // Layer 3 with data 4 goes through the middle node to the step and lands on startPos + 4 + 1.
  const RowPlace inner = PlaceOfRow(Row(3, 4, &middle), Index());
  EXPECT_EQ(inner.position, Index().Steps()[0].startPos + 5);
  EXPECT_EQ(RowTipText(inner, 1), L"1 / 1 / " + GetStepTypeName(Index().Steps()[0].type));
  // In layer 2 the parent is the step node itself, and data 1 stands for the last record.
  const RowPlace last = PlaceOfRow(Row(2, 1, &stepNode), Index());
  EXPECT_EQ(last.position, Index().Steps()[0].endPos);
  // Layer 5 matches no case, so the place keeps no step or cycle record and the tip falls to its
  // last text, even in English.
  EXPECT_EQ(RowTipText(PlaceOfRow(Row(5, 0), Index()), 1), L"未知层次");

  // The scroll thumb's tip: the first and the last visible row.
  EXPECT_EQ(ScrollTipText(cyclePlace, stepPlace), L"2 / 0\n-----\n" + lead);
}

TEST_F(GridTipsTest, LogTextOfARecordWithEvents)
{
  // The first event that lies on a record of a known step.
  for (const StepStatRecord& step : Index().Steps()) {
    for (const StepLogEvent& event : Index().StepEvents(step.index)) {
      // An event can belong to a step and yet have a position outside the step's records; such
      // events are passed over.
      if (event.position < step.startPos || event.position > step.endPos)
        continue;
      const std::wstring chinese = RecordLogText(Index(), step, event.position, L"DEV", 0);
      const std::wstring english = RecordLogText(Index(), step, event.position, L"DEV", 1);
      EXPECT_NE(chinese.find(L"\r\n数据序号: "), std::wstring::npos) << chinese;
      EXPECT_NE(english.find(L"Time: "), std::wstring::npos);
      EXPECT_NE(english.find(L"\r\nDescription: "), std::wstring::npos);
      if (event.kind == DeviceLogRecord::kHardwareLog) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The chosen event is the step's first at its position, so its entry opens the text.
        EXPECT_EQ(chinese.rfind(L"DEV\r\n 时间: ", 0), 0u) << chinese;
      }
      EXPECT_EQ(chinese.substr(chinese.size() - 2), L"\r\n");
      // A record of the step without an event gives no text.
      for (uint32_t p = step.startPos; p <= step.endPos; ++p) {
        // Every position of the step is compared with all its events, so only those without one
        // are expected to give an empty text.
        bool any = false;
        for (const StepLogEvent& other : Index().StepEvents(step.index))
          any = any || other.position == p;
        if (!any) {
          EXPECT_TRUE(RecordLogText(Index(), step, p, L"DEV", 0).empty()) << p;
        }
      }
      // One suitable event is enough; the test ends at the first.
      return;
    }
  }
  // Reached only when no event qualified, so the test cannot pass without having checked anything.
  FAIL() << "the fixture's events lie on records";
}

}  // namespace
}  // namespace gridview
