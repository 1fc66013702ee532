/*
 * Gives each detail-data block a table by counting the blocks of its table family, and has a maker
 * supplied by the caller create numbered tables as the count nears or passes a limit.
 * CalcChlDFSaveSplitTable works on local copies and stores the channel record and the count only
 * once the needed table is known to exist, so a refused creation leaves both as they were. Helpers
 * ending in Locked take no lock themselves. Loader fills the same maps and keeps the lock for its
 * whole life.
 */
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

CSplitTableRegistry::CSplitTableRegistry(VYK90::DevMap& map, TARVOX::CCriticalSection& lock)
    : m_map(map), m_lock(lock)
{
}

// Packs the identity into the form that CalcChlDFSaveSplitTable receives, so a loaded record and a
// live block of one channel meet under one key.
uint64_t CSplitTableRegistry::KeyOf(const VYK90::ChlIdent16& chl)
{
  VYK90::ChlTestIdS id;
  VYK90::SetChl(id, chl.DevType, chl.MidDevID, chl.MidNuid, chl.UnitNuid, chl.UnitID, chl.PhyChlID,
                chl.ChlIDRow, chl.ChlIDCol, chl.ChlIDAuxChlIndex);
  return VYK90::ToKey64(id);
}

uint64_t CSplitTableRegistry::RowsPerTable(uint8_t devType)
{
  return devType == 129 ? kRowsPerDFTable129 : kRowsPerDFTable;
}

std::string CSplitTableRegistry::Lower(const std::string& name)
{
  std::string out = name;
  // tolower is undefined for negative char values, so the lambda takes each byte as unsigned char.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool CSplitTableRegistry::KnownLocked(const std::string& name) const
{
  return m_map.createdTables.count(Lower(name)) != 0;
}

void CSplitTableRegistry::AddKnownLocked(const std::string& name)
{
  if (!name.empty())
    m_map.createdTables.insert(Lower(name));
}

bool CSplitTableRegistry::EnsureTableLocked(const std::string& name, IDFTableMaker& maker)
{
  if (KnownLocked(name))
    return true;
  // A refused name stays unknown, so the next call that needs the table asks for it again.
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
  // Split 3 tries _2 and then _1. Split 1 tries nothing and falls through to the per-unit name,
  // which is returned without a look-up.
  for (uint64_t k = split; k-- > 1;) {
    const std::string name = SplitName(perUnitName, k);
    if (KnownLocked(name))
      return name;
  }
  return perUnitName;
}

bool CSplitTableRegistry::CalcChlDFSaveSplitTable(const VYK90::ChlTestIdS& chl, uint32_t testId,
                                                  uint32_t datasn, uint64_t timeStamp,
                                                  std::string& tableName, bool force,
                                                  IDFTableMaker& maker, SplitDecision& decision)
{
  Hold hold(m_lock);
  const uint64_t key = VYK90::ToKey64(chl);
  decision = SplitDecision{key, false};

  VYK90::ChlSplitInfo record;
  if (const auto found = m_map.channels.find(key); found == m_map.channels.end()) {
    // Initialised by position: the order must follow the members of ChlIdent16, which is not the
    // argument order of SetChl.
    record.chl =
        VYK90::ChlIdent16{chl.MidDevID, chl.MidNuid,  chl.UnitNuid, chl.DevType,         chl.UnitID,
                          chl.PhyChlID, chl.ChlIDRow, chl.ChlIDCol, chl.ChlIDAuxChlIndex};
    record.first_time_us = timeStamp;
    decision.changed = true;
  } else {
    record = found->second;
    decision.changed = record.test_id != testId;
  }
  const std::string countName = Lower(tableName);
  const auto count = m_map.tableRows.find(countName);
  // The block's own number, counted from 1 and stored only at the end. Channels that pass the same
  // per-unit name advance it together.
  const uint64_t n = (count == m_map.tableRows.end() ? 0 : count->second) + 1;

  const uint64_t rows = RowsPerTable(chl.DevType);
  // Rounds up, so a table keeps its last block: with 100,000 rows, n = 100,000 gives 0, n =
  // 100,001 gives 200,000 / 100,000 - 1 = 1, and n = 200,000 still gives 1.
  const uint64_t split = n <= rows ? 0 : (n + rows - 1) / rows - 1;
  // The last block of a table and the first of the next both mark the state for writing, as does
  // block 1 of a family.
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
      // Clears the mark that a new channel or test may have set above: nothing was recorded, so
      // there is no new state to write.
      decision.changed = false;
      return false;
    }
    tableName = needed;
  }
  // True for remainders 99,950 to 99,999 of 100,000 rows: block 199,950 asks for split 199,950 /
  // 100,000 + 1 = 2. A block that fills its table has remainder 0 and does not ask.
  if (n % rows >= rows - kRowsCreateAhead)
    EnsureTableLocked(SplitName(perUnitName, n / rows + 1), maker);  // a failure is only logged

  record.test_id = testId;
  record.last_datasn = datasn;
  record.table = perUnitName;
  record.last_time_us = timeStamp;
  record.split_count = static_cast<uint32_t>(split);
  m_map.channels[key] = record;
  m_map.tableRows[countName] = n;
  if (force)
    decision.changed = true;
  return true;
}

CSplitTableRegistry::Loader::Loader(CSplitTableRegistry& registry) : m_registry(registry)
{
  // OfferRecord, SetRowCount and SetKnownTables depend on this lock.
  m_registry.m_lock.Lock();
}

CSplitTableRegistry::Loader::~Loader()
{
  m_registry.m_lock.Unlock();
}

void CSplitTableRegistry::Loader::OfferRecord(const VYK90::ChlSplitInfo& record)
{
  const uint64_t key = KeyOf(record.chl);
  auto& channels = m_registry.m_map.channels;
  const auto found = channels.find(key);
  if (found != channels.end()) {
    const VYK90::ChlSplitInfo& old = found->second;
    // Against a stored test 5 with serial 10, test 4 with serial 99 loses and test 5 with serial
    // 11 wins.
    const bool newer = record.test_id > old.test_id ||
                       (record.test_id == old.test_id && record.last_datasn > old.last_datasn);
    if (!newer)
      return;
  }
  channels[key] = record;
}

void CSplitTableRegistry::Loader::SetRowCount(const std::string& tableName, uint64_t count)
{
  m_registry.m_map.tableRows[Lower(tableName)] = count;
}

void CSplitTableRegistry::Loader::SetKnownTables(const std::vector<std::string>& names)
{
  m_registry.m_map.createdTables.clear();
  for (const std::string& name : names)
    m_registry.AddKnownLocked(name);
}

std::optional<VYK90::ChlSplitInfo> CSplitTableRegistry::FindRecord(uint64_t key) const
{
  Hold hold(m_lock);
  const auto found = m_map.channels.find(key);
  if (found == m_map.channels.end())
    return std::nullopt;
  // Returns a copy, which the caller can read after the lock is released.
  return found->second;
}

uint64_t CSplitTableRegistry::RowCount(const std::string& tableName) const
{
  Hold hold(m_lock);
  const auto found = m_map.tableRows.find(Lower(tableName));
  return found == m_map.tableRows.end() ? 0 : found->second;
}

bool CSplitTableRegistry::IsKnownTable(const std::string& tableName) const
{
  Hold hold(m_lock);
  return KnownLocked(tableName);
}

size_t CSplitTableRegistry::KnownTableCount() const
{
  Hold hold(m_lock);
  return m_map.createdTables.size();
}

}  // namespace DovrelSchema
