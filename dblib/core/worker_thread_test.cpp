#include "dblib/core/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "dblib/core/dovrel_context.h"
#include "dblib/core/test_schema.h"

// This target compiles narrow literals as code page 936, as the log writes them.
namespace {

// A queue whose handler records the order of the messages it saw.
class RecordingList : public CThreadWinList {
public:
  RecordingList() : CThreadWinList(3) {}
  ~RecordingList() override { StopAndJoin(); }
  std::vector<int32_t> seen;

protected:
  int OnMessage(CMessage* message) override
  {
    seen.push_back(message->m_nType);
    return 0;
  }
};

// A service object that counts what the workers hand it.
class CountingDovrel : public DovrelContext {
public:
  std::atomic<int> commits{0}, idles{0}, forced{0}, saves{0}, comps{0}, statuses{0}, blobs{0};
  void OnSaveDF(CThreadListHandle*, uint32_t, VYK90::DFPacket* batch, bool force) override
  {
    (batch ? saves : (force ? forced : commits))++;
  }
  void OnSaveDFRecords(CThreadListHandle*, VYK90::DFPacket*, uint32_t first, uint32_t end,
                       bool) override
  {
    saves += static_cast<int>(end - first);
    runs.emplace_back(first, end);
  }
  std::vector<std::pair<uint32_t, uint32_t>> runs;  // the worker's thread only
  void OnFreeIdleChlDFBlock(CThreadListHandle*) override { idles++; }
  void OnSaveComprehensive(CThreadListHandle*, uint32_t, VYK90::DFPacket*) override { comps++; }
  void OnSaveChlStatus(CThreadListHandle*, uint32_t, VYK90::DFPacket*) override { statuses++; }
  void OnWriteChlDFToBlob(CThreadListHandle*, ChlDataFlash*) override { blobs++; }
};

TEST(WorkerQueue, AStopHandlesEveryQueuedMessageInOrder)
{
  RecordingList list;
  for (int i = 0; i < 1000; ++i)
    list.Post(new CMessage(i % 7, nullptr));
  list.Post(nullptr);  // ignored
  EXPECT_EQ(list.QueueSize(), 1000u);
  EXPECT_EQ(list.Outstanding(5), 143u);
  ASSERT_TRUE(list.Create());
  list.Stop();
  EXPECT_TRUE(list.Wait(10000));
  EXPECT_EQ(list.Outstanding(5), 0u);
  ASSERT_EQ(list.seen.size(), 1000u);
  for (int i = 0; i < 1000; ++i)
    ASSERT_EQ(list.seen[i], i % 7);
  EXPECT_EQ(list.HandledCount(), 1000u);
  EXPECT_EQ(list.PostedCount(0), 143u);
}

// Waits up to 10 s for the list to have handled `count` messages.
bool HandledWithin10s(const CThreadWinList& list, uint64_t count)
{
  for (int i = 0; i < 10000 && list.HandledCount() < count; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return list.HandledCount() >= count;
}

TEST(WorkerQueue, APostReachesARunningThreadWhetherItPollsOrSleeps)
{
  RecordingList list;
  ASSERT_TRUE(list.Create());
  // Idle from the start: the thread sleeps until the post wakes it.
  list.Post(new CMessage(1, nullptr));
  ASSERT_TRUE(HandledWithin10s(list, 1));
  // Just worked: the thread polls, and finds single posts and a burst without being woken.
  list.Post(new CMessage(2, nullptr));
  ASSERT_TRUE(HandledWithin10s(list, 2));
  for (size_t i = 0; i < 2 * CThreadWinList::kWakeAt; ++i)
    list.Post(new CMessage(3, nullptr));
  ASSERT_TRUE(HandledWithin10s(list, 2 + 2 * CThreadWinList::kWakeAt));
  // Idle again after its busy span: asleep without a bound, woken by the next post.
  std::this_thread::sleep_for(CThreadWinList::kBusySpan + std::chrono::milliseconds(50));
  list.Post(new CMessage(4, nullptr));
  ASSERT_TRUE(HandledWithin10s(list, 3 + 2 * CThreadWinList::kWakeAt));
  list.Stop();
  ASSERT_TRUE(list.Wait(10000));
  EXPECT_EQ(list.seen.front(), 1);
  EXPECT_EQ(list.seen.back(), 4);
}

TEST(WorkerQueue, AQueueAboveItsHighWaterMarkIsLoggedAndKeepsEveryMessage)
{
  dbtest::LogCapture log;
  RecordingList list;
  for (size_t i = 0; i <= CThreadWinList::kHighWater + 5; ++i)
    list.Post(new CMessage(1, nullptr));
  EXPECT_EQ(list.QueueSize(), CThreadWinList::kHighWater + 6);
  ASSERT_TRUE(list.Create());
  list.Stop();
  ASSERT_TRUE(list.Wait(-1));
  EXPECT_EQ(list.seen.size(), CThreadWinList::kHighWater + 6);
  const std::string text = log.Text();
  EXPECT_NE(text.find("消息队列超过 10000 条"), std::string::npos) << text;
  EXPECT_EQ(text.find("消息队列超过", text.find("消息队列超过") + 1), std::string::npos);
}

TEST(WorkerDispatch, MessagesReachTheirHandlersAndUnknownTypesAreLogged)
{
  dbtest::LogCapture log;
  CountingDovrel service;
  {
    CThreadListHandle worker(nullptr, 5, &service);
    auto* batch = new VYK90::DFPacket;
    VYK90::DFBlock blocks[6]{};
    // Detail records ('U', 'e') go to the cache as runs, in order around the others.
    const uint8_t kinds[6] = {'U', 'e', 'V', 'l', 'U', 'q'};
    for (int i = 0; i < 6; ++i) {
      VYK90::ChlPos pos;
      pos.fixed.Kind = kinds[i];
      blocks[i].use = 1;
      pos.block = &blocks[i];
      batch->items.push_back(pos);
    }
    worker.Post(new CMessage(UM_SAVE_DF, batch));
    worker.Post(new CMessage(UM_TIMER_COMMIT, nullptr));
    worker.Post(new CMessage(UM_CUT_ALL_DF, nullptr));  // the stop's cut, on the worker
    worker.Post(new CMessage(UM_FREE_IDLECHL_DFBLOCK, nullptr));
    worker.Post(new CMessage(UM_PING_DB, nullptr));  // no connection: logged
    worker.Post(new CMessage(UM_WRITE_DF_BLOB, new ChlDataFlash(&service)));
    worker.Post(new CMessage(2, nullptr));
    ASSERT_TRUE(worker.Create());
    worker.Stop();
    ASSERT_TRUE(worker.Wait(10000));
    for (const VYK90::DFBlock& b : blocks)
      EXPECT_EQ(b.use, 0);  // every block went back to the pool
  }
  EXPECT_EQ(service.saves, 3);
  EXPECT_EQ(service.runs, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 2}, {4, 5}}));
  EXPECT_EQ(service.comps, 1);
  EXPECT_EQ(service.statuses, 1);
  EXPECT_EQ(service.commits, 1);
  EXPECT_EQ(service.idles, 1);
  EXPECT_EQ(service.blobs, 1);
  EXPECT_EQ(service.forced, 2);  // the stop's cut, then the worker's destructor
  const std::string text = log.Text();
  EXPECT_NE(text.find("线程序号: 5, 未处理的消息类型: 2"), std::string::npos) << text;
  EXPECT_NE(text.find("数据库重连失败 2"), std::string::npos) << text;
}

TEST(WorkerDispatch, TheBlobWorkerWritesNoCachesWhenDestroyed)
{
  CountingDovrel service;
  {
    CThreadListHandle worker(nullptr, CThreadListHandle::kBlobWorker, &service);
  }
  EXPECT_EQ(service.forced, 0);
}

TEST(ChlDataFlash, SerializesFixedPartsAndTheVariableBytesOfEachRecord)
{
  ChlDataFlash flash;
  flash.m_dwVarLen = 20;
  for (uint8_t r = 0; r < 3; ++r) {
    VYK90::ChlDFBuf rec{};
    rec.fixed.Kind = 'U';
    rec.fixed.DataSN = r + 1;
    std::memset(rec.block.data, 0xA0 + r, sizeof rec.block.data);
    // The third record's own bytes end early: the rest of its entry is zeros.
    flash.AppendRecord(rec.fixed, rec.block.data, r == 2 ? 12 : 20);
    ++flash.m_dwCount;
  }
  EXPECT_EQ(flash.m_records.size(), 168u);
  EXPECT_EQ(flash.Record(1)[8], 2);  // its serial number
  std::vector<uint8_t> out(1000, 0);
  ASSERT_EQ(flash.Serialize(out.data(), static_cast<uint32_t>(out.size())), 168u);
  EXPECT_EQ(out[56], 'U');        // the second record starts at 36 + 20
  EXPECT_EQ(out[56 + 36], 0xA1);  // its variable part
  EXPECT_EQ(out[56 + 36 + 19], 0xA1);
  EXPECT_EQ(out[112 + 36 + 11], 0xA2);
  EXPECT_EQ(out[112 + 36 + 12], 0);
  // A record that would not fit is not begun.
  EXPECT_EQ(flash.Serialize(out.data(), 167), 112u);
}

TEST(ChlDataFlash, WideningKeepsEachEntrysBytesAndZerosTheRest)
{
  ChlDataFlash flash;
  flash.m_dwVarLen = 4;
  std::vector<uint8_t> expected;
  for (uint8_t r = 0; r < 3; ++r) {
    VYK90::DfFixed9022 head{};
    head.Kind = 'e';
    head.DataSN = r + 1;
    const uint8_t data[4] = {uint8_t(0xB0 + r), 2, 3, 4};
    flash.AppendRecord(head, data, 4);
    ++flash.m_dwCount;
    const auto* h = reinterpret_cast<const uint8_t*>(&head);
    expected.insert(expected.end(), h, h + 36);
    expected.insert(expected.end(), data, data + 4);
    expected.insert(expected.end(), 6, 0);
  }
  flash.WidenRecords(10);
  EXPECT_EQ(flash.m_dwVarLen, 10u);
  EXPECT_EQ(std::vector<uint8_t>(flash.m_records.begin(), flash.m_records.end()), expected);
  flash.WidenRecords(8);  // never narrower
  EXPECT_EQ(flash.m_records.size(), 138u);
}

TEST(ChlDataFlash, ShortRecordsInAReusedBufferArePaddedWithZeros)
{
  constexpr uint32_t kVarLen = 40;
  VYK90::DfFixed9022 head{};
  uint8_t data[kVarLen];
  std::memset(data, 0xFF, sizeof data);
  auto fill = [&](ChlDataFlash& flash, uint32_t own) {
    flash.m_dwVarLen = kVarLen;
    for (uint32_t r = 0; r < ChlDataFlash::kRecordLimit; ++r) {
      flash.AppendRecord(head, data, own);
      ++flash.m_dwCount;
    }
  };
  ChlDataFlash first;
  fill(first, kVarLen);
  first.ReleaseRecords();  // its buffer is kept for the next one of its size
  ChlDataFlash second;
  fill(second, 4);
  size_t dirty = 0;
  for (uint32_t r = 0; r < second.m_dwCount; ++r)
    for (uint32_t i = 4; i < kVarLen; ++i)
      dirty += second.Record(r)[ChlDataFlash::kFixedSize + i] != 0;
  EXPECT_EQ(dirty, 0u);
  EXPECT_EQ(second.Record(999)[ChlDataFlash::kFixedSize + 3], 0xFF);
}

}  // namespace
