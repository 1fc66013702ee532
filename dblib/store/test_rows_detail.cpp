/*
 * Picks a channel's test table, checks a test's identity and completeness, turns its texts, times
 * and step block into bound values, and runs statements on the service object's main connection.
 * SaveTestRow shows the usual path: the checks, then RaiseMidMaxTestId on the cache, then
 * StoredBlock, TestTexts and Exec for the insert. Nothing here keeps state between calls. What is
 * shared is the connection, whose lock UpdateOwnRow holds across several statements, and the
 * cached service information, which RaiseMidMaxTestId changes.
 */
#include "dblib/store/test_rows_detail.h"

#include "common/conversions.h"
#include "dblib/core/table_schema.h"
#include "dblib/query/dovrel_readers.h"
#include "dblib/support/record_texts.h"
#include "dblib/support/records.h"
#include "logging/log_file.h"

namespace DovrelStore {

const char* TestTableBase(ETestTable kind)
{
  switch (kind) {
    case ETestTable::kTest: return DovrelSchema::kTestInfo;
    case ETestTable::kBackUpdate: return DovrelSchema::kTestInfoBackUpdate;
    case ETestTable::kMemory: return DovrelSchema::kTestInfoMemory;
  }
  return DovrelSchema::kTestInfo;
}

std::string TestTableName(const VYK90::ChlTestIdS& chl, ETestTable kind)
{
  return DovrelQuery::ChlTable(chl, TestTableBase(kind));
}

void LogTestText(const VYK90::TestInfo& test)
{
  std::string text;
  VYK90::TestInfoToStr(test, text);
  CLogFile::GetInstance().WriteBuf(kLogError, kLogLineKey, text.c_str(),
                                   static_cast<int>(text.size()));
}

bool CheckMainChl(const VYK90::ChlTestIdS& chl, const VYK90::TestInfo* test)
{
  if (DovrelQuery::PassChlCheck(chl, DovrelQuery::EChlCheck::kMain))
    return true;
  CLogFile::GetInstance().WriteCodeEx(kCodeNotMainChl, kLogLineKey, chl.ToStr());
  if (test)
    LogTestText(*test);
  return false;
}

bool CheckComplete(const char* op, const VYK90::ChlTestIdS& chl, const VYK90::TestInfo& test)
{
  if (VYK90::IsComplete(test))
    return true;
  CLogFile::GetInstance().WriteCodeEx(kCodeBadTestInfo, kLogLineKey,
                                      std::string(op) + ": 通道: " + chl.ToStr() + ", 错误: ");
  LogTestText(test);
  return false;
}

// The field size goes along because a text that fills its field has no terminator: 32 letters in a
// 32-byte creator are kept whole. The table name is held as a pointer, so it must outlive this
// object.
TestTexts::TestTexts(const char* tableBase, const VYK90::TestInfo& t)
    : base(tableBase),
      creator(FixedFieldToStr(t.creator, sizeof t.creator)),
      batch(FixedFieldToStr(t.batch, sizeof t.batch)),
      batteryModel(FixedFieldToStr(t.battery_model, sizeof t.battery_model)),
      description(FixedFieldToStr(t.description, sizeof t.description)),
      filename(FixedFieldToStr(t.filename, sizeof t.filename)),
      stepname(FixedFieldToStr(t.stepname, sizeof t.stepname))
{
}

void TestTexts::Bind(SqlStatement& sql) const
{
  Bind(sql, "creator", creator);
  Bind(sql, "batch", batch);
  Bind(sql, "battery_model", batteryModel);
  Bind(sql, "description", description);
  Bind(sql, "filename", filename);
  Bind(sql, "stepname", stepname);
}

void TestTexts::Bind(SqlStatement& sql, const char* column, const std::string& text) const
{
  DovrelSchema::BindColumnText(sql, base, column, text);
}

bool TestTexts::Fit(const char* op) const
{
  const std::pair<const char*, const std::string*> all[] = {
      {"creator", &creator},         {"batch", &batch},       {"battery_model", &batteryModel},
      {"description", &description}, {"filename", &filename}, {"stepname", &stepname}};
  bool fit = true;
  // The check stands before "&& fit" so that it runs for each column even after one has failed.
  // The other way round, the first misfit would hide the later ones from the log.
  for (const auto& [column, text] : all)
    fit = DovrelSchema::TextFitsColumn(op, base, column, *text) && fit;
  return fit;
}

void BindTestSpan(SqlStatement& sql, const VYK90::TestInfo& test)
{
  sql.Value(test.bgn_time)
      .Value(test.end_time)
      .Value(test.test_datasn)
      .Value(test.mid_dev_id)
      .Value(uint32_t{test.chl_idrow})
      .Value(uint32_t{test.chl_idcol});
}

bool StoredBlock(const VYK90::ByteBlock& block, uint32_t room, std::string& out)
{
  // With a buffer, the length may reach its capacity but not pass it. Without one, only length 0
  // is accepted, which gives a stored form of just the length word.
  if (block.buffer ? block.length > block.capacity : block.length != 0)
    return false;
  // Added in 64 bits, since a length of 0xFFFFFFFF plus 4 would wrap to 3 in 32 bits and pass the
  // room check. With a room of 327,680, a block of 327,676 bytes just fits and one byte more is
  // refused.
  const uint64_t size = uint64_t{4} + block.length;
  if (size > room)
    return false;
  out.assign(size, '\0');
  return block.Write(reinterpret_cast<uint8_t*>(out.data())) == size;
}

bool Exec(DovrelContext& self, const SqlStatement& sql)
{
  return ExeSQLNoRs(self.GetDBConnect(), sql);
}

bool Query(DovrelContext& self, const SqlStatement& sql, CRecordSet& rs)
{
  return ExeSQL(self.GetDBConnect(), sql, rs);
}

bool Exec(DovrelContext& self, const SqlStatement& sql, bool& duplicate)
{
  DBFailure failure;
  const bool ran = ExeSQLNoRs(self.GetDBConnect(), sql, failure);
  // Set on both outcomes, so a caller's old value does not survive. The code counts only when the
  // statement failed.
  duplicate = !ran && failure.code == kErDupEntry;
  return ran;
}

bool UpdateOwnRow(DovrelContext& self, const char* op, const SqlStatement& update,
                  const std::string& table, const VYK90::ChlTestIdS& chl, uint32_t testId)
{
  CMainConnect* conn = self.GetDBConnect();
  if (!conn)
    return Exec(self, update);  // logs the missing connection
  // Held from the update to the lookup, because the affected-row count belongs to the connection's
  // last statement. Another thread's statement in between would replace it.
  CAutoLock<TARVOX::CCriticalSection> hold(conn->GetLock());
  if (!Exec(self, update))
    return false;
  if (conn->AffectedRows() != 0)
    return true;
  // Zero affected rows can mean two things, and this lookup tells them apart. Storing the same
  // result twice for test 8 changes nothing the second time, yet the row is found and the answer
  // is true; for a test 99 that is not in the table it is false.
  SqlStatement look("select 1 from {} where chl_phyid=? and data_type=0 and test_id=? limit 1;");
  look.Name(table).Value(uint32_t{chl.PhyChlID}).Value(testId);
  CRecordSet rs;
  if (!Query(self, look, rs))
    return false;
  if (rs.FetchRow())
    return true;
  Line("%s: 测试不存在, 未更新: %s, 通道: %s, 测试ID: %u", op, table.c_str(), chl.ToStr().c_str(),
       testId);
  return false;
}

bool RaiseMidMaxTestId(DovrelContext& self, uint32_t midNuid, uint32_t testId)
{
  bool found = false;
  self.ChangeSrvcInfo([&](VYK90::SrvcInfo& info) {
    VYK90::SrvcDev* dev = info.FindDev(midNuid);
    if (!dev)
      return;
    found = true;
    // An equal or lower id leaves both the value and the change mark alone: with 1000 cached, test
    // 9 changes nothing. The result is still true, as it only says that the device was found.
    if (dev->mid.mid_max_test_id < testId) {
      dev->mid.mid_max_test_id = testId;
      dev->changed = 1;
    }
  });
  return found;
}

}  // namespace DovrelStore
