// Channel counters, test results and batches (slots 17, 18, 23, 62, 66).
#include <cstring>

#include "dblib/core/table_schema.h"
#include "dblib/query/dovrel_readers.h"
#include "dblib/query/dovrel_searches.h"
#include "dblib/support/helpers.h"
#include "logging/log_file.h"

namespace DovrelQuery {

namespace {

constexpr int kCodeTableSql = 0x0100002A;  // "执行 SQL 语句失败 11"
// The chl_type that the statements on the channel table ask for, so a counter or a batch listing
// here sees no other kind of channel.
constexpr uint32_t kMainChannel = 1;

// Reads one counter column from the channel's row, found by mid_nuid, unit_id and chl_phyid rather
// than by unit_nuid. If the statement fails or no row matches, it returns false and `count` keeps
// the caller's value.
bool ReadCounter(DovrelContext& self, const VYK90::ChlTestIdS& chl, const char* column,
                 uint32_t& count)
{
  SqlStatement sql(
      "select {} from {} where mid_nuid=? and unit_id=? and chl_phyid=? and "
      "chl_type=?;");
  sql.Name(column)
      .Name(DovrelSchema::kChl)
      .Value(chl.MidNuid)
      .Value(uint32_t{chl.UnitID})
      .Value(uint32_t{chl.PhyChlID})
      .Value(kMainChannel);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs) || !rs.FetchRow())
    return false;
  count = static_cast<uint32_t>(rs.GetUInt(0));
  return true;
}

// Counts the channel's test rows started in the window, with an extra condition. False when the
// statement failed (the count is left as it was).
bool CountTests(DovrelContext& self, const std::string& table, const VYK90::ChlTestIdS& chl,
                uint64_t from, uint64_t to, const char* extra, uint32_t& count)
{
  // `extra` becomes part of the statement text, so it must be SQL written in this code, never a
  // caller's text. It must hold no '?' either, as only the three values below are bound. Both ends
  // of the window are inclusive.
  SqlStatement sql(std::string("select count(*) from {} where data_type=0 and chl_phyid=? and "
                               "bgn_time>=? and bgn_time<=?") +
                   extra + ";");
  sql.Name(table).Value(uint32_t{chl.PhyChlID}).Value(from).Value(to);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs))
    return false;
  if (rs.FetchRow())
    count = static_cast<uint32_t>(rs.GetUInt(0));
  return true;
}

// Zeroes the field first, so a shorter text is followed by zero bytes. A text of kBatchSize bytes
// or more is cut to the field and leaves no terminating zero, so the field must be read by its
// size.
void CopyBatchText(char (&field)[VYK90::BatchDevList::kBatchSize], const char* batch)
{
  std::memset(field, 0, sizeof field);
  std::memcpy(field, batch, std::min(std::strlen(batch), sizeof field));
}

}  // namespace

bool GetChlNgCounts(DovrelContext& self, const ChlId& chl, uint32_t& count)
{
  return ReadCounter(self, chl, "chl_ngcounts", count);
}

bool GetChlUseCounts(DovrelContext& self, const ChlId& chl, uint32_t& count)
{
  return ReadCounter(self, chl, "chl_usecounts", count);
}

// Without both window ends, or with a channel that fails the kMain check, it returns false and
// leaves all outputs untouched. `total` has no condition on test_result, so rows with a result
// other than 1 or 2 make it larger than `pass` plus `ng`.
bool GetChlTestResultCount(DovrelContext& self, const ChlId& chl, const uint64_t* from,
                           const uint64_t* to, uint32_t& total, uint32_t& pass, uint32_t& ng,
                           uint32_t& useCount, uint32_t& ngCount)
{
  if (!from || !to || !PassChlCheck(chl, EChlCheck::kMain))
    return false;
  GetChlUseCounts(self, chl, useCount);
  GetChlNgCounts(self, chl, ngCount);
  const std::string table = ChlTable(chl, DovrelSchema::kTestInfo);
  // A count the server did not give makes the result false: its value would be the caller's
  // preset, not a count. The counters' reads (which also fail for a channel without its row) do
  // not change the result.
  bool counted = CountTests(self, table, chl, *from, *to, "", total);
  // The call stands before `&& counted` so that it runs even after an earlier count failed: if
  // only the total fails, `pass` and `ng` are still filled in while the result is false.
  counted = CountTests(self, table, chl, *from, *to, " and test_result=1", pass) && counted;
  counted = CountTests(self, table, chl, *from, *to, " and test_result=2", ng) && counted;
  return counted;
}

// Gathers the batch's channels from each listed test table into one reply and packs it. The early
// false returns leave `outLength` as it was; once packing is reached, it takes the packed size, 0
// on failure.
bool GetDevByBatch(DovrelContext& self, const char* batch, uint8_t* buf, uint32_t length,
                   uint32_t& outLength)
{
  std::vector<std::string> tables;
  if (!batch || !ListTables(self, DovrelSchema::kTestInfo, false, tables) || tables.empty())
    return false;
  VYK90::BatchDevList reply;
  CopyBatchText(reply.batch, batch);
  for (const std::string& table : tables) {
    // `distinct` works within a single table: a channel with tests of the batch in two tables is
    // added to the reply twice. The search binds the whole batch text, even where the reply's
    // field holds only its first bytes.
    SqlStatement sql(
        "select distinct mid_dev_id, mid_nuid, unit_nuid, unit_id, chl_phyid from {} "
        "where batch=?;");
    sql.Name(table).Text(batch);
    CRecordSet rs;
    // Any outcome but kRead is logged, but only kFailed ends the search; otherwise the loop goes
    // on with the next table.
    if (const ETableRead read = ReadSearchTable(self, sql, rs); read != ETableRead::kRead) {
      CLogFile::GetInstance().WriteCodeEx(kCodeTableSql, kLogLineKey, sql.Template());
      if (read == ETableRead::kFailed)
        return false;
      continue;
    }
    for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
      VYK90::BatchChl c{};
      c.mid_dev_id = static_cast<uint16_t>(rs.GetUInt(0));
      c.mid_nuid = static_cast<uint32_t>(rs.GetUInt(1));
      c.unit_nuid = static_cast<uint32_t>(rs.GetUInt(2));
      c.unit_id = static_cast<uint8_t>(rs.GetUInt(3));
      c.chl_phyid = static_cast<uint8_t>(rs.GetUInt(4));
      reply.channels.push_back(c);
    }
  }
  std::string message;
  const uint32_t n = reply.Pack(buf, length, message);
  outLength = n;
  return n != 0;
}

// Works in two passes: first the distinct main channels, then one statement per channel on the
// test table that ChlTable names for it. A null or empty batch is refused before `outLength` is
// cleared.
bool GetChlByBatch(DovrelContext& self, const char* batch, uint8_t* buf, uint32_t length,
                   uint32_t& outLength)
{
  if (!batch || !*batch)
    return false;
  outLength = 0;
  SqlStatement list(
      "select unit_nuid, chl_phyid, mid_type from {} where chl_type=? order by "
      "unit_id, chl_phyid;");
  list.Name(DovrelSchema::kChl).Value(kMainChannel);
  CRecordSet rs;
  std::vector<VYK90::ChlTestIdS> channels;
  // Without a channel table there are no channels; a listing that fails otherwise, no answer.
  const ETableRead listed = ReadSearchTable(self, list, rs);
  if (listed == ETableRead::kFailed)
    return false;
  if (listed == ETableRead::kRead) {
    // A channel table that was read but has no main channel gives false at once, whereas a table
    // that could not be read without counting as failed goes on with an empty channel list.
    if (rs.RowCount() == 0)
      return false;
    for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
      VYK90::ChlTestIdS c;
      c.UnitNuid = static_cast<uint32_t>(rs.GetUInt(0));
      c.PhyChlID = static_cast<uint8_t>(rs.GetUInt(1));
      c.DevType = static_cast<uint8_t>(rs.GetUInt(2));
      // Keeps the first row of each unit and channel pair. A second (100, 3) row would otherwise
      // run the same search again and could list its tests twice.
      bool seen = false;
      for (const VYK90::ChlTestIdS& k : channels)
        seen = seen || (k.UnitNuid == c.UnitNuid && k.PhyChlID == c.PhyChlID);
      if (!seen)
        channels.push_back(c);
    }
  }
  std::vector<VYK90::ChlTestRef> tests;
  for (const VYK90::ChlTestIdS& c : channels) {
    SqlStatement sql(
        "select mid_nuid, unit_nuid, unit_id, chl_phyid, chl_idrow, chl_idcol, "
        "mid_type, test_id from {} where batch=? and data_type=0 and unit_nuid=? "
        "and chl_phyid=?;");
    sql.Name(ChlTable(c, DovrelSchema::kTestInfo))
        .Text(batch)
        .Value(c.UnitNuid)
        .Value(uint32_t{c.PhyChlID});
    CRecordSet trs;
    // A channel without a test table has no tests of the batch.
    if (const ETableRead read = ReadSearchTable(self, sql, trs); read != ETableRead::kRead) {
      // A real failure drops the tests gathered so far, so the caller never gets a partial list.
      if (read == ETableRead::kFailed) {
        outLength = 0;
        return false;
      }
      continue;
    }
    for (MYSQL_ROW row = trs.FetchRow(); row; row = trs.NextRow()) {
      VYK90::ChlTestRef t{};
      t.chl.MidNuid = static_cast<uint32_t>(trs.GetUInt(0));
      t.chl.UnitNuid = static_cast<uint32_t>(trs.GetUInt(1));
      t.chl.UnitID = static_cast<uint8_t>(trs.GetUInt(2));
      t.chl.PhyChlID = static_cast<uint8_t>(trs.GetUInt(3));
      t.chl.ChlIDRow = static_cast<uint8_t>(trs.GetUInt(4));
      t.chl.ChlIDCol = static_cast<uint8_t>(trs.GetUInt(5));
      t.chl.DevType = static_cast<uint8_t>(trs.GetUInt(6));
      t.test_id = static_cast<uint32_t>(trs.GetUInt(7));
      tests.push_back(t);
    }
  }
  outLength = PackTestList(tests, buf, length);
  return outLength != 0;
}

}  // namespace DovrelQuery
