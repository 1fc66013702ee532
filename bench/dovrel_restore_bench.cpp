// Restore of detail data from backup: SaveDFFromBackup beside a raw loop that inserts the same
// blob rows with one prepared plain insert (the raw loop of dovrel_save_bench), on the test
// server (KETRIN_TEST_DB_HOST/_PORT/_USER/_PASSWORD).
//
// 100 MB of records (2 MB with KETRIN_BENCH_QUICK=1) per record length L = 76 and L = 804 bytes;
// the library is handed pieces of 10,000 records, as the backup tool reads them, and writes blob
// rows of 1,000 records; the raw loop writes the same rows of 1,000 records into a second table.
// Each way runs three rounds in turn with the other, into fresh tables; printed per L: the best
// MB/s of both and the ratio (goal: the library at least 0.8 of the raw rate).
// Without a test server the program says so and exits 0.
#include <mysql.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/dovrel_bench_support.h"
#include "dblib/core/table_schema.h"
#include "dblib/query/table_names.h"
#include "dblib/service/dovrel.h"

namespace {

constexpr uint32_t kRowRecords = 1000;
constexpr uint32_t kPieceRecords = 10000;
constexpr double kMB = 1024.0 * 1024.0;
constexpr int kRounds = 3;

using Server = benchdb::DbServer;

VYK90::ChlTestIdS Chl(uint32_t unitNuid)
{
  VYK90::ChlTestIdS chl;
  VYK90::SetChl(chl, 0x82, 1, 0x1000, unitNuid, 1, 1, 0, 0, 0);
  return chl;
}

// Records of length L with serial numbers 1 to n: the 36-byte head and serial-dependent bytes.
std::vector<uint8_t> Records(uint32_t n, uint32_t length)
{
  std::vector<uint8_t> out(size_t{n} * length);
  for (uint32_t k = 0; k < n; ++k) {
    uint8_t* r = out.data() + size_t{k} * length;
    r[0] = 'U';
    const uint32_t sn = k + 1;
    std::memcpy(r + 8, &sn, 4);
    std::memset(r + 36, static_cast<int>(sn), length - 36);
  }
  return out;
}

double RunLibrary(const Server& srv, const std::string& dir, const std::vector<uint8_t>& data,
                  uint32_t length, uint32_t unitNuid)
{
  CDovrel backup;
  backup.Context().SetProgramDir(dir);
  if (backup.Init(DovrelContext::kVersionText, srv.host.c_str(), srv.user.c_str(),
                  srv.password.c_str(), srv.schema.c_str(), srv.port, 2) != 1) {
    std::fprintf(stderr, "Init failed\n");
    return 0;
  }
  // The device's table exists, as it does for the raw loop: only the rows are timed.
  const std::string table =
      DovrelSchema::CTableNames().GetRealTableName(Chl(unitNuid), DovrelSchema::kDataDFBlob, 0);
  if (!backup.GetDBConnect()->ExeNoRs(
          DovrelSchema::CreateTableStatement(*DovrelSchema::FindTable(DovrelSchema::kDataDFBlob),
                                             table),
          false))
    return 0;
  const size_t piece = size_t{kPieceRecords} * length;
  const double start = benchsupport::Now();
  for (size_t at = 0; at < data.size(); at += piece) {
    const auto n = static_cast<uint32_t>(std::min(piece, data.size() - at));
    if (!backup.SaveDFFromBackup(Chl(unitNuid), unitNuid, 1, 7, data.data() + at, n, length, 0,
                                 0xffffffffu)) {
      std::fprintf(stderr, "SaveDFFromBackup failed\n");
      return 0;
    }
  }
  const double seconds = benchsupport::Now() - start;
  backup.UnInit();
  return seconds;
}

double RunRaw(const Server& srv, const std::vector<uint8_t>& data, uint32_t length,
              uint32_t unitNuid)
{
  CMainConnect conn;
  if (!conn.Open(srv.host, srv.user, srv.password, srv.schema, srv.port))
    return 0;
  const std::string table =
      DovrelSchema::CTableNames().GetRealTableName(Chl(unitNuid), DovrelSchema::kDataDFBlob, 0);
  if (!conn.ExeNoRs(DovrelSchema::CreateTableStatement(
                        *DovrelSchema::FindTable(DovrelSchema::kDataDFBlob), table),
                    false))
    return 0;
  const std::string text = "insert into `" + table +
                           "`(chltest_uid, test_datasn_min, test_datasn_max, test_len, "
                           "test_record_count, test_data) values(?, ?, ?, ?, ?, ?)";
  MYSQL* handle = conn.LockHandle();
  const double start = benchsupport::Now();
  MYSQL_STMT* stmt = mysql_stmt_init(handle);
  bool ok = stmt && mysql_stmt_prepare(stmt, text.data(), text.size()) == 0;
  uint64_t values[5] = {};
  MYSQL_BIND bind[6];
  std::memset(bind, 0, sizeof bind);
  for (int i = 0; i < 5; ++i) {
    bind[i].buffer_type = MYSQL_TYPE_LONGLONG;
    bind[i].buffer = &values[i];
    bind[i].is_unsigned = 1;
  }
  bind[5].buffer_type = MYSQL_TYPE_MEDIUM_BLOB;
  ok = ok && mysql_stmt_bind_param(stmt, bind) == 0;
  const size_t row = size_t{kRowRecords} * length;
  for (size_t at = 0; ok && at < data.size(); at += row) {
    const size_t n = std::min(row, data.size() - at);
    values[0] = 7;
    uint32_t first = 0, last = 0;
    std::memcpy(&first, &data[at + 8], 4);
    std::memcpy(&last, &data[at + n - length + 8], 4);
    values[1] = first;
    values[2] = last;
    values[3] = length;
    values[4] = n / length;
    ok = mysql_stmt_send_long_data(stmt, 5, reinterpret_cast<const char*>(&data[at]), n) == 0 &&
         mysql_stmt_execute(stmt) == 0;
  }
  if (!ok)
    std::fprintf(stderr, "raw insert failed: %s\n", stmt ? mysql_stmt_error(stmt) : "");
  if (stmt)
    mysql_stmt_close(stmt);
  const double seconds = benchsupport::Now() - start;
  conn.UnlockHandle();
  return ok ? seconds : 0;
}

}  // namespace

int main()
{
  Server srv;
  if (!srv.FromEnv("dovrel_restore_bench"))
    return 0;
  const uint64_t total = benchsupport::Quick() ? 2ull << 20 : 100ull << 20;

  if (!srv.Open())
    return 1;
  char tmpl[] = "/tmp/ketrin_restore_bench_XXXXXX";
  const std::string dir = std::string(mkdtemp(tmpl)) + "/";
  int status = 0;
  std::printf("dovrel_restore_bench: %.0f MB per record length, rows of %u records\n", total / kMB,
              kRowRecords);
  uint32_t unit = 0x10;
  for (uint32_t length : {76u, 804u}) {
    const auto n = static_cast<uint32_t>(total / length);
    const std::vector<uint8_t> data = Records(n, length);
    // Three rounds, the two ways in turn, each into fresh tables; the best time of each counts
    // (the server is shared with other work).
    double lib = 0, raw = 0;
    for (int round = 0; round < kRounds && status == 0; ++round) {
      const double l = RunLibrary(srv, dir, data, length, unit++);
      const double r = RunRaw(srv, data, length, unit++);
      if (l <= 0 || r <= 0)
        status = 1;
      lib = round == 0 ? l : std::min(lib, l);
      raw = round == 0 ? r : std::min(raw, r);
    }
    if (status)
      break;
    const double libRate = data.size() / kMB / lib;
    const double rawRate = data.size() / kMB / raw;
    std::printf("L=%3u  SaveDFFromBackup: %8.1f MB/s\n", length, libRate);
    std::printf("L=%3u  raw             : %8.1f MB/s\n", length, rawRate);
    std::printf("L=%3u  ratio           : %.2f (goal >= 0.80)\n", length, libRate / rawRate);
  }
  srv.Drop();
  std::filesystem::remove_all(dir);
  return status;
}
