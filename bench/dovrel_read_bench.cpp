// Detail-data paging of the database library against a raw read of the same rows, and the
// program's refresh sequence, on the test server (KETRIN_TEST_DB_HOST/_PORT/_USER/_PASSWORD).
//
// A test of N records (1,000,000; 20,000 with KETRIN_BENCH_QUICK=1) of 100 bytes, stored in
// blobs of 100 records, is read in pages of 10,000 records through GetData_DF and through a raw
// "select test_data" of the blobs of each page. Printed: MB/s of both and their ratio (goal: the
// reader at least half the raw rate), then the refresh sequence's statements and time.
// Without a test server the program says so and exits 0.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/dovrel_bench_support.h"
#include "dblib/core/dovrel_context.h"
#include "dblib/core/table_schema.h"
#include "dblib/query/dovrel_readers.h"
#include "dblib/query/table_names.h"
#include "dblib/support/byte_block.h"
#include "dblib/support/records.h"

namespace {

using benchdb::BenchDovrel;
using benchdb::Env;
using benchdb::Run;

// MeasurePaging uses this length both to size its page and to turn a record number into a byte
// offset, so it must stay the length that Seed stores in test_len.
constexpr uint32_t kRecordLen = 100;
// Seed writes whole blobs only, so the record count must be a multiple of this, and the page size
// as well for the raw select to fetch exactly one page of records.
constexpr uint32_t kPerBlob = 100;
constexpr uint32_t kPageRecords = 10000;
constexpr uint32_t kTestId = 7;
constexpr uint64_t kBgnTime = 1700000000000000ull;
constexpr double kMB = 1024.0 * 1024.0;

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point from)
{
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// The counter covers the whole server, which is needed here because the readers send their
// statements over the connection of dovrel and not over conn. Returns 0 when the query fails or
// gives no row.
uint64_t Questions(CMainConnect& conn)
{
  CRecordSet rs;
  if (!conn.ExeQuery(SqlStatement("SHOW GLOBAL STATUS LIKE 'Questions'"), rs) || !rs.FetchRow())
    return 0;
  // Column 0 holds the variable's name, column 1 its value.
  return rs.GetUInt(1);
}

// Makes every table first, then fills the blobs, then the test, channel and unit rows. It stops at
// the first statement that fails, and Run has then printed the reason.
bool Seed(CMainConnect& conn, const VYK90::ChlTestIdS& chl, uint32_t records)
{
  using namespace DovrelSchema;
  const std::string blob = DovrelQuery::BlobTable(chl, 0);
  const std::string test = DovrelQuery::ChlTable(chl, kTestInfo);
  const std::string mem = DovrelQuery::ChlTable(chl, kTestInfoMemory);
  // Each pair is the schema's base name and the name to create. The first three tables get names
  // made for this channel, the last three keep their base names.
  for (const auto& [base, name] : {std::pair<const char*, std::string>{kDataDFBlob, blob},
                                   {kTestInfo, test},
                                   {kTestInfoMemory, mem},
                                   {kChl, kChl},
                                   {kMid, kMid},
                                   {kUnit, kUnit}})
    if (!Run(conn, CreateTableStatement(*FindTable(base), name)))
      return false;
  // These two tables carry a suffix made from the test's begin time, the same kBgnTime that
  // MeasureRefresh hands to the readers.
  const CTableNames names;
  for (const char* base : {kChlMap, kBarcode})
    if (!Run(conn, CreateTableStatement(*FindTable(base), base + names.FormatTimeSuffix(kBgnTime))))
      return false;
  // One buffer of 100 * 100 = 10,000 bytes serves every blob. Only the heads are rewritten for
  // each blob, so the bytes behind them stay zero.
  std::string data(size_t{kPerBlob} * kRecordLen, '\0');
  // Serial numbers start at 1: the blobs cover 1 to 100, 101 to 200 and so on, which makes 200
  // inserts for 20,000 records and 10,000 for 1,000,000.
  for (uint32_t sn = 1; sn <= records; sn += kPerBlob) {
    for (uint32_t i = 0; i < kPerBlob; ++i) {
      VYK90::DfFixed9022 head{};
      head.Kind = 85;
      head.TestID = kTestId;
      head.DataSN = sn + i;
      // The head must not be longer than kRecordLen, or the copy for the last record would run
      // past the buffer.
      std::memcpy(data.data() + size_t{i} * kRecordLen, &head, sizeof head);
    }
    SqlStatement sql(
        "insert into {} (chltest_uid, test_datasn_min, test_datasn_max, test_len, "
        "test_record_count, test_data) values (?, ?, ?, ?, ?, ?)");
    sql.Name(blob)
        .Value(kTestId)
        .Value(sn)
        .Value(sn + kPerBlob - 1)
        .Value(kRecordLen)
        .Value(kPerBlob)
        .Blob(data.data(), data.size());
    if (!Run(conn, sql))
      return false;
  }
  // The test gets two rows that share id, times and last serial number and differ in data_type, 0
  // and 1. The literal channel 3 here and in the channel row must match the one main passes to
  // SetChl.
  return Run(conn, SqlStatement("insert into {} (chl_phyid, test_id, split_count, data_type, "
                                "startfirstStepID, bgn_time, end_time, test_datasn) values "
                                "(3, ?, 0, 0, 1, ?, ?, ?)")
                       .Name(test)
                       .Value(kTestId)
                       .Value(kBgnTime)
                       .Value(kBgnTime + 1)
                       .Value(records)) &&
         Run(conn, SqlStatement("insert into {} (chl_phyid, test_id, split_count, data_type, "
                                "bgn_time, end_time, test_datasn) values (3, ?, 0, 1, ?, ?, ?)")
                       .Name(test)
                       .Value(kTestId)
                       .Value(kBgnTime)
                       .Value(kBgnTime + 1)
                       .Value(records)) &&
         Run(conn, SqlStatement("insert into vyk902_chl (mid_nuid, unit_nuid, unit_id, chl_phyid, "
                                "chl_type) values (?, ?, 1, 3, 1)")
                       .Value(chl.MidNuid)
                       .Value(chl.UnitNuid)) &&
         Run(conn,
             SqlStatement("insert into vyk902_unit (unit_nuid, unit_range_mask) values (?, 1)")
                 .Value(chl.UnitNuid));
}

// Pages the test through the reader, then the same blobs through a raw select; MB/s of both.
void MeasurePaging(BenchDovrel& dovrel, CMainConnect& conn, const VYK90::ChlTestIdS& chl,
                   uint32_t records)
{
  const std::vector<std::string> tables{DovrelQuery::BlobTable(chl, 0)};
  // Allocated before the clock starts and reused for every page: 10,000 * 100 = 1,000,000 bytes.
  std::vector<uint8_t> page(size_t{kPageRecords} * kRecordLen);
  uint64_t readerBytes = 0;
  auto start = Clock::now();
  // Here first counts records from 0 and becomes a byte offset: the second page has first = 10,000
  // and starts at byte 1,000,000.
  for (uint64_t first = 0; first < records; first += kPageRecords) {
    uint64_t written = 0;
    if (!DovrelQuery::GetData_DF(dovrel, chl, kTestId, tables, first * kRecordLen, page.size(),
                                 kRecordLen, page.data(), written, 0, 1)) {
      std::fprintf(stderr, "GetData_DF failed at record %llu\n",
                   static_cast<unsigned long long>(first));
      return;
    }
    readerBytes += written;
  }
  const double readerSeconds = Seconds(start);

  uint64_t rawBytes = 0;
  start = Clock::now();
  // Here first is a serial number and counts from 1. The second page asks for blobs whose lowest
  // serial is at least 10,001 and below 20,001, which are the 100 blobs from 10,001 to 19,901.
  for (uint64_t first = 1; first <= records; first += kPageRecords) {
    SqlStatement sql(
        "select test_data from {} where chltest_uid=? and test_datasn_min>=? and "
        "test_datasn_min<? order by test_datasn_min");
    sql.Name(tables[0]).Value(kTestId).Value(first).Value(first + kPageRecords);
    CRecordSet rs;
    if (!conn.ExeQuery(sql, rs))
      return;
    // Only the lengths are added up; the loop itself does not copy the blobs into a page as the
    // reader has to.
    for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow())
      rawBytes += rs.GetLength(0);
  }
  const double rawSeconds = Seconds(start);
  // The full run reads 100,000,000 bytes, about 95.4 MB of 1,048,576 bytes, so half a second would
  // print as 190.7 MB/s.
  const double readerRate = readerBytes / kMB / readerSeconds;
  const double rawRate = rawBytes / kMB / rawSeconds;
  std::printf("paging %u records of %u bytes in pages of %u\n", records, kRecordLen, kPageRecords);
  std::printf("  GetData_DF   %10.1f MB/s (%llu bytes, %.3f s)\n", readerRate,
              static_cast<unsigned long long>(readerBytes), readerSeconds);
  std::printf("  raw select   %10.1f MB/s (%llu bytes, %.3f s)\n", rawRate,
              static_cast<unsigned long long>(rawBytes), rawSeconds);
  std::printf("  ratio        %10.2f (goal at least 0.5)\n", readerRate / rawRate);
}

// The program's refresh: 76 (else 75), 44, 39, 47 with a step buffer, 54.
void MeasureRefresh(BenchDovrel& dovrel, CMainConnect& conn, const VYK90::ChlTestIdS& chl)
{
  constexpr int kRounds = 100;
  std::vector<uint8_t> buf(65536);
  std::vector<uint8_t> stepBuf(DovrelQuery::kMaxStepBytes);
  const uint64_t before = Questions(conn);
  const auto start = Clock::now();
  for (int i = 0; i < kRounds; ++i) {
    // Set anew in each round, so that no round starts with a length left by the one before.
    uint64_t length = kRecordLen;
    // The second length reader runs only when the first returns false, so a round may include both
    // calls and their statements.
    if (!DovrelQuery::GetDataLen_DF_memory(dovrel, chl, kTestId, length))
      DovrelQuery::GetDataLen_DF(dovrel, chl, kTestId, length);
    bool complete = false;
    uint32_t sn = 0;
    uint64_t end = 0;
    DovrelQuery::GetTest_OnlyTestDataSN(dovrel, chl, kTestId, kBgnTime, complete, sn, end);
    uint32_t len = 0;
    DovrelQuery::GetTest_ChlInfo(dovrel, chl, kTestId, kBgnTime, buf.data(), 65536, len);
    VYK90::TestInfo test;
    VYK90::ByteBlock steps;
    // The block works on stepBuf, which is declared outside the loop and so outlives the block of
    // each round.
    steps.Attach(stepBuf.data(), static_cast<uint32_t>(stepBuf.size()));
    // Takes the complete flag that GetTest_OnlyTestDataSN was given above, so that call has to
    // come first.
    DovrelQuery::GetTest_TestInfo(dovrel, chl, kTestId, kBgnTime, complete, test, steps);
    DovrelQuery::GetTest_Barcode(dovrel, chl, kTestId, kBgnTime, buf.data(), 65536, len);
  }
  // Taken before the closing status query, which therefore stays out of the time.
  const double seconds = Seconds(start);
  // The status query itself counts once.
  const uint64_t statements = Questions(conn) - before - 1;
  std::printf("refresh sequence: %.1f statements, %.3f ms each\n",
              static_cast<double>(statements) / kRounds, seconds * 1000.0 / kRounds);
}

}  // namespace

int main()
{
  // Any value that is not empty selects the quick run, even 0.
  const bool quick = !Env("KETRIN_BENCH_QUICK").empty();
  benchdb::DbServer db;
  if (!db.FromEnv("dovrel_read_bench"))
    return 0;
  if (!db.Open())
    return 1;
  int result = 1;
  {
    // Both connections live in this inner block, so they go out of scope before Drop removes the
    // schema.
    CMainConnect conn;
    BenchDovrel dovrel;
    VYK90::ChlTestIdS chl;
    VYK90::SetChl(chl, 0x82, 9, 0x01020304, 0x0a0b0c0d, 1, 3, 0, 0, 0);
    // Both counts are multiples of the blob and page sizes, so every blob and every page is full.
    const uint32_t records = quick ? 20000 : 1000000;
    if (conn.Open(db.host, db.user, db.password, db.schema, db.port) &&
        dovrel.Open(db.host, db.user, db.password, db.schema, db.port) &&
        Seed(conn, chl, records)) {
      MeasurePaging(dovrel, conn, chl, records);
      MeasureRefresh(dovrel, conn, chl);
      result = 0;
    }
  }
  // Also reached when connecting or seeding failed, so a half-filled schema is dropped too; result
  // is then still 1.
  db.Drop();
  return result;
}
