// Openings of one file in one process share its record region and its step index while the file
// is unchanged; a changed file, other settings or an index nobody holds any more are built anew.
#include "program/data/shared_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/data_test_fixture.h"
#include "tests/support/sample_cell_test_writer.h"

namespace shared_files_test {

// One opening of the file: its cache and the statistics built over it.
struct Opening {
  // Held by pointer, so the address the statistics were given stays good when an Opening is moved.
  // Declared before them, it is destroyed after them.
  std::unique_ptr<CDataCache> cache = std::make_unique<CDataCache>();
  std::unique_ptr<CDataStatistics> stats;
  // What Create returned, 1 in a good opening; it stays 0 when the cache could not open the file.
  int created = 0;
};

class SharedFilesTest : public datatest::DataTest {
protected:
  void SetUp() override
  {
    DataTest::SetUp();
    // A fatal failure here keeps the test body from running on a missing file.
    ASSERT_TRUE(testsupport::WriteSampleCellTest(PathOf(kName)));
  }

  // Opens the file and creates its index with `settings`; `beforeCreate` may set the statistics
  // up first.
  Opening Open(const StatisticsSettings& settings = {},
               const std::function<void(CDataStatistics&)>& beforeCreate = {})
  {
    Opening o;
    // The statistics stay null on this path, so the tests assert `created` before they use them.
    if (!o.cache->Open(WPathOf(kName)))
      return o;
    o.stats = std::make_unique<CDataStatistics>(o.cache.get());
    // Runs before Create, so that what it sets is already in place when an index is looked for or
    // built.
    if (beforeCreate)
      beforeCreate(*o.stats);
    o.created = o.stats->Create(settings);
    return o;
  }

  static constexpr const char* kName = "cell.qdr";
};

TEST_F(SharedFilesTest, OpeningsOfAnUnchangedFileShareOneRegionAndOneBuild)
{
  // The counter goes on rising from test to test in one process, so the tests compare differences
  // and not totals.
  const uint64_t builds = CDataStatistics::IndexBuilds();
  Opening first = Open();
  Opening second = Open();
  ASSERT_EQ(first.created, 1);
  ASSERT_EQ(second.created, 1);

  // Two openings but a difference of 1: the second was given the index the first had built.
  EXPECT_EQ(CDataStatistics::IndexBuilds() - builds, 1u);
  EXPECT_EQ(first.stats->Index(), second.stats->Index());
  ASSERT_NE(first.cache->GetRecordFile(), nullptr);
  EXPECT_EQ(first.cache->GetRecordFile(), second.cache->GetRecordFile());
  // Each reads the shared region through its own cursor, and reads the same figures.
  EXPECT_NE(&first.stats->Cursor(), &second.stats->Cursor());
  EXPECT_EQ(second.stats->Cursor().File(), first.cache->GetRecordFile().get());
  for (unsigned cycle = 0; cycle < first.stats->Cycles().size(); ++cycle) {
    EXPECT_EQ(first.stats->GetCycleCCCapacity(cycle), second.stats->GetCycleCCCapacity(cycle));
    EXPECT_EQ(first.stats->GetCycleCVCapacity(first.stats->GetCycle(cycle)),
              second.stats->GetCycleCVCapacity(second.stats->GetCycle(cycle)));
  }
}

TEST_F(SharedFilesTest, AChangedFileIsOpenedAndBuiltAnew)
{
  const std::string path = PathOf(kName);
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"touched",
       [&] {
         // Moves the modification time alone; the size stays as it was, so the time must be enough
         // to tell the states apart.
         std::filesystem::last_write_time(
             path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
       }},
      {"grown",
       [&] {
         // Four more bytes change the size in the stamp, whatever the clock's resolution makes of
         // the modification time.
         std::ofstream out(path, std::ios::binary | std::ios::app);
         out << "tail";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Opened afresh in each pass, because the second case starts from the file the first has
    // already touched. It stays open while `after` is made, so its entries are still live and the
    // stamp is what rules them out.
    Opening before = Open();
    ASSERT_EQ(before.created, 1);
    c.change();
    const uint64_t builds = CDataStatistics::IndexBuilds();
    Opening after = Open();
    ASSERT_EQ(after.created, 1);
    EXPECT_EQ(CDataStatistics::IndexBuilds() - builds, 1u);
    EXPECT_NE(before.stats->Index(), after.stats->Index());
    EXPECT_NE(before.cache->GetRecordFile(), after.cache->GetRecordFile());
  }
}

TEST_F(SharedFilesTest, OtherSettingsOrRangesGetTheirOwnIndex)
{
  const struct {
    const char* what;
    std::function<void(StatisticsSettings&)> settings;
    std::function<void(CDataStatistics&)> setUp;
  } cases[] = {
      {"division", [](StatisticsSettings& s) { s.cycleType = 1; }, {}},
      {"voltage unit", [](StatisticsSettings& s) { s.voltageUnit = 0; }, {}},
      {"platform voltage", [](StatisticsSettings& s) { s.platformVoltage = 3.6; }, {}},
      {"capacity overlay", [](StatisticsSettings& s) { s.capOverlay = 0; }, {}},
      {"ranges by hand", {}, [](CDataStatistics& st) { st.SetChannelRanges(50.0f, 6.0f); }},
  };
  // Held through all the cases, so a live index of the same unchanged file is there to be refused
  // each time.
  Opening plain = Open();
  ASSERT_EQ(plain.created, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StatisticsSettings settings;
    // The case with ranges by hand has no settings function, and calling an empty std::function
    // throws.
    if (c.settings)
      c.settings(settings);
    const uint64_t builds = CDataStatistics::IndexBuilds();
    Opening other = Open(settings, c.setUp);
    ASSERT_EQ(other.created, 1);
    // `other` ends with each pass, so every case has to build once for itself.
    EXPECT_EQ(CDataStatistics::IndexBuilds() - builds, 1u);
    EXPECT_NE(other.stats->Index(), plain.stats->Index());
    EXPECT_EQ(other.stats->Index()->Settings().cycleType, settings.cycleType);
    EXPECT_EQ(other.stats->Index()->Settings().voltageUnit, settings.voltageUnit);
    // The same file still shares one region.
    EXPECT_EQ(other.cache->GetRecordFile(), plain.cache->GetRecordFile());
  }
}

TEST_F(SharedFilesTest, WhatNobodyHoldsAnyMoreIsNotKept)
{
  // A weak pointer watches the index without being one of its holders.
  std::weak_ptr<const StepIndex> gone;
  {
    Opening first = Open();
    ASSERT_EQ(first.created, 1);
    gone = first.stats->Index();
  }
  // The only opening ended with the block above, and the table's own reference did not keep the
  // index alive.
  EXPECT_TRUE(gone.expired());
  const uint64_t builds = CDataStatistics::IndexBuilds();
  Opening again = Open();
  ASSERT_EQ(again.created, 1);
  // The file has not changed, so the new build comes from the index having died and not from a new
  // stamp.
  EXPECT_EQ(CDataStatistics::IndexBuilds() - builds, 1u);
}

TEST_F(SharedFilesTest, ARedivisionByOneOpeningLeavesTheSharedIndexWhole)
{
  Opening first = Open();
  Opening second = Open();
  ASSERT_EQ(first.stats->Index(), second.stats->Index());
  // One more holder beside the two openings, kept to compare with after the first has divided its
  // cycles anew.
  const std::shared_ptr<const StepIndex> shared = second.stats->Index();
  const size_t steps = shared->Steps().size();
  const size_t cycles = shared->Cycles().size();
  // Makes sure there is more than a single step, so that the counts compared below say something.
  ASSERT_GT(steps, 1u);

  // The new division gives the first opening an index of its own; the second must still hold the
  // old one, with its step and cycle counts unchanged.
  ASSERT_EQ(first.stats->CreateCycles(5, 0, 1), 1);
  EXPECT_NE(first.stats->Index(), shared);
  EXPECT_EQ(second.stats->Index(), shared);
  EXPECT_EQ(shared->Steps().size(), steps);
  EXPECT_EQ(shared->Cycles().size(), cycles);
  // A later opening with the first settings still finds the whole index.
  const uint64_t builds = CDataStatistics::IndexBuilds();
  // Opened with default settings like the first two. A difference of 0 shows that the table still
  // offers the shared index after the redivision.
  Opening third = Open();
  EXPECT_EQ(CDataStatistics::IndexBuilds() - builds, 0u);
  EXPECT_EQ(third.stats->Index(), shared);
  EXPECT_EQ(third.stats->Steps().size(), steps);
}

}  // namespace shared_files_test
