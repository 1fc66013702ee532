// Test start rows: SaveTest (test table), SaveTestUpdate (backup-update table) and SaveTestMemory
// (memory table), and the installation of the layer's test-row writers.
#include "dblib/store/test_rows.h"

#include <optional>
#include <vector>

#include "dblib/core/table_schema.h"
#include "dblib/store/test_rows_detail.h"
#include "dblib/support/records.h"

namespace DovrelStore {

namespace {

// The return after the switch covers a value outside the three enumerators, so a log prefix is
// there whatever the caller passes.
const char* SaveOpName(ETestTable kind)
{
  switch (kind) {
    case ETestTable::kTest: return "CDovrel::SaveTest";
    case ETestTable::kBackUpdate: return "CDovrel::SaveTestUpdate";
    case ETestTable::kMemory: return "CDovrel::SaveTestMemory";
  }
  return "CDovrel::SaveTest";
}

// What the cached service information says about the channel at a start.
struct ChannelState {
  bool device = false;   // the identity's middle machine is known
  bool channel = false;  // and so is the channel
  // Stays 0 when the device or channel is not found. A channel that has run no test also gives 0,
  // and then no row is closed and no test id order is checked.
  uint32_t previousTest = 0;
  std::optional<SqlStatement> closePrevious;  // closes the previous test's row
};

// Only builds the statement. UpdateChannel calls it inside the cache callback, and SaveTestRow
// runs it later, once the new row has been tried.
SqlStatement CloseStatement(const std::string& table, const VYK90::TestInfo& previous,
                            uint8_t phyChlId)
{
  SqlStatement sql(
      "update {} set test_datasn=?, end_time=? where chl_phyid=? and data_type=0 "
      "and test_id=?;");
  sql.Name(table)
      .Value(previous.test_datasn)
      .Value(previous.end_time)
      .Value(uint32_t{phyChlId})
      .Value(previous.test_id);
  return sql;
}

// Steps on the cache: the channel's previous test is closed (its own change mark cleared by the
// test table only) and, for the test table, the channel takes the new test. A repair and the
// memory table only look the channel up.
ChannelState UpdateChannel(DovrelContext& self, const VYK90::ChlTestIdS& chl,
                           const VYK90::TestInfo& test, const SaveRequest& request)
{
  ChannelState state;
  const bool takesTest = request.kind == ETestTable::kTest && !request.repair;
  // The order of the calls for one start matters. SaveTestUpdate before SaveTest still finds the
  // previous test in the cache and can close its backup-update row. After a SaveTest that cleared
  // the mark, it finds the new test and closes nothing.
  const bool closes = request.kind != ETestTable::kMemory && !request.repair;
  // The callback does no database work, because statements must not run while the cache is locked.
  // An early return leaves the later flags false, which tells SaveTestRow how far the lookup came.
  self.ChangeSrvcInfo([&](VYK90::SrvcInfo& info) {
    VYK90::SrvcDev* dev = info.FindDev(chl.MidNuid);
    if (!dev)
      return;
    state.device = true;
    VYK90::ChlInfoS* c = dev->mid.FindChl(chl.UnitNuid, chl.PhyChlID);
    if (!c)
      return;
    state.channel = true;
    // Must be read before the new test's id overwrites it below.
    state.previousTest = c->test_info.test_id;
    // With test 7 cached at serial 150 and the mark set, a SaveTest of test 9 prepares an update
    // that sets test_datasn=150 on row 7, clears the mark and leaves the cache at test 9 with
    // serial 0.
    if (closes && state.previousTest != 0 && c->store_mark) {
      // The backup-update table leaves the mark set, so that a SaveTest coming after it still
      // closes the same test in the test table.
      if (request.kind == ETestTable::kTest)
        c->store_mark = 0;
      // Has to come before the block that takes the new test, which overwrites the id, serial
      // number and end time bound here.
      state.closePrevious =
          CloseStatement(TestTableName(chl, request.kind), c->test_info, chl.PhyChlID);
    }
    if (takesTest) {
      c->test_info.test_id = test.test_id;
      // The cached serial starts at 0 whatever the record carries, while the inserted row takes
      // the record's own test_datasn.
      c->test_info.test_datasn = 0;
      c->test_info.bgn_time = test.bgn_time;
      c->test_info.end_time = test.end_time;
      c->test_info.last_byte = 1;
    }
  });
  return state;
}

// With the replace flag: the earlier row of this test id and the channel's provisional rows go.
bool ReplaceRows(DovrelContext& self, const char* op, const std::string& table,
                 const VYK90::ChlTestIdS& chl, uint32_t testId)
{
  // The three statements share their first placeholders: table, unit, channel. The test id is
  // bound last and only where the text has a third question mark, so a changed condition must keep
  // this order.
  auto bind = [&](SqlStatement sql, bool withTest) {
    sql.Name(table).Value(chl.UnitNuid).Value(uint32_t{chl.PhyChlID});
    if (withTest)
      sql.Value(testId);
    return sql;
  };
  auto fail = [&](const SqlStatement& sql) {
    Line("%s: 执行 SQL 失败 SQL: %s", op, sql.Template().c_str());
    return false;
  };
  const SqlStatement select = bind(SqlStatement("select unit_nuid, chl_phyid, test_id from {} "
                                                "where unit_nuid=? and chl_phyid=? and test_id=?"),
                                   true);
  CRecordSet rs;
  if (!Query(self, select, rs))
    return fail(select);
  // The delete by test id runs only when the select found a row. The delete of provisional rows
  // below runs in either case.
  if (rs.RowCount() > 0) {
    const SqlStatement del =
        bind(SqlStatement("delete from {} where unit_nuid=? and chl_phyid=? and test_id=?"), true);
    if (!Exec(self, del))
      return fail(del);
  }
  // Takes the channel's provisional rows whatever their test id. With row 5 provisional and row 7
  // real, replacing 7 removes both, and the insert that follows creates a fresh row 7 with
  // reset_step=0 instead of going through its duplicate-key clause.
  const SqlStatement provisional =
      bind(SqlStatement("delete from {} where unit_nuid=? and chl_phyid=? and syntestidstatus=1"),
           false);
  return Exec(self, provisional) || fail(provisional);
}

// Both insert texts name these five columns first and in this order: mid_type, mid_nuid, unit_id,
// unit_nuid, chl_phyid. Placeholders are matched by position, so a change here must be made in
// both texts.
void BindIdentity(SqlStatement& sql, const VYK90::ChlTestIdS& chl)
{
  sql.Value(uint32_t{chl.DevType})
      .Value(chl.MidNuid)
      .Value(uint32_t{chl.UnitID})
      .Value(chl.UnitNuid)
      .Value(uint32_t{chl.PhyChlID});
}

SqlStatement InsertStartRow(const std::string& table, const VYK90::ChlTestIdS& chl,
                            const VYK90::TestInfo& test, const TestTexts& texts,
                            const std::string& steps, const std::string& range,
                            const SaveRequest& request)
{
  // The two texts differ only in the constants bgn_update_flag=1 and end_update_flag=0. Their
  // placeholders match in number and order, which lets one binding sequence serve both. When the
  // row exists already, only the texts, stepname, uploadserver and the step blob are renewed and
  // reset_step becomes 1; times, serial number, unit range and syntestidstatus keep their stored
  // values.
  SqlStatement sql(
      request.kind == ETestTable::kTest
          ? "insert into {} set mid_type=?, mid_nuid=?, unit_id=?, unit_nuid=?, chl_phyid=?, "
            "test_id=?, startfirstStepID=?, creator=?, batch=?, battery_model=?, description=?, "
            "filename=?, stepname=?, bgn_time=?, end_time=?, test_datasn=?, mid_dev_id=?, "
            "chl_idrow=?, chl_idcol=?, reset_step=0, step_excutedata=?, reserved1_data=?, "
            "update_time=now(), syntestidstatus=?, uploadserver=? ON DUPLICATE KEY UPDATE "
            "reset_step=1, creator=?, batch=?, battery_model=?, description=?, filename=?, "
            "stepname=?, uploadserver=?, step_excutedata=?;"
          : "insert into {} set mid_type=?, mid_nuid=?, unit_id=?, unit_nuid=?, chl_phyid=?, "
            "test_id=?, startfirstStepID=?, creator=?, batch=?, battery_model=?, description=?, "
            "filename=?, stepname=?, bgn_time=?, end_time=?, test_datasn=?, mid_dev_id=?, "
            "chl_idrow=?, chl_idcol=?, reset_step=0, step_excutedata=?, bgn_update_flag=1, "
            "end_update_flag=0, reserved1_data=?, update_time=now(), syntestidstatus=?, "
            "uploadserver=? ON DUPLICATE KEY UPDATE reset_step=1, creator=?, batch=?, "
            "battery_model=?, description=?, filename=?, stepname=?, uploadserver=?, "
            "step_excutedata=?;");
  sql.Name(table);
  BindIdentity(sql, chl);
  sql.Value(test.test_id).Value(test.startfirstStepID);
  texts.Bind(sql);
  BindTestSpan(sql, test);
  sql.Blob(steps.data(), steps.size())
      .Blob(range.data(), range.size())
      .Value(uint32_t{request.provisional ? 1u : 0u})
      .Value(uint32_t{test.uploadserver});
  // From here on the values belong to the ON DUPLICATE KEY UPDATE clause. It wants uploadserver
  // before the step blob, the reverse of the insert part.
  texts.Bind(sql);
  sql.Value(uint32_t{test.uploadserver}).Blob(steps.data(), steps.size());
  return sql;
}

// There is no ON DUPLICATE KEY clause here, so a second insert of the same key fails and
// SaveTestMemory returns false, where the other two tables would update the row.
SqlStatement InsertMemoryRow(const std::string& table, const VYK90::ChlTestIdS& chl,
                             const VYK90::TestInfo& test, bool provisional)
{
  SqlStatement sql(
      "insert into {}(mid_type, mid_nuid, unit_id, unit_nuid, chl_phyid, test_id, "
      "bgn_time, end_time, test_datasn, mid_dev_id, chl_idrow, chl_idcol, "
      "data_type, update_time, syntestidstatus) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?, ?, ?, 0, now(), ?);");
  sql.Name(table);
  BindIdentity(sql, chl);
  sql.Value(test.test_id)
      .Value(test.bgn_time)
      .Value(test.end_time)
      .Value(test.test_datasn)
      .Value(test.mid_dev_id)
      .Value(uint32_t{test.chl_idrow})
      .Value(uint32_t{test.chl_idcol})
      .Value(uint32_t{provisional ? 1u : 0u});
  return sql;
}

// The insert of the row itself; false when its blobs could not be formed or it failed.
bool InsertRow(DovrelContext& self, const char* op, const std::string& table,
               const VYK90::ChlTestIdS& chl, const VYK90::TestInfo& test,
               const SaveRequest& request)
{
  const std::string chlText = chl.ToStr();
  // Returns before the step block and unit range are looked at, since SaveTestMemory passes null
  // for both.
  if (request.kind == ETestTable::kMemory) {
    const SqlStatement sql = InsertMemoryRow(table, chl, test, request.provisional);
    if (Exec(self, sql))
      return true;
    Line("%s: 执行插入数据失败, SQL: %s", op, sql.Template().c_str());
    return false;
  }
  std::string steps;
  if (!request.steps || !StoredBlock(*request.steps, kMaxStepStored, steps)) {
    Line("%s: 通道: %s, 打包stepInfoExCodeS执行代码失败", op, chlText.c_str());
    return false;
  }
  // Packed into a buffer of the column's full size, then cut to the length Pack returns, so the
  // unused zero bytes are not stored.
  std::string range(kMaxRangeStored, '\0');
  std::string message;
  const uint32_t rangeLength =
      request.range
          ? request.range->Pack(reinterpret_cast<uint8_t*>(range.data()), kMaxRangeStored, message)
          : 0;
  // Zero stands for a request without a range as well as for a range that could not be packed.
  if (rangeLength == 0) {
    Line("%s: 通道: %s, 打包unitRng失败", op, chlText.c_str());
    return false;
  }
  range.resize(rangeLength);
  // The schema checks go by the base name of the table, not by the channel's own table name that
  // the statement uses.
  const char* base = TestTableBase(request.kind);
  // A value too large for its column is refused before the statement is built, not cut down: a
  // first step id of 70000 gives false and no row.
  if (!DovrelSchema::CheckColumnValueU(op, base, "startfirstStepID", test.startfirstStepID))
    return false;
  const SqlStatement sql =
      InsertStartRow(table, chl, test, TestTexts(base, test), steps, range, request);
  Line(request.kind == ETestTable::kTest ? "%s: 监控SQL更新流程,操作TestInfo表: SQL: %s"
                                         : "%s: 监控SQL更新流程,操作TestInfoUpdate表: SQL: %s",
       op, sql.Template().c_str());
  if (Exec(self, sql))
    return true;
  Line("%s: 执行插入数据失败, SQL: %s", op, sql.Template().c_str());
  return false;
}

}  // namespace

// Checks come first, then the cache, then the database. The cache is not put back when a statement
// fails, so after false from a SaveTest the channel may already stand at the new test.
bool SaveTestRow(DovrelContext& self, const VYK90::ChlTestIdS& chl, const VYK90::TestInfo& test,
                 const SaveRequest& request)
{
  const char* op = SaveOpName(request.kind);
  if (!CheckMainChl(chl, &test))
    return false;
  // The memory table skips this check and so accepts, for example, a test without a unit NUID.
  if (request.kind != ETestTable::kMemory && !CheckComplete(op, chl, test))
    return false;
  // Looks the device up by the test's mid_nuid, while UpdateChannel uses the identity's MidNuid.
  // An unknown device is only logged here; the state returned by UpdateChannel decides whether to
  // stop.
  if (!RaiseMidMaxTestId(self, test.mid_nuid, test.test_id))
    Line("%s: 逻辑错误, 不存在设备: 0x%08X", op, test.mid_nuid);
  ChannelState state = UpdateChannel(self, chl, test, request);
  if (!state.device)
    return false;
  if (!state.channel) {
    CLogFile::GetInstance().WriteCode(kCodeChlNotFound);
    return false;
  }
  // Logged only, the start goes on. Test 7 after test 9 gets the line, and so does test 7 after
  // test 7. A repair is left out because it writes an earlier test by intent.
  if (request.kind == ETestTable::kTest && !request.repair && state.previousTest != 0 &&
      test.test_id <= state.previousTest) {
    Line("%s: 新启动测试 ID: %u, 上一次测试 ID: %u", op, test.test_id, state.previousTest);
    LogTestText(test);
  }
  const std::string table = TestTableName(chl, request.kind);
  if (request.replace && !ReplaceRows(self, op, table, chl, test.test_id))
    return false;
  // The result is kept, not returned at once, because the previous test's row still has to be
  // closed.
  const bool inserted = InsertRow(self, op, table, chl, test, request);
  if (!state.closePrevious)
    return inserted;
  Line(request.kind == ETestTable::kTest ? "%s: 监控SQL更新流程,操作TestInfo表: vcstrSQL: %s"
                                         : "%s: 监控SQL更新流程,操作TestInfoUpdate表: vcstrSQL: %s",
       op, state.closePrevious->Template().c_str());
  // The previous test's row is closed even when the new row failed.
  const bool closed = CommitSQL(self.GetDBConnect(), {*state.closePrevious});
  return inserted && closed;
}

bool SaveTest(DovrelContext& self, const ChlId& chl, const VYK90::ChlMapInfoS& range,
              const VYK90::TestInfo& test, const void*, const VYK90::ByteBlock& steps,
              bool provisional, bool replace)
{
  // The request is filled by position and ends in three bools (provisional, replace, repair), so
  // reordering the fields of SaveRequest would still compile and swap their meaning. It points to
  // the caller's range and steps, which need to live only for this call.
  return SaveTestRow(self, chl, test,
                     {ETestTable::kTest, &range, &steps, provisional, replace, false});
}

bool SaveTestUpdate(DovrelContext& self, const ChlId& chl, const VYK90::ChlMapInfoS& range,
                    const VYK90::TestInfo& test, const void*, const VYK90::ByteBlock& steps,
                    bool provisional, bool replace)
{
  return SaveTestRow(self, chl, test,
                     {ETestTable::kBackUpdate, &range, &steps, provisional, replace, false});
}

bool SaveTestMemory(DovrelContext& self, const ChlId& chl, const void*, const VYK90::TestInfo& test,
                    const void*, bool provisional, bool replace)
{
  return SaveTestRow(self, chl, test,
                     {ETestTable::kMemory, nullptr, nullptr, provisional, replace, false});
}

}  // namespace DovrelStore
