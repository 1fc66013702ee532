/*
 * Turns the test-finished rows of one table into test references. ReadFinishedTests takes test and
 * unit from each row, the physical channel from the table name, and the rest from CChlRowCache,
 * which a caller can pass on from table to table to save repeated look-ups. A failed look-up does
 * not stop the read, so the caller has to ask the cache afterwards whether a missing row was
 * really a failed statement.
 */
#include "dblib/query/finished_tests.h"

#include "dblib/core/table_schema.h"
#include "dblib/query/dovrel_readers.h"
#include "dblib/query/table_names.h"
#include "logging/log_file.h"

namespace DovrelQuery {

namespace {

constexpr char kTextBadUid[] = "%s: 解压 UID 到通道失败, UID: %u, SQL: %s";
constexpr char kTextBadTableName[] = "%s: 解压 TableName: %s 到通道ID失败,  SQL: %s";
constexpr char kTextNoUnitId[] = "%s: 获取通道UnitID失败";

}  // namespace

bool CChlRowCache::Find(uint32_t midNuid, uint32_t unitNuid, uint8_t phyChl, ChlRow& row)
{
  const Key key{midNuid, unitNuid, phyChl};
  // Misses are remembered too, even those of a failed statement, so a channel that failed once is
  // not asked again through this cache.
  if (auto it = m_rows.find(key); it != m_rows.end()) {
    row = it->second.second;
    return it->second.first;
  }
  // The constant 0 stands in for the auxiliary index, so both statements give the same three
  // columns to the loop below.
  SqlStatement sql(phyChl != 0
                       ? "select unit_id, chl_idauxchlindex, mid_type from {} where mid_nuid=? and "
                         "unit_nuid=? and chl_phyid=?;"
                       : "select unit_id, 0, mid_type from {} where mid_nuid=? and unit_nuid=?;");
  sql.Name(DovrelSchema::kChl).Value(midNuid).Value(unitNuid);
  if (phyChl != 0)
    sql.Value(uint32_t{phyChl});
  CRecordSet rs;
  ChlRow found;
  const bool read = ExeSQL(m_conn, sql, rs);
  // Both flags are sticky: a later look-up that succeeds does not clear them.
  m_readFailed = m_readFailed || !read;
  m_sessionLost = m_sessionLost || (!read && (!m_conn || !m_conn->IsConnected()));
  const bool ok = read && rs.RowCount() > 0;
  // The last row wins, as in the channel look-up of the table names.
  for (MYSQL_ROW r = ok ? rs.FetchRow() : nullptr; r; r = rs.NextRow()) {
    found.unitId = static_cast<uint8_t>(rs.GetUInt(0));
    found.auxIndex = static_cast<uint8_t>(rs.GetUInt(1));
    found.devType = static_cast<uint8_t>(rs.GetUInt(2));
  }
  m_rows[key] = {ok, found};
  // Without a row this overwrites the caller's row with zeros.
  row = found;
  return ok;
}

bool ReadFinishedTests(DovrelContext& self, const std::string& table, uint64_t from, uint64_t to,
                       const char* logName, CChlRowCache& rows, std::vector<FinishedTest>& out)
{
  SqlStatement sql(
      "select mid_nuid, chltest_uid, unit_nuid from {} where data_type=? and test_atime<=? and "
      "test_atime >?;");
  // Bound in placeholder order, the upper limit first. The interval is half open: with (0, 100]
  // and then (100, 200], a record at 100 is read once.
  sql.Name(table).Value(kDataKindTestFinished).Value(to).Value(from);
  CRecordSet rs;
  CLogFile& log = CLogFile::GetInstance();
  if (!ExeSQL(self.GetDBConnect(), sql, rs)) {
    log.WriteCodeEx(kCodeFinishedSqlFailed, kLogLineKey, sql.Template());
    return false;
  }
  uint8_t phyChl = 0;
  // The channel belongs to the table name, so one parse serves all its rows.
  const bool phyFromName = DovrelSchema::CTableNames::ParseSplitTableName(table, phyChl);
  for (MYSQL_ROW r = rs.FetchRow(); r; r = rs.NextRow()) {
    const auto testId = static_cast<uint32_t>(rs.GetUInt(1));
    if (testId == 0) {
      log.WriteLog(kLogError, kLogLineKey, kTextBadUid, logName, testId, sql.Template().c_str());
      continue;
    }
    FinishedTest t;
    t.ref.chl.MidNuid = static_cast<uint32_t>(rs.GetUInt(0));
    t.ref.chl.UnitNuid = static_cast<uint32_t>(rs.GetUInt(2));
    t.ref.test_id = testId;
    t.phyFromName = phyFromName;
    if (!phyFromName) {
      // Channel, unit id and device type stay 0 here, and chlRowFound stays false; a caller can
      // still ask the cache with channel 0.
      log.WriteLog(kLogError, kLogLineKey, kTextBadTableName, logName, table.c_str(),
                   sql.Template().c_str());
    } else {
      t.ref.chl.PhyChlID = phyChl;
      ChlRow row;
      t.chlRowFound = rows.Find(t.ref.chl.MidNuid, t.ref.chl.UnitNuid, phyChl, row);
      if (t.chlRowFound) {
        t.ref.chl.UnitID = row.unitId;
        t.ref.chl.ChlIDAuxChlIndex = row.auxIndex;
        t.devType = row.devType;
      } else {
        log.WriteLog(kLogError, kLogLineKey, kTextNoUnitId, logName);
      }
    }
    out.push_back(t);
  }
  return true;
}

}  // namespace DovrelQuery
