/*
 * Drives CSplitTableRegistry without a database: a fake maker takes the place of table creation,
 * and Loader sets the block count close to a limit so that a few calls cross it. Each test owns
 * its map, lock and registry, passes in the per-unit name, and checks results such as the name
 * that comes back, the tables asked for, the count and the stored record. The last test calls one
 * registry from several threads.
 */
#include "dblib/query/split_tables.h"

#include <gtest/gtest.h>

#include "dblib/core/test_schema.h"
#include "platform/base/codepage.h"

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace DovrelSchema;

// Records the tables it is asked to make; refuses the names in `refuse`.
class FakeMaker : public IDFTableMaker {
public:
  bool CreateDFSplitTable(const std::string& name) override
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    // Noted before the refusal check, so refused requests are listed too and retries can be
    // counted.
    asked.push_back(name);
    return refuse.count(name) == 0;
  }
  std::vector<std::string> asked;
  std::set<std::string> refuse;

private:
  std::mutex m_mutex;
};

// The suffix matches the UnitNuid set in Channel, but the registry counts by the name it is given
// and does not compare the two.
const std::string kBlob = "vyk902_data_df_blob_0a0b0c0d";

// Fields not set here keep their defaults, so two channels of one device type differ only in
// PhyChlID and get separate records.
VYK90::ChlTestIdS Channel(uint8_t devType, uint8_t phy = 3)
{
  VYK90::ChlTestIdS chl;
  chl.DevType = devType;
  chl.MidNuid = 0x11;
  chl.UnitNuid = 0x0a0b0c0d;
  chl.UnitID = 2;
  chl.PhyChlID = phy;
  return chl;
}

// The service object's registry and lock, and the operations on them.
struct Registry {
  VYK90::DevMap map;
  TARVOX::CCriticalSection lock;
  // Declared after map and lock because it keeps references to both.
  CSplitTableRegistry registry{map, lock};
};

TEST(SplitTables, RowThresholdsAndTablesMadeAhead)
{
  struct Case {
    uint8_t devType;
    std::optional<uint64_t> stored;  // blocks stored before; none: a name the counts do not know
    std::string table;               // where the block goes
    std::vector<std::string> made;   // tables created by this call
  };
  // No case enters known tables, so a block past the first limit asks for its own table as well:
  // block 199,950 asks for _1, where it goes, and then for _2 ahead. Block 100,000 asks for
  // nothing, as its remainder is 0.
  const Case cases[] = {
      {130, std::nullopt, kBlob, {}},
      {130, 99948, kBlob, {}},
      {130, 99949, kBlob, {kBlob + "_1"}},  // block 99,950: _1 ahead
      {130, 99999, kBlob, {}},              // block 100,000 still in the per-unit table
      {130, 100000, kBlob + "_1", {kBlob + "_1"}},
      {130, 199949, kBlob + "_1", {kBlob + "_1", kBlob + "_2"}},
      {130, 199999, kBlob + "_1", {kBlob + "_1"}},
      {130, 200000, kBlob + "_2", {kBlob + "_2"}},  // block 200,001
      {129, 199999, kBlob, {}},                     // 200,000 for device type 129
      {129, 200000, kBlob + "_1", {kBlob + "_1"}},
      {129, 100000, kBlob, {}},
  };
  for (const Case& c : cases) {
    Registry r;
    CSplitTableRegistry& registry = r.registry;
    // Without a stored count the look-up finds no entry and the block becomes number 1.
    if (c.stored) {
      CSplitTableRegistry::Loader load(registry);
      load.SetRowCount(kBlob, *c.stored);
    }
    FakeMaker maker;
    // The name is both input and output, so every call must start from the per-unit name; passing
    // a returned _1 back in would open a separate count under that name.
    std::string name = kBlob;
    SplitDecision decision;
    ASSERT_TRUE(registry.CalcChlDFSaveSplitTable(Channel(c.devType), 7, 1, 100, name, false, maker,
                                                 decision));
    const uint64_t block = c.stored.value_or(0) + 1;
    EXPECT_EQ(name, c.table) << "block " << block;
    EXPECT_EQ(maker.asked, c.made) << "block " << block;
    EXPECT_EQ(registry.RowCount(kBlob), block);
    // The expected split number is read from the end of the table name, so _2 must give 2.
    EXPECT_EQ(registry.FindRecord(decision.key)->split_count,
              c.table == kBlob ? 0u : std::stoull(c.table.substr(kBlob.size() + 1)));
  }
}

TEST(SplitTables, TablesAreCreatedOnceAndUppercaseNamesShareTheCount)
{
  Registry r;
  CSplitTableRegistry& registry = r.registry;
  {
    CSplitTableRegistry::Loader load(registry);
    load.SetRowCount("VYK902_DATA_DF_BLOB_0A0B0C0D", 100000);
    // The empty name is dropped, which leaves two tables. The mixed-case _1 is stored in lower
    // case and so matches the name built from kBlob.
    load.SetKnownTables({kBlob, "", "Vyk902_data_df_blob_0a0b0c0d_1"});
  }
  EXPECT_EQ(registry.KnownTableCount(), 2u);
  FakeMaker maker;
  SplitDecision decision;
  // Blocks 100,001 to 100,003 all need _1, and none is close enough to the next limit to ask for
  // _2.
  for (int i = 0; i < 3; ++i) {
    std::string name = kBlob;
    ASSERT_TRUE(
        registry.CalcChlDFSaveSplitTable(Channel(130), 7, 1, 100, name, false, maker, decision));
    EXPECT_EQ(name, kBlob + "_1");
  }
  EXPECT_TRUE(maker.asked.empty());
  EXPECT_EQ(registry.RowCount(kBlob), 100003u);
}

TEST(SplitTables, ARefusedCreationLosesNoBlock)
{
  Registry r;
  CSplitTableRegistry& registry = r.registry;
  {
    CSplitTableRegistry::Loader load(registry);
    load.SetRowCount(kBlob, 100000);
  }
  FakeMaker maker;
  maker.refuse = {kBlob + "_1"};
  SplitDecision decision;
  std::string name = kBlob;
  dbtest::LogCapture log;
  EXPECT_FALSE(
      registry.CalcChlDFSaveSplitTable(Channel(130), 7, 1, 100, name, false, maker, decision));
  EXPECT_EQ(name, kBlob);  // stored in the last table that exists
  // The captured log holds GBK bytes, so the expected text is converted from UTF-8 before the
  // search.
  EXPECT_NE(
      log.Text().find(": " + platform::Utf8ToGbk(reinterpret_cast<const char*>(u8"创建表: ")) +
                      kBlob + "_1"),
      std::string::npos)
      << log.Text();
  EXPECT_EQ(registry.RowCount(kBlob), 100000u);
  // A refused block leaves no record even when it is the channel's first.
  EXPECT_FALSE(registry.FindRecord(decision.key).has_value());

  maker.refuse.clear();  // a later block retries and succeeds
  name = kBlob;
  EXPECT_TRUE(
      registry.CalcChlDFSaveSplitTable(Channel(130), 7, 2, 100, name, false, maker, decision));
  EXPECT_EQ(name, kBlob + "_1");
  EXPECT_EQ(registry.RowCount(kBlob), 100001u);
  EXPECT_EQ(maker.asked, (std::vector<std::string>{kBlob + "_1", kBlob + "_1"}));

  // Split 2 refused: the block goes to _1, which exists.
  {
    CSplitTableRegistry::Loader load(registry);
    // Block 200,001 needs _2. The search downwards then finds _1, known since the successful retry
    // above.
    load.SetRowCount(kBlob, 200000);
  }
  maker.refuse = {kBlob + "_2"};
  name = kBlob;
  EXPECT_FALSE(
      registry.CalcChlDFSaveSplitTable(Channel(130), 7, 3, 100, name, false, maker, decision));
  EXPECT_EQ(name, kBlob + "_1");

  // A refused table made ahead is only logged, and asked for again by the next block.
  Registry rAhead;
  CSplitTableRegistry& ahead = rAhead.registry;
  {
    CSplitTableRegistry::Loader load(ahead);
    load.SetRowCount(kBlob, 99960);
  }
  FakeMaker refusing;
  refusing.refuse = {kBlob + "_1"};
  for (int i = 0; i < 2; ++i) {
    name = kBlob;
    // Blocks 99,961 and 99,962 still belong to the per-unit table, so the refusal of _1 does not
    // make the call fail.
    EXPECT_TRUE(
        ahead.CalcChlDFSaveSplitTable(Channel(130), 7, 1, 100, name, false, refusing, decision));
    EXPECT_EQ(name, kBlob);
  }
  EXPECT_EQ(refusing.asked.size(), 2u);
}

TEST(SplitTables, ChangedMarks)
{
  Registry r;
  CSplitTableRegistry& registry = r.registry;
  FakeMaker maker;
  SplitDecision decision;
  auto calc = [&](uint32_t testId, bool force, uint8_t devType = 130) {
    std::string name = kBlob;
    // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(registry.CalcChlDFSaveSplitTable(Channel(devType), testId, 1, 100, name, force,
                                                 maker, decision));
    return decision.changed;
  };
  EXPECT_TRUE(calc(7, false));   // new record (and block 1)
  EXPECT_FALSE(calc(7, false));  // block 2, same test
  EXPECT_TRUE(calc(8, false));   // another test
  EXPECT_TRUE(calc(8, true));    // forced
  EXPECT_FALSE(calc(8, false));
  {
    CSplitTableRegistry::Loader load(registry);
    // Moves the count from 5 to 99,999 and leaves the channel record alone, so with test 8
    // unchanged only the block number can set the mark.
    load.SetRowCount(kBlob, 99999);
  }
  EXPECT_TRUE(calc(8, false));  // block 100,000: N mod T == 0
  EXPECT_TRUE(calc(8, false));  // block 100,001: N mod T == 1
  EXPECT_FALSE(calc(8, false));
  const VYK90::ChlSplitInfo record = *registry.FindRecord(decision.key);
  EXPECT_EQ(record.test_id, 8u);
  // The record keeps the per-unit name although the latest blocks went to _1; split_count carries
  // the number.
  EXPECT_EQ(record.table, kBlob);
  EXPECT_EQ(record.split_count, 1u);
  // The unary plus passes a value, so EXPECT_EQ does not bind a reference to the record's field.
  EXPECT_EQ(+record.chl.UnitNuid, 0x0a0b0c0du);
}

TEST(SplitTables, LoadedRecordsKeepTheNewest)
{
  Registry r;
  CSplitTableRegistry& registry = r.registry;
  VYK90::ChlSplitInfo record;
  record.chl.DevType = 130;
  record.chl.UnitNuid = 5;
  record.chl.PhyChlID = 1;
  // Each offer has its own Loader, which releases the lock before FindRecord takes it.
  auto offer = [&](uint32_t testId, uint32_t datasn) {
    record.test_id = testId;
    record.last_datasn = datasn;
    CSplitTableRegistry::Loader load(registry);
    load.OfferRecord(record);
  };
  VYK90::ChlTestIdS chl;
  chl.DevType = 130;
  chl.UnitNuid = 5;
  chl.PhyChlID = 1;
  // This key comes from a ChlTestIdS, while OfferRecord derives its key from the record's
  // ChlIdent16; the look-ups below succeed only if both agree.
  const uint64_t key = VYK90::ToKey64(chl);
  offer(5, 10);
  offer(4, 99);  // lower test: ignored
  EXPECT_EQ(registry.FindRecord(key)->last_datasn, 10u);
  offer(5, 10);  // same: ignored
  offer(5, 11);  // same test, higher serial number
  EXPECT_EQ(registry.FindRecord(key)->last_datasn, 11u);
  offer(6, 1);
  EXPECT_EQ(registry.FindRecord(key)->test_id, 6u);
}

TEST(SplitTables, EightThreadsAdvanceOneCountByExactlyTheirCalls)
{
  Registry r;
  CSplitTableRegistry& registry = r.registry;
  {
    // This scope must end before the threads are joined: a live Loader keeps the lock, so the
    // workers would wait for it while this thread waits for them.
    CSplitTableRegistry::Loader load(registry);
    load.SetRowCount(kBlob, 99000);  // the threads cross the first threshold
  }
  FakeMaker maker;
  constexpr int kThreads = 8, kCalls = 500;
  std::vector<std::thread> threads;
  std::mutex namesMutex;
  std::map<std::string, int> blocksPerTable;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        std::string name = kBlob;
        SplitDecision decision;
        // Each thread uses its own channel, 1 to 8, but all pass the same name and so share one
        // count.
        registry.CalcChlDFSaveSplitTable(Channel(130, static_cast<uint8_t>(t + 1)), 7, i, 100, name,
                                         false, maker, decision);
        std::lock_guard<std::mutex> hold(namesMutex);
        ++blocksPerTable[name];
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(registry.RowCount(kBlob), 99000u + kThreads * kCalls);
  // Blocks 99,001 to 100,000 go to the per-unit table. The 4,000 calls end at block 103,000, which
  // leaves 3,000 for _1; two calls taking the same number would leave the total short.
  EXPECT_EQ(blocksPerTable[kBlob], 1000);
  EXPECT_EQ(blocksPerTable[kBlob + "_1"], kThreads * kCalls - 1000);
  // Block 99,950 asks for _1, and the lock is held until the name is entered, so later blocks find
  // it known.
  EXPECT_EQ(maker.asked, std::vector<std::string>{kBlob + "_1"});  // created once
}

}  // namespace
