/*
 * Tests that a step list is cut into the right cycles and that an index built from a file answers
 * queries. The division tests build step lists in memory and pass them to DivideCycles, checking
 * the results against hand-written openings or against a plain single-pass model in the same file.
 * The fixture tests work on small planned data files, open them through a cache and build
 * statistics on top. They cover an index shared by two statistics objects, the answers given when
 * nothing was built, and settings passed at build time.
 */
#include "program/data/data_statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>

#include "language/type_names.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics_test_fixture.h"
#include "program/data/data_test_fixture.h"

namespace {

using statstest::Plan;
using statstest::StepPlan;

// --- Cycle division ------------------------------------------------------------------------------

struct DivisionCase {
  const char* name;
  int mode;
  // Only the mode 5 cases set this and per: the index of the step where regular cutting starts,
  // and the number of steps in a cycle. The other modes leave both at 0.
  unsigned first;
  unsigned per;
  std::vector<std::pair<uint8_t, uint8_t>> steps;  // (step number, type)
  std::vector<double> endCurrents;                 // empty: 1 for every step
  std::vector<uint32_t> firstSteps;                // expected first step of each cycle
};

class CycleDivision : public ::testing::TestWithParam<DivisionCase> {};

TEST_P(CycleDivision, OpensCyclesAsTheModeSays)
{
  const DivisionCase& c = GetParam();
  std::vector<StepStatRecord> steps;
  for (size_t i = 0; i < c.steps.size(); ++i) {
    StepStatRecord s;
    s.index = static_cast<uint32_t>(i);
    s.stepNo = c.steps[i].first;
    s.type = c.steps[i].second;
    // A default of 1 makes every step live, so only the mode 3 cases that list their currents
    // depend on this value.
    s.endCurrent = c.endCurrents.empty() ? 1.0 : c.endCurrents[i];
    steps.push_back(s);
  }
  const CycleList cycles = DivideCycles(steps, c.mode, c.first, c.per);
  // Told apart from the cycle count because mode 4 must give no cycle even though its list has
  // steps.
  const int made = cycles.empty() ? 0 : 1;
  std::vector<uint32_t> firsts;
  for (const CycleStatRecord& cy : cycles)
    firsts.push_back(cy.firstStep);
  EXPECT_EQ(firsts, c.firstSteps) << c.name;
  EXPECT_EQ(made, c.firstSteps.empty() ? 0 : 1) << c.name;
  // Every step sits in exactly one cycle, in order, and lastStep closes each cycle.
  uint32_t next = 0;
  for (const CycleStatRecord& cy : cycles) {
    // Stops the test here, since front() and back() on an empty list are undefined.
    ASSERT_FALSE(cy.steps.empty());
    EXPECT_EQ(cy.steps.front(), cy.firstStep);
    EXPECT_EQ(cy.steps.back(), cy.lastStep);
    for (uint32_t k : cy.steps)
      EXPECT_EQ(k, next++);
  }
  // When no cycle was made, next stays 0 while the list still has steps, so the totals are
  // compared only for a real division.
  if (made) {
    EXPECT_EQ(next, c.steps.size());
  }
}

// Types: 1 CC charge, 2 CC discharge, 3 CV charge, 4 rest, 7 CCCV charge, 8 power discharge.
INSTANTIATE_TEST_SUITE_P(
    Modes, CycleDivision,
    ::testing::Values(
        DivisionCase{"mode1 jumps back",
                     1,
                     0,
                     0,
                     {{1, 1}, {2, 4}, {3, 2}, {1, 1}, {2, 4}, {3, 2}},
                     {},
                     {0, 3}},
        DivisionCase{
            "mode1 equal numbers each open", 1, 0, 0, {{1, 1}, {1, 1}, {2, 2}}, {}, {0, 1}},
        DivisionCase{"mode2 charge after discharge",
                     2,
                     0,
                     0,
                     {{1, 1}, {2, 3}, {3, 4}, {4, 2}, {5, 4}, {6, 1}, {7, 3}, {8, 2}},
                     {},
                     {0, 5}},
        DivisionCase{"mode2 leading discharges stay in cycle 0",
                     2,
                     0,
                     0,
                     {{1, 2}, {2, 4}, {3, 1}, {4, 2}, {5, 1}},
                     {},
                     {0, 2, 4}},
        DivisionCase{"mode2 charge types of one run share a cycle",
                     2,
                     0,
                     0,
                     {{1, 1}, {2, 7}, {3, 3}, {4, 2}},
                     {},
                     {0}},
        DivisionCase{
            "mode3 discharge types open two cycles", 3, 0, 0, {{1, 2}, {2, 8}, {3, 1}}, {}, {0, 1}},
        DivisionCase{"mode3 rest does not arm", 3, 0, 0, {{1, 2}, {2, 4}, {3, 2}}, {0, 0, 1}, {0}},
        DivisionCase{"mode3 live step arms", 3, 0, 0, {{1, 2}, {2, 4}, {3, 2}}, {0, 1, 1}, {0, 2}},
        DivisionCase{"mode5 every n from start",
                     5,
                     1,
                     2,
                     {{1, 1}, {2, 2}, {3, 1}, {4, 2}, {5, 1}},
                     {},
                     {0, 1, 3}},
        DivisionCase{
            "mode5 start beyond steps starts at 0", 5, 9, 2, {{1, 1}, {2, 2}, {3, 1}}, {}, {0, 2}},
        DivisionCase{"mode5 count 0 counts as 1", 5, 0, 0, {{1, 1}, {2, 2}, {3, 1}}, {}, {0, 1, 2}},
        DivisionCase{"mode4 makes no cycle", 4, 0, 0, {{1, 1}, {2, 2}}, {}, {}}));

// The step openings of one reading from the first step to the last, as a division goes.
std::vector<uint32_t> OpeningsReadInOne(const std::vector<StepStatRecord>& steps, int mode,
                                        size_t start, size_t per)
{
  std::vector<uint32_t> out;
  // In mode 2, 1 means a charge was seen last and 2 a discharge, so the next charge opens a cycle.
  // In mode 3, 2 means a live step has armed the next discharge and 1 that a discharge has used
  // that up. 0 is the state before either.
  int state = 0;
  bool firstFlag = true;
  for (size_t i = 0; i < steps.size(); ++i) {
    const StepStatRecord& st = steps[i];
    // Modes 2 and 3 react only to the first step of a run of one type, so a cut inside a run must
    // know the type before it. The i == 0 test comes first because there is no earlier step to
    // read.
    const bool newType = i == 0 || st.type != steps[i - 1].type;
    bool opens = i == 0;
    if (mode == 1 && i > 0 && st.stepNo <= steps[i - 1].stepNo)
      opens = true;
    // Types 2, 4, 1, 2, 1 trace as follows: step 0 opens as the first step and sets state 2, the
    // rest changes nothing, step 2 opens and sets 1, step 3 sets 2 and step 4 opens, giving 0, 2,
    // 4.
    if (mode == 2 && newType && IsChargeStep(st.type)) {
      opens = opens || state == 2;
      state = 1;
    } else if (mode == 2 && newType && IsDischargeStep(st.type) && (state == 1 || firstFlag)) {
      // firstFlag lets a discharge that precedes any charge set the state too; without it, the
      // first charge after leading discharges would not open a cycle.
      state = 2;
      firstFlag = false;
    }
    if (mode == 3 && newType && IsDischargeStep(st.type)) {
      // Tested before the current check below, so a discharge can arm only a later one. With types
      // 2, 4, 2 and end currents 0, 0, 1 the last step finds state 1 and does not open; in the
      // other order it would arm itself and open.
      opens = opens || state == 2;
      state = 1;
    }
    if (mode == 3 && newType && st.endCurrent != 0 && (state == 1 || firstFlag)) {
      state = 2;
      firstFlag = false;
    }
    // per must not be 0 in mode 5; the other modes stop at the first test and never reach the
    // remainder. The i > start test also keeps the unsigned difference from wrapping. Start 1 and
    // per 2 over five steps open 0, 1 and 3.
    if (mode == 5 && (i == start || (i > start && (i - start) % per == 0)))
      opens = true;
    if (opens)
      out.push_back(static_cast<uint32_t>(i));
  }
  return out;
}

// A long step list is divided in stretches side by side: the cycles are those of one reading,
// with runs of one type and long rests across the cuts (a stretch that is all rest leaves the
// state it found), and each cycle sums its own steps.
TEST(CycleDivision, LongListReadInStretchesDividesAsOneReading)
{
  // The fixed seed and plain remainders, instead of library distributions, give the same list on
  // every standard library.
  std::mt19937 rng(11);
  const uint8_t types[] = {1, 2, 4, 4, 16, 17, 5, 6};
  std::vector<StepStatRecord> steps;
  // The size is checked only between runs, so a long last run can carry the list past 300000
  // steps.
  while (steps.size() < 300000) {
    const uint8_t type = types[rng() % std::size(types)];
    // About one run in 50 has 20000 to 49999 steps, the others 1 to 4.
    const uint32_t run = rng() % 50 == 0 ? 20000 + rng() % 30000 : 1 + rng() % 4;
    for (uint32_t r = 0; r < run; ++r) {
      StepStatRecord st;
      st.index = static_cast<uint32_t>(steps.size());
      st.type = type;
      st.stepNo = 1 + rng() % 6;
      st.endCurrent = rng() % 3 == 0 ? 0.0 : 1.0;
      // Multiples of 0.25 are exact in binary, so capacity sums come out the same in whatever
      // order they are added, unlike the energies.
      st.capacity = 0.25 * (rng() % 8);
      st.energy = 0.1 * (rng() % 16) + 0.3;  // sums that depend on their order of addition
      st.eventClass = rng() % 97 == 0 ? rng() % 4 : 0;
      steps.push_back(st);
    }
  }
  const struct {
    int mode;
    unsigned first, per;
  } cases[] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {5, 70001, 3}};
  // The mode 5 case starts at 70001, so its first cycle is one long stretch of steps 0 to 70000
  // and the rest are cycles of three.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const CycleList cycles = DivideCycles(steps, c.mode, c.first, c.per);
    const std::vector<uint32_t> expected = OpeningsReadInOne(steps, c.mode, c.first, c.per);
    ASSERT_EQ(cycles.size(), expected.size());
    for (size_t k = 0; k < cycles.size(); ++k) {
      ASSERT_EQ(cycles[k].firstStep, expected[k]) << k;
      ASSERT_EQ(cycles[k].index, k);
    }
    EXPECT_EQ(cycles.back().lastStep, steps.size() - 1);
    // Each cycle's sums and event class are those of its own steps added in order, whether the
    // division read them as one or not.
    for (size_t k = 0; k < cycles.size(); ++k) {
      const CycleStatRecord& cy = cycles[k];
      // Element 0 sums capacity, element 1 energy.
      double charge[2] = {0, 0};
      double discharge[2] = {0, 0};
      uint8_t eventClass = 0;
      for (uint32_t i = cy.firstStep; i <= cy.lastStep; ++i) {
        const StepStatRecord& st = steps[i];
        const bool pulse = st.type == 16 || st.type == 17;
        eventClass = std::max<uint8_t>(eventClass, st.eventClass);
        // A pulse step of capacity exactly 0 falls through to the discharge side. It adds no
        // capacity there, but its energy is at least 0.3, so a wrong side would show.
        if (IsChargeStep(st.type) || (pulse && st.capacity > 0)) {
          charge[0] += st.capacity;
          charge[1] += st.energy;
        } else if (IsDischargeStep(st.type) || pulse) {
          discharge[0] += st.capacity;
          discharge[1] += st.energy;
        }
      }
      // Exact equality, not a tolerance: the energies round differently when added in another
      // order, so the division must add each cycle's steps from first to last.
      ASSERT_EQ(cy.chargeCapacity, charge[0]) << k;
      ASSERT_EQ(cy.chargeEnergy, charge[1]) << k;
      ASSERT_EQ(cy.dischargeCapacity, discharge[0]) << k;
      ASSERT_EQ(cy.dischargeEnergy, discharge[1]) << k;
      ASSERT_EQ(cy.eventClass, eventClass) << k;
      ASSERT_EQ(cy.sumsValid, 1u) << k;
    }
    // Adds up per cycle what the loop below adds per step; a step lost or counted twice would make
    // the totals differ.
    double sums = 0;
    for (const CycleStatRecord& cy : cycles)
      sums += cy.chargeCapacity + cy.dischargeCapacity;
    double expectedSums = 0;
    for (const StepStatRecord& st : steps)
      if (IsChargeStep(st.type) || IsDischargeStep(st.type) || st.type == 16 || st.type == 17)
        expectedSums += st.capacity;
    EXPECT_DOUBLE_EQ(sums, expectedSums);
  }
}

// Checks by hand which sums each kind of step feeds.
TEST(CycleSums, ChargeDischargeAndPulseSteps)
{
  std::vector<StepStatRecord> steps;
  auto add = [&](uint8_t type, double cap, double energy) {
    StepStatRecord s;
    s.index = static_cast<uint32_t>(steps.size());
    s.stepNo = static_cast<uint32_t>(steps.size() + 1);
    s.type = type;
    s.capacity = cap;
    s.energy = energy;
    steps.push_back(s);
  };
  add(1, 2.0, 8.0);   // charge
  add(4, 0.0, 0.0);   // rest adds nothing
  add(2, 1.5, 5.0);   // discharge
  add(16, 0.5, 1.0);  // pulse, positive: charge sums
  add(17, 0.0, 0.25);  // simulation, 0: discharge sums
  const CycleList cycles = DivideCycles(steps, 5, 0, 100);
  ASSERT_EQ(cycles.size(), 1u);
  const CycleStatRecord& c = cycles[0];
  // 2.0 from the charge plus 0.5 from the positive pulse; energy is 8.0 + 1.0. On the discharge
  // side the zero-capacity step adds only its energy, 5.0 + 0.25.
  EXPECT_DOUBLE_EQ(c.chargeCapacity, 2.5);
  EXPECT_DOUBLE_EQ(c.chargeEnergy, 9.0);
  EXPECT_DOUBLE_EQ(c.dischargeCapacity, 1.5);
  EXPECT_DOUBLE_EQ(c.dischargeEnergy, 5.25);
  EXPECT_EQ(c.sumsValid, 1u);
  // No charge step follows the discharge, so mode 2 never opens a second cycle.
  EXPECT_EQ(DivideCycles(steps, 2, 0, 0).size(), 1u);
  EXPECT_TRUE(DivideCycles({}, 2, 0, 0).empty());
  // Without a cache there are no steps to divide, and the call must report 0.
  CDataStatistics empty(nullptr);
  EXPECT_EQ(empty.CreateCycles(2, 0, 0), 0);
}

using statstest::StatisticsBuild;

TEST_F(StatisticsBuild, SecondPairSharesTheIndexAndOutlivesTheSource)
{
  Plan plan = CellPlan(2, 8);
  DeviceLogRecord ev{};
  ev.LogKind = DeviceLogRecord::kHardwareLog;
  // Record numbers count from 1 and positions from 0, so this event belongs to position 11, which
  // the lookup near the end uses.
  ev.RecordNo = 12;
  ev.LogTimeUs = 5;
  ev.EventCode = 11;  // class 3
  plan.log.push_back(ev);
  auto cache = Open("copy.qdr", plan);
  auto second = std::make_unique<CDataCache>();
  ASSERT_TRUE(second->Open(WPathOf("copy.qdr")));
  // Held by pointer so that it can be destroyed in the middle of the test.
  auto source = std::make_unique<CDataStatistics>(cache.get());
  source->SetSettings(Defaults());
  ASSERT_EQ(source->Create(), 1);
  ASSERT_FALSE(source->BoundaryPositions().empty());
  const size_t boundaries = source->BoundaryPositions().size();
  ASSERT_FALSE(source->OpenCircuit().empty());
  const std::shared_ptr<const StepIndex> shared = source->Index();

  CDataStatistics copy(second.get());
  ASSERT_EQ(source->CopyTo(&copy), 1);
  EXPECT_TRUE(copy.IsBuilt());
  // Nothing is copied or moved: both read one index, the boundary records stay with both.
  EXPECT_EQ(copy.Index().get(), shared.get());
  EXPECT_EQ(copy.BoundaryPositions().size(), boundaries);
  EXPECT_EQ(source->BoundaryPositions().size(), boundaries);
  const std::span<const uint8_t> var = shared->VarPart(shared->OpenCircuit()[0]);
  EXPECT_EQ(var.size(), 20u);  // the file's real variable length, not a 768-byte area
  const StepList steps = source->Steps();
  // The statistics object goes before the cache it was built on.
  source.reset();
  cache.reset();

  ASSERT_EQ(copy.Steps().size(), steps.size());
  for (size_t c = 0; c < copy.Cycles().size(); ++c) {
    for (size_t k = 0; k < copy.Cycles()[c].steps.size(); ++k) {
      const StepStatRecord* s = copy.GetCycleStep(copy.Cycles()[c], k);
      ASSERT_NE(s, nullptr);
      // The step must lie inside the copy's own step array, not be a temporary or a separate
      // record.
      EXPECT_GE(s, copy.Steps().data());
      EXPECT_LT(s, copy.Steps().data() + copy.Steps().size());
    }
  }
  // The step holding record 12 names its event in the index's list.
  const StepStatRecord* s = copy.FindStepOfRecord(11);
  ASSERT_NE(s, nullptr);
  const std::span<const StepLogEvent> events = copy.Index()->StepEvents(s->index);
  ASSERT_EQ(events.size(), 1u);
  // The event's eventIndex must lead back to the very same element, so the step's events are a
  // view into the index's list.
  ASSERT_EQ(events.data(), &copy.Events()[events[0].eventIndex]);
  EXPECT_EQ(events[0].recordNo, 12u);
  EXPECT_EQ(events[0].position, 11u);
  EXPECT_EQ(s->eventClass, 3);
  // The copy answers its queries through its own cursor.
  const double median = copy.GetCycleDischargeMedianVoltage(0);
  EXPECT_GT(median, 2.8);
  EXPECT_LT(median, 4.0);
}

TEST_F(StatisticsBuild, EmptyIndexAnswersNone)
{
  Plan plan;
  plan.steps.push_back({1, 1, 0});  // a step section but no records
  EXPECT_TRUE(statstest::WritePlan(PathOf("empty.qdr"), plan));
  CDataCache cache;
  const bool opened = cache.Open(WPathOf("empty.qdr"));
  // Whether or not a file without records opens, the build must give 0; a null cache stands in
  // when it does not.
  CDataStatistics stats(opened ? &cache : nullptr);
  stats.SetSettings(Defaults());
  EXPECT_EQ(stats.Create(), 0);
  // Start at 0 so that the kNone values below can only have been written by LocateRecord.
  unsigned c = 0;
  unsigned k = 0;
  stats.LocateRecord(0, &c, &k);
  EXPECT_EQ(c, CDataStatistics::kNone);
  EXPECT_EQ(k, CDataStatistics::kNone);
  EXPECT_EQ(stats.GetCycle(0), nullptr);
  EXPECT_EQ(stats.FindStepOfRecord(0), nullptr);
  // Here and in the time lookup, nothing found is 0, not kNone, so a caller cannot tell it from a
  // real first cycle or position.
  EXPECT_EQ(stats.FindCycleOfStep(3), 0u);
  EXPECT_EQ(stats.FindPosFromTime(5000000), 0u);
  EXPECT_EQ(stats.SumCycleRecords(0, nullptr), 0);
  EXPECT_DOUBLE_EQ(stats.GetCycleEfficiency(0), CDataStatistics::kMissing);
  EXPECT_DOUBLE_EQ(stats.GetCyclePlatformCapacity(0), CDataStatistics::kMissingPlatform);
  EXPECT_DOUBLE_EQ(stats.GetCycleCCPercent(nullptr), CDataStatistics::kMissing);
  EXPECT_DOUBLE_EQ(stats.GetStepChargeMedianVoltage(0), 0.0);
  EXPECT_EQ(stats.GetMinAuxRecordCount(), 0u);
  // Start at -1 to show that the call writes 0 even without any data.
  double ch = -1;
  double dis = -1;
  stats.GetFirstChargeDischargeValues(&ch, &dis);
  EXPECT_EQ(ch, 0.0);
  EXPECT_EQ(dis, 0.0);
}

TEST_F(StatisticsBuild, SettingsAreGivenAtBuild)
{
  Plan plan = CellPlan(2, 6);
  auto cache = Open("provider.qdr", plan);
  StatisticsSettings s;
  s.cycleType = 5;
  // Step 0 forms a cycle by itself and the next five steps form the second, so the two cycles
  // expected below mean the plan has no step at index 6.
  s.cycleStart = 1;
  s.cycleLength = 5;
  s.capOverlay = 0;
  CDataStatistics stats(cache.get());
  // The settings go in with the build call here; the refused build at the end sets them first and
  // then calls Create without arguments.
  EXPECT_EQ(stats.Create(s), 1);
  EXPECT_EQ(stats.Cycles().size(), 2u);
  EXPECT_EQ(stats.CapOverlay(), 0);
  EXPECT_EQ(stats.Index()->Settings().cycleLength, 5u);
  s.cycleType = 4;
  stats.SetSettings(s);
  EXPECT_EQ(stats.Create(), 0);  // mode 4 refuses the file
}

}  // namespace
