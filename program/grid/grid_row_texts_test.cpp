/*
 * Opens a generated data file, builds its statistics and checks the row texts read through the
 * data access and from two threads at once. The fixture builds cache, statistics and access in
 * that order, as each needs the ones before it. One test sends rows of three layers through the
 * reader that AttachRowReaders installs; the other leaves that reader out and gives each thread
 * its own over the source from RowSourceOf.
 */
#include "program/grid/grid_row_texts.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "tests/support/grid_fixture_writer.h"
#include "tests/support/temp_dir.h"

namespace {

class GridRowTexts : public ::testing::Test {
protected:
  void SetUp() override
  {
    const std::string path = m_dir.Path() + "grid.qdr";
    ASSERT_TRUE(testsupport::WriteGridFixture(path, &m_facts));
    ASSERT_TRUE(m_cache.Open(platform::Utf8ToWide(path)));
    m_stats = std::make_unique<CDataStatistics>(&m_cache);
    ASSERT_EQ(m_stats->Create(), 1);
    m_context.showMode = kShowAllLayers;
    m_context.timeType = 4;  // seconds
    m_access = std::make_unique<CGridDataAccess>(&m_cache, m_stats.get(), &m_context);
  }

  // Members are destroyed in reverse order: the access goes before the statistics and the cache it
  // points to, and the directory object goes last.
  testsupport::TempDir m_dir{"grid_rows"};
  testsupport::GridFixtureFacts m_facts;
  CDataCache m_cache;
  std::unique_ptr<CDataStatistics> m_stats;
  GridContext m_context;
  std::unique_ptr<CGridDataAccess> m_access;
};

// The view's request goes through the data access to the row readers; the rows of the first
// cycle's first step (100 records) are its first, a middle and its last record.
TEST_F(GridRowTexts, TheViewsRequestReadsThroughTheAccess)
{
  std::vector<FoldRowInfo> rows(1);
  EXPECT_EQ(m_access->GetRowTexts(0, rows), 0);  // no reader yet
  AttachRowReaders(*m_access, RowOptionsSource());
  std::vector<int> counts;
  ASSERT_EQ(m_access->GetLayerColumnCounts(counts), 1);
  const StepStatRecord& first = m_stats->Steps()[0];
  // With fewer than three records the step would have no middle part for the layer 3 row.
  ASSERT_GT(first.RecordCount(), 2u);
  // Two hand-made nodes replace the fold tree: the first and last record rows hang on the step's
  // node, the middle row on a node below it.
  FoldNode stepNode;
  stepNode.data = reinterpret_cast<std::uintptr_t>(&first);
  FoldNode fold;
  fold.parent = &stepNode;
  auto row = [&](int32_t layer, std::uintptr_t data, const FoldNode* parent) {
    FoldRowInfo info;
    info.layer = layer;
    info.data = data;
    info.parent = parent;
    info.texts.assign(counts[layer], L"");
    return info;
  };
  rows = {row(0, reinterpret_cast<std::uintptr_t>(&m_stats->Cycles()[0]), nullptr),
          row(2, 0, &stepNode), row(3, 9, &fold), row(2, 1, &stepNode)};
  EXPECT_EQ(m_access->GetRowTexts(0, rows), 1);
  EXPECT_EQ(rows[0].texts[0], L"1");
  EXPECT_EQ(rows[1].texts[0], std::to_wstring(first.startSeq));
  // The middle part starts after the step's first record, so its entry 9 is the record 10 places
  // after startSeq.
  EXPECT_EQ(rows[2].texts[0], std::to_wstring(m_stats->Steps()[0].startSeq + 10));
  EXPECT_EQ(rows[3].texts[0], std::to_wstring(first.endSeq));
  EXPECT_EQ(rows[1].texts[3], L"0.00");  // the layout's time type: seconds
}

// A report thread and the grid, each with a reader of its own over one source, read the texts
// the grid reads alone.
TEST_F(GridRowTexts, TwoThreadsOverOneAccessReadTheSingleThreadTexts)
{
  // Made once, before the threads start; each call of readAll then builds its own reader over it.
  const std::shared_ptr<const GridRowSource> source = RowSourceOf(*m_access);
  ASSERT_TRUE(source);
  auto readAll = [&](std::vector<CGridRowReader::Texts>& out) {
    CGridRowReader reader(source);
    const LayoutSettings layout{ViewLayout{}};
    const RowOptions options;
    // Repeating the reads gives the two threads more time to overlap. Each pass clears the output,
    // so the texts compared are those of the last pass.
    for (int pass = 0; pass < 10; ++pass) {
      out.clear();
      for (unsigned c = 0; c < m_stats->Cycles().size(); ++c) {
        out.emplace_back(RowColumnCount(0, source->table));
        reader.ReadCycleLayerData(c, out.back(), layout, options);
      }
      for (unsigned s = 0; s < m_stats->Steps().size(); ++s) {
        out.emplace_back(RowColumnCount(1, source->table));
        reader.ReadStepLayerData(s, out.back(), layout, options);
      }
      for (uint32_t p = 0; p < m_facts.readableRecords; ++p) {
        out.emplace_back(RowColumnCount(2, source->table));
        reader.ReadRecordLayerData(p, 0, out.back(), layout, options, nullptr);
      }
    }
  };
  std::vector<CGridRowReader::Texts> single, a, b;
  readAll(single);
  // Each thread fills a vector of its own, and both are joined before the vectors are compared, so
  // the outputs need no lock.
  std::thread ta([&] { readAll(a); });
  std::thread tb([&] { readAll(b); });
  ta.join();
  tb.join();
  EXPECT_EQ(a, single);
  EXPECT_EQ(b, single);
}

}  // namespace
