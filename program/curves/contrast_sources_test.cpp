/*
 * Tests the cycle and step sources of the comparison curves and the thinning they share, from the
 * bare sink up to whole files. The data are hand-written Y values, in-memory tests attached to a
 * source after its construction, or generated files opened with a cache and statistics. Build runs
 * a source and returns its points, which are compared with record counts and positions. Since time
 * runs in hours and the generated records lie one second apart, X times 3600 gives a record's
 * position.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "program/curves/contrast_cycle_data_source.h"
#include "program/curves/contrast_data_mgr.h"
#include "program/curves/contrast_series.h"
#include "program/curves/contrast_step_data_source.h"
#include "program/curves/curve_source_test_fixture.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "tests/support/grid_fixture_writer.h"
#include "tests/support/procedural_test_file.h"
#include "tests/support/temp_dir.h"

namespace {

namespace cc = curve_columns;
using Point = NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint;
using contrast::MinMaxThinning;

constexpr double kSecondsPerHour = 3600.0;
constexpr int32_t kNoAux = CDataSource::kNoAuxChannel;
constexpr int kAbsolute = 1;
constexpr int kRelative = 0;
// Auxiliary voltage ids of the grid fixtures: channel 1 (first file only), channel 3 (second file
// only).
constexpr uint32_t kAuxVoltage1 = 0x01700048;
constexpr uint32_t kAuxVoltage3 = 0x01700048 + 3 * 2;

// The vector starts with a stray point, so a source that appends instead of replacing shows one
// point too many, also in the tests that expect an empty series. The range 0 to 0 would cut away
// nearly everything if a source clipped its series to it.
std::vector<Point> Build(CDataSource& source)
{
  std::vector<Point> out{{1.0, 1.0f}};  // replaced
  source.GetPoints(out, 0.0, 0.0, 1);
  return out;
}

// An opened test-data file with its statistics.
struct ContrastFile {
  // Must stay ahead of the statistics, which read through it: reverse destruction then frees them
  // first.
  CDataCache cache;
  std::unique_ptr<CDataStatistics> stats;

  bool Open(const std::string& path)
  {
    if (!cache.Open(std::wstring(path.begin(), path.end())))
      return false;
    // Made only once the cache is open; after a failed open the pointer stays null, so callers
    // assert the result before they use it.
    stats = std::make_unique<CDataStatistics>(&cache);
    return stats->Create() == 1;
  }
};

// --- The thinning itself -----------------------------------------------------------------------

TEST(ContrastThinning, BucketsKeepTheirExtremesInReadingOrder)
{
  // One step of records with these Y values (X = position); the expected positions kept.
  const struct {
    const char* what;
    std::vector<float> ys;
    uint64_t bucket;
    std::vector<int> kept;
  } cases[] = {
      {"not thinned", {1, 2, 3, 4}, 0, {0, 1, 2, 3}},
      {"largest on a bucket's last record", {0, 1, 2, 3, 1, 1, 1, 9}, 3, {0, 1, 3, 4, 7}},
      {"narrow peak", {0, 5, 5, 50, 5, 5, 5, 0}, 3, {0, 1, 3, 4, 7}},
      {"one record is largest and smallest", {0, 7, 7, 7, 7, 7, 7, 0}, 3, {0, 1, 4, 7}},
      {"all negative", {-1, -5, -2, -9, -3, -4, -1}, 5, {0, 2, 3, 6}},
      {"partial bucket at the end", {0, 4, 3, 2, 8, 1}, 3, {0, 1, 3, 4, 5}},
      {"one record", {5}, 3, {0}},
  };
  for (const auto& c : cases) {
    // Narrow peak, traced with buckets of three: position 0 is the first record; positions 1 to 3
    // hold 5, 5, 50 and give 1 (lowest) and 3 (highest); positions 4 to 6 are all 5 and give 4
    // once; position 7 is the last. In the all-negative case positions 1 to 5 give -2 at 2 and -9
    // at 3, which fails if the largest value starts from 0 instead of from the bucket's first
    // record.
    std::vector<Point> out;
    MinMaxThinning sink(out, c.bucket);
    sink.BeginStep();
    // The flag follows the rule of ReadStepRecords: a lone record counts as the first, not as the
    // last.
    for (size_t i = 0; i < c.ys.size(); ++i)
      sink.Add({static_cast<double>(i), c.ys[i]}, i + 1 == c.ys.size() && i != 0);
    sink.EndStep();
    std::vector<int> kept;
    for (const Point& p : out)
      kept.push_back(static_cast<int>(p.x));
    EXPECT_EQ(kept, c.kept) << c.what;
  }
}

TEST(ContrastThinning, DecisionAndBucketSizeFromTheRecordCount)
{
  // The limit is twice the budget and is itself not thinned: 200,000 records give 0, while 200,001
  // give 200001 / 100000 = 2. Under the reduced budget 150,000 records exceed 16,384 and give
  // 150000 / 8192 = 18, rounded down.
  const struct {
    uint64_t records;
    bool reduced;
    uint64_t bucket;
  } cases[] = {
      {150000, false, 0}, {150000, true, 18}, {250000, false, 2},
      {200000, false, 0}, {200001, false, 2}, {0, true, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(contrast::BucketSize(c.records, contrast::Budget(c.reduced)), c.bucket)
        << c.records << (c.reduced ? " reduced" : "");
}

// --- Long single-cycle files -------------------------------------------------------------------

// One cycle of one step of `records` records, voltage rising through the step, one second a
// record; read by a cycle source and a step source alike.
TEST(ContrastLongCycle, ThinnedByTheBudgetOfTheLoad)
{
  const struct {
    uint64_t records;
    bool reduced;
    uint64_t bucket;  // 0: every record
  } cases[] = {{150000, false, 0}, {150000, true, 18}, {250000, false, 2}, {200000, false, 0}};
  for (const auto& c : cases) {
    testsupport::ProceduralFile file("contrast_" + std::to_string(c.records), {c.records, 1, true});
    ASSERT_TRUE(file.Written());
    ContrastFile f;
    ASSERT_TRUE(f.Open(file.Path()));
    // With a single cycle of a single step, cycle 0 and step 0 cover the same records, so one
    // expectation serves both sources.
    ASSERT_EQ(f.stats->Cycles().size(), 1u);
    CContrastCycleDataSource cycle(kCurveTestTime, kCurveVoltage, &f.cache, f.stats.get(), {}, 0,
                                   kRelative, kNoAux);
    // Owns the step source. It is declared after the file, as is the cycle source, so both sources
    // are gone before the cache and statistics they point to.
    CContrastDataMgr manager;
    CDataSource* step = manager.AddStepDataSource(kCurveTestTime, kCurveVoltage, &f.cache,
                                                  f.stats.get(), 0, kRelative, kNoAux);
    for (CDataSource* source : {static_cast<CDataSource*>(&cycle), step}) {
      // Has to come before Build, because the budget is chosen while the series is built.
      source->SetWindowLoad(c.reduced);
      const std::vector<Point> points = Build(*source);
      const std::string what = std::to_string(c.records) +
                               (c.reduced ? " reduced, kind " : ", kind ") +
                               std::to_string(source->GetKind());
      if (c.bucket == 0) {
        ASSERT_EQ(points.size(), c.records) << what;
        // The unary plus makes a temporary copy of the field, so the assertion macro, which takes
        // its arguments by reference, does not bind to the field itself.
        EXPECT_NEAR(+points.back().x * kSecondsPerHour, static_cast<double>(c.records - 1), 1e-6)
            << what;
        continue;
      }
      // First record, then per bucket its first (smallest) and last (largest) record, then the
      // step's last record.
      const uint64_t middle = c.records - 2;
      // Rounded up to count a partial bucket. For 150,000 records the 149,998 middle ones fill
      // 8,333 buckets of 18 with 4 left over, so 8,334 buckets and 2 + 16,668 = 16,670 points.
      const uint64_t buckets = (middle + c.bucket - 1) / c.bucket;
      // Two points per bucket holds only while the voltage rises within it and no bucket has just
      // one record. The leftovers here are 4 records for the bucket of 18 and none for the bucket
      // of 2.
      ASSERT_EQ(points.size(), 2 + 2 * buckets) << what;
      // Point 1 is record 1, the lowest of the first bucket, and point 2 is the bucket's last
      // record: record 18 at 18 s when buckets hold 18.
      EXPECT_NEAR(+points[1].x * kSecondsPerHour, 1.0, 1e-6) << what;
      EXPECT_NEAR(+points[2].x * kSecondsPerHour, static_cast<double>(c.bucket), 1e-6) << what;
      EXPECT_NEAR(+points.back().x * kSecondsPerHour, static_cast<double>(c.records - 1), 1e-6)
          << what;
    }
  }
}

// --- The grid fixture --------------------------------------------------------------------------

class ContrastOnGridFile : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The writer also fills in the facts, so the expected counts come from what was written and
    // not from the index under test.
    ASSERT_TRUE(testsupport::WriteGridFixture(m_path, &m_facts));
    ASSERT_TRUE(m_file.Open(m_path));
  }
  CDataStatistics* Stats() { return m_file.stats.get(); }
  const StepStatRecord& FirstStepOfCycle(uint32_t c)
  {
    // A cycle stores its first step as an index into the step list, not as a step number.
    return Stats()->Steps()[Stats()->Cycles()[c].firstStep];
  }
  std::vector<Point> Cycle(uint32_t x, uint32_t y, uint32_t cycle, int absolute = kRelative,
                           int32_t aux = kNoAux, const std::vector<uint32_t>& steps = {})
  {
    // The source lives only for this call; the points are returned by value and outlast it.
    CContrastCycleDataSource source(x, y, &m_file.cache, Stats(), steps, cycle, absolute, aux);
    return Build(source);
  }
  std::vector<Point> Step(uint32_t x, uint32_t y, uint32_t step, int absolute = kRelative,
                          int32_t aux = kNoAux)
  {
    // Unlike the cycle sources above, a step source stays in the manager until the fixture is
    // destroyed.
    return Build(*m_manager.AddStepDataSource(x, y, &m_file.cache, Stats(), step, absolute, aux));
  }

  testsupport::TempDir m_dir{"contrast_sources"};
  // Built from the directory's path, so it must be declared after the directory.
  std::string m_path = m_dir.Path() + "grid.qdr";
  testsupport::GridFixtureFacts m_facts;
  ContrastFile m_file;
  CContrastDataMgr m_manager;
};

TEST_F(ContrastOnGridFile, CycleSeriesReadsEveryRecordOfItsCycle)
{
  const CycleStatRecord& cycle = Stats()->Cycles()[1];
  const std::vector<Point> points = Cycle(kCurveTestTime, kCurveVoltage, 1, kAbsolute);
  // Summed from the writer's facts over the steps of cycle 1. The test expects one point per
  // record, so it holds only while the cycle is too short to be thinned.
  uint64_t records = 0;
  for (uint32_t n : m_facts.stepRecords[1])
    records += n;
  ASSERT_EQ(points.size(), records);
  // Absolute time: the test time in hours (one second a record from 0).
  const uint64_t first = Stats()->Steps()[cycle.firstStep].startPos;
  EXPECT_NEAR(+points.front().x * kSecondsPerHour, static_cast<double>(first), 1e-6);
  EXPECT_NEAR(+points.back().x * kSecondsPerHour,
              static_cast<double>(Stats()->Steps()[cycle.lastStep].endPos), 1e-6);
  // The bounds are those of the series.
  CContrastCycleDataSource source(kCurveTestTime, kCurveVoltage, &m_file.cache, Stats(), {}, 1,
                                  kAbsolute, kNoAux);
  // The points are not needed here, but the bounds describe the series only after it has been
  // built.
  Build(source);
  EXPECT_DOUBLE_EQ(source.GetBounds().xMin, +points.front().x);
  EXPECT_DOUBLE_EQ(source.GetBounds().xMax, +points.back().x);
}

TEST_F(ContrastOnGridFile, RelativeTimeStartsAtTheCycleOrStep)
{
  for (uint32_t c = 0; c < m_facts.cycles; ++c) {
    const StepStatRecord& first = FirstStepOfCycle(c);
    const std::vector<Point> relative = Cycle(kCurveTestTime, kCurveVoltage, c, kRelative);
    const std::vector<Point> absolute = Cycle(kCurveTestTime, kCurveVoltage, c, kAbsolute);
    ASSERT_FALSE(relative.empty());
    EXPECT_NEAR(+relative.front().x, 0.0, 1e-9) << c;
    // 3600e6 turns hours into microseconds, the unit of startTime; the tolerance is one
    // microsecond.
    EXPECT_NEAR(+absolute.front().x * 3600e6, static_cast<double>(first.startTime), 1.0) << c;
  }
  // The fourth step of the third cycle begins neither the test nor its cycle, so a first X of 0
  // can only come from measuring from the step's own start.
  const uint32_t step = Stats()->Cycles()[2].firstStep + 3;
  const std::vector<Point> relative = Step(kCurveTestTime, kCurveVoltage, step, kRelative);
  const std::vector<Point> absolute = Step(kCurveTestTime, kCurveVoltage, step, kAbsolute);
  ASSERT_EQ(relative.size(), Stats()->Steps()[step].RecordCount());
  EXPECT_NEAR(+relative.front().x, 0.0, 1e-9);
  EXPECT_NEAR(+absolute.front().x * kSecondsPerHour,
              static_cast<double>(Stats()->Steps()[step].startPos), 1e-6);
}

TEST_F(ContrastOnGridFile, FlowTimeAxisEqualsTheTestTimeAxis)
{
  for (int absolute : {kRelative, kAbsolute}) {
    // One run takes X by its curve type and the other by its column id. Both select the time mode,
    // so the points must be equal bit for bit and no tolerance is used.
    const std::vector<Point> byType = Cycle(kCurveTestTime, kCurveCurrent, 0, absolute);
    const std::vector<Point> byId = Cycle(cc::kFlowTime, kCurveCurrent, 0, absolute);
    ASSERT_EQ(byType.size(), byId.size());
    for (size_t i = 0; i < byType.size(); ++i) {
      EXPECT_EQ(+byType[i].x, +byId[i].x) << i;
      EXPECT_EQ(+byType[i].y, +byId[i].y) << i;
    }
    EXPECT_EQ(Step(cc::kFlowTime, kCurveCurrent, 1, absolute).size(),
              Step(kCurveTestTime, kCurveCurrent, 1, absolute).size());
  }
}

TEST_F(ContrastOnGridFile, ColumnModeTakesTheXKeysValues)
{
  const std::vector<Point> points = Cycle(kCurveVoltage, kCurveCurrent, 0);
  ASSERT_FALSE(points.empty());
  // If X were still the relative time, the first point would lie at 0 and miss the lower bound of
  // 3.0.
  for (const Point& p : points) {
    EXPECT_GE(+p.x, 3.0);
    EXPECT_LE(+p.x, 4.2 + 1e-6);
  }
}

TEST_F(ContrastOnGridFile, StepListLeavesOutRecordsByStepId)
{
  // The first cycle's steps are numbered 1 to 6 and sit at indices 0 to 5: leaving out 4 drops
  // the records whose step id is 4 (the CC discharge, index 3) from the points, and step index 4
  // (the pulse step, one record) from the count.
  const std::vector<Point> all = Cycle(kCurveTestTime, kCurveVoltage, 0, kAbsolute);
  // Absolute time is used so that a point's X in seconds can be compared with the record positions
  // of the dropped step.
  const std::vector<Point> without =
      Cycle(kCurveTestTime, kCurveVoltage, 0, kAbsolute, kNoAux, {4});
  // The writer's counts go by index, so the step with id 4 is entry 3 of the first cycle.
  const uint32_t dropped = m_facts.stepRecords[0][3];
  EXPECT_EQ(without.size(), all.size() - dropped);
  const uint32_t leftOutIndex = Stats()->Cycles()[0].firstStep + 3;
  const StepStatRecord& step = Stats()->Steps()[leftOutIndex];
  for (const Point& p : without) {
    // Records are one second apart, so a margin of half a second takes in the dropped step's own
    // records and leaves its neighbours out. For a step at positions 10 to 19 the points at 9 and
    // 20 are accepted, whatever small rounding the change from hours brings.
    const double seconds = p.x * kSecondsPerHour;
    EXPECT_FALSE(seconds > step.startPos - 0.5 && seconds < step.endPos + 0.5) << seconds;
  }
}

TEST_F(ContrastOnGridFile, KeysThatMatchNothingGiveEmptySeries)
{
  const uint32_t step = 1;
  const size_t channels = static_cast<size_t>(Stats()->GetAuxChannelCount());
  // Makes channel 0 a real channel, so the column-mode cases that pass it come out empty because
  // of the mode and not for want of a channel. The count itself is then the first index past the
  // end.
  ASSERT_GT(channels, 0u);
  const struct {
    const char* what;
    std::vector<Point> points;
  } cases[] = {
      {"cycle: DCIR", Cycle(kCurveTestTime, kCurveDcir, 0)},
      {"cycle: absent id", Cycle(kCurveTestTime, 0x01700099, 0)},
      {"cycle: absent id, column mode", Cycle(kCurveVoltage, 0x01700099, 0)},
      {"cycle: aux voltage, no channel", Cycle(kCurveTestTime, kCurveAuxVoltage, 0, 0, -1)},
      {"cycle: aux voltage, channel past the count",
       Cycle(kCurveTestTime, kCurveAuxVoltage, 0, 0, static_cast<int32_t>(channels))},
      {"cycle: aux temperature, no channel", Cycle(kCurveTestTime, kCurveAuxTemperature, 0, 0, -1)},
      {"cycle: past the last cycle", Cycle(kCurveTestTime, kCurveVoltage, m_facts.cycles)},
      {"step: DCIR", Step(kCurveTestTime, kCurveDcir, step)},
      {"step: cycle-number X", Step(cc::kCycleNumber, kCurveVoltage, step)},
      {"step: voltage spread, time mode", Step(kCurveTestTime, kCurveAuxVoltageSpread, step)},
      {"step: temperature spread, time mode",
       Step(cc::kFlowTime, kCurveAuxTemperatureSpread, step)},
      {"step: aux voltage, column mode", Step(kCurveVoltage, kCurveAuxVoltage, step, 0, 0)},
      {"step: aux temperature, column mode", Step(kCurveCurrent, kCurveAuxTemperature, step, 0, 0)},
      {"step: aux voltage, no channel", Step(kCurveTestTime, kCurveAuxVoltage, step, 0, -1)},
      {"step: aux voltage, channel past the count",
       Step(kCurveTestTime, kCurveAuxVoltage, step, 0, static_cast<int32_t>(channels))},
      {"step: past the last step", Step(kCurveTestTime, kCurveVoltage, 100000)},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(c.points.empty()) << c.what << ": " << c.points.size();
}

TEST_F(ContrastOnGridFile, PerCycleSeriesCoversEveryCycle)
{
  // Made for different cycles, the source must give the same series, since the per-cycle route
  // does not use the cycle it was made for.
  for (uint32_t made : {0u, 2u}) {
    const std::vector<Point> numbers = Cycle(cc::kCycleNumber, cc::kCycleNumber, made);
    ASSERT_EQ(numbers.size(), m_facts.cycles);
    for (size_t i = 0; i < numbers.size(); ++i) {
      EXPECT_EQ(+numbers[i].x, static_cast<double>(i + 1));
      // X counts cycles from 1 but the value of the cycle-number column counts from 0, so the
      // first point is (1, 0).
      EXPECT_EQ(+numbers[i].y, static_cast<float>(i));
    }
  }
  // Charge capacity per cycle in mAh, the same as the cycle record's.
  const std::vector<Point> charge = Cycle(cc::kCycleNumber, 0x0D400007, 1);
  ASSERT_EQ(charge.size(), m_facts.cycles);
  // The stored capacity is divided by 3600, the seconds in an hour, and by the file's value scale.
  // The expected value is narrowed to float because a point's Y is a float.
  for (size_t i = 0; i < charge.size(); ++i)
    EXPECT_FLOAT_EQ(+charge[i].y, static_cast<float>(Stats()->Cycles()[i].chargeCapacity / 3600.0 /
                                                     Stats()->GetValueScale()));
  // The specific discharge capacity: the absolute capacity in mAh, no head scale applied.
  const std::vector<Point> specific = Cycle(cc::kCycleNumber, 0x0D40001E, 0);
  ASSERT_EQ(specific.size(), m_facts.cycles);
  // The absolute value is taken, so the sign of the stored discharge capacity does not reach the
  // curve.
  for (size_t i = 0; i < specific.size(); ++i)
    EXPECT_FLOAT_EQ(+specific[i].y,
                    static_cast<float>(std::fabs(Stats()->Cycles()[i].dischargeCapacity) / 3600.0 /
                                       Stats()->GetValueScale()));
  // A key the table does not know gives 0 for every cycle.
  for (const Point& p : Cycle(cc::kCycleNumber, 0x0D400011, 0))
    EXPECT_EQ(+p.y, 0.0f);
}

TEST(ContrastPerCycle, FortyCyclesWhicheverCycleTheSourceIsFor)
{
  std::vector<std::vector<curvetest::Step>> cycles;
  // Forty cycles of one step with two records each. A per-record series of one cycle would have 2
  // points, so 40 can only come from the per-cycle route.
  for (int c = 0; c < 40; ++c)
    cycles.push_back({curvetest::StepOf(1, c * 10.0, {3.0f, 3.1f})});
  const curvetest::MemoryTest test(cycles);
  ASSERT_TRUE(test.Ok());
  for (uint32_t made : {0u, 17u, 39u}) {
    // Made without statistics, so the last cycle is computed as 0 - 1, the largest 32-bit number.
    // Attach supplies the index afterwards, and the walk ends at its 40 cycles because it also
    // checks the list's size.
    CContrastCycleDataSource source(cc::kCycleNumber, cc::kCycleNumber, nullptr, nullptr, {}, made,
                                    kRelative, kNoAux);
    test.Attach(source);
    const std::vector<Point> points = Build(source);
    ASSERT_EQ(points.size(), 40u) << made;
    for (size_t i = 0; i < points.size(); ++i) {
      EXPECT_EQ(+points[i].x, static_cast<double>(i + 1)) << made;
      EXPECT_EQ(+points[i].y, static_cast<float>(i)) << made;
    }
  }
  // A test without cycles gives no points.
  CContrastCycleDataSource empty(cc::kCycleNumber, cc::kCycleNumber, nullptr, nullptr, {}, 0,
                                 kRelative, kNoAux);
  EXPECT_TRUE(Build(empty).empty());
  // The temporary manager and the source it owns live until the end of the full expression, by
  // which time Build has returned its points.
  EXPECT_TRUE(Build(*CContrastDataMgr().AddStepDataSource(kCurveTestTime, kCurveVoltage, nullptr,
                                                          nullptr, 0, kRelative, kNoAux))
                  .empty());
}

TEST(ContrastSeries, ARecordWithoutAValueGivesNoPointAndHidesNoExtreme)
{
  // A step of `records` records at 3.5 V, one second apart; record 1001 holds no value (not a
  // number) and record 1002 a peak of 4.2 V. Reduced, 20,000 records go in buckets of two, the
  // first of them opened by the record without a value.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The larger size exceeds 16,384 and is thinned with 20000 / 8192 = 2 records per bucket; the
  // smaller one gives a point for each record with a value. So both paths of the sink are covered.
  for (const size_t records : {size_t{20000}, size_t{2000}}) {
    std::vector<float> values(records, 3.5f);
    // Record 0 is the step's first point, so the buckets pair records 1 and 2, 3 and 4, up to 1001
    // and 1002. If the value at 1001 were let in, it would become both extremes of its bucket; 4.2
    // > NaN is false, so the peak at 1002 would be lost.
    values[1001] = nan;
    values[1002] = 4.2f;
    const curvetest::MemoryTest test({{curvetest::StepOf(1, 0, values)}});
    ASSERT_TRUE(test.Ok());
    CContrastCycleDataSource cycle(kCurveTestTime, kCurveVoltage, nullptr, nullptr, {}, 0,
                                   kAbsolute, kNoAux);
    CContrastDataMgr manager;
    CDataSource* step =
        manager.AddStepDataSource(kCurveTestTime, kCurveVoltage, nullptr, nullptr, 0, kAbsolute,
                                  kNoAux);
    for (CDataSource* source : {static_cast<CDataSource*>(&cycle), step}) {
      // Both sources were made without a cache or statistics, so they have nothing to read until
      // this call.
      test.Attach(*source);
      source->SetWindowLoad(true);
      const std::vector<Point> points = Build(*source);
      const std::string what = std::to_string(records) + ", kind " +
                               std::to_string(source->GetKind());
      ASSERT_FALSE(points.empty()) << what;
      EXPECT_TRUE(std::none_of(points.begin(), points.end(),
                               [](const Point& p) { return std::isnan(p.y); }))
          << what;
      const auto peak = std::find_if(points.begin(), points.end(),
                                     [](const Point& p) { return p.y == 4.2f; });
      ASSERT_NE(peak, points.end()) << what;
      // The time shows that the peak keeps its own record's X even though the record before it was
      // dropped.
      EXPECT_NEAR(+peak->x * kSecondsPerHour, 1002.0, 1e-6) << what;
      EXPECT_NEAR(+points.back().x * kSecondsPerHour, static_cast<double>(records - 1), 1e-6)
          << what;
    }
  }
}

// --- Two files of different layouts in one manager ------------------------------------------

TEST(ContrastLayouts, EachSourceReadsItsOwnFilesLayout)
{
  testsupport::TempDir dir("contrast_layouts");
  const std::string pathA = dir.Path() + "a.qdr";
  const std::string pathB = dir.Path() + "b.qdr";
  ASSERT_TRUE(testsupport::WriteGridFixture(pathA));
  ASSERT_TRUE(testsupport::WriteGridFixtureOtherAux(pathB));
  ContrastFile a, b;
  ASSERT_TRUE(a.Open(pathA));
  ASSERT_TRUE(b.Open(pathB));

  // Channel 1's voltage is in the first file only, channel 3's in the second only; both hold
  // 25 + the cycle index in every record.
  CContrastDataMgr manager;
  // The index comes from the first file but is used for both, so the two fixtures must have the
  // same steps.
  const uint32_t step = a.stats->Cycles()[1].firstStep;
  // No channel is chosen (-1): the Y key is the id of one channel's own column, so the file's
  // layout alone decides whether there is anything to read.
  CDataSource* aVoltage1 =
      manager.AddStepDataSource(kCurveTestTime, kAuxVoltage1, &a.cache, a.stats.get(), step, 0, -1);
  CDataSource* bVoltage1 =
      manager.AddStepDataSource(kCurveTestTime, kAuxVoltage1, &b.cache, b.stats.get(), step, 0, -1);
  CDataSource* aVoltage3 =
      manager.AddStepDataSource(kCurveTestTime, kAuxVoltage3, &a.cache, a.stats.get(), step, 0, -1);
  CDataSource* bVoltage3 =
      manager.AddStepDataSource(kCurveTestTime, kAuxVoltage3, &b.cache, b.stats.get(), step, 0, -1);
  ASSERT_EQ(manager.GetCount(), 4u);
  // Each file is paired with the channel it holds. The step belongs to the cycle with index 1, so
  // the value is 25 + 1 = 26, which a float holds exactly.
  for (CDataSource* present : {aVoltage1, bVoltage3}) {
    const std::vector<Point> points = Build(*present);
    ASSERT_EQ(points.size(), a.stats->Steps()[step].RecordCount());
    for (const Point& p : points)
      EXPECT_EQ(+p.y, 26.0f);
  }
  // These ids are missing from the respective file. If all sources of the window read through one
  // common layout, one of these series would hold values.
  EXPECT_TRUE(Build(*bVoltage1).empty());
  EXPECT_TRUE(Build(*aVoltage3).empty());

  // The same through cycle sources of both files.
  CContrastCycleDataSource cycleB(kCurveVoltage, kAuxVoltage3, &b.cache, b.stats.get(), {}, 2, 0,
                                  -1);
  for (const Point& p : Build(cycleB))
    EXPECT_EQ(+p.y, 27.0f);
}

TEST(ContrastManager, AddStepDataSourceAppendsTheSourceItReturns)
{
  // The sources get neither cache nor statistics, since only their order and the arguments they
  // keep are checked and no series is built.
  CContrastDataMgr manager;
  CContrastStepDataSource* first =
      manager.AddStepDataSource(kCurveTestTime, kCurveVoltage, nullptr, nullptr, 3, 0, 2);
  CContrastStepDataSource* second =
      manager.AddStepDataSource(kCurveVoltage, kCurveCurrent, nullptr, nullptr, 4, 1, -1);
  ASSERT_EQ(manager.GetCount(), 2u);
  // The manager must hold the very objects it returned, in the order of the calls.
  EXPECT_EQ(manager.GetAt(0), first);
  EXPECT_EQ(manager.GetAt(1), second);
  EXPECT_EQ(second->GetKind(), CDataSource::kStepContrastSource);
  EXPECT_EQ(first->GetStep(), 3u);
  // The argument is inverted on the way in: absoluteTime 0 means relative time, as for the first
  // source, and 1 means absolute time, as for the second.
  EXPECT_TRUE(first->IsRelativeTime());
  EXPECT_FALSE(second->IsRelativeTime());
  EXPECT_EQ(first->GetAuxIndex(), 2);
  EXPECT_EQ(second->GetXKey(), static_cast<uint32_t>(kCurveVoltage));
  EXPECT_EQ(second->GetYKey(), static_cast<uint32_t>(kCurveCurrent));
}

}  // namespace
