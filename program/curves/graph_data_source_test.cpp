#include "program/curves/graph_data_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <thread>

#include <unistd.h>

#include "logging/log_file.h"
#include "platform/base/file_io.h"
#include "program/curves/curve_record_reader.h"
#include "program/curves/curve_source_test_fixture.h"
#include "program/curves/cycle_column_value.h"
#include "program/curves/data_source_mgr.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "tests/support/grid_fixture_writer.h"
#include "tests/support/procedural_test_file.h"
#include "tests/support/temp_dir.h"

namespace {

using curvetest::MemoryTest;
using curvetest::Rec;
using curvetest::Step;
using curvetest::StepOf;
using Point = CGraphDataSource::Point;

constexpr double kHour = 3600.0;
constexpr uint8_t kCharge = 1;
constexpr uint8_t kRest = 4;
constexpr uint8_t kDischarge = 2;
constexpr uint8_t kPulse = 16;

std::vector<Point> PointsOf(CGraphDataSource& source, int level, double from = 0, double to = 0)
{
  std::vector<Point> out;
  source.GetPoints(out, from, to, level);
  return out;
}

std::vector<double> Seconds(const std::vector<Point>& points)
{
  std::vector<double> s;
  for (const Point& p : points)
    s.push_back(std::round(p.x * kHour * 1000) / 1000);
  return s;
}

std::vector<double> Xs(const std::vector<Point>& points)
{
  std::vector<double> x;
  for (const Point& p : points)
    x.push_back(+p.x);  // a copy: the point is packed
  return x;
}

std::vector<float> Ys(const std::vector<Point>& points)
{
  std::vector<float> y;
  for (const Point& p : points)
    y.push_back(p.y);
  return y;
}

// A source over a test made in memory.
struct MemorySource {
  MemoryTest test;
  CGraphDataSource source;

  MemorySource(const std::vector<std::vector<Step>>& cycles, uint32_t x, uint32_t y,
               bool stepEnds = false)
      : test(cycles, stepEnds), source(x, y, nullptr, nullptr, CDataSource::kNoAuxChannel)
  {
    test.Attach(source);
  }
};

// --- The grid fixture through the cache and the statistics -----------------------------------

class GraphSourceOnFile : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(testsupport::WriteGridFixture(m_path, &m_facts));
    ASSERT_TRUE(m_cache.Open(std::wstring(m_path.begin(), m_path.end())));
    m_stats = std::make_unique<CDataStatistics>(&m_cache);
    ASSERT_EQ(m_stats->Create(), 1);
  }

  testsupport::TempDir m_dir{"graph_source"};
  std::string m_path = m_dir.Path() + "grid.qdr";
  testsupport::GridFixtureFacts m_facts;
  CDataCache m_cache;
  std::unique_ptr<CDataStatistics> m_stats;
};

TEST_F(GraphSourceOnFile, LevelZeroGivesOneStepEndPointPerStep)
{
  CGraphDataSource source(kCurveTestTime, kCurveVoltage, &m_cache, m_stats.get(), -1);
  int format = 0;
  source.GetFormatCode(&format);
  EXPECT_EQ(format, 130);
  const std::vector<Point> points = PointsOf(source, 0);
  ASSERT_EQ(points.size(), m_stats->Steps().size());
  for (size_t i = 0; i < points.size(); ++i) {
    const IndexRecord& end = m_stats->StepEnds()[i];
    EXPECT_NEAR(+points[i].x, end.Fixed.Words[0] / kHour, 1e-9) << i;
  }
  // The bounds are those of the delivered points.
  const auto bounds = source.GetBounds();
  EXPECT_DOUBLE_EQ(+bounds.xMin, points.front().x);
  EXPECT_DOUBLE_EQ(+bounds.xMax, points.back().x);

  // Two cycles shown: their steps only.
  source.SetCycleRange(1, 2);
  EXPECT_EQ(PointsOf(source, 0).size(), m_stats->Steps().size() * 2 / 3);
}

TEST_F(GraphSourceOnFile, BackwardRecordIsDroppedAndLoggedWithItsSerial)
{
  platform::MemoryFiles files;
  CLogFile& log = CLogFile::GetInstance();
  log.SetFileSystem(files);
  log.SetLogName((m_dir.Path() + "curves").c_str());

  CGraphDataSource source(kCurveTestTime, kCurveVoltage, &m_cache, m_stats.get(), -1);
  source.SetCycleRange(0, 0);
  const std::vector<Point> points = PointsOf(source, 4);
  log.SetFileSystem(platform::PosixFiles());
  log.Close();

  // Every record of the first cycle but the one that runs backwards, plus the runs that the
  // one-record pulse step and the step after it draw; time never runs back.
  uint64_t written = 0;
  for (uint32_t n : m_facts.stepRecords[0])
    written += n;
  EXPECT_EQ(points.size(), written - 1 + 2);
  EXPECT_TRUE(std::is_sorted(points.begin(), points.end(),
                             [](const Point& a, const Point& b) { return a.x < b.x; }));
  std::string logged;
  for (const std::string& path : files.Paths())
    logged += files.Contents(path).value_or("");
  RecordCursor cursor(m_cache.GetRecordFile());
  const uint8_t* backward = cursor.At(m_facts.backwardRecord);
  ASSERT_NE(backward, nullptr);
  VYK90::DfFixed9022 fixed;
  std::memcpy(&fixed, backward, sizeof fixed);
  const std::string serial = std::to_string(fixed.DataSN);
  EXPECT_NE(logged.find("CGraphDataSource::Get_X_Time_MainChl:数据时间倒挂，将丢弃该条数据，数据序号:" +
                        serial),
            std::string::npos)
      << logged;
}

TEST_F(GraphSourceOnFile, CycleNumberAxisGivesOnePointPerCycle)
{
  CGraphDataSource source(curve_columns::kCycleNumber, curve_columns::kCycleNumber, &m_cache,
                          m_stats.get(), -1);
  const std::vector<Point> points = PointsOf(source, 1);
  ASSERT_EQ(points.size(), 3u);
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(+points[i].x, static_cast<double>(i + 1));
    EXPECT_EQ(+points[i].y, static_cast<float>(i));
  }
}

TEST_F(GraphSourceOnFile, PerCycleCapacitiesAreTheFixturesStepEndsInMilliampereHours)
{
  // The grid fixture's records hold capacity as mA·s, |I| x (record in step): a step's capacity
  // is its last record's. Cycle 0 charges 100 s at 1000 mA (99000) and 3 s at 500 mA (1000), the
  // later cycles 3 s at 1000 mA (2000) and 3 s at 500 mA (1000); every cycle discharges 3 s at
  // 1000 mA (2000; the pulse's single record holds 0). Scale 1: mAh = mA·s / 3600.
  struct Case {
    const char* name;
    uint32_t key;
    std::array<double, 3> perCycle;
  };
  const Case cases[] = {
      {"charge", cycle_columns::kChargeCapacity, {100000 / kHour, 3000 / kHour, 3000 / kHour}},
      {"discharge", cycle_columns::kDischargeCapacity,
       {2000 / kHour, 2000 / kHour, 2000 / kHour}},
      {"constant current", cycle_columns::kCcCapacity,
       {99000 / kHour, 2000 / kHour, 2000 / kHour}},
      {"constant voltage", cycle_columns::kCvCapacity,
       {1000 / kHour, 1000 / kHour, 1000 / kHour}},
      {"efficiency %", cycle_columns::kEfficiency, {2.0, 200.0 / 3, 200.0 / 3}},
      // An id outside the cycle catalogue: 0 in every cycle.
      {"no cycle column", 0x0D400010, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGraphDataSource source(curve_columns::kCycleNumber, c.key, &m_cache, m_stats.get(), -1);
    const std::vector<Point> points = PointsOf(source, 1);
    ASSERT_EQ(points.size(), c.perCycle.size());
    for (size_t i = 0; i < points.size(); ++i)
      EXPECT_NEAR(+points[i].y, c.perCycle[i], 1e-4) << "cycle " << i + 1;
  }
}

TEST_F(GraphSourceOnFile, KeysAPathDoesNotTakeGiveNoPoints)
{
  // Auxiliary voltage over a non-time X, and a column the file does not hold.
  CGraphDataSource aux(curve_columns::kVoltage, kCurveAuxVoltage, &m_cache, m_stats.get(), 0);
  EXPECT_TRUE(PointsOf(aux, 1).empty());
  CGraphDataSource unknown(kCurveTestTime, 0x01700099, &m_cache, m_stats.get(), -1);
  EXPECT_TRUE(PointsOf(unknown, 1).empty());
  // A main variable of the file is taken.
  CGraphDataSource typed(kCurveTestTime, testsupport::kGridFixtureFirstFloat, &m_cache,
                         m_stats.get(), -1);
  EXPECT_FALSE(PointsOf(typed, 1).empty());
}

TEST_F(GraphSourceOnFile, DcirPointsComeFromTheDcirListOfTheShownCycles)
{
  // The fixture's two DCIR records lie in the first cycle, around its pulse step.
  ASSERT_EQ(m_stats->Dcr().size(), 2u);
  ASSERT_EQ(m_stats->Cycles().size(), 3u);
  for (const uint32_t x : {kCurveTestTime, kCurveVoltage}) {
    CGraphDataSource source(x, kCurveDcir, &m_cache, m_stats.get(), -1);
    EXPECT_EQ(PointsOf(source, 1).size(), 2u) << x;
    source.SetCycleRange(0, 0);
    EXPECT_EQ(PointsOf(source, 1).size(), 2u) << x;
    source.SetCycleRange(1, 2);
    EXPECT_TRUE(PointsOf(source, 1).empty()) << x;
  }
}

TEST_F(GraphSourceOnFile, CycleTimestampsAreSecondsOfTheClockSinceTheFirstCycle)
{
  // The fixture's real-time clock reads its start time plus the record's index, in whole
  // seconds; the index keeps a cycle's clock from the first or the last record of its first step.
  CGraphDataSource source(curve_columns::kCycleNumber, cycle_columns::kTimeStamp, &m_cache,
                          m_stats.get(), -1);
  const std::vector<Point> points = PointsOf(source, 1);
  ASSERT_EQ(points.size(), 3u);
  const StepStatRecord& first0 = m_stats->Steps()[m_stats->Cycles()[0].firstStep];
  for (size_t c = 0; c < points.size(); ++c) {
    const StepStatRecord& first = m_stats->Steps()[m_stats->Cycles()[c].firstStep];
    const double fromStart = static_cast<double>(first.startPos) - first0.startPos;
    const double fromEnd = static_cast<double>(first.endPos) - first0.endPos;
    EXPECT_TRUE(points[c].y == fromStart || points[c].y == fromEnd)
        << c << ": " << points[c].y << " " << fromStart << " " << fromEnd;
  }
  EXPECT_GT(points[2].y, 0.0f);
}

// The points of a whole-test time walk at level 4 as the general reader gives them: every record
// read through a CurveRecordReader and valued by GetValue, with the capacity overlay off. With
// `bucket` above 1 each step keeps its first and last record and, of every `bucket` records in
// between, the first highest and the first lowest in the order they came; else every record.
std::vector<Point> GeneralReaderPoints(const CGraphDataSource& source, uint64_t bucket)
{
  CurveRecordReader reader(source);
  std::vector<Point> out;
  auto append = [&out](const Point& p) {
    if (out.empty() || p.x >= out.back().x)
      out.push_back(p);
  };
  auto at = [&](uint64_t i) {
    const CDataRecord* r = reader.Read(i);
    return Point{CurveRecordReader::Hours(*r),
                 static_cast<float>(source.GetValue(*r, source.GetYKey()))};
  };
  for (const StepStatRecord& step : source.Index()->Steps()) {
    if (bucket <= 1) {
      for (uint64_t i = step.startPos; i <= step.endPos; ++i)
        append(at(i));
      continue;
    }
    out.push_back(at(step.startPos));
    std::vector<Point> held;
    auto keep = [&] {
      const auto range = std::minmax_element(
          held.begin(), held.end(), [](const Point& a, const Point& b) { return a.y < b.y; });
      const auto low = range.first;
      const double highY = range.second->y;
      // minmax_element gives the last of equal highs: the first is wanted.
      const auto first = std::find_if(held.begin(), held.end(),
                                      [highY](const Point& p) { return p.y == highY; });
      append(low < first ? *low : *first);
      if (low != first)
        append(low < first ? *first : *low);
      held.clear();
    };
    for (uint64_t i = step.startPos + 1; i < step.endPos; ++i) {
      held.push_back(at(i));
      if (held.size() == bucket)
        keep();
    }
    if (!held.empty())
      keep();
    append(at(step.endPos));
  }
  return out;
}

// A generated file opened through the cache with its statistics built.
struct OpenedGeneratedFile {
  testsupport::ProceduralFile file;
  CDataCache cache;
  CDataStatistics stats{&cache};
  bool opened = false;

  OpenedGeneratedFile(const std::string& name, const testsupport::ProceduralShape& shape)
      : file(name, shape)
  {
    opened = file.Written() &&
             cache.Open(std::wstring(file.Path().begin(), file.Path().end())) &&
             stats.Create() == 1;
  }
};

TEST(GraphSourceOnGeneratedFile, Level4PointsAreThoseOfTheGeneralReader)
{
  // 60,000 records in 20 steps of charge, rest and discharge.
  OpenedGeneratedFile opened("graph_source_level4", {60000, 20, true});
  ASSERT_TRUE(opened.opened);
  CDataCache& cache = opened.cache;
  CDataStatistics& stats = opened.stats;
  // Columns of the fixed part read in place, and columns of the variable part (temperature, the
  // AC resistance by id) read through a record.
  const uint32_t keys[] = {kCurveVoltage, kCurveCurrent, kCurveCapacity, kCurveEnergy,
                           kCurvePower, kCurveTemperature, 0x01700027};
  for (uint32_t key : keys) {
    CGraphDataSource source(kCurveTestTime, key, &cache, &stats, CDataSource::kNoAuxChannel);
    CurveValueSettings settings;
    settings.capOverlay = false;
    source.SetSettings(settings);
    // A full load reads every record; a 3-screen load (budget 8192) buckets of 60000 / 8192.
    const struct {
      bool window;
      uint64_t bucket;
    } loads[] = {{false, 1}, {true, 60000 / CGraphDataSource::kScreenBudget}};
    for (const auto& load : loads) {
      source.SetWindowLoad(load.window);
      const std::vector<Point> points = PointsOf(source, 4);
      const std::vector<Point> expected = GeneralReaderPoints(source, load.bucket);
      ASSERT_EQ(points.size(), expected.size()) << key << " " << load.window;
      for (size_t i = 0; i < points.size(); ++i) {
        ASSERT_EQ(+points[i].x, +expected[i].x) << key << " " << load.window << " " << i;
        ASSERT_EQ(+points[i].y, +expected[i].y) << key << " " << load.window << " " << i;
      }
      EXPECT_GT(expected.size(), load.window ? 60000u / 7 : 59999u);
    }
  }
}

TEST(GraphSourceOnGeneratedFile, OverviewOfManyStepsTakesAboutAScreenOfTheirEnds)
{
  // 40,000 records in 20,000 steps of two: step j ends at record 2j + 1, 1,001 + 2j seconds into
  // the test, at 3.5 V. The overview the window draws at once must not take a point a step of a
  // test of millions of steps: it takes their ends at an even stride, the last one always.
  OpenedGeneratedFile opened("graph_source_overview", {40000, 20000, true});
  ASSERT_TRUE(opened.opened);
  CDataCache& cache = opened.cache;
  CDataStatistics& stats = opened.stats;
  CGraphDataSource source(kCurveTestTime, kCurveVoltage, &cache, &stats,
                          CDataSource::kNoAuxChannel);
  const std::vector<Point> points = PointsOf(source, 0);
  ASSERT_LE(points.size(), CGraphDataSource::kScreenBudget + 1);
  ASSERT_GE(points.size(), CGraphDataSource::kScreenBudget / 2);
  const std::vector<double> seconds = Seconds(points);
  EXPECT_EQ(seconds.front(), 1001.0);
  EXPECT_EQ(seconds.back(), 1000.0 + 39999.0);
  for (size_t i = 0; i < points.size(); ++i) {
    ASSERT_EQ(std::fmod(seconds[i] - 1001.0, 2.0), 0.0) << i;
    ASSERT_TRUE(i == 0 || seconds[i] > seconds[i - 1]) << i;
    ASSERT_NEAR(points[i].y, 3.5f, 1e-6) << i;
  }
  // Against another X (the voltage), the same stride, each end a run of its own.
  CGraphDataSource other(curve_columns::kVoltage, kCurveCurrent, &cache, &stats,
                         CDataSource::kNoAuxChannel);
  const std::vector<Point> against = PointsOf(other, 0);
  ASSERT_LE(against.size(), CGraphDataSource::kScreenBudget + 1);
  ASSERT_GE(against.size(), CGraphDataSource::kScreenBudget / 2);
  other.CommitSegments();
  ASSERT_EQ(other.GetRuns()->size(), against.size());
  EXPECT_EQ(other.GetRuns()->back(), std::make_pair(uint32_t(against.size() - 1),
                                                    uint32_t(against.size() - 1)));
  // A few cycles shown: every step's end, as before.
  source.SetCycleRange(2, 4);
  const std::vector<Point> few = PointsOf(source, 0);
  uint64_t steps = 0;
  for (uint32_t c = 2; c <= 4; ++c)
    steps += stats.Index()->Cycles()[c].steps.size();
  EXPECT_EQ(few.size(), steps);
}

TEST(GraphSourceOnGeneratedFile, BucketWalkBoundsAreThoseOfItsPoints)
{
  // 1,500,000 records: a full load at level 4 keeps two points a bucket of records and works the
  // curve's bounds out while it walks; they must be the bounds of the points it delivers, with
  // the capacity overlay (on) shifting every step after the first.
  OpenedGeneratedFile opened("graph_source_bounds",
                             {3 * CGraphDataSource::kFullBudget, 30, true});
  ASSERT_TRUE(opened.opened);
  CDataCache& cache = opened.cache;
  CDataStatistics& stats = opened.stats;
  for (uint32_t key : {kCurveVoltage, kCurveCurrent, kCurveCapacity, kCurvePower}) {
    CGraphDataSource source(kCurveTestTime, key, &cache, &stats, CDataSource::kNoAuxChannel);
    // A level-1 load first, so that the bounds the walk leaves replace earlier ones.
    ASSERT_FALSE(PointsOf(source, 1).empty());
    const std::vector<Point> points = PointsOf(source, 4);
    ASSERT_FALSE(points.empty());
    ASSERT_LT(points.size(), 3 * CGraphDataSource::kFullBudget) << key;  // buckets in use
    const auto [xLow, xHigh] = std::minmax_element(
        points.begin(), points.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
    const auto [yLow, yHigh] = std::minmax_element(
        points.begin(), points.end(), [](const Point& a, const Point& b) { return a.y < b.y; });
    const auto bounds = source.GetBounds();
    EXPECT_EQ(bounds.xMin, +xLow->x) << key;
    EXPECT_EQ(bounds.xMax, +xHigh->x) << key;
    EXPECT_EQ(bounds.yMin, +yLow->y) << key;
    EXPECT_EQ(bounds.yMax, +yHigh->y) << key;
    EXPECT_LT(bounds.yMin, bounds.yMax) << key;
  }
}

// --- Tests made in memory -------------------------------------------------------------------

TEST(GraphSource, BucketWalkBoundsLeaveNanValuesOutAsAPassOverItsPointsDoes)
{
  // A full load of two steps of 500,000 records: buckets of two records, most of them of one
  // value twice. A NaN value (the first of a step, the first of a bucket, the first record of
  // all) gives no point, and the bucket it opens keeps its other record; the bounds are those of
  // a pass over the points.
  constexpr size_t kStep = CGraphDataSource::kFullBudget;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::vector<size_t>> cases = {{kStep, 1001, 2 * kStep - 3}, {0}};
  for (const std::vector<size_t>& nanAt : cases) {
    std::vector<float> values(2 * kStep);
    for (size_t i = 0; i < values.size(); ++i)
      values[i] = 3.0f + static_cast<float>((i + 1) / 2 % 1000) * 0.001f;
    values[kStep + 500] = 4.5f;  // the highest value, in the second step
    for (size_t at : nanAt)
      values[at] = nan;
    const std::vector<float> first(values.begin(), values.begin() + kStep);
    const std::vector<float> second(values.begin() + kStep, values.end());
    MemorySource m({{StepOf(kCharge, 0, first), StepOf(kDischarge, kStep, second)}},
                   kCurveTestTime, kCurveVoltage);
    std::vector<Point> points = PointsOf(m.source, 4);
    ASSERT_LT(points.size(), 2 * kStep);  // buckets in use
    EXPECT_EQ(std::count_if(points.begin(), points.end(),
                            [](const Point& p) { return std::isnan(p.y); }),
              0);
    // The record after the NaN of bucket [1001, 1002] stands for its bucket.
    if (nanAt.size() > 1) {
      EXPECT_NE(std::find_if(points.begin(), points.end(),
                             [](const Point& p) { return std::abs(p.x * kHour - 1002) < 1e-6; }),
                points.end());
    }
    NS_ZEQ::NS_ZEQ_GRAPH::CCurveDataSource pass;
    pass.GetPoints(points, 0, 0, 0);
    const auto walked = m.source.GetBounds();
    const auto expected = pass.GetBounds();
    EXPECT_EQ(walked.xMin, expected.xMin);
    EXPECT_EQ(walked.xMax, expected.xMax);
    EXPECT_EQ(walked.yMin, expected.yMin);
    EXPECT_EQ(walked.yMax, expected.yMax);
    EXPECT_EQ(walked.yMax, 4.5);
  }
}

TEST(GraphSource, EveryRecordWalkBoundsAreThoseOfAPassOverItsPoints)
{
  // A full load of a short test reads every record (no buckets) and works the bounds out step by
  // step; they must be what a pass over the delivered points gives, which hold no NaN value (a
  // NaN first record too gives no point). The pulse step adds its runs, and a record behind in
  // time is dropped.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::vector<size_t>> nanCases = {{}, {0}, {4, 12}, {25}};
  for (const std::vector<size_t>& nanAt : nanCases) {
    std::vector<float> values(26);
    for (size_t i = 0; i < values.size(); ++i)
      values[i] = 3.0f + static_cast<float>(i % 7) * 0.01f;
    values[20] = 4.2f;
    for (size_t at : nanAt)
      values[at] = nan;
    Step charge = StepOf(kCharge, 0, {values.begin(), values.begin() + 10});
    Step pulse = StepOf(kPulse, 10, {values.begin() + 10, values.begin() + 16});
    Step discharge = StepOf(kDischarge, 16, {values.begin() + 16, values.end()});
    discharge.records[3].seconds = 5;  // behind in time: dropped
    MemorySource m({{charge, pulse, discharge}}, kCurveTestTime, kCurveVoltage);
    std::vector<Point> points = PointsOf(m.source, 4);
    ASSERT_GT(points.size(), values.size());  // every record, and the pulse's runs
    NS_ZEQ::NS_ZEQ_GRAPH::CCurveDataSource pass;
    pass.GetPoints(points, 0, 0, 0);
    const auto walked = m.source.GetBounds();
    const auto expected = pass.GetBounds();
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    EXPECT_TRUE(same(walked.xMin, expected.xMin)) << nanAt.size();
    EXPECT_TRUE(same(walked.xMax, expected.xMax)) << nanAt.size();
    EXPECT_TRUE(same(walked.yMin, expected.yMin)) << walked.yMin << " " << expected.yMin;
    EXPECT_TRUE(same(walked.yMax, expected.yMax)) << walked.yMax << " " << expected.yMax;
    EXPECT_FALSE(std::isnan(walked.yMax));
    EXPECT_FALSE(std::isnan(walked.yMin));
  }
}

TEST(GraphSource, BucketReductionKeepsAOneRecordSpike)
{
  const struct {
    float level, spike;
  } cases[] = {{3.0f, 9.0f}, {-3.0f, -9.0f}, {-3.0f, -1.0f}};
  constexpr size_t kRecords = 40000;
  constexpr size_t kSpikeAt = 12345;
  for (const auto& c : cases) {
    std::vector<float> values(kRecords, c.level);
    values[kSpikeAt] = c.spike;
    MemorySource m({{StepOf(kCharge, 0, values)}}, kCurveTestTime, kCurveVoltage);
    // A 3-screen load: budget 8192, so buckets of 40000 / 8192 = 4 records.
    m.source.SetWindowLoad(true);
    const std::vector<Point> points = PointsOf(m.source, 4);
    EXPECT_LE(points.size(), 2 * kRecords / 4 + 2);
    EXPECT_GE(points.size(), kRecords / 4);
    const auto spike = std::find_if(points.begin(), points.end(),
                                    [&](const Point& p) { return p.y == c.spike; });
    ASSERT_NE(spike, points.end()) << c.spike;
    EXPECT_DOUBLE_EQ(spike->x * kHour, static_cast<double>(kSpikeAt));
    EXPECT_DOUBLE_EQ(points.back().x * kHour, kRecords - 1.0);
  }
}

TEST(GraphSource, AWindowOfALongStepIsReducedOverTheWindowAlone)
{
  // A rest of 200,000 records, one a second, and a 3-screen window of 20,000 of them: buckets
  // of 20,002 / 8192 = 2 records over the window, with the spike inside it kept.
  constexpr size_t kRecords = 200000;
  std::vector<float> values(kRecords, 3.5f);
  values[110000] = 3.9f;
  MemorySource m({{StepOf(kRest, 0, values)}}, kCurveTestTime, kCurveVoltage);
  m.source.SetWindowLoad(true);
  const std::vector<Point> points = PointsOf(m.source, 4, 100000 / kHour, 120000 / kHour);
  ASSERT_FALSE(points.empty());
  const std::vector<double> s = Seconds(points);
  EXPECT_EQ(s.front(), 99999.0);
  EXPECT_EQ(s.back(), 120001.0);
  EXPECT_LE(points.size(), 2u * 8192 + 4);
  const auto spike =
      std::find_if(points.begin(), points.end(), [](const Point& p) { return p.y == 3.9f; });
  ASSERT_NE(spike, points.end());
  EXPECT_DOUBLE_EQ(std::round(spike->x * kHour), 110000.0);
}

TEST(GraphSource, PulseStepAtStrideOneIsASquareWave)
{
  MemorySource m({{StepOf(kCharge, 0, {3.0f, 3.1f}), StepOf(kPulse, 2, {1, -1, 1, -1}),
                   StepOf(kDischarge, 6, {2.0f, 1.9f})}},
                 kCurveTestTime, kCurveVoltage);
  const std::vector<Point> points = PointsOf(m.source, 4);
  // Every pulse record draws a run from the previous time, then itself; the step after the
  // pulse starts with a run at the pulse's last value level.
  EXPECT_EQ(Seconds(points), (std::vector<double>{0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 7}));
  EXPECT_EQ(Ys(points),
            (std::vector<float>{3.0f, 3.1f, 1, 1, -1, -1, 1, 1, -1, -1, 2.0f, 2.0f, 1.9f}));
}

TEST(GraphSource, APulseRunStartsOnlyFromAPointDrawn)
{
  const Step charge = StepOf(kCharge, 0, {3.0f, 3.1f});
  const Step pulse = StepOf(kPulse, 2, {1, -1, 1, -1});
  const Step discharge = StepOf(kDischarge, 6, {2.0f, 1.9f, 1.8f, 1.7f, 1.6f, 1.5f});
  const struct {
    std::vector<std::vector<Step>> cycles;
    uint32_t firstCycle;
    double from, to;  // seconds; 0 and 0 for the whole shown range
    std::vector<double> seconds;
  } cases[] = {
      // The shown cycles start after a cycle that ends with a pulse step.
      {{{charge, pulse}, {discharge}}, 1, 0, 0, {6, 7, 8, 9, 10, 11}},
      // The shown cycles start with a pulse step.
      {{{charge}, {pulse, discharge}}, 1, 0, 0, {2, 2, 3, 3, 4, 4, 5, 5, 6, 7, 8, 9, 10, 11}},
      // A zoom into the step after a pulse step leaves the pulse out.
      {{{charge, pulse, discharge}}, 0, 8, 9, {7, 8, 9, 10}},
  };
  for (const auto& c : cases) {
    MemorySource m(c.cycles, kCurveTestTime, kCurveVoltage);
    m.source.SetCycleRange(c.firstCycle, static_cast<uint32_t>(c.cycles.size()) - 1);
    EXPECT_EQ(Seconds(PointsOf(m.source, 4, c.from / kHour, c.to / kHour)), c.seconds)
        << c.firstCycle << " " << c.from;
  }
}

TEST(GraphSource, ResistanceHasNoPointsInRestSteps)
{
  const std::vector<std::vector<Step>> cycles = {
      {StepOf(kCharge, 0, {3.0f, 3.1f, 3.2f}), StepOf(kRest, 3, {3.2f, 3.2f, 3.2f}),
       StepOf(kDischarge, 6, {3.1f, 3.0f, 2.9f})}};
  MemorySource resistance(cycles, kCurveTestTime, kCurveResistance);
  EXPECT_EQ(Seconds(PointsOf(resistance.source, 4)), (std::vector<double>{0, 1, 2, 6, 7, 8}));
  MemorySource voltage(cycles, kCurveTestTime, kCurveVoltage);
  EXPECT_EQ(PointsOf(voltage.source, 4).size(), 9u);
}

TEST(GraphSource, EqualTimeIsKeptAndABackwardOneDropped)
{
  Step s = StepOf(kCharge, 0, {1, 2, 3, 4, 5, 6});
  const double times[] = {0, 1, 2, 1, 2, 3};
  for (size_t i = 0; i < 6; ++i)
    s.records[i].seconds = times[i];
  MemorySource m({{s}}, kCurveTestTime, kCurveVoltage);
  const std::vector<Point> points = PointsOf(m.source, 4);
  EXPECT_EQ(Seconds(points), (std::vector<double>{0, 1, 2, 2, 3}));
  EXPECT_EQ(Ys(points), (std::vector<float>{1, 2, 3, 5, 6}));
}

TEST(GraphSource, BucketWalkLeavesRecordsBehindInTimeOutOfItsBuckets)
{
  // A 3-screen load of one step: buckets of 3 records. Records behind the last record taken
  // (one alone, a run of three, one behind by a microsecond) fill no bucket: the points are those
  // of the same step without them. A record at the time of the one before it is taken. A last
  // record behind in time is left out.
  constexpr size_t kRecords = 3 * CGraphDataSource::kScreenBudget + 100;
  std::vector<float> values(kRecords);
  for (size_t i = 0; i < kRecords; ++i)
    values[i] = 3.0f + static_cast<float>(i % 89) * 0.01f;
  const Step forward = StepOf(kCharge, 0, values);
  Step behind = forward;
  Step without = forward;
  const struct {
    size_t at;
    double seconds;
  } moved[] = {{100, 50.0}, {301, 290.0}, {302, 291.0}, {303, 292.0}, {501, 499.999999}};
  for (size_t k = std::size(moved); k-- > 0;) {
    behind.records[moved[k].at].seconds = moved[k].seconds;
    without.records.erase(without.records.begin() + static_cast<long>(moved[k].at));
  }
  // A spike at the time of the record before it: taken.
  for (Rec* r : {&behind.records[700], &without.records[700 - std::size(moved)]})
    r->seconds = 699.0, r->voltage = 9.0f;
  const auto load = [](const Step& step) {
    MemorySource m({{step}}, kCurveTestTime, kCurveVoltage);
    m.source.SetWindowLoad(true);
    return PointsOf(m.source, 4);
  };
  const std::vector<Point> points = load(behind);
  const std::vector<Point> expected = load(without);
  ASSERT_LT(points.size(), kRecords);  // buckets in use
  EXPECT_EQ(Xs(points), Xs(expected));
  EXPECT_EQ(Ys(points), Ys(expected));
  const auto spike = std::find_if(points.begin(), points.end(),
                                  [](const Point& p) { return p.y == 9.0f; });
  ASSERT_NE(spike, points.end());
  EXPECT_EQ(+spike->x, 699.0 / kHour);

  Step lastBehind = forward;
  lastBehind.records.back().seconds = kRecords - 3.0;
  std::vector<Point> lastKept = load(forward);
  lastKept.pop_back();
  EXPECT_EQ(Xs(load(lastBehind)), Xs(lastKept));
}

TEST(GraphSource, CapacityOverlayContinuesAcrossSteps)
{
  Step first = StepOf(kCharge, 0, {3, 3, 3});
  Step second = StepOf(kCharge, 3, {3, 3, 3});
  for (Step* s : {&first, &second})
    for (size_t i = 0; i < 3; ++i)
      s->records[i].capacity = static_cast<float>(i * 3600);
  // The second charge continues the first's run: it carries in the first's 7200 mA·s.
  MemorySource m({{first, second}}, kCurveTestTime, kCurveCapacity);
  EXPECT_EQ(Ys(PointsOf(m.source, 4)), (std::vector<float>{0, 1, 2, 2, 3, 4}));
  CurveValueSettings off;
  off.capOverlay = false;
  m.source.SetSettings(off);
  EXPECT_EQ(Ys(PointsOf(m.source, 4)), (std::vector<float>{0, 1, 2, 0, 1, 2}));
}

TEST(GraphSource, StridesThinEachStepAndKeepItsLastRecord)
{
  std::vector<float> values(3000);
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<float>(i);
  MemorySource m({{StepOf(kCharge, 0, values)}, {StepOf(kDischarge, 3000, values)}},
                 kCurveTestTime, kCurveVoltage);
  // Level 1 reads about 2560 records of 6000: stride 2 in both steps, each ending on its last.
  const std::vector<Point> level1 = PointsOf(m.source, 1);
  ASSERT_EQ(level1.size(), 2u * (1500 + 1));
  for (size_t k = 0; k < level1.size(); ++k) {
    const size_t inStep = k % 1501;
    EXPECT_EQ(+level1[k].y, inStep == 1500 ? 2999.0f : static_cast<float>(2 * inStep)) << k;
  }
  EXPECT_EQ(PointsOf(m.source, 2).size(), 6000u);
  // A range narrows the walk to the records around it.
  const std::vector<Point> ranged = PointsOf(m.source, 2, 1000 / kHour, 1100 / kHour);
  ASSERT_FALSE(ranged.empty());
  EXPECT_LE(Seconds(ranged).front(), 1000.0);
  EXPECT_GE(Seconds(ranged).back(), 1100.0);
  EXPECT_LT(ranged.size(), 200u);
  // A range beyond the last record reads the whole shown range.
  EXPECT_EQ(PointsOf(m.source, 2, 9000 / kHour, 9100 / kHour).size(), 6000u);
}

TEST(GraphSource, ALevelThatHoldsEveryRecordThinsNoStep)
{
  // A charge recorded every second and a rest recorded every minute: the charge's records are
  // the denser, but a level whose budget holds every record of the range draws them all.
  const struct {
    size_t charge, rest;
    int level;
  } cases[] = {{2000, 200, 1}, {30000, 3000, 4}};
  for (const auto& c : cases) {
    Step charge = StepOf(kCharge, 0, std::vector<float>(c.charge, 3.7f));
    Step rest = StepOf(kRest, 0, std::vector<float>(c.rest, 4.1f));
    for (size_t i = 0; i < c.rest; ++i)
      rest.records[i].seconds = static_cast<double>(c.charge) + 60.0 * static_cast<double>(i);
    MemorySource m({{charge, rest}}, kCurveTestTime, kCurveVoltage);
    const std::vector<Point> points = PointsOf(m.source, c.level);
    EXPECT_EQ(points.size(), c.charge + c.rest) << c.level;
  }
}

TEST(GraphSource, OtherXGivesOneRunPerStep)
{
  MemorySource m({{StepOf(kCharge, 0, {3.0f, 3.5f, 4.0f}), StepOf(kRest, 3, {4.0f, 4.0f}),
                   StepOf(kDischarge, 5, {4.0f, 3.0f})}},
                 curve_columns::kVoltage, kCurveCurrent, true);
  EXPECT_EQ(PointsOf(m.source, 1).size(), 5u);
  m.source.CommitSegments();
  EXPECT_EQ(*m.source.GetRuns(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 2}, {3, 4}}));
  // Level 0 reads the step ends (the rest step's too) and sets its runs itself.
  EXPECT_EQ(PointsOf(m.source, 0).size(), 3u);
  EXPECT_EQ(*m.source.GetRuns(),
            (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 1}, {2, 2}}));
}

// A zoom on another X reads the steps that reach into it, those of a single record as well.
TEST(GraphSource, AZoomOnAnotherXKeepsTheStepsOfOneRecord)
{
  MemorySource m({{StepOf(kCharge, 0, {4.1f}), StepOf(kDischarge, 1, {3.0f, 3.5f, 4.0f}),
                   StepOf(kDischarge, 4, {3.2f})}},
                 curve_columns::kVoltage, kCurveCurrent);
  const struct {
    double from, to;
    std::vector<double> x;
  } cases[] = {
      {3.0, 4.5, {4.1f, 3.0f, 3.5f, 4.0f, 3.2f}},
      {4.05, 4.5, {4.1f}},
      {3.1, 3.3, {3.0f, 3.5f, 4.0f, 3.2f}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Xs(PointsOf(m.source, 1, c.from, c.to)), c.x) << c.from << ".." << c.to;
}

// A record whose value is not a number (or an infinite one) gives no point: the curve goes from
// the record before it to the record after it, and the axes fit the measured values.
TEST(GraphSource, ARecordWithoutAMeasuredValueGivesNoPoint)
{
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const Step charge = StepOf(kCharge, 0, {3.0f, kNan, 3.2f, kInf, 3.4f, -kInf});
  for (int level : {0, 1, 4}) {
    MemorySource m({{charge, StepOf(kRest, 6, {3.3f, 3.3f})}}, kCurveTestTime, kCurveVoltage);
    const std::vector<Point> points = PointsOf(m.source, level);
    EXPECT_EQ(Seconds(points), (std::vector<double>{0, 2, 4, 6, 7})) << level;
    EXPECT_EQ(Ys(points), (std::vector<float>{3.0f, 3.2f, 3.4f, 3.3f, 3.3f})) << level;
    const auto bounds = m.source.GetBounds();
    EXPECT_EQ(+bounds.yMin, 3.0f) << level;
    EXPECT_EQ(+bounds.yMax, 3.4f) << level;
    EXPECT_EQ(+bounds.xMax, 7 / kHour) << level;
  }
  // On another X the steps keep their runs over the points that are left.
  MemorySource v({{StepOf(kCharge, 0, {3.0f, kNan, 3.5f, 4.0f}), StepOf(kDischarge, 4, {kInf, 3.0f})}},
                 curve_columns::kVoltage, kCurveCurrent);
  const std::vector<Point> points = PointsOf(v.source, 1);
  EXPECT_EQ(Xs(points), (std::vector<double>{3.0, 3.5, 4.0, 3.0}));
  v.source.CommitSegments();
  EXPECT_EQ(*v.source.GetRuns(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 2}, {3, 3}}));
  // A step with no measured value at all has no run.
  MemorySource none({{StepOf(kCharge, 0, {kNan, kNan}), StepOf(kDischarge, 2, {4.0f, 3.0f})}},
                    curve_columns::kVoltage, kCurveCurrent);
  EXPECT_EQ(Xs(PointsOf(none.source, 1)), (std::vector<double>{4.0, 3.0}));
  none.source.CommitSegments();
  EXPECT_EQ(*none.source.GetRuns(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}}));
}

// A record of a value no ruler of the curve window can show (3e38 V, -2e10 V) gives no point
// either: the axes fit the values that can be shown. A large value within the rulers' reach
// (5e9 V) is kept.
TEST(GraphSource, ARecordBeyondTheRulersGivesNoPoint)
{
  const Step charge = StepOf(kCharge, 0, {3.0f, 3e38f, 3.2f, -3e38f, 3.4f});
  for (int level : {0, 1, 4}) {
    MemorySource m({{charge}}, kCurveTestTime, kCurveVoltage);
    const std::vector<Point> points = PointsOf(m.source, level);
    EXPECT_EQ(Seconds(points), (std::vector<double>{0, 2, 4})) << level;
    EXPECT_EQ(Ys(points), (std::vector<float>{3.0f, 3.2f, 3.4f})) << level;
    const auto bounds = m.source.GetBounds();
    EXPECT_EQ(+bounds.yMin, 3.0f) << level;
    EXPECT_EQ(+bounds.yMax, 3.4f) << level;
  }
  // The X of a point is checked as its Y is (voltage on X, current on Y).
  MemorySource v({{StepOf(kCharge, 0, {3.0f, 3e38f, 3.5f, 4.0f}),
                   StepOf(kDischarge, 4, {-2e10f, 5e9f, 3.9f})}},
                 curve_columns::kVoltage, kCurveCurrent);
  const std::vector<Point> points = PointsOf(v.source, 1);
  EXPECT_EQ(Xs(points), (std::vector<double>{3.0, 3.5, 4.0, 5e9, 3.9f}));
  const auto bounds = v.source.GetBounds();
  EXPECT_EQ(+bounds.xMax, 5e9);
}

TEST(GraphSource, EmptyTestGivesNoPoints)
{
  MemoryTest none({});
  CGraphDataSource source(kCurveTestTime, kCurveVoltage, nullptr, nullptr, -1);
  none.Attach(source);
  source.SetCycleRange(0, 1000000000);
  EXPECT_EQ(source.CycleCount(), 0u);
  EXPECT_EQ(source.LastCycle(), 0u);
  EXPECT_TRUE(PointsOf(source, 1).empty());
}

TEST(GraphSource, ClearedLoadingFlagLeavesAnEmptyReleasedVector)
{
  std::vector<float> values(300000, 3.0f);
  MemorySource m({{StepOf(kCharge, 0, values)}}, kCurveTestTime, kCurveVoltage);
  // Cleared before the walk.
  std::vector<Point> out(10);
  m.source.SetLoading(false);
  EXPECT_EQ(m.source.GetPoints(out, 0, 0, 4), 0);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(out.capacity(), 0u);
  // Cleared while the walk runs (tried until a clear lands inside one).
  bool cancelled = false;
  for (int attempt = 0; attempt < 20 && !cancelled; ++attempt) {
    m.source.SetLoading(true);
    std::vector<Point> points;
    std::thread walker([&] { m.source.GetPoints(points, 0, 0, 4); });
    usleep(static_cast<useconds_t>(500 * (attempt % 4)));
    m.source.SetLoading(false);
    walker.join();
    if (points.size() != values.size()) {
      EXPECT_TRUE(points.empty());
      EXPECT_EQ(points.capacity(), 0u);
      cancelled = true;
    }
  }
  EXPECT_TRUE(cancelled);
}

// --- Cycle ranges -------------------------------------------------------------------------

TEST(GraphSourceRange, ManagerOrdersAndCutsTheRange)
{
  std::vector<std::vector<Step>> cycles;
  for (int c = 0; c < 50; ++c)
    cycles.push_back({StepOf(kCharge, c * 2.0, {3.0f, 3.1f})});
  MemoryTest test(cycles);
  CDataStatistics statistics(nullptr);
  statistics.ShareIndex(test.Index());
  CGraphDataMgr manager(nullptr, &statistics);
  EXPECT_EQ(manager.FirstCycle(), 0u);
  EXPECT_EQ(manager.LastCycle(), 19u);
  auto* source = new CGraphDataSource(kCurveTestTime, kCurveVoltage, nullptr, nullptr, -1);
  test.Attach(*source);
  manager.Add(source);
  const struct {
    uint32_t first, last, wantFirst, wantLast;
  } cases[] = {{30, 10, 0, 10}, {5, 80, 5, 49}, {60, 70, 0, 49}, {3, 3, 3, 3}};
  for (const auto& c : cases) {
    manager.SetCycleRange(c.first, c.last);
    EXPECT_EQ(manager.FirstCycle(), c.wantFirst) << c.first << "," << c.last;
    EXPECT_EQ(manager.LastCycle(), c.wantLast) << c.first << "," << c.last;
    EXPECT_EQ(source->FirstCycle(), c.wantFirst);
    EXPECT_EQ(source->LastCycle(), c.wantLast);
  }
  // The source's own setter swaps a reversed pair.
  const struct {
    uint32_t first, last, wantFirst, wantLast;
  } own[] = {{5, 2, 2, 5}, {0, 1000000000, 0, 49}, {70, 60, 0, 49}};
  for (const auto& c : own) {
    source->SetCycleRange(c.first, c.last);
    EXPECT_EQ(source->FirstCycle(), c.wantFirst) << c.first << "," << c.last;
    EXPECT_EQ(source->LastCycle(), c.wantLast) << c.first << "," << c.last;
  }
  source->SetCycleRange(2, 5);
  EXPECT_EQ(PointsOf(*source, 4).size(), 4u * 2u);

  // A test without cycles has an explicit empty range.
  CDataStatistics empty(nullptr);
  CGraphDataMgr none(nullptr, &empty);
  none.SetCycleRange(0, 10);
  EXPECT_TRUE(none.IsRangeEmpty());
  EXPECT_EQ(none.LastCycle(), 0u);
}

TEST(GraphSourceRange, ManagerOwnsAndRemovesItsSources)
{
  CDataSourceMgr manager;
  for (int i = 0; i < 3; ++i)
    manager.Add(new CGraphDataSource(kCurveTestTime, kCurveVoltage + i, nullptr, nullptr, -1));
  manager.Add(nullptr);
  ASSERT_EQ(manager.GetCount(), 3u);
  manager.RemoveAt(1);
  ASSERT_EQ(manager.GetCount(), 2u);
  EXPECT_EQ(manager.GetAt(1)->GetYKey(), kCurveVoltage + 2u);
  manager.RemoveAt(5);
  EXPECT_EQ(manager.GetCount(), 2u);
  manager.RemoveAll();
  EXPECT_EQ(manager.GetCount(), 0u);
}

}  // namespace
