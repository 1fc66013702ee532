// The grid fixture files as the program reads them: through the cache and the statistics.
#include <gtest/gtest.h>

#include <algorithm>

#include "records/var_info.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/qdr_file.h"
#include "tests/support/grid_fixture_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::GridFixtureFacts;

struct Opened {
  CDataCache cache;
  std::unique_ptr<CDataStatistics> stats;
};

bool Open(const std::string& path, Opened& o)
{
  if (!o.cache.Open(std::wstring(path.begin(), path.end())))
    return false;
  o.stats = std::make_unique<CDataStatistics>(&o.cache);
  return o.stats->Create() == 1;
}

const VYK90::VarInfoTable* TableOf(CDataCache& cache)
{
  return cache.Adapter() ? cache.Adapter()->GetVarInfo() : nullptr;
}

TEST(GridFixture, OpensWithItsCyclesStepsAndLayout)
{
  testsupport::TempDir dir("grid_fixture");
  GridFixtureFacts facts;
  const std::string path = dir.Path() + "grid.qdr";
  ASSERT_TRUE(testsupport::WriteGridFixture(path, &facts));
  Opened o;
  ASSERT_TRUE(Open(path, o));

  ASSERT_EQ(o.stats->Cycles().size(), facts.cycles);
  std::vector<uint32_t> counts;
  for (const StepStatRecord& s : o.stats->Steps())
    counts.push_back(s.RecordCount());
  // Every written record lies in its step (the open-circuit list's sequence numbers included).
  std::vector<uint32_t> written;
  for (const std::vector<uint32_t>& cycle : facts.stepRecords)
    written.insert(written.end(), cycle.begin(), cycle.end());
  EXPECT_EQ(counts, written);
  for (uint32_t n : {1u, 2u, 3u, 100u})
    EXPECT_NE(std::find(counts.begin(), counts.end(), n), counts.end()) << n;
  std::vector<int> types;
  for (const StepStatRecord& s : o.stats->Steps())
    types.push_back(s.type);
  for (size_t k = 0; k < types.size(); ++k)
    EXPECT_EQ(types[k], (std::vector<int>{1, 3, 4, 2, 16, 17}[k % 6])) << k;

  const VYK90::VarInfoTable* table = TableOf(o.cache);
  ASSERT_NE(table, nullptr);
  // 13 typed variables, the clock, 9 floats and the pressure; auxiliary channels 1 (V+T), 2 (T).
  EXPECT_EQ(table->ColumnCount(), 13u + 1u + 9u + 1u);
  ASSERT_EQ(table->GroupCount(), 2u);
  EXPECT_TRUE(table->groups[0].slots[VYK90::AuxVarGroup::kVoltageSlot].IsSet());
  EXPECT_TRUE(table->groups[0].slots[VYK90::AuxVarGroup::kTemperatureSlot].IsSet());
  EXPECT_FALSE(table->groups[1].slots[VYK90::AuxVarGroup::kVoltageSlot].IsSet());
  EXPECT_TRUE(table->groups[1].slots[VYK90::AuxVarGroup::kTemperatureSlot].IsSet());
  for (uint32_t code = 0; code < 13; ++code) {
    const VYK90::VarInfo& v = table->columns[code].info;
    EXPECT_EQ(v.varId, testsupport::kGridFixtureTypedVars[code]);
    EXPECT_EQ(v.code, code);
    EXPECT_EQ(v.Name(), "T" + std::to_string(code));
  }
  EXPECT_EQ(table->columns[3].info.descCode, 1);  // hexadecimal
  EXPECT_EQ(table->columns[2].info.descCode, 2);  // bit text
  EXPECT_EQ(table->columns[7].info.Unit(), "V");
  EXPECT_EQ(table->columns[4].info.Unit(), "");  // a single blank, removed

  // The half record at the end is not a record; the device log and the lists are there.
  EXPECT_EQ(o.cache.FileAdapter()->GetRecordCount(), facts.readableRecords);
  EXPECT_EQ(o.stats->StepEnds().size(), counts.size());
  EXPECT_EQ(o.stats->Dcr().size(), 2u);
  EXPECT_EQ(o.stats->Events().size(), 5u);  // the hardware records; two of them equal
}

TEST(GridFixture, SecondFileHasAnotherAuxiliaryLayout)
{
  testsupport::TempDir dir("grid_fixture");
  const std::string path = dir.Path() + "other.qdr";
  ASSERT_TRUE(testsupport::WriteGridFixtureOtherAux(path));
  Opened o;
  ASSERT_TRUE(Open(path, o));
  const VYK90::VarInfoTable* table = TableOf(o.cache);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->GroupCount(), 3u);
  EXPECT_FALSE(table->groups[0].slots[VYK90::AuxVarGroup::kVoltageSlot].IsSet());
  EXPECT_TRUE(table->groups[1].slots[VYK90::AuxVarGroup::kVoltageSlot].IsSet());
  EXPECT_TRUE(table->groups[2].slots[VYK90::AuxVarGroup::kTemperatureSlot].IsSet());
}

}  // namespace
