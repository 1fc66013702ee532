// The detail-data pool, the incoming-data checks and the channel caches, without a server.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

#include "dblib/core/dovrel_context.h"
#include "dblib/core/test_schema.h"

// This target compiles narrow literals as code page 936, as the log writes them.
namespace {

// Checks the block pool's accounting, the checks that compare incoming records with the cached
// service information, and the cache of last records, using a context that is never opened. The
// pool tests read the free count before and after each step, so they depend on the steps' order:
// blocks lent early decide when the pool must grow or refuse. The checks' tests put a one-device
// service record into the context, pass batches through it and read back the changed channel. The
// derived class only makes the mode setter reachable, as one test needs service mode without a
// server.
class PoolDovrel : public DovrelContext {
public:
  using DovrelContext::SetMode;
};

// Reads the pool through its status call, which only counts and makes no allocation, so a context
// that has lent nothing reports 0 blocks and 0 bytes.
uint32_t FreeCount(DovrelContext& d, uint32_t* bytes = nullptr)
{
  uint64_t rate = 0;
  uint32_t poolBytes = 0, free = 0;
  EXPECT_TRUE(d.GetDFBufStatus(rate, poolBytes, free));
  if (bytes)
    *bytes = poolBytes;
  return free;
}

TEST(DFPool, LendsFromOneLargeAllocationThenGrowsBy200)
{
  // Declared before the context and so destroyed after it, which keeps the capture in place while
  // the context is torn down.
  dbtest::LogCapture log;
  PoolDovrel d;
  // Starts at 1 so that the 0 expected below must have been written by the status call.
  uint32_t bytes = 1;
  EXPECT_EQ(FreeCount(d, &bytes), 0u);
  EXPECT_EQ(bytes, 0u);

  std::vector<VYK90::DFBlock*> blocks;
  // The limits are tested before the pool is touched: 0 and 1500 both fail there, while 1499 is
  // still lent in the next test, so a refused count does not cause the first allocation.
  EXPECT_FALSE(d.GetDFBuf(0, blocks));
  EXPECT_FALSE(d.GetDFBuf(1500, blocks));
  EXPECT_EQ(FreeCount(d, &bytes), 0u);  // untouched

  ASSERT_TRUE(d.GetDFBuf(10, blocks));
  ASSERT_EQ(blocks.size(), 10u);
  // The fresh list is filled from the highest index down and taken from its end, so the first ten
  // lent are 0 to 9 in order.
  for (uint16_t i = 0; i < 10; ++i) {
    EXPECT_EQ(blocks[i]->index, i);
    EXPECT_EQ(blocks[i]->alloc, 0);
    EXPECT_EQ(blocks[i]->use, 1);
  }
  EXPECT_EQ(FreeCount(d, &bytes), 1490u);
  EXPECT_EQ(bytes, 1164000u);

  std::vector<VYK90::DFBlock*> more;
  ASSERT_TRUE(d.GetDFBuf(1485, more));
  EXPECT_EQ(FreeCount(d), 5u);
  std::vector<VYK90::DFBlock*> grown;
  // Five blocks are free and ten are asked for, so 5 are missing and 5 / 200 + 1 = 1 allocation is
  // added. That leaves 5 + 200 - 10 = 195 free of 1700.
  ASSERT_TRUE(d.GetDFBuf(10, grown));
  EXPECT_NE(log.Text().find("m_vcpDFBuf Size: 1500   GetCount: 10  AddCount: 5"),
            std::string::npos);
  EXPECT_EQ(FreeCount(d, &bytes), 195u);
  EXPECT_EQ(bytes, 1700u * 776u);
  // New blocks are inserted at the front of the fresh list and lending takes from its end, so the
  // leftovers of allocation 0 go out before index 0 of allocation 1.
  EXPECT_EQ(grown[0]->alloc, 0);  // the five old ones first
  EXPECT_EQ(grown[5]->alloc, 1);
  EXPECT_EQ(grown[5]->index, 0);

  d.ReturnDFBuf(blocks);
  // The first return set each use word to 0, and a block with 0 there is skipped. Without that
  // test the same pointers would be on the free list twice, giving 215 here and later two
  // borrowers for one block.
  d.ReturnDFBuf(blocks);  // a second return changes nothing
  EXPECT_EQ(FreeCount(d), 205u);
}

TEST(DFPool, AFullPoolRefusesAndKeepsWhatItHad)
{
  dbtest::LogCapture log;
  PoolDovrel d;
  // Exactly 1700 blocks fit: growth is refused only when the size after it exceeds the cap, so the
  // step from 1500 to 1700 still passes.
  d.SetDFPoolCap(1500u * 776u + 200u * 776u);
  std::vector<VYK90::DFBlock*> a, b, c;
  ASSERT_TRUE(d.GetDFBuf(1499, a));
  ASSERT_TRUE(d.GetDFBuf(150, b));  // one growth of 200
  // 51 blocks are free, so 49 are missing and one more allocation would make 1900 blocks, above
  // the cap. The refusal comes before a pointer leaves the lists, so the 51 stay free and the
  // output vector is emptied.
  EXPECT_FALSE(d.GetDFBuf(100, c));
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(FreeCount(d), 51u);
  EXPECT_NE(log.Text().find("缓冲池已达上限"), std::string::npos);
}

TEST(DFPool, ABatchTakesItsBlocksInUseAndIsKeptForTheNextOne)
{
  dbtest::LogCapture log;
  PoolDovrel d;
  EXPECT_EQ(d.LendDFPacket(0), nullptr);
  EXPECT_EQ(d.LendDFPacket(1500), nullptr);

  std::unique_ptr<VYK90::DFPacket> batch = d.LendDFPacket(3);
  ASSERT_NE(batch, nullptr);
  ASSERT_EQ(batch->items.size(), 3u);
  std::set<VYK90::DFBlock*> blocks;
  for (const VYK90::ChlPos& item : batch->items) {
    ASSERT_NE(item.block, nullptr);
    EXPECT_EQ(item.block->use, 1);
    blocks.insert(item.block);
  }
  EXPECT_EQ(blocks.size(), 3u);
  EXPECT_EQ(FreeCount(d), 1497u);

  batch->items[0].fixed.TestID = 7;
  // Only the address is kept, to compare with the next batch lent; ownership goes to the recycling
  // call, which is why the pointer is released and not just passed.
  VYK90::DFPacket* kept = batch.get();
  d.RecycleDFPacket(batch.release());
  EXPECT_EQ(FreeCount(d), 1500u);
  // The block pointers outlive the batch because the pool's allocations own the blocks.
  for (VYK90::DFBlock* block : blocks)
    EXPECT_EQ(block->use, 0);

  // A refused batch takes neither blocks nor the kept batch.
  d.SetDFPoolCap(1500u * 776u);
  std::vector<VYK90::DFBlock*> most;
  ASSERT_TRUE(d.GetDFBuf(1499, most));
  // One block is free and two are asked for, but growing to 1700 would pass the cap of 1500. The
  // spare batch is handed out only after the blocks are secured, so it stays for the next caller.
  EXPECT_EQ(d.LendDFPacket(2), nullptr);
  EXPECT_EQ(FreeCount(d), 1u);
  d.ReturnDFBuf(most);

  std::unique_ptr<VYK90::DFPacket> again = d.LendDFPacket(2);
  ASSERT_EQ(again.get(), kept);
  ASSERT_EQ(again->items.size(), 2u);
  // Recycling cleared the items and lending resized them, so they are built anew and the 7 written
  // above is gone.
  EXPECT_EQ(again->items[0].fixed.TestID, 0u);
  EXPECT_EQ(again->items[1].block->use, 1);
  // Unlike recycling, this gives back the blocks alone: the batch stays with its holder, with its
  // block pointers set to null.
  d.ReturnDFBuf(*again);
  EXPECT_EQ(FreeCount(d), 1500u);
  EXPECT_EQ(again->items[0].block, nullptr);
}

TEST(DFPool, SaveDFOutsideServiceModeIsRefused)
{
  dbtest::LogCapture log;
  PoolDovrel d;
  VYK90::ChlDFList list;
  list.items.resize(1);
  std::memset(list.items.data(), 0, sizeof(VYK90::ChlDFBuf));
  EXPECT_FALSE(d.SaveDF(list, 0, false));
  // Zero free blocks means the pool was never made, so the refusal came before any block was asked
  // for.
  EXPECT_EQ(FreeCount(d), 0u);
}

// ---- the checks ----

VYK90::SrvcInfo OneChannel(uint32_t midNuid, uint32_t unitNuid, uint8_t unitId, uint8_t phy,
                           uint32_t current, uint32_t currentSn, uint32_t saved, uint32_t savedSn)
{
  // The current test and serial go to the channel's test_info, the saved pair to its dftrans
  // fields; tests set them apart to choose which change the check sees.
  VYK90::SrvcInfo info;
  VYK90::SrvcDev& dev = info.devices[midNuid];
  dev.mid.mid_nuid = midNuid;
  VYK90::UnitInfoS& unit = dev.mid.units.emplace_back();
  unit.body.unit_nuid = unitNuid;
  unit.body.unit_id = unitId;
  VYK90::ChlInfoS& chl = unit.channels.emplace_back();
  chl.MidNuid = midNuid;
  chl.UnitNuid = unitNuid;
  chl.UnitID = unitId;
  chl.PhyChlID = phy;
  chl.test_info.test_id = current;
  chl.test_info.test_datasn = currentSn;
  chl.test_id_dftrans = saved;
  chl.test_datasn_dftrans = savedSn;
  return info;
}

VYK90::DFPacket Batch(uint32_t midNuid, uint32_t unitNuid, uint8_t phy,
                      std::initializer_list<std::tuple<uint8_t, uint32_t, uint32_t>> records)
{
  VYK90::DFPacket batch;
  batch.MidNuid = midNuid;
  batch.UnitNuid = unitNuid;
  batch.PhyChlID = phy;
  for (const auto& [kind, test, sn] : records) {
    VYK90::ChlPos& pos = batch.items.emplace_back();
    pos.fixed.Kind = kind;
    pos.fixed.TestID = test;
    pos.fixed.DataSN = sn;
  }
  return batch;
}

const VYK90::ChlInfoS& TheChannel(DovrelContext& d, uint32_t midNuid)
{
  // Static so that the returned reference outlives the call. The next call overwrites it, so read
  // a field at once and do not hold the reference across calls.
  static VYK90::SrvcInfo copy;
  copy = d.CachedSrvcInfo();
  return copy.devices.at(midNuid).mid.units.at(0).channels.at(0);
}

TEST(DFChecks, DevSyncRaisesTheDeviceTestIdFromDetailAndEndRecords)
{
  dbtest::LogCapture log;
  PoolDovrel d;
  d.ChangeSrvcInfo([](VYK90::SrvcInfo& i) { i = OneChannel(0x100, 0x10, 1, 3, 0, 0, 0, 0); });
  VYK90::ChlDFList list;
  list.MidNuid = 0x100;
  list.items.resize(3);
  std::memset(list.items.data(), 0, 3 * sizeof(VYK90::ChlDFBuf));
  list.items[0].fixed = {'U', 0, 0, 0, 5, 1, {}};
  list.items[1].fixed = {'l', 0, 0, 0, 9, 1, {}};  // not counted
  list.items[2].fixed = {'j', 0, 0, 0, 7, 2, {}};
  d.CheckDevSync(list);
  VYK90::SrvcInfo info = d.CachedSrvcInfo();
  // The highest counted test wins: 5 from 'U' and 7 from 'j', while the 9 of the 'l' record is
  // passed over.
  EXPECT_EQ(info.devices[0x100].mid.mid_max_test_id, 7u);
  EXPECT_EQ(info.devices[0x100].changed, 1);

  list.MidNuid = 0x200;  // unknown: one line, nothing changed
  d.CheckDevSync(list);
  EXPECT_NE(log.Text().find("不存在中位 NUID: 0x00000200"), std::string::npos);
  list.MidNuid = 0;  // no NUID: nothing at all
  d.CheckDevSync(list);
  EXPECT_EQ(d.CachedSrvcInfo().devices.size(), 1u);
}

TEST(DFChecks, ChlSyncFollowsTheChannelAndListsTheUpdatesInOrder)
{
  dbtest::LogCapture log;
  PoolDovrel d;
  // First sight of a channel.
  d.ChangeSrvcInfo([](VYK90::SrvcInfo& i) { i = OneChannel(0x100, 0x10, 1, 3, 0, 0, 0, 0); });
  // Both records belong to test 7, so one update is listed, with the first serial, 10, while the
  // channel moves on to the last, 11.
  auto pending = d.CheckChlSync(Batch(0x100, 0x10, 3, {{'U', 7, 10}, {'U', 7, 11}}));
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].testId, 7u);
  EXPECT_EQ(pending[0].dataSn, 10u);
  EXPECT_EQ(TheChannel(d, 0x100).test_info.test_datasn, 11u);
  EXPECT_NE(log.Text().find("CheckChlSync111"), std::string::npos);

  // Test 7 -> 8: the new test, then the one the channel left, in that order.
  d.ChangeSrvcInfo([](VYK90::SrvcInfo& i) { i = OneChannel(0x100, 0x10, 1, 3, 7, 500, 7, 500); });
  // Gives the test being left an end time, which must come back in the second update only; the new
  // test's is 0.
  d.ChangeSrvcInfo([](VYK90::SrvcInfo& i) {
    VYK90::ChlInfoS& c = i.devices[0x100].mid.units[0].channels[0];
    c.dftrans_words = {1234, 0};
  });
  pending = d.CheckChlSync(Batch(0x100, 0x10, 3, {{'U', 8, 1}}));
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(std::make_tuple(pending[0].testId, pending[0].dataSn, pending[0].endTimeUs),
            std::make_tuple(8u, 1u, uint64_t{0}));
  EXPECT_EQ(std::make_tuple(pending[1].testId, pending[1].dataSn, pending[1].endTimeUs),
            std::make_tuple(7u, 500u, uint64_t{1234}));
  EXPECT_EQ(TheChannel(d, 0x100).test_info.test_id, 8u);
  EXPECT_EQ(TheChannel(d, 0x100).test_id_dftrans, 8u);
  EXPECT_NE(log.Text().find("CheckChlSync222"), std::string::npos);

  // A test-end record with serial 100 stores 99; a record of test 0 is logged and skipped.
  pending = d.CheckChlSync(Batch(0x100, 0x10, 3, {{'j', 8, 100}, {'U', 0, 101}}));
  EXPECT_TRUE(pending.empty());
  EXPECT_EQ(TheChannel(d, 0x100).test_info.test_datasn, 99u);
  EXPECT_EQ(TheChannel(d, 0x100).test_datasn_dftrans, 99u);
  EXPECT_NE(log.Text().find("无效的 DF 数据"), std::string::npos);
}

TEST(DFChecks, ClientDataAnswersFromTheServiceInformation)
{
  dbtest::LogCapture log;
  PoolDovrel d;
  EXPECT_EQ(d.RemoveClientData(0x100), 0u);  // service mode only
  d.SetMode(DovrelContext::kModeService);
  EXPECT_EQ(d.RemoveClientData(0x100), 1u);  // unknown device
  d.ChangeSrvcInfo([](VYK90::SrvcInfo& i) { i = OneChannel(0x100, 0x10, 1, 3, 12, 5, 0, 0); });
  // The helper sets no device maximum, so the 12 comes from the channel's current test, and the
  // device's maximum is raised to it.
  EXPECT_EQ(d.RemoveClientData(0x100), 12u);
  EXPECT_EQ(d.CachedSrvcInfo().devices[0x100].mid.mid_max_test_id, 12u);
  VYK90::ChlTestIdS chl;
  VYK90::SetChl(chl, 0, 0, 0x100, 0, 1, 3, 0, 0, 0);
  VYK90::ChlTestIdS found;
  EXPECT_EQ(d.CachedTestOf(chl, found), 12u);
  EXPECT_EQ(found.PhyChlID, 3);
  chl.PhyChlID = 4;  // no such channel
  EXPECT_EQ(d.CachedTestOf(chl, found), 0u);
}

TEST(DFCaches, EntriesOwnTheirBytesAndAreKeptPerPhysicalChannel)
{
  PoolDovrel d;
  VYK90::ChlTestIdS chl;
  VYK90::SetChl(chl, 0x82, 1, 0x100, 0x10, 1, 3, 0, 0, 2);  // an auxiliary channel
  VYK90::DFBlock block{};
  block.length = 4;
  std::memcpy(block.data, "abcd", 4);
  VYK90::DfFixed9022 head{'U', 0, 0, 0, 7, 10, {}};
  d.SaveChlDFCacheInfo(chl, head, block.data, block.length);
  std::memcpy(block.data, "zzzz", 4);  // the caller's bytes change afterwards

  // The entry was saved under auxiliary index 2 and is looked up with 0: the index is no part of
  // the key.
  VYK90::ChlTestIdS main = chl;
  main.ChlIDAuxChlIndex = 0;
  VYK90::DFBlock mine{};
  VYK90::ChlPos out;
  // The lookup copies the bytes into a block that the caller supplies; a local one does, as it
  // never belongs to the pool.
  out.block = &mine;
  ASSERT_TRUE(d.GetChlDFCacheInfo(main, out));
  EXPECT_EQ(out.fixed.DataSN, 10u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(mine.data), mine.length), "abcd");
  VYK90::ChlLastRecord entry;
  EXPECT_TRUE(d.GetChlDFCacheInfo(main, 7, entry));
  EXPECT_FALSE(d.GetChlDFCacheInfo(main, 8, entry));

  // Slot 78's rule: only the same test with a higher serial replaces the entry.
  VYK90::ChlPos next;
  next.fixed = head;
  EXPECT_FALSE(d.OfferChlLastRecord(main, next));  // serial not above
  next.fixed.DataSN = 11;
  EXPECT_TRUE(d.OfferChlLastRecord(main, next));
  next.fixed.TestID = 8;
  next.fixed.DataSN = 12;
  EXPECT_FALSE(d.OfferChlLastRecord(main, next));
  // Test 0 matches the stored entry whatever its test, here 7; the serial is still 11, as the
  // refused offer of test 8 left it alone.
  ASSERT_TRUE(d.GetChlDFCacheInfo(main, 0, entry));
  EXPECT_EQ(entry.record.fixed.DataSN, 11u);
  EXPECT_EQ(entry.storedTime, -600);
}

}  // namespace
