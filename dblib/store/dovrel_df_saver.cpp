#include "dblib/store/dovrel_df_saver.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "common/conversions.h"
#include "dblib/core/dovrel.h"
#include "dblib/core/table_schema.h"
#include "dblib/core/worker_thread.h"
#include "dblib/query/split_tables.h"
#include "dblib/query/table_names.h"
#include "dblib/query/table_setup.h"
#include "logging/log_file.h"

namespace {

using Hold = CAutoLock<TARVOX::CCriticalSection>;
using SteadyClock = std::chrono::steady_clock;

constexpr int kErrorLevel = 2;
constexpr int kLineKey = 110;
constexpr int kCodeSplitBookkeeping = 0x1000044;
constexpr int64_t kCacheFlushAge = 30;  // seconds
constexpr int64_t kIdleDropAge = 90;    // seconds
constexpr int kRefusalsBeforeLoss = 3;
constexpr auto kReopenPause = std::chrono::seconds(1);
constexpr uint32_t kFixedSize = sizeof(VYK90::DfFixed9022);
constexpr uint32_t kRecordBytes = kFixedSize + VYK90::DFBlock::kDataSize;
constexpr uint32_t kCaliDataMax = 65535;
constexpr uint32_t kRangeTimes = 16;
constexpr uint8_t kKindStepEndVoltage = 'W';
constexpr uint8_t kKindHardwareLog = 0xAA;
constexpr uint32_t kDataTypeStepEnd = 88;
constexpr uint32_t kDataTypeStatus = 108;
constexpr uint32_t kDataTypeDF = 85;

void LogLine(const char* format, const char* op, auto... values)
{
  CLogFile::GetInstance().WriteLog(kErrorLevel, kLineKey, format, op, values...);
}

// A record time: seconds at `word` and the sub-second value at `word` + 1 of the head's words.
uint64_t RecordTimeUs(const VYK90::DfFixed9022& head, int word)
{
  return uint64_t{head.Words[word]} * 1000000u + head.Words[word + 1] / 1000u;
}

VYK90::ChlTestIdS BatchIdentity(const VYK90::DFPacket& batch)
{
  VYK90::ChlTestIdS id;
  VYK90::SetChl(id, batch.DevType, 0, batch.MidNuid, batch.UnitNuid, batch.UnitID, batch.PhyChlID,
                0, 0, 0);
  return id;
}

// Runs a statement; when the connection was lost on the way it reopens it once and runs again.
template <class Conn>
bool RunReconnecting(Conn* conn, const SqlStatement& sql)
{
  if (ExeSQLNoRs(conn, sql))
    return true;
  if (!conn || conn->IsConnected() || !conn->Reopen())
    return false;
  return ExeSQLNoRs(conn, sql);
}

// The split-table bookkeeping of one blob row, in the order it runs.
struct Bookkeeping {
  std::vector<SqlStatement> first;       // B1, B2 (new series only), M1, M2, R
  std::vector<SqlStatement> testRows;    // T1, T2 (new series only)
  std::vector<SqlStatement> backupDone;  // B3 (new series only)
};

// A cut cache on its way to the blob table: its records already in the blob's layout (so the
// item holds only the bytes the row stores, and the cache keeps its memory), its last record, its
// bookkeeping and how far it got. The record list of the base class stays empty.
class BlobItem : public ChlDataFlash {
public:
  enum Stage : uint8_t { kBlob, kFirst, kTestRows, kBackupDone, kDone };

  std::string blob;
  VYK90::ChlDFBuf last{};
  Bookkeeping books;
  Stage stage = kBlob;
  int refusals = 0;
};

enum class Outcome { kDone, kLost, kRefused };

// "insert into <table> set" and the channel columns of a bookkeeping row, then `tail`.
SqlStatement ChlRow(const std::string& table, const VYK90::ChlSplitInfo& r, const char* tail)
{
  SqlStatement sql(std::string("insert into {} set mid_nuid=?, unit_nuid=?, unit_id=?, "
                               "chl_phyid=?, mid_type=?, chl_idrow=?, chl_idcol=?, test_id=?, "
                               "test_datasn=?") +
                   tail);
  sql.Name(table)
      .Value(r.chl.MidNuid)
      .Value(r.chl.UnitNuid)
      .Value(uint32_t{r.chl.UnitID})
      .Value(uint32_t{r.chl.PhyChlID})
      .Value(uint32_t{r.chl.DevType})
      .Value(uint32_t{r.chl.ChlIDRow})
      .Value(uint32_t{r.chl.ChlIDCol})
      .Value(r.test_id)
      .Value(r.last_datasn);
  return sql;
}

constexpr const char* kTailSplitRow =
    ", end_time=?, update_time=now(), data_type=1, split_count=? ON DUPLICATE KEY UPDATE "
    "test_datasn=?, end_time=?, split_count=?, update_time=now();";
constexpr const char* kTailTestRow =
    ", end_time=?, update_time=now(), data_type=0 ON DUPLICATE KEY UPDATE test_datasn=?, "
    "end_time=?, data_type=0, update_time=now();";
constexpr const char* kTailBackupBegin =
    ", bgn_update_flag = 1, end_update_flag = 0, end_time=?, update_time=now(), split_count=?, "
    "data_type=1 ON DUPLICATE KEY UPDATE test_datasn=?, end_time=?, bgn_update_flag = 1, "
    "end_update_flag = 0, split_count=?, update_time=now();";
constexpr const char* kTailBackupEnd =
    ", bgn_update_flag = 1, end_update_flag = 1, end_time=?, update_time=now(), split_count=?, "
    "data_type=1 ON DUPLICATE KEY UPDATE test_datasn=?, end_update_flag = 1, end_time=?, "
    "split_count=?, update_time=now();";

SqlStatement SplitRow(const std::string& table, const VYK90::ChlSplitInfo& r, const char* tail)
{
  SqlStatement sql = ChlRow(table, r, tail);
  sql.Value(r.last_time_us)
      .Value(r.split_count)
      .Value(r.last_datasn)
      .Value(r.last_time_us)
      .Value(r.split_count);
  return sql;
}

SqlStatement TestRow(const std::string& table, const VYK90::ChlSplitInfo& r)
{
  SqlStatement sql = ChlRow(table, r, kTailTestRow);
  sql.Value(r.last_time_us).Value(r.last_datasn).Value(r.last_time_us);
  return sql;
}

// The channel columns of a last-data row.
struct LastDataChl {
  uint32_t midNuid;
  uint8_t devType;
  uint32_t unitNuid;
  uint8_t unitId;
  uint8_t phyChlId;
};

// "<verb> vyk902_chl_last_data_df set" with the channel, the record's head and blob and the kind,
// then `tail` (whose values the caller adds).
SqlStatement LastDataRow(const char* verb, const LastDataChl& c, const VYK90::DfFixed9022& head,
                         uint64_t timeUs, const uint8_t* blob, uint32_t n, uint32_t dataType,
                         const char* tail)
{
  SqlStatement sql(std::string(verb) +
                   " {} set mid_nuid=?, mid_type=?, unit_nuid=?, unit_id=?, chl_phyid=?, "
                   "test_id=?, test_datasn=?, test_time=?, test_len=?, test_data= ?, data_type=?" +
                   tail);
  sql.Name(DovrelSchema::kChlLastDataDF)
      .Value(c.midNuid)
      .Value(uint32_t{c.devType})
      .Value(c.unitNuid)
      .Value(uint32_t{c.unitId})
      .Value(uint32_t{c.phyChlId})
      .Value(head.TestID)
      .Value(head.DataSN)
      .Value(timeUs)
      .Value(n)
      .Blob(blob, n)
      .Value(dataType);
  return sql;
}

class CDovrelSaver : public IDovrelSaver {
public:
  explicit CDovrelSaver(CDovrel& service)
      : m_s(service),
        m_names(service.SplitPeriod()),
        m_registry(service.SplitTables(), service.SplitLock())
  {
  }

  bool OnSaveDF(CThreadListHandle* worker, uint32_t index, VYK90::DFPacket* batch,
                bool flushAll) override
  {
    if (!batch)
      return FlushPass(worker, flushAll);
    return CacheRecord(worker, batch, index, false);
  }

  bool OnForceSaveDF(CThreadListHandle* worker, uint32_t index, VYK90::DFPacket* batch,
                     bool last) override
  {
    return batch ? CacheRecord(worker, batch, index, last) : false;
  }

  bool OnFreeIdleChlDFBlock(CThreadListHandle* worker) override
  {
    if (!worker)
      return true;
    const int64_t now = m_s.Now();
    Hold hold(worker->ChlMapLock());
    std::map<uint64_t, ChlDataFlash>& map = worker->ChlMap();
    for (auto it = map.begin(); it != map.end();) {
      if (it->second.m_dwCount == 0 && std::llabs(now - it->second.m_tLastActive) > kIdleDropAge)
        it = map.erase(it);
      else
        ++it;
    }
    return true;
  }

  bool OnWriteChlDFToBlob(CThreadListHandle* worker, ChlDataFlash* item) override
  {
    if (item)
      Keep(*item);
    Drain(worker ? worker->Connection() : nullptr);
    return true;
  }

  bool OnSaveComprehensive(CThreadListHandle* worker, uint32_t index,
                           VYK90::DFPacket* batch) override
  {
    if (!worker || !batch || index >= batch->items.size())
      return false;
    const VYK90::ChlPos& record = batch->items[index];
    const uint64_t atime =
        record.fixed.Kind == kKindHardwareLog ? RecordTimeUs(record.fixed, 2) : GetNowUs();
    bool ok = InsertComposite(worker->Connection(), *batch, record, atime, record.fixed.Kind);
    if (record.fixed.Kind == kKindStepEndVoltage)
      ok = InsertComposite(worker->Connection(), *batch, record, atime, kDataTypeStepEnd);
    return ok;
  }

  bool OnSaveChlStatus(CThreadListHandle*, uint32_t index, VYK90::DFPacket* batch) override
  {
    constexpr const char* kOp = "CDovrel::OnSaveChlStatus";
    if (!batch || index >= batch->items.size())
      return false;
    const VYK90::ChlPos& record = batch->items[index];
    const VYK90::ChlTestIdS chl = BatchIdentity(*batch);
    m_s.StoreChlStatus(chl, record);
    uint8_t blob[kRecordBytes];
    const uint32_t n = record.CopyOut(blob);
    const uint64_t time = RecordTimeUs(record.fixed, 0);
    SqlStatement sql = LastDataRow(
        "insert ignore into",
        {batch->MidNuid, batch->DevType, batch->UnitNuid, batch->UnitID, batch->PhyChlID},
        record.fixed, time, blob, n, kDataTypeStatus,
        ", chl_idauxchlindex=0, update_time=now() ON DUPLICATE KEY UPDATE test_datasn=?, "
        "test_id=?, test_time=?, update_time=now();");
    sql.Value(record.fixed.DataSN).Value(record.fixed.TestID).Value(time);
    const bool ok = RunReconnecting(m_s.GetDBConnect(), sql);
    if (!ok)
      LogLine("%s: 保存通道状态失败, 通道: %s", kOp, chl.ToStr().c_str());
    InsertComposite(m_s.GetDBConnect(), *batch, record, GetNowUs(), kDataTypeStatus);
    return ok;
  }

  bool SaveChlStateAndChlLastData(const VYK90::ChlTestIdS& chl, const VYK90::ChlPos& state,
                                  const VYK90::ChlPos& last) override
  {
    constexpr const char* kOp = "CDovrel::SaveChlStateAndChlLastData";
    CMainConnect* conn = m_s.GetDBConnect();
    if (m_s.OfferChlStatus(chl, state)) {
      SqlStatement sql(
          "insert into {}(mid_nuid, unit_nuid, chltest_uid,  test_datasn, step_id, "
          "step_type, test_time, test_atime, data_type, update_time) VALUES(?, ?, "
          "?, ?, ?, ?, ?, 0, ?, now())");
      sql.Name(m_names.GetRealTableName(chl, DovrelSchema::kDataComprehensive, 0))
          .Value(chl.MidNuid)
          .Value(chl.UnitNuid)
          .Value(state.fixed.TestID)
          .Value(state.fixed.DataSN)
          .Value(uint32_t{state.fixed.StepID})
          .Value(uint32_t{state.fixed.StepType})
          .Value(RecordTimeUs(state.fixed, 0))
          .Value(kDataTypeStatus);
      ExeSQLNoRs(conn, sql);  // a failure is logged and does not change the result
    }
    if (!m_s.OfferChlLastRecord(chl, last))
      return false;
    uint8_t blob[kRecordBytes];
    const uint32_t n = last.CopyOut(blob);
    const uint64_t time = RecordTimeUs(state.fixed, 0);
    SqlStatement sql = LastDataRow(
        "insert into", {chl.MidNuid, chl.DevType, chl.UnitNuid, chl.UnitID, chl.PhyChlID},
        last.fixed, time, blob, n, kDataTypeStatus,
        " ON DUPLICATE KEY UPDATE test_datasn=?, test_id=?, test_time=?;");
    sql.Value(last.fixed.DataSN).Value(last.fixed.TestID).Value(time);
    if (!ExeSQLNoRs(conn, sql))
      LogLine("%s: 保存最后数据失败, 通道: %s", kOp, chl.ToStr().c_str());
    return true;
  }

  bool SaveChlLastDF() override
  {
    constexpr const char* kOp = "CDovrel::SaveChlLastDF";
    for (const VYK90::ChlLastRecord& entry : m_s.ChlLastRecords()) {
      uint8_t blob[kRecordBytes];
      const uint32_t n = entry.record.CopyOut(blob);
      const VYK90::DfFixed9022& head = entry.record.fixed;
      const uint64_t time = RecordTimeUs(head, 0);
      SqlStatement sql = LastDataRow(
          "insert into",
          {entry.MidNuid, entry.DevType, entry.UnitNuid, entry.UnitID, entry.PhyChlID}, head, time,
          blob, n, kDataTypeDF,
          ", update_time=now() ON DUPLICATE KEY UPDATE test_id=?, test_datasn=?, test_time=?, "
          "test_len=?, test_data= ?, data_type=?, update_time=now();");
      sql.Value(head.TestID)
          .Value(head.DataSN)
          .Value(time)
          .Value(n)
          .Blob(blob, n)
          .Value(kDataTypeDF);
      if (!ExeSQLNoRs(m_s.GetDBConnect(), sql))
        LogLine("%s: 保存最后数据失败, 单元 0x%08X 通道 %d", kOp, entry.UnitNuid,
                int{entry.PhyChlID});
    }
    return true;
  }

  bool SaveChlCaliData(const VYK90::ChlTestIdS& chl, uint32_t mode, uint64_t caliTimeUs,
                       const uint64_t* rangeTimes16, const uint8_t* data, uint32_t length) override
  {
    constexpr const char* kOp = "CDovrel::SaveChlCaliData";
    if (chl.UnitNuid == 0 || chl.PhyChlID == 0 || !data || length == 0) {
      LogLine("%s: 通道信息或者校准时间错误的, 通道 0x%08X-%d, 校准时间: %s, 数据长度: %d", kOp,
              chl.UnitNuid, int{chl.PhyChlID}, TimeMsToStr(caliTimeUs).c_str(),
              static_cast<int>(length));
      return false;
    }
    if (length > kCaliDataMax) {
      LogLine("%s: 校准数据过长: %u 字节, 最多 %u 字节, 通道 0x%08X-%d", kOp, length, kCaliDataMax,
              chl.UnitNuid, int{chl.PhyChlID});
      return false;
    }
    static constexpr const char* kRanges[kRangeTimes] = {
        "cc_range1_time", "cc_range2_time", "cc_range3_time", "cc_range4_time",
        "dc_range1_time", "dc_range2_time", "dc_range3_time", "dc_range4_time",
        "cv_range1_time", "cv_range2_time", "cv_range3_time", "cv_range4_time",
        "dv_range1_time", "dv_range2_time", "dv_range3_time", "dv_range4_time"};
    std::string text =
        "insert into {}(dev_id, unit_id, chl_idrow, chl_idcol, unit_nuid, "
        "chl_phyid, cali_atime, cali_mode, cali_datalen";
    for (const char* column : kRanges)
      text += std::string(", ") + column;
    text += ", cali_data, update_time)VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?";
    for (uint32_t k = 0; k < kRangeTimes; ++k)
      text += ", ?";
    text += ", ?, now()) ON DUPLICATE KEY UPDATE ";
    for (uint32_t k = 0; k < kRangeTimes; ++k)
      text += std::string(k ? ", " : "") + kRanges[k] + "=?";
    text += ", cali_datalen=?, cali_atime=?, cali_data=?, update_time=now();";
    SqlStatement sql(text);
    sql.Name(DovrelSchema::kDevCali)
        .Value(uint32_t{chl.MidDevID})
        .Value(uint32_t{chl.UnitID})
        .Value(uint32_t{chl.ChlIDRow})
        .Value(uint32_t{chl.ChlIDCol})
        .Value(chl.UnitNuid)
        .Value(uint32_t{chl.PhyChlID})
        .Value(caliTimeUs)
        .Value(uint32_t{static_cast<uint8_t>(mode)})
        .Value(length);
    for (uint32_t k = 0; k < kRangeTimes; ++k)
      sql.Value(rangeTimes16 ? rangeTimes16[k] : uint64_t{0});
    sql.Blob(data, length);
    for (uint32_t k = 0; k < kRangeTimes; ++k)
      sql.Value(rangeTimes16 ? rangeTimes16[k] : uint64_t{0});
    sql.Value(length).Value(caliTimeUs).Blob(data, length);
    return ExeSQLNoRs(m_s.GetDBConnect(), sql);
  }

  uint64_t PendingBytes() const override { return m_pendingBytes.load(); }

  void FinishBlobWriter(CWorkerConnect* connection, int64_t waitMs) override
  {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(waitMs);
    while (!m_pending.empty() && connection) {
      Drain(connection);
      if (m_pending.empty() || SteadyClock::now() >= deadline)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (const std::unique_ptr<BlobItem>& item : m_pending)
      LogLine(
          "%s: 服务停止, 数据未能保存: 表: %s, 通道: %s, 测试编号: %u, 数据序号: %u-%u, "
          "记录数: %u",
          "CDovrel::UnInit", item->m_strTable.c_str(), item->m_identity.ToStr().c_str(),
          item->m_dwTestID, item->m_dwFirstSN, item->m_dwLastSN, item->m_dwCount);
    m_pending.clear();
    NotePending();
  }

  void NotePending()
  {
    uint64_t bytes = 0;
    for (const std::unique_ptr<BlobItem>& item : m_pending)
      bytes += item->blob.size();
    m_pendingBytes = bytes;
    m_pendingCount = m_pending.size();
  }

private:
  std::string DFTable(const VYK90::ChlTestIdS& chl) const
  {
    return m_names.GetRealTableName(chl, DovrelSchema::kDataDFBlob, 0);
  }

  // ---- the channel caches (workers 0 to 15) ----

  bool CacheRecord(CThreadListHandle* worker, VYK90::DFPacket* batch, uint32_t index,
                   bool forcedLast)
  {
    if (!worker || index >= batch->items.size())
      return false;
    const VYK90::ChlPos& record = batch->items[index];
    const VYK90::ChlTestIdS chl = BatchIdentity(*batch);
    const uint32_t length = record.block ? record.block->length : 0;
    Hold hold(worker->ChlMapLock());
    auto [it, created] = worker->ChlMap().try_emplace(VYK90::ToKey64(chl), &m_s);
    ChlDataFlash& cache = it->second;
    if (created) {
      cache.m_identity = chl;
      cache.m_tLastActive = m_s.Now();
      cache.m_dwLimit = ChlDataFlash::kRecordLimit;
      cache.m_pDF.reserve(ChlDataFlash::kRecordLimit);  // kept across cuts
    } else if (cache.m_dwCount > 0) {
      if (cache.m_strTable.empty())
        cache.m_strTable = DFTable(cache.m_identity);
      if (forcedLast || record.fixed.TestID != cache.m_dwTestID ||
          record.fixed.DataSN < cache.m_dwLastSN)
        Cut(cache, true);
      else if (length != cache.m_dwVarLen || cache.m_dwCount >= cache.m_dwLimit)
        Cut(cache, false);
    }
    Append(cache, record, length, batch->saveTimeUs);
    return true;
  }

  static void Append(ChlDataFlash& cache, const VYK90::ChlPos& record, uint32_t length,
                     uint64_t timeUs)
  {
    cache.m_dwTestID = record.fixed.TestID;
    cache.m_dwVarLen = length;
    VYK90::ChlDFBuf& buf = cache.m_pDF.emplace_back();
    buf.fixed = record.fixed;
    if (record.block)
      buf.block = *record.block;
    else
      buf.block.Clear();
    if (cache.m_dwCount == 0)
      cache.m_dwFirstSN = record.fixed.DataSN;
    cache.m_dwLastSN = record.fixed.DataSN;
    cache.m_u64Time = timeUs;
    ++cache.m_dwCount;
  }

  bool FlushPass(CThreadListHandle* worker, bool flushAll)
  {
    constexpr const char* kOp = "CDovrel::OnSaveDF";
    if (!worker)
      return false;
    const int64_t now = m_s.Now();
    bool ok = true;
    {
      Hold hold(worker->ChlMapLock());
      for (auto& [key, cache] : worker->ChlMap()) {
        if (cache.m_dwCount == 0)
          continue;
        if (!flushAll && std::llabs(now - cache.m_tLastActive) <= kCacheFlushAge)
          continue;
        if (cache.m_strTable.empty())
          cache.m_strTable = DFTable(cache.m_identity);
        if (cache.m_strTable.empty()) {
          LogLine("%s: 通道: %s 测试编号: %u 计算表名失败", kOp, cache.m_identity.ToStr().c_str(),
                  cache.m_dwTestID);
          ok = false;
          break;
        }
        Cut(cache, true);
      }
    }
    // The commit timer also lets the blob writer try the rows it kept.
    if (worker->Index() == 0 && m_pendingCount.load() > 0)
      if (CThreadListHandle* writer = m_s.Worker(CThreadListHandle::kBlobWorker))
        writer->Post(new CMessage(UM_WRITE_DF_BLOB, nullptr));
    return ok;
  }

  // Hands the cache's records to worker 16 as one blob row and empties the cache (its table name
  // stays). The caller holds the worker's map lock.
  void Cut(ChlDataFlash& cache, bool newSeries)
  {
    constexpr const char* kOp = "CDovrel::OnSaveDF";
    auto item = std::make_unique<BlobItem>();
    CopySummary(cache, *item);
    TakeRecords(cache, *item);

    std::string table = cache.m_strTable;
    DovrelSchema::CTableSetup setup(m_s.GetDBConnect(), m_names, m_registry);
    DovrelSchema::SplitDecision decision;
    if (m_registry.CalcChlDFSaveSplitTable(cache.m_identity, cache.m_dwTestID, cache.m_dwLastSN,
                                           cache.m_u64Time, table, newSeries, setup, decision))
      item->books = MakeBookkeeping(decision.key, decision.changed || newSeries, cache.m_strTable);
    else
      LogLine("%s, 计算分表失败, 数据保存在表: %s, 通道: %s, TESTID: %d, TSETSN", kOp,
              table.c_str(), cache.m_identity.ToStr().c_str(), static_cast<int>(cache.m_dwTestID));
    item->m_strTable = table;

    CThreadListHandle* writer = m_s.Worker(CThreadListHandle::kBlobWorker);
    if (writer)
      writer->Post(new CMessage(UM_WRITE_DF_BLOB, item.release()));
    else
      LogLine("%s: 数据未能保存: 写入线程不存在, 表: %s, 记录数: %u", kOp, table.c_str(),
              cache.m_dwCount);
    cache.m_tLastActive = m_s.Now();
    cache.m_dwCount = 0;
    cache.m_dwTestID = 0;
    cache.m_dwFirstSN = 0;
    cache.m_dwLastSN = 0;
    cache.m_u64Time = 0;
    cache.m_pDF.clear();
  }

  // The statements of the channel's split state, built under the split lock.
  Bookkeeping MakeBookkeeping(uint64_t key, bool newSeries, const std::string& family)
  {
    Bookkeeping books;
    Hold hold(m_registry.Lock());
    const std::optional<VYK90::ChlSplitInfo> found = m_registry.FindRecord(key);
    const uint64_t rows = m_registry.RowCount(family);
    if (!found || rows == 0)
      return books;
    const VYK90::ChlSplitInfo& r = *found;
    VYK90::ChlTestIdS chl;
    VYK90::SetChl(chl, r.chl.DevType, r.chl.MidDevID, r.chl.MidNuid, r.chl.UnitNuid, r.chl.UnitID,
                  r.chl.PhyChlID, r.chl.ChlIDRow, r.chl.ChlIDCol, r.chl.ChlIDAuxChlIndex);
    const std::string backup = m_names.GetRealTableName(chl, DovrelSchema::kTestInfoBackUpdate, 0);
    const std::string memory = m_names.GetRealTableName(chl, DovrelSchema::kTestInfoMemory, 0);
    const std::string tests = m_names.GetRealTableName(chl, DovrelSchema::kTestInfo, 0);
    if (newSeries) {
      books.first.push_back(SplitRow(backup, r, kTailBackupBegin));
      books.first.push_back(TestRow(backup, r));
    }
    books.first.push_back(SplitRow(memory, r, kTailSplitRow));
    {
      SqlStatement m2 = ChlRow(memory, r,
                               ", end_time=?, update_time=now(), data_type=0 ON DUPLICATE KEY "
                               "UPDATE test_datasn=?, end_time=?, update_time=now();");
      m2.Value(r.last_time_us).Value(r.last_datasn).Value(r.last_time_us);
      books.first.push_back(std::move(m2));
    }
    SqlStatement count(
        "insert into {} set df_table_name=?, record_count=? ON DUPLICATE KEY "
        "UPDATE record_count=?;");
    count.Name(DovrelSchema::kDFRecordUpdate).Text(family).Value(rows).Value(rows);
    books.first.push_back(std::move(count));
    if (newSeries) {
      books.testRows.push_back(SplitRow(tests, r, kTailSplitRow));
      books.testRows.push_back(TestRow(tests, r));
      books.backupDone.push_back(SplitRow(backup, r, kTailBackupEnd));
    }
    return books;
  }

  // ---- the blob writer (worker 16) ----

  // The channel, counts, serial range, record length and time of a cache or item.
  void CopySummary(const ChlDataFlash& from, BlobItem& to)
  {
    to.m_pService = &m_s;
    to.m_identity = from.m_identity;
    to.m_dwCount = from.m_dwCount;
    to.m_dwTestID = from.m_dwTestID;
    to.m_dwVarLen = from.m_dwVarLen;
    to.m_dwFirstSN = from.m_dwFirstSN;
    to.m_dwLastSN = from.m_dwLastSN;
    to.m_u64Time = from.m_u64Time;
    to.m_dwLimit = 0;
  }

  // Serialises the cache's records into the item and empties the cache's list (its capacity
  // stays for the next records).
  static void TakeRecords(ChlDataFlash& cache, BlobItem& item)
  {
    if (cache.m_pDF.empty())
      return;
    const uint32_t varLen = std::min<uint32_t>(cache.m_dwVarLen, VYK90::DFBlock::kDataSize);
    item.blob.resize(cache.m_pDF.size() * (kFixedSize + varLen));
    item.blob.resize(cache.Serialize(reinterpret_cast<uint8_t*>(item.blob.data()),
                                     static_cast<uint32_t>(item.blob.size())));
    item.last = cache.m_pDF.back();
    cache.m_pDF.clear();
  }

  void Keep(ChlDataFlash& item)
  {
    auto kept = std::make_unique<BlobItem>();
    if (auto* mine = dynamic_cast<BlobItem*>(&item)) {
      kept->books = std::move(mine->books);
      kept->blob.swap(mine->blob);
      kept->last = mine->last;
    } else {
      TakeRecords(item, *kept);
    }
    CopySummary(item, *kept);
    kept->m_strTable = item.m_strTable;
    m_pending.push_back(std::move(kept));
    NotePending();
  }

  // Writes the kept items in order until one cannot be written now.
  void Drain(CWorkerConnect* conn)
  {
    constexpr const char* kOp = "CDovrel::WriteChlDFDataToBlob";
    while (!m_pending.empty() && conn) {
      if (!conn->IsConnected() && !Reopen(conn))
        break;
      BlobItem& item = *m_pending.front();
      const Outcome outcome = Advance(conn, item);
      if (outcome == Outcome::kLost) {
        NoteOutage();
        break;
      }
      if (outcome == Outcome::kRefused && ++item.refusals < kRefusalsBeforeLoss)
        break;  // tried again with the next item or timer pass
      if (outcome == Outcome::kRefused)
        LogLine("%s: 数据未能保存: 表: %s, 通道: %s, 测试编号: %u, 数据序号: %u-%u, 记录数: %u",
                kOp, item.m_strTable.c_str(), item.m_identity.ToStr().c_str(), item.m_dwTestID,
                item.m_dwFirstSN, item.m_dwLastSN, item.m_dwCount);
      m_pending.pop_front();
      if (m_outage && m_pending.empty()) {
        LogLine("%s: 连接已恢复, 暂存数据已全部保存: %u 行", kOp, m_keptDuringOutage);
        m_outage = false;
      }
    }
    NotePending();
  }

  void NoteOutage()
  {
    if (!m_outage) {
      m_outage = true;
      m_keptDuringOutage = 0;
      LogLine("%s: 数据库连接断开, 数据暂存待重试: %u 行", "CDovrel::WriteChlDFDataToBlob",
              static_cast<unsigned>(m_pending.size()));
    }
    m_keptDuringOutage =
        static_cast<unsigned>(std::max<size_t>(m_keptDuringOutage, m_pending.size()));
  }

  bool Reopen(CWorkerConnect* conn)
  {
    const auto now = SteadyClock::now();
    if (m_triedReopen && now - m_lastReopen < kReopenPause)
      return false;
    m_triedReopen = true;
    m_lastReopen = now;
    return conn->Reopen();
  }

  // Runs what is left of an item: the blob row, then its bookkeeping.
  Outcome Advance(CWorkerConnect* conn, BlobItem& item)
  {
    if (item.stage == BlobItem::kBlob) {
      const Outcome blob = WriteBlob(conn, item);
      if (blob != Outcome::kDone)
        return blob;
      item.stage = BlobItem::kFirst;
    }
    if (item.stage == BlobItem::kFirst) {
      const Outcome first = RunList(conn, item.books.first);
      if (first == Outcome::kLost)
        return first;
      if (first == Outcome::kRefused) {
        CLogFile::GetInstance().WriteCode(kCodeSplitBookkeeping);
        item.stage = BlobItem::kDone;
        return Outcome::kDone;
      }
      item.stage = BlobItem::kTestRows;
    }
    if (item.stage == BlobItem::kTestRows) {
      const Outcome tests = RunList(conn, item.books.testRows);
      if (tests == Outcome::kLost)
        return tests;
      item.stage = tests == Outcome::kDone ? BlobItem::kBackupDone : BlobItem::kDone;
    }
    if (item.stage == BlobItem::kBackupDone) {
      if (RunList(conn, item.books.backupDone) == Outcome::kLost)
        return Outcome::kLost;
      item.stage = BlobItem::kDone;
    }
    return Outcome::kDone;
  }

  // After a failed statement: whether the connection itself is gone (a ping tells when the
  // client did not notice).
  static bool Lost(CWorkerConnect* conn) { return !conn->IsConnected() || !conn->Ping(); }

  static Outcome RunList(CWorkerConnect* conn, const std::vector<SqlStatement>& list)
  {
    bool ok = true;
    for (const SqlStatement& sql : list) {
      if (ExeSQLNoRs(conn, sql))
        continue;
      if (Lost(conn))
        return Outcome::kLost;
      ok = false;
    }
    return ok ? Outcome::kDone : Outcome::kRefused;
  }

  Outcome WriteBlob(CWorkerConnect* conn, BlobItem& item)
  {
    constexpr const char* kOp = "CDovrel::WriteChlDFDataToBlob";
    if (item.blob.empty()) {
      LogLine("%s: ChlDF.m_pDF is NULL", kOp);
      item.refusals = kRefusalsBeforeLoss;
      return Outcome::kRefused;
    }
    if (item.m_dwCount == 0 || item.m_dwFirstSN > item.m_dwLastSN) {
      item.refusals = kRefusalsBeforeLoss;
      return Outcome::kRefused;
    }
    SqlStatement sql(
        "insert ignore into {}(chltest_uid, test_datasn_min, test_datasn_max, "
        "test_record_count, test_len, test_data, insert_time) values(?, ?, ?, ?, ?, "
        "? ,?);");
    sql.Name(item.m_strTable)
        .Value(item.m_dwTestID)
        .Value(item.m_dwFirstSN)
        .Value(item.m_dwLastSN)
        .Value(item.m_dwCount)
        .Value(item.m_dwVarLen + kFixedSize)
        .Blob(item.blob.data(), item.blob.size())
        .Value(GetNowUs());
    if (!ExeSQLNoRs(conn, sql))
      return Lost(conn) ? Outcome::kLost : Outcome::kRefused;
    m_s.SaveChlDFCacheInfo(item.m_identity, item.last.fixed, item.last.block.data, item.m_dwVarLen);
    m_s.AddSaveCounters(1, item.m_dwCount);
    return Outcome::kDone;
  }

  // ---- composite rows ----

  template <class Conn>
  bool InsertComposite(Conn* conn, const VYK90::DFPacket& batch, const VYK90::ChlPos& record,
                       uint64_t atime, uint32_t dataType)
  {
    uint8_t blob[kRecordBytes];
    const uint32_t n = record.CopyOut(blob);
    SqlStatement sql(
        "insert ignore into {}(mid_nuid, chltest_uid, test_datasn, unit_nuid, "
        "step_id,  step_type, test_time, test_atime, test_len, test_data, "
        "data_type, update_time) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, now()) ;");
    sql.Name(m_names.GetRealTableName(BatchIdentity(batch), DovrelSchema::kDataComprehensive, 0))
        .Value(batch.MidNuid)
        .Value(record.fixed.TestID)
        .Value(record.fixed.DataSN)
        .Value(batch.UnitNuid)
        .Value(uint32_t{record.fixed.StepID})
        .Value(uint32_t{record.fixed.StepType})
        .Value(RecordTimeUs(record.fixed, 0))
        .Value(atime)
        .Value(n)
        .Blob(blob, n)
        .Value(dataType);
    return RunReconnecting(conn, sql);
  }

  CDovrel& m_s;
  DovrelSchema::CTableNames m_names;
  DovrelSchema::CSplitTableRegistry m_registry;
  // Worker 16 only (and FinishBlobWriter after it ended).
  std::deque<std::unique_ptr<BlobItem>> m_pending;
  bool m_triedReopen = false;
  SteadyClock::time_point m_lastReopen{};
  bool m_outage = false;
  unsigned m_keptDuringOutage = 0;
  std::atomic<size_t> m_pendingCount{0};
  std::atomic<uint64_t> m_pendingBytes{0};
};

}  // namespace

std::unique_ptr<IDovrelSaver> MakeDovrelSaver(CDovrel& service)
{
  return std::make_unique<CDovrelSaver>(service);
}

void InstallDovrelSaver()
{
  SetDovrelSaverFactory(&MakeDovrelSaver);
}
