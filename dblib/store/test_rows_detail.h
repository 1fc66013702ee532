// Pieces shared by the test-row writers (test_rows.cpp, test_id_sync.cpp, test_updates.cpp): the
// tables of a channel, the checks and their log lines, the texts of a test record, stored blobs
// and the statement runners. Internal to dblib/store.
#pragma once

#include <cstdint>
#include <string>

#include "dblib/core/dovrel_context.h"
#include "dblib/store/dovrel_writers.h"
#include "dblib/support/byte_block.h"
#include "logging/log_file.h"
#include "records/test_info.h"

namespace DovrelStore {

inline constexpr int kCodeNotMainChl = 0x4000026;
inline constexpr int kCodeBadTestInfo = 0x5000015;
inline constexpr int kCodeChlNotFound = 0x4000034;
inline constexpr int kCodeBadMode = 0x1000052;
inline constexpr int kCodeNoConnection = 0x100000c;  // "数据库连接错误 4"
inline constexpr unsigned kErDupEntry = 1062;

// The three per-unit test tables.
enum class ETestTable : uint8_t { kTest, kBackUpdate, kMemory };
const char* TestTableBase(ETestTable kind);
std::string TestTableName(const VYK90::ChlTestIdS& chl, ETestTable kind);

// The main-channel check (valid device type, both NUIDs, unit id 1-250, channel 1-16, auxiliary
// index 0). On failure writes code 0x4000026 with the identity and, when given, the test's text.
bool CheckMainChl(const VYK90::ChlTestIdS& chl, const VYK90::TestInfo* test);
// IsComplete, with code 0x5000015 and the test's text on failure.
bool CheckComplete(const char* op, const VYK90::ChlTestIdS& chl, const VYK90::TestInfo& test);
void LogTestText(const VYK90::TestInfo& test);

// Writes one error line (level 2, line key 110).
template <class... Args>
void Line(const char* format, Args... args)
{
  CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, format, args...);
}

// The six texts of a test record in the order creator, batch, battery_model, description,
// filename, stepname: each up to its first zero byte or its field's end. Bound through
// DovrelSchema::BindColumnText: a text longer than its column of `base` refuses the statement.
struct TestTexts {
  const char* base;
  std::string creator, batch, batteryModel, description, filename, stepname;
  TestTexts(const char* base, const VYK90::TestInfo& test);
  // Binds the six in that order.
  void Bind(SqlStatement& sql) const;
  // Binds one of them as the value of `column`.
  void Bind(SqlStatement& sql, const char* column, const std::string& text) const;
  // For a writer that binds them itself: true when all six fit; otherwise false, with a line
  // naming `op` and the column that does not fit.
  bool Fit(const char* op) const;
};

// Binds the test's begin and end time, data serial number, device id, row and column, in this
// order (the columns that follow its texts in the test tables).
void BindTestSpan(SqlStatement& sql, const VYK90::TestInfo& test);

// The stored form of a block (length word and bytes) into `out`; false when the block's length
// exceeds its buffer, when it has a length but no buffer, or when the stored form exceeds `room`.
bool StoredBlock(const VYK90::ByteBlock& block, uint32_t room, std::string& out);

// Statement runners on the main connection; each logs through the executor on failure.
bool Exec(DovrelContext& self, const SqlStatement& sql);
bool Query(DovrelContext& self, const SqlStatement& sql, CRecordSet& rs);
// Exec that also tells whether the statement failed on a duplicate key: `duplicate` is read from
// the statement's own failure, never from a later statement of another thread.
bool Exec(DovrelContext& self, const SqlStatement& sql, bool& duplicate);

// Runs `update`, an update of the own row (data_type 0) of test `testId` on the channel of `chl`
// in `table`, and tells whether that row is there: an update that changes nothing (it sets the
// values the row holds already) has the row looked up under the same hold of the connection's
// lock. A test the table does not hold writes "%s: 测试不存在, 未更新: %s, 通道: %s, 测试ID: %u"
// (operation, table, channel, test id) and gives false, as does a failed statement.
bool UpdateOwnRow(DovrelContext& self, const char* op, const SqlStatement& update,
                  const std::string& table, const VYK90::ChlTestIdS& chl, uint32_t testId);

// A device's test ids under the service-information lock: raises the middle machine's greatest
// test id (and sets its change mark) when it is below `testId`. False when the device is not in
// the cached service information.
bool RaiseMidMaxTestId(DovrelContext& self, uint32_t midNuid, uint32_t testId);

// One start row: the table, the unit range and step block (not for the memory table), the
// provisional-id and replace flags. A repair writes a missing row of a test the channel ran
// before: the channel's current test in the cached service information stays as it is.
struct SaveRequest {
  ETestTable kind = ETestTable::kTest;
  const VYK90::ChlMapInfoS* range = nullptr;
  const VYK90::ByteBlock* steps = nullptr;
  bool provisional = false;
  bool replace = false;
  bool repair = false;
};
bool SaveTestRow(DovrelContext& self, const VYK90::ChlTestIdS& chl, const VYK90::TestInfo& test,
                 const SaveRequest& request);

}  // namespace DovrelStore
