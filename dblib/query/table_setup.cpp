/*
 * Creates tables on the server and loads the split-table bookkeeping into the registry. The
 * per-unit tables come from stored procedures, so those must be installed before
 * CreateChlDataTable can succeed; the date-split and numbered tables are built straight from the
 * schema definitions. Statement and suffix lists are built by const methods apart from the calls
 * that run them, so they can be examined without creating anything. The registry filled by
 * GetChlDFSplitTable later calls back into CreateDFSplitTable when a block needs a new numbered
 * table. EnsureTable and ForgetTable share a set of known names under m_ensuredMutex.
 */
#include "dblib/query/table_setup.h"

#include <cstdio>

#include "records/chl_identities.h"
#include "dblib/core/table_schema.h"
#include "logging/log_file.h"

namespace DovrelSchema {

namespace {

constexpr int kCodeCreateDFTable = 0x01000044;
constexpr int kCodeMonthEndConvert = 0x0500003e;
constexpr int32_t kSetupDay = 86400;
constexpr uint32_t kWorkStatusOnline = 0x1;
constexpr uint8_t kMainChannel = 1;
constexpr const char* kGetSplitOperation = "CDovrel::GetChlDFSplitTable";

constexpr const char* kSetupDateSplitBases[] = {kChlMap, kBarcode, kVykLog};

struct ProcedureCall {
  const char* procedure;
  const char* base;
};
constexpr ProcedureCall kFirstChannelCalls[] = {
    {kProcInsertTestTable, kTestInfo},
    {kProcInsertDFTable, kDataDFBlob},
    {kProcInsertCompTable, kDataComprehensive},
};
constexpr ProcedureCall kEveryChannelCalls[] = {
    {kProcInsertTestTable, kTestInfo},
    {kProcInsertTestTableBackUpdate, kTestInfoBackUpdate},
    {kProcInsertTestTableMemory, kTestInfoMemory},
    {kProcInsertDFTable, kDataDFBlob},
    {kProcInsertCompTable, kDataComprehensive},
};

// A channel from the current row's columns mid_nuid, unit_nuid, unit_id, chl_phyid, mid_type.
VYK90::ChlTestIdS IdentityOfRow(const CRecordSet& rs)
{
  // Reads by position, so both queries that use this must select these five columns first and in
  // this order. MidDevID is not among them and keeps its constructed value.
  VYK90::ChlTestIdS id;
  id.MidNuid = static_cast<uint32_t>(rs.GetUInt(0));
  id.UnitNuid = static_cast<uint32_t>(rs.GetUInt(1));
  id.UnitID = static_cast<uint8_t>(rs.GetUInt(2));
  id.PhyChlID = static_cast<uint8_t>(rs.GetUInt(3));
  id.DevType = static_cast<uint8_t>(rs.GetUInt(4));
  return id;
}

const TableDef& Table(const char* base)
{
  // Dereferences the look-up without a check, so the base must have a schema definition.
  // EnsureTable, whose base comes from its caller, tests the pointer itself instead.
  return *FindTable(base);
}

}  // namespace

CTableSetup::CTableSetup(CMainConnect* conn, const CTableNames& names,
                         CSplitTableRegistry& registry)
    : m_conn(conn), m_names(names), m_registry(registry)
{
}

bool CTableSetup::InstallProcedures()
{
  return CommitSQL(m_conn, InstallProcedureStatements());
}

std::vector<SqlStatement> CTableSetup::ChlDataTableStatements(const VYK90::MidInfoS& mid) const
{
  // The two framing statements are part of the list, so a list of exactly two means no call was
  // added; CreateChlDataTable relies on that count.
  std::vector<SqlStatement> list{SqlStatement("START TRANSACTION;")};
  auto addCalls = [&](const VYK90::ChlInfoS& chl, std::span<const ProcedureCall> calls) {
    const VYK90::ChlTestIdS id = IdentityOf(chl);
    for (const ProcedureCall& call : calls) {
      // The name may not depend on the channel: a type 132 unit with channels 1 and 2 gives ten
      // calls for five distinct tables, so the procedures have to accept a table that already
      // exists.
      list.push_back(
          CallProcedureStatement(call.procedure, "", m_names.GetRealTableName(id, call.base, 0)));
    }
  };
  for (const VYK90::UnitInfoS& unit : mid.units) {
    const uint16_t type = unit.body.unit_type;
    // Just bit 0 of the work status is tested, so a status of 3 passes like 1, while 0 leaves the
    // unit without tables.
    if (!(unit.unit_workstatus & kWorkStatusOnline) || type == kUnitTypeNoTables1 ||
        type == kUnitTypeNoTables2)
      continue;
    if (type == kUnitTypeFirstChannelOnly) {
      // front() on an empty vector is undefined, so a unit of this type without channels adds no
      // call.
      if (!unit.channels.empty())
        addCalls(unit.channels.front(), kFirstChannelCalls);
      continue;
    }
    for (const VYK90::ChlInfoS& chl : unit.channels)
      addCalls(chl, kEveryChannelCalls);
  }
  list.push_back(SqlStatement("COMMIT;"));
  return list;
}

bool CTableSetup::CreateChlDataTable(const VYK90::MidInfoS& mid)
{
  // True when every table was made (or nothing was to be made): a host told true goes on to save
  // detail data into these tables.
  const std::vector<SqlStatement> list = ChlDataTableStatements(mid);
  return list.size() <= 2 || CommitSQL(m_conn, list);
}

std::vector<std::string> CTableSetup::SplitTableSuffixes(int64_t nowSeconds, int count) const
{
  const int64_t period = m_names.SplitPeriod();
  // The integer division puts the extra period of an odd count after now: a count of 5 starts two
  // periods back and ends two periods ahead.
  const int64_t start = nowSeconds - (count / 2) * period;
  std::vector<std::string> suffixes;
  for (int i = 0; i < count; ++i) {
    const int64_t t = start + i * period;
    suffixes.push_back(m_names.FormatTimeSuffix(static_cast<uint64_t>(t) * 1000000));
    // Month-end handling applies to periods of a day or longer. An eight-hour period also yields
    // names ending in "00", such as "_2024032000", where the digits are an hour, and the first
    // condition keeps those out.
    if (period < kSetupDay || !suffixes.back().ends_with("00"))
      continue;
    // The short period at the end of the previous month ("..30") must exist too.
    std::tm local{};
    // One period before a "..00" period lies in the month before. Going through the local calendar
    // also carries the year: a step back from early January gives December of the previous year.
    const int64_t previous = t - period;
    if (!m_names.Clock().ToLocal(previous, local)) {
      CLogFile::GetInstance().WriteCodeEx(kCodeMonthEndConvert, kLogLineKey,
                                          std::to_string(previous));
      continue;
    }
    char suffix[32];
    // The day is a fixed 30, a label and not a calendar date, so February gives "_20240230".
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
    std::snprintf(suffix, sizeof suffix, "_%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  30);
    // Appended after the "..00" suffix it belongs to, so the list is not in calendar order and can
    // be longer than `count`.
    suffixes.push_back(suffix);
  }
  return suffixes;
}

bool CTableSetup::CreateSplitTables(int count)
{
  std::vector<SqlStatement> list;
  for (const std::string& suffix : SplitTableSuffixes(m_names.Clock().NowSeconds(), count)) {
    for (const char* base : kSetupDateSplitBases)
      list.push_back(CreateTableStatement(Table(base), base + suffix));
  }
  // A count of zero or less gives no suffixes and succeeds without contacting the server.
  return list.empty() || CommitSQL(m_conn, list);
}

bool CTableSetup::CreateDFSplitTable(const std::string& name)
{
  if (!ExeSQLNoRs(m_conn, CreateTableStatement(Table(kDataDFBlob), name))) {
    CLogFile::GetInstance().WriteCode(kCodeCreateDFTable);
    return false;
  }
  return true;
}

bool CTableSetup::LoadChannelRecords(CSplitTableRegistry::Loader& load)
{
  SqlStatement channelQuery(
      "select mid_nuid, unit_nuid, unit_id, chl_phyid, mid_type from {} "
      "where chl_type=?;");
  channelQuery.Name(kChl).Value(uint32_t{kMainChannel});
  CRecordSet channels;
  ExeSQL(m_conn, channelQuery, channels);  // a failed query leaves the list empty
  std::vector<std::string> testTables;
  // The table list is fetched only when there are channels; failing to get it ends the load,
  // because a missing table could not be told from an existing one.
  if (channels.RowCount() != 0 && !m_names.GetTablesName(m_conn, kTestInfo, 0, 0, testTables))
    return false;
  const std::set<std::string> existing(testTables.begin(), testTables.end());

  auto fail = [](const SqlStatement& statement) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, "%s: 获取通道分表记录失败, SQL: %s",
                                     kGetSplitOperation, statement.Template().c_str());
    return false;
  };
  for (MYSQL_ROW channel = channels.FetchRow(); channel; channel = channels.NextRow()) {
    const VYK90::ChlTestIdS id = IdentityOfRow(channels);
    const std::string table = m_names.GetRealTableName(id, kTestInfo, 0);
    if (!existing.count(table))
      continue;  // a unit without tables (types 131, 136, never online) has nothing to load
    SqlStatement newest("select test_id from {} where chl_phyid=? order by test_id desc limit 1;");
    newest.Name(table).Value(uint32_t{id.PhyChlID});
    CRecordSet rs;
    if (!ExeSQL(m_conn, newest, rs))
      return fail(newest);
    // Only the presence of a row matters here: a channel that has no test yet is skipped before
    // the split query.
    if (rs.RowCount() == 0)
      continue;
    // Of the data rows (data_type 1), the one with the highest split_count wins, and the highest
    // test_id decides between equals.
    SqlStatement split(
        "select mid_nuid, unit_nuid, unit_id, chl_phyid, mid_type, chl_idrow, "
        "chl_idcol, test_id, test_datasn, split_count from {} where  chl_phyid=? "
        "and data_type=1 order by split_count desc,test_id desc limit 1;");
    split.Name(table).Value(uint32_t{id.PhyChlID});
    if (!ExeSQL(m_conn, split, rs))
      return fail(split);
    if (!rs.FetchRow())
      continue;
    const VYK90::ChlTestIdS found = IdentityOfRow(rs);
    VYK90::ChlSplitInfo record;
    record.chl = VYK90::ChlIdent16{found.MidDevID,
                                   found.MidNuid,
                                   found.UnitNuid,
                                   found.DevType,
                                   found.UnitID,
                                   found.PhyChlID,
                                   static_cast<uint8_t>(rs.GetUInt(5)),
                                   static_cast<uint8_t>(rs.GetUInt(6)),
                                   0};
    record.test_id = static_cast<uint32_t>(rs.GetUInt(7));
    record.last_datasn = static_cast<uint32_t>(rs.GetUInt(8));
    record.split_count = static_cast<uint32_t>(rs.GetUInt(9));
    load.OfferRecord(record);
  }
  return true;
}

bool CTableSetup::GetChlDFSplitTable()
{
  // The loader is created before the first query and lives to the end of the method, so channel
  // records, row counts and known tables are all loaded under one hold of the registry's lock.
  CSplitTableRegistry::Loader load(m_registry);
  if (!LoadChannelRecords(load))
    return false;

  SqlStatement counts("select df_table_name, record_count from {};");
  counts.Name(kDFRecordUpdate);
  CRecordSet rs;
  if (!ExeSQL(m_conn, counts, rs)) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, "%s: 获取通道分表记录失败, SQL: %s",
                                     kGetSplitOperation, counts.Template().c_str());
    return false;
  }
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    const char* name = rs.GetText(0);
    // The name is built with its column length; a NULL name becomes an empty string, since
    // std::string must not be built from a null pointer.
    load.SetRowCount(name ? std::string(name, rs.GetLength(0)) : std::string(), rs.GetUInt(1));
  }

  std::vector<std::string> tables;
  if (!m_names.GetTablesName(m_conn, kDataDFBlob, 0, 0, tables)) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, "%s: 获取所有 DF 数据表失败",
                                     kGetSplitOperation);
    return false;
  }
  load.SetKnownTables(tables);
  return true;
}

bool CTableSetup::EnsureTable(std::string_view base, const std::string& name)
{
  {
    // The lock is dropped before the server statement runs. Two threads may therefore both create
    // the same name, which works because the statement accepts an existing table and the set
    // ignores the second insert.
    std::lock_guard<std::mutex> hold(m_ensuredMutex);
    if (m_ensured.count(name))
      return true;
  }
  const TableDef* table = FindTable(base);
  // An unknown base and a failed creation end alike: the name is not remembered, so the next call
  // tries again.
  if (!table || !ExeSQLNoRs(m_conn, CreateTableStatement(*table, name))) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, "%s: 创建表: %s 失败",
                                     "CDovrel::EnsureTable", name.c_str());
    return false;
  }
  std::lock_guard<std::mutex> hold(m_ensuredMutex);
  m_ensured.insert(name);
  return true;
}

void CTableSetup::ForgetTable(const std::string& name)
{
  std::lock_guard<std::mutex> hold(m_ensuredMutex);
  m_ensured.erase(name);
}

}  // namespace DovrelSchema
