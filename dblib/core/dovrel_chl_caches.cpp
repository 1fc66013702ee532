// The status cache, the last-record cache and their readers (slots 79, 113 and 124).
#include <algorithm>
#include <cstring>

#include "dblib/core/dastrel_data_map.h"
#include "dblib/core/dovrel_context.h"
#include "dblib/core/table_schema.h"
#include "dblib/core/worker_thread.h"
#include "dblib/support/log_keys.h"
#include "logging/log_file.h"

namespace {

using Hold = CAutoLock<TARVOX::CCriticalSection>;
constexpr int64_t kMarkedBySlot78 = -600;
constexpr uint32_t kTakeCapacity = 200004;
constexpr uint32_t kTakeRecordSize = 40;
constexpr uint32_t kSerialOffset = 8;

// The downloader's form of a cache's records: per record its 36-byte fixed part and 4 zero bytes
// (where a record in memory keeps its block pointer, which means nothing to another process), at
// most kTakeCapacity bytes. The caller holds the worker's map lock.
std::vector<uint8_t> TakeRecordHeads(const ChlDataFlash& cache)
{
  const uint32_t count = std::min<uint32_t>(cache.m_dwCount, kTakeCapacity / kTakeRecordSize);
  std::vector<uint8_t> out(size_t{count} * kTakeRecordSize, 0);
  for (uint32_t i = 0; i < count; ++i)
    std::memcpy(out.data() + size_t{i} * kTakeRecordSize, cache.Record(i),
                ChlDataFlash::kFixedSize);
  return out;
}

// The key of a physical channel: the channel key with the auxiliary index 0.
uint64_t PhysicalKey(const VYK90::ChlTestIdS& chl)
{
  VYK90::ChlTestIdS copy = chl;
  copy.ChlIDAuxChlIndex = 0;
  return VYK90::ToKey64(copy);
}

// One row of the last-data table: the channel columns, then test_len and test_data.
struct LastDataRow {
  VYK90::ChlTestIdS chl;
  VYK90::CachedDFRecord record;
};

// Runs a last-data query whose columns are mid_type, mid_nuid, unit_nuid, unit_id, chl_phyid,
// test_id, test_datasn, test_len, test_data; false when it fails (logged with `op`).
bool ReadLastDataRows(CMainConnect* conn, uint32_t dataType, const char* op,
                      std::vector<LastDataRow>& rows)
{
  SqlStatement sql(
      "select mid_type, mid_nuid, unit_nuid, unit_id, chl_phyid, test_id, "
      "test_datasn,  test_len, test_data from {} where data_type=?;");
  sql.Name(DovrelSchema::kChlLastDataDF).Value(dataType);
  CRecordSet rs;
  if (!ExeSQL(conn, sql, rs)) {
    CLogFile::GetInstance().WriteLog(DovrelSchema::kLogError, DovrelSchema::kLogLineKey,
                                     "%s, 执行 SQL 语句失败: %s", op, sql.Template().c_str());
    return false;
  }
  constexpr uint32_t kFixed = sizeof(VYK90::DfFixed9022);
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    LastDataRow& r = rows.emplace_back();
    VYK90::SetChl(r.chl, static_cast<uint8_t>(rs.GetUInt(0)), 0,
                  static_cast<uint32_t>(rs.GetUInt(1)), static_cast<uint32_t>(rs.GetUInt(2)),
                  static_cast<uint8_t>(rs.GetUInt(3)), static_cast<uint8_t>(rs.GetUInt(4)), 0, 0,
                  0);
    const char* data = rs.GetText(8);
    const uint64_t stored = rs.GetLength(8);
    const uint64_t length = std::min<uint64_t>(rs.GetUInt(7), stored);
    VYK90::DfFixed9022 head{};
    if (data && length >= kFixed)
      std::memcpy(&head, data, kFixed);
    head.TestID = static_cast<uint32_t>(rs.GetUInt(5));
    head.DataSN = static_cast<uint32_t>(rs.GetUInt(6));
    const uint32_t bytes = length >= kFixed ? static_cast<uint32_t>(length - kFixed) : 0;
    r.record.Set(head, data && bytes ? reinterpret_cast<const uint8_t*>(data) + kFixed : nullptr,
                 bytes);
  }
  return true;
}

VYK90::ChlLastRecord MakeLastRecord(const VYK90::ChlTestIdS& chl, int64_t stored)
{
  VYK90::ChlLastRecord entry;
  entry.MidNuid = chl.MidNuid;
  entry.UnitNuid = chl.UnitNuid;
  entry.PhyChlID = chl.PhyChlID;
  entry.UnitID = chl.UnitID;
  entry.DevType = chl.DevType;
  entry.AuxIndex = 0;
  entry.storedTime = stored;
  return entry;
}

}  // namespace

void DovrelContext::StoreChlStatus(const VYK90::ChlTestIdS& chl, const VYK90::ChlPos& record)
{
  Hold hold(m_chlBlockLock);
  const uint64_t key = PhysicalKey(chl);
  m_chlBlocks[key].Set(record);
  m_chlBlockReload.Note(key);
}

bool DovrelContext::OfferChlStatus(const VYK90::ChlTestIdS& chl, const VYK90::ChlPos& record)
{
  Hold hold(m_chlBlockLock);
  const uint64_t key = PhysicalKey(chl);
  auto found = m_chlBlocks.find(key);
  if (found != m_chlBlocks.end() && (found->second.fixed.TestID != record.fixed.TestID ||
                                     record.fixed.DataSN <= found->second.fixed.DataSN))
    return false;
  m_chlBlocks[key].Set(record);
  m_chlBlockReload.Note(key);
  return true;
}

void DovrelContext::SaveChlDFCacheInfo(const VYK90::ChlTestIdS& chl,
                                       const VYK90::DfFixed9022& fixed, const uint8_t* data,
                                       uint32_t length)
{
  VYK90::ChlLastRecord entry = MakeLastRecord(chl, Now());
  entry.record.Set(fixed, data, length);
  Hold hold(m_chlStateLock);
  const uint64_t key = PhysicalKey(chl);
  m_chlStates[key] = entry;
  m_chlStateReload.Note(key);
}

bool DovrelContext::OfferChlLastRecord(const VYK90::ChlTestIdS& chl, const VYK90::ChlPos& record)
{
  Hold hold(m_chlStateLock);
  const uint64_t key = PhysicalKey(chl);
  auto found = m_chlStates.find(key);
  if (found != m_chlStates.end()) {
    const VYK90::DfFixed9022& cached = found->second.record.fixed;
    if (record.fixed.TestID != cached.TestID || record.fixed.DataSN <= cached.DataSN)
      return false;
    found->second.record.Set(record);
    found->second.storedTime = kMarkedBySlot78;
    m_chlStateReload.Note(key);
    return true;
  }
  VYK90::ChlLastRecord entry = MakeLastRecord(chl, kMarkedBySlot78);
  entry.record.Set(record);
  m_chlStates.emplace(key, entry);
  m_chlStateReload.Note(key);
  return true;
}

std::vector<VYK90::ChlLastRecord> DovrelContext::ChlLastRecords()
{
  std::vector<VYK90::ChlLastRecord> out;
  Hold hold(m_chlStateLock);
  out.reserve(m_chlStates.size());
  for (const auto& [key, entry] : m_chlStates)
    out.push_back(entry);
  return out;
}

bool DovrelContext::GetChlDFBlockCache(const ChlId& chl, VYK90::ChlPos& out)
{
  Hold hold(m_chlBlockLock);
  auto found = m_chlBlocks.find(PhysicalKey(chl));
  if (found == m_chlBlocks.end())
    return false;
  found->second.CopyTo(out);
  return true;
}

bool DovrelContext::GetChlDFCacheInfo(const ChlId& chl, VYK90::ChlPos& out)
{
  VYK90::ChlLastRecord entry;
  if (!GetChlDFCacheInfo(chl, 0, entry))
    return false;
  entry.record.CopyTo(out);
  return true;
}

bool DovrelContext::GetChlDFCacheInfo(const ChlId& chl, uint32_t testId, VYK90::ChlLastRecord& out)
{
  Hold hold(m_chlStateLock);
  auto found = m_chlStates.find(PhysicalKey(chl));
  if (found == m_chlStates.end() || (testId != 0 && found->second.record.fixed.TestID != testId))
    return false;
  out = found->second;
  return true;
}

bool DovrelContext::GetChlDFCache(const ChlId& chl)
{
  uint32_t first = 0, last = 0, length = 0;
  return GetChlDFCache(chl, 0, first, last, length);
}

bool DovrelContext::GetChlDFCache(const ChlId& chl, uint32_t testId, uint32_t& firstSn,
                                  uint32_t& lastSn, uint32_t& length)
{
  firstSn = lastSn = length = 0;
  VYK90::ChlTestIdS key = chl;
  key.ChlIDAuxChlIndex = 0;
  // The workers key their caches by the batch's channel: row, column and device id are 0 there.
  VYK90::SetChl(key, chl.DevType, 0, chl.MidNuid, chl.UnitNuid, chl.UnitID, chl.PhyChlID, 0, 0,
                chl.ChlIDAuxChlIndex);
  const uint64_t wanted = VYK90::ToKey64(key);
  std::vector<uint8_t> taken;
  bool found = false;
  for (int i = 0; i < kDFWorkerCount && !found; ++i) {
    CThreadListHandle* worker = Worker(i);
    if (!worker)
      continue;
    Hold hold(worker->ChlMapLock());
    auto it = worker->ChlMap().find(wanted);
    if (it == worker->ChlMap().end())
      continue;
    found = true;
    const ChlDataFlash& cache = it->second;
    if ((testId == 0 || cache.m_dwTestID == testId) && cache.m_dwCount > 0)
      taken = TakeRecordHeads(cache);
  }
  if (taken.empty())
    return found;
  length = static_cast<uint32_t>(taken.size());
  std::memcpy(&firstSn, taken.data() + kSerialOffset, sizeof firstSn);
  std::memcpy(&lastSn, taken.data() + length - kTakeRecordSize + kSerialOffset, sizeof lastSn);
  if (!WriteDastrelMap(m_strDastrelMap, taken.data(), length))
    CLogFile::GetInstance().WriteLog(DovrelLog::kError, DovrelLog::kLineKey,
                                     "%s: 写入共享内存失败, 数据长度: %d", "CDovrel::GetChlDFCache",
                                     static_cast<int>(length));
  return true;
}

namespace {

// Replaces a cache's entries with the rows of the last-data table of `dataType`, which are read
// without the cache's lock: the server may take long (a table locked by another session), and the
// cache's writers and readers must not wait for it. Entries written meanwhile are newer than the
// rows and stay. On a failed read the cache is emptied as well (but for those entries).
template <class Map, class Make>
bool ReloadCache(CMainConnect* conn, uint32_t dataType, const char* op,
                 TARVOX::CCriticalSection& lock, Map& map, VYK90::ChlCacheReload& reload, Make make)
{
  {
    Hold hold(lock);
    if (reload.reading++ == 0)
      reload.written.clear();
  }
  std::vector<LastDataRow> rows;
  const bool read = ReadLastDataRows(conn, dataType, op, rows);
  Hold hold(lock);
  for (auto it = map.begin(); it != map.end();)
    it = reload.written.count(it->first) ? std::next(it) : map.erase(it);
  if (read)
    for (const LastDataRow& row : rows)
      if (const uint64_t key = PhysicalKey(row.chl); !reload.written.count(key))
        map[key] = make(row);
  if (--reload.reading == 0)
    reload.written.clear();
  return read;
}

}  // namespace

bool DovrelContext::GetData_ChlLastDF()
{
  return ReloadCache(m_pDBConnect, 85, "CDovrel::GetData_ChlLastDF", m_chlStateLock, m_chlStates,
                     m_chlStateReload, [this](const LastDataRow& row) {
                       VYK90::ChlLastRecord entry = MakeLastRecord(row.chl, Now());
                       entry.record = row.record;
                       return entry;
                     });
}

bool DovrelContext::GetData_ChlLastState()
{
  return ReloadCache(m_pDBConnect, 108, "CDovrel::GetData_ChlLastState", m_chlBlockLock,
                     m_chlBlocks, m_chlBlockReload,
                     [](const LastDataRow& row) { return row.record; });
}
