#include "program/data/step_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/data_statistics_test_fixture.h"
#include "program/data/record_file.h"

namespace {

using statstest::Plan;
using statstest::StatisticsBuild;

// Every answer of the index that reads records, in one list, so that runs can be compared.
std::vector<double> AskEverything(const StepIndex& index, RecordCursor& cursor, bool backwards)
{
  std::vector<double> out;
  const size_t cycles = index.Cycles().size();
  const size_t steps = index.Steps().size();
  for (size_t n = 0; n < cycles; ++n) {
    const unsigned c = static_cast<unsigned>(backwards ? cycles - 1 - n : n);
    out.push_back(index.GetCycleCCCapacity(c, cursor));
    out.push_back(index.GetCycleCVCapacity(index.GetCycle(c), cursor));
    out.push_back(index.GetCyclePlatformCapacity(c, cursor));
    out.push_back(static_cast<double>(index.PlatformOf(c, cursor).timeUs));
    out.push_back(index.GetCycleChargeMedianVoltage(c, cursor));
    out.push_back(index.GetCycleDischargeMedianVoltage(c, cursor));
  }
  for (size_t n = 0; n < steps; ++n) {
    const unsigned s = static_cast<unsigned>(backwards ? steps - 1 - n : n);
    const StepStatRecord& st = index.Steps()[s];
    out.push_back(index.GetStepCapacitance(s, 3.2, 3.8, cursor));
    out.push_back(index.FindPosFromTime(st.startTime + 1, cursor));
    unsigned pos = 0;
    out.push_back(index.FindPosFromSeq(st.startSeq, &pos, 0, cursor));
    out.push_back(pos);
    unsigned cycle = 0;
    unsigned k = 0;
    index.LocateRecord(st.endPos, &cycle, &k);
    out.push_back(cycle);
    out.push_back(k);
  }
  if (backwards) {
    // Put the answers back in the forward order: cycles first, then steps, each reversed.
    std::vector<double> forward;
    for (size_t n = cycles; n-- > 0;)
      forward.insert(forward.end(), out.begin() + n * 6, out.begin() + n * 6 + 6);
    const size_t base = cycles * 6;
    for (size_t n = steps; n-- > 0;)
      forward.insert(forward.end(), out.begin() + base + n * 6, out.begin() + base + n * 6 + 6);
    out.swap(forward);
  }
  return out;
}

double TraverseVoltages(const std::wstring& path, uint64_t& count)
{
  CDataCache cache;
  count = 0;
  if (!cache.Open(path))
    return 0;
  CDataCacheCursor cursor{&cache};
  double sum = 0;
  for (bool ok = cursor.Seek(0); ok; ok = cursor.MoveNext()) {
    uint64_t at = 0;
    sum += cursor.Read(at)->GetVoltage();
    ++count;
  }
  return sum;
}

TEST_F(StatisticsBuild, TwoQueryingThreadsAndATraversalGiveTheSingleThreadAnswers)
{
  Plan plan = CellPlan(40, 400);
  // A constant-current-constant-voltage step a cycle, whose figures are searched in the records.
  for (size_t c = 0; c < 40; ++c)
    plan.steps.insert(plan.steps.begin() + static_cast<long>(c * 6 + 1),
                      {7, 7, 300, 1.0, 3.0, 4.2, 0.01});
  auto cache = Open("threads.qdr", plan);
  StatisticsSettings s = Defaults();
  s.platformVoltage = 3.5;

  // The answers of one thread alone, from an index of its own.
  CDataStatistics alone(cache.get());
  alone.SetChannelRanges(2000.0f, 5.0f);
  ASSERT_EQ(alone.Create(s), 1);
  const std::vector<double> expected = AskEverything(*alone.Index(), alone.Cursor(), false);
  uint64_t records = 0;
  const double voltages = TraverseVoltages(WPathOf("threads.qdr"), records);
  ASSERT_GT(records, 50000u);

  // One shared index whose kept figures are still to be computed.
  CDataStatistics built(cache.get());
  built.SetChannelRanges(2000.0f, 5.0f);
  ASSERT_EQ(built.Create(s), 1);
  const std::shared_ptr<const StepIndex> shared = built.Index();
  const std::shared_ptr<const RecordFile> file = cache->GetRecordFile();
  std::vector<double> first;
  std::vector<double> second;
  uint64_t traversed = 0;
  double traversedSum = 0;
  {
    std::thread a([&] {
      RecordCursor cursor(file);
      first = AskEverything(*shared, cursor, false);
    });
    std::thread b([&] {
      RecordCursor cursor(file);
      second = AskEverything(*shared, cursor, true);
    });
    std::thread c([&] { traversedSum = TraverseVoltages(WPathOf("threads.qdr"), traversed); });
    a.join();
    b.join();
    c.join();
  }
  EXPECT_EQ(first, expected);
  EXPECT_EQ(second, expected);
  EXPECT_EQ(traversed, records);
  EXPECT_DOUBLE_EQ(traversedSum, voltages);
}

TEST_F(StatisticsBuild, RandomRecordReadsLeaveASequentialReaderInPlace)
{
  auto cache = Open("random.qdr", CellPlan(3, 50));
  CDataCacheCursor sequential{cache.get()};
  ASSERT_TRUE(sequential.Seek(10));
  RecordCursor cursor(cache->GetRecordFile());
  const uint64_t n = cursor.RecordCount();
  ASSERT_GT(n, 100u);
  // One read each; a record asked again is not read again.
  const uint8_t* last = cursor.At(n - 1);
  ASSERT_NE(last, nullptr);
  EXPECT_NE(cursor.At(3), nullptr);
  EXPECT_NE(cursor.At(3), nullptr);
  EXPECT_EQ(cursor.ReadCount(), 2u);
  EXPECT_EQ(cursor.At(n), nullptr);
  // The sequential reader goes on from where it stood.
  ASSERT_TRUE(sequential.MoveNext());
  uint64_t at = 0;
  ASSERT_NE(sequential.Read(at), nullptr);
  EXPECT_EQ(at, 11u);
}

TEST_F(StatisticsBuild, IndexKeepsVariablePartsAtTheFilesLength)
{
  auto cache = Open("arena.qdr", CellPlan(2, 20));
  CDataStatistics stats(cache.get());
  ASSERT_EQ(stats.Create(Defaults()), 1);
  const StepIndex& index = *stats.Index();
  const uint32_t var = index.Data().varLength;
  ASSERT_GT(var, 0u);
  ASSERT_FALSE(index.OpenCircuit().empty());
  for (const IndexRecord& r : index.OpenCircuit())
    EXPECT_EQ(index.VarPart(r).size(), var);
  for (const IndexRecord& r : index.StepEnds())
    EXPECT_EQ(index.VarPart(r).size(), var);
  // The boundary records are named by position: every step's first and last record, in rising
  // sequence numbers, read back whole through a cursor.
  RecordCursor cursor(cache->GetRecordFile());
  const std::vector<uint32_t>& bounds = index.BoundaryPositions();
  for (const StepStatRecord& st : index.Steps())
    for (uint32_t pos : {st.startPos, st.endPos})
      EXPECT_TRUE(std::binary_search(bounds.begin(), bounds.end(), pos)) << pos;
  uint32_t lastSeq = 0;
  for (uint32_t pos : bounds) {
    const uint8_t* bytes = cursor.At(pos);
    ASSERT_NE(bytes, nullptr);
    uint32_t seq = 0;
    std::memcpy(&seq, bytes + 8, 4);
    EXPECT_GT(seq, lastSeq);
    lastSeq = seq;
  }
  // The readers' form gives the 768-byte area back, zero beyond the stored bytes.
  const VYK90::ChlPos p = index.ToChlPos(index.StepEnds()[0]);
  const std::span<const uint8_t> stored = index.VarPart(index.StepEnds()[0]);
  EXPECT_TRUE(std::equal(stored.begin(), stored.end(), p.VarBuffer.get()));
  EXPECT_EQ(p.VarBuffer[var], 0);
  // The arena holds the variable parts the index names (a step whose part is its step-end
  // entry's names that one), and no more than the few records the build itself dropped (steps
  // built again, unpaired section records), also after a rebuild.
  auto named = [](const StepIndex& i) {
    std::set<uint32_t> slots;
    for (const IndexRecord& r : i.OpenCircuit())
      slots.insert(r.varSlot);
    for (const IndexRecord& r : i.StepEnds())
      slots.insert(r.varSlot);
    for (const StepStatRecord& st : i.Steps())
      slots.insert(st.varSlot);
    slots.erase(IndexRecord::kNoVarPart);
    return slots.size() * i.Data().varLength;
  };
  EXPECT_GE(index.Data().arena.Size(), named(index));
  EXPECT_LE(index.Data().arena.Size(), named(index) + 4 * var);
  for (int rebuild = 0; rebuild < 3; ++rebuild) {
    ASSERT_EQ(stats.CreateSteps(), 1);
    const StepIndex& again = *stats.Index();
    EXPECT_LE(again.Data().arena.Size(), named(again) + 4 * var);
  }
}

}  // namespace

namespace {

// Steps given as (type, capacity, last record id); energy is ten times the capacity.
StepIndex MakeRunIndex(const std::vector<std::tuple<uint8_t, double, uint32_t>>& steps)
{
  StepIndexData d;
  for (const auto& [type, capacity, lastId] : steps) {
    StepStatRecord st;
    st.index = static_cast<uint32_t>(d.steps.size());
    st.type = type;
    st.capacity = capacity;
    st.energy = capacity * 10;
    st.endSeq = lastId;
    d.steps.push_back(st);
  }
  return StepIndex(std::move(d));
}

// Charge 1, rest 4 and discharge 2 runs: a run goes back to the last step of the other
// direction; a rest record joins the run of the nearest charge or discharge step before it.
TEST_F(StatisticsBuild, RebuildsLeaveAHeldIndexWholeAndKeepTheSteps)
{
  auto cache = Open("redivide.qdr", CellPlan(3, 20));
  CDataStatistics stats(cache.get());
  ASSERT_EQ(stats.Create(Defaults()), 1);
  const StepList steps = stats.Steps();
  std::vector<std::vector<uint8_t>> vars;
  for (const StepStatRecord& st : steps) {
    const std::span<const uint8_t> v = stats.Index()->StepVarPart(st);
    vars.emplace_back(v.begin(), v.end());
  }
  const size_t openCircuit = stats.OpenCircuit().size();
  const size_t cycles = stats.Cycles().size();
  auto sameSteps = [&](const StepIndex& index) {
    ASSERT_EQ(index.Steps().size(), steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
      const StepStatRecord& st = index.Steps()[i];
      EXPECT_EQ(st.startPos, steps[i].startPos);
      EXPECT_EQ(st.endPos, steps[i].endPos);
      EXPECT_EQ(st.capacity, steps[i].capacity);
      EXPECT_EQ(st.chargeMedianVoltage, steps[i].chargeMedianVoltage);
      // (A continued build makes its last two steps again by scanning, each with its first
      // record's variable part.)
      const std::span<const uint8_t> v = index.StepVarPart(st);
      if (i + 2 < steps.size()) {
        EXPECT_TRUE(std::equal(v.begin(), v.end(), vars[i].begin(), vars[i].end())) << i;
      }
    }
  };
  // A reader holding the index keeps it whole while the owner divides anew.
  std::shared_ptr<const StepIndex> held = stats.Index();
  ASSERT_EQ(stats.CreateCycles(5, 0, 1), 1);
  EXPECT_EQ(held->Cycles().size(), cycles);
  sameSteps(*held);
  sameSteps(*stats.Index());
  EXPECT_EQ(held->OpenCircuit().size(), openCircuit);
  EXPECT_EQ(stats.OpenCircuit().size(), openCircuit);
  EXPECT_EQ(stats.Cycles().size(), steps.size());
  // Held by nobody else, the index gives its lists to the next division and a continued build.
  held.reset();
  ASSERT_EQ(stats.CreateCycles(5, 0, 2), 1);
  sameSteps(*stats.Index());
  EXPECT_EQ(stats.OpenCircuit().size(), openCircuit);
  EXPECT_EQ(stats.Cycles().size(), (steps.size() + 1) / 2);
  ASSERT_EQ(stats.CreateSteps(), 1);
  sameSteps(*stats.Index());
  EXPECT_EQ(stats.Cycles().size(), (steps.size() + 1) / 2);
}

// A pulse test: a rest, then discharge and charge pulses of 5 records (1 s apart) with rests
// between, and a jump back from step 7 to the charge pulse of step 4.
TEST_F(StatisticsBuild, ADivisionSharesTheStepsAndDividesThemAsTheFileSays)
{
  Plan plan;
  // (step number, type, records, current mA, first and last voltage V, mA·s added a record)
  plan.steps = {{1, 4, 5, 0, 3.60, 3.60, 0}, {2, 2, 5, -500, 3.55, 3.50, 500},
                {3, 4, 5, 0, 3.56, 3.57, 0}, {4, 1, 5, 450, 3.62, 3.66, 450},
                {5, 4, 5, 0, 3.60, 3.59, 0}, {6, 2, 5, -400, 3.54, 3.51, 400},
                {7, 4, 5, 0, 3.56, 3.57, 0}, {4, 1, 5, 550, 3.63, 3.68, 550},
                {5, 4, 5, 0, 3.61, 3.60, 0}};
  auto cache = Open("pulses.qdr", plan);
  CDataStatistics grid(cache.get());
  ASSERT_EQ(grid.Create(Defaults()), 1);
  ASSERT_EQ(grid.Steps().size(), 9u);
  CDataStatistics curves(cache.get());
  grid.CopyTo(&curves);
  // Each pulse's capacity is its last record's: 5 records of the mA·s the plan adds.
  constexpr double kDischarge1 = 2500, kCharge1 = 2250, kDischarge2 = 2000, kCharge2 = 2750;
  struct Cycle {
    uint32_t first;
    uint32_t last;
    double charge;
    double discharge;
  };
  struct Case {
    int mode;
    unsigned firstStep;
    unsigned perCycle;
    std::vector<Cycle> cycles;
  };
  const Case cases[] = {
      // A cycle at each jump back in the step numbers.
      {1, 0, 0, {{0, 6, kCharge1, kDischarge1 + kDischarge2}, {7, 8, kCharge2, 0}}},
      // Charge first: a charge after a discharge opens a cycle.
      {2, 0, 0, {{0, 2, 0, kDischarge1}, {3, 6, kCharge1, kDischarge2}, {7, 8, kCharge2, 0}}},
      // Discharge first: a discharge after a step that ended with current opens one.
      {3, 0, 0, {{0, 4, kCharge1, kDischarge1}, {5, 8, kCharge2, kDischarge2}}},
      // Three steps a cycle from the second step on.
      {5,
       1,
       3,
       {{0, 0, 0, 0}, {1, 3, kCharge1, kDischarge1}, {4, 6, 0, kDischarge2}, {7, 8, kCharge2, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    const std::shared_ptr<const StepIndex> before = curves.Index();
    ASSERT_EQ(grid.CreateCycles(c.mode, c.firstStep, c.perCycle), 1);
    ASSERT_EQ(curves.CreateCycles(c.mode, c.firstStep, c.perCycle), 1);
    for (const CDataStatistics* stats : {&grid, &curves}) {
      const StepIndex& now = *stats->Index();
      // The steps and their record lists are those of the index divided before, not copies.
      EXPECT_EQ(now.Steps().data(), before->Steps().data());
      EXPECT_TRUE(now.OpenCircuit().SharesBytesWith(before->OpenCircuit()));
      EXPECT_TRUE(now.StepEnds().SharesBytesWith(before->StepEnds()));
      EXPECT_EQ(now.StepEnds().size(), 9u);
      ASSERT_EQ(now.Cycles().size(), c.cycles.size());
      for (size_t k = 0; k < c.cycles.size(); ++k) {
        const CycleStatRecord& got = now.Cycles()[k];
        EXPECT_EQ(got.firstStep, c.cycles[k].first) << k;
        EXPECT_EQ(got.lastStep, c.cycles[k].last) << k;
        EXPECT_DOUBLE_EQ(got.chargeCapacity, c.cycles[k].charge) << k;
        EXPECT_DOUBLE_EQ(got.dischargeCapacity, c.cycles[k].discharge) << k;
        EXPECT_EQ(now.FindCycleOfStep(c.cycles[k].last), k);
      }
    }
  }
}

TEST(StepIndexRuns, PrecedingRunSums)
{
  constexpr uint8_t kCharge = 1, kDischarge = 2, kRest = 4;
  const StepIndex index = MakeRunIndex({{kRest, 0.5, 10},
                                        {kCharge, 1, 20},
                                        {kRest, 2, 30},
                                        {kCharge, 4, 40},
                                        {kDischarge, 8, 50},
                                        {kRest, 16, 60},
                                        {kDischarge, 32, 70},
                                        {kRest, 64, 80}});
  struct Case {
    uint32_t step;
    uint8_t type;
    double capacity;
  };
  const Case cases[] = {
      {0, kRest, 0},         // nothing before
      {1, kCharge, 0.5},     // the leading rest joins the first charge run
      {1, kDischarge, 0.5},  // no charge step before it ends the discharge run
      {3, kCharge, 3.5},     // rest, charge, rest
      {3, kRest, 3.5},       // nearest before is a charge: the charge run
      {4, kDischarge, 0},    // a charge step right before
      {6, kDischarge, 24},   // discharge 8 + rest 16
      {6, kCharge, 16},      // back to the discharge step at 4
      {7, kRest, 56},        // nearest is the discharge at 6: 8 + 16 + 32
      {8, kCharge, 0},       // past the list
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    const StepIndex::RunSums sums = index.PrecedingRunSums(c.step, c.type);
    EXPECT_DOUBLE_EQ(sums.capacity, c.capacity);
    EXPECT_DOUBLE_EQ(sums.energy, c.capacity * 10);
  }
  EXPECT_EQ(index.FindStepByLastRecordId(1), 0u);
  EXPECT_EQ(index.FindStepByLastRecordId(20), 1u);
  EXPECT_EQ(index.FindStepByLastRecordId(21), 2u);
  EXPECT_EQ(index.FindStepByLastRecordId(81), StepIndex::kNone);
}

}  // namespace

namespace {

// Parts of one length go in numbered slots that keep their bytes across many blocks; a part of
// another length is cut to the slot length or padded with zeros; an empty part has no slot.
TEST(FileFloatValues, ReadBackAsTheFloatTheyWereGiven)
{
  const float values[] = {0.0f, -0.0f, 0.1f, -3.3f, 4.2f, 1e-40f, 3.4028235e38f, -1.17549435e-38f};
  for (const float f : values) {
    StepStatRecord s;
    s.capacity = static_cast<double>(f);
    const StepStatRecord copy = s;
    const double back = copy.capacity;
    const double given = static_cast<double>(f);
    EXPECT_EQ(std::memcmp(&back, &given, sizeof back), 0) << f;
  }
}

// Variable-part values a float holds are kept in the step alone; others (a double column, a wide
// integer, a NaN) come back whole.
TEST(StepVarValues, ComeBackAtTheWidthTheyWereRead)
{
  const double values[] = {25.5, 0.0, -0.0, 65535.0, 0.1, 16777217.0, 1e300};
  const size_t narrow = 4;  // the first four fit a float
  StepIndexData d;
  for (size_t i = 0; i < std::size(values); ++i) {
    StepStatRecord s;
    s.index = static_cast<uint32_t>(i);
    SetStepValue(d, s, StepVar::kAcResistance, values[i]);
    SetStepValue(d, s, StepVar::kEndTemperature, -values[i]);
    d.steps.push_back(s);
    if (i + 1 == narrow) {
      EXPECT_TRUE(d.stepWideValues.empty());
    }
  }
  StepStatRecord nan;
  nan.index = static_cast<uint32_t>(d.steps.size());
  const double quiet = std::numeric_limits<double>::quiet_NaN();
  SetStepValue(d, nan, StepVar::kDcResistance, quiet);
  d.steps.push_back(nan);
  const StepIndex index(std::move(d));
  for (size_t i = 0; i < std::size(values); ++i) {
    const StepStatRecord& s = index.Steps()[i];
    const double ac = index.StepValue(s, StepVar::kAcResistance);
    const double temp = index.StepValue(s, StepVar::kEndTemperature);
    const double negated = -values[i];
    EXPECT_EQ(std::memcmp(&ac, &values[i], sizeof ac), 0) << i;
    EXPECT_EQ(std::memcmp(&temp, &negated, sizeof temp), 0) << i;
    EXPECT_EQ(index.StepValue(s, StepVar::kStartTemperature), 0.0) << i;
  }
  EXPECT_TRUE(std::isnan(index.StepValue(index.Steps().back(), StepVar::kDcResistance)));
}

// Threads filling different steps of one list at once, as the build's record pass does, keep
// every value a float cannot hold under one lock while the index-wide list grows.
TEST(StepVarValues, ThreadsFillingStepsUnderOneLockKeepEveryWideValue)
{
  constexpr size_t kThreads = 4;
  constexpr size_t kStepsEach = 2000;
  StepIndexData d;
  d.steps.resize(kThreads * kStepsEach);
  for (size_t i = 0; i < d.steps.size(); ++i)
    d.steps[i].index = static_cast<uint32_t>(i);
  auto wideOf = [](size_t i) { return 0.1 + static_cast<double>(i); };  // no float holds these
  std::mutex lock;
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (size_t i = t * kStepsEach; i < (t + 1) * kStepsEach; ++i) {
        SetStepValue(d, d.steps[i], StepVar::kDcResistance, wideOf(i), &lock);
        SetStepValue(d, d.steps[i], StepVar::kEndTemperature, 25.5, &lock);
      }
    });
  for (std::thread& t : threads)
    t.join();
  const StepIndex index(std::move(d));
  for (size_t i = 0; i < index.Steps().size(); ++i) {
    const StepStatRecord& s = index.Steps()[i];
    ASSERT_EQ(index.StepValue(s, StepVar::kDcResistance), wideOf(i)) << i;
    ASSERT_EQ(index.StepValue(s, StepVar::kEndTemperature), 25.5) << i;
  }
}

// Only the build's scope leaves steps made without a value unwritten: before it, after it and on
// other threads a step list makes them as empty steps, also in room that held other steps.
TEST(StepListSteps, MadeWithoutAValueAreEmptyOutsideAnUnwrittenScope)
{
  StepStatRecord used;
  used.stepNo = 7;
  used.varSlot = 9;
  auto expectEmpty = [](const StepStatRecord& st, const char* when) {
    EXPECT_EQ(st.stepNo, 0u) << when;
    EXPECT_EQ(st.varSlot, IndexRecord::kNoVarPart) << when;
  };
  StepList steps(4, used);
  steps.clear();  // the room keeps the used steps' bytes
  steps.resize(1);
  expectEmpty(steps[0], "before a scope");
  {
    const UnwrittenElements unwritten;
    steps.resize(2);
    std::thread([&] {
      StepList other(4, used);
      other.clear();
      other.resize(4);
      expectEmpty(other[3], "on another thread");
    }).join();
  }
  steps.resize(4);
  expectEmpty(steps[3], "after a scope");
}

TEST(PositionLists, GiveBackWhatWasAddedWhereverItJumps)
{
  const std::vector<uint32_t> positions = {0,          9,  10,         19, 18, 0xFFFFFFFFu, 0,
                                           0x7FFFFFFF, 64, 0x80000000u, 63, 1000000,     1000001};
  PositionList list;
  EXPECT_TRUE(list.empty());
  for (uint32_t p : positions)
    list.push_back(p);
  EXPECT_EQ(list.size(), positions.size());
  EXPECT_EQ(list.Positions(), positions);
  list.clear();
  list.push_back(7);
  EXPECT_EQ(list.Positions(), std::vector<uint32_t>{7});
}

// The positions come back whatever room the list had for them (none, less than a code, some,
// cut to fit between the adds), joined from two lists, cut back to a mark, copied and moved.
TEST(PositionLists, KeepEveryPositionWhateverRoomTheyHad)
{
  const std::vector<uint32_t> positions = {5,  0xFFFFFFFFu, 0,      0x80000000u, 1, 2,
                                           3,  200000,      199999, 7,           7, 0x7FFFFFFF,
                                           64, 63,          100,    100000};
  const std::vector<uint32_t> head(positions.begin(), positions.begin() + 6);
  const std::vector<uint32_t> tail(positions.begin() + 6, positions.end());
  for (const size_t room : {size_t{0}, size_t{1}, size_t{2}, size_t{20}}) {
    SCOPED_TRACE(room);
    PositionList list;
    list.Reserve(room);
    for (const uint32_t p : head)
      list.push_back(p);
    list.ShrinkToFit();
    const PositionList::Mark mark = list.End();
    for (const uint32_t p : tail)
      list.push_back(p);
    EXPECT_EQ(list.size(), positions.size());
    EXPECT_EQ(list.Positions(), positions);

    PositionList copy = list;
    list.CutTo(mark);
    EXPECT_EQ(list.Positions(), head);
    EXPECT_EQ(copy.Positions(), positions);

    PositionList rest;
    rest.Reserve(room);
    for (const uint32_t p : tail)
      rest.push_back(p);
    list.Append(rest);
    EXPECT_EQ(list.Positions(), positions);
    list.Append(PositionList());
    EXPECT_EQ(list.size(), positions.size());

    const PositionList moved = std::move(copy);
    EXPECT_EQ(moved.Positions(), positions);
  }
}

// The compact open-circuit and step-end lists give back every record as it was, whether the
// steps foretell it, half of it or none of it (more records than steps, random bytes), read in
// order across block starts, by index, or from an iterator made in the middle.
// A short list, and one long enough to be made by runs side by side (their bytes joined where a
// run of blocks ends, record 19,968 of 40,000 on two threads).
class StepRecordLists : public testing::TestWithParam<size_t> {};

INSTANTIATE_TEST_SUITE_P(ShortAndLong, StepRecordLists, testing::Values(200, 40000));

TEST_P(StepRecordLists, GiveBackEveryRecordAsItWas)
{
  const size_t count = GetParam();
  std::mt19937 random(19);
  StepList steps(150);
  IndexRecordList opening;
  IndexRecordList closing;
  for (size_t i = 0; i < count; ++i) {
    IndexRecord o;
    IndexRecord e;
    auto* ob = reinterpret_cast<uint8_t*>(&o.Fixed);
    auto* eb = reinterpret_cast<uint8_t*>(&e.Fixed);
    for (size_t b = 0; b < sizeof o.Fixed; ++b) {
      ob[b] = static_cast<uint8_t>(random());
      eb[b] = static_cast<uint8_t>(random());
    }
    o.varSlot = i % 3 == 0 ? IndexRecord::kNoVarPart : static_cast<uint32_t>(2 * i);
    e.varSlot = static_cast<uint32_t>(2 * i + 1);
    if (i < steps.size()) {
      StepStatRecord& st = steps[i];
      st.stepNo = e.Fixed.StepID;
      st.type = e.Fixed.StepType;
      st.startSeq = o.Fixed.DataSN;
      st.endSeq = i % 2 == 0 ? e.Fixed.DataSN : 0;  // every other step foretells a part
      st.startTime = uint64_t{o.Fixed.Words[0]} * 1000000u;
      std::memcpy(&o.Fixed.Words[1], "\0\0\0\0", 4);
      float f = 0;
      std::memcpy(&f, &e.Fixed.Words[3], 4);
      if (std::isfinite(f))
        st.endVoltage = f;
    }
    opening.push_back(o);
    closing.push_back(e);
  }
  for (const bool withSteps : {true, false}) {
    const StepList* over = withSteps ? &steps : nullptr;
    for (const auto& [records, kind] : {std::pair{&opening, StepRecordList::Kind::kOpening},
                                        std::pair{&closing, StepRecordList::Kind::kClosing}}) {
      const std::span<const IndexRecord> all(*records);
      // Made whole, or of a head made first (up to a block start, or not) and the rest.
      std::vector<StepRecordList> made;
      made.emplace_back(all, over, kind);
      for (const size_t head : {StepRecordList::HeadLength(count / 2), size_t{100}})
        made.emplace_back(StepRecordList(all.first(head), over, kind), all.subspan(head), over);
      // A head made as the steps are filled, then the rest: two threads' runs over stretches
      // that neither start nor end at a block start, a run that never ends (its blocks are made
      // by Finish, as are those between the runs), and a head that ends inside the last run.
      {
        StepRecordList::Maker maker(all, over, kind);
        auto fill = [&](size_t from, size_t to, bool ends) {
          StepRecordList::Maker::Run run = maker.StartRun(from, to);
          for (size_t i = from; i < to; ++i)
            run.MadeUpTo(i + 1);
          if (ends)
            maker.EndRun(run);
        };
        std::thread one([&] { fill(10, count / 4, true); });
        std::thread two([&] { fill(count / 4 + 5, count / 2, true); });
        fill(count / 2 + 64, count, false);
        fill(count / 2 + 1, count / 2 + 64, true);
        one.join();
        two.join();
        bool rising = true;
        const StepRecordList head = maker.Finish(count / 2 + 90, 2, &rising);
        EXPECT_EQ(head.size(), StepRecordList::HeadLength(count / 2 + 90));
        EXPECT_FALSE(rising);  // random sequence numbers
        made.emplace_back(head, all.subspan(head.size()), over);
      }
      for (const StepRecordList& list : made) {
        ASSERT_EQ(list.size(), records->size());
        const IndexRecordList back = list.ToVector();
        ASSERT_EQ(back.size(), records->size());
        EXPECT_EQ(std::memcmp(back.data(), records->data(), back.size() * sizeof(IndexRecord)), 0);
        for (const size_t k : {size_t{0}, size_t{63}, size_t{64}, size_t{130}, size_t{199},
                               size_t{19967}, size_t{19968}, count - 1}) {
          if (k >= count)
            continue;
          const IndexRecord r = list[k];
          EXPECT_EQ(std::memcmp(&r, &(*records)[k], sizeof r), 0) << k;
        }
        StepRecordList::Iterator it = list.begin();
        std::advance(it, 100);
        for (size_t k = 100; k < records->size(); ++k, ++it)
          ASSERT_EQ(std::memcmp(&*it, &(*records)[k], sizeof(IndexRecord)), 0) << k;
        EXPECT_TRUE(it == list.end());
      }
    }
  }
  EXPECT_TRUE(StepRecordList().empty());
  EXPECT_TRUE(StepRecordList().begin() == StepRecordList().end());
}

// A head made as the steps are filled tells whether its records run in rising sequence numbers:
// each is weighed against the one before it, also where a run starts (64), inside a run at a
// block start (128), in a block Finish makes (200, 300); a fall past the head (390) is not its.
TEST(StepRecordListMaker, TellsWhetherTheHeadRises)
{
  for (const size_t fall :
       {size_t{0}, size_t{64}, size_t{128}, size_t{200}, size_t{300}, size_t{390}}) {
    IndexRecordList records(400);
    for (size_t k = 0; k < records.size(); ++k)
      records[k].Fixed.DataSN = static_cast<uint32_t>(10 * k);
    if (fall > 0)
      records[fall].Fixed.DataSN -= 15;
    StepRecordList::Maker maker(records, nullptr, StepRecordList::Kind::kClosing);
    StepRecordList::Maker::Run run = maker.StartRun(64, 192);
    run.MadeUpTo(192);
    maker.EndRun(run);
    bool rising = false;
    const StepRecordList head = maker.Finish(records.size(), 1, &rising);
    EXPECT_EQ(rising, fall == 0 || fall >= 384) << fall;
    const IndexRecordList back = head.ToVector();
    ASSERT_EQ(back.size(), 384u);
    EXPECT_EQ(std::memcmp(back.data(), records.data(), back.size() * sizeof(IndexRecord)), 0);
  }
}

// The index keeps its open-circuit and step-end records only compactly: the build's full-size
// lists give their room back, whichever way the index is made.
TEST(StepIndexLists, PublishedIndexHoldsNoFullSizeRecordLists)
{
  auto data = [] {
    StepIndexData d;
    d.steps.resize(40);
    for (uint32_t i = 0; i < 40; ++i) {
      IndexRecord o;
      o.Fixed.DataSN = 10 * i + 1;
      IndexRecord e;
      e.Fixed.DataSN = 10 * i + 9;
      d.openCircuit.push_back(o);
      d.stepEnds.push_back(e);
    }
    return d;
  };
  const StepIndexData made = data();
  const StepIndex fromData(data());
  StepIndex::RecordLists lists = StepIndex::MakeLists(made);
  const StepIndex withLists(data(), std::move(lists));
  for (const StepIndex* index : {&fromData, &withLists}) {
    EXPECT_EQ(index->Data().openCircuit.capacity(), 0u);
    EXPECT_EQ(index->Data().stepEnds.capacity(), 0u);
    const IndexRecordList open = index->OpenCircuit().ToVector();
    const IndexRecordList ends = index->StepEnds().ToVector();
    ASSERT_EQ(open.size(), made.openCircuit.size());
    ASSERT_EQ(ends.size(), made.stepEnds.size());
    EXPECT_EQ(std::memcmp(open.data(), made.openCircuit.data(), open.size() * sizeof(IndexRecord)),
              0);
    EXPECT_EQ(std::memcmp(ends.data(), made.stepEnds.data(), ends.size() * sizeof(IndexRecord)), 0);
  }
}

TEST(VarPartArenaSlots, KeepTheirBytesAcrossBlocks)
{
  VarPartArena arena;
  EXPECT_EQ(arena.Add(nullptr, 0), VarPartArena::kNone);
  constexpr uint32_t kLength = 20;
  constexpr uint32_t kParts = 200000;  // several blocks
  std::vector<uint32_t> slots;
  for (uint32_t i = 0; i < kParts; ++i) {
    uint8_t part[kLength];
    for (uint32_t k = 0; k < kLength; ++k)
      part[k] = static_cast<uint8_t>(i * 7 + k);
    slots.push_back(arena.Add(part, kLength));
  }
  EXPECT_EQ(arena.Size(), size_t{kParts} * kLength);
  for (uint32_t i = 0; i < kParts; i += 997) {
    const std::span<const uint8_t> s = arena.Span(slots[i]);
    ASSERT_EQ(s.size(), kLength);
    EXPECT_EQ(s[0], static_cast<uint8_t>(i * 7));
    EXPECT_EQ(s[kLength - 1], static_cast<uint8_t>(i * 7 + kLength - 1));
  }
  EXPECT_TRUE(arena.Span(kParts).empty());
  EXPECT_TRUE(arena.Span(VarPartArena::kNone).empty());

  const uint8_t longer[kLength + 4] = {1, 2, 3};
  const uint8_t shorter[2] = {9, 9};
  const std::span<const uint8_t> cut = arena.Span(arena.Add(longer, kLength + 4));
  const std::span<const uint8_t> padded = arena.Span(arena.Add(shorter, 2));
  ASSERT_EQ(cut.size(), kLength);
  ASSERT_EQ(padded.size(), kLength);
  EXPECT_EQ(cut[2], 3);
  EXPECT_EQ(padded[1], 9);
  EXPECT_EQ(padded[2], 0);

  // The readers' 768-byte area: zero beyond the stored bytes.
  std::vector<uint8_t> area(VYK90::kVarPartSize, 0xFF);
  arena.CopyArea(slots[5], area.data());
  EXPECT_EQ(area[0], 35);
  EXPECT_EQ(area[kLength], 0);
}

// An arena appended behind another: its slots follow the other's, with their bytes, whether
// the arenas are empty, share a length or differ in it (cut or padded as Add does).
TEST(VarPartArenaSlots, AppendedArenaFollowsWithItsBytes)
{
  auto filled = [](uint32_t parts, uint32_t length, uint8_t seed) {
    VarPartArena a;
    for (uint32_t i = 0; i < parts; ++i) {
      std::vector<uint8_t> part(length);
      for (uint32_t k = 0; k < length; ++k)
        part[k] = static_cast<uint8_t>(seed + i * 3 + k);
      a.Add(part.data(), length);
    }
    return a;
  };
  struct Case {
    const char* name;
    uint32_t frontParts, frontLength, backParts, backLength;
  };
  const Case cases[] = {
      {"both empty", 0, 20, 0, 20},
      {"into an empty arena", 0, 20, 5000, 20},
      {"an empty arena appended", 5000, 20, 0, 20},
      {"same length, several blocks each", 9000, 20, 9000, 20},
      {"longer parts are cut", 10, 20, 10, 24},
      {"shorter parts are padded", 10, 20, 10, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VarPartArena front = filled(c.frontParts, c.frontLength, 1);
    VarPartArena back = filled(c.backParts, c.backLength, 101);
    const uint32_t base = front.Append(std::move(back));
    EXPECT_EQ(base, c.frontParts);
    EXPECT_TRUE(back.Span(0).empty());
    const uint32_t length = c.frontParts > 0 ? c.frontLength : c.backLength;
    const size_t parts = size_t{c.frontParts} + c.backParts;
    EXPECT_EQ(front.Size(), parts * (parts > 0 ? length : 0));
    for (uint32_t i = 0; i < c.frontParts; i += 7) {
      const std::span<const uint8_t> s = front.Span(i);
      ASSERT_EQ(s.size(), length);
      EXPECT_EQ(s[1], static_cast<uint8_t>(1 + i * 3 + 1));
    }
    for (uint32_t i = 0; i < c.backParts; i += 7) {
      const std::span<const uint8_t> s = front.Span(base + i);
      ASSERT_EQ(s.size(), length);
      EXPECT_EQ(s[1], static_cast<uint8_t>(101 + i * 3 + 1));
      if (c.backLength < length) {
        EXPECT_EQ(s[c.backLength], 0);
      }
    }
    EXPECT_TRUE(front.Span(c.frontParts + c.backParts).empty());
    // Parts added later take the next slots.
    const uint8_t more[24] = {42};
    EXPECT_EQ(front.Add(more, 24), c.frontParts + c.backParts);
    EXPECT_EQ(front.Span(c.frontParts + c.backParts)[0], 42);
  }
}

// An arena whose parts are counted beforehand holds their bytes in one block of their size;
// parts beyond the count go on in blocks of their own.
TEST(VarPartArenaSlots, ReservedRoomHoldsTheCountedParts)
{
  VarPartArena arena;
  arena.Reserve(3000, 20);
  const size_t reserved = arena.Capacity();
  std::vector<uint8_t> part(20);
  for (uint32_t i = 0; i < 3000; ++i) {
    part[0] = static_cast<uint8_t>(i);
    ASSERT_EQ(arena.Add(part.data(), 20), i);
  }
  EXPECT_EQ(arena.Capacity(), reserved);
  EXPECT_LT(reserved, size_t{3000} * 20 + 256);
  EXPECT_EQ(arena.Span(2999)[0], static_cast<uint8_t>(2999));
  EXPECT_EQ(arena.Add(part.data(), 20), 3000u);
  EXPECT_GT(arena.Capacity(), reserved);
  arena.Reserve(10, 20);  // an arena that holds parts keeps them
  EXPECT_EQ(arena.Span(1)[0], 1);
}

// Records whose arena was appended behind another have their slots moved on by its base, each
// once, in a long list too (shifted in stretches side by side); records with no part keep none.
TEST(VarPartArenaSlots, ShiftedSlotsMoveOnByTheBase)
{
  for (const size_t count : {size_t{5}, size_t{300001}}) {
    IndexRecordList records(count);
    for (size_t i = 0; i < count; ++i)
      records[i].varSlot = i % 3 == 0 ? IndexRecord::kNoVarPart : static_cast<uint32_t>(i);
    ShiftSlots(records, 0);
    EXPECT_EQ(records[1].varSlot, 1u);
    ShiftSlots(records, 1000);
    for (size_t i = 0; i < count; ++i)
      ASSERT_EQ(records[i].varSlot,
                i % 3 == 0 ? IndexRecord::kNoVarPart : static_cast<uint32_t>(i + 1000))
          << i;
  }
}

// Parts added at once take slots after those stored before and are written in place, at the
// arena's slot length; a part added after them takes a small block of its own, not one as large
// as theirs. A copy of the arena holds the same bytes in blocks of its own.
TEST(VarPartArenaSlots, PartsAddedAtOnceAreWrittenInPlace)
{
  VarPartArena arena;
  std::vector<uint8_t> part(20, 7);
  ASSERT_EQ(arena.Add(part.data(), 20), 0u);
  constexpr uint32_t kParts = 500000;  // 10 MB, more than a grown block
  const uint32_t first = arena.AddUnwritten(kParts, 24);
  ASSERT_EQ(first, 1u);
  EXPECT_EQ(arena.AddUnwritten(0, 20), VarPartArena::kNone);
  for (uint32_t i = 0; i < kParts; ++i) {
    uint8_t* slot = arena.Writable(first + i);
    ASSERT_NE(slot, nullptr);
    std::memset(slot, static_cast<uint8_t>(i), arena.SlotLength());
  }
  EXPECT_EQ(arena.Writable(first + kParts), nullptr);
  EXPECT_EQ(arena.SlotLength(), 20u);
  const size_t held = arena.Capacity();
  EXPECT_EQ(arena.Add(part.data(), 20), first + kParts);
  EXPECT_LT(arena.Capacity() - held, size_t{1} << 20);
  const VarPartArena copy = arena;
  std::memset(arena.Writable(first + 9), 0xEE, arena.SlotLength());
  for (uint32_t i = 0; i < kParts; i += 4999) {
    ASSERT_EQ(copy.Span(first + i).size(), 20u);
    EXPECT_EQ(copy.Span(first + i)[19], static_cast<uint8_t>(i));
  }
  EXPECT_EQ(copy.Span(first + 9)[0], 9);
  EXPECT_EQ(copy.Span(0)[0], 7);
  EXPECT_EQ(copy.Span(first + kParts)[0], 7);
  EXPECT_EQ(arena.Span(first + 9)[0], 0xEE);
}

// A step's auxiliary record range of the older formats comes from its channel's groups, for
// the steps the build ranged; the last group of a channel ends at the channel's last record.
TEST(AuxIndexRanges, StepRangeFromTheChannelGroups)
{
  AuxIndex aux;
  AuxChannelStat a;
  a.groupStart = {0, 10, 20};
  a.groupEnd = {9, 19};
  a.lastPos = 25;
  AuxChannelStat b;
  b.groupStart = {100, 110};
  b.groupEnd = {109, 119};
  aux.channels = {a, b};
  aux.rangedSteps = 2;
  struct Case {
    uint32_t step;
    uint32_t channel;
    bool found;
    uint32_t first;
    uint32_t last;
  };
  const Case cases[] = {
      {0, 0, true, 0, 9},      {1, 1, true, 110, 119},
      {2, 0, false, 0, 0},  // past the ranged steps
      {0, 2, false, 0, 0},  // no such channel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.step << "/" << c.channel);
    uint32_t first = 0;
    uint32_t last = 0;
    ASSERT_EQ(aux.StepRange(c.step, c.channel, &first, &last), c.found);
    if (c.found) {
      EXPECT_EQ(first, c.first);
      EXPECT_EQ(last, c.last);
    }
  }
  aux.rangedSteps = 3;
  uint32_t first = 0;
  uint32_t last = 0;
  ASSERT_TRUE(aux.StepRange(2, 0, &first, &last));
  EXPECT_EQ(last, 25u);
  EXPECT_FALSE(aux.StepRange(2, 1, &first, &last));  // channel b has two groups only
}

// A step's smallest auxiliary record count is the least of its groups over the channels, for the
// steps the build ranged; a channel without a group for the step counts none.
TEST(AuxIndexRanges, StepMinCountIsTheLeastGroupOverTheChannels)
{
  AuxIndex aux;
  AuxChannelStat a;
  a.groupCount = {12, 3, 40};
  AuxChannelStat b;
  b.groupCount = {10, 7};
  aux.channels = {a, b};
  aux.rangedSteps = 3;
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 10}, {1, 3}, {2, 0}, {3, 0}, {100, 0}};
  for (const auto& [step, least] : cases)
    EXPECT_EQ(aux.StepMinCount(step), least) << step;
  aux.rangedSteps = 1;
  EXPECT_EQ(aux.StepMinCount(1), 0u);  // not ranged
  aux.channels.clear();
  EXPECT_EQ(aux.StepMinCount(0), 0u);
}

}  // namespace
