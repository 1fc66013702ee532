/*
 * Writes channel state to the database: use and NG counters, work status, live status rows,
 * barcodes, channel moves and custom device names. Each operation builds SqlStatement objects
 * whose values are bound in the order of their placeholders, then runs one through Run or hands a
 * list to CommitSQL. Counter changes hold the connection's lock until the new value is read.
 * Barcodes go to tables named after the period of the test's start and created on demand. A move
 * also stores where the test first started, found through earlier moves.
 */
#include "dblib/store/chl_state_writers.h"

#include <bit>
#include <cstring>

#include "common/conversions.h"
#include "dblib/core/table_schema.h"
#include "dblib/query/dovrel_searches.h"
#include "dblib/query/table_names.h"
#include "dblib/store/dovrel_writers.h"
#include "dblib/support/helpers.h"
#include "dblib/support/record_texts.h"
#include "logging/log_file.h"

namespace DovrelStore {

namespace {

constexpr uint32_t kMainChannel = 1;
constexpr int kCodeShapeBarcodes = 0x1000078;  // "修改条码参数不匹配"
constexpr int kCodeShapeTimes = 0x1000079;     // "修改条码参数不匹配 1"
constexpr int kCodeNoTestId = 0x5000018;       // "测试信息无效 2"
constexpr int kCodeNoBgnTime = 0x5000019;      // "测试信息无效 3"
constexpr int kCodeBarcodeInsert = 0x1000049;  // "执行 SQL 语句失败 42"
constexpr size_t kBarcodeText = 32;

// Where a status entry keeps its values: bytes8[] and words[] positions of VYK90::ChlSubItem.
constexpr int kByteMidType = 1, kByteUnitId = 2, kBytePhyChl = 3, kByteAuxIndex = 4,
              kByteStepId = 5, kByteStepType = 6;
constexpr int kWordPrtCode = 1, kWordWarning = 2, kWordTestId = 3, kWordStepTime = 4,
              kWordCurrent = 6, kWordVoltage = 7, kWordCapacity = 8;

using CLock = CAutoLock<TARVOX::CCriticalSection>;

bool Run(DovrelContext& self, const SqlStatement& sql)
{
  return ExeSQLNoRs(self.GetDBConnect(), sql);
}

// "update vyk902_chl set <assignment> where <the main channel of chl>;"
SqlStatement CounterUpdate(const VYK90::ChlTestIdS& chl, const std::string& assignment)
{
  // The assignment is pasted into the SQL text and not bound, so it may only come from literals in
  // this code, never from caller data.
  SqlStatement sql("update {} set " + assignment +
                   " where mid_nuid=? and unit_id=? and chl_phyid=? and chl_type=?;");
  sql.Name(DovrelSchema::kChl)
      .Value(chl.MidNuid)
      .Value(uint32_t{chl.UnitID})
      .Value(uint32_t{chl.PhyChlID})
      .Value(kMainChannel);
  return sql;
}

// One increment of the counter column, then the new value through its reader. False when the
// channel has no main-channel row (newCount untouched).
bool Increment(DovrelContext& self, const VYK90::ChlTestIdS& chl, const char* column,
               bool useCounts, uint32_t& newCount)
{
  const std::string c(column);
  // A NULL counter would stay NULL under a plain +1; with IFNULL it becomes 1, and a 4 becomes 5.
  const SqlStatement update = CounterUpdate(chl, c + " = IFNULL(" + c + ",0)+1");
  CMainConnect* conn = self.GetDBConnect();
  if (!conn)
    return Run(self, update);  // logs the missing connection
  // AffectedRows belongs to the connection's last statement, so the lock has to cover the update,
  // this test and the read. Otherwise another thread's statement on the same connection could come
  // between them.
  CLock guard(conn->GetLock());
  if (!Run(self, update) || conn->AffectedRows() == 0)
    return false;
  uint32_t value = 0;
  // The reader is picked by useCounts and not by column, so callers must pass a matching pair.
  const bool read = useCounts ? DovrelQuery::GetChlUseCounts(self, chl, value)
                              : DovrelQuery::GetChlNgCounts(self, chl, value);
  if (read)
    newCount = value;
  return read;
}

// The field need not end in a zero byte. Text of 4 bytes followed by a zero gives 4 characters; a
// field filled to the last byte gives all 32.
std::string FixedText(const uint8_t* field)
{
  const void* end = std::memchr(field, 0, kBarcodeText);
  return std::string(reinterpret_cast<const char*>(field),
                     end ? static_cast<const uint8_t*>(end) - field : kBarcodeText);
}

bool ValidBarcodeChannel(const VYK90::ChlBarcodeS& b)
{
  return VYK90::IsValidMidType(b.DevType) && VYK90::IsNonZero(b.MidNuid) &&
         VYK90::IsValidUnitId(b.UnitID) && VYK90::IsValidChlId(b.PhyChlID) && !b.Items.empty();
}

// Checks the three lists before anything is written.
bool CheckBarcodeLists(const std::vector<VYK90::ChlBarcodeS>& barcodes,
                       const std::vector<VYK90::ChlTestRef>& tests,
                       const std::vector<uint64_t>& bgnTimes)
{
  // Sizes are compared first, because the last loop uses an index into tests for bgnTimes as well.
  CLogFile& log = CLogFile::GetInstance();
  if (barcodes.size() != tests.size()) {
    log.WriteCode(kCodeShapeBarcodes);
    return false;
  }
  if (tests.size() != bgnTimes.size()) {
    log.WriteCode(kCodeShapeTimes);
    return false;
  }
  for (const VYK90::ChlBarcodeS& b : barcodes) {
    if (!ValidBarcodeChannel(b)) {
      log.WriteLog(kLogError, kLogLineKey, "%s: 无效通道, %s, 条码个数: %u",
                   "CDovrel::ModifyBarcode", b.ToStr().c_str(),
                   static_cast<unsigned>(b.Items.size()));
      return false;
    }
  }
  for (size_t i = 0; i < tests.size(); ++i) {
    if (tests[i].test_id != 0 && bgnTimes[i] != 0)
      continue;
    std::string text;
    log.WriteCodeEx(tests[i].test_id == 0 ? kCodeNoTestId : kCodeNoBgnTime, kLogLineKey,
                    tests[i].ToStr(text));
    return false;
  }
  return true;
}

// Creates the barcode table of a period unless the server lists it already. False when the
// creation failed.
bool EnsureBarcodeTable(DovrelContext& self, const std::string& table)
{
  // In a LIKE pattern an underscore stands for any character, so a table with a similar name could
  // pass for this one. Escaping turns a_b into a\_b, which matches only itself.
  SqlStatement show("SHOW TABLES LIKE ?;");
  std::string pattern;
  for (const char ch : table)
    pattern += (ch == '_' || ch == '%' || ch == '\\') ? std::string("\\") + ch : std::string(1, ch);
  show.Text(pattern);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), show, rs) || rs.RowCount() != 0)
    return true;
  // The period's table takes its columns from the base barcode table, as the schema is looked up
  // by the base name.
  return Run(self, DovrelSchema::CreateTableStatement(
                       *DovrelSchema::FindTable(DovrelSchema::kBarcode), table));
}

bool InsertBarcode(DovrelContext& self, const std::string& table, const VYK90::ChlBarcodeS& b,
                   uint32_t testId, uint64_t bgnTime)
{
  // Block holds two fields of 32 bytes in a row: the barcode in bytes 0 to 31 and the pallet code
  // in bytes 32 to 63.
  const std::string barcode = FixedText(b.Block);
  const std::string pallet = FixedText(b.Block + kBarcodeText);
  SqlStatement sql(
      "insert into {}(mid_type, mid_nuid, unit_nuid, unit_id, chl_phyid, test_id, barcode, "
      "barcode_pallet, bgn_time, update_time) values(?, ?, ?, ?, ?, ?, ?, ?, ?, now()) "
      "ON DUPLICATE KEY UPDATE barcode=?, barcode_pallet=?, update_time=now();");
  using DovrelSchema::BindColumnText;
  // The column rules are looked up under the base table's name; the period's name goes only into
  // the SQL text.
  const char* base = DovrelSchema::kBarcode;
  sql.Name(table)
      .Value(uint32_t{b.DevType})
      .Value(b.MidNuid)
      .Value(b.UnitNuid)
      .Value(uint32_t{b.UnitID})
      .Value(uint32_t{b.PhyChlID})
      .Value(testId);
  BindColumnText(sql, base, "barcode", barcode);
  BindColumnText(sql, base, "barcode_pallet", pallet);
  sql.Value(bgnTime);
  // The update part has placeholders of its own, so both texts are bound a second time, after
  // bgnTime. On a duplicate key only the texts and update_time change.
  BindColumnText(sql, base, "barcode", barcode);
  BindColumnText(sql, base, "barcode_pallet", pallet);
  if (Run(self, sql))
    return true;
  CLogFile::GetInstance().WriteCodeEx(kCodeBarcodeInsert, kLogLineKey, sql.Template());
  return false;
}

// The data part of a live status row, bound in the order of its text.
void BindStatusData(SqlStatement& sql, const VYK90::ChlSubItem& e)
{
  // The order follows the SQL text and not the word positions: voltage (word 7) comes before
  // current (word 6). These words hold the bits of a float, so they are reinterpreted: 0x40600000
  // gives 3.5, where a numeric conversion would give 1080033280. Energy has no source here and is
  // stored as 0.
  sql.Value(e.words[kWordTestId])
      .Value(uint32_t{e.bytes8[kByteStepId]})
      .Value(uint32_t{e.bytes8[kByteStepType]})
      .Value(e.word2)
      .Value(e.words[kWordStepTime])
      .Value(double{std::bit_cast<float>(e.words[kWordVoltage])})
      .Value(double{std::bit_cast<float>(e.words[kWordCurrent])})
      .Value(double{std::bit_cast<float>(e.words[kWordCapacity])})
      .Value(0.0)
      .Value(e.words[kWordPrtCode])
      .Value(e.words[kWordWarning])
      .Value(e.word1);
}

SqlStatement StatusRow(const VYK90::ChlSubItem& e)
{
  static const std::string kData =
      "test_id=?, step_id=?, step_type=?, work_status=?, step_time=?, voltage=?, current=?, "
      "capacitance=?, energy=?, prtcode=?, warningcode=?, ureserved0=?";
  // kData appears in both the insert and the update part, so its 12 values are bound twice, after
  // the 7 that identify the channel. A column added to kData needs its value in BindStatusData at
  // the same place.
  SqlStatement sql(
      "insert into {} set mid_nuid=?, unit_nuid=?, unit_id=?, chl_phyid=?, "
      "mid_type=?, chl_type=?, chl_idrow=0, chl_idcol=0, chl_idauxchlindex=?, " +
      kData + ", update_time=now() ON DUPLICATE KEY UPDATE " + kData + ", update_time=now();");
  // unit_nuid is word0 with its bytes turned round: 0x01020304 gives 0x04030201. A copy is
  // reversed so that mid_nuid keeps the original value.
  uint32_t reversed = e.word0;
  ReverseBytes(reinterpret_cast<uint8_t*>(&reversed), sizeof reversed);
  sql.Name(DovrelSchema::kChlStatusMemory)
      .Value(e.word0)
      .Value(reversed)
      .Value(uint32_t{e.bytes8[kByteUnitId]})
      .Value(uint32_t{e.bytes8[kBytePhyChl]})
      .Value(uint32_t{e.bytes8[kByteMidType]})
      .Value(kMainChannel)
      .Value(uint32_t{e.bytes8[kByteAuxIndex]});
  BindStatusData(sql, e);
  BindStatusData(sql, e);
  return sql;
}

struct Origin {
  uint32_t midNuid = 0, unitNuid = 0, unitId = 0, phyChl = 0, testId = 0;
  uint64_t bgn = 0, end = 0;
};

Origin OriginOf(const VYK90::ChlTestRef& r)
{
  // Filled by position, so the order must match the declaration of Origin, as must the columns
  // read in FindOrigin.
  return {r.chl.MidNuid, r.chl.UnitNuid, r.chl.UnitID, r.chl.PhyChlID,
          r.test_id,     r.bgn_time,     r.end_time};
}

// Binds five values in the column order shared by the source and destination groups of the move
// table; FindOrigin and SaveChlMove both rely on it.
void BindRef(SqlStatement& sql, const VYK90::ChlTestRef& r)
{
  sql.Value(r.chl.MidNuid)
      .Value(r.chl.UnitNuid)
      .Value(uint32_t{r.chl.UnitID})
      .Value(uint32_t{r.chl.PhyChlID})
      .Value(r.test_id);
}

// The channel and test where the source's test was first started: the origin of an earlier
// move that had the source as its source or its destination, else the source itself. False when
// the look-up failed: the origin is not known then.
bool FindOrigin(DovrelContext& self, const VYK90::ChlTestRef& source, Origin& origin)
{
  // Each stored move carries its origin, so one look-up is enough however long the chain is. After
  // a move from A to B with origin A, a move from B to C finds that row by its destination and
  // takes A again.
  SqlStatement sql(
      "select mid_nuid, unit_nuid, unit_id, chl_phyid, test_id, bgn_time, end_time from {} "
      "where (src_mid_nuid=? and src_unit_nuid=? and src_unit_id=? and src_chl_phyid=? and "
      "src_test_id=?) or (desc_mid_nuid=? and desc_unit_nuid=? and desc_unit_id=? and "
      "desc_chl_phyid=? and desc_test_id=?) limit 1;");
  sql.Name(DovrelSchema::kChlMove);
  BindRef(sql, source);
  BindRef(sql, source);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs)) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, "%s: 执行 SQL 语句失败, SQL: %s",
                                     "CDovrel::SaveChlMove", sql.Template().c_str());
    return false;
  }
  // No earlier move names this test, so the source is where it started.
  if (!rs.FetchRow()) {
    origin = OriginOf(source);
    return true;
  }
  origin = {static_cast<uint32_t>(rs.GetUInt(0)),
            static_cast<uint32_t>(rs.GetUInt(1)),
            static_cast<uint32_t>(rs.GetUInt(2)),
            static_cast<uint32_t>(rs.GetUInt(3)),
            static_cast<uint32_t>(rs.GetUInt(4)),
            rs.GetUInt(5),
            rs.GetUInt(6)};
  return true;
}

}  // namespace

bool SetChlNgCounts(DovrelContext& self, const ChlId& chl, uint32_t& newCount)
{
  return Increment(self, chl, "chl_ngcounts", false, newCount);
}

bool SetChlUseCounts(DovrelContext& self, const ChlId& chl, uint32_t& newCount)
{
  return Increment(self, chl, "chl_usecounts", true, newCount);
}

bool ResetChlNgCounts(DovrelContext& self, const ChlId& chl)
{
  // Success here means that the statement ran; the number of rows it hit is not looked at.
  return Run(self, CounterUpdate(chl, "chl_ngcounts = 0"));
}

bool ResetChlUseCounts(DovrelContext& self, const ChlId& chl)
{
  return Run(self, CounterUpdate(chl, "chl_usecounts = 0"));
}

bool SetChlStatus(DovrelContext& self, const std::vector<VYK90::ChlInfoS>& channels)
{
  if (channels.empty())
    return true;
  std::vector<SqlStatement> list;
  for (const VYK90::ChlInfoS& c : channels) {
    SqlStatement sql(
        "update {} set chl_workstatus=?, update_time=now() where mid_nuid=? and "
        "unit_nuid=? and chl_phyid=? and chl_type=?;");
    // Unlike the counter updates, this finds the row by unit_nuid and does not use unit_id.
    sql.Name(DovrelSchema::kChl)
        .Value(c.chl_workstatus)
        .Value(c.MidNuid)
        .Value(c.UnitNuid)
        .Value(uint32_t{VYK90::GetPhyChlId(c)})
        .Value(kMainChannel);
    list.push_back(std::move(sql));
  }
  return CommitSQL(self.GetDBConnect(), list);
}

bool SaveChlStatusToDB(DovrelContext& self, const VYK90::ChlSubS& status)
{
  if (status.items.empty())
    return true;
  std::vector<SqlStatement> list;
  for (const VYK90::ChlSubItem& e : status.items)
    list.push_back(StatusRow(e));
  // The rows are collected first and handed over together, so no status is sent on its own while
  // the list is being built.
  return CommitSQL(self.GetDBConnect(), list);
}

bool ModifyBarcode(DovrelContext& self, const std::vector<VYK90::ChlBarcodeS>& barcodes,
                   const std::vector<VYK90::ChlTestRef>& tests,
                   const std::vector<uint64_t>& bgnTimes, uint32_t /*unused4*/)
{
  if (!CheckBarcodeLists(barcodes, tests, bgnTimes))
    return false;
  const DovrelSchema::CTableNames names(self.SplitTablePeriod());
  bool allStored = true;
  for (size_t i = 0; i < barcodes.size(); ++i) {
    // The suffix comes from each test's own start time, so the barcodes of one call can land in
    // different tables, and the table is checked again for every entry.
    const std::string table = DovrelSchema::kBarcode + names.FormatTimeSuffix(bgnTimes[i]);
    if (!SqlStatement::IsValidName(table) || !EnsureBarcodeTable(self, table))
      return false;
    // The insert stands left of && so that it still runs after an earlier failure; the other way
    // round, one failed barcode would stop all later ones. A bad name or a failed table creation
    // does end the loop, and rows stored by then remain.
    allStored = InsertBarcode(self, table, barcodes[i], tests[i].test_id, bgnTimes[i]) && allStored;
  }
  return allStored;
}

bool SaveChlMove(DovrelContext& self, const VYK90::ChlTestRef& source,
                 const VYK90::ChlTestRef& destination, uint32_t sourceDataSn, uint32_t remote)
{
  // A move whose origin could not be looked up is not stored: stored with the source as its
  // origin, it would cut the test's chain of moves for good.
  Origin o;
  if (!FindOrigin(self, source, o))
    return false;
  SqlStatement sql(
      "insert into {}(src_mid_nuid, src_unit_nuid, src_unit_id, src_chl_phyid, src_test_id, "
      "src_test_datasn, src_bgn_time, src_end_time, desc_mid_nuid, desc_unit_nuid, desc_unit_id, "
      "desc_chl_phyid, desc_test_id, desc_bgn_time, desc_end_time, mid_nuid, unit_nuid, unit_id, "
      "chl_phyid, test_id, bgn_time, end_time, remote_srv) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
  sql.Name(DovrelSchema::kChlMove);
  // The binds follow the column list: 8 values for the source, 7 for the destination, 7 for the
  // origin and 1 for remote, 23 in all.
  BindRef(sql, source);
  sql.Value(sourceDataSn).Value(source.bgn_time).Value(source.end_time);
  BindRef(sql, destination);
  sql.Value(destination.bgn_time).Value(destination.end_time);
  sql.Value(o.midNuid).Value(o.unitNuid).Value(o.unitId).Value(o.phyChl).Value(o.testId);
  // Cut to one byte before it is widened again, so 0x102 is stored as 2.
  sql.Value(o.bgn).Value(o.end).Value(uint32_t{static_cast<uint8_t>(remote)});
  if (Run(self, sql))
    return true;
  CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, "%s: 执行插入数据失败, SQL: %s",
                                   "CDovrel::SaveChlMove", sql.Template().c_str());
  return false;
}

bool SaveCustomDevName(DovrelContext& self, uint32_t devId, const char* customName,
                       const char* userName)
{
  // The gate comes first, so a refused call builds and runs no statement here.
  if (!self.PassGate(DovrelGates::kGateHostsCode4f, "CDovrel::SaveCustomDevName"))
    return false;
  // Constructing a std::string from a null pointer is undefined, so null is turned into empty text
  // first.
  const std::string custom = customName ? customName : "";
  const std::string user = userName ? userName : "";
  SqlStatement sql(
      "insert into {} set dev_id=?, custom_name=?, user_name=?, update_time=now() "
      "ON DUPLICATE KEY UPDATE custom_name=?, user_name=?, update_time=now();");
  const char* table = DovrelSchema::kCustomDev;
  sql.Name(table).Value(devId);
  // The first pass fills the insert part and the second the update part; dev_id is the key and is
  // bound only once.
  for (int pass = 0; pass < 2; ++pass) {
    DovrelSchema::BindColumnText(sql, table, "custom_name", custom);
    DovrelSchema::BindColumnText(sql, table, "user_name", user);
  }
  if (Run(self, sql))
    return true;
  CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, "%s: 执行 SQL 失败 SQL: %s",
                                   "CDovrel::SaveCustomDevName", sql.Template().c_str());
  return false;
}

}  // namespace DovrelStore
