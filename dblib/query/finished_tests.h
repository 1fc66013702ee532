// The tests named by the test-finished records (data kind 106) of the comprehensive-data tables:
// the common step of the history readers and of the deletion by time.
//
// Threads: the functions keep no state of their own; a CChlRowCache belongs to one call.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "dblib/core/dovrel_context.h"
#include "dblib/support/records.h"

namespace DovrelQuery {

inline constexpr uint32_t kDataKindTestFinished = 106;
// "执行 SQL 语句失败33": a failed read of split counts or test-finished records.
inline constexpr int kCodeFinishedSqlFailed = 0x1000040;
// Test ends from this value on mean "not finished" (2^64 - 600,000,000).
inline constexpr uint64_t kUnfinishedEnd = 0xFFFFFFFFDC3CBA00ull;

// A channel row of vyk902_chl: unit id, auxiliary channel index and device type.
struct ChlRow {
  uint8_t unitId = 0;
  uint8_t auxIndex = 0;
  uint8_t devType = 0;
};

// Channel rows looked up once per channel and call. Physical channel 0 asks for any channel of
// the unit (its device type and unit id; auxiliary index 0).
class CChlRowCache {
public:
  explicit CChlRowCache(CMainConnect* conn) : m_conn(conn) {}
  // False when no row exists or the statement failed.
  bool Find(uint32_t midNuid, uint32_t unitNuid, uint8_t phyChl, ChlRow& row);
  // True once a look-up's statement failed: its "no row" says nothing about the channel.
  bool ReadFailed() const { return m_readFailed; }
  // True once a look-up's statement failed because the session was lost.
  bool SessionLost() const { return m_sessionLost; }

private:
  using Key = std::tuple<uint32_t, uint32_t, uint8_t>;
  CMainConnect* m_conn;
  std::map<Key, std::pair<bool, ChlRow>> m_rows;
  bool m_readFailed = false;
  bool m_sessionLost = false;
};

// One test of a test-finished record. `ref.chl` carries the middle-machine and unit NUIDs, the
// physical channel read from the table name (0 when the name has none), and the unit id and
// auxiliary index of the channel row; `ref.test_id` the test. `devType` is the channel row's
// device type; `chlRowFound` says whether that row was found.
struct FinishedTest {
  VYK90::ChlTestRef ref{};
  uint8_t devType = 0;
  bool phyFromName = false;
  bool chlRowFound = false;
};

// Appends the tests of the test-finished records of `table` with from < test_atime <= to, in row
// order. Rows with test id 0 are skipped, and names without a channel part, or channels without
// a row, are kept, each with its log line under `logName`. False (code 0x1000040 with the
// statement) when the statement failed.
bool ReadFinishedTests(DovrelContext& self, const std::string& table, uint64_t from, uint64_t to,
                       const char* logName, CChlRowCache& rows, std::vector<FinishedTest>& out);

}  // namespace DovrelQuery
