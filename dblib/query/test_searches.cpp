// Test searches by barcode, description, a test column and start time (slots 55 to 61, 63 to 65
// and the filtered form of 65).
#include <algorithm>
#include <cstring>

#include "dblib/core/table_schema.h"
#include "dblib/query/dovrel_readers.h"
#include "dblib/query/dovrel_searches.h"
#include "dblib/query/table_names.h"
#include "dblib/support/byte_block.h"
#include "logging/log_file.h"

namespace DovrelQuery {

namespace {

constexpr int kSearchTableSql = 0x0100002A;  // "执行 SQL 语句失败 11"

// The order is a contract: TestColumns reads these by index 0 to 10, and SearchByColumn appends
// batch as column 11. Inserting a column here shifts every index behind it.
constexpr char kTestColumns[] =
    "select mid_type, mid_nuid, unit_nuid, unit_id, chl_phyid, test_id, mid_dev_id, chl_idrow, "
    "chl_idcol, end_time, bgn_time";
// Holds the same first six columns as kTestColumns, so ChannelColumns can read both. Callers
// append at most one more column, which then has index 6: bgn_time or barcode.
constexpr char kBarcodeColumns[] =
    "select mid_type, mid_nuid, unit_nuid, unit_id, chl_phyid, test_id";
// Has two placeholders, so each user binds the barcode twice in a row. The parentheses keep the
// "or" together when a further condition is joined with "and".
constexpr char kBarcodeMatch[] = "(barcode=? or barcode_pallet=?)";

uint32_t SearchU32(const CRecordSet& rs, unsigned col)
{
  return static_cast<uint32_t>(rs.GetUInt(col));
}

uint8_t SearchU8(const CRecordSet& rs, unsigned col)
{
  return static_cast<uint8_t>(rs.GetUInt(col));
}

// Columns 0 to 5 of both select lists: the channel and the test id.
VYK90::ChlTestRef ChannelColumns(const CRecordSet& rs)
{
  // Fields that the select list does not supply keep the values from this initialisation; the
  // barcode searches, for example, fill neither row nor column of the channel.
  VYK90::ChlTestRef t{};
  t.chl.DevType = SearchU8(rs, 0);
  t.chl.MidNuid = SearchU32(rs, 1);
  t.chl.UnitNuid = SearchU32(rs, 2);
  t.chl.UnitID = SearchU8(rs, 3);
  t.chl.PhyChlID = SearchU8(rs, 4);
  t.test_id = SearchU32(rs, 5);
  return t;
}

// The kTestColumns row.
VYK90::ChlTestRef TestColumns(const CRecordSet& rs)
{
  VYK90::ChlTestRef t = ChannelColumns(rs);
  t.chl.MidDevID = static_cast<uint16_t>(rs.GetUInt(6));
  t.chl.ChlIDRow = SearchU8(rs, 7);
  t.chl.ChlIDCol = SearchU8(rs, 8);
  t.end_time = rs.GetUInt(9);
  t.bgn_time = rs.GetUInt(10);
  return t;
}

std::string Text(const CRecordSet& rs, unsigned col)
{
  const char* t = rs.GetText(col);
  // Takes the length from the record set instead of searching for a terminator, so a zero byte
  // inside the text does not cut it short. A null column becomes an empty string.
  return t ? std::string(t, rs.GetLength(col)) : std::string();
}

// " and mid_nuid in (?, ...)" for the listed middle machines, each once ("" for none).
std::string DeviceCondition(const std::vector<uint32_t>& devices, std::vector<uint32_t>& distinct)
{
  // Repeats are dropped while the first-seen order stays, because callers bind `distinct` one by
  // one to the placeholders. Devices 7, 9, 7 give distinct 7, 9 and the text "mid_nuid in (?, ?)".
  // The text has no leading "and"; the caller joins it.
  for (uint32_t nuid : devices)
    if (std::find(distinct.begin(), distinct.end(), nuid) == distinct.end())
      distinct.push_back(nuid);
  std::string out;
  for (size_t i = 0; i < distinct.size(); ++i)
    out += i ? ", ?" : "mid_nuid in (?";
  // An empty device list gives an empty condition, which the callers leave out, so the search then
  // covers all middle machines.
  return out.empty() ? out : out + ")";
}

ETableRead RunTableQuery(DovrelContext& self, const SqlStatement& sql, CRecordSet& rs)
{
  const ETableRead read = ReadSearchTable(self, sql, rs);
  // Every result other than kRead is logged with the statement template, so the log shows the
  // placeholders and not the bound values.
  if (read != ETableRead::kRead)
    CLogFile::GetInstance().WriteCodeEx(kSearchTableSql, kLogLineKey, sql.Template());
  return read;
}

// Runs the statement that `make` builds for each table and hands every row to `take`. A table
// that is not there is logged and passed over; false, at once, when a statement failed otherwise.
template <class Make, class Take>
bool ForEachTableRow(DovrelContext& self, const std::vector<std::string>& tables, Make make,
                     Take take)
{
  for (const std::string& table : tables) {
    const SqlStatement sql = make(table);
    CRecordSet rs;
    // The statement and the record set are made anew for each table, so no bound value or row
    // carries over from the table before.
    if (const ETableRead read = RunTableQuery(self, sql, rs); read != ETableRead::kRead) {
      // Rows of earlier tables have already gone to `take` when this returns, so a caller must
      // throw away what it collected when the result is false.
      if (read == ETableRead::kFailed)
        return false;
      continue;
    }
    // `row` only ends the loop; `take` reads the current row through `rs`. FetchRow gets the first
    // row and NextRow each one after it.
    for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow())
      take(rs);
  }
  return true;
}

// Keeps the test unless it is there already; a kept test's text joins the text list.
void KeepWithText(std::vector<VYK90::ChlTestRef>& found, std::vector<std::string>& texts,
                  const VYK90::ChlTestRef& test, std::string text)
{
  // The growth of the list shows whether AddUniqueTest kept the test. Adding the text only then
  // keeps both lists in step: texts[i] belongs to found[i], provided both started empty.
  const size_t before = found.size();
  AddUniqueTest(found, test);
  if (found.size() > before)
    texts.push_back(std::move(text));
}

int32_t PackSigned(const std::vector<VYK90::ChlTestRef>& found, uint8_t* buf, int32_t room)
{
  // A negative room becomes 0 before the cast. Without this, -1 would turn into the largest 64-bit
  // value and pass as a huge buffer.
  return static_cast<int32_t>(PackTestList(found, buf, room > 0 ? static_cast<uint64_t>(room) : 0));
}

bool SearchByColumn(DovrelContext& self, const char* column, const std::vector<uint32_t>& devices,
                    const char* text, uint64_t from, uint64_t to, std::vector<std::string>& texts,
                    uint8_t* buf, int32_t room, int32_t& outLength)
{
  std::vector<std::string> tables;
  if (!ListTables(self, DovrelSchema::kTestInfo, false, tables) || tables.empty())
    return false;
  texts.clear();
  // Null and empty text both mean no filter on the column; the time range and the devices still
  // apply.
  const bool byText = text && *text;
  std::vector<uint32_t> mids;
  const std::string devCondition = DeviceCondition(devices, mids);
  // A {} stands for a name and a ? for a value. With text and two devices the values are text,
  // from, to, mid, mid, and `make` has to supply them in just this order. Both time bounds are
  // inclusive.
  const std::string templ = std::string(kTestColumns) + ", batch from {} where data_type=0" +
                            (byText ? " and {}=?" : "") + " and bgn_time>=? and bgn_time<=?" +
                            (devCondition.empty() ? "" : " and " + devCondition) + ";";
  std::vector<VYK90::ChlTestRef> found;
  auto make = [&](const std::string& table) {
    SqlStatement sql(templ);
    sql.Name(table);
    // The column name fills the second {} and exists only when the template was built with it, so
    // this test must match the one used for `templ`.
    if (byText)
      sql.Name(column).Text(text);
    sql.Value(from).Value(to);
    for (uint32_t mid : mids)
      sql.Value(mid);
    return sql;
  };
  if (!ForEachTableRow(self, tables, make, [&](const CRecordSet& rs) {
        // Column 11 is batch, whichever column was searched, so the caller gets the batch of each
        // kept test.
        KeepWithText(found, texts, TestColumns(rs), Text(rs, 11));
      })) {
    // Drops the texts gathered from earlier tables, so that a failed search does not hand back
    // part of an answer.
    texts.clear();
    outLength = 0;
    return false;
  }
  outLength = PackSigned(found, buf, room);
  // A packed length of 0 is reported as false, so a false result does not by itself mean that a
  // statement failed.
  return outLength != 0;
}

// The barcode tables (sorted); false when they cannot be listed or there are none.
bool BarcodeTables(DovrelContext& self, std::vector<std::string>& tables)
{
  return ListTables(self, DovrelSchema::kBarcode, false, tables) && !tables.empty();
}

// The rows of every barcode table whose barcode or pallet barcode is `barcode`, newest table
// first (the rows of each table in their order), with the start time. False when a table's read
// failed (not for a table that is not there).
bool TestsOfBarcode(DovrelContext& self, const std::vector<std::string>& tables,
                    const char* barcode, std::vector<VYK90::ChlTestRef>& found)
{
  for (const std::string& table : tables) {
    std::vector<VYK90::ChlTestRef> rows;
    auto make = [&](const std::string& name) {
      SqlStatement sql(std::string(kBarcodeColumns) + ", bgn_time from {} where " + kBarcodeMatch +
                       ";");
      sql.Name(name).Text(barcode).Text(barcode);
      return sql;
    };
    // Passing one table at a time lets its rows gather in `rows` before they are merged.
    if (!ForEachTableRow(self, {table}, make, [&](const CRecordSet& rs) {
          VYK90::ChlTestRef t = ChannelColumns(rs);
          t.bgn_time = rs.GetUInt(6);
          rows.push_back(t);
        }))
      return false;
    // Inserting at the front reverses the order of the tables but not of the rows. Tables A (a1,
    // a2) and B (b1) end as b1, a1, a2. Repeated tests are not removed here.
    found.insert(found.begin(), rows.begin(), rows.end());
  }
  return true;
}

// The test id is not part of the copied key; ReadTestInfo passes it separately, with the start
// time.
VYK90::ChlTestIdS KeyOf(const VYK90::ChlIdent16& c)
{
  VYK90::ChlTestIdS key;
  key.DevType = c.DevType;
  key.MidNuid = c.MidNuid;
  key.UnitNuid = c.UnitNuid;
  key.UnitID = c.UnitID;
  key.PhyChlID = c.PhyChlID;
  return key;
}

// Reads a test's whole information through slot 47 (a fresh record each time).
void ReadTestInfo(DovrelContext& self, const VYK90::ChlTestRef& t, VYK90::TestInfo& info,
                  std::vector<uint8_t>& stepBuffer)
{
  // The step data lands in the caller's buffer, which each call reuses. Callers keep only `info`,
  // so nothing may hold on to the steps of an earlier test.
  VYK90::ByteBlock steps;
  steps.Attach(stepBuffer.data(), static_cast<uint32_t>(stepBuffer.size()));
  bool complete = false;
  GetTest_TestInfo(self, KeyOf(t.chl), t.test_id, t.bgn_time, complete, info, steps);
}

bool SearchByTime(DovrelContext& self, const VYK90::ChlIdentity& filter, uint64_t from, uint64_t to,
                  uint8_t* buf, uint32_t length, uint32_t& outLength)
{
  std::vector<std::string> tables;
  if (!ListTables(self, DovrelSchema::kTestInfo, false, tables) || tables.empty())
    return false;
  // Each filter level counts only if all levels above it are set. MidDevID 3, UnitID 0 and
  // PhyChlID 5 filter by the device alone, with limit 100; the channel is ignored.
  std::string where = " where data_type=0";
  uint32_t limit = 50;
  if (filter.MidDevID != 0) {
    where += " and mid_dev_id=?";
    limit = 100;
    if (filter.UnitID != 0) {
      where += " and unit_id=?";
      limit = 1000;
      if (filter.PhyChlID != 0) {
        where += " and chl_phyid=?";
        limit = 1500;
        if (filter.test_id != 0) {
          where += " and test_id=?";
          // Zero means no limit, and it also tells `make` that the test id condition is present.
          // Any other path leaves the limit above zero.
          limit = 0;
        }
      }
    }
  }
  where += " and bgn_time>=? and bgn_time<=?";
  // The limit applies to each table's statement, not to the whole search: with three tables and
  // limit 50, up to 150 rows can be collected. The descending order makes each table give its
  // latest tests.
  const std::string templ = std::string(kTestColumns) + " from {}" + where +
                            (limit ? " order by bgn_time desc limit ?;" : ";");
  std::vector<VYK90::ChlTestRef> found;
  auto make = [&](const std::string& table) {
    SqlStatement sql(templ);
    sql.Name(table);
    if (filter.MidDevID != 0)
      sql.Value(uint32_t{filter.MidDevID});
    // Repeats the nesting used to build `where`. A looser test, such as UnitID alone, would bind a
    // value that has no placeholder and shift those after it.
    if (filter.MidDevID != 0 && filter.UnitID != 0)
      sql.Value(uint32_t{filter.UnitID});
    if (filter.MidDevID != 0 && filter.UnitID != 0 && filter.PhyChlID != 0)
      sql.Value(uint32_t{filter.PhyChlID});
    if (limit == 0)
      sql.Value(filter.test_id);
    sql.Value(from).Value(to);
    // The limit is the last placeholder in the template, so it is bound after the time range.
    if (limit)
      sql.Value(limit);
    return sql;
  };
  if (!ForEachTableRow(self, tables, make,
                       [&](const CRecordSet& rs) { AddUniqueTest(found, TestColumns(rs)); })) {
    outLength = 0;
    return false;
  }
  outLength = PackTestList(found, buf, length);
  return outLength != 0;
}

}  // namespace

// The four column searches differ only in the name they pass on. It is a fixed literal because it
// goes into the statement as a name, not as a bound value.
bool SearchTestByStepName(DovrelContext& self, const std::vector<uint32_t>& devices,
                          const char* text, uint64_t from, uint64_t to,
                          std::vector<std::string>& texts, uint8_t* buf, int32_t room,
                          int32_t& outLength)
{
  return SearchByColumn(self, "stepname", devices, text, from, to, texts, buf, room, outLength);
}

bool SearchTestByBatch(DovrelContext& self, const std::vector<uint32_t>& devices, const char* text,
                       uint64_t from, uint64_t to, std::vector<std::string>& texts, uint8_t* buf,
                       int32_t room, int32_t& outLength)
{
  return SearchByColumn(self, "batch", devices, text, from, to, texts, buf, room, outLength);
}

bool SearchTestByCreator(DovrelContext& self, const std::vector<uint32_t>& devices,
                         const char* text, uint64_t from, uint64_t to,
                         std::vector<std::string>& texts, uint8_t* buf, int32_t room,
                         int32_t& outLength)
{
  return SearchByColumn(self, "creator", devices, text, from, to, texts, buf, room, outLength);
}

bool SearchTestByBatteryModel(DovrelContext& self, const std::vector<uint32_t>& devices,
                              const char* text, uint64_t from, uint64_t to,
                              std::vector<std::string>& texts, uint8_t* buf, int32_t room,
                              int32_t& outLength)
{
  return SearchByColumn(self, "battery_model", devices, text, from, to, texts, buf, room,
                        outLength);
}

bool SearchTestByBarcode(DovrelContext& self, const std::vector<uint32_t>& devices,
                         const char* barcode, uint64_t from, uint64_t to,
                         std::vector<std::string>& texts, uint8_t* buf, int32_t room,
                         int32_t& outLength)
{
  // Set first, so that each early return below leaves a length of 0.
  outLength = 0;
  std::vector<std::string> tables;
  if (!BarcodeTables(self, tables))
    return false;
  const DovrelSchema::CTableNames names(self.SplitTablePeriod());
  // The period selects whole tables by their names. The rows' own times are not compared, so a
  // test in the first or last table can lie outside from and to.
  const std::string lower = DovrelSchema::kBarcode + names.FormatTimeSuffix(from);
  const std::string upper = DovrelSchema::kBarcode + names.FormatTimeSuffix(to);
  texts.clear();
  const bool byBarcode = barcode && *barcode;
  std::vector<uint32_t> mids;
  const std::string devCondition = DeviceCondition(devices, mids);
  std::vector<std::string> conditions;
  if (byBarcode)
    conditions.push_back(kBarcodeMatch);
  if (!devCondition.empty())
    conditions.push_back(devCondition);
  std::string templ = std::string(kBarcodeColumns) + ", barcode from {}";
  // With a barcode and two devices this adds " where (barcode=? or barcode_pallet=?) and mid_nuid
  // in (?, ?)". With neither there is no where clause, and all rows of the tables in the period
  // are read.
  for (size_t i = 0; i < conditions.size(); ++i)
    templ += (i ? " and " : " where ") + conditions[i];
  templ += ";";
  std::vector<std::string> inPeriod;
  for (const std::string& table : tables)
    if (table >= lower && table <= upper)
      inPeriod.push_back(table);
  std::vector<VYK90::ChlTestRef> found;
  auto make = [&](const std::string& table) {
    SqlStatement sql(templ);
    sql.Name(table);
    // The barcode values come before the machines because its condition was put first in
    // `conditions`.
    if (byBarcode)
      sql.Text(barcode).Text(barcode);
    for (uint32_t mid : mids)
      sql.Value(mid);
    return sql;
  };
  if (!ForEachTableRow(self, inPeriod, make, [&](const CRecordSet& rs) {
        // Column 6 is the barcode column, also for a row that matched by its pallet barcode.
        KeepWithText(found, texts, ChannelColumns(rs), Text(rs, 6));
      })) {
    texts.clear();
    return false;
  }
  outLength = PackSigned(found, buf, room);
  return outLength != 0;
}

bool SearchTestByBarcode2(DovrelContext& self, const char* barcode, uint8_t* buf, int32_t room,
                          int32_t& outLength)
{
  std::vector<std::string> tables;
  if (!barcode || !*barcode)
    return false;
  outLength = 0;
  if (!BarcodeTables(self, tables))
    return false;
  std::vector<VYK90::ChlTestRef> found;
  // Takes no period and no devices, so it reads every barcode table; a test found more than once
  // is merged by AddUniqueTest.
  auto make = [&](const std::string& table) {
    SqlStatement sql(std::string(kBarcodeColumns) + " from {} where " + kBarcodeMatch + ";");
    sql.Name(table).Text(barcode).Text(barcode);
    return sql;
  };
  if (!ForEachTableRow(self, tables, make,
                       [&](const CRecordSet& rs) { AddUniqueTest(found, ChannelColumns(rs)); }))
    return false;
  outLength = PackSigned(found, buf, room);
  return outLength != 0;
}

bool SearchTestByBarcode3(DovrelContext& self, const char* barcode,
                          std::vector<VYK90::ChlIdentity>& out)
{
  std::vector<std::string> tables;
  if (!barcode || !*barcode || !BarcodeTables(self, tables))
    return false;
  std::vector<VYK90::ChlTestRef> tests;
  if (!TestsOfBarcode(self, tables, barcode, tests))
    return false;
  // Cleared only after all barcode tables were read, so a failure above leaves the caller's list
  // as it was. No match gives an empty list and true.
  out.clear();
  // One buffer of the largest block size serves all tests, which saves an allocation of that size
  // for each of them.
  std::vector<uint8_t> stepBuffer(VYK90::ByteBlock::kMaxSize);
  for (const VYK90::ChlTestRef& t : tests) {
    VYK90::TestInfo info;
    ReadTestInfo(self, t, info, stepBuffer);
    VYK90::ChlIdentity e;
    e.DevType = t.chl.DevType;
    e.MidNuid = t.chl.MidNuid;
    e.UnitNuid = t.chl.UnitNuid;
    e.UnitID = t.chl.UnitID;
    e.PhyChlID = t.chl.PhyChlID;
    e.test_id = t.test_id;
    // The channel and test id come from the barcode row; from here on the values come from the
    // test's information record, including the start time.
    e.MidDevID = static_cast<uint16_t>(info.mid_dev_id);
    e.ChlIDRow = info.chl_idrow;
    e.ChlIDCol = info.chl_idcol;
    e.bgn_time = info.bgn_time;
    e.test_datasn = info.test_datasn;
    out.push_back(e);
  }
  return true;
}

bool SearchTestByBarcode4(DovrelContext& self, const char* barcode,
                          std::vector<VYK90::TestInfo>& out)
{
  std::vector<std::string> tables;
  if (!barcode || !*barcode || !BarcodeTables(self, tables))
    return false;
  std::vector<VYK90::ChlTestRef> tests;
  if (!TestsOfBarcode(self, tables, barcode, tests))
    return false;
  out.clear();
  std::vector<uint8_t> stepBuffer(VYK90::ByteBlock::kMaxSize);
  for (const VYK90::ChlTestRef& t : tests) {
    VYK90::TestInfo info;
    // The identity and start time from the barcode row are put in before the read, which then
    // works on the same record.
    info.mid_type = t.chl.DevType;
    info.mid_nuid = t.chl.MidNuid;
    info.unit_nuid = t.chl.UnitNuid;
    info.unit_id = t.chl.UnitID;
    info.chl_phyid = t.chl.PhyChlID;
    info.test_id = t.test_id;
    info.bgn_time = t.bgn_time;
    ReadTestInfo(self, t, info, stepBuffer);
    out.push_back(info);
  }
  return true;
}

bool SearchTestByDescription(DovrelContext& self, const char* description,
                             std::vector<std::string>& barcodes)
{
  // A failed read leaves the caller's list as it was: a list of the tables read so far would pass
  // for the whole answer.
  std::vector<std::string> tables;
  // Unlike a null description, an empty one is searched for. Having no test tables is no failure
  // here: the result is then true with an empty list.
  if (!description || !ListTables(self, DovrelSchema::kTestInfo, false, tables))
    return false;
  std::vector<VYK90::ChlTestRef> found;
  for (const std::string& table : tables) {
    SqlStatement sql(
        "select mid_type, mid_nuid, unit_nuid, unit_id, chl_phyid, test_id, "
        "bgn_time from {} where data_type=0 and description=?;");
    sql.Name(table).Text(description);
    CRecordSet rs;
    if (const ETableRead read = ReadSearchTable(self, sql, rs); read != ETableRead::kRead) {
      if (read == ETableRead::kFailed)
        return false;
      continue;
    }
    for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
      VYK90::ChlTestRef t = ChannelColumns(rs);
      // The start time is needed in the second pass, where it selects the barcode table.
      t.bgn_time = rs.GetUInt(6);
      found.push_back(t);
    }
  }
  std::vector<std::string> read;
  const DovrelSchema::CTableNames names(self.SplitTablePeriod());
  for (const VYK90::ChlTestRef& t : found) {
    SqlStatement sql(
        "select barcode, barcode_pallet from {} where unit_nuid=? and chl_phyid=? "
        "and test_id=?;");
    // The table name follows from the test's start time, so one table is queried per test instead
    // of all. The suffix must come from the same split period that named the tables.
    sql.Name(DovrelSchema::kBarcode + names.FormatTimeSuffix(t.bgn_time))
        .Value(t.chl.UnitNuid)
        .Value(uint32_t{t.chl.PhyChlID})
        .Value(t.test_id);
    CRecordSet rs;
    // A test of a period without a barcode table has no barcode.
    const ETableRead result = ReadSearchTable(self, sql, rs);
    if (result == ETableRead::kFailed)
      return false;
    // Only the first row counts, and a null or empty barcode is left out. The list can therefore
    // be shorter than the tests found, and its entries cannot be matched to them by index. Equal
    // barcodes are not merged.
    if (result == ETableRead::kRead && rs.FetchRow() && rs.GetLength(0) != 0)
      read.push_back(Text(rs, 0));
  }
  barcodes = std::move(read);
  return true;
}

bool SearchTestByTime(DovrelContext& self, uint64_t from, uint64_t to, uint8_t* buf,
                      uint32_t length, uint32_t& outLength)
{
  // A filter whose MidDevID is 0 adds no condition, which leaves the time range and the limit of
  // 50 rows per table.
  return SearchByTime(self, VYK90::ChlIdentity(), from, to, buf, length, outLength);
}

bool SearchTestByTime(DovrelContext& self, const VYK90::ChlIdentity& filter, uint64_t from,
                      uint64_t to, uint8_t* buf, uint32_t length, uint32_t& outLength)
{
  return SearchByTime(self, filter, from, to, buf, length, outLength);
}

}  // namespace DovrelQuery
