// The move table of tests that moved from channel to channel: whether a test on a channel was
// moved away (and where it started), and the whole move chain of a test.
//
// In these records the identity's third time field (req_time) carries a test's end time and
// test_datasn the data serial number of the move.
#include <algorithm>

#include "dblib/core/dovrel_context.h"
#include "dblib/core/table_schema.h"
#include "logging/log_file.h"

namespace {

constexpr char kMovesSqlFailed[] = "%s: 执行 SQL 失败, SQL: %s";
constexpr char kTextSqlFailedLower[] = "%s: 执行 SQL 失败, sql: %s";
constexpr char kTextRoomFull[] = "%s: 数据空间太小 %u, 迁移记录还未获取完成";
constexpr uint32_t kRemoteService = 1;

// Runs a query of `logName`; a failure writes the operation's own line in `format` besides the
// statement runner's.
bool Query(CMainConnect* conn, const SqlStatement& sql, CRecordSet& rs, const char* format,
           const char* logName)
{
  if (ExeSQL(conn, sql, rs))
    return true;
  CLogFile::GetInstance().WriteLog(DovrelSchema::kLogError, DovrelSchema::kLogLineKey, format,
                                   logName, sql.Template().c_str());
  return false;
}

uint32_t U32(const CRecordSet& rs, unsigned col)
{
  return static_cast<uint32_t>(rs.GetUInt(col));
}
uint8_t U8(const CRecordSet& rs, unsigned col)
{
  return static_cast<uint8_t>(rs.GetUInt(col));
}

// A cleared identity from seven columns from `first` on: middle-machine NUID, unit NUID, unit id,
// physical channel, test id, begin and end time.
VYK90::ChlIdentity Position(const CRecordSet& rs, unsigned first, uint8_t devType)
{
  VYK90::ChlIdentity c;
  c.MidNuid = U32(rs, first);
  c.UnitNuid = U32(rs, first + 1);
  c.UnitID = U8(rs, first + 2);
  c.PhyChlID = U8(rs, first + 3);
  c.test_id = U32(rs, first + 4);
  c.bgn_time = rs.GetUInt(first + 5);
  c.req_time = rs.GetUInt(first + 6);
  c.DevType = devType;
  return c;
}

}  // namespace

bool DovrelContext::ChlHasMoveTo(const VYK90::ChlIdentity& chl, VYK90::ChlIdentity& from)
{
  SqlStatement sql(
      "select mid_nuid, unit_nuid, unit_id, chl_phyid, test_id from {} where src_mid_nuid=? and "
      "src_unit_nuid=? and src_unit_id=? and src_chl_phyid=? and src_test_id=? limit 1;");
  sql.Name(DovrelSchema::kChlMove)
      .Value(chl.MidNuid)
      .Value(chl.UnitNuid)
      .Value(uint32_t{chl.UnitID})
      .Value(uint32_t{chl.PhyChlID})
      .Value(chl.test_id);
  CRecordSet rs;
  if (!Query(m_pDBConnect, sql, rs, kMovesSqlFailed, "CDovrel::ChlHasMoveTo") || !rs.FetchRow())
    return false;
  from.MidNuid = U32(rs, 0);
  from.UnitNuid = U32(rs, 1);
  from.UnitID = U8(rs, 2);
  from.PhyChlID = U8(rs, 3);
  from.test_id = U32(rs, 4);
  from.DevType = chl.DevType;
  return true;
}

bool DovrelContext::GetData_ChlMove(const VYK90::ChlIdentity& chl,
                                    std::vector<VYK90::ChlIdentity>& sources,
                                    std::vector<VYK90::ChlIdentity>& destinations,
                                    std::vector<uint32_t>& dataSns, uint8_t& moved, uint32_t& count)
{
  constexpr const char* kLogName = "CDovrel::GetData_ChlMove";
  moved = 1;
  count = 0;
  // The starting channel of the chain, asked from any channel of it.
  SqlStatement start(
      "select mid_nuid, unit_nuid, unit_id, chl_phyid, test_id, bgn_time, end_time, remote_srv "
      "from {} where (src_mid_nuid=? and src_unit_nuid=? and src_chl_phyid=? and src_test_id=?) "
      "or (desc_mid_nuid=? and desc_unit_nuid=? and desc_chl_phyid=? and desc_test_id=?) "
      "limit 1;");
  start.Name(DovrelSchema::kChlMove);
  for (int side = 0; side < 2; ++side)
    start.Value(chl.MidNuid).Value(chl.UnitNuid).Value(uint32_t{chl.PhyChlID}).Value(chl.test_id);
  CRecordSet rs;
  if (!Query(m_pDBConnect, start, rs, kTextSqlFailedLower, kLogName))
    return false;
  // No move, or a move between services (not listed here).
  if (!rs.FetchRow() || rs.GetUInt(7) == kRemoteService) {
    moved = 0;
    return true;
  }
  const VYK90::ChlIdentity first = Position(rs, 0, chl.DevType);

  SqlStatement chain(
      "select src_mid_nuid, src_unit_nuid, src_unit_id, src_chl_phyid, src_test_id, src_bgn_time, "
      "src_end_time, src_test_datasn, desc_mid_nuid, desc_unit_nuid, desc_unit_id, "
      "desc_chl_phyid, desc_test_id, desc_bgn_time, desc_end_time from {} where mid_nuid=? and "
      "unit_nuid=? and chl_phyid=? and test_id=? order by src_test_datasn asc;");
  chain.Name(DovrelSchema::kChlMove)
      .Value(first.MidNuid)
      .Value(first.UnitNuid)
      .Value(uint32_t{first.PhyChlID})
      .Value(first.test_id);
  CRecordSet moves;
  if (!Query(m_pDBConnect, chain, moves, kTextSqlFailedLower, kLogName))
    return false;
  if (moves.RowCount() == 0) {
    moved = 0;
    return true;
  }
  // The caller's room is the size of its smallest array; nothing is written past it.
  const size_t room = std::min({sources.size(), destinations.size(), dataSns.size()});
  for (MYSQL_ROW row = moves.FetchRow(); row; row = moves.NextRow()) {
    if (count >= room) {
      CLogFile::GetInstance().WriteLog(DovrelSchema::kLogError, DovrelSchema::kLogLineKey,
                                       kTextRoomFull, kLogName, static_cast<uint32_t>(room));
      return false;
    }
    const uint32_t dataSn = U32(moves, 7);
    sources[count] = Position(moves, 0, chl.DevType);
    sources[count].test_datasn = dataSn;
    destinations[count] = Position(moves, 8, chl.DevType);
    dataSns[count] = dataSn;
    ++count;
  }
  return true;
}
