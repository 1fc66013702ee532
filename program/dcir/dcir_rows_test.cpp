#include "program/dcir/dcir_rows.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "program/dcir/dcir_test_fixture.h"
#include "program/dcir/pulse_detection.h"

namespace {

using dcirtest::AllCycles;

using dcir::DcrRecordKind;
using dcir::SelectionList;
using Tail = std::vector<int32_t>;

TEST(DcirResistance, FromTwoRecords)
{
  const struct {
    double v1, i1, v2, i2, mOhm;
  } cases[] = {
      {3.700, 0, 3.650, -1000, 50.0},
      {3.650, -1000, 3.700, 0, 50.0},
      {3.700, 0, 3.760, 5000, 12.0},
      {3.700, 5, 3.600, 5, dcir::kNoResistance},
      {3.700, 0, 3.700, 1000, 0.0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(dcir::PairResistance(c.v1, c.i1, c.v2, c.i2), c.mOhm, 1e-9) << c.v2 << c.i2;
}

TEST(DcirStepTails, ByRecordNumber)
{
  const struct {
    int64_t n;
    uint32_t count;
    Tail tail;
  } cases[] = {
      {1, 15, {0}}, {15, 15, {1}}, {5, 15, {0, 3}}, {2, 15, {0, 0}},
      {0, 15, {0}},  // N 0: the first
      {99, 15, {1}},  // past the end: the last
      {1, 1, {0}},  {2, 2, {1}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dcir::TailOfNumber(c.n, c.count), c.tail) << c.n << "/" << c.count;
}

class DcirRows : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(file.opened); }
  dcirtest::OpenedPulseFile file;
};

TEST_F(DcirRows, StepTailsByChoice)
{
  auto reader = file.Reader();
  const StepStatRecord& step = file.Index().Steps().at(0);
  ASSERT_EQ(step.RecordCount(), 15u);
  const struct {
    DcrRecordKind kind;
    int32_t n;
    Tail tail;
  } cases[] = {
      {DcrRecordKind::First, 0, {0}},      {DcrRecordKind::Last, 0, {1}},
      {DcrRecordKind::Nth, 3, {0, 1}},     {DcrRecordKind::AtMs, 200, {0, 1}},  // 3rd record
      {DcrRecordKind::AtMs, 0, {0}},       {DcrRecordKind::AtMs, 99999, {1}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dcir::StepTail(reader, step, {c.kind, c.n}), c.tail) << int(c.kind) << c.n;
  StepStatRecord gone = step;
  gone.startPos = 900;
  EXPECT_FALSE(dcir::StepTail(reader, gone, {DcrRecordKind::AtMs, 200}));
}

TEST_F(DcirRows, RowsOfSelectedRecords)
{
  auto reader = file.Reader();
  // Cycle, step, unknown and unreadable entries make no row; three records make a pair and a
  // lone row.
  const SelectionList selection{{0}, {0, 0}, {0, 0, 0}, {0, 0, 0, 2}, {3, 0, 0}, {0, 0, 1}};
  const std::vector<dcir::DcirRow> rows =
      dcir::RowsFromSelection(reader, AllCycles(file), selection);
  ASSERT_EQ(rows.size(), 3u);
  const struct {
    int32_t position;
    double volts, current;
    bool second;
    double mOhm;
  } expected[] = {{0, 3.700, 0, false, 0}, {3, 3.650, -5000, true, 10.0},
                  {14, 3.700, 0, false, 0}};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].position, expected[i].position);
    EXPECT_EQ(rows[i].recordId, expected[i].position + 1);
    EXPECT_EQ(rows[i].testTimeUs, int64_t{expected[i].position} * 100000);
    EXPECT_NEAR(rows[i].voltage, expected[i].volts, 1e-6);
    EXPECT_EQ(rows[i].current, expected[i].current);
    EXPECT_EQ(rows[i].isSecond, expected[i].second);
    EXPECT_NEAR(rows[i].resistance, expected[i].mOhm, 1e-3);
    EXPECT_EQ(rows[i].stepType, 16);
  }
  EXPECT_EQ(rows[1].selection, (NS_ZEQ_LIST::FoldPath{0, 0, 0, 2}));
}

// A step DCIR over a test of millions of steps keeps millions of rows: a row holds its values and
// its grid path in place, with no memory of its own, and gives back the path it was made from.
TEST(DcirRowShape, HoldsItsGridPathInPlace)
{
  EXPECT_TRUE(std::is_trivially_copyable_v<dcir::DcirRow>);
  using NS_ZEQ_LIST::FoldPath;
  for (const FoldPath& path : {FoldPath{0, 1, 0}, FoldPath{2, 0, 0, 7}, FoldPath{}})
    EXPECT_EQ(dcir::RowPath(path).Path(), path);
  EXPECT_FALSE(dcir::RowPath(FoldPath{0, 0, 0}) == (FoldPath{0, 0, 0, 0}));
  EXPECT_FALSE(dcir::RowPath(FoldPath{0, 0, 1}) == (FoldPath{0, 0, 0}));
}

TEST_F(DcirRows, PulseRowsAndDeletingThem)
{
  auto reader = file.Reader();
  dcir::PulseChoices choices;
  choices.threshold = dcir::PulseThreshold(file.info->GetMaxCurrentRange(), true, 0.002);
  choices.second = {DcrRecordKind::Last, 0};
  const StepStatRecord& s = file.Index().Steps().at(0);
  std::vector<dcir::DcrPulseStep> steps(1);
  steps[0].FirstRecord = static_cast<int32_t>(s.startPos);
  steps[0].LastRecord = static_cast<int32_t>(s.endPos);
  dcir::ApplyRecordKinds(reader, steps, choices);
  dcir::PulseRows made = dcir::RowsFromPulses(steps, AllCycles(file));
  ASSERT_EQ(made.rows.size(), 6u);
  const SelectionList marks{{0, 0, 0, 1}, {0, 0, 0, 5}, {0, 0, 0, 4},
                            {0, 0, 0, 8}, {0, 0, 0, 7}, {0, 0, 0, 11}};
  EXPECT_EQ(made.selection, marks);
  const double mOhm[] = {10.0, 12.0, 12.0};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_FALSE(made.rows[2 * k].isSecond);
    EXPECT_TRUE(made.rows[2 * k + 1].isSecond);
    EXPECT_NEAR(made.rows[2 * k + 1].resistance, mOhm[k], 1e-3) << k;
    EXPECT_EQ(made.rows[2 * k].selection, marks[2 * k]);
  }
  // The grid keeps its list sorted: deleting pair 1 removes exactly its two entries.
  SelectionList grid = marks;
  std::sort(grid.begin(), grid.end());
  dcir::DeleteRows(made.rows, grid, dcir::RowsOfItems({3, 2}, made.rows.size()));
  EXPECT_EQ(made.rows.size(), 4u);
  EXPECT_EQ(grid, (SelectionList{{0, 0, 0, 1}, {0, 0, 0, 5}, {0, 0, 0, 7}, {0, 0, 0, 11}}));

  // A pair with an unread side is skipped; a step outside the displayed steps gives nothing.
  steps[0].Results[0].Read2 = false;
  EXPECT_EQ(dcir::RowsFromPulses(steps, AllCycles(file)).rows.size(), 4u);
  steps[0].StepIndex = 3;
  EXPECT_TRUE(dcir::RowsFromPulses(steps, AllCycles(file)).rows.empty());
}

TEST(DcirRowItems, PairsOfChosenItems)
{
  EXPECT_EQ(dcir::RowsOfItems({4, 1, 0, -1}, 5), (std::vector<size_t>{4, 0, 1}));
  EXPECT_EQ(dcir::RowsOfItems({}, 5), std::vector<size_t>{});
}

TEST(DcirStepPairs, ByStepTypes)
{
  dcirtest::OpenedPulseFile file(testsupport::PulseAfterRest(4));
  ASSERT_TRUE(file.opened);
  ASSERT_EQ(file.Index().Steps().size(), 2u);
  auto reader = file.Reader();
  dcir::StepPairChoices choices;
  choices.first = {DcrRecordKind::Last, 0};
  choices.second = {DcrRecordKind::Nth, 4};
  const dcir::GridCycles grid = AllCycles(file);
  EXPECT_EQ(dcir::StepPairSelection(reader, grid, choices),
            (SelectionList{{0, 0, 1}, {0, 1, 0, 2}}));
  choices.mode = dcir::StepPairingMode::StepTypePairs;
  choices.typePairs = {{4, 16}};
  EXPECT_EQ(dcir::StepPairSelection(reader, grid, choices)->size(), 2u);
  choices.typePairs = {{1, 1}};
  EXPECT_EQ(dcir::StepPairSelection(reader, grid, choices), SelectionList{});
  // The pair's rows read back the records the steps' choices name.
  choices.mode = dcir::StepPairingMode::AllAdjacentSteps;
  const auto rows = dcir::RowsFromSelection(reader, grid, *dcir::StepPairSelection(reader, grid, choices));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].position, 3);
  EXPECT_EQ(rows[1].position, 7);
  // A single displayed step gives nothing to pair.
  dcirtest::OpenedPulseFile single;
  auto singleReader = single.Reader();
  EXPECT_FALSE(dcir::StepPairSelection(singleReader, AllCycles(single), choices));
}

}  // namespace

namespace {

// The reader a worker makes reads, by its own window over the file's records, what the cache's
// cursor reads: every record of the rest and the pulse step, one past the last and none before
// the first, sought and walked; the pulse step's fourth record (position 7) is 3.650 V at
// -5,000 mA.
TEST(DcirRecordReader, OwnReaderReadsWhatTheCacheCursorReads)
{
  dcirtest::OpenedPulseFile file(testsupport::PulseAfterRest(4));
  ASSERT_TRUE(file.opened);
  auto cursor = file.Reader();
  auto own = dcir::DcirRecordReader::OwnOf(&file.cache, file.stats->GetValueScale());
  const auto same = [&](const char* what, int64_t at) {
    const auto a = cursor.Read();
    const auto b = own.Read();
    ASSERT_EQ(a.has_value(), b.has_value()) << what << at;
    if (!a)
      return;
    EXPECT_EQ(a->index, b->index) << what << at;
    EXPECT_EQ(a->word, b->word) << what << at;
    EXPECT_EQ(a->voltage, b->voltage) << what << at;
    EXPECT_EQ(a->current, b->current) << what << at;
    EXPECT_EQ(a->timeUs, b->timeUs) << what << at;
  };
  const auto records = static_cast<int64_t>(file.cache.GetRecordFile()->RecordCount());
  ASSERT_GT(records, 4);
  EXPECT_FALSE(own.Seek(-1));
  for (int64_t at = 0; at <= records; ++at) {
    ASSERT_EQ(cursor.Seek(at), own.Seek(at)) << at;
    same("seek ", at);
    if (at < records) {
      ASSERT_EQ(cursor.MoveNext(), own.MoveNext()) << at;
      same("next ", at);
    }
  }
  ASSERT_TRUE(own.Seek(7));
  EXPECT_EQ(own.Read()->voltage, 3.650f);
  EXPECT_EQ(own.Read()->current, -5000.0);
}

}  // namespace
