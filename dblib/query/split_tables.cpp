#include "dblib/query/split_tables.h"

#include <algorithm>
#include <cctype>

#include "dblib/core/table_schema.h"
#include "logging/log_file.h"

namespace DovrelSchema {

namespace {

constexpr const char* kOperation = "CDovrel::CalcChlDFSaveSplitTable";

using Hold = CAutoLock<TARVOX::CCriticalSection>;

std::string SplitName(const std::string& perUnitName, uint64_t split)
{
  return perUnitName + "_" + std::to_string(split);
}

}  // namespace

uint64_t CSplitTableRegistry::ChannelKey(const VYK90::ChlIdentity& chl)
{
  return uint64_t{chl.ChlIDAuxChlIndex} | uint64_t{chl.PhyChlID} << 8 | uint64_t{chl.UnitID} << 16 |
         uint64_t{chl.UnitNuid} << 24 | uint64_t{chl.DevType} << 56;
}

uint64_t CSplitTableRegistry::RowsPerTable(uint8_t devType)
{
  return devType == 129 ? kRowsPerDFTable129 : kRowsPerDFTable;
}

std::string CSplitTableRegistry::Lower(const std::string& name)
{
  std::string out = name;
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool CSplitTableRegistry::KnownLocked(const std::string& name) const
{
  return m_knownTables.count(Lower(name)) != 0;
}

void CSplitTableRegistry::AddKnownLocked(const std::string& name)
{
  if (!name.empty())
    m_knownTables[Lower(name)] = name.size() <= kPlainDFTableNameLength;
}

bool CSplitTableRegistry::EnsureTableLocked(const std::string& name, IDFTableMaker& maker)
{
  if (KnownLocked(name))
    return true;
  if (!maker.CreateDFSplitTable(name)) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, "%s: 创建表: %s 失败", kOperation,
                                     name.c_str());
    return false;
  }
  AddKnownLocked(name);
  return true;
}

std::string CSplitTableRegistry::LastExistingLocked(const std::string& perUnitName,
                                                    uint64_t split) const
{
  for (uint64_t k = split; k-- > 1;) {
    const std::string name = SplitName(perUnitName, k);
    if (KnownLocked(name))
      return name;
  }
  return perUnitName;
}

bool CSplitTableRegistry::CalcChlDFSaveSplitTable(const VYK90::ChlIdentity& chl, uint32_t testId,
                                                  uint32_t datasn, uint64_t timeStamp,
                                                  std::string& tableName, bool force,
                                                  IDFTableMaker& maker, SplitDecision& decision)
{
  Hold hold(m_lock);
  const uint64_t key = ChannelKey(chl);
  decision = SplitDecision{key, false};

  ChlSplitRecord record;
  if (const auto found = m_records.find(key); found == m_records.end()) {
    record.chl = chl;
    record.firstTime = timeStamp;
    decision.changed = true;
  } else {
    record = found->second;
    decision.changed = record.chl.test_id != testId;
  }
  const std::string countName = Lower(tableName);
  const auto count = m_rowCounts.find(countName);
  const uint64_t n = (count == m_rowCounts.end() ? 0 : count->second) + 1;

  const uint64_t rows = RowsPerTable(chl.DevType);
  const uint64_t split = n <= rows ? 0 : (n + rows - 1) / rows - 1;
  if (n % rows == 0 || n % rows == 1)
    decision.changed = true;

  const std::string perUnitName = tableName;
  if (split > 0) {
    const std::string needed = SplitName(perUnitName, split);
    if (!EnsureTableLocked(needed, maker)) {
      // The block goes to the last table that exists; its count is not taken, so the next block
      // tries the creation again.
      tableName = LastExistingLocked(perUnitName, split);
      CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, "%s: 数据块改存表: %s", kOperation,
                                       tableName.c_str());
      decision.changed = false;
      return false;
    }
    tableName = needed;
  }
  if (n % rows >= rows - kRowsCreateAhead)
    EnsureTableLocked(SplitName(perUnitName, n / rows + 1), maker);  // a failure is only logged

  record.chl.test_id = testId;
  record.chl.test_datasn = datasn;
  record.tableName = perUnitName;
  record.lastTime = timeStamp;
  record.splitCount = split;
  m_records[key] = record;
  m_rowCounts[countName] = n;
  if (force)
    decision.changed = true;
  return true;
}

CSplitTableRegistry::Loader::Loader(CSplitTableRegistry& registry) : m_registry(registry)
{
  m_registry.m_lock.Lock();
}

CSplitTableRegistry::Loader::~Loader() { m_registry.m_lock.Unlock(); }

void CSplitTableRegistry::Loader::OfferRecord(const ChlSplitRecord& record)
{
  const uint64_t key = ChannelKey(record.chl);
  const auto found = m_registry.m_records.find(key);
  if (found != m_registry.m_records.end()) {
    const ChlSplitRecord& old = found->second;
    const bool newer = record.chl.test_id > old.chl.test_id ||
                       (record.chl.test_id == old.chl.test_id &&
                        record.chl.test_datasn > old.chl.test_datasn);
    if (!newer)
      return;
  }
  m_registry.m_records[key] = record;
}

void CSplitTableRegistry::Loader::SetRowCount(const std::string& tableName, uint64_t count)
{
  m_registry.m_rowCounts[Lower(tableName)] = count;
}

void CSplitTableRegistry::Loader::SetKnownTables(const std::vector<std::string>& names)
{
  m_registry.m_knownTables.clear();
  for (const std::string& name : names)
    m_registry.AddKnownLocked(name);
}

std::optional<ChlSplitRecord> CSplitTableRegistry::FindRecord(uint64_t key) const
{
  Hold hold(m_lock);
  const auto found = m_records.find(key);
  if (found == m_records.end())
    return std::nullopt;
  return found->second;
}

uint64_t CSplitTableRegistry::RowCount(const std::string& tableName) const
{
  Hold hold(m_lock);
  const auto found = m_rowCounts.find(Lower(tableName));
  return found == m_rowCounts.end() ? 0 : found->second;
}

bool CSplitTableRegistry::IsKnownTable(const std::string& tableName) const
{
  Hold hold(m_lock);
  return KnownLocked(tableName);
}

size_t CSplitTableRegistry::KnownTableCount() const
{
  Hold hold(m_lock);
  return m_knownTables.size();
}

}  // namespace DovrelSchema
