#include "program/data/aux_channel_iter.h"

#include <gtest/gtest.h>

#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/data_statistics_test_fixture.h"
#include "program/data/data_test_fixture.h"

namespace {

class AuxIterator : public datatest::DataTest {
protected:
  void SetUp() override
  {
    DataTest::SetUp();
    statstest::Plan p;
    p.steps = {{1, 1, 20, 1, 3, 4, 0.01}, {2, 2, 20, -1, 4, 3, 0.01}};
    ASSERT_TRUE(statstest::WritePlan(PathOf("aux.qdr"), p));
    ASSERT_TRUE(m_cache.Open(WPathOf("aux.qdr")));
    m_stats = std::make_unique<CDataStatistics>(&m_cache);
    m_stats->SetSettings(StatisticsSettings{});
    ASSERT_EQ(m_stats->Create(), 1);
  }
  void TearDown() override
  {
    m_stats.reset();
    DataTest::TearDown();
  }

  // An auxiliary index of one channel and 25,000 rows; sequence number 100 is lost.
  void AddAuxIndex()
  {
    AuxChannelStat ch;
    ch.groupStart = {0};
    ch.groupEnd = {0};
    ch.groupCount = {1};
    ch.totalCount = 1;
    m_aux.channels.push_back(ch);
    for (uint32_t i = 1; i <= 25001; ++i) {
      const bool lost = i == 100;
      m_aux.timeEntries.push_back(
          AuxTimeEntry{static_cast<uint8_t>(lost), i, lost ? 0 : i * 10ull, 0});
    }
    m_aux.posBlocks.assign(3, std::array<uint32_t, 256>{});
  }

  CDataCache m_cache;
  std::unique_ptr<CDataStatistics> m_stats;
  AuxIndex m_aux;  // an auxiliary index of the older formats, made by hand
};

TEST_F(AuxIterator, FormatCodeOf130HasNoChannel)
{
  CDataAuxIterateHelper it;
  EXPECT_EQ(it.Create(nullptr), 0);
  EXPECT_EQ(it.Create(m_stats.get()), 0);
  EXPECT_EQ(it.RowCount(), 0u);
  EXPECT_EQ(it.MoveTo(0), 0);
  std::vector<double> v;
  std::vector<double> t;
  EXPECT_EQ(it.FillAuxValues(nullptr, nullptr, v, t, 1), 0);
}

TEST_F(AuxIterator, BlocksRowsAndLookups)
{
  AddAuxIndex();
  CDataAuxIterateHelper it;
  ASSERT_EQ(it.Create(&m_aux, &m_cache), 1);
  EXPECT_EQ(it.RowCount(), 25001u);
  EXPECT_EQ(it.BlockRows(), 10000u);
  EXPECT_EQ(it.MapSize(), 10000u);
  std::vector<double> v;
  std::vector<double> t;
  int count = 0;
  uint64_t time = 0;
  ASSERT_TRUE(it.GetAuxValuesAt(&time, 5, v, t, &count));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(time, 50u);  // a carried row takes the clock of its time entry
  // The lost number has no row; the lookup falls back to the number before it.
  EXPECT_FALSE(it.GetAuxValuesAt(&time, 100, v, t, &count));
  ASSERT_TRUE(it.GetAuxRow(&time, 100, v, t, &count));
  EXPECT_EQ(time, 990u);
  EXPECT_FALSE(it.GetAuxRow(&time, 20000, v, t, &count));

  // Within the loaded block the map stays.
  EXPECT_EQ(it.MoveTo(9000), 1);
  EXPECT_EQ(it.MapSize(), 10000u);
  // The third block holds the last 5,001 entries less none lost: 5,001 rows.
  EXPECT_EQ(it.MoveTo(24999), 1);
  EXPECT_EQ(it.CurrentBlock(), 2u);
  EXPECT_EQ(it.RowInBlock(), 4999u);
  EXPECT_EQ(it.BlockRows(), 5001u);
  EXPECT_EQ(it.MapSize(), 5001u);
  ASSERT_TRUE(it.GetLastAuxValues(&time, v, t, &count));
  EXPECT_EQ(time, 250010u);
  EXPECT_EQ(it.MoveTo(25001), 0);

  uint64_t clock = 0;
  uint32_t seq = 0;
  EXPECT_EQ(it.FillAuxValues(&clock, &seq, v, t, 4), 1);
  EXPECT_EQ(v.size(), 1u);
  EXPECT_EQ(seq, 25000u);
  EXPECT_EQ(it.FillAuxValues(&clock, &seq, v, t, 1), 1);
  EXPECT_EQ(seq, 25001u);
  EXPECT_EQ(it.FillAuxValues(&clock, &seq, v, t, 1), 0);

  // Walking from the start crosses into the next block.
  ASSERT_EQ(it.MoveTo(9999), 1);
  ASSERT_EQ(it.FillAuxValues(&clock, &seq, v, t, 1), 1);
  ASSERT_EQ(it.FillAuxValues(&clock, &seq, v, t, 1), 1);
  EXPECT_EQ(it.CurrentBlock(), 1u);
  EXPECT_EQ(seq, 10001u);  // block 1 starts at time entry 10,000
}

TEST_F(AuxIterator, StepLoadNeedsTheStepsAuxiliaryRange)
{
  AddAuxIndex();
  CDataAuxIterateHelper it;
  ASSERT_EQ(it.Create(&m_aux, &m_cache), 1);
  StepStatRecord step = m_stats->Steps()[0];
  EXPECT_EQ(it.LoadStepAuxValues(step, 3), 0);
  EXPECT_EQ(it.MapSize(), 0u);
}

}  // namespace
