// The host's side of live detail data: SaveDF checks a channel's batch, keeps the service
// information in step with it (CheckDevSync, CheckChlSync), copies its records into pool blocks
// and queues them to the channel's worker; the worker handlers and the writers forward to the
// saver of the store code.
//
// SaveDF never drops a record it accepted: a batch takes all its blocks or none, and a batch the
// pool cannot hold is refused (false) so that the caller keeps it.
#include <cstring>
#include <string>

#include "common/conversions.h"
#include "records/chl_identities.h"
#include "dblib/core/dovrel_context.h"
#include "dblib/core/worker_thread.h"
#include "dblib/support/helpers.h"
#include "dblib/support/log_keys.h"
#include "dblib/support/record_texts.h"
#include "logging/log_file.h"

namespace {

constexpr uint8_t kKindDF = 'U';
constexpr uint8_t kKindTestEnd = 'j';
constexpr uint16_t kSkippedUnitType = 136;
// Blocks whose lines are asked for ahead of the copy into them (they are mostly not in this
// core's cache): every line the record will fill, so that long records do not wait line by line.
constexpr size_t kPrefetchAhead = 8;
constexpr uint32_t kCacheLine = 64;

// A hint only, it changes no data. A record of 130 bytes asks for the lines at 0, 64 and 128; the
// length field is asked for apart, since it may lie outside them.
void PrefetchForCopy(VYK90::DFBlock* block, uint16_t length)
{
  for (uint32_t at = 0; at < length; at += kCacheLine)
    __builtin_prefetch(block->data + at, 1);
  __builtin_prefetch(&block->length, 1);
}

void LogLine(const char* format, const char* op, auto... values)
{
  CLogFile::GetInstance().WriteLog(DovrelLog::kError, DovrelLog::kLineKey, format, op, values...);
}

// A context without the saver of the store layer (DovrelParts) stores no live data.
void LogNoSaver(const char* op)
{
  LogLine("%s: no saver", op);
}

// The saved end time of a channel entry lives in the two words after the transfer serial.
uint64_t SavedEndTime(const VYK90::ChlInfoS& c)
{
  return uint64_t{c.dftrans_words[0]} | uint64_t{c.dftrans_words[1]} << 32;
}

void SetSavedEndTime(VYK90::ChlInfoS& c, uint64_t t)
{
  c.dftrans_words[0] = static_cast<uint32_t>(t);
  c.dftrans_words[1] = static_cast<uint32_t>(t >> 32);
}

}  // namespace

// m_saver owns the object and m_saverMade is its lock-free copy. The release store pairs with the
// acquire load, so a thread that sees the pointer also sees the finished object. Without a factory
// the result is null and each call takes the lock.
IDovrelSaver* DovrelContext::Saver()
{
  // Every record of every worker asks for the saver: once it is made, no lock is taken.
  if (IDovrelSaver* made = m_saverMade.load(std::memory_order_acquire))
    return made;
  std::lock_guard<std::mutex> guard(m_saverMutex);
  if (!m_saver && m_parts.makeSaver) {
    m_saver = m_parts.makeSaver(*this);
    m_saverMade.store(m_saver.get(), std::memory_order_release);
  }
  return m_saver.get();
}

uint64_t DovrelContext::WaitingRecords() const
{
  // Reads the pointer instead of calling Saver(), so asking for the count never creates a saver.
  const IDovrelSaver* saver = m_saverMade.load(std::memory_order_acquire);
  return saver ? saver->PendingRecords() : 0;
}

bool DovrelContext::FinishSaver()
{
  // The saver is withdrawn under the lock but finished after its release, so callers of Saver() do
  // not wait for that. It is destroyed on return: threads still holding a pointer from Saver()
  // must be done with it before this runs.
  std::unique_ptr<IDovrelSaver> saver;
  {
    std::lock_guard<std::mutex> guard(m_saverMutex);
    m_saverMade.store(nullptr, std::memory_order_release);
    saver.swap(m_saver);
  }
  return !saver ||
         saver->FinishBlobWriter(m_vcpDBConnect[CThreadListHandle::kBlobWorker], m_nStoreWaitMs);
}

// ---- SaveDF and the checks --------------------------------------------------------------------

bool DovrelContext::RefusalLineDue(RepeatedRefusal& refusal, uint64_t& unwritten)
{
  // Limits the log to one line per interval. A first refusal is due at once with unwritten 0;
  // three more inside the interval are only counted, and the next one after it is due with
  // unwritten 3. On false, unwritten is left as it was.
  const int64_t now = Now();
  std::lock_guard<std::mutex> guard(refusal.lock);
  refusal.open = true;
  // The last test makes a line due when the clock was set back; otherwise the log would stay
  // silent until the clock passed lastLine again.
  if (refusal.seen && now - refusal.lastLine < kRefusalLineEvery && now >= refusal.lastLine) {
    ++refusal.since;
    return false;
  }
  unwritten = refusal.since;
  refusal.since = 0;
  refusal.lastLine = now;
  refusal.seen = true;
  return true;
}

void DovrelContext::EndRefusal(RepeatedRefusal& refusal, const char* what)
{
  // Runs for each accepted batch, so the usual case costs one relaxed read. The second look, under
  // the lock, decides, and lets just one of several threads write the line.
  if (!refusal.open.load(std::memory_order_relaxed))
    return;
  uint64_t unwritten = 0;
  {
    std::lock_guard<std::mutex> guard(refusal.lock);
    if (!refusal.open)
      return;
    refusal.open = false;
    // Makes the first refusal of a new spell due at once, even inside the interval.
    refusal.seen = false;
    unwritten = refusal.since;
    refusal.since = 0;
  }
  LogLine("%s: %s, 已恢复接收数据, 此前又拒绝 %llu 批", "CDovrel::SaveDF", what,
          static_cast<unsigned long long>(unwritten));
}

// True means that the whole batch was queued or that it was empty; false means that no record of
// it was queued, because the first Post comes after the last check that can refuse.
bool DovrelContext::SaveDF(const VYK90::ChlDFList& list, uint64_t saveTimeUs, bool force)
{
  constexpr const char* kOp = "CDovrel::SaveDF";
  if (m_nMode != kModeService || !Saver()) {
    LogLine("%s: 调用模式错误", kOp);
    return false;
  }
  // A channel outside the address range has no table its rows could be stored in.
  if (!list.items.empty() &&
      (!VYK90::IsValidUnitId(list.UnitID) || !VYK90::IsValidChlId(list.PhyChlID))) {
    VYK90::ChlTestIdS id;
    VYK90::SetChl(id, list.DevType, list.MidDevID, list.MidNuid, list.UnitNuid, list.UnitID,
                  list.PhyChlID, 0, 0, 0);
    LogLine("%s: 通道地址无效: %s, 单元号: %u, 通道号: %u, 本批数据被拒绝", kOp,
            id.ToStr().c_str(), unsigned{list.UnitID}, unsigned{list.PhyChlID});
    return false;
  }
  // Checked before any copy, because the memcpy below relies on length fitting the block's data;
  // one record too long refuses the whole batch.
  for (size_t i = 0; i < list.items.size(); ++i) {
    if (list.items[i].block.length > VYK90::DFBlock::kDataSize) {
      LogLine("%s: 数据长度错误: %u, 记录序号: %u, 本批数据被拒绝", kOp,
              static_cast<unsigned>(list.items[i].block.length), static_cast<unsigned>(i));
      return false;
    }
  }
  // The low four bits choose among 16 workers, and a channel gets the same one each time: channel
  // 5 of unit 0x1B gives 32 & 15 = 0.
  CThreadListHandle* worker = Worker((list.PhyChlID + list.UnitNuid) & 15);
  if (!worker) {
    LogLine("%s: m_vcpThreadHandle[%d] 线程为空", kOp,
            static_cast<int>((list.PhyChlID + list.UnitNuid) & 15));
    return false;
  }
  // Runs ahead of the capacity checks, so the machine's highest test number can rise even if the
  // batch is refused below.
  CheckDevSync(list);
  if (list.items.empty())
    return true;
  // Rows the blob writer keeps (the server away, or refusing them) or has yet to take from its
  // queue count in the pool's budget beside the blocks that queued batches hold.
  if (const uint64_t kept = Saver()->PendingBytes();
      kept > 0 && kept + LentDFBytes() > m_u64DFPoolCap) {
    // Reached only while the writer keeps rows: with a cap of 100, 30 kept and 80 lent are refused
    // here, but 0 kept and 100 lent go on, and LendDFPacket decides. The short format leaves the
    // last argument unused.
    if (uint64_t unwritten = 0; RefusalLineDue(m_refusedAtCap, unwritten))
      LogLine(unwritten == 0 ? "%s: 暂存数据已达上限: %llu 字节, 拒绝本批数据"
                             : "%s: 暂存数据已达上限: %llu 字节, 拒绝本批数据, 此前又拒绝 %llu 批",
              kOp, static_cast<unsigned long long>(m_u64DFPoolCap),
              static_cast<unsigned long long>(unwritten));
    return false;
  }

  // Every chunk of at most 1,499 records takes its blocks before anything is queued.
  std::vector<std::unique_ptr<VYK90::DFPacket>> packets;
  const uint64_t stamp = saveTimeUs != 0 ? saveTimeUs : GetNowUs();
  for (size_t first = 0; first < list.items.size(); first += kDFBufMaxCount) {
    // 3,000 records make chunks of 1,499, 1,499 and 2, which share one time stamp.
    const size_t count = std::min<size_t>(kDFBufMaxCount, list.items.size() - first);
    std::unique_ptr<VYK90::DFPacket> packet = LendDFPacket(static_cast<uint32_t>(count));
    if (!packet) {
      // The chunks already filled are handed back through RecycleDFPacket; release() keeps the
      // unique_ptr from deleting them as well.
      for (auto& taken : packets)
        RecycleDFPacket(taken.release());
      if (uint64_t unwritten = 0; RefusalLineDue(m_refusedNoPool, unwritten))
        LogLine(unwritten == 0 ? "%s: 缓冲池不足, 本批数据未保存, 记录数: %u"
                               : "%s: 缓冲池不足, 本批数据未保存, 记录数: %u, 此前又拒绝 %llu 批",
                kOp, static_cast<unsigned>(list.items.size()),
                static_cast<unsigned long long>(unwritten));
      return false;
    }
    packet->DevType = list.DevType;
    packet->UnitID = list.UnitID;
    packet->PhyChlID = list.PhyChlID;
    packet->MidDevID = list.MidDevID;
    packet->MidNuid = list.MidNuid;
    packet->UnitNuid = list.UnitNuid;
    packet->saveTimeUs = stamp;
    for (size_t i = 0; i < count; ++i) {
      // In a chunk of 10, records 0 and 1 ask for blocks 8 and 9 and the later ones ask for
      // nothing; the bound keeps the index inside both lists.
      if (i + kPrefetchAhead < count)
        PrefetchForCopy(packet->items[i + kPrefetchAhead].block,
                        list.items[first + i + kPrefetchAhead].block.length);
      const VYK90::ChlDFBuf& record = list.items[first + i];
      VYK90::ChlPos& item = packet->items[i];
      const uint16_t length = record.block.length;
      // Only the record's own bytes are copied: every reader of a block stops at its length.
      std::memcpy(item.block->data, record.block.data, length);
      item.block->length = length;
      item.fixed = record.fixed;
    }
    packets.push_back(std::move(packet));
  }
  for (size_t p = 0; p < packets.size(); ++p) {
    // Must come before Post: from then on the packet belongs to the worker and may not be read
    // here.
    SyncChlTests(*packets[p]);
    // A forced batch of three chunks posts two UM_SAVE_DF messages and then one UM_FORCE_SAVE_DF.
    const bool forcedChunk = force && p + 1 == packets.size();
    worker->Post(new CMessage(forcedChunk ? UM_FORCE_SAVE_DF : UM_SAVE_DF, packets[p].release()));
  }
  EndRefusal(m_refusedAtCap, "暂存数据已达上限");
  EndRefusal(m_refusedNoPool, "缓冲池不足");
  return true;
}

void DovrelContext::CheckDevSync(const VYK90::ChlDFList& list)
{
  // Kinds other than 'U' and 'j' are passed over, so a batch without them leaves testId 0 and
  // changes nothing. The stored maximum only rises here: with 7 stored, tests 5 and 9 make it 9,
  // and a later 8 leaves it.
  uint32_t testId = 0;
  for (const VYK90::ChlDFBuf& record : list.items)
    if ((record.fixed.Kind == kKindDF || record.fixed.Kind == kKindTestEnd) &&
        record.fixed.TestID > testId)
      testId = record.fixed.TestID;
  if (list.MidNuid == 0 || testId == 0)
    return;
  bool missing = false;
  {
    CAutoLock<TARVOX::CCriticalSection> guard(m_srvcInfoLock);
    VYK90::SrvcDev* dev = m_SrvcInfo.FindDev(list.MidNuid);
    if (!dev) {
      missing = true;
    } else if (dev->mid.mid_max_test_id < testId) {
      dev->mid.mid_max_test_id = testId;
      dev->changed = 1;
    }
  }
  if (missing)
    LogLine("%s: 逻辑错误, 不存在中位 NUID: 0x%08X", "CDovrel::CheckDevSync",
            static_cast<unsigned>(list.MidNuid));
}

void DovrelContext::SyncChlTests(const VYK90::DFPacket& batch)
{
  // CheckChlSync has released m_srvcInfoLock by the time it returns its list, so the test rows are
  // updated without holding it. A failed update does not stop the others.
  for (const PendingTestUpdate& update : CheckChlSync(batch))
    if (update.chl.ChlIDAuxChlIndex == 0)
      UpdateTestDataSNAndEndTime(update.chl, update.testId, update.dataSn, update.endTimeUs);
}

std::vector<DovrelContext::PendingTestUpdate> DovrelContext::CheckChlSync(
    const VYK90::DFPacket& batch)
{
  constexpr const char* kOp = "CDovrel::CheckChlSync";
  // Two positions are kept per channel: test_info follows the newest test, the dftrans fields the
  // record seen last, so a record of an older test moves only the second. Updates are collected as
  // copies, since the channel may be read only under the lock.
  std::vector<PendingTestUpdate> pending;
  CAutoLock<TARVOX::CCriticalSection> guard(m_srvcInfoLock);
  // Every record of a batch is of the batch's channel: it is looked up once.
  VYK90::SrvcDev* dev = m_SrvcInfo.FindDev(batch.MidNuid);
  VYK90::UnitInfoS* unit = dev ? dev->mid.FindUnitByNuid(batch.UnitNuid) : nullptr;
  VYK90::ChlInfoS* chl = unit ? unit->FindChlByPhyId(batch.PhyChlID) : nullptr;
  for (const VYK90::ChlPos& item : batch.items) {
    const uint32_t t = item.fixed.TestID;
    const uint32_t s = item.fixed.DataSN;
    // An end record counts as the serial before it: 'j' with 10 gives 9. The test for 0 keeps the
    // subtraction from wrapping to 4294967295.
    const uint32_t adjusted = item.fixed.Kind == kKindTestEnd && s > 0 ? s - 1 : s;
    if (t == 0) {
      std::string text;
      LogLine("%s, 无效的 DF 数据: %s", kOp, VYK90::DFDataToStr(item.fixed, text).c_str());
      continue;
    }
    if (!chl)
      continue;
    VYK90::TestInfo& cur = chl->test_info;
    if (cur.test_id == 0 || t > cur.test_id) {
      pending.push_back({IdentityOf(*chl), t, s, 0});
      LogLine(cur.test_id == 0 ? "%s: CheckChlSync111: Chl-UnitID: %d, Chl-PhyChlID: %d, "
                                 "DF.dwTestID: %d, DF.dwTestDataSN: %d, TestEndTime: 0 \n"
                               : "%s: CheckChlSync222: Chl-UnitID: %d, Chl-PhyChlID: %d, "
                                 "DF.dwTestID: %d, DF.dwTestDataSN: %d, TestEndTime: 0 \n",
              kOp, int{chl->UnitID}, int{chl->PhyChlID}, static_cast<int>(t), static_cast<int>(s));
      // The begin time belongs to the test being replaced; where no test was known before, the
      // stored value is kept.
      if (cur.test_id != 0)
        cur.bgn_time = 0;
      cur.test_id = t;
      cur.test_datasn = adjusted;
      cur.end_time = 0;
      cur.last_byte = 1;
    } else if (t == cur.test_id && s > cur.test_datasn) {
      cur.test_datasn = adjusted;
      cur.end_time = 0;
      cur.last_byte = 1;
    }
    if (t == chl->test_id_dftrans && s == chl->test_datasn_dftrans)
      continue;
    // A move to another test closes the one left behind with its last serial and saved end time.
    // With test 7 at serial 120 in both positions, a record of test 8, serial 1, yields {8, 1, 0}
    // above and then {7, 120, end time} here. This must run before the fields are overwritten
    // below.
    if (t != chl->test_id_dftrans && chl->test_id_dftrans != 0 && chl->test_datasn_dftrans != 0) {
      pending.push_back(
          {IdentityOf(*chl), chl->test_id_dftrans, chl->test_datasn_dftrans, SavedEndTime(*chl)});
      if (t < chl->test_id_dftrans)
        LogLine(
            "%s: CheckChlSync444: Chl-UnitID: %d, Chl-PhyChlID: %d,DF.dwTestID: %d, "
            "DF.dwTestDataSN: %d, TestEndTime: %ld \n",
            kOp, int{chl->UnitID}, int{chl->PhyChlID}, static_cast<int>(chl->test_id_dftrans),
            static_cast<int>(chl->test_datasn_dftrans),
            static_cast<long>(static_cast<uint32_t>(SavedEndTime(*chl))));
    }
    chl->test_id_dftrans = t;
    chl->test_datasn_dftrans = adjusted;
    // The end time belonged to the previous position, so it is cleared on each move, also within
    // one test.
    SetSavedEndTime(*chl, 0);
    chl->store_mark = 1;
  }
  return pending;
}

// ---- forwarding to the saver ------------------------------------------------------------------

void DovrelContext::OnSaveDF(CThreadListHandle* worker, uint32_t index, VYK90::DFPacket* batch,
                             bool force)
{
  if (IDovrelSaver* saver = Saver())
    saver->OnSaveDF(worker, index, batch, force);
}

void DovrelContext::OnForceSaveDF(CThreadListHandle* worker, uint32_t index, VYK90::DFPacket* batch,
                                  bool last)
{
  if (IDovrelSaver* saver = Saver())
    saver->OnForceSaveDF(worker, index, batch, last);
}

void DovrelContext::OnSaveDFRecords(CThreadListHandle* worker, VYK90::DFPacket* batch,
                                    uint32_t first, uint32_t end, bool forced)
{
  if (IDovrelSaver* saver = Saver())
    saver->OnSaveDFRecords(worker, batch, first, end, forced);
}

void DovrelContext::OnSaveComprehensive(CThreadListHandle* worker, uint32_t index,
                                        VYK90::DFPacket* batch)
{
  if (IDovrelSaver* saver = Saver())
    saver->OnSaveComprehensive(worker, index, batch);
}

void DovrelContext::OnSaveChlStatus(CThreadListHandle* worker, uint32_t index,
                                    VYK90::DFPacket* batch)
{
  if (IDovrelSaver* saver = Saver())
    saver->OnSaveChlStatus(worker, index, batch);
}

void DovrelContext::OnWriteChlDFToBlob(CThreadListHandle* worker, ChlDataFlash* flash)
{
  if (IDovrelSaver* saver = Saver())
    saver->OnWriteChlDFToBlob(worker, flash);
}

void DovrelContext::OnFreeIdleChlDFBlock(CThreadListHandle* worker)
{
  if (IDovrelSaver* saver = Saver())
    saver->OnFreeIdleChlDFBlock(worker);
}

bool DovrelContext::SaveChlStateAndChlLastData(const ChlId& chl, const VYK90::ChlPos& state,
                                               const VYK90::ChlPos& last)
{
  IDovrelSaver* saver = Saver();
  if (!saver) {
    LogNoSaver("CDovrel::SaveChlStateAndChlLastData");
    return false;
  }
  return saver->SaveChlStateAndChlLastData(chl, state, last);
}

bool DovrelContext::SaveCachedChlLastData(const ChlId& chl)
{
  IDovrelSaver* saver = Saver();
  if (!saver) {
    LogNoSaver("CDovrel::SaveChlStateAndChlLastData");
    return false;
  }
  // Copies with data bytes of their own: the caches' entries may be replaced meanwhile.
  VYK90::DFBlock stateBlock{}, lastBlock{};
  VYK90::ChlPos state, last;
  // The blocks are locals, so these pointers are good only until this function returns;
  // WriteChlLastData must not keep them.
  state.block = &stateBlock;
  last.block = &lastBlock;
  if (!GetChlDFBlockCache(chl, state) || !GetChlDFCacheInfo(chl, last))
    return false;
  return saver->WriteChlLastData(chl, state, last);
}

bool DovrelContext::SaveChlLastDF(const std::vector<VYK90::ChlInfoS>&)
{
  // The channel list is ignored. Having no saver counts as success here, unlike in the functions
  // around it.
  IDovrelSaver* saver = Saver();
  return saver ? saver->SaveChlLastDF() : true;
}

bool DovrelContext::SaveChlCaliData(uint32_t unitNuid, uint8_t phyChlId, uint8_t mode,
                                    const uint8_t* data, uint32_t length)
{
  VYK90::ChlTestIdS chl;
  chl.UnitNuid = unitNuid;
  chl.PhyChlID = phyChlId;
  return SaveChlCaliData(chl, mode, 0, nullptr, data, length);
}

bool DovrelContext::SaveChlCaliData(const ChlId& chl, uint32_t mode, uint64_t caliTimeUs,
                                    const uint64_t* rangeTimes16, const uint8_t* data,
                                    uint32_t length)
{
  // Comes ahead of Saver(), so a refused call does not create one.
  if (!PassGate(DovrelGates::kGateServiceCall, "CDovrel::SaveChlCaliData"))
    return false;
  IDovrelSaver* saver = Saver();
  if (!saver) {
    LogNoSaver("CDovrel::SaveChlCaliData");
    return false;
  }
  return saver->SaveChlCaliData(chl, mode, caliTimeUs, rangeTimes16, data, length);
}

// ---- the client-data slots --------------------------------------------------------------------

uint32_t DovrelContext::CachedTestOf(const ChlId& chlArg, VYK90::ChlTestIdS& found)
{
  // The unit is matched by its number within the machine, not by UnitNuid. A result of 0 has two
  // meanings: no such channel, with found untouched, or a channel without a test, with found
  // filled.
  uint32_t testId = 0;
  CAutoLock<TARVOX::CCriticalSection> guard(m_srvcInfoLock);
  if (VYK90::SrvcDev* dev = m_SrvcInfo.FindDev(chlArg.MidNuid)) {
    for (VYK90::UnitInfoS& unit : dev->mid.units) {
      if (unit.body.unit_type == kSkippedUnitType || unit.body.unit_id != chlArg.UnitID)
        continue;
      if (VYK90::ChlInfoS* chl = unit.FindChlByPhyId(chlArg.PhyChlID)) {
        testId = chl->test_info.test_id;
        found = IdentityOf(*chl);
      }
      // The first unit with the number ends the search, even when it lacks the channel.
      break;
    }
  }
  return testId;
}

uint32_t DovrelContext::RemoveClientData(uint32_t midNuid)
{
  // Removes nothing: it answers the machine's highest test number. 0 comes back only when the gate
  // refuses; an unknown machine or one without tests gives 1.
  if (!PassGate(DovrelGates::kGateServiceCode51, "CDovrel::RemoveClientData"))
    return 0;
  CAutoLock<TARVOX::CCriticalSection> guard(m_srvcInfoLock);
  VYK90::SrvcDev* dev = m_SrvcInfo.FindDev(midNuid);
  if (!dev)
    return 1;
  if (dev->mid.mid_max_test_id != 0)
    return dev->mid.mid_max_test_id;
  uint32_t highest = 0;
  for (const VYK90::UnitInfoS& unit : dev->mid.units) {
    if (unit.body.unit_type == kSkippedUnitType)
      continue;
    for (const VYK90::ChlInfoS& chl : unit.channels)
      highest = std::max(highest, chl.test_info.test_id);
  }
  // Kept so that the next call returns early. Channels at tests 3 and 9 plus a type 136 unit at 12
  // give 9; a highest of 0 is answered as 1 but stored as 0, so the next call searches again.
  dev->mid.mid_max_test_id = highest;
  return highest ? highest : 1;
}

bool DovrelContext::UpdateTestDataSNAndEndTime(const ChlId& chl, uint32_t testId, uint32_t dataSn,
                                               uint64_t endTimeUs)
{
  // The writer is a function handed in through m_parts; without one the update is logged and
  // returns false, which SyncChlTests does not look at.
  if (!m_parts.updateTestEnd) {
    LogLine("%s: no test-row writer", "CDovrel::UpdateTestDataSNAndEndTime");
    return false;
  }
  return m_parts.updateTestEnd(*this, chl, testId, dataSn, endTimeUs);
}
