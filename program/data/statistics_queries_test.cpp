#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/data_statistics_test_fixture.h"
#include "program/data/data_test_fixture.h"

namespace {

using statstest::Plan;

// Steps (positions):
//   0 CC charge   50 records   0..49    voltage 3.0 -> 4.0, capacity 0.01 per record
//   1 CCCV charge 101 records  50..150  current 1000 until k = 59, then falling by 50 a record;
//                                       voltage 3.0 -> 4.2 until k = 59, then 4.2
//   2 CC discharge 100 records 151..250 voltage 4.0 - 0.01 k
//   3 CC charge   20 records   251..270
//   4 CCCV charge 30 records   271..300 constant current 1000 (never leaves it)
//   5 CC discharge 30 records  301..330
Plan CraftedPlan()
{
  Plan p;
  p.steps = {{1, 1, 50, 1000, 3.0, 4.0, 0.01},    {2, 7, 101, 1000, 3.0, 4.2, 0.01},
             {3, 2, 100, -1000, 4.0, 3.01, 0.01}, {1, 1, 20, 1000, 3.0, 4.0, 0.01},
             {2, 7, 30, 1000, 4.2, 4.2, 0.01},    {3, 2, 30, -1000, 4.0, 3.0, 0.01}};
  p.values = [](size_t step, uint32_t k, statstest::RecordValues& v) {
    if (step != 1)
      return;
    if (k >= 60) {
      v.current = static_cast<float>(1000.0 - 50.0 * (k - 59));
      v.voltage = 4.2f;
    } else {
      v.voltage = static_cast<float>(3.0 + 1.2 * k / 59.0);
    }
  };
  return p;
}

class StatisticsQueries : public datatest::DataTest {
protected:
  void SetUp() override
  {
    DataTest::SetUp();
    ASSERT_TRUE(statstest::WritePlan(PathOf("crafted.qdr"), CraftedPlan()));
    m_cache = std::make_unique<CDataCache>();
    ASSERT_TRUE(m_cache->Open(WPathOf("crafted.qdr")));
    m_stats = std::make_unique<CDataStatistics>(m_cache.get());
    StatisticsSettings s;
    s.capOverlay = 0;
    s.platformVoltage = 3.5;
    s.platformKind = 2;
    m_stats->SetSettings(s);
    m_stats->SetChannelRanges(2000.0f, 5.0f);  // thresholds: 2 (current), 0.005 (voltage)
    ASSERT_EQ(m_stats->Create(), 1);
    ASSERT_EQ(m_stats->Steps().size(), 6u);
    ASSERT_EQ(m_stats->Cycles().size(), 2u);
  }
  void TearDown() override
  {
    m_stats.reset();
    m_cache.reset();
    DataTest::TearDown();
  }

  // An index with the default settings over the file `name` written from a plan, for a channel
  // whose largest current range is `currentRange` (0: a device that gives none); null when the
  // file cannot be opened or indexed.
  struct Built {
    CDataCache cache;
    std::unique_ptr<CDataStatistics> stats;
  };
  std::unique_ptr<Built> Build(const std::string& name, float currentRange = 2000.0f)
  {
    auto b = std::make_unique<Built>();
    if (!b->cache.Open(WPathOf(name)))
      return nullptr;
    b->stats = std::make_unique<CDataStatistics>(&b->cache);
    b->stats->SetSettings(StatisticsSettings{});
    b->stats->SetChannelRanges(currentRange, 5.0f);
    return b->stats->Create() == 1 ? std::move(b) : nullptr;
  }

  // The value a record of the crafted file holds, as the file stores it (32-bit float).
  static double F(double v) { return static_cast<double>(static_cast<float>(v)); }
  static uint64_t TimeAt(uint32_t pos) { return uint64_t{1000 + pos + 1} * 1000000u + 500; }

  std::unique_ptr<CDataCache> m_cache;
  std::unique_ptr<CDataStatistics> m_stats;
};

TEST_F(StatisticsQueries, ConstantCurrentAndConstantVoltageCapacity)
{
  // Cycle 0: type 1 adds its 0.5; the CCCV step adds the capacity where the current first
  // leaves 1000 (k = 60, 0.61).
  EXPECT_NEAR(m_stats->GetCycleCCCapacity(0), 0.5 + 0.61, 1e-5);
  // Cycle 1: the CCCV step never leaves its current and adds its whole 0.30.
  EXPECT_NEAR(m_stats->GetCycleCCCapacity(1), 0.2 + 0.30, 1e-5);
  // The CCCV step's constant-voltage part is the rest of its 1.01 after the 0.61; the CCCV step
  // of cycle 1 never leaves its current and has none.
  EXPECT_NEAR(m_stats->GetCycleCVCapacity(m_stats->GetCycle(0)), 1.01 - 0.61, 1e-5);
  EXPECT_NEAR(m_stats->GetCycleCVCapacity(m_stats->GetCycle(1)), 0.0, 1e-6);

  const double charge = m_stats->GetCycle(0)->chargeCapacity;
  EXPECT_NEAR(charge, 0.5 + 1.01, 1e-5);
  EXPECT_NEAR(m_stats->GetCycleCCRatio(0), 1.11 / charge, 1e-5);
  // The percentage is the same whether or not the capacity was kept already.
  const CycleStatRecord* c1 = m_stats->GetCycle(1);
  const double fresh = m_stats->GetCycleCCPercent(c1);      // computes the capacity
  EXPECT_DOUBLE_EQ(m_stats->GetCycleCCPercent(c1), fresh);  // reads the kept one
  EXPECT_DOUBLE_EQ(m_stats->GetCycleCCCapacity(1) / c1->chargeCapacity * 100.0, fresh);
  EXPECT_NEAR(fresh, 0.5 / c1->chargeCapacity * 100.0, 1e-4);
}

// The top of a cell's CC-CV charge at 1,000 mA to 4.2 V, a record a second, then a discharge:
// the current leaves 1,000 mA at the fourth record (3,600 mA·s) and falls to 78 mA at 4,384 mA·s.
// The constant-voltage capacity is what the step charges after that; the two parts make up the
// cycle's charge.
TEST_F(StatisticsQueries, ConstantVoltageCapacityOfACCCVChargeIsWhatFollowsTheConstantCurrent)
{
  struct Record {
    float current, voltage, capacity;  // mA, V, mA·s
  };
  static constexpr Record kCharge[] = {{1000, 4.18f, 1000}, {1000, 4.19f, 2000},
                                       {1000, 4.20f, 3000}, {600, 4.20f, 3600},
                                       {360, 4.20f, 3960},  {216, 4.20f, 4176},
                                       {130, 4.20f, 4306},  {78, 4.20f, 4384}};
  Plan p;
  p.steps = {{1, 7, 8, 1000, 4.18, 4.2, 1000}, {2, 2, 5, -1000, 4.1, 3.9, 1000}};
  p.values = [](size_t step, uint32_t k, statstest::RecordValues& v) {
    if (step != 0)
      return;
    v.current = kCharge[k].current;
    v.voltage = kCharge[k].voltage;
    v.capacity = kCharge[k].capacity;
  };
  ASSERT_TRUE(statstest::WritePlan(PathOf("cccv_cell.qdr"), p));
  const auto built = Build("cccv_cell.qdr");
  ASSERT_TRUE(built);
  CDataStatistics& stats = *built->stats;
  ASSERT_EQ(stats.Cycles().size(), 1u);
  EXPECT_DOUBLE_EQ(stats.GetCycleCCCapacity(0), 3600.0);
  EXPECT_DOUBLE_EQ(stats.GetCycleCVCapacity(stats.GetCycle(0)), 4384.0 - 3600.0);
  EXPECT_DOUBLE_EQ(stats.GetCycle(0)->chargeCapacity, 4384.0);
}

// CCCV steps of one, two and four records, each the charge of a cycle of its own: the capacity
// up to the record whose current first leaves the first record's, or the whole capacity when
// none does (the records store 0.01 mA·s more with each record).
TEST_F(StatisticsQueries, ConstantCurrentCapacityOfShortAndLateLeavingCCCVSteps)
{
  Plan p;
  p.steps = {{2, 7, 2, 1000, 3.0, 4.2, 0.01}, {3, 2, 2, -1000, 4.0, 3.0, 0.01},
             {2, 7, 4, 1000, 3.0, 4.2, 0.01}, {3, 2, 2, -1000, 4.0, 3.0, 0.01},
             {2, 7, 1, 1000, 3.0, 3.0, 0.01}, {3, 2, 2, -1000, 4.0, 3.0, 0.01},
             {2, 7, 3, 1000, 3.0, 4.2, 0.01}, {3, 2, 2, -1000, 4.0, 3.0, 0.01}};
  p.values = [](size_t step, uint32_t k, statstest::RecordValues& v) {
    if (step == 2 && k == 3)
      v.current = 500;  // leaves at the step's last record
  };
  ASSERT_TRUE(statstest::WritePlan(PathOf("short_cccv.qdr"), p));
  // A channel with current ranges (threshold 2 mA) and one whose device gives none (threshold 0).
  for (const float range : {2000.0f, 0.0f}) {
    SCOPED_TRACE(range);
    const auto built = Build("short_cccv.qdr", range);
    ASSERT_TRUE(built);
    CDataStatistics& stats = *built->stats;
    ASSERT_EQ(stats.Cycles().size(), 4u);
    EXPECT_NEAR(stats.GetCycleCCCapacity(0), 0.02, 1e-6);  // two records, never leaves
    EXPECT_NEAR(stats.GetCycleCCCapacity(1), 0.04, 1e-6);  // leaves at its fourth record
    EXPECT_NEAR(stats.GetCycleCCCapacity(2), 0.01, 1e-6);  // one record
    EXPECT_NEAR(stats.GetCycleCCCapacity(3), 0.03, 1e-6);  // three records, never leaves
  }
}

TEST_F(StatisticsQueries, InvalidInitialCurrentAddsNothing)
{
  auto cache = std::make_unique<CDataCache>();
  Plan p = CraftedPlan();
  p.values = [](size_t step, uint32_t, statstest::RecordValues& v) {
    if (step == 1)
      v.current = 2147483647.0f;
  };
  ASSERT_TRUE(statstest::WritePlan(PathOf("invalid.qdr"), p));
  ASSERT_TRUE(cache->Open(WPathOf("invalid.qdr")));
  CDataStatistics stats(cache.get());
  stats.SetSettings(StatisticsSettings{});
  stats.SetChannelRanges(2000.0f, 5.0f);
  ASSERT_EQ(stats.Create(), 1);
  EXPECT_NEAR(stats.GetCycleCCCapacity(0), 0.5, 1e-6);
}

TEST_F(StatisticsQueries, MedianVoltages)
{
  // Discharge step 2: half of 1.00 is reached at k = 49, voltage 3.51.
  EXPECT_NEAR(m_stats->Steps()[2].dischargeMedianVoltage, F(4.0 - 0.99 * 49 / 99), 1e-6);
  EXPECT_EQ(m_stats->Steps()[2].dischargeMedianValid, 1);
  // Charge step 0: half of 0.5 at k = 24.
  EXPECT_NEAR(m_stats->GetStepChargeMedianVoltage(0), F(3.0 + 24.0 / 49.0), 1e-6);
  // A step of another class gets 0.
  EXPECT_DOUBLE_EQ(m_stats->GetStepChargeMedianVoltage(2), 0.0);
  EXPECT_DOUBLE_EQ(m_stats->GetStepDischargeMedianVoltage(0), 0.0);
  // Cycle medians read the run of discharge steps against half the cycle's discharge capacity.
  const double dm = m_stats->GetCycleDischargeMedianVoltage(0);
  EXPECT_NEAR(dm, F(4.0 - 0.99 * 49 / 99), 0.011);
  EXPECT_DOUBLE_EQ(m_stats->GetCycleDischargeMedianVoltage(9), CDataStatistics::kMissing);
}

// A cycle's charge run of a short CC step and a long CV step: each step's records count their
// capacity from 0, so the run's capacity at a record adds the steps before it. Half of the
// run's 36,000 mA·s is passed at the CC step's second record (20,000 mA·s, 3.6 V), not in the
// CV step at 4.2 V.
TEST_F(StatisticsQueries, CycleMedianVoltageOverARunOfSteps)
{
  Plan p;
  p.steps = {{1, 1, 3, 1000, 3.5, 3.7, 10000}, {2, 3, 10, 500, 4.2, 4.2, 600},
             {3, 2, 4, -1000, 4.0, 3.4, 10000}};
  ASSERT_TRUE(statstest::WritePlan(PathOf("cccv_run.qdr"), p));
  const auto built = Build("cccv_run.qdr");
  ASSERT_TRUE(built);
  CDataStatistics& stats = *built->stats;
  ASSERT_EQ(stats.Cycles().size(), 1u);
  ASSERT_NEAR(stats.GetCycle(0)->chargeCapacity, 36000, 1e-3);
  EXPECT_NEAR(stats.GetCycleChargeMedianVoltage(0), 3.6, 1e-6);
}

TEST_F(StatisticsQueries, PlatformCapacity)
{
  // Kind 2: the last discharge step of cycle 0 (step 2) crosses 3.5 V at k = 50.
  const double pc = m_stats->GetCyclePlatformCapacity(0);
  EXPECT_NEAR(pc, 0.51, 1e-6);
  const PlatformFigures f = m_stats->GetCyclePlatform(0);
  EXPECT_DOUBLE_EQ(f.capacity, pc);
  EXPECT_NEAR(f.stepCapacity, 1.00, 1e-6);
  EXPECT_EQ(f.timeUs, TimeAt(151 + 50));

  // Platform voltage 0: 1e-6 and nothing computed.
  StatisticsSettings s = m_stats->Settings();
  s.platformVoltage = 0;
  CDataStatistics zero(m_cache.get());
  zero.SetChannelRanges(2000.0f, 5.0f);
  ASSERT_EQ(zero.Create(s), 1);
  EXPECT_DOUBLE_EQ(zero.GetCyclePlatformCapacity(1), CDataStatistics::kMissingPlatform);
  EXPECT_DOUBLE_EQ(m_stats->GetCyclePlatformCapacity(7), CDataStatistics::kMissingPlatform);
}

// A record of the discharge step whose voltage is stored as NaN (the bisection's second probe,
// k = 74, 0.75 mA·s) is not the platform: the crossing stays the record at 3.5 V (k = 50,
// 0.51 mA·s).
TEST_F(StatisticsQueries, PlatformPassesOverAVoltageThatIsNoNumber)
{
  Plan p = CraftedPlan();
  const auto values = p.values;
  p.values = [values](size_t step, uint32_t k, statstest::RecordValues& v) {
    values(step, k, v);
    if (step == 2 && k == 74)
      v.voltage = std::nanf("");
  };
  ASSERT_TRUE(statstest::WritePlan(PathOf("nan.qdr"), p));
  std::unique_ptr<Built> b = Build("nan.qdr");
  ASSERT_NE(b, nullptr);
  StatisticsSettings s = m_stats->Settings();
  CDataStatistics stats(&b->cache);
  ASSERT_EQ(stats.Create(s), 1);
  EXPECT_NEAR(stats.GetCyclePlatformCapacity(0), 0.51, 1e-6);
  EXPECT_EQ(stats.GetCyclePlatform(0).timeUs, TimeAt(151 + 50));
}

TEST_F(StatisticsQueries, PlatformWithCapacityOverlay)
{
  // Step 4 discharges as well, so the last discharge step of cycle 1 (step 5) has a preceding
  // capacity, which the overlay adds.
  Plan p = CraftedPlan();
  p.steps[4] = {2, 2, 30, -1000, 4.2, 4.1, 0.01};
  ASSERT_TRUE(statstest::WritePlan(PathOf("overlay.qdr"), p));
  CDataCache cache;
  ASSERT_TRUE(cache.Open(WPathOf("overlay.qdr")));
  StatisticsSettings s;
  s.capOverlay = 1;
  s.platformVoltage = 3.5;
  s.platformKind = 2;
  CDataStatistics stats(&cache);
  ASSERT_EQ(stats.Create(s), 1);
  ASSERT_EQ(stats.Cycles().size(), 2u);
  const StepStatRecord& st = stats.Steps()[5];
  const double preceding = stats.Index()->StepPreceding(5).capacity;
  ASSERT_GT(preceding, 0.2);
  const PlatformFigures f = stats.GetCyclePlatform(1);
  EXPECT_GT(f.capacity, preceding);
  EXPECT_NEAR(f.stepCapacity, preceding + st.capacity, 1e-6);
  s.capOverlay = 0;
  CDataStatistics plain(&cache);
  ASSERT_EQ(plain.Create(s), 1);
  EXPECT_NEAR(plain.GetCyclePlatform(1).capacity + preceding, f.capacity, 1e-6);
}

TEST_F(StatisticsQueries, Capacitance)
{
  // Charge step 0: 3.2 V is crossed nearest at k = 10, 3.8 V at k = 39.
  const double v1 = F(3.0 + 10.0 / 49.0);
  const double v2 = F(3.0 + 39.0 / 49.0);
  const double expected = std::fabs(F(0.40) - F(0.11)) / 1000.0 / std::fabs(v2 - v1);
  EXPECT_NEAR(m_stats->GetStepCapacitance(0, 3.8, 3.2), expected, 1e-9);
  // Kept for these voltages; other voltages are computed anew. Equal voltages give 0; so does a
  // voltage the step never reaches.
  EXPECT_NEAR(m_stats->GetStepCapacitance(0, 3.8, 3.2), expected, 1e-9);
  EXPECT_DOUBLE_EQ(m_stats->GetStepCapacitance(0, 3.5, 3.5), 0.0);
  EXPECT_DOUBLE_EQ(m_stats->GetStepCapacitance(0, 2.0, 3.5), 0.0);
  // Discharge step 2 stores its capacity positive (0.01 mA·s a record, from 0.01) while its
  // voltage falls from 4.0 by 0.01 V a record: 3.8 V is crossed at k = 20, 3.2 V at k = 80.
  auto dv = [](int k) { return F(4.0 + (3.01 - 4.0) * (k / 99.0)); };
  auto dq = [](int k) { return F(0.01 * (k + 1)); };
  EXPECT_NEAR(m_stats->GetStepCapacitance(2, 3.8, 3.2),
              std::fabs(dq(80) - dq(20)) / 1000.0 / std::fabs(dv(20) - dv(80)), 1e-9);
  // Types that have no capacitance give 0 (a rest step here).
  Plan p = CraftedPlan();
  p.steps[3] = {1, 4, 20, 0, 3.0, 4.0, 0.01};
  ASSERT_TRUE(statstest::WritePlan(PathOf("rest.qdr"), p));
  CDataCache cache;
  ASSERT_TRUE(cache.Open(WPathOf("rest.qdr")));
  CDataStatistics stats(&cache);
  ASSERT_EQ(stats.Create(StatisticsSettings{}), 1);
  ASSERT_EQ(stats.Steps()[3].type, 4);
  EXPECT_DOUBLE_EQ(stats.GetStepCapacitance(3, 3.2, 3.8), 0.0);
}

// The platform and super-capacitor voltages are volts whatever unit the scheme shows voltages
// in: with millivolts chosen, the platform still lies where the discharge step crosses 3.5 V
// (k = 50, 0.51 mA·s) and the capacitance is the one between 3.2 V and 3.8 V.
TEST_F(StatisticsQueries, VoltagesInMillivoltsLeaveThePlatformAndCapacitance)
{
  StatisticsSettings s = m_stats->Settings();
  s.voltageUnit = 0;
  CDataStatistics mv(m_cache.get());
  mv.SetChannelRanges(2000.0f, 5.0f);
  ASSERT_EQ(mv.Create(s), 1);
  EXPECT_NEAR(mv.GetCyclePlatformCapacity(0), 0.51, 1e-6);
  EXPECT_EQ(mv.GetCyclePlatform(0).timeUs, TimeAt(151 + 50));
  const double v1 = F(3.0 + 10.0 / 49.0);
  const double v2 = F(3.0 + 39.0 / 49.0);
  EXPECT_NEAR(mv.GetStepCapacitance(0, 3.8, 3.2),
              std::fabs(F(0.40) - F(0.11)) / 1000.0 / std::fabs(v2 - v1), 1e-9);
}

TEST_F(StatisticsQueries, Lookups)
{
  EXPECT_EQ(m_stats->GetCycle(2), nullptr);
  EXPECT_EQ(m_stats->FindCycleOfStep(0), 0u);
  EXPECT_EQ(m_stats->FindCycleOfStep(4), 1u);
  EXPECT_EQ(m_stats->FindCycleOfStep(99), 0u);
  ASSERT_NE(m_stats->FindStepOfRecord(150), nullptr);
  EXPECT_EQ(m_stats->FindStepOfRecord(150)->index, 1u);
  EXPECT_EQ(m_stats->FindStepOfRecord(151)->index, 2u);
  EXPECT_EQ(m_stats->FindStepOfRecord(331), nullptr);

  unsigned c = 0;
  unsigned k = 0;
  m_stats->LocateRecord(280, &c, &k);
  EXPECT_EQ(c, 1u);
  EXPECT_EQ(k, 1u);
  m_stats->LocateRecord(0, &c, &k);
  EXPECT_EQ(c, 0u);
  EXPECT_EQ(k, 0u);
  m_stats->LocateRecord(331, &c, &k);
  EXPECT_EQ(c, CDataStatistics::kNone);
  EXPECT_EQ(k, CDataStatistics::kNone);

  EXPECT_EQ(m_stats->SumCycleRecords(0, nullptr), 251);
  const std::vector<uint32_t> skip = {1};
  EXPECT_EQ(m_stats->SumCycleRecords(0, &skip), 150);
  EXPECT_EQ(m_stats->SumCycleRecords(5, nullptr), 0);

  EXPECT_EQ(m_stats->FindPosFromTime(0), 1u);
  EXPECT_EQ(m_stats->FindPosFromTime(1), 1u);
  EXPECT_EQ(m_stats->FindPosFromTime(TimeAt(100) + 1), 100u);
  EXPECT_EQ(m_stats->FindPosFromTime(TimeAt(290) + 7), 290u);
  EXPECT_EQ(m_stats->FindPosFromTime(TimeAt(400)), 0u);
  // A time a record carries finds that record, the file's last one too.
  for (uint32_t pos = 0; pos <= 330; ++pos)
    EXPECT_EQ(m_stats->FindPosFromTime(TimeAt(pos)), pos) << pos;

  double ch = 0;
  double dis = 0;
  m_stats->GetFirstChargeDischargeValues(&ch, &dis);
  // The first charge is both charge steps before the first discharge (0.50 and 1.01 mA·s).
  EXPECT_NEAR(ch, 1.51, 1e-6);
  EXPECT_NEAR(dis, 1.0, 1e-6);
  EXPECT_NEAR(m_stats->GetCycleEfficiency(0), 1.0 / 1.51 * 100.0, 1e-3);
  // A cycle without charge (step 2 alone, by mode 5 from step 3, one step a cycle).
  StatisticsSettings one;
  one.cycleType = 5;
  one.cycleStart = 3;
  one.cycleLength = 1;
  CDataStatistics alone(m_cache.get());
  ASSERT_EQ(alone.Create(one), 1);
  const CycleSteps& aloneSteps = alone.GetCycle(1)->steps;
  ASSERT_EQ(std::vector<uint32_t>(aloneSteps.begin(), aloneSteps.end()), std::vector<uint32_t>{2});
  EXPECT_DOUBLE_EQ(alone.GetCycle(1)->chargeCapacity, 0.0);
  EXPECT_DOUBLE_EQ(alone.GetCycleEfficiency(1), 100.0);
  EXPECT_DOUBLE_EQ(alone.GetCycleCCRatio(1), 0.0);
  EXPECT_DOUBLE_EQ(alone.GetCycleCCPercent(alone.GetCycle(1)), CDataStatistics::kMissing);
  EXPECT_EQ(m_stats->GetAuxChannelCount(), 0);
}

}  // namespace
