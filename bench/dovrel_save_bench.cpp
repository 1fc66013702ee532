// Live detail data through SaveDF until stored, beside a raw loop that inserts the same blob rows
// with one prepared "insert ignore" into the same tables, on the test server
// (KETRIN_TEST_DB_HOST/_PORT/_USER/_PASSWORD).
//
// 1,024 channels (64 units of 16) each send batches of 100 records of L = 40 and L = 768 data
// bytes, 2,000 records a channel (32 channels with KETRIN_BENCH_QUICK=1), each channel with a test
// of its own, as a middle machine numbers its tests (the sixteen channels of a unit share a blob
// table whose key starts with the test id: a shared id would make the server ignore fifteen of
// every sixteen rows as duplicates, in one run and not in the other): the first 1,000 of a channel
// are cut into their blob row while the rest still arrive, as in a running service; the service is
// ended with UnInit, which writes what the caches still hold. Printed per L: records/s and MB/s of
// both, the pool's largest size (read once before UnInit: the pool only grows until then, and a
// look at it after every batch would take its lock against the workers), and the ratio (goal: the
// library at least 0.8 of the raw rate), and SaveDF's time a batch, on the clock and in its
// caller's processor time (which the machine's load changes less). The raw loop runs twice: blob
// rows alone, and blob rows each followed by the bookkeeping rows that the library writes for them,
// one statement a row.
//
// The library runs twice per L. The first ("cold") run is the first of the process: every channel
// cache holds up to 1,000 records, so all channels together hold every record at once (823 MB
// at L = 768), and on a virtual machine the first write to each fresh page of that memory costs
// more than the copy itself. The channels are registered as a host registers them, so Init makes
// the memory of their caches ready (its time is printed apart). The second ("steady") run gets the
// freed buffers back, as a running service does once its channels have filled their caches. The raw
// loop needs one blob buffer only and is warm from the start. Each run starts with the server's
// files written out, and every table was used once before the first run (the server reads a table's
// definition at its first use). After the runs, every run's records are counted back from the
// tables: a run that stored fewer than it sent fails the program. Without a test server the program
// says so and exits 0. With KETRIN_BENCH_SERVER_PID naming the server's process (on this machine),
// each run's line gives the server's processor time during the run as well.
#include <mysql.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/dovrel_bench_support.h"
#include "common/conversions.h"
#include "dblib/core/table_schema.h"
#include "dblib/core/worker_thread.h"
#include "dblib/query/table_names.h"
#include "dblib/service/dovrel.h"

namespace {

constexpr uint32_t kBatch = 100;
constexpr uint32_t kPerChannel = 2000;
constexpr uint32_t kRowRecords = 1000;  // records of one blob row (a full channel cache)
// Each run's tests: TestId(base, unit, phy), from a base of its own.
constexpr uint32_t kRunTests = 2000;  // above the 1,024 channels of a run
constexpr double kMB = 1024.0 * 1024.0;

std::string Env(const char* name)
{
  const char* v = std::getenv(name);
  return v ? v : "";
}

using SteadyClock = std::chrono::steady_clock;
double Seconds(SteadyClock::time_point from)
{
  return std::chrono::duration<double>(SteadyClock::now() - from).count();
}

// The processor time of the calling thread: on a loaded machine it tells SaveDF's own work from
// the waits for a processor.
double ThreadCpuSeconds()
{
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

using Server = benchdb::DbServer;

// The test of a channel in a run: one per channel, as the middle machine numbers them.
uint32_t TestId(uint32_t base, uint32_t unit, uint32_t phy)
{
  return base + unit * 16 + phy;
}

VYK90::ChlTestIdS Chl(uint32_t unitNuid, uint8_t phy)
{
  VYK90::ChlTestIdS chl;
  VYK90::SetChl(chl, 0x82, 1, 0x1000, unitNuid, 1, phy, 0, 0, 0);
  return chl;
}

// The tables of the units, and their channels as the host registered them in an earlier session
// (the service makes the memory of their caches ready at Init).
bool MakeTables(CMainConnect& conn, uint32_t units)
{
  using namespace DovrelSchema;
  const CTableNames names;
  if (!conn.ExeNoRs(CreateTableStatement(*FindTable(kChl), kChl), false))
    return false;
  std::string text = "insert into {}(mid_nuid, unit_nuid, mid_type, unit_id, chl_phyid) values";
  for (int phy = 1; phy <= 16; ++phy)
    text += phy == 1 ? "(?, ?, 130, 1, ?)" : ", (?, ?, 130, 1, ?)";
  for (uint32_t u = 0; u < units; ++u) {
    SqlStatement sql(text);
    sql.Name(kChl);
    for (uint32_t phy = 1; phy <= 16; ++phy)
      sql.Value(0x1000u).Value(0x10 + u).Value(phy);
    if (!benchdb::Run(conn, sql))
      return false;
  }
  for (uint32_t u = 0; u < units; ++u)
    for (const char* base :
         {kDataDFBlob, kDataComprehensive, kTestInfo, kTestInfoMemory, kTestInfoBackUpdate})
      if (!conn.ExeNoRs(CreateTableStatement(*FindTable(base),
                                             names.GetRealTableName(Chl(0x10 + u, 1), base, 0)),
                        false))
        return false;
  return true;
}

// The server reads a table's definition when a statement first uses the table after it was
// made: each table is used once here, so that no run pays for that (a running service's server
// has its tables open; the raw loop, which runs after the library, would otherwise find them
// open where the first run did not).
bool OpenTables(CMainConnect& conn, uint32_t units)
{
  using namespace DovrelSchema;
  const CTableNames names;
  for (uint32_t u = 0; u < units; ++u)
    for (const char* base :
         {kDataDFBlob, kDataComprehensive, kTestInfo, kTestInfoMemory, kTestInfoBackUpdate}) {
      SqlStatement sql("select 1 from {} limit 1");
      sql.Name(names.GetRealTableName(Chl(0x10 + u, 1), base, 0));
      CRecordSet rs;
      if (!ExeSQL(&conn, sql, rs))
        return false;
    }
  return true;
}

// The processor time (user and system) of process `pid` so far; a negative value when it cannot be
// read.
double ProcessCpuSeconds(const std::string& pid)
{
  std::FILE* stat = pid.empty() ? nullptr : std::fopen(("/proc/" + pid + "/stat").c_str(), "r");
  if (!stat)
    return -1;
  char line[1024] = {};
  const size_t n = std::fread(line, 1, sizeof line - 1, stat);
  std::fclose(stat);
  // The fields after the command's name, which ends with the last ')': state is field 3, utime
  // field 14 and stime field 15.
  const char* at = std::strrchr(line, ')');
  unsigned long long utime = 0, stime = 0;
  if (n == 0 || !at ||
      std::sscanf(at + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                  &stime) != 2)
    return -1;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The server's processor time since `from` (-1 when it cannot be read).
double ServerCpuSince(const std::string& pid, double from)
{
  const double now = ProcessCpuSeconds(pid);
  return from < 0 || now < 0 ? -1 : now - from;
}

struct Figures {
  double initSeconds = 0;  // Init, with the channel caches' memory made ready
  double seconds = 0;
  double serverCpuSeconds = -1;  // the server's processor time during the run (-1: not known)
  uint64_t records = 0;
  uint64_t bytes = 0;
  uint64_t poolBytes = 0;
  double queueSeconds = 0;     // until SaveDF had taken every batch
  double queueCpuSeconds = 0;  // the processor time of the thread that called SaveDF meanwhile
  double cacheSeconds = 0;     // until the workers had put every record into its channel's cache
  uint64_t batches = 0;
};

// Waits until workers 0 to 15 have handled every batch SaveDF queued to them.
void WaitForCaches(const DovrelContext& context)
{
  for (int i = 0; i < DovrelContext::kDFWorkerCount; ++i)
    if (const CThreadListHandle* worker = context.Worker(i))
      while (worker->Outstanding(UM_SAVE_DF) + worker->Outstanding(UM_FORCE_SAVE_DF) > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// Records of the tests from `testBase` on: each run stores rows of its own.
Figures RunLibrary(const Server& srv, const std::string& dir, uint32_t units, uint16_t length,
                   uint32_t testBase, const std::string& serverPid)
{
  Figures f;
  CDovrel service;
  service.Context().SetProgramDir(dir);
  const auto init = SteadyClock::now();
  if (service.Init(DovrelContext::kVersionText, srv.host.c_str(), srv.user.c_str(),
                   srv.password.c_str(), srv.schema.c_str(), srv.port, 1) != 1) {
    std::fprintf(stderr, "Init failed\n");
    return f;
  }
  f.initSeconds = Seconds(init);
  // The server registered its middle machine (its units are not needed here).
  service.Context().ChangeSrvcInfo(
      [](VYK90::SrvcInfo& info) { info.devices[0x1000].mid.mid_nuid = 0x1000; });
  VYK90::ChlDFList list;
  list.DevType = 0x82;
  list.UnitID = 1;
  list.MidDevID = 1;
  list.MidNuid = 0x1000;
  list.items.resize(kBatch);
  const auto start = SteadyClock::now();
  const double cpuStart = ThreadCpuSeconds();
  const double serverStart = ProcessCpuSeconds(serverPid);
  for (uint32_t first = 1; first <= kPerChannel; first += kBatch)
    for (uint32_t u = 0; u < units; ++u)
      for (uint8_t phy = 1; phy <= 16; ++phy) {
        list.UnitNuid = 0x10 + u;
        list.PhyChlID = phy;
        const uint32_t testId = TestId(testBase, u, phy);
        for (uint32_t k = 0; k < kBatch; ++k) {
          VYK90::ChlDFBuf& r = list.items[k];
          std::memset(&r.fixed, 0, sizeof r.fixed);
          r.fixed.Kind = 'U';
          r.fixed.TestID = testId;
          r.fixed.DataSN = first + k;
          r.block.length = length;
          std::memset(r.block.data, static_cast<int>(first + k), length);
        }
        while (!service.SaveDF(list, 0, false))  // a full pool: the caller keeps and retries
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        f.records += kBatch;
        ++f.batches;
      }
  f.queueSeconds = Seconds(start);
  f.queueCpuSeconds = ThreadCpuSeconds() - cpuStart;
  WaitForCaches(service.Context());
  f.cacheSeconds = Seconds(start);
  {
    uint64_t rate = 0;
    uint32_t pool = 0, free = 0;
    service.GetDFBufStatus(rate, pool, free);
    f.poolBytes = pool;
  }
  service.UnInit();
  f.seconds = Seconds(start);
  f.serverCpuSeconds = ServerCpuSince(serverPid, serverStart);
  f.bytes = f.records * (36u + length);
  return f;
}

// One bookkeeping row of a channel as a plain client writes it: one statement.
bool BookRow(CMainConnect& conn, const std::string& table, uint32_t unitNuid, uint32_t testId,
             uint32_t lastSn, uint32_t dataType)
{
  SqlStatement sql(
      "insert into {}(mid_nuid, unit_nuid, unit_id, chl_phyid, mid_type, chl_idrow, chl_idcol, "
      "test_id, test_datasn, end_time, update_time, data_type, split_count) "
      "values(?, ?, 1, 1, 130, 0, 0, ?, ?, ?, now(), ?, 0) ON DUPLICATE KEY UPDATE "
      "test_datasn=VALUES(test_datasn), end_time=VALUES(end_time), update_time=now()");
  sql.Name(table).Value(0x1000u).Value(unitNuid).Value(testId).Value(lastSn).Value(GetNowUs());
  return benchdb::Run(conn, sql.Value(dataType));
}

// The bookkeeping rows the library writes beside a blob row of a unit's channel, one statement
// each: for a channel's first row (a new series) the backup-update split and test rows, the
// running-test split and test rows, the family's row count, the finished-test split and test
// rows and the backup-update row marked complete; for a later row the running-test rows and the
// row count.
bool RawBookkeeping(CMainConnect& conn, uint32_t unitNuid, uint32_t testId, uint32_t lastSn,
                    bool newSeries, uint64_t familyRows)
{
  using namespace DovrelSchema;
  const CTableNames names;
  const VYK90::ChlTestIdS chl = Chl(unitNuid, 1);
  const std::string backup = names.GetRealTableName(chl, kTestInfoBackUpdate, 0);
  const std::string memory = names.GetRealTableName(chl, kTestInfoMemory, 0);
  const std::string tests = names.GetRealTableName(chl, kTestInfo, 0);
  SqlStatement count(
      "insert into {}(df_table_name, record_count) values(?, ?) ON DUPLICATE KEY UPDATE "
      "record_count=GREATEST(record_count, VALUES(record_count))");
  count.Name(kDFRecordUpdate).Text(names.GetRealTableName(chl, kDataDFBlob, 0)).Value(familyRows);
  if (newSeries && !(BookRow(conn, backup, unitNuid, testId, lastSn, 1) &&
                     BookRow(conn, backup, unitNuid, testId, lastSn, 0)))
    return false;
  if (!BookRow(conn, memory, unitNuid, testId, lastSn, 1) ||
      !BookRow(conn, memory, unitNuid, testId, lastSn, 0) || !benchdb::Run(conn, count))
    return false;
  return !newSeries || (BookRow(conn, tests, unitNuid, testId, lastSn, 1) &&
                        BookRow(conn, tests, unitNuid, testId, lastSn, 0) &&
                        BookRow(conn, backup, unitNuid, testId, lastSn, 1));
}

// The same rows, blobs of 1,000 records per channel, through one prepared statement; with
// `books`, each blob row is followed by the bookkeeping rows the library writes for it (on a
// second connection). `testBase` keeps the rows of each run apart.
Figures RunRaw(const Server& srv, uint32_t units, uint16_t length, bool books, uint32_t testBase,
               const std::string& serverPid)
{
  Figures f;
  CMainConnect conn, bookConn;
  if (!conn.Open(srv.host, srv.user, srv.password, srv.schema, srv.port) ||
      !bookConn.Open(srv.host, srv.user, srv.password, srv.schema, srv.port))
    return f;
  uint64_t familyRows = 0;
  const DovrelSchema::CTableNames names;
  const uint32_t recordLen = 36u + length;
  std::vector<uint8_t> blob(size_t{kRowRecords} * recordLen);
  MYSQL* handle = conn.LockHandle();
  const auto start = SteadyClock::now();
  const double serverStart = ProcessCpuSeconds(serverPid);
  for (uint32_t u = 0; u < units; ++u) {
    const std::string table =
        names.GetRealTableName(Chl(0x10 + u, 1), DovrelSchema::kDataDFBlob, 0);
    const std::string text = "insert ignore into `" + table +
                             "`(chltest_uid, test_datasn_min, test_datasn_max, "
                             "test_record_count, test_len, test_data, insert_time) "
                             "values(?, ?, ?, ?, ?, ?, ?)";
    MYSQL_STMT* stmt = mysql_stmt_init(handle);
    if (!stmt || mysql_stmt_prepare(stmt, text.data(), text.size()) != 0) {
      std::fprintf(stderr, "prepare failed\n");
      break;
    }
    uint64_t values[6] = {};
    MYSQL_BIND bind[7];
    std::memset(bind, 0, sizeof bind);
    for (int i = 0; i < 7; ++i) {
      const int v = i < 5 ? i : 5;
      bind[i].buffer_type = MYSQL_TYPE_LONGLONG;
      bind[i].buffer = &values[v];
      bind[i].is_unsigned = 1;
    }
    bind[5].buffer_type = MYSQL_TYPE_BLOB;
    bind[5].buffer = nullptr;
    mysql_stmt_bind_param(stmt, bind);
    for (uint8_t phy = 1; phy <= 16; ++phy) {
      for (uint32_t first = 1; first <= kPerChannel; first += kRowRecords) {
        for (uint32_t k = 0; k < kRowRecords; ++k) {
          uint8_t* entry = blob.data() + size_t{k} * recordLen;
          std::memset(entry, 0, 36);
          entry[0] = 'U';
          const uint32_t sn = first + k;
          std::memcpy(entry + 8, &sn, 4);
          std::memset(entry + 36, static_cast<int>(sn), length);
        }
        values[0] = TestId(testBase, u, phy);
        values[1] = first;
        values[2] = first + kRowRecords - 1;
        values[3] = kRowRecords;
        values[4] = recordLen;
        values[5] = GetNowUs();
        if (mysql_stmt_send_long_data(stmt, 5, reinterpret_cast<const char*>(blob.data()),
                                      blob.size()) != 0 ||
            mysql_stmt_execute(stmt) != 0) {
          std::fprintf(stderr, "raw insert failed: %s\n", mysql_stmt_error(stmt));
          break;
        }
        if (books && !RawBookkeeping(bookConn, 0x10 + u, TestId(testBase, u, phy),
                                     first + kRowRecords - 1, first == 1, ++familyRows))
          break;
        f.records += kRowRecords;
      }
    }
    mysql_stmt_close(stmt);
  }
  f.seconds = Seconds(start);
  f.serverCpuSeconds = ServerCpuSince(serverPid, serverStart);
  conn.UnlockHandle();
  f.bytes = f.records * recordLen;
  return f;
}

// Records stored in the blob rows of the run's tests, read back from every unit's table.
uint64_t StoredRecords(const Server& srv, uint32_t units, uint32_t testBase)
{
  CMainConnect conn;
  if (!conn.Open(srv.host, srv.user, srv.password, srv.schema, srv.port))
    return 0;
  const DovrelSchema::CTableNames names;
  uint64_t records = 0;
  for (uint32_t u = 0; u < units; ++u) {
    SqlStatement sql("select sum(test_record_count) from {} where chltest_uid between ? and ?");
    sql.Name(names.GetRealTableName(Chl(0x10 + u, 1), DovrelSchema::kDataDFBlob, 0))
        .Value(TestId(testBase, u, 0))
        .Value(TestId(testBase, u, 16));
    CRecordSet rs;
    if (ExeSQL(&conn, sql, rs) && rs.FetchRow())
      records += rs.GetUInt(0);
  }
  return records;
}

}  // namespace

int main()
{
  Server srv;
  if (!srv.FromEnv("dovrel_save_bench"))
    return 0;
  const bool quick = !Env("KETRIN_BENCH_QUICK").empty();
  const uint32_t units = quick ? 2 : 64;
  setenv("DOVREL_SUPERUSER_PASSWORD", "bench-only-pw", 0);

  if (!srv.Open())
    return 1;
  char tmpl[] = "/tmp/ketrin_save_bench_XXXXXX";
  const std::string dir = std::string(mkdtemp(tmpl)) + "/";
  int status = 0;
  {
    CMainConnect conn;
    if (!conn.Open(srv.host, srv.user, srv.password, srv.schema, srv.port) ||
        !MakeTables(conn, units) || !OpenTables(conn, units)) {
      std::fprintf(stderr, "cannot make the tables\n");
      status = 1;
    }
  }
  std::printf("dovrel_save_bench: %u channels, batches of %u, %u records a channel\n", units * 16,
              kBatch, kPerChannel);
  // KETRIN_BENCH_ONLY=40 or 768 runs one record length, so that its cold run is the first of
  // the process.
  const std::string only = Env("KETRIN_BENCH_ONLY");
  const std::string serverPid = Env("KETRIN_BENCH_SERVER_PID");
  for (uint16_t length : {uint16_t{40}, uint16_t{768}}) {
    if (status)
      break;
    if (!only.empty() && only != std::to_string(length))
      continue;
    const uint32_t tests = length * 4 * kRunTests;  // four runs of this length
    // No run pays for writing out the rows of the run before it.
    sync();
    const Figures cold = RunLibrary(srv, dir, units, length, tests, serverPid);
    sync();
    const Figures steady = RunLibrary(srv, dir, units, length, tests + kRunTests, serverPid);
    sync();
    const Figures raw = RunRaw(srv, units, length, false, tests + 2 * kRunTests, serverPid);
    sync();
    const Figures rawBooks = RunRaw(srv, units, length, true, tests + 3 * kRunTests, serverPid);
    if (cold.seconds <= 0 || steady.seconds <= 0 || raw.seconds <= 0 || rawBooks.seconds <= 0)
      continue;
    // Every run must have stored every record it counts, or its rate means nothing.
    for (const auto& [base, run] :
         {std::pair{tests, &cold}, std::pair{tests + kRunTests, &steady},
          std::pair{tests + 2 * kRunTests, &raw}, std::pair{tests + 3 * kRunTests, &rawBooks}})
      if (const uint64_t stored = StoredRecords(srv, units, base); stored != run->records) {
        std::fprintf(stderr, "L=%u: %llu of %llu records stored\n", length,
                     static_cast<unsigned long long>(stored),
                     static_cast<unsigned long long>(run->records));
        status = 1;
      }
    const double rawRate = raw.records / raw.seconds;
    const double rawBooksRate = rawBooks.records / rawBooks.seconds;
    for (const auto& [name, lib] : {std::pair{"cold  ", cold}, std::pair{"steady", steady}}) {
      const double libRate = lib.records / lib.seconds;
      std::printf(
          "L=%3u  SaveDF %s: %10.0f records/s %8.1f MB/s  pool up to %.1f MB, all taken "
          "after %.2f s, stored after %.2f s, ratio %.2f to blob rows, %.2f to rows + "
          "bookkeeping\n",
          length, name, libRate, lib.bytes / kMB / lib.seconds, lib.poolBytes / kMB,
          lib.queueSeconds, lib.seconds, libRate / rawRate, libRate / rawBooksRate);
      std::printf(
          "L=%3u  SaveDF %s: %.1f us a batch in SaveDF (%.1f us of processor time), every "
          "record in its channel's cache after %.2f s (%.2f of the raw blob rows' time); Init "
          "took %.2f s\n",
          length, name, lib.queueSeconds * 1e6 / std::max<uint64_t>(lib.batches, 1),
          lib.queueCpuSeconds * 1e6 / std::max<uint64_t>(lib.batches, 1), lib.cacheSeconds,
          lib.cacheSeconds / raw.seconds, lib.initSeconds);
    }
    std::printf("L=%3u  raw blob rows         : %10.0f records/s %8.1f MB/s\n", length, rawRate,
                raw.bytes / kMB / raw.seconds);
    std::printf(
        "L=%3u  raw rows + bookkeeping: %10.0f records/s %8.1f MB/s  (goal: ratio >= 0.80)\n",
        length, rawBooksRate, rawBooks.bytes / kMB / rawBooks.seconds);
    if (cold.serverCpuSeconds >= 0)
      std::printf(
          "L=%3u  the server's processor time: cold %.2f s, steady %.2f s, raw blob rows %.2f "
          "s, raw rows + bookkeeping %.2f s\n",
          length, cold.serverCpuSeconds, steady.serverCpuSeconds, raw.serverCpuSeconds,
          rawBooks.serverCpuSeconds);
  }
  srv.Drop();
  if (Env("KETRIN_BENCH_KEEP_LOG").empty())
    std::filesystem::remove_all(dir);
  else
    std::printf("log: %slog\n", dir.c_str());
  return status;
}
