// Test fixture of the readers: the library's test schema (table_test_fixture.h), a context
// whose main connection is open on it (the readers take it as their argument), and a seed of
// one channel's tests:
//   channel   device type 0x81, middle machine 0x01020304 (device id 9), unit 0x0a0b0c0d id 1,
//             physical channel 3
//   test 5    an older finished test (no data rows)
//   test 7    finished-test row (serial 150), data rows in splits 0 (serial 100) and 3 (200);
//             detail data of 40-byte records (36-byte head + 4 bytes) in blobs of 10 records:
//             serials 1-100 in the blob table of split 0, 101-200 in that of split 3; each
//             record's word at byte 12 is serial x 10
//   running   test 7's running-test row (serial 210) and a data row in split 3 (serial 5000)
//   devices   the channel row, the middle machine, both units with ranges, two chl_map rows of
//             the test's period (auxiliary index 0, which the main channel has, and 1), a barcode
//             row of the period
// Used by unit tests and by the refresh tests that build on these readers.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "dblib/core/dovrel_context.h"
#include "dblib/core/table_schema.h"
#include "dblib/core/table_test_fixture.h"
#include "dblib/query/dovrel_readers.h"
#include "dblib/query/table_names.h"
#include "dblib/support/records.h"
#include "tests/support/step_section_writer.h"

namespace dbtest {

// Turns `table` into a view of its rows (moved to "kept" and the name after its first six
// characters) whose rows end the session that reads them once `after` of its rows have been read
// (counted over every read of the view), whatever else the reader asks of them (the view's limit
// keeps the reader's conditions out of it): a session lost in the middle of a reader, on its
// statement and on the statement's retry alike. False when the server refused.
inline bool EndReadersOf(CMainConnect& conn, const std::string& table, uint32_t after = 0)
{
  const std::string kept = "kept" + table.substr(6);
  return conn.ExeNoRs(SqlStatement("create table if not exists end_reader_calls (calls int)"),
                      false) &&
         conn.ExeNoRs(SqlStatement("delete from end_reader_calls"), false) &&
         conn.ExeNoRs(SqlStatement("insert into end_reader_calls values (0)"), false) &&
         conn.ExeNoRs(SqlStatement("create function if not exists end_reader(after int) returns "
                                   "int not deterministic modifies sql data begin update "
                                   "end_reader_calls set calls=calls+1; if (select calls from "
                                   "end_reader_calls) > after then kill connection "
                                   "connection_id(); end if; return 1; end"),
                      false) &&
         conn.ExeNoRs(SqlStatement("rename table {} to {}").Name(table).Name(kept), false) &&
         conn.ExeNoRs(SqlStatement("create view {} as select * from {} where end_reader(?)=1 "
                                   "limit 1000000")
                          .Name(table)
                          .Name(kept)
                          .Value(after),
                      false);
}

// A service object in client mode on the test schema's connection.
class ClientDovrel : public DovrelContext {
public:
  using DovrelContext::SetMode;
  bool Open(const ServerSettings& server, const std::string& schema)
  {
    SetMode(kModeClient);
    m_pDBConnect = new CMainConnect;
    return m_pDBConnect->Open(server.host, server.user, server.password, schema, server.port);
  }
};

class ReaderTest : public TableTest {
protected:
  static constexpr uint32_t kTestId = 7;
  static constexpr uint32_t kOldTestId = 5;
  static constexpr uint32_t kRecordLen = 40;
  static constexpr uint32_t kBlobRecords = 10;
  static constexpr uint64_t kBgnTime = 1700000000000000ull;  // 2023-11-14
  static constexpr uint64_t kEndTime0 = kBgnTime + 1000000;
  static constexpr uint64_t kEndSplit0 = kBgnTime + 2000000;
  static constexpr uint64_t kEndSplit3 = kBgnTime + 3000000;
  static constexpr uint64_t kEndRunning = kBgnTime + 4000000;
  static constexpr uint64_t kEndRunningData = kBgnTime + 5000000;
  static constexpr uint32_t kMidNuid = 0x01020304;
  static constexpr uint32_t kUnitNuid = 0x0a0b0c0d;
  static constexpr uint32_t kAuxUnitNuid = 0x0a0b0c0e;
  static constexpr uint32_t kMidDevId = 12;

  void SetUp() override
  {
    TableTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    ASSERT_TRUE(dovrel.Open(server, schema));
    VYK90::SetChl(chl, 0x81, 9, kMidNuid, kUnitNuid, 1, 3, 0, 0, 0);
  }

  std::string TableOf(const char* base) { return DovrelQuery::ChlTable(chl, base); }
  std::string PeriodTable(const char* base)
  {
    return base + DovrelSchema::CTableNames(dovrel.SplitTablePeriod()).FormatTimeSuffix(kBgnTime);
  }
  void Create(const char* base, const std::string& name)
  {
    ASSERT_TRUE(Run(DovrelSchema::CreateTableStatement(*DovrelSchema::FindTable(base), name)))
        << name << ": " << conn.LastError();
  }

  // One stored record: head with kind 'U', the test id, the serial and serial x 10 at byte 12,
  // then 4 bytes holding the serial.
  static std::string Record(uint32_t testId, uint32_t sn)
  {
    std::string r(kRecordLen, '\0');
    VYK90::DfFixed9022 head{};
    head.Kind = 85;
    head.TestID = testId;
    head.DataSN = sn;
    head.Words[0] = sn * 10;
    std::memcpy(r.data(), &head, sizeof head);
    std::memcpy(r.data() + sizeof head, &sn, sizeof sn);
    return r;
  }
  void InsertBlobs(const std::string& table, uint32_t testId, uint32_t firstSn, uint32_t lastSn,
                   uint32_t perBlob = kBlobRecords)
  {
    for (uint32_t sn = firstSn; sn <= lastSn; sn += perBlob) {
      const uint32_t last = std::min(lastSn, sn + perBlob - 1);
      std::string data;
      for (uint32_t s = sn; s <= last; ++s)
        data += Record(testId, s);
      SqlStatement sql(
          "insert into {} (chltest_uid, test_datasn_min, test_datasn_max, test_len, "
          "test_record_count, test_data) values (?, ?, ?, ?, ?, ?)");
      sql.Name(table)
          .Value(testId)
          .Value(sn)
          .Value(last)
          .Value(kRecordLen)
          .Value(last - sn + 1)
          .Blob(data.data(), data.size());
      ASSERT_TRUE(Run(sql)) << conn.LastError();
    }
  }

  // A stored step block: a 32-bit length and a step section whose list holds one step and the
  // given data variables.
  static std::string StepBlob(const std::vector<uint32_t>& varIds = {})
  {
    testsupport::StepSectionContent content;
    content.headVersion = 10;
    content.stepInfo.words4 = {0x11111111u, 0x22222222u};
    VYK90::StepS step;
    step.stepNo = 1;
    step.stepType = 1;
    content.stepInfo.steps.push_back(step);
    for (uint32_t id : varIds)
      content.stepInfo.varIds.push_back({id, {}});
    content.words3 = {7};
    content.item16Count = 1;
    const std::vector<uint8_t> section = testsupport::WriteStepSection(content);
    const auto n = static_cast<uint32_t>(section.size());
    std::string blob(4, '\0');
    std::memcpy(blob.data(), &n, 4);
    blob.append(reinterpret_cast<const char*>(section.data()), n);
    return blob;
  }

  void InsertTestRow(uint32_t testId, uint32_t sn, uint64_t endTime, const std::string& creator,
                     bool withSteps)
  {
    SqlStatement sql(
        "insert into {} (chl_phyid, test_id, split_count, data_type, "
        "startfirstStepID, creator, batch, battery_model, description, filename, "
        "stepname, bgn_time, end_time, test_datasn, mid_dev_id, chl_idrow, "
        "chl_idcol, mid_type, uploadserver, test_result, ng_code, step_excutedata) "
        "values (3, ?, 0, 0, 1, ?, 'B-1', 'M-18650', 'desc', 'plan.stp', "
        "'step-plan', ?, ?, ?, 9, 2, 4, 129, 1, 3, 77, ?)");
    sql.Name(TableOf(DovrelSchema::kTestInfo))
        .Value(testId)
        .Text(creator)
        .Value(kBgnTime)
        .Value(endTime)
        .Value(sn);
    if (withSteps) {
      const std::string steps = StepBlob();
      sql.Blob(steps.data(), steps.size());
    } else {
      sql.Null();
    }
    ASSERT_TRUE(Run(sql)) << conn.LastError();
  }
  void InsertDataRow(const std::string& table, uint32_t testId, uint32_t split, uint32_t sn,
                     uint64_t endTime, uint32_t dataType = 1)
  {
    SqlStatement sql(
        "insert into {} (chl_phyid, test_id, split_count, data_type, test_datasn, "
        "end_time, bgn_time) values (3, ?, ?, ?, ?, ?, ?)");
    sql.Name(table).Value(testId).Value(split).Value(dataType).Value(sn).Value(endTime).Value(
        kBgnTime);
    ASSERT_TRUE(Run(sql)) << conn.LastError();
  }

  // The whole seed (see the head of this file).
  void Seed(const std::string& creator = "tester")
  {
    const std::string testTable = TableOf(DovrelSchema::kTestInfo);
    const std::string memTable = TableOf(DovrelSchema::kTestInfoMemory);
    const std::string blob0 = DovrelQuery::BlobTable(chl, 0);
    const std::string blob3 = DovrelQuery::BlobTable(chl, 3);
    Create(DovrelSchema::kTestInfo, testTable);
    Create(DovrelSchema::kTestInfoMemory, memTable);
    Create(DovrelSchema::kDataDFBlob, blob0);
    Create(DovrelSchema::kDataDFBlob, blob3);
    for (const char* base : {DovrelSchema::kChl, DovrelSchema::kMid, DovrelSchema::kUnit})
      Create(base, base);
    Create(DovrelSchema::kChlMap, PeriodTable(DovrelSchema::kChlMap));
    Create(DovrelSchema::kBarcode, PeriodTable(DovrelSchema::kBarcode));

    InsertTestRow(kOldTestId, 90, kEndTime0 - 500, "old", true);
    InsertTestRow(kTestId, 150, kEndTime0, creator, true);
    InsertDataRow(testTable, kTestId, 0, 100, kEndSplit0);
    InsertDataRow(testTable, kTestId, 3, 200, kEndSplit3);
    InsertDataRow(memTable, kTestId, 0, 210, kEndRunning, 0);
    InsertDataRow(memTable, kTestId, 3, 5000, kEndRunningData);
    InsertBlobs(blob0, kTestId, 1, 100);
    InsertBlobs(blob3, kTestId, 101, 200);

    ASSERT_TRUE(Run(
        SqlStatement(
            "insert into vyk902_chl (mid_nuid, unit_nuid, unit_id, chl_phyid, mid_type, chl_type, "
            "chl_idrow, chl_idcol, chl_idauxchlindex, chl_workstatus, test_id_dftrans, "
            "test_datasn_dftrans) values (?, ?, 1, 3, 129, 1, 2, 4, 0, 1, 7, 150)")
            .Value(kMidNuid)
            .Value(kUnitNuid)))
        << conn.LastError();
    ASSERT_TRUE(Run(SqlStatement("insert into vyk902_mid (mid_nuid, mid_dev_id) values (?, ?)")
                        .Value(kMidNuid)
                        .Value(kMidDevId)))
        << conn.LastError();
    for (uint32_t unit : {kUnitNuid, kAuxUnitNuid})
      ASSERT_TRUE(Run(SqlStatement("insert into vyk902_unit (unit_nuid, unit_range_mask, "
                                   "unit_range_volt0, unit_range_ccurr0, unit_range_temp) "
                                   "values (?, 4097, 5, 10, 100)")
                          .Value(unit)))
          << conn.LastError();
    for (uint32_t aux : {0u, 1u})
      ASSERT_TRUE(Run(SqlStatement("insert into {} (unit_nuid, unit_id, chl_phyid, test_id, "
                                   "aux_mid_nuid, aux_unit_nuid, aux_unit_id, aux_chl_phyid, "
                                   "aux_chl_type, chl_idauxchlindex) values (?, 1, 3, 7, ?, ?, "
                                   "2, ?, 2, ?)")
                          .Name(PeriodTable(DovrelSchema::kChlMap))
                          .Value(kUnitNuid)
                          .Value(kMidNuid)
                          .Value(kAuxUnitNuid)
                          .Value(aux + 1)
                          .Value(aux)))
          << conn.LastError();
    ASSERT_TRUE(Run(SqlStatement("insert into {} (mid_nuid, unit_nuid, unit_id, chl_phyid, "
                                 "test_id, barcode, barcode_pallet) values (?, ?, 1, 3, 7, "
                                 "'BC-0001', 'PL-77')")
                        .Name(PeriodTable(DovrelSchema::kBarcode))
                        .Value(kMidNuid)
                        .Value(kUnitNuid)))
        << conn.LastError();
  }

  VYK90::ChlTestIdS chl;
  ClientDovrel dovrel;
};

}  // namespace dbtest
