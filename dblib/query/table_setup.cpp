#include "dblib/query/table_setup.h"

#include <cstdio>

#include "dblib/core/table_schema.h"
#include "logging/log_file.h"

namespace DovrelSchema {

namespace {

constexpr int kCodeCreateDFTable = 0x01000044;
constexpr int kCodeMonthEndConvert = 0x0500003e;
constexpr int32_t kDay = 86400;
constexpr uint32_t kWorkStatusOnline = 0x1;
constexpr uint8_t kMainChannel = 1;
constexpr const char* kGetSplitOperation = "CDovrel::GetChlDFSplitTable";

constexpr const char* kDateSplitBases[] = {kChlMap, kBarcode, kVykLog};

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

VYK90::ChlIdentity IdentityOf(const VYK90::ChlInfoS& chl)
{
  VYK90::ChlIdentity id;
  id.DevType = chl.DevType;
  id.MidDevID = chl.MidDevID;
  id.MidNuid = chl.MidNuid;
  id.UnitNuid = chl.UnitNuid;
  id.UnitID = chl.UnitID;
  id.PhyChlID = chl.PhyChlID;
  id.ChlIDRow = chl.ChlIDRow;
  id.ChlIDCol = chl.ChlIDCol;
  id.ChlIDAuxChlIndex = chl.ChlIDAuxChlIndex;
  return id;
}

// A channel from the columns mid_nuid, unit_nuid, unit_id, chl_phyid, mid_type (in this order).
VYK90::ChlIdentity IdentityOfRow(const SqlRow& row)
{
  VYK90::ChlIdentity id;
  id.MidNuid = static_cast<uint32_t>(ColumnInt(row, 0));
  id.UnitNuid = static_cast<uint32_t>(ColumnInt(row, 1));
  id.UnitID = static_cast<uint8_t>(ColumnInt(row, 2));
  id.PhyChlID = static_cast<uint8_t>(ColumnInt(row, 3));
  id.DevType = static_cast<uint8_t>(ColumnInt(row, 4));
  return id;
}

std::string Backquoted(const std::string& name) { return "`" + name + "`"; }

}  // namespace

CTableSetup::CTableSetup(ISchemaSql& sql, const CTableNames& names, CSplitTableRegistry& registry)
    : m_sql(sql), m_names(names), m_registry(registry)
{
}

bool CTableSetup::InstallProcedures()
{
  return m_sql.RunList(InstallProcedureStatements(), "CDovrel::InitDBTableCache");
}

std::vector<std::string> CTableSetup::ChlDataTableStatements(const VYK90::MidInfoS& mid) const
{
  std::vector<std::string> list{"START TRANSACTION;"};
  auto addCalls = [&](const VYK90::ChlInfoS& chl, std::span<const ProcedureCall> calls) {
    const VYK90::ChlIdentity id = IdentityOf(chl);
    for (const ProcedureCall& call : calls)
      list.push_back(CallProcedureText(call.procedure, "", m_names.GetRealTableName(id, call.base, 0)));
  };
  for (const VYK90::UnitInfoS& unit : mid.units) {
    const uint16_t type = unit.body.unit_type;
    if (!(unit.unit_workstatus & kWorkStatusOnline) || type == kUnitTypeNoTables1 ||
        type == kUnitTypeNoTables2)
      continue;
    if (type == kUnitTypeFirstChannelOnly) {
      if (!unit.channels.empty())
        addCalls(unit.channels.front(), kFirstChannelCalls);
      continue;
    }
    for (const VYK90::ChlInfoS& chl : unit.channels)
      addCalls(chl, kEveryChannelCalls);
  }
  list.push_back("COMMIT;");
  return list;
}

bool CTableSetup::CreateChlDataTable(const VYK90::MidInfoS& mid)
{
  const std::vector<std::string> list = ChlDataTableStatements(mid);
  if (list.size() > 2)
    m_sql.RunList(list, "CDovrel::CreateChlDataTable");
  return true;
}

std::vector<std::string> CTableSetup::SplitTableSuffixes(int64_t nowSeconds, int count) const
{
  const int64_t period = m_names.SplitPeriod();
  const int64_t start = nowSeconds - (count / 2) * period;
  std::vector<std::string> suffixes;
  for (int i = 0; i < count; ++i) {
    const int64_t t = start + i * period;
    suffixes.push_back(m_names.FormatTimeSuffix(static_cast<uint64_t>(t) * 1000000));
    if (period < kDay || !suffixes.back().ends_with("00"))
      continue;
    // The short period at the end of the previous month ("..30") must exist too.
    std::tm local{};
    const int64_t previous = t - period;
    if (!m_names.Clock().ToLocal(previous, local)) {
      CLogFile::GetInstance().WriteCodeEx(kCodeMonthEndConvert, kLogLineKey, std::to_string(previous));
      continue;
    }
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "_%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, 30);
    suffixes.push_back(suffix);
  }
  return suffixes;
}

void CTableSetup::CreateSplitTables(int count)
{
  std::vector<std::string> list;
  for (const std::string& suffix : SplitTableSuffixes(m_names.Clock().NowSeconds(), count)) {
    for (const char* base : kDateSplitBases)
      list.push_back(CreateTableText(base, base + suffix));
  }
  if (!list.empty())
    m_sql.RunList(list, "CDovrel::CreateSplitTables");
}

bool CTableSetup::CreateDFSplitTable(const std::string& name)
{
  const std::string statement = CreateTableText(kDataDFBlob, name);
  if (statement.empty() || !m_sql.Execute(statement)) {
    CLogFile::GetInstance().WriteCode(kCodeCreateDFTable);
    return false;
  }
  return true;
}

bool CTableSetup::LoadChannelRecords(CSplitTableRegistry::Loader& load)
{
  std::vector<SqlRow> channels;
  m_sql.Query(std::string("select mid_nuid, unit_nuid, unit_id, chl_phyid, mid_type from ") + kChl +
                  " where chl_type=" + std::to_string(kMainChannel) + ";",
              channels);  // a failed query leaves the list empty
  std::vector<std::string> testTables;
  if (!channels.empty() && !m_names.GetTablesName(m_sql, kTestInfo, 0, 0, testTables))
    return false;
  const std::set<std::string> existing(testTables.begin(), testTables.end());

  auto fail = [](const std::string& statement) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, "%s: 获取通道分表记录失败, SQL: %s",
                                     kGetSplitOperation, statement.c_str());
    return false;
  };
  for (const SqlRow& channel : channels) {
    const VYK90::ChlIdentity id = IdentityOfRow(channel);
    const std::string table = m_names.GetRealTableName(id, kTestInfo, 0);
    if (!existing.count(table))
      continue;  // a unit without tables (types 131, 136, never online) has nothing to load
    const std::string phy = std::to_string(id.PhyChlID);
    std::vector<SqlRow> rows;
    std::string statement = "select test_id from " + Backquoted(table) + " where chl_phyid=" + phy +
                            " order by test_id desc limit 1;";
    if (!m_sql.Query(statement, rows))
      return fail(statement);
    if (rows.empty())
      continue;
    statement = "select mid_nuid, unit_nuid, unit_id, chl_phyid, mid_type, chl_idrow, chl_idcol, "
                "test_id, test_datasn, split_count from " +
                Backquoted(table) + " where  chl_phyid=" + phy +
                " and data_type=1 order by split_count desc,test_id desc limit 1;";
    if (!m_sql.Query(statement, rows))
      return fail(statement);
    if (rows.empty())
      continue;
    const SqlRow& row = rows.front();
    ChlSplitRecord record;
    record.chl = IdentityOfRow(row);
    record.chl.ChlIDRow = static_cast<uint8_t>(ColumnInt(row, 5));
    record.chl.ChlIDCol = static_cast<uint8_t>(ColumnInt(row, 6));
    record.chl.test_id = static_cast<uint32_t>(ColumnInt(row, 7));
    record.chl.test_datasn = static_cast<uint32_t>(ColumnInt(row, 8));
    record.splitCount = static_cast<uint64_t>(ColumnInt(row, 9));
    load.OfferRecord(record);
  }
  return true;
}

bool CTableSetup::GetChlDFSplitTable()
{
  CSplitTableRegistry::Loader load(m_registry);
  if (!LoadChannelRecords(load))
    return false;

  const std::string counts = std::string("select df_table_name, record_count from ") +
                             kDFRecordUpdate + ";";
  std::vector<SqlRow> rows;
  if (!m_sql.Query(counts, rows)) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, "%s: 获取通道分表记录失败, SQL: %s",
                                     kGetSplitOperation, counts.c_str());
    return false;
  }
  for (const SqlRow& row : rows)
    load.SetRowCount(ColumnText(row, 0), static_cast<uint64_t>(ColumnInt(row, 1)));

  std::vector<std::string> tables;
  if (!m_names.GetTablesName(m_sql, kDataDFBlob, 0, 0, tables)) {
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
    std::lock_guard<std::mutex> hold(m_ensuredMutex);
    if (m_ensured.count(name))
      return true;
  }
  const std::string statement = CreateTableText(base, name);
  if (statement.empty() || !m_sql.Execute(statement)) {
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
