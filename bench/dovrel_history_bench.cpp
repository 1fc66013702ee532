// The finished-test history of the database library on the test server
// (KETRIN_TEST_DB_HOST/_PORT/_USER/_PASSWORD): N finished tests (10,000; 1,000 with
// KETRIN_BENCH_QUICK=1) spread over the per-channel comprehensive tables of ten channels, read
// through GetHistoryTestFinished once in 400-byte pages (ten tests a call) and once in one call
// with room for all. Every call rebuilds the whole list, so the paged read costs about
// N / 10 full listings. Printed: both times and their ratio. Without a test server the program
// says so and exits 0.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/dovrel_bench_support.h"
#include "dblib/core/dovrel_context.h"
#include "dblib/core/table_schema.h"
#include "dblib/query/dovrel_readers.h"
#include "dblib/query/table_names.h"

namespace {

using benchdb::BenchDovrel;
using benchdb::Run;

constexpr uint32_t kChannels = 10;
constexpr uint32_t kPageBytes = 400;
constexpr uint32_t kRecordBytes = 40;
constexpr uint32_t kMidNuid = 0x01020304;
constexpr uint32_t kUnitNuid = 0x0a0b0c0d;
constexpr uint64_t kFinishAt = 1700000000000000ull;
constexpr uint32_t kRowsPerInsert = 500;

// The channel rows and, per channel, its comprehensive table with its share of the tests.
bool Seed(CMainConnect& conn, uint32_t tests)
{
  using namespace DovrelSchema;
  if (!Run(conn, CreateTableStatement(*FindTable(kChl), kChl)))
    return false;
  uint32_t testId = 1;
  for (uint32_t phy = 1; phy <= kChannels; ++phy) {
    VYK90::ChlTestIdS chl;
    chl.DevType = kDevTypeSplitPerChannel;
    chl.UnitNuid = kUnitNuid;
    chl.PhyChlID = static_cast<uint8_t>(phy);
    const std::string table = DovrelQuery::ChlTable(chl, kDataComprehensive);
    if (!Run(conn, CreateTableStatement(*FindTable(kDataComprehensive), table)) ||
        !Run(conn, SqlStatement("insert into {} (mid_nuid, unit_nuid, unit_id, chl_phyid, "
                                "mid_type, chl_type) values (?, ?, 1, ?, 129, 1)")
                       .Name(kChl)
                       .Value(kMidNuid)
                       .Value(kUnitNuid)
                       .Value(phy)))
      return false;
    const uint32_t share = tests / kChannels + (phy <= tests % kChannels ? 1 : 0);
    for (uint32_t done = 0; done < share;) {
      const uint32_t n = std::min(kRowsPerInsert, share - done);
      std::string text =
          "insert into {} (mid_nuid, chltest_uid, unit_nuid, data_type, "
          "test_atime) values ";
      for (uint32_t i = 0; i < n; ++i)
        text += i ? ", (?, ?, ?, 106, ?)" : "(?, ?, ?, 106, ?)";
      SqlStatement sql(text);
      sql.Name(table);
      for (uint32_t i = 0; i < n; ++i, ++testId)
        sql.Value(kMidNuid).Value(testId).Value(kUnitNuid).Value(kFinishAt + testId);
      if (!Run(conn, sql))
        return false;
      done += n;
    }
  }
  return true;
}

// Seconds for reading every test in pages of `pageBytes`; false when a call failed or the
// tests read were not all of them.
bool ReadAll(BenchDovrel& dovrel, uint32_t tests, uint32_t pageBytes, double& seconds,
             uint32_t& calls)
{
  std::vector<uint8_t> buf(pageBytes);
  uint32_t start = 0, read = 0;
  calls = 0;
  bool last = false;
  const double from = benchsupport::Now();
  while (!last) {
    uint32_t used = 0;
    if (!DovrelQuery::GetHistoryTestFinished(dovrel, kFinishAt, kFinishAt + tests, buf.data(),
                                             pageBytes, used, start, last))
      return false;
    ++calls;
    read += used / kRecordBytes;
    ++start;
  }
  seconds = benchsupport::Now() - from;
  return read == tests;
}

}  // namespace

int main()
{
  benchdb::DbServer db;
  if (!db.FromEnv("dovrel_history_bench"))
    return 0;
  if (!db.Open())
    return 1;
  int result = 1;
  {
    CMainConnect conn;
    BenchDovrel dovrel;
    const uint32_t tests = benchsupport::Quick() ? 1000 : 10000;
    double paged = 0, whole = 0;
    uint32_t pagedCalls = 0, wholeCalls = 0;
    if (conn.Open(db.host, db.user, db.password, db.schema, db.port) &&
        dovrel.Open(db.host, db.user, db.password, db.schema, db.port) && Seed(conn, tests) &&
        ReadAll(dovrel, tests, kPageBytes, paged, pagedCalls) &&
        ReadAll(dovrel, tests, tests * kRecordBytes, whole, wholeCalls)) {
      std::printf("finished-test history of %u tests in %u tables\n", tests, kChannels);
      std::printf("  pages of %u bytes  %8.3f s (%u calls, %.3f ms each)\n", kPageBytes, paged,
                  pagedCalls, paged * 1000.0 / pagedCalls);
      std::printf("  one full listing   %8.3f s (%u call)\n", whole, wholeCalls);
      std::printf("  ratio paged/full   %8.1f (each call rebuilds the whole list)\n",
                  paged / whole);
      result = 0;
    } else {
      std::fprintf(stderr, "dovrel_history_bench: seeding or reading failed\n");
    }
  }
  db.Drop();
  return result;
}
