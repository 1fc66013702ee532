#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>

#include "program/data/data_cache.h"
#include "program/data/data_chl_info.h"
#include "program/data/data_statistics.h"
#include "program/data/data_statistics_test_fixture.h"
#include "program/data/fast_step_pass.h"
#include "program/data/record_file.h"
#include "program/data/step_build_parts.h"
#include "records/qdr_head.h"
#include "tests/support/process_reads.h"
#include "tests/support/sample_cell_test_writer.h"
#include "tests/support/super_cap_test_writer.h"
#include "tests/support/three_cycle_cell_writer.h"

namespace {

using statstest::Plan;
using statstest::StatisticsBuild;

// `steps` steps of charge, discharge and rest in turn (a pulse test's shape), each step number of
// its own type: of three records each, or (`spread` above 0) of 60 to 60 + spread - 1 records.
Plan CyclingPlan(uint32_t steps, uint32_t spread = 0)
{
  const uint8_t types[3] = {1, 2, 4};
  Plan plan;
  for (uint32_t i = 0; i < steps; ++i) {
    statstest::StepPlan s;
    s.stepNo = static_cast<uint8_t>(i % 3 + 1);
    s.type = types[i % 3];
    s.records = spread > 0 ? 60 + i % spread : 3;
    const bool rest = s.type == 4;
    s.current = rest ? 0.0 : s.type == 2 ? -1.0 : 1.0;
    s.v0 = rest ? 3.05 : s.type == 2 ? 4.1 : 3.0;
    s.v1 = rest ? 3.1 : s.type == 2 ? 3.0 : 4.2;
    s.capStep = rest ? 0.0 : s.type == 2 ? -0.001 : 0.001;
    plan.steps.push_back(s);
  }
  return plan;
}

// A variable part of patterned bytes, with a float's NaN at 40 and a clock of 1,700,000,000 s and
// 999,999,999 ns (a pair) at 64, where the column reads are tried.
std::array<uint8_t, 1024> PatternedPart()
{
  std::array<uint8_t, 1024> var{};
  for (size_t i = 0; i < var.size(); ++i)
    var[i] = static_cast<uint8_t>(i * 37 + 11);
  const float nan = std::nanf("");
  std::memcpy(&var[40], &nan, sizeof nan);
  const uint32_t clock[2] = {1700000000u, 999999999u};
  std::memcpy(&var[64], clock, sizeof clock);
  return var;
}

// The build reads its steps' column values without a call where the column holds a float or the
// clock; every code, at the edges of the variable part and of its 768-byte area, must read what
// the record's own readers read (bit for bit: a float column may hold a NaN).
TEST(StepColumnReads, AreTheRecordReadersValuesAtEveryCodeAndEdge)
{
  // The record's readers of a found column read a float and the clock inline; every other code,
  // and a value that lies past the part or its area, by the reads of any code. Both give the same
  // bits at every code, length and offset.
  const std::array<uint8_t, 1024> var = PatternedPart();
  const uint32_t lengths[] = {0, 4, 8, 44, 72, 767, 768, 800};
  const uint32_t offsets[] = {0, 1, 40, 64, 68, 760, 764, 765, 768, 790, 796};
  for (const uint8_t* part : {static_cast<const uint8_t*>(var.data()),
                              static_cast<const uint8_t*>(nullptr)})
    for (uint32_t code = 0; code <= 9; ++code)
      for (const uint32_t length : lengths)
        for (const uint32_t offset : offsets)
          for (const bool found : {true, false}) {
            const CDataRecord::ColumnAt at{offset, code, found};
            const double field = CDataRecord::ReadField(at, part, length);
            const double expected = CDataRecord::ReadFieldOfAnyCode(at, part, length);
            EXPECT_EQ(0, std::memcmp(&field, &expected, sizeof field))
                << "code " << code << " length " << length << " offset " << offset;
            EXPECT_EQ(CDataRecord::ReadRealTime(at, part, length),
                      CDataRecord::ReadRealTimeOfAnyCode(at, part, length))
                << "code " << code << " length " << length << " offset " << offset;
          }
  // What the inline reads take, read where it lies: the float at 40 (a NaN), 1,700,000,000 s and
  // 999,999,999 ns at 64.
  EXPECT_TRUE(std::isnan(CDataRecord::ReadField({40, VYK90::kVarCodeFloat, true}, var.data(), 44)));
  EXPECT_EQ(CDataRecord::ReadRealTime({64, VYK90::kVarCodeTimePair, true}, var.data(), 72),
            int64_t{1700000000} * 1000000 + 999999);
  int64_t count = 0;
  std::memcpy(&count, &var[64], sizeof count);
  EXPECT_EQ(CDataRecord::ReadRealTime({64, VYK90::kVarCodeInt64, true}, var.data(), 72), count);
}

// The fast build reads its steps' end values at offsets found once for the file where every
// column is a float or the clock (or missing); at every code, length and offset of the three
// fields and of the clock it must read what StepColumns reads at every step (bit for bit).
TEST(StepColumnReads, EndValuesAtOffsetsFoundOnceAreThoseReadAtEveryStep)
{
  const std::array<uint8_t, 1024> var = PatternedPart();
  const uint32_t lengths[] = {0, 20, 44, 72, 767, 768, 800};
  const uint32_t offsets[] = {0, 16, 40, 64, 68, 760, 764, 765, 790};
  auto same = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  for (const uint32_t length : lengths)
    for (uint32_t fieldCode = 0; fieldCode <= 9; ++fieldCode)
      for (const uint32_t fieldAt : offsets)
        for (const bool fieldFound : {true, false})
          for (uint32_t clockCode = 0; clockCode <= 9; ++clockCode)
            for (const uint32_t clockAt : offsets)
              for (const bool clockFound : {true, false}) {
                stats_detail::StepColumns columns;
                // The three fields apart, the last at the offset tried.
                columns.temperature = {fieldAt >= 8 ? fieldAt - 8 : fieldAt, fieldCode, fieldFound};
                columns.acResistance = {fieldAt >= 4 ? fieldAt - 4 : fieldAt, fieldCode,
                                        fieldFound};
                columns.dcResistance = {fieldAt, fieldCode, fieldFound};
                columns.realTime = {clockAt, clockCode, clockFound};
                const stats_detail::StepColumns::EndValues want =
                    columns.EndOfPart(var.data(), length);
                const stats_detail::StepColumns::EndValues got =
                    stats_detail::FixedEndColumns(columns, length).Of(var.data());
                ASSERT_TRUE(same(got.temperature, want.temperature) &&
                            same(got.acResistance, want.acResistance) &&
                            same(got.dcResistance, want.dcResistance) &&
                            got.realTime == want.realTime)
                    << "length " << length << " field code " << fieldCode << " at " << fieldAt
                    << (fieldFound ? "" : " missing") << ", clock code " << clockCode << " at "
                    << clockAt << (clockFound ? "" : " missing");
              }
  // The values themselves where the offsets hold: the NaN at 40, and 1,700,000,000 s and
  // 999,999,999 ns at 64 (a pair) read as microseconds.
  stats_detail::StepColumns columns;
  columns.temperature = {40, VYK90::kVarCodeFloat, true};
  columns.acResistance = {0, VYK90::kVarCodeFloat, false};
  columns.dcResistance = {40, VYK90::kVarCodeFloat, true};
  columns.realTime = {64, VYK90::kVarCodeTimePair, true};
  const stats_detail::StepColumns::EndValues end =
      stats_detail::FixedEndColumns(columns, 72).Of(var.data());
  EXPECT_TRUE(std::isnan(end.temperature));
  EXPECT_EQ(end.acResistance, 0.0);
  EXPECT_TRUE(std::isnan(end.dcResistance));
  EXPECT_EQ(end.realTime, int64_t{1700000000} * 1000000 + 999999);
}

TEST(StepTypeClasses, AreThoseOfTheTypeNamesForEveryCode)
{
  // The build's table of the step types' classes against the type names' own rules, code by code.
  for (uint32_t type = 0; type < 256; ++type) {
    const uint8_t t = static_cast<uint8_t>(type);
    EXPECT_EQ(stats_detail::ChargeType(t), IsChargeStep(type)) << type;
    EXPECT_EQ(stats_detail::DischargeType(t), IsDischargeStep(type)) << type;
    EXPECT_EQ(stats_detail::HasMedian(t), IsChargeStep(type) || IsDischargeStep(type) ||
                                              type == 16 || type == 17)
        << type;
  }
}

TEST_F(StatisticsBuild, StepsOfACellTestMatchThePlan)
{
  Plan plan = CellPlan(3, 12);
  auto cache = Open("cell.qdr", plan);
  CDataStatistics stats(cache.get());
  stats.SetSettings(Defaults());
  ASSERT_EQ(stats.Create(), 1);
  ASSERT_EQ(stats.Steps().size(), plan.steps.size());
  uint32_t pos = 0;
  for (size_t i = 0; i < plan.steps.size(); ++i) {
    const StepStatRecord& s = stats.Steps()[i];
    EXPECT_EQ(s.startPos, pos);
    EXPECT_EQ(s.endPos, pos + plan.steps[i].records - 1);
    EXPECT_EQ(s.startSeq, pos + 1);
    EXPECT_EQ(s.type, plan.steps[i].type);
    EXPECT_NEAR(s.capacity, plan.steps[i].capStep * plan.steps[i].records, 1e-5);
    EXPECT_NEAR(s.maxVoltage, std::max(plan.steps[i].v0, plan.steps[i].v1), 1e-5);
    EXPECT_EQ(s.duration, uint64_t{plan.steps[i].records - 1} * 1000000u);
    pos += plan.steps[i].records;
  }
  // The fast build made every step but the last (which the scanning build always redoes).
  for (size_t i = 0; i + 1 < stats.Steps().size(); ++i)
    EXPECT_EQ(stats.Steps()[i].validity, 0u) << i;
  EXPECT_EQ(stats.Steps().back().validity, 7u);
  // Default division: mode 2, a cycle per charge after discharge.
  ASSERT_EQ(stats.Cycles().size(), 3u);
  EXPECT_NEAR(stats.Cycles()[1].chargeCapacity, 0.12 + 0.024, 1e-5);
  EXPECT_NEAR(stats.Cycles()[1].dischargeCapacity, 0.144, 1e-5);
  // Discharge steps continue the capacity of the discharge run before them; charge runs start at 0.
  EXPECT_DOUBLE_EQ(stats.Index()->StepPreceding(0).capacity, 0.0);
  EXPECT_NEAR(stats.Index()->StepPreceding(1).capacity, 0.12, 1e-5);
  EXPECT_TRUE(stats.IsBuilt());
  EXPECT_FALSE(stats.IsLocked());
}

// A rest carries on the run before it whichever way the run went: a rest after a charge starts
// from the charge's capacity (so does the charge after it), as a rest after a discharge starts
// from the discharge's; a discharge after a charging run starts at 0. The records store 0.01
// mA·s a record in the charges, 0.012 in the discharges, 0 in the rests. With the step-end
// sections (the fast build) and without them (the scanning build).
TEST_F(StatisticsBuild, ARestCarriesOnTheRunBeforeIt)
{
  Plan plan;
  plan.steps = {{1, 1, 10, 1.0, 3.0, 4.0, 0.01},  {2, 4, 5, 0.0, 4.0, 3.9, 0.0},
                {3, 1, 10, 1.0, 3.9, 4.2, 0.01},  {4, 4, 5, 0.0, 4.2, 4.1, 0.0},
                {5, 2, 10, -1.0, 4.1, 3.0, 0.012}, {6, 4, 5, 0.0, 3.0, 3.1, 0.0},
                {7, 2, 10, -1.0, 3.1, 2.8, 0.012}};
  const double expected[] = {0, 0.10, 0.10, 0.20, 0, 0.12, 0.12};
  for (bool sections : {true, false}) {
    plan.sections = sections;
    auto cache = Open(sections ? "rests.qdr" : "rests_scanned.qdr", plan);
    CDataStatistics stats(cache.get());
    ASSERT_EQ(stats.Create(Defaults()), 1);
    ASSERT_EQ(stats.Steps().size(), plan.steps.size());
    for (size_t i = 0; i < plan.steps.size(); ++i)
      EXPECT_NEAR(stats.Index()->StepPreceding(static_cast<uint32_t>(i)).capacity, expected[i], 1e-5)
          << "step " << i << (sections ? "" : ", scanned");
  }
}

// A last step of one record (a test cut short just after the step began) ends with that record:
// the step-end entry one number below it is the step before's end, not this step's. The rest's
// record stores 3.95 V, 0 mA and 0 mA·s; the charge ends at 4.0 V, 1 mA and 0.10 mA·s.
TEST_F(StatisticsBuild, ALastStepOfOneRecordEndsWithItsRecord)
{
  Plan plan;
  plan.steps = {{1, 1, 10, 1.0, 3.0, 4.0, 0.01}, {2, 4, 1, 0.0, 3.95, 3.95, 0.0}};
  auto cache = Open("one_record_rest.qdr", plan);
  CDataStatistics stats(cache.get());
  ASSERT_EQ(stats.Create(Defaults()), 1);
  ASSERT_EQ(stats.Steps().size(), 2u);
  const StepStatRecord& charge = stats.Steps()[0];
  EXPECT_NEAR(charge.endVoltage, 4.0, 1e-6);
  EXPECT_NEAR(charge.capacity, 0.10, 1e-6);
  const StepStatRecord& rest = stats.Steps()[1];
  EXPECT_EQ(rest.startSeq, rest.endSeq);
  EXPECT_NEAR(rest.endVoltage, 3.95, 1e-6);
  EXPECT_EQ(rest.endCurrent, 0.0);
  EXPECT_EQ(rest.capacity, 0.0);
  EXPECT_EQ(rest.duration, 0u);
}

// The values a step takes from records are the records' floats, bit for bit: the end values of
// the end record, the start values of the open-circuit record, the largest voltage of the step's
// records, and a median voltage that is the voltage of one of its records.
TEST_F(StatisticsBuild, StepValuesAreTheRecordsFloatsExactly)
{
  Plan plan = CellPlan(2, 37);
  auto cache = Open("floats.qdr", plan);
  CDataStatistics stats(cache.get());
  ASSERT_EQ(stats.Create(Defaults()), 1);
  RecordCursor& cursor = stats.Cursor();
  auto word = [](const uint8_t* rec, size_t offset) {
    float v;
    std::memcpy(&v, rec + offset, 4);
    return static_cast<double>(v);
  };
  auto entry = [](const IndexRecord& r, size_t w) {
    float v;
    std::memcpy(&v, &r.Fixed.Words[w], 4);
    return static_cast<double>(v);
  };
  // Every step but the last comes from the fast build.
  for (size_t i = 0; i + 1 < stats.Steps().size(); ++i) {
    const StepStatRecord& s = stats.Steps()[i];
    const uint8_t* end = cursor.At(s.endPos);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(s.endCurrent, word(end, 20)) << i;
    EXPECT_EQ(s.endVoltage, word(end, 24)) << i;
    EXPECT_EQ(s.capacity, word(end, 28)) << i;
    EXPECT_EQ(s.energy, word(end, 32)) << i;
    // The variable part's end values and clock, where the file's layout puts them.
    auto var = [&](uint32_t id) {
      return word(end,
                  36 + static_cast<size_t>(testsupport::Qdr9022VarOffset(statstest::VarIds(), id)));
    };
    EXPECT_EQ(stats.Index()->StepValue(s, StepVar::kEndTemperature), var(0x01700028)) << i;
    EXPECT_EQ(stats.Index()->StepValue(s, StepVar::kAcResistance), var(0x01700027)) << i;
    EXPECT_EQ(stats.Index()->StepValue(s, StepVar::kDcResistance), var(0x01700026)) << i;
    // The clock column is a time pair (seconds, then nanoseconds), read in microseconds.
    const uint8_t* pair = end + 36 + testsupport::Qdr9022VarOffset(statstest::VarIds(), 0x01500014);
    uint32_t seconds = 0;
    uint32_t nanoseconds = 0;
    std::memcpy(&seconds, pair, 4);
    std::memcpy(&nanoseconds, pair + 4, 4);
    EXPECT_EQ(s.endClock, uint64_t{seconds} * 1000000u + nanoseconds / 1000u) << i;
    EXPECT_EQ(s.startCurrent, entry(stats.OpenCircuit()[i], 2)) << i;
    EXPECT_EQ(s.startVoltage, entry(stats.OpenCircuit()[i], 3)) << i;
    double largest = 0;
    bool medianMet = false;
    const double median = s.chargeMedianVoltage != 0.0 ? double{s.chargeMedianVoltage}
                                                       : double{s.dischargeMedianVoltage};
    for (uint32_t pos = s.startPos; pos <= s.endPos; ++pos) {
      const double v = word(cursor.At(pos), 24);
      if (std::fabs(v) > std::fabs(largest))
        largest = v;
      medianMet = medianMet || v == median;
    }
    EXPECT_EQ(s.maxVoltage, largest) << i;
    if (median != 0.0) {
      EXPECT_TRUE(medianMet) << i;
    }
  }
}

struct BuildCase {
  const char* name;
  std::set<uint32_t> lost;
};

// One plan built from a file with the step sections (the fast build) and from the same file
// without them (the scanning build).
class FastAndScanBuild : public StatisticsBuild {
protected:
  void BuildBoth(const std::string& name, const Plan& withSections)
  {
    Plan without = withSections;
    without.sections = false;
    fastCache = Open(name + "_fast.qdr", withSections);
    scanCache = Open(name + "_scan.qdr", without);
    fastStats = std::make_unique<CDataStatistics>(fastCache.get());
    scanStats = std::make_unique<CDataStatistics>(scanCache.get());
    fastStats->SetSettings(Defaults());
    scanStats->SetSettings(Defaults());
    ASSERT_EQ(fastStats->Create(), 1);
    ASSERT_EQ(scanStats->Create(), 1);
  }

  std::unique_ptr<CDataCache> fastCache;
  std::unique_ptr<CDataCache> scanCache;
  std::unique_ptr<CDataStatistics> fastStats;
  std::unique_ptr<CDataStatistics> scanStats;
};

class FastAndScanning : public FastAndScanBuild, public ::testing::WithParamInterface<BuildCase> {};

TEST_P(FastAndScanning, GiveTheSameIndex)
{
  Plan withSections = CellPlan(4, 15);
  withSections.lost = GetParam().lost;
  ASSERT_NO_FATAL_FAILURE(BuildBoth("cell", withSections));
  const CDataStatistics& fast = *fastStats;
  const CDataStatistics& scan = *scanStats;
  ExpectSameSteps(fast, scan, GetParam().name);
  EXPECT_EQ(fast.Steps().size(), withSections.steps.size());
  // The variable part is the end record's in the fast build and the first record's in the
  // scanning build (the temperature is its first value).
  auto firstValue = [](const StepIndex& index, const StepStatRecord& s) {
    uint8_t area[VYK90::kVarPartSize];
    index.CopyStepVarPart(s, area);
    float v;
    std::memcpy(&v, area, 4);
    return static_cast<double>(v);
  };
  for (size_t i = 0; i + 1 < fast.Steps().size(); ++i) {
    if (fast.Steps()[i].validity == 0) {
      EXPECT_EQ(fast.Index()->StepVarPart(fast.Steps()[i]).size(), 20u);
      EXPECT_DOUBLE_EQ(firstValue(*fast.Index(), fast.Steps()[i]),
                       fast.Index()->StepValue(fast.Steps()[i], StepVar::kEndTemperature));
    }
  }
  // The scanning build's start AC resistance is its first record's.
  RecordCursor& cursor = scanStats->Cursor();
  const size_t acAt =
      36 + static_cast<size_t>(testsupport::Qdr9022VarOffset(statstest::VarIds(), 0x01700027));
  for (const StepStatRecord& s : scan.Steps()) {
    EXPECT_DOUBLE_EQ(firstValue(*scan.Index(), s),
                     scan.Index()->StepValue(s, StepVar::kStartTemperature));
    const uint8_t* first = cursor.At(s.startPos);
    ASSERT_NE(first, nullptr);
    float ac;
    std::memcpy(&ac, first + acAt, 4);
    EXPECT_EQ(scan.Index()->StepValue(s, StepVar::kStartAcResistance), double{ac});
  }
  uint32_t lostInside = 0;
  for (const StepStatRecord& s : fast.Steps())
    lostInside += s.LostRecords();
  for (const StepStatRecord& s : scan.Steps())
    EXPECT_EQ(s.LostRecords(), 0u);
  // Records missing inside steps are counted by the fast build (not at step starts: those
  // stop it and the scanning build takes over).
  if (GetParam().lost.empty()) {
    EXPECT_EQ(lostInside, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FastAndScanning,
                         ::testing::Values(BuildCase{"no loss", {}},
                                           BuildCase{"lost inside steps", {5, 40, 41, 120}},
                                           BuildCase{"lost at a step start", {16, 17}},
                                           BuildCase{"lost at a step end", {15, 95}}),
                         [](const ::testing::TestParamInfo<BuildCase>& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (ch == ' ')
                               ch = '_';
                           return n;
                         });

TEST_F(FastAndScanBuild, ALongFileReadInSharesGivesTheIndexOfOneScan)
{
  // Enough records for the fast build's steps to be read by several readers at once, in pieces:
  // steps of many records, some longer than a piece, with a record lost inside one of them.
  const uint8_t types[4] = {1, 4, 2, 4};
  Plan withSections;
  uint32_t seq = 0;
  for (uint32_t i = 0; i < 24; ++i) {
    statstest::StepPlan s;
    s.stepNo = static_cast<uint8_t>(i % 4 + 1);
    s.type = types[i % 4];
    s.records = i % 5 == 2 ? 40000 : 9001 + i * 37;
    s.current = s.type == 2 ? -1.0 : 1.0;
    s.v0 = s.type == 2 ? 4.1 : 3.0 + i * 0.01;
    s.v1 = s.type == 2 ? 3.0 : 4.2 - i * 0.01;
    s.capStep = s.type == 2 ? -0.001 : 0.001;
    withSections.steps.push_back(s);
    if (i == 7)
      withSections.lost = {seq + 2500};
    seq += s.records;
  }
  ASSERT_NO_FATAL_FAILURE(BuildBoth("long", withSections));
  const CDataStatistics& fast = *fastStats;
  ASSERT_EQ(fast.Steps().size(), withSections.steps.size());
  // Every step but the last came from the fast build.
  for (size_t i = 0; i + 1 < fast.Steps().size(); ++i)
    EXPECT_EQ(fast.Steps()[i].validity, 0u) << i;
  EXPECT_EQ(fast.Steps()[7].LostRecords(), 1u);
  ExpectSameSteps(fast, *scanStats, "long file");
}

TEST_F(FastAndScanBuild, ManyShortStepsReadInSharesGiveTheIndexOfOneScan)
{
  // Thousands of short steps in each reader's share: a step is handed back while its reader is
  // still at work on the steps just after it, and the last steps of each share once it ends. The
  // preceding sums run on across the shares' cuts: the steps change direction every step or two,
  // or after runs of forty steps of one direction, or once, half way (a share all of one run).
  struct Case {
    const char* name;
    std::function<uint8_t(uint32_t)> type;  // of step i
  };
  const Case cases[] = {
      {"charge, discharge, rest",
       [](uint32_t i) {
         return std::array<uint8_t, 3>{1, 2, 4}[i % 3];
       }},
      {"runs of forty", [](uint32_t i) { return i % 41 == 40        ? 4
                                                : (i / 41) % 2 == 0 ? 1
                                                                    : 2; }},
      {"one change", [](uint32_t i) { return i < 1500 ? 1 : 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plan shortSteps;
    for (uint32_t i = 0; i < 3000; ++i) {
      statstest::StepPlan s;
      s.stepNo = static_cast<uint8_t>(i % 3 + 1);
      s.type = c.type(i);
      s.records = 60 + i % 17;
      s.current = s.type == 2 ? -1.0 : 1.0;
      s.v0 = s.type == 2 ? 4.1 : 3.0;
      s.v1 = s.type == 2 ? 3.0 : 4.2;
      s.capStep = s.type == 2 ? -0.001 : 0.001;
      shortSteps.steps.push_back(s);
    }
    ASSERT_NO_FATAL_FAILURE(BuildBoth("short", shortSteps));
    ASSERT_EQ(fastStats->Steps().size(), shortSteps.steps.size());
    for (size_t i = 0; i + 1 < fastStats->Steps().size(); ++i)
      ASSERT_EQ(fastStats->Steps()[i].validity, 0u) << i;  // from the fast build
    ExpectSameSteps(*fastStats, *scanStats, c.name);
    // Each share's boundary records, kept by its reader, are those of one scan.
    EXPECT_EQ(fastStats->Index()->BoundaryPositions(), scanStats->Index()->BoundaryPositions());
  }
}

// While armed, a read of the armed file (its device and inode) that takes more than one record
// at once and would hold byte `at` fails, as a read fails where a disk or a network drive gives
// out under the file; reads of one record (a cursor's) go through. The fast pass reads its
// shares' records by the piece, so that its worker gives up the step it was reading there.
struct FailingRead {
  std::atomic<bool> armed{false};
  dev_t device = 0;
  ino_t inode = 0;
  uint64_t at = 0;
  size_t recordLength = 0;
  std::atomic<uint64_t> failed{0};
};
FailingRead g_failingRead;

bool FailsOnPurpose(int fd, size_t count, off_t offset)
{
  FailingRead& f = g_failingRead;
  if (!f.armed.load(std::memory_order_acquire) || count <= f.recordLength || offset < 0)
    return false;
  const uint64_t from = static_cast<uint64_t>(offset);
  struct stat st;
  if (f.at < from || f.at - from >= count || ::fstat(fd, &st) != 0 || st.st_dev != f.device ||
      st.st_ino != f.inode)
    return false;
  f.failed.fetch_add(1, std::memory_order_relaxed);
  return true;
}

using PreadCall = ssize_t (*)(int, void*, size_t, off_t);

ssize_t ReadOrFail(PreadCall next, int fd, void* buffer, size_t count, off_t offset)
{
  if (FailsOnPurpose(fd, count, offset)) {
    errno = EIO;
    return -1;
  }
  return next(fd, buffer, count, offset);
}

}  // namespace

// The test program's pread stands before the C library's (and a sanitizer's, which calls the
// library's), and calls it for every read it does not fail on purpose.
extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
  static const auto next = reinterpret_cast<PreadCall>(::dlsym(RTLD_NEXT, "pread"));
  return ReadOrFail(next, fd, buffer, count, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset)
{
  static const auto next = reinterpret_cast<PreadCall>(::dlsym(RTLD_NEXT, "pread64"));
  return ReadOrFail(next, fd, buffer, count, offset);
}

namespace {

// A read of a share's records fails in the middle of a step: the worker gives up the share
// there, and its steps from that one on are read one by one through the cursor. The index is
// still the one a scan of the same records makes: every value of those steps (their largest
// voltage too), the sums that run on past them and the boundary records.
TEST_F(FastAndScanBuild, AShareWhoseReadFailsGivesTheIndexOfOneScan)
{
  constexpr uint32_t kSteps = 3000;
  Plan plan = CyclingPlan(kSteps, 17);  // about 200,000 records: several readers' shares
  for (const uint32_t failingStep : {1500u, 2900u}) {
    SCOPED_TRACE("a read fails in step " + std::to_string(failingStep));
    uint64_t failingRecord = 10;  // inside the step, not its last record
    for (uint32_t i = 0; i < failingStep; ++i)
      failingRecord += plan.steps[i].records;
    const std::string name = "failing_read_" + std::to_string(failingStep);
    plan.sections = true;
    fastCache = Open(name + "_fast.qdr", plan);
    struct stat st;
    ASSERT_EQ(::stat(PathOf(name + "_fast.qdr").c_str(), &st), 0);
    const std::shared_ptr<const RecordFile> file = fastCache->GetRecordFile();
    ASSERT_NE(file, nullptr);
    g_failingRead.device = st.st_dev;
    g_failingRead.inode = st.st_ino;
    g_failingRead.recordLength = file->RecordLength();
    g_failingRead.at = file->RegionStart() + failingRecord * file->RecordLength();
    g_failingRead.failed = 0;
    g_failingRead.armed.store(true, std::memory_order_release);
    fastStats = std::make_unique<CDataStatistics>(fastCache.get());
    const int built = fastStats->Create(Defaults());
    g_failingRead.armed.store(false, std::memory_order_release);
    ASSERT_EQ(built, 1);
    EXPECT_GE(g_failingRead.failed.load(), 1u);
    plan.sections = false;
    scanCache = Open(name + "_scan.qdr", plan);
    scanStats = std::make_unique<CDataStatistics>(scanCache.get());
    ASSERT_EQ(scanStats->Create(Defaults()), 1);
    ASSERT_EQ(fastStats->Steps().size(), kSteps);
    for (size_t i = 0; i + 1 < kSteps; ++i)
      ASSERT_EQ(fastStats->Steps()[i].validity, 0u) << i;  // from the fast build
    ExpectSameSteps(*fastStats, *scanStats, "failing read");
    EXPECT_EQ(fastStats->Index()->BoundaryPositions(), scanStats->Index()->BoundaryPositions());
  }
}

// A record whose own sequence number runs far ahead of its place (the step sections keep the
// numbers of their place): the boundary records after it are kept only once the numbers pass
// it, so that the shares read after it keep none of theirs, or, in the share where the numbers
// pass it, those from there on; the list is the one a scan keeps of the same records.
TEST_F(FastAndScanBuild, BoundaryRecordsAfterANumberFarAheadAreThoseOfOneScan)
{
  constexpr uint32_t kSteps = 3000;
  const Plan plan = CyclingPlan(kSteps, 17);  // about 200,000 records: several readers' shares
  testsupport::Qdr9022FileDesc desc = statstest::MakeDesc(plan);
  const uint32_t length = testsupport::Qdr9022RecordLength(desc.varIds);
  // The last record of step 400 (about record 27,500) numbered 60,000 records ahead.
  uint64_t pos = 0;
  for (uint32_t i = 0; i <= 400; ++i)
    pos += plan.steps[i].records;
  uint32_t seq = 0;
  std::memcpy(&seq, desc.records.data() + (pos - 1) * length + 8, 4);
  seq += 60000;
  std::memcpy(desc.records.data() + (pos - 1) * length + 8, &seq, 4);
  ASSERT_TRUE(testsupport::WriteQdr9022File(PathOf("ahead_fast.qdr"), desc));
  desc.openVolt.clear();
  desc.stepEnd.clear();
  ASSERT_TRUE(testsupport::WriteQdr9022File(PathOf("ahead_scan.qdr"), desc));
  fastCache = std::make_unique<CDataCache>();
  scanCache = std::make_unique<CDataCache>();
  ASSERT_TRUE(fastCache->Open(WPathOf("ahead_fast.qdr")));
  ASSERT_TRUE(scanCache->Open(WPathOf("ahead_scan.qdr")));
  fastStats = std::make_unique<CDataStatistics>(fastCache.get());
  scanStats = std::make_unique<CDataStatistics>(scanCache.get());
  ASSERT_EQ(fastStats->Create(Defaults()), 1);
  ASSERT_EQ(scanStats->Create(Defaults()), 1);
  ASSERT_EQ(fastStats->Steps().size(), size_t{kSteps});
  for (size_t i = 0; i + 1 < kSteps; ++i)
    ASSERT_EQ(fastStats->Steps()[i].validity, 0u) << i;  // from the fast build
  const std::vector<uint32_t> fast = fastStats->Index()->BoundaryPositions();
  EXPECT_EQ(fast, scanStats->Index()->BoundaryPositions());
  // Two a step, but for those of the steps that follow the record ahead until the numbers pass
  // it (some 60,000 records, about 880 steps).
  EXPECT_LT(fast.size(), size_t{2} * kSteps - 1500);
  EXPECT_GT(fast.size(), size_t{2} * kSteps - 2000);
}

// A fast-built step's variable part is its end record's, whether it is kept as its step-end
// entry's (where that is the same) or apart: read back right in every reader's share, with step-end
// entries that differ from their end records in none of the steps, in some, or in all.
TEST_F(FastAndScanBuild, StepVariablePartsAreTheEndRecordsWhereverTheyAreKept)
{
  constexpr uint32_t kSteps = 3000;
  const Plan plan = CyclingPlan(kSteps, 17);  // about 200,000 records: several readers' shares
  struct Case {
    const char* name;
    uint32_t differEvery;  // every n-th step's entry differs in its variable part (0: none)
  };
  for (const Case& c :
       {Case{"entries the same", 0}, Case{"some differ", 7}, Case{"all differ", 1}}) {
    SCOPED_TRACE(c.name);
    testsupport::Qdr9022FileDesc desc = statstest::MakeDesc(plan);
    const uint32_t length = testsupport::Qdr9022RecordLength(desc.varIds);
    for (uint32_t i = 0; c.differEvery != 0 && i < kSteps; i += c.differEvery)
      desc.stepEnd[size_t{i} * length + length - 1] ^= 0x5A;  // the part's last byte
    const std::string name = std::string("varparts_") + std::to_string(c.differEvery) + ".qdr";
    ASSERT_TRUE(testsupport::WriteQdr9022File(PathOf(name), desc));
    fastCache = std::make_unique<CDataCache>();
    ASSERT_TRUE(fastCache->Open(WPathOf(name)));
    fastStats = std::make_unique<CDataStatistics>(fastCache.get());
    ASSERT_EQ(fastStats->Create(Defaults()), 1);
    const StepIndex& index = *fastStats->Index();
    ASSERT_EQ(index.Steps().size(), kSteps);
    RecordCursor cursor(fastCache->GetRecordFile());
    for (size_t i = 0; i + 1 < kSteps; ++i) {
      const StepStatRecord& st = index.Steps()[i];
      ASSERT_EQ(st.validity, 0u) << i;  // from the fast build
      const uint8_t* end = cursor.At(st.endPos);
      ASSERT_NE(end, nullptr);
      const std::span<const uint8_t> part = index.StepVarPart(st);
      ASSERT_EQ(part.size(), length - 36u) << i;
      ASSERT_EQ(std::memcmp(part.data(), end + 36, part.size()), 0) << i;
      // The entry keeps its own part (the file's, which may differ).
      const std::span<const uint8_t> entry = index.VarPart(index.StepEnds()[i]);
      ASSERT_EQ(std::memcmp(entry.data(), desc.stepEnd.data() + i * length + 36, entry.size()), 0)
          << i;
    }
  }
}

TEST_F(FastAndScanBuild, StepsPlacedSideBySideThenAMisplacedOneGiveTheIndexOfOneScan)
{
  // Enough steps for the fast build to read the two step sections side by side, to make its step
  // list meanwhile and to place the steps on several threads; near the end one step's
  // open-circuit entry names the last record of the step before it: from there on the steps are
  // read through the cursor (into the room the list was made with). Near the end of the last
  // thread's stretch, or in the first one's (the steps the threads after it placed, and the
  // compact records they made of them, are dropped again), there with lost records after it, so
  // that the steps placed again after it lie elsewhere than the dropped ones.
  constexpr uint32_t kSteps = 40000;
  const struct {
    size_t misplaced;
    uint32_t lost;  // the sequence number of a record left out of the file (0: none)
  } cases[] = {{39000, 0}, {15000, 0}, {15000, 3 * 16000 + 2}};
  for (const auto& c : cases) {
    const size_t kMisplaced = c.misplaced;
    SCOPED_TRACE(std::to_string(kMisplaced) + ", lost " + std::to_string(c.lost));
    Plan plan = CyclingPlan(kSteps);
    if (c.lost != 0)
      plan.lost = {c.lost, c.lost + 3, c.lost + 6};
    testsupport::Qdr9022FileDesc desc = statstest::MakeDesc(plan);
    const uint32_t length = testsupport::Qdr9022RecordLength(desc.varIds);
    uint32_t openSeq = 0;
    std::memcpy(&openSeq, desc.openVolt.data() + kMisplaced * length + 8, 4);
    --openSeq;
    std::memcpy(desc.openVolt.data() + kMisplaced * length + 8, &openSeq, 4);
    const std::string name =
        "misplaced_" + std::to_string(kMisplaced) + "_lost_" + std::to_string(c.lost);
    ASSERT_TRUE(testsupport::WriteQdr9022File(PathOf(name + "_fast.qdr"), desc));
    fastCache = std::make_unique<CDataCache>();
    ASSERT_TRUE(fastCache->Open(WPathOf(name + "_fast.qdr")));
    fastStats = std::make_unique<CDataStatistics>(fastCache.get());
    ASSERT_EQ(fastStats->Create(Defaults()), 1);
    plan.sections = false;
    scanCache = Open(name + "_scan.qdr", plan);
    scanStats = std::make_unique<CDataStatistics>(scanCache.get());
    const uint64_t readBefore = testsupport::ReadBytesSoFar();
    ASSERT_EQ(scanStats->Create(Defaults()), 1);
    // The scanning build read each record once (by stretches side by side, each counted where it
    // was read), and made its list once, with the room its first stretches foretold.
    ExpectReadOnce(readBefore, name + "_scan.qdr");

    ASSERT_EQ(fastStats->Steps().size(), kSteps);
    // The room foretold, a little more than the steps: a thirty-second more where stretches are
    // read side by side, a sixteenth where one thread reads them all (a process on one core).
    EXPECT_GE(scanStats->Steps().capacity(), kSteps);
    EXPECT_LE(scanStats->Steps().capacity(), kSteps + kSteps / 8 + 64);
    for (size_t i = 0; i + 1 < kSteps; i += 997)
      ASSERT_EQ(fastStats->Steps()[i].validity, 0u) << i;  // from the fast build
    EXPECT_EQ(fastStats->Steps()[kMisplaced].startSeq, 3 * kMisplaced + 1);
    ExpectSameSteps(*fastStats, *scanStats, "misplaced step");
    EXPECT_EQ(fastStats->Index()->BoundaryPositions(), scanStats->Index()->BoundaryPositions());

    // The compact lists (made while the build went on) read back as the sections' records, in
    // order and each alone, with their own variable parts; the build numbers each open-circuit
    // record but the first after the step before it.
    const StepIndex& index = *fastStats->Index();
    auto expectSection = [&](const StepRecordList& list, const std::vector<uint8_t>& section,
                             bool opening) {
      ASSERT_EQ(list.size(), kSteps);
      size_t k = 0;
      for (const IndexRecord& r : list) {
        const uint8_t* bytes = section.data() + k * length;
        VYK90::DfFixed9022 fixed;
        std::memcpy(static_cast<void*>(&fixed), bytes, sizeof fixed);
        if (opening && k > 0)
          ++fixed.DataSN;
        ASSERT_EQ(std::memcmp(&r.Fixed, &fixed, sizeof fixed), 0) << k;
        if (k % 997 == 0 || k + 1 == kSteps) {
          const IndexRecord at = list[k];  // read from its block's start
          ASSERT_EQ(std::memcmp(&at, &r, sizeof at), 0) << k;
        }
        const std::span<const uint8_t> var = index.VarPart(r);
        ASSERT_EQ(var.size(), length - sizeof fixed) << k;
        ASSERT_EQ(std::memcmp(var.data(), bytes + sizeof fixed, var.size()), 0) << k;
        ++k;
      }
    };
    expectSection(index.OpenCircuit(), desc.openVolt, true);
    expectSection(index.StepEnds(), desc.stepEnd, false);
  }
}

TEST_F(FastAndScanBuild, AHeadClaimingLongerSectionsThanTheFileHoldsMakesNoRoomBeyondItsRecords)
{
  // The step list's room is made from the head's section lengths while the sections are read.
  // Here the head claims sections of about 50 million entries that the file does not hold: they
  // give no entries, the records are scanned, and the room stays within what the records can
  // open.
  constexpr uint32_t kSteps = 40000;
  Plan plan = CyclingPlan(kSteps);
  const std::string path = PathOf("long_sections_claimed.qdr");
  ASSERT_TRUE(testsupport::WriteQdr9022File(path, statstest::MakeDesc(plan)));
  {
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    const uint64_t claimed = 0xF0000000u;
    for (const size_t at : {offsetof(VYK90::st_QDR_HeadInfo_9022, OpenVoltSeg),
                            offsetof(VYK90::st_QDR_HeadInfo_9022, StepEndDataSeg)}) {
      ASSERT_EQ(std::fseek(f, static_cast<long>(at + offsetof(VYK90::SegInfo, Len)), SEEK_SET), 0);
      ASSERT_EQ(std::fwrite(&claimed, sizeof claimed, 1, f), 1u);
    }
    ASSERT_EQ(std::fclose(f), 0);
  }
  // The room claimed would take gigabytes; the records can open 120,000 steps of 120 bytes.
  const auto peakKiB = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<uint64_t>(usage.ru_maxrss);
  };
  const uint64_t peakBefore = peakKiB();
  fastCache = std::make_unique<CDataCache>();
  ASSERT_TRUE(fastCache->Open(WPathOf("long_sections_claimed.qdr")));
  fastStats = std::make_unique<CDataStatistics>(fastCache.get());
  ASSERT_EQ(fastStats->Create(Defaults()), 1);
  EXPECT_LT(peakKiB() - peakBefore, uint64_t{256} << 10);
  plan.sections = false;
  scanCache = Open("long_sections_claimed_scan.qdr", plan);
  scanStats = std::make_unique<CDataStatistics>(scanCache.get());
  ASSERT_EQ(scanStats->Create(Defaults()), 1);

  ASSERT_EQ(fastStats->Steps().size(), kSteps);
  EXPECT_LE(fastStats->Steps().capacity(), size_t{3} * kSteps + 2);
  ExpectSameSteps(*fastStats, *scanStats, "sections claimed");
}

TEST_F(FastAndScanBuild, StepEndEntriesThatDisagreeWithTheRecordsGiveTheIndexOfOneScan)
{
  // Step-end entries numbered a few records after their steps' last records (a tester's sections
  // that disagree with its records): each names a record of the step after, and the index the
  // entries place would hand each step records of the next. The records tell the steps.
  struct Case {
    const char* name;
    uint32_t shift;           // added to each step-end entry's sequence number
    std::set<uint32_t> lost;  // records left out of the file
  };
  const Case cases[] = {{"three records later", 3, {}},
                        {"one record later, records lost", 1, {5, 40}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plan plan = CellPlan(2, 12);
    plan.lost = c.lost;
    testsupport::Qdr9022FileDesc desc = statstest::MakeDesc(plan);
    const uint32_t length = testsupport::Qdr9022RecordLength(desc.varIds);
    ASSERT_EQ(desc.stepEnd.size(), plan.steps.size() * length);
    for (size_t at = 0; at < desc.stepEnd.size(); at += length) {
      uint32_t seq = 0;
      std::memcpy(&seq, desc.stepEnd.data() + at + 8, 4);
      seq += c.shift;
      std::memcpy(desc.stepEnd.data() + at + 8, &seq, 4);
    }
    ASSERT_TRUE(testsupport::WriteQdr9022File(PathOf("disagree.qdr"), desc));
    fastCache = std::make_unique<CDataCache>();
    ASSERT_TRUE(fastCache->Open(WPathOf("disagree.qdr")));
    fastStats = std::make_unique<CDataStatistics>(fastCache.get());
    ASSERT_EQ(fastStats->Create(Defaults()), 1);
    plan.sections = false;
    scanCache = Open("disagree_scan.qdr", plan);
    scanStats = std::make_unique<CDataStatistics>(scanCache.get());
    ASSERT_EQ(scanStats->Create(Defaults()), 1);

    ASSERT_EQ(scanStats->Steps().size(), plan.steps.size());
    ExpectSameSteps(*fastStats, *scanStats, c.name);
  }
}

TEST_F(StatisticsBuild, IncrementalRebuildAfterAppendingEqualsAFullBuild)
{
  // A battery-pack charge (type 18) is neither a charging nor a discharging type: the discharge
  // after it carries its capacity on, in a full build and in a rebuild that starts after it.
  Plan neither;
  neither.steps = {{1, 1, 10, 1.0, 3.0, 4.2, 0.01},
                   {2, 18, 10, 0.5, 4.2, 4.2, 0.004},
                   {3, 2, 10, -1.0, 4.1, 2.8, 0.012},
                   {4, 4, 6, 0.0, 2.9, 3.1, 0.0}};
  const struct {
    const char* name;
    Plan full;
    size_t kept;  // steps of the shorter file, the last of them still running
  } cases[] = {{"cell", CellPlan(3, 10), 7}, {"after a step of neither direction", neither, 3}};
  for (const auto& c : cases) {
    for (bool sections : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (sections ? ", with sections" : ", without sections"));
      Plan full = c.full;
      full.sections = sections;
      full.lost = {7, 33};
      Plan part = full;
      part.steps.resize(c.kept);
      part.steps.back().records = 4;  // the running step is cut short
      const std::string name = sections ? "grow_a.qdr" : "grow_b.qdr";
      auto cache = Open(name, part);
      CDataStatistics grown(cache.get());
      grown.SetSettings(Defaults());
      ASSERT_EQ(grown.Create(), 1);
      ASSERT_EQ(grown.Steps().size(), c.kept);
      EXPECT_EQ(grown.Steps().back().RecordCount(), 4u);
      const StepStatRecord keep = grown.Steps()[1];

      ASSERT_TRUE(statstest::WritePlan(PathOf(name), full));
      ASSERT_TRUE(cache->Open(WPathOf(name)));
      ASSERT_EQ(grown.CreateSteps(), 1);
      ASSERT_EQ(grown.CreateCycles(2, 0, 2), 1);

      auto fresh = std::make_unique<CDataCache>();
      ASSERT_TRUE(fresh->Open(WPathOf(name)));
      CDataStatistics whole(fresh.get());
      whole.SetSettings(Defaults());
      ASSERT_EQ(whole.Create(), 1);
      ExpectSameSteps(grown, whole, "incremental");
      // Steps before the running one stay as they were.
      EXPECT_EQ(grown.Steps()[1].endPos, keep.endPos);
      EXPECT_DOUBLE_EQ(grown.Steps()[1].capacity, keep.capacity);
    }
  }
}

// The index of a file is the same whether the device entries were read before the build (as the
// comparison does) or not (as the test window does): the step-end choice follows the head's own
// device count, 0 keeping only the first and the closing record.
TEST_F(StatisticsBuild, DeviceEntriesReadFirstLeaveTheIndexAsItIs)
{
  struct Case {
    const char* name;
    uint32_t headCount;
    bool entry;
    bool allStepEnds;
  };
  const Case cases[] = {
      {"head counts none", 0, false, false},
      {"head counts one, entry present", 1, true, true},
      {"head counts one, entry missing", 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plan plan = CellPlan(3, 10);
    plan.deviceCount = c.headCount;
    plan.deviceEntry = c.entry;
    auto build = [&](const std::string& name, bool devicesFirst, std::unique_ptr<CDataCache>& cache,
                     std::unique_ptr<CDataStatistics>& stats) {
      cache = Open(name, plan);
      if (devicesFirst)
        CDataChlInfo(cache.get()).Initialize();
      stats = std::make_unique<CDataStatistics>(cache.get());
      ASSERT_EQ(stats->Create(Defaults()), 1);
    };
    std::unique_ptr<CDataCache> plainCache;
    std::unique_ptr<CDataCache> firstCache;
    std::unique_ptr<CDataStatistics> plain;
    std::unique_ptr<CDataStatistics> first;
    build("dev_plain.qdr", false, plainCache, plain);
    build("dev_first.qdr", true, firstCache, first);
    ASSERT_TRUE(plain && first);
    auto sequences = [](const CDataStatistics& s) {
      std::vector<uint32_t> out;
      for (const IndexRecord& r : s.StepEnds())
        out.push_back(r.Fixed.DataSN);
      return out;
    };
    const std::vector<uint32_t> ends = sequences(*plain);
    EXPECT_EQ(ends.size(), c.allStepEnds ? plan.steps.size() : 2u);
    EXPECT_EQ(sequences(*first), ends);
    ExpectSameSteps(*plain, *first, c.name);
  }
}

// The test files the program's sample and the window tests are made of number each step's
// open-circuit entry as a tester does (the record before the step): the index then puts every
// record of the file into a step, one after another.
TEST_F(StatisticsBuild, EveryRecordOfTheSampleFilesLiesInAStep)
{
  const struct {
    const char* name;
    std::function<bool(const std::string&)> write;
  } files[] = {
      {"sample.qdr", [](const std::string& p) { return testsupport::WriteSampleCellTest(p); }},
      {"three.qdr", [](const std::string& p) { return testsupport::WriteThreeCycleCell(p); }},
      {"supercap.qdr", [](const std::string& p) { return testsupport::WriteSuperCapTest(p); }},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    ASSERT_TRUE(file.write(PathOf(file.name)));
    CDataCache cache;
    ASSERT_TRUE(cache.Open(WPathOf(file.name)));
    CDataStatistics stats(&cache);
    ASSERT_EQ(stats.Create(Defaults()), 1);
    const uint64_t records = cache.GetRecordFile()->RecordCount();
    ASSERT_FALSE(stats.Steps().empty());
    uint64_t next = 0;
    for (const StepStatRecord& s : stats.Steps()) {
      EXPECT_EQ(s.startPos, next) << "step " << s.index;
      EXPECT_EQ(uint64_t{s.endPos} - s.startPos + 1, s.RecordCount()) << "step " << s.index;
      next = uint64_t{s.endPos} + 1;
    }
    EXPECT_EQ(next, records);
  }
}

TEST_F(StatisticsBuild, EventsAttachToTheirSteps)
{
  Plan plan = CellPlan(1, 10);
  auto log = [](uint32_t recNo, uint64_t time, uint32_t code,
                uint8_t kind = DeviceLogRecord::kHardwareLog) {
    DeviceLogRecord r{};
    r.LogKind = kind;
    r.RecordNo = recNo;
    r.LogTimeUs = time;
    r.EventCode = code;
    return r;
  };
  plan.log = {log(0, 1, 2),   log(25, 3, 11),     log(15, 2, 4),
              log(26, 4, 24), log(30, 5, 1, 171), log(9999, 6, 5)};
  auto cache = Open("events.qdr", plan);
  CDataStatistics stats(cache.get());
  stats.SetSettings(Defaults());
  ASSERT_EQ(stats.Create(), 1);
  // Client logs and records past the last step are left out.
  ASSERT_EQ(stats.Events().size(), 4u);
  EXPECT_EQ(stats.Events()[0].recordNo, 1u);  // record number 0 becomes 1 at position 0
  EXPECT_EQ(stats.Events()[0].position, 0u);
  EXPECT_EQ(stats.Events()[1].recordNo, 15u);
  EXPECT_EQ(stats.Events()[1].position, 14u);
  EXPECT_EQ(stats.EventByRecordNo().at(25), stats.Events()[2].eventIndex);
  EXPECT_EQ(stats.EventRecords().size(), 4u);
  // Steps: 0..9, 10..19, 20..26, ...
  EXPECT_EQ(stats.Index()->StepEvents(0).size(), 1u);
  EXPECT_EQ(stats.Steps()[0].eventClass, 2);
  EXPECT_EQ(stats.Index()->StepEvents(1).size(), 1u);
  EXPECT_EQ(stats.Steps()[1].eventClass, 1);
  EXPECT_EQ(stats.Index()->StepEvents(2).size(), 2u);
  EXPECT_EQ(stats.Steps()[2].eventClass, 3);
  EXPECT_EQ(stats.Cycles()[0].eventClass, 3);
  EXPECT_TRUE(stats.Index()->StepEvents(3).empty());
  EXPECT_EQ(stats.Steps().back().eventClass, 0);
  // Built again, the steps kept have their events attached anew, each once.
  ASSERT_EQ(stats.CreateSteps(), 1);
  EXPECT_EQ(stats.Index()->StepEvents(2).size(), 2u);
  EXPECT_EQ(stats.Steps()[1].eventClass, 1);
  EXPECT_TRUE(stats.Index()->StepEvents(3).empty());
  // A file that logs nothing gives no step an event.
  Plan quiet = CellPlan(1, 10);
  auto quietCache = Open("quiet.qdr", quiet);
  CDataStatistics quietStats(quietCache.get());
  ASSERT_EQ(quietStats.Create(Defaults()), 1);
  EXPECT_TRUE(quietStats.Events().empty());
  for (const StepStatRecord& st : quietStats.Steps()) {
    EXPECT_EQ(st.eventClass, 0);
    EXPECT_TRUE(quietStats.Index()->StepEvents(st.index).empty());
  }
}

class SequenceSearch : public datatest::DataTest {};

TEST_F(SequenceSearch, FindsPositionsAroundLostRecords)
{
  Plan p;
  p.steps = {{1, 1, 40, 1, 3, 4, 0.01}, {2, 2, 40, -1, 4, 3, 0.01}};
  p.lost = {5, 6, 50};
  ASSERT_TRUE(statstest::WritePlan(PathOf("lost.qdr"), p));
  CDataCache cache;
  ASSERT_TRUE(cache.Open(WPathOf("lost.qdr")));
  CDataStatistics stats(&cache);
  stats.SetSettings(StatisticsSettings{});
  ASSERT_EQ(stats.Create(), 1);

  struct Case {
    unsigned seq;
    unsigned hint;
    bool found;
    unsigned pos;
  } cases[] = {
      {1, 0, true, 0},   {4, 0, true, 3},    {7, 0, true, 4},   {49, 0, true, 46},
      {51, 0, true, 47}, {51, 2, true, 47},  {80, 3, true, 76}, {80, 0, true, 76},
      {5, 0, false, 3},  {50, 2, false, 46},
  };
  for (const Case& c : cases) {
    unsigned pos = 12345;
    EXPECT_EQ(stats.FindPosFromSeq(c.seq, &pos, c.hint), c.found) << c.seq << "/" << c.hint;
    EXPECT_EQ(pos, c.pos) << c.seq << "/" << c.hint;
  }
  // Sequence numbers past the records are bounded by the record count, never read beyond it.
  unsigned pos = 0;
  EXPECT_TRUE(stats.FindPosFromSeq(1000, &pos, 0));
  EXPECT_EQ(pos, 76u);
  EXPECT_TRUE(LogHas(datatest::Gbk(u8"数字序号比DF数据长度大")));
  EXPECT_FALSE(stats.FindPosFromSeq(0, &pos, 0));
}

}  // namespace
