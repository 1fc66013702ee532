#include "dblib/store/dovrel_df_saver.h"

#include <errmsg.h>
#include <mysqld_error.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/conversions.h"
#include "dblib/core/dovrel_context.h"
#include "dblib/core/table_schema.h"
#include "dblib/core/worker_thread.h"
#include "dblib/query/split_tables.h"
#include "dblib/query/table_names.h"
#include "dblib/query/table_setup.h"
#include "dblib/store/blob_row_inserter.h"
#include "dblib/store/df_journal.h"
#include "dblib/support/log_keys.h"
#include "logging/log_file.h"

namespace {

using Hold = CAutoLock<TARVOX::CCriticalSection>;
using SteadyClock = std::chrono::steady_clock;

constexpr int kCodeSplitBookkeeping = 0x1000044;
constexpr int64_t kCacheFlushAge = 30;  // seconds
constexpr int64_t kIdleDropAge = 90;    // seconds
// A row the server refuses while connected is tried again after a delay that doubles with each
// refusal, from kRetryFirst up to kRetryMost, on the retry timer (never on arriving data).
constexpr auto kRetryFirst = std::chrono::milliseconds(50);
constexpr auto kRetryMost = std::chrono::milliseconds(5000);
constexpr int kRetryDoublings = 7;  // 50 ms << 7 passes kRetryMost
constexpr size_t kGroup = 1024;     // items a writer takes at a time
// Blob rows that wait for the next queued item at most. The sixteen channels of a unit share a
// table but are cut by sixteen different workers, so a table's rows go several a statement only
// when a round holds what is queued of many tables: a round takes up to kGroup items, and at most
// kBlobGatherBytes of records (the bound for long records), so that the channels soon get their
// buffers back.
constexpr size_t kBlobGatherItems = kGroup;
constexpr uint64_t kBlobGatherBytes = 64ull << 20;
constexpr auto kReopenPause = std::chrono::seconds(1);
// Bookkeeping threads, each with a connection of its own; the families are spread over them.
constexpr size_t kBookLanes = 4;
// Blob writers beside worker 16, each with a connection of its own.
constexpr size_t kHelperWriters = 3;
// A bookkeeping thread writes while worker 16 has blob rows to write once a full group of items
// has queued up or the oldest has waited kBookDelay: with its own connection it slows the blob rows
// less than a backlog left to the end would. The items of a round go one statement a table and
// kind, whatever their number, and the server's work goes with the statements (parsing, opening
// and locking the table) far more than with their rows: in the save bench, rounds of a full group
// took the server half or less of the time for the bookkeeping that rounds of 64 items took. What
// is queued when worker 16 idles goes at once.
constexpr size_t kBookRound = kGroup;
constexpr auto kBookDelay = std::chrono::milliseconds(500);
// How often the idle blob writer looks for new items while it waits for the bookkeeping, and how
// long it waits at most.
constexpr auto kBookPoll = std::chrono::milliseconds(1);
constexpr auto kBookWaitMax = std::chrono::seconds(5);
constexpr uint32_t kFixedSize = sizeof(VYK90::DfFixed9022);
constexpr uint32_t kRecordBytes = kFixedSize + VYK90::DFBlock::kDataSize;
constexpr uint32_t kCaliDataMax = 65535;
constexpr uint32_t kRangeTimes = 16;
constexpr uint8_t kKindStepEndVoltage = 'W';
constexpr uint8_t kKindHardwareLog = 0xAA;
constexpr uint32_t kDataTypeStepEnd = 88;
constexpr uint32_t kDataTypeStatus = 108;
constexpr uint32_t kDataTypeDF = 85;
constexpr uint32_t kNoClosingRecord = UINT32_MAX;  // no record of the batch closes its series

void LogLine(const char* format, const char* op, auto... values)
{
  CLogFile::GetInstance().WriteLog(DovrelLog::kError, DovrelLog::kLineKey, format, op, values...);
}

// A record time: seconds at `word` and the sub-second value at `word` + 1 of the head's words.
uint64_t RecordTimeUs(const VYK90::DfFixed9022& head, int word)
{
  return uint64_t{head.Words[word]} * 1000000u + head.Words[word + 1] / 1000u;
}

// A batch's blocks were written by the thread of SaveDF, mostly some time ago: the worker asks for
// the next blocks' lines while it copies the current one, so that their reads overlap.
constexpr uint32_t kPrefetchAhead = 8;

void PrefetchBlock(const VYK90::DFBlock* block)
{
  if (!block)
    return;
  __builtin_prefetch(block->data);
  __builtin_prefetch(&block->length);
}

VYK90::ChlTestIdS BatchIdentity(const VYK90::DFPacket& batch)
{
  VYK90::ChlTestIdS id;
  VYK90::SetChl(id, batch.DevType, 0, batch.MidNuid, batch.UnitNuid, batch.UnitID, batch.PhyChlID,
                0, 0, 0);
  return id;
}

// Runs a statement whose repeat is harmless ("insert ignore" of a row keyed by its record, or an
// upsert of absolute values); when the connection was lost on the way, even while the server ran
// it, it reopens it once and runs again, so that the live record is not lost. Other writes are
// never sent twice after such a loss (db_connect.h).
template <class Conn>
bool RunReconnecting(Conn* conn, const SqlStatement& sql)
{
  if (ExeSQLNoRs(conn, sql))
    return true;
  if (!conn || conn->IsConnected() || !conn->Reopen())
    return false;
  return ExeSQLNoRs(conn, sql);
}

// The split-table bookkeeping of one blob row: the channel's split state at the cut and the
// tables it goes to. Its rows run in three steps: the backup-update rows (new series only), the
// running-test rows and the row count; then the finished-test rows (new series only); then the
// backup-update split row marked complete (new series only).
struct Bookkeeping {
  bool valid = false;  // the channel had split state and its family a row count
  bool newSeries = false;
  VYK90::ChlSplitInfo r{};
  std::string backup, memory, tests, family;
  uint64_t rows = 0;  // the family's running row count
};

// The kinds of bookkeeping statement: the split row (data_type 1) and the test row (data_type 0)
// of the backup-update, running-test and finished-test tables (the two rows of a channel go in
// one statement), the family's row count, and the backup split row marked complete.
enum class BookRow : uint8_t { kBackup, kMemory, kRowCount, kTests, kBackupEnd };

// The journal file that replayed items came from: removed once each of them is stored, set aside
// or given up as unwritable, a stored row's bookkeeping once it is handed to its bookkeeping
// thread. What became of its rows is counted as they go, for the line that says the file is removed.
struct JournalMark {
  std::string path;
  std::atomic<uint32_t> left{0};
  std::atomic<uint32_t> stored{0};
  std::atomic<uint32_t> unstored{0};  // given up as unwritable
  std::mutex asideLock;
  std::vector<std::string> asideFiles;  // the set-aside files its rows went to, each once
  uint32_t setAside = 0;                // under asideLock
};

// A cut cache on its way to the blob table: the cache's record buffer (already in the blob's
// layout), its bookkeeping and how far it got. A refused row waits until `retryAt`.
class BlobItem : public ChlDataFlash {
public:
  enum Stage : uint8_t { kBlob, kFirst, kTestRows, kBackupDone, kDone };

  Bookkeeping books;
  Stage stage = kBlob;
  int refusals = 0;
  std::chrono::steady_clock::time_point retryAt{};
  std::shared_ptr<JournalMark> journal;
  uint64_t seq = 0;  // the order in which worker 16 took it (a channel's cuts in order)
  bool tooLarge = false;  // the server takes no packet as large as its blob: it is set aside
  bool asideFailed = false;  // its set-aside file could not be written (logged once)
};

// Names a channel's set-aside rows try when files that are no journal stand under the first ones.
constexpr int kSetAsideNames = 100;

// Whether a refused row's error says that the row's blob is larger than the server (or the
// client library) takes in one packet (max_allowed_packet): it is refused at every try, whatever
// the wait, until that setting is raised.
bool PacketTooLarge(unsigned code)
{
  return code == ER_NET_PACKET_TOO_LARGE || code == CR_NET_PACKET_TOO_LARGE;
}

// The delay before the next try of a row refused `refusals` times.
std::chrono::milliseconds RetryDelay(int refusals)
{
  const int doublings = std::clamp(refusals - 1, 0, kRetryDoublings);
  return std::min<std::chrono::milliseconds>(kRetryFirst * (1 << doublings), kRetryMost);
}

// How a writer's rows went, the better first: a round of several writers went as the worst.
enum class Outcome { kDone, kRefused, kLost };

// The form of one kind of bookkeeping row: the columns after the channel columns, their values
// ('?' = the end time, then the form's own values) and what a duplicate key updates. Every
// updated value is the row's own, so a run of rows of one form can go as one multi-row statement
// (a later row of the same key wins, as a later statement would; a family's row count keeps the
// highest). The split and test rows of a table share a form: the test row gives split_count 0 and
// data_type 0 (and no update flags), which are the columns' defaults, and the key holds
// split_count and data_type, so what a duplicate changes is the same for both.
struct RowForm {
  const char* columns;
  const char* values;
  const char* update;
};

constexpr const char* kChlColumns =
    "mid_nuid, unit_nuid, unit_id, chl_phyid, mid_type, chl_idrow, chl_idcol, test_id, "
    "test_datasn";
// Values: end time, split count, data type.
constexpr RowForm kSplitAndTest = {", end_time, update_time, split_count, data_type",
                                   "?, now(), ?, ?",
                                   "test_datasn=VALUES(test_datasn), end_time=VALUES(end_time), "
                                   "split_count=VALUES(split_count), update_time=now()"};
// Values: begin flag, end flag, end time, split count, data type. A split row begins an update
// (begin 1, end 0).
constexpr RowForm kBackupBegin = {
    ", bgn_update_flag, end_update_flag, end_time, update_time, split_count, data_type",
    "?, ?, ?, now(), ?, ?",
    "test_datasn=VALUES(test_datasn), end_time=VALUES(end_time), "
    "bgn_update_flag=IF(data_type=1, 1, bgn_update_flag), "
    "end_update_flag=IF(data_type=1, 0, end_update_flag), split_count=VALUES(split_count), "
    "update_time=now()"};
// Values: end time, split count (a split row).
constexpr RowForm kBackupEnd = {
    ", bgn_update_flag, end_update_flag, end_time, update_time, split_count, data_type",
    "1, 1, ?, now(), ?, 1",
    "test_datasn=VALUES(test_datasn), end_update_flag = 1, end_time=VALUES(end_time), "
    "split_count=VALUES(split_count), update_time=now()"};

// Channels of one statement at most (a group of items is cut into statements of this size).
constexpr size_t kRowsPerStatement = 200;

const std::string& BookTable(const Bookkeeping& b, BookRow kind)
{
  static const std::string kCounts = DovrelSchema::kDFRecordUpdate;
  switch (kind) {
    case BookRow::kBackup:
    case BookRow::kBackupEnd: return b.backup;
    case BookRow::kMemory: return b.memory;
    case BookRow::kRowCount: return kCounts;
    case BookRow::kTests: break;
  }
  return b.tests;
}

const RowForm& FormOf(BookRow kind)
{
  switch (kind) {
    case BookRow::kBackup: return kBackupBegin;
    case BookRow::kBackupEnd: return kBackupEnd;
    default: break;
  }
  return kSplitAndTest;
}

// Binds the channel columns, test id and last serial of a bookkeeping row.
void BindChannel(SqlStatement& sql, const VYK90::ChlSplitInfo& r)
{
  sql.Value(r.chl.MidNuid)
      .Value(r.chl.UnitNuid)
      .Value(uint32_t{r.chl.UnitID})
      .Value(uint32_t{r.chl.PhyChlID})
      .Value(uint32_t{r.chl.DevType})
      .Value(uint32_t{r.chl.ChlIDRow})
      .Value(uint32_t{r.chl.ChlIDCol})
      .Value(r.test_id)
      .Value(r.last_datasn);
}

// Whether two bookkeeping entries give rows of the same keys: the same channel, test and split.
bool SameRows(const Bookkeeping& a, const Bookkeeping& b)
{
  const VYK90::ChlIdent16 &x = a.r.chl, &y = b.r.chl;
  return x.MidNuid == y.MidNuid && x.UnitNuid == y.UnitNuid && x.UnitID == y.UnitID &&
         x.PhyChlID == y.PhyChlID && x.DevType == y.DevType && x.ChlIDRow == y.ChlIDRow &&
         x.ChlIDCol == y.ChlIDCol && a.r.test_id == b.r.test_id &&
         a.r.split_count == b.r.split_count;
}

// The entries of `books` that no later one supersedes: in one multi-row statement a later row of
// the same key wins, and every value a duplicate takes is the row's own, so the rows of the
// earlier entries would only be written over.
std::vector<const Bookkeeping*> LastOfEachRow(const std::vector<const Bookkeeping*>& books)
{
  std::vector<const Bookkeeping*> last;
  for (size_t i = 0; i < books.size(); ++i) {
    auto later = [&](const Bookkeeping* b) { return SameRows(*books[i], *b); };
    if (std::none_of(books.begin() + static_cast<std::ptrdiff_t>(i) + 1, books.end(), later))
      last.push_back(books[i]);
  }
  return last;
}

// One statement of `kind` for `books` (all of the same table, in order): for the paired kinds a
// channel's split row, then its test row.
SqlStatement BookStatement(BookRow kind, const std::vector<const Bookkeeping*>& books)
{
  if (kind == BookRow::kRowCount) {
    // A family's count is taken by the cut, under the split lock, but the cuts of its channels run
    // on different workers and reach worker 16 in the order of their hand-over, not of their
    // counts (and journal files are replayed a channel after another): the count only grows.
    // So a statement needs one row a family, its highest.
    std::vector<std::pair<const std::string*, uint64_t>> highest;
    for (const Bookkeeping* b : books) {
      auto same = [b](const auto& entry) { return *entry.first == b->family; };
      if (auto it = std::find_if(highest.begin(), highest.end(), same); it != highest.end())
        it->second = std::max(it->second, b->rows);
      else
        highest.emplace_back(&b->family, b->rows);
    }
    std::string text = "insert into {}(df_table_name, record_count) values";
    for (size_t i = 0; i < highest.size(); ++i)
      text += i ? ", (?, ?)" : "(?, ?)";
    SqlStatement sql(text +
                     " ON DUPLICATE KEY UPDATE "
                     "record_count=GREATEST(record_count, VALUES(record_count));");
    sql.Name(BookTable(*books.front(), kind));
    for (const auto& [family, rows] : highest) {
      DovrelSchema::BindColumnText(sql, DovrelSchema::kDFRecordUpdate, "df_table_name", *family);
      sql.Value(rows);
    }
    return sql;
  }
  const std::vector<const Bookkeeping*> last = LastOfEachRow(books);
  const RowForm& form = FormOf(kind);
  const size_t rows = kind == BookRow::kBackupEnd ? last.size() : 2 * last.size();
  std::string text = std::string("insert into {}(") + kChlColumns + form.columns + ") values";
  const std::string row = std::string("(?, ?, ?, ?, ?, ?, ?, ?, ?, ") + form.values + ")";
  for (size_t i = 0; i < rows; ++i)
    text += (i ? ", " : "") + row;
  SqlStatement sql(text + " ON DUPLICATE KEY UPDATE " + form.update + ";");
  sql.Name(BookTable(*books.front(), kind));
  constexpr uint32_t kSplitType = 1, kTestType = 0;
  for (const Bookkeeping* b : last) {
    if (kind == BookRow::kBackupEnd) {
      BindChannel(sql, b->r);
      sql.Value(b->r.last_time_us).Value(b->r.split_count);
      continue;
    }
    for (const bool split : {true, false}) {
      BindChannel(sql, b->r);
      if (kind == BookRow::kBackup)
        sql.Value(uint32_t{split}).Value(uint32_t{0});
      sql.Value(b->r.last_time_us)
          .Value(split ? b->r.split_count : 0u)
          .Value(split ? kSplitType : kTestType);
    }
  }
  return sql;
}

// The channel columns of a last-data row.
struct LastDataChl {
  uint32_t midNuid;
  uint8_t devType;
  uint32_t unitNuid;
  uint8_t unitId;
  uint8_t phyChlId;
};

// What a channel's status row of the last-data table takes from a newer status besides its test,
// serial number and time: the record itself, so that the row never pairs a new serial number
// with the bytes of the first status it was made from.
constexpr const char* kStatusRecordUpdate =
    ", test_len=VALUES(test_len), test_data=VALUES(test_data)";

// "<verb> vyk902_chl_last_data_df set" with the channel, the record's head and blob and the kind,
// then `tail` (whose values the caller adds).
SqlStatement LastDataRow(const char* verb, const LastDataChl& c, const VYK90::DfFixed9022& head,
                         uint64_t timeUs, const uint8_t* blob, uint32_t n, uint32_t dataType,
                         const char* tail)
{
  SqlStatement sql(std::string(verb) +
                   " {} set mid_nuid=?, mid_type=?, unit_nuid=?, unit_id=?, chl_phyid=?, "
                   "test_id=?, test_datasn=?, test_time=?, test_len=?, test_data= ?, data_type=?" +
                   tail);
  sql.Name(DovrelSchema::kChlLastDataDF)
      .Value(c.midNuid)
      .Value(uint32_t{c.devType})
      .Value(c.unitNuid)
      .Value(uint32_t{c.unitId})
      .Value(uint32_t{c.phyChlId})
      .Value(head.TestID)
      .Value(head.DataSN)
      .Value(timeUs)
      .Value(n)
      .Blob(blob, n)
      .Value(dataType);
  return sql;
}

// The tail of a status row's last-data statement kept while no server answered: a duplicate key
// takes the record (its bytes, serial number, test id and time) only when it is not older than the
// stored one (a later test, or the same test and not a lower serial number), since a later status
// of the channel may have been stored first. The condition stays true while the update assigns
// the new values, so their order does not matter.
const char* KeptStatusTail()
{
  static const std::string tail = [] {
    const std::string notOlder =
        "(VALUES(test_id) > test_id OR (VALUES(test_id) = test_id AND "
        "VALUES(test_datasn) >= test_datasn))";
    std::string t = ", chl_idauxchlindex=0, update_time=now() ON DUPLICATE KEY UPDATE ";
    for (const std::string column : {"test_datasn", "test_id", "test_time", "test_len", "test_data"})
      t += column + "=IF(" + notOlder + ", VALUES(" + column + "), " + column + "), ";
    return t + "update_time=now();";
  }();
  return tail.c_str();
}

// A kept row in the log: its table, channel, test, serial number and kind.
std::string KeptRowText(const std::string& table, const VYK90::ChlTestIdS& chl,
                        const VYK90::DfFixed9022& head, uint32_t dataType)
{
  char what[256];
  std::snprintf(what, sizeof what, "表: %s, 通道: %s, 测试编号: %u, 数据序号: %u, 数据类型: %u",
                table.c_str(), chl.ToStr().c_str(), head.TestID, head.DataSN, dataType);
  return what;
}

// Reopens a connection at most once every kReopenPause, so that a server that is away is not
// asked again with every row.
class PacedReopen {
public:
  bool Try(CWorkerConnect& conn)
  {
    const auto now = SteadyClock::now();
    if (m_tried && now - m_last < kReopenPause)
      return false;
    m_tried = true;
    m_last = now;
    return conn.Reopen();
  }

private:
  bool m_tried = false;
  SteadyClock::time_point m_last{};
};

// Ends a thread whose state has `mutex`, `stop`, `wake` and `thread`: sets the flag under the
// lock, wakes the thread and waits for its end.
template <class State>
void EndThread(State& state)
{
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.stop = true;
  }
  state.wake.notify_all();
  if (state.thread.joinable())
    state.thread.join();
}

// One bookkeeping thread with its connection and its queue: the items whose blob row is stored,
// in order. Worker 16 appends; the thread writes and removes them (the items it works on stay in
// place, so it reads them without the lock). The flags are under the lock.
struct BookLane {
  std::mutex mutex;
  std::condition_variable wake;  // items queued, or stop
  std::condition_variable done;  // a round ended
  std::deque<std::unique_ptr<BlobItem>> queue;
  SteadyClock::time_point since{};  // the oldest queued item waits since then
  bool go = false;                  // worker 16 is idle: write what is queued
  bool stop = false;
  bool outage = false;      // the last round lost its connection
  bool keptLogged = false;  // the outage line is written, the restored line not yet
  CWorkerConnect conn;
  std::thread thread;
};

// A blob writer: a connection and the statements prepared on it.
struct BlobWriter {
  CWorkerConnect* conn;
  CBlobRowInserter* inserter;
};

// Blob rows of several tables, each table's items in their order.
using TableItems = std::vector<std::pair<const std::string*, std::vector<BlobItem*>>>;

// A helper blob writer: a thread with a connection and statements of its own that writes the
// share of a round's tables that worker 16 hands it while worker 16 writes the rest. The share
// and its items are the thread's from the hand-over until it reports back under the lock.
struct HelperBlobWriter {
  std::mutex mutex;
  std::condition_variable wake;  // a share, or stop
  std::condition_variable done;  // the share is written
  const TableItems* share = nullptr;
  Outcome outcome = Outcome::kDone;
  bool stop = false;
  CWorkerConnect conn;
  CBlobRowInserter inserter;
  std::thread thread;
  PacedReopen reopen;  // worker 16 only
};

// The retry timer of kept rows: a thread that, at the earliest time armed, asks worker 16 to try
// them again (an item-less UM_WRITE_DF_BLOB). Armed by worker 16; halted before the workers stop,
// so that it never posts to a worker that has ended. The fields are under the lock.
struct RetryTimer {
  std::mutex mutex;
  std::condition_variable wake;  // armed earlier, or stop
  std::optional<SteadyClock::time_point> due;
  bool stop = false;
  std::thread thread;
};

// Makes the numbered detail-data split tables on the cutting worker's own connection. A cut makes
// them under the split lock, which every worker's cut takes: on the shared main connection the
// creation would wait behind any long statement of the host's (an optimisation, a history
// deletion, a read of a table another session holds locked), and every channel's cut with it.
class WorkerDFTableMaker : public DovrelSchema::IDFTableMaker {
public:
  explicit WorkerDFTableMaker(CWorkerConnect* conn) : m_conn(conn) {}
  bool CreateDFSplitTable(const std::string& name) override
  {
    const DovrelSchema::TableDef* table = DovrelSchema::FindTable(DovrelSchema::kDataDFBlob);
    if (table && ExeSQLNoRs(m_conn, DovrelSchema::CreateTableStatement(*table, name)))
      return true;
    CLogFile::GetInstance().WriteCode(kCodeSplitBookkeeping);
    return false;
  }

private:
  CWorkerConnect* m_conn;
};

class CDovrelSaver : public IDovrelSaver {
public:
  explicit CDovrelSaver(DovrelContext& service)
      : m_s(service),
        m_names(service.SplitPeriod()),
        m_registry(service.SplitTables(), service.SplitLock())
  {
  }

  bool OnSaveDF(CThreadListHandle* worker, uint32_t index, VYK90::DFPacket* batch,
                bool flushAll) override
  {
    if (!batch)
      return FlushPass(worker, flushAll);
    return CacheRecords(worker, batch, index, index + 1, kNoClosingRecord);
  }

  bool OnForceSaveDF(CThreadListHandle* worker, uint32_t index, VYK90::DFPacket* batch,
                     bool last) override
  {
    return batch ? CacheRecords(worker, batch, index, index + 1, last ? index : kNoClosingRecord)
                 : false;
  }

  bool OnSaveDFRecords(CThreadListHandle* worker, VYK90::DFPacket* batch, uint32_t first,
                       uint32_t end, bool forced) override
  {
    if (!batch)
      return false;
    // A forced batch's last record closes the series (for a batch of one, that record too).
    const uint32_t closing =
        forced ? static_cast<uint32_t>(batch->items.size()) - 1 : kNoClosingRecord;
    return CacheRecords(worker, batch, first, end, closing);
  }

  bool OnFreeIdleChlDFBlock(CThreadListHandle* worker) override
  {
    if (!worker)
      return true;
    const int64_t now = m_s.Now();
    Hold hold(worker->ChlMapLock());
    std::map<uint64_t, ChlDataFlash>& map = worker->ChlMap();
    for (auto it = map.begin(); it != map.end();) {
      if (it->second.m_dwCount == 0 && it->second.m_dwOpenTestID == 0 &&
          std::llabs(now - it->second.m_tLastActive) > kIdleDropAge)
        it = map.erase(it);
      else
        ++it;
    }
    return true;
  }

  bool OnWriteChlDFToBlob(CThreadListHandle* worker, ChlDataFlash* item) override
  {
    if (item) {
      m_queuedBytes -= item->m_records.size();
      Keep(*item);
    }
    // While more items are on their way, up to kBlobGatherItems blob rows wait for them so that
    // the rows of a table go several a statement; then they go, which frees their records for the
    // channels' next caches, and their bookkeeping goes on to the bookkeeping threads. When one
    // cannot go, Drain deals with it.
    CWorkerConnect* conn = worker ? worker->Connection() : nullptr;
    if (item && conn && conn->IsConnected() && worker->Outstanding(UM_WRITE_DF_BLOB) > 1 &&
        m_pending.size() < kBlobGatherItems && m_pendingBytes.load() < kBlobGatherBytes)
      return true;
    Drain(conn);
    if (worker)
      AwaitBookkeeping(*worker);
    return true;
  }

  bool OnSaveComprehensive(CThreadListHandle* worker, uint32_t index,
                           VYK90::DFPacket* batch) override
  {
    if (!worker || !batch || index >= batch->items.size())
      return false;
    const VYK90::ChlPos& record = batch->items[index];
    const uint64_t atime =
        record.fixed.Kind == kKindHardwareLog ? RecordTimeUs(record.fixed, 2) : GetNowUs();
    bool ok = InsertComposite(worker->Connection(), *batch, record, atime, record.fixed.Kind);
    if (record.fixed.Kind == kKindStepEndVoltage)
      ok = InsertComposite(worker->Connection(), *batch, record, atime, kDataTypeStepEnd);
    return ok;
  }

  bool OnSaveChlStatus(CThreadListHandle*, uint32_t index, VYK90::DFPacket* batch) override
  {
    constexpr const char* kOp = "CDovrel::OnSaveChlStatus";
    if (!batch || index >= batch->items.size())
      return false;
    const VYK90::ChlPos& record = batch->items[index];
    const VYK90::ChlTestIdS chl = BatchIdentity(*batch);
    m_s.StoreChlStatus(chl, record);
    uint8_t blob[kRecordBytes];
    const uint32_t n = record.CopyOut(blob);
    const uint64_t time = RecordTimeUs(record.fixed, 0);
    SqlStatement sql = LastDataRow(
        "insert ignore into",
        {batch->MidNuid, batch->DevType, batch->UnitNuid, batch->UnitID, batch->PhyChlID},
        record.fixed, time, blob, n, kDataTypeStatus,
        (std::string(", chl_idauxchlindex=0, update_time=now() ON DUPLICATE KEY UPDATE "
                     "test_datasn=?, test_id=?, test_time=?") +
         kStatusRecordUpdate + ", update_time=now();")
            .c_str());
    sql.Value(record.fixed.DataSN).Value(record.fixed.TestID).Value(time);
    CMainConnect* conn = m_s.GetDBConnect();
    const bool ok = RunReconnecting(conn, sql);
    if (!ok) {
      LogLine("%s: 保存通道状态失败, 通道: %s", kOp, chl.ToStr().c_str());
      KeepLastDataRow(conn, sql, chl, record.fixed, time, blob, n);
    }
    InsertComposite(conn, *batch, record, GetNowUs(), kDataTypeStatus);
    return ok;
  }

  // A status last-data row `sql` that found no server (it is away) is kept with the composite
  // rows, in the form of KeptStatusTail, for the channel `chl` and the record `head` with its
  // blob.
  void KeepLastDataRow(CMainConnect* conn, const SqlStatement& sql, const VYK90::ChlTestIdS& chl,
                       const VYK90::DfFixed9022& head, uint64_t time, const uint8_t* blob,
                       uint32_t n)
  {
    if (!conn || !sql.Valid() || conn->IsConnected())
      return;
    SqlStatement kept =
        LastDataRow("insert ignore into",
                    {chl.MidNuid, chl.DevType, chl.UnitNuid, chl.UnitID, chl.PhyChlID}, head, time,
                    blob, n, kDataTypeStatus, KeptStatusTail());
    KeepComposite(std::move(kept),
                  KeptRowText(DovrelSchema::kChlLastDataDF, chl, head, kDataTypeStatus));
  }

  bool SaveChlStateAndChlLastData(const VYK90::ChlTestIdS& chl, const VYK90::ChlPos& state,
                                  const VYK90::ChlPos& last) override
  {
    CMainConnect* conn = m_s.GetDBConnect();
    if (m_s.OfferChlStatus(chl, state)) {
      SqlStatement sql(
          "insert into {}(mid_nuid, unit_nuid, chltest_uid,  test_datasn, step_id, "
          "step_type, test_time, test_atime, data_type, update_time) VALUES(?, ?, "
          "?, ?, ?, ?, ?, 0, ?, now())");
      const std::string table = m_names.GetRealTableName(chl, DovrelSchema::kDataComprehensive, 0);
      sql.Name(table)
          .Value(chl.MidNuid)
          .Value(chl.UnitNuid)
          .Value(state.fixed.TestID)
          .Value(state.fixed.DataSN)
          .Value(uint32_t{state.fixed.StepID})
          .Value(uint32_t{state.fixed.StepType})
          .Value(RecordTimeUs(state.fixed, 0))
          .Value(kDataTypeStatus);
      // A failure is logged and does not change the result; a row that found no server is kept.
      if (!ExeSQLNoRs(conn, sql) && conn && sql.Valid() && !conn->IsConnected())
        KeepComposite(sql, KeptRowText(table, chl, state.fixed, kDataTypeStatus));
    }
    if (!m_s.OfferChlLastRecord(chl, last))
      return false;
    WriteChlLastData(chl, state, last);  // a failure is logged and does not change the result
    return true;
  }

  bool WriteChlLastData(const VYK90::ChlTestIdS& chl, const VYK90::ChlPos& state,
                        const VYK90::ChlPos& last) override
  {
    constexpr const char* kOp = "CDovrel::SaveChlStateAndChlLastData";
    uint8_t blob[kRecordBytes];
    const uint32_t n = last.CopyOut(blob);
    const uint64_t time = RecordTimeUs(state.fixed, 0);
    SqlStatement sql = LastDataRow(
        "insert into", {chl.MidNuid, chl.DevType, chl.UnitNuid, chl.UnitID, chl.PhyChlID},
        last.fixed, time, blob, n, kDataTypeStatus,
        (std::string(" ON DUPLICATE KEY UPDATE test_datasn=?, test_id=?, test_time=?") +
         kStatusRecordUpdate + ";")
            .c_str());
    sql.Value(last.fixed.DataSN).Value(last.fixed.TestID).Value(time);
    CMainConnect* conn = m_s.GetDBConnect();
    if (ExeSQLNoRs(conn, sql))
      return true;
    LogLine("%s: 保存最后数据失败, 通道: %s", kOp, chl.ToStr().c_str());
    KeepLastDataRow(conn, sql, chl, last.fixed, time, blob, n);
    return false;
  }

  bool SaveChlLastDF() override
  {
    constexpr const char* kOp = "CDovrel::SaveChlLastDF";
    for (const VYK90::ChlLastRecord& entry : m_s.ChlLastRecords()) {
      uint8_t blob[kRecordBytes];
      const uint32_t n = entry.record.CopyOut(blob);
      const VYK90::DfFixed9022& head = entry.record.fixed;
      const uint64_t time = RecordTimeUs(head, 0);
      SqlStatement sql = LastDataRow(
          "insert into",
          {entry.MidNuid, entry.DevType, entry.UnitNuid, entry.UnitID, entry.PhyChlID}, head, time,
          blob, n, kDataTypeDF,
          ", update_time=now() ON DUPLICATE KEY UPDATE test_id=?, test_datasn=?, test_time=?, "
          "test_len=?, test_data= ?, data_type=?, update_time=now();");
      sql.Value(head.TestID)
          .Value(head.DataSN)
          .Value(time)
          .Value(n)
          .Blob(blob, n)
          .Value(kDataTypeDF);
      if (!ExeSQLNoRs(m_s.GetDBConnect(), sql))
        LogLine("%s: 保存最后数据失败, 单元 0x%08X 通道 %d", kOp, entry.UnitNuid,
                int{entry.PhyChlID});
    }
    return true;
  }

  bool SaveChlCaliData(const VYK90::ChlTestIdS& chl, uint32_t mode, uint64_t caliTimeUs,
                       const uint64_t* rangeTimes16, const uint8_t* data, uint32_t length) override
  {
    constexpr const char* kOp = "CDovrel::SaveChlCaliData";
    if (chl.UnitNuid == 0 || chl.PhyChlID == 0 || !data || length == 0) {
      LogLine("%s: 通道信息或者校准时间错误的, 通道 0x%08X-%d, 校准时间: %s, 数据长度: %d", kOp,
              chl.UnitNuid, int{chl.PhyChlID}, TimeMsToStr(caliTimeUs).c_str(),
              static_cast<int>(length));
      return false;
    }
    if (length > kCaliDataMax) {
      LogLine("%s: 校准数据过长: %u 字节, 最多 %u 字节, 通道 0x%08X-%d", kOp, length, kCaliDataMax,
              chl.UnitNuid, int{chl.PhyChlID});
      return false;
    }
    static constexpr const char* kRanges[kRangeTimes] = {
        "cc_range1_time", "cc_range2_time", "cc_range3_time", "cc_range4_time",
        "dc_range1_time", "dc_range2_time", "dc_range3_time", "dc_range4_time",
        "cv_range1_time", "cv_range2_time", "cv_range3_time", "cv_range4_time",
        "dv_range1_time", "dv_range2_time", "dv_range3_time", "dv_range4_time"};
    std::string text =
        "insert into {}(dev_id, unit_id, chl_idrow, chl_idcol, unit_nuid, "
        "chl_phyid, cali_atime, cali_mode, cali_datalen";
    for (const char* column : kRanges)
      text += std::string(", ") + column;
    text += ", cali_data, update_time)VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?";
    for (uint32_t k = 0; k < kRangeTimes; ++k)
      text += ", ?";
    text += ", ?, now()) ON DUPLICATE KEY UPDATE ";
    // A form that carries no times (slot 146) keeps those of a stored calibration.
    if (rangeTimes16) {
      for (uint32_t k = 0; k < kRangeTimes; ++k)
        text += std::string(k ? ", " : "") + kRanges[k] + "=?";
      text += ", cali_atime=?, ";
    }
    text += "cali_datalen=?, cali_data=?, update_time=now();";
    SqlStatement sql(text);
    sql.Name(DovrelSchema::kDevCali)
        .Value(uint32_t{chl.MidDevID})
        .Value(uint32_t{chl.UnitID})
        .Value(uint32_t{chl.ChlIDRow})
        .Value(uint32_t{chl.ChlIDCol})
        .Value(chl.UnitNuid)
        .Value(uint32_t{chl.PhyChlID})
        .Value(caliTimeUs)
        .Value(uint32_t{static_cast<uint8_t>(mode)})
        .Value(length);
    for (uint32_t k = 0; k < kRangeTimes; ++k)
      sql.Value(rangeTimes16 ? rangeTimes16[k] : uint64_t{0});
    sql.Blob(data, length);
    if (rangeTimes16) {
      for (uint32_t k = 0; k < kRangeTimes; ++k)
        sql.Value(rangeTimes16[k]);
      sql.Value(caliTimeUs);
    }
    sql.Value(length).Blob(data, length);
    return ExeSQLNoRs(m_s.GetDBConnect(), sql);
  }

  uint64_t PendingBytes() const override
  {
    return m_pendingBytes.load() + m_keptCompositeBytes.load() + m_queuedBytes.load();
  }
  uint64_t PendingRecords() const override { return m_pendingRecords.load(); }

  void BeforeWorkersStop() override { EndThread(m_retry); }

  void StopConnecting() override
  {
    for (HelperBlobWriter& helper : m_helpers)
      helper.conn.StopConnecting();
    for (BookLane& lane : m_lanes)
      lane.conn.StopConnecting();
  }

  bool FinishBlobWriter(CWorkerConnect* connection, int64_t waitMs) override
  {
    EndThread(m_retry);
    auto deadline = SteadyClock::now() + std::chrono::milliseconds(waitMs);
    // Worker 16 has ended: its connection is the stop's alone.
    if (connection)
      connection->SetConnectTimeout(
          std::min(connection->ConnectTimeout(), DovrelContext::kStopConnectSeconds));
    while (!m_pending.empty() && connection) {
      // At the stop a refused row does not wait for its retry time: each round tries them all.
      for (const std::unique_ptr<BlobItem>& item : m_pending)
        item->retryAt = SteadyClock::time_point{};
      const size_t before = UnstoredRows();
      Drain(connection);
      if (m_pending.empty() || SteadyClock::now() >= deadline)
        break;
      // The server took nothing of what is left while connected: it refuses those rows (their
      // table is gone, say), and waiting longer stores nothing more. They go to the journal.
      // (Rows stored behind one that is not stay kept: the count of rows still to store tells
      // whether the round stored any.)
      if (UnstoredRows() == before && connection->IsConnected())
        break;
      // The server cannot be reached at all (a fresh attempt is refused or times out): waiting
      // stores nothing, and what is held goes to the journal at once.
      if (Unreachable(*connection)) {
        deadline = SteadyClock::now();
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    m_inserter.CloseAll();
    StopHelpers();
    if (connection)
      HandOnStored(*connection);
    if (connection && BookkeepingWaits() && Unreachable(*connection))
      deadline = SteadyClock::now();
    // What the bookkeeping threads have not written by then is journaled with the rows kept.
    const bool kept = JournalRest(FinishBookkeeping(deadline));
    NotePending();
    const bool composite = FinishKeptComposite(connection);
    return kept && !m_lostRecords && composite;
  }

  // The kept items whose blob row is not stored yet.
  size_t UnstoredRows() const
  {
    return static_cast<size_t>(std::count_if(
        m_pending.begin(), m_pending.end(),
        [](const std::unique_ptr<BlobItem>& item) { return item->stage == BlobItem::kBlob; }));
  }

  // True when `connection` is not connected and a new attempt to connect fails.
  static bool Unreachable(CWorkerConnect& connection)
  {
    return !connection.IsConnected() && !connection.Reopen();
  }

  void Start() override
  {
    CThreadListHandle* writer = m_s.Worker(CThreadListHandle::kBlobWorker);
    if (!writer || !writer->Connection())
      return;
    // The bookkeeping threads connect on their own; the helper writers' connections are opened
    // here, before worker 16 can hand them anything.
    StartBookkeeping(*writer->Connection());
    for (HelperBlobWriter& helper : m_helpers)
      HelperReady(helper, *writer->Connection());
    ReplayJournal(*writer);
  }

  // Reads the journal files of the last stop and hands their rows to worker 16 in file order,
  // before any new data. A file is removed once its rows are stored. A damaged file is moved aside
  // whole and logged; its intact rows before the damage are stored all the same (the file aside
  // keeps them too: storing them again is harmless).
  void ReplayJournal(CThreadListHandle& writer)
  {
    constexpr const char* kOp = "CDovrel::Init";
    for (const std::string& path : DfJournal::ListFiles(m_s.JournalDir())) {
      std::vector<DfJournal::Entry> entries;
      std::string why;
      std::shared_ptr<JournalMark> mark;
      if (DfJournal::ReadFile(path, entries, why, m_s.JournalFiles())) {
        mark = std::make_shared<JournalMark>();
        mark->path = path;
        mark->left = static_cast<uint32_t>(entries.size());
      } else {
        const std::string aside = DfJournal::KeepAside(path);
        LogLine("%s: 暂存文件损坏, 已移至: %s, 原因: %s, 损坏处之前的完好行数: %u", kOp,
                (aside.empty() ? path : aside).c_str(), why.c_str(),
                static_cast<unsigned>(entries.size()));
        if (entries.empty())
          continue;
      }
      uint64_t records = 0;
      for (const DfJournal::Entry& entry : entries) {
        records += entry.count;
        std::unique_ptr<BlobItem> item = FromEntry(entry);
        item->journal = mark;
        // Counted until worker 16 takes it, as a cut's row (which takes it off again).
        m_queuedBytes += item->m_records.size();
        writer.Post(new CMessage(UM_WRITE_DF_BLOB, item.release()));
      }
      LogLine("%s: 重放暂存文件: %s, 行数: %u, 记录数: %llu", kOp, path.c_str(),
              static_cast<unsigned>(entries.size()), static_cast<unsigned long long>(records));
      if (mark && entries.empty())
        m_s.JournalFiles().Remove(path);
    }
  }

  ~CDovrelSaver() override
  {
    EndThread(m_retry);
    StopHelpers();
    for (const std::unique_ptr<BlobItem>& item : FinishBookkeeping(SteadyClock::now()))
      LogUnbooked(ToEntry(*item));
  }

  void NotePending()
  {
    uint64_t bytes = 0, records = 0;
    for (const std::unique_ptr<BlobItem>& item : m_pending) {
      bytes += item->m_records.size();
      if (item->stage == BlobItem::kBlob)
        records += item->m_dwCount;
    }
    m_pendingBytes = bytes;
    m_pendingRecords = records;
    m_pendingCount = m_pending.size();
  }

private:
  std::string DFTable(const VYK90::ChlTestIdS& chl) const
  {
    return m_names.GetRealTableName(chl, DovrelSchema::kDataDFBlob, 0);
  }

  // ---- the channel caches (workers 0 to 15) ----

  // Appends the records [first, end) of a batch (all of one channel) to the channel's cache under
  // one hold of the worker's map lock, cutting the cache before a record of another test, a
  // lower serial or the record `closing` (a series' last), and as soon as it is full (a series
  // that ends right after that gets its closing bookkeeping then). Records of other lengths (the
  // auxiliary records among the main channel's) share the cache: its entries take the length of
  // the longest, so that no record's bytes are cut and no row is cut off for a length alone (rows
  // of a run of one serial number each would share their key, and all but the first be ignored).
  bool CacheRecords(CThreadListHandle* worker, VYK90::DFPacket* batch, uint32_t first, uint32_t end,
                    uint32_t closing)
  {
    end = std::min(end, static_cast<uint32_t>(batch->items.size()));
    if (!worker || first >= end)
      return false;
    const VYK90::ChlTestIdS chl = BatchIdentity(*batch);
    Hold hold(worker->ChlMapLock());
    auto [it, created] = worker->ChlMap().try_emplace(VYK90::ToKey64(chl), &m_s);
    ChlDataFlash& cache = it->second;
    if (created) {
      cache.m_identity = chl;
      cache.m_tLastActive = m_s.Now();
      cache.m_dwLimit = ChlDataFlash::kRecordLimit;
    }
    for (uint32_t i = first; i < std::min(end, first + kPrefetchAhead); ++i)
      PrefetchBlock(batch->items[i].block);
    for (uint32_t i = first; i < end; ++i) {
      if (i + kPrefetchAhead < end)
        PrefetchBlock(batch->items[i + kPrefetchAhead].block);
      const VYK90::ChlPos& record = batch->items[i];
      const uint32_t length = record.block ? record.block->length : 0;
      if (cache.m_dwCount > 0) {
        if (cache.m_strTable.empty())
          cache.m_strTable = DFTable(cache.m_identity);
        if (i == closing || record.fixed.TestID != cache.m_dwTestID ||
            record.fixed.DataSN < cache.m_dwLastSN)
          Cut(cache, true, worker->Connection());
        else if (cache.m_dwCount >= cache.m_dwLimit)
          Cut(cache, false, worker->Connection());
      } else if (cache.m_dwOpenTestID != 0 &&
                 (i == closing || record.fixed.TestID != cache.m_dwOpenTestID ||
                  record.fixed.DataSN < cache.m_dwOpenLastSN)) {
        CloseSeries(cache);
      }
      cache.m_dwOpenTestID = 0;
      Append(cache, record, length, batch->saveTimeUs);
      if (cache.m_dwCount >= cache.m_dwLimit)
        CutFull(cache, worker->Connection());
    }
    return true;
  }

  // Cuts a full cache at once; its series stays open until the next record or the flush.
  void CutFull(ChlDataFlash& cache, CWorkerConnect* conn)
  {
    if (cache.m_strTable.empty())
      cache.m_strTable = DFTable(cache.m_identity);
    const uint32_t test = cache.m_dwTestID, last = cache.m_dwLastSN;
    Cut(cache, false, conn);
    cache.m_dwOpenTestID = test;
    cache.m_dwOpenLastSN = last;
  }

  // The closing bookkeeping of a series whose last records went with a cut at the limit: an item
  // without records that follows that cut's blob row to the bookkeeping threads, with the
  // channel's split state as the cut left it (a closing cut of those records would have written
  // the same rows).
  void CloseSeries(ChlDataFlash& cache)
  {
    auto item = std::make_unique<BlobItem>();
    CopySummary(cache, *item);
    item->m_dwTestID = cache.m_dwOpenTestID;
    item->m_dwFirstSN = item->m_dwLastSN = cache.m_dwOpenLastSN;
    item->m_strTable = cache.m_strTable;
    item->books = MakeBookkeeping(VYK90::ToKey64(cache.m_identity), true, cache.m_strTable);
    item->stage = BlobItem::kFirst;  // no blob row of its own
    cache.m_dwOpenTestID = 0;
    cache.m_dwOpenLastSN = 0;
    cache.m_tLastActive = m_s.Now();
    if (CThreadListHandle* writer = m_s.Worker(CThreadListHandle::kBlobWorker))
      writer->Post(new CMessage(UM_WRITE_DF_BLOB, item.release()));
  }

  void Append(ChlDataFlash& cache, const VYK90::ChlPos& record, uint32_t length, uint64_t timeUs)
  {
    cache.m_dwTestID = record.fixed.TestID;
    if (cache.m_dwCount == 0)
      cache.m_dwVarLen = length;
    else if (length > cache.m_dwVarLen)
      cache.WidenRecords(length);
    cache.AppendRecord(record.fixed, record.block ? record.block->data : nullptr, length);
    if (cache.m_dwCount == 0)
      cache.m_dwFirstSN = record.fixed.DataSN;
    cache.m_dwLastSN = record.fixed.DataSN;
    cache.m_u64Time = timeUs;
    ++cache.m_dwCount;
  }

  bool FlushPass(CThreadListHandle* worker, bool flushAll)
  {
    constexpr const char* kOp = "CDovrel::OnSaveDF";
    if (!worker)
      return false;
    // The commit pass tries the composite rows kept while the server was away.
    if (!flushAll)
      StoreKeptComposite(worker->Connection());
    const int64_t now = m_s.Now();
    bool ok = true;
    {
      Hold hold(worker->ChlMapLock());
      for (auto& [key, cache] : worker->ChlMap()) {
        if (cache.m_dwCount == 0 && cache.m_dwOpenTestID == 0)
          continue;
        if (!flushAll && std::llabs(now - cache.m_tLastActive) <= kCacheFlushAge)
          continue;
        if (cache.m_dwCount == 0) {
          CloseSeries(cache);
          continue;
        }
        if (cache.m_strTable.empty())
          cache.m_strTable = DFTable(cache.m_identity);
        if (cache.m_strTable.empty()) {
          LogLine("%s: 通道: %s 测试编号: %u 计算表名失败", kOp, cache.m_identity.ToStr().c_str(),
                  cache.m_dwTestID);
          ok = false;
          break;
        }
        Cut(cache, true, worker->Connection());
      }
    }
    // The commit timer also lets the blob writer try the rows it kept.
    if (worker->Index() == 0 && m_pendingCount.load() > 0)
      if (CThreadListHandle* writer = m_s.Worker(CThreadListHandle::kBlobWorker))
        writer->Post(new CMessage(UM_WRITE_DF_BLOB, nullptr));
    return ok;
  }

  // Hands the cache's records to worker 16 as one blob row and empties the cache (its table name
  // stays). The caller holds the worker's map lock; `conn` is the worker's connection, on which a
  // split table the row needs is made.
  void Cut(ChlDataFlash& cache, bool newSeries, CWorkerConnect* conn)
  {
    constexpr const char* kOp = "CDovrel::OnSaveDF";
    auto item = std::make_unique<BlobItem>();
    CopySummary(cache, *item);
    item->m_records = cache.ReleaseRecords();
    const uint32_t count = item->m_dwCount;

    std::string table = cache.m_strTable;
    DovrelSchema::CTableSetup setup(m_s.GetDBConnect(), m_names, m_registry);
    WorkerDFTableMaker own(conn);
    DovrelSchema::IDFTableMaker& maker =
        conn ? static_cast<DovrelSchema::IDFTableMaker&>(own) : setup;
    DovrelSchema::SplitDecision decision;
    if (m_registry.CalcChlDFSaveSplitTable(cache.m_identity, cache.m_dwTestID, cache.m_dwLastSN,
                                           cache.m_u64Time, table, newSeries, maker, decision))
      item->books = MakeBookkeeping(decision.key, decision.changed || newSeries, cache.m_strTable);
    else
      LogLine("%s, 计算分表失败, 数据保存在表: %s, 通道: %s, TESTID: %d, TSETSN", kOp,
              table.c_str(), cache.m_identity.ToStr().c_str(), static_cast<int>(cache.m_dwTestID));
    item->m_strTable = table;

    CThreadListHandle* writer = m_s.Worker(CThreadListHandle::kBlobWorker);
    if (writer) {
      // Counted until the writer takes the row: a writer that waits on a silent server leaves
      // the rows behind it in its queue, and those must count in the pool's budget as well.
      m_queuedBytes += item->m_records.size();
      writer->Post(new CMessage(UM_WRITE_DF_BLOB, item.release()));
    } else
      LogLine("%s: 数据未能保存: 写入线程不存在, 表: %s, 记录数: %u", kOp, table.c_str(), count);
    cache.m_tLastActive = m_s.Now();
    cache.m_dwCount = 0;
    cache.m_dwTestID = 0;
    cache.m_dwFirstSN = 0;
    cache.m_dwLastSN = 0;
    cache.m_u64Time = 0;
  }

  // The channel's split state and tables, taken under the split lock.
  Bookkeeping MakeBookkeeping(uint64_t key, bool newSeries, const std::string& family)
  {
    Bookkeeping books;
    Hold hold(m_registry.Lock());
    const std::optional<VYK90::ChlSplitInfo> found = m_registry.FindRecord(key);
    const uint64_t rows = m_registry.RowCount(family);
    if (!found || rows == 0)
      return books;
    const VYK90::ChlSplitInfo& r = *found;
    books.valid = true;
    books.newSeries = newSeries;
    books.r = r;
    NameBookTables(books);
    books.family = family;
    books.rows = rows;
    return books;
  }

  // The test tables of the bookkeeping's channel.
  void NameBookTables(Bookkeeping& books) const
  {
    const VYK90::ChlIdent16& c = books.r.chl;
    VYK90::ChlTestIdS chl;
    VYK90::SetChl(chl, c.DevType, c.MidDevID, c.MidNuid, c.UnitNuid, c.UnitID, c.PhyChlID,
                  c.ChlIDRow, c.ChlIDCol, c.ChlIDAuxChlIndex);
    books.backup = m_names.GetRealTableName(chl, DovrelSchema::kTestInfoBackUpdate, 0);
    books.memory = m_names.GetRealTableName(chl, DovrelSchema::kTestInfoMemory, 0);
    books.tests = m_names.GetRealTableName(chl, DovrelSchema::kTestInfo, 0);
  }

  // ---- the blob writer (worker 16) ----

  // The channel, counts, serial range, record length and time of a cache or item.
  void CopySummary(const ChlDataFlash& from, BlobItem& to)
  {
    to.m_pService = &m_s;
    to.m_identity = from.m_identity;
    to.m_dwCount = from.m_dwCount;
    to.m_dwTestID = from.m_dwTestID;
    to.m_dwVarLen = from.m_dwVarLen;
    to.m_dwFirstSN = from.m_dwFirstSN;
    to.m_dwLastSN = from.m_dwLastSN;
    to.m_u64Time = from.m_u64Time;
    to.m_dwLimit = 0;
  }

  void Keep(ChlDataFlash& item)
  {
    auto kept = std::make_unique<BlobItem>();
    if (auto* mine = dynamic_cast<BlobItem*>(&item)) {
      kept->books = std::move(mine->books);
      kept->journal = std::move(mine->journal);
      kept->stage = mine->stage;
    }
    CopySummary(item, *kept);
    kept->m_records = item.ReleaseRecords();
    kept->m_strTable = item.m_strTable;
    kept->seq = ++m_taken;
    m_pending.push_back(std::move(kept));
    NotePending();
  }

  // Writes the blob rows of the kept items in order until one cannot be written now, and hands
  // the stored ones on to the bookkeeping threads.
  void Drain(CWorkerConnect* conn)
  {
    constexpr const char* kOp = "CDovrel::WriteChlDFDataToBlob";
    while (!m_pending.empty() && conn) {
      if (!conn->IsConnected() && !m_reopen.Try(*conn)) {
        NoteOutage();
        break;
      }
      const Outcome outcome = WriteBlobs(conn);
      SetAsideTooLarge();
      HandOn(*conn);
      if (outcome == Outcome::kLost)
        NoteOutage();
      if (m_outage && m_pending.empty()) {
        LogLine("%s: 连接已恢复, 暂存数据已全部保存: %u 行", kOp, m_keptDuringOutage);
        m_outage = false;
        GiveBackKeptMemory();
      }
      if (outcome != Outcome::kDone)  // a refused row waits for its retry time
        break;
    }
    NotePending();
    NoteRefusals();
  }

  // After a pass of the blob writer: the lines of refused rows that wait (when the first is
  // refused and when the last is stored), and the retry timer armed for the earliest of them.
  void NoteRefusals()
  {
    constexpr const char* kOp = "CDovrel::WriteChlDFDataToBlob";
    std::optional<SteadyClock::time_point> next;
    uint64_t rows = 0;
    for (const std::unique_ptr<BlobItem>& item : m_pending)
      if (item->stage == BlobItem::kBlob && item->refusals > 0) {
        ++rows;
        next = next ? std::min(*next, item->retryAt) : item->retryAt;
      }
    if (next) {
      NoteKeptMemory();
      if (!m_refusing)
        LogLine("%s: 服务器拒绝数据行, 暂存待重试: %llu 行, 等待记录数: %llu", kOp,
                static_cast<unsigned long long>(rows),
                static_cast<unsigned long long>(m_pendingRecords.load()));
      m_refusing = true;
      ArmRetry(*next);
    } else if (m_refusing) {
      LogLine("%s: 被拒绝的数据行已全部保存, 等待记录数: %llu", kOp,
              static_cast<unsigned long long>(m_pendingRecords.load()));
      m_refusing = false;
      GiveBackKeptMemory();
    }
  }

  // When rows begin to be kept: the memory the allocator keeps for reuse then, which steady flow
  // needs; what the kept rows add to it goes back to the system once they are all stored.
  void NoteKeptMemory()
  {
    if (!m_outage && !m_refusing)
      m_retainedBefore = VYK90::RetainedPopulatedBytes();
  }
  void GiveBackKeptMemory()
  {
    if (m_outage || m_refusing || !m_pending.empty())
      return;
    if (const size_t freed = VYK90::TrimRetainedPopulated(m_retainedBefore); freed > 0)
      LogLine("%s: 暂存期间占用的内存已释放: %llu 字节", "CDovrel::WriteChlDFDataToBlob",
              static_cast<unsigned long long>(freed));
  }

  void ArmRetry(SteadyClock::time_point at)
  {
    {
      std::lock_guard<std::mutex> lock(m_retry.mutex);
      if (m_retry.stop)
        return;
      if (!m_retry.thread.joinable())
        m_retry.thread = std::thread([this] { RetryLoop(); });
      if (m_retry.due && *m_retry.due <= at)
        return;
      m_retry.due = at;
    }
    m_retry.wake.notify_one();
  }

  void RetryLoop()
  {
    std::unique_lock<std::mutex> lock(m_retry.mutex);
    while (!m_retry.stop) {
      if (!m_retry.due) {
        m_retry.wake.wait(lock);
        continue;
      }
      const SteadyClock::time_point due = *m_retry.due;
      auto changed = [&] { return m_retry.stop || !m_retry.due || *m_retry.due != due; };
      if (m_retry.wake.wait_until(lock, due, changed))
        continue;
      m_retry.due.reset();
      if (CThreadListHandle* writer = m_s.Worker(CThreadListHandle::kBlobWorker))
        writer->Post(new CMessage(UM_WRITE_DF_BLOB, nullptr));
    }
  }

  // Writes the blob rows of the first kGroup kept items, table by table (the rows of a table in
  // their order, several a statement), and frees each item's records once its row is stored.
  // When the round has rows of several tables, they are shared out by bytes between worker 16
  // and the helpers whose connection is open (one table a writer at least), which all write at
  // the same time; worker 16 waits for them before it goes on. A writer stops at an item that
  // cannot be written now: kLost when its connection is gone, kRefused when the item is tried
  // again later; the round's outcome is the worst of its writers'.
  Outcome WriteBlobs(CWorkerConnect* conn)
  {
    TableItems byTable;
    size_t taken = 0;
    for (size_t i = 0; i < m_pending.size() && taken < kGroup; ++i) {
      BlobItem* item = m_pending[i].get();
      if (item->stage != BlobItem::kBlob)
        continue;
      ++taken;
      auto same = [&](const auto& entry) { return *entry.first == item->m_strTable; };
      auto it = std::find_if(byTable.begin(), byTable.end(), same);
      if (it == byTable.end())
        it = byTable.insert(byTable.end(), {&item->m_strTable, {}});
      it->second.push_back(item);
    }
    std::vector<HelperBlobWriter*> helpers;
    for (HelperBlobWriter& helper : m_helpers)
      if (helpers.size() + 1 < byTable.size() && HelperReady(helper, *conn))
        helpers.push_back(&helper);
    if (helpers.empty())
      return WriteTables({conn, &m_inserter}, byTable);
    const std::vector<TableItems> shares = ShareOut(byTable, helpers.size() + 1);
    for (size_t i = 0; i < helpers.size(); ++i)
      HandOver(*helpers[i], shares[i + 1]);
    Outcome outcome = WriteTables({conn, &m_inserter}, shares[0]);
    for (HelperBlobWriter* helper : helpers)
      outcome = std::max(outcome, AwaitShare(*helper));
    return outcome;
  }

  // Shares the tables of `all` out into `parts` shares of about the same bytes, whole tables. A
  // table goes to the writer its name picks, so that its statements are prepared on one
  // connection only, unless that share is ahead of the smallest by the table's bytes or more:
  // then it goes to the smallest.
  static std::vector<TableItems> ShareOut(TableItems& all, size_t parts)
  {
    std::vector<TableItems> shares(parts);
    std::vector<uint64_t> bytes(parts, 0);
    for (auto& entry : all) {
      uint64_t size = 0;
      for (const BlobItem* item : entry.second)
        size += item->m_records.size();
      const size_t least = static_cast<size_t>(
          std::distance(bytes.begin(), std::min_element(bytes.begin(), bytes.end())));
      size_t to = std::hash<std::string>{}(*entry.first) % parts;
      if (to != least && bytes[to] >= bytes[least] + size)
        to = least;
      bytes[to] += size;
      shares[to].push_back(std::move(entry));
    }
    return shares;
  }

  // The rows of each table in turn: a table whose row is refused waits while the others go on;
  // a lost connection ends the round.
  Outcome WriteTables(BlobWriter writer, const TableItems& tables)
  {
    Outcome outcome = Outcome::kDone;
    for (const auto& [table, items] : tables) {
      const Outcome one = WriteTableBlobs(writer, *table, items);
      outcome = std::max(outcome, one);
      if (one == Outcome::kLost)
        break;
    }
    return outcome;
  }

  // Hands the kept items at the front whose blob row is stored to the bookkeeping threads, in
  // order: an item still without its row holds back those behind it, so that a channel's rows
  // and a family's row counts are written in the order of the cuts. Refused items and items
  // without split state end here.
  void HandOn(CWorkerConnect& conn)
  {
    std::vector<std::unique_ptr<BlobItem>> stored;
    for (; !m_pending.empty() && m_pending.front()->stage != BlobItem::kBlob; m_pending.pop_front())
      if (m_pending.front()->stage != BlobItem::kDone && m_pending.front()->books.valid)
        stored.push_back(std::move(m_pending.front()));
    QueueBookkeeping(conn, stored);
  }

  // At the stop: the items whose blob row is stored behind one that is not go to the
  // bookkeeping threads as well, unless a row of their channel before them is not stored (their
  // bookkeeping, or a series' closing one, would claim records that are not in the database):
  // those stay kept with the unstored rows and follow them into the journal.
  void HandOnStored(CWorkerConnect& conn)
  {
    std::deque<std::unique_ptr<BlobItem>> unstored;
    std::vector<std::unique_ptr<BlobItem>> stored;
    std::set<uint64_t> waiting;  // channels with a row not stored
    for (std::unique_ptr<BlobItem>& item : m_pending) {
      const uint64_t channel = VYK90::ToKey64(item->m_identity);
      if (item->stage == BlobItem::kBlob) {
        waiting.insert(channel);
        unstored.push_back(std::move(item));
      } else if (item->stage != BlobItem::kDone && item->books.valid) {
        if (waiting.count(channel) != 0)
          unstored.push_back(std::move(item));
        else
          stored.push_back(std::move(item));
      }
    }
    m_pending.swap(unstored);
    QueueBookkeeping(conn, stored);
  }

  // Appends the items, in order, to the queues of their bookkeeping threads.
  void QueueBookkeeping(CWorkerConnect& conn, std::vector<std::unique_ptr<BlobItem>>& stored)
  {
    if (stored.empty())
      return;
    for (std::unique_ptr<BlobItem>& item : stored)
      LeaveJournal(*item);  // a replayed bookkeeping entry; a row's left it when it was stored
    StartBookkeeping(conn);
    for (BookLane& lane : m_lanes) {
      bool wake = false;  // the lane's first item (which starts its delay) or a full round
      {
        std::lock_guard<std::mutex> lock(lane.mutex);
        for (std::unique_ptr<BlobItem>& item : stored)
          if (item && &LaneOf(item->books) == &lane) {
            if (lane.queue.empty()) {
              lane.since = SteadyClock::now();
              wake = true;
            }
            lane.queue.push_back(std::move(item));
          }
        wake = wake || lane.queue.size() >= kBookRound;
      }
      if (wake)
        lane.wake.notify_one();
    }
  }

  // The blob rows of `items` (all of `table`), kRowsPerStatement a statement. When a statement is
  // refused, its items go one by one, so that only a row the server refuses is retried.
  Outcome WriteTableBlobs(BlobWriter writer, const std::string& table,
                          const std::vector<BlobItem*>& items)
  {
    constexpr const char* kOp = "CDovrel::WriteChlDFDataToBlob";
    std::vector<BlobItem*> chunk;
    std::vector<CBlobRowInserter::Row> rows;
    const SteadyClock::time_point now = SteadyClock::now();
    for (size_t at = 0; at < items.size();) {
      chunk.clear();
      rows.clear();
      bool waiting = false;  // the table's next row waits for its retry time
      for (; at < items.size() && chunk.size() < CBlobRowInserter::kRowsPerStatement; ++at) {
        if (!Writable(*items[at])) {
          Refuse(*items[at]);
          continue;
        }
        if (items[at]->refusals > 0 && now < items[at]->retryAt) {
          waiting = true;
          break;
        }
        chunk.push_back(items[at]);
        rows.push_back(RowOf(*items[at]));
      }
      if (chunk.size() > 1 &&
          writer.inserter->InsertRows(writer.conn, table, rows.data(), rows.size())) {
        for (BlobItem* item : chunk)
          Stored(*item);
        chunk.clear();
      }
      if (chunk.size() > 1) {
        LogLine("%s: %s, 表: %s", kOp, writer.inserter->Error().c_str(), table.c_str());
        // A row of the statement is larger than the server takes, and the server ended the
        // session: the rows go one by one on a fresh one, so that only that row is set aside.
        if (PacketTooLarge(writer.inserter->ErrorNumber()) ? !writer.conn->Reopen()
                                                           : Lost(writer.conn))
          return Outcome::kLost;
      }
      for (BlobItem* item : chunk) {
        const Outcome outcome = WriteBlob(writer, *item);
        if (outcome == Outcome::kRefused)
          Defer(*item, now);
        if (outcome != Outcome::kDone)
          return outcome;
      }
      if (waiting)
        return Outcome::kRefused;
    }
    return Outcome::kDone;
  }

  // Whether the item's records make a blob row: some records, a serial range and all their
  // bytes.
  static bool Writable(const BlobItem& item)
  {
    const uint32_t whole = static_cast<uint32_t>(item.m_records.size() / item.RecordSize());
    return !item.m_records.empty() && item.m_dwCount != 0 && item.m_dwFirstSN <= item.m_dwLastSN &&
           whole >= item.m_dwCount;
  }

  // A refused row is kept and waits for its next try.
  static void Defer(BlobItem& item, SteadyClock::time_point now)
  {
    ++item.refusals;
    item.retryAt = now + RetryDelay(item.refusals);
  }

  // A replayed item no longer needs its journal entry: the file goes when the last of its items
  // is done. Once only for an item.
  void LeaveJournal(BlobItem& item)
  {
    const std::shared_ptr<JournalMark> mark = std::move(item.journal);
    if (!mark || mark->left.fetch_sub(1) != 1)
      return;
    if (!m_s.JournalFiles().Remove(mark->path))
      return;
    constexpr const char* kOp = "CDovrel::WriteChlDFDataToBlob";
    std::lock_guard<std::mutex> lock(mark->asideLock);
    if (mark->setAside == 0 && mark->unstored == 0) {
      LogLine("%s: 暂存文件的数据已全部保存, 文件已删除: %s", kOp, mark->path.c_str());
      return;
    }
    std::string rest;
    if (mark->setAside != 0) {
      rest += ", 移出的行数: " + std::to_string(mark->setAside) + ", 已移至: ";
      for (size_t i = 0; i < mark->asideFiles.size(); ++i)
        rest += (i ? "; " : "") + mark->asideFiles[i];
    }
    if (mark->unstored != 0)
      rest += ", 未能保存的行数: " + std::to_string(mark->unstored.load());
    LogLine("%s: 暂存文件已处理, 文件已删除: %s, 已保存行数: %u%s", kOp, mark->path.c_str(),
            mark->stored.load(), rest.c_str());
  }

  // A replayed row set aside into `path`, for the line of its journal file.
  static void NoteSetAside(const BlobItem& item, const std::string& path)
  {
    if (!item.journal)
      return;
    JournalMark& mark = *item.journal;
    std::lock_guard<std::mutex> lock(mark.asideLock);
    ++mark.setAside;
    if (std::find(mark.asideFiles.begin(), mark.asideFiles.end(), path) == mark.asideFiles.end())
      mark.asideFiles.push_back(path);
  }

  // Moves the rows that the server takes in no packet (marked tooLarge by the round) out of the
  // queue, into the channel's set-aside file beside the journal, which no start replays (see
  // DfJournal::kSetAsideSuffix), and names each in the log with the reason and the file. Their
  // bookkeeping goes on in order, so that the rows behind them are stored and found. A row that
  // cannot be written there is kept and tried again, as a refused row.
  void SetAsideTooLarge()
  {
    constexpr const char* kOp = "CDovrel::WriteChlDFDataToBlob";
    bool moved = false;
    for (const std::unique_ptr<BlobItem>& owned : m_pending) {
      BlobItem& item = *owned;
      if (!item.tooLarge || item.stage != BlobItem::kBlob)
        continue;
      item.tooLarge = false;
      std::string path, why;
      if (!WriteSetAside(item, path, why)) {
        if (!std::exchange(item.asideFailed, true))  // not again with every try
          LogLine("%s: 服务器不接受的数据行未能移出, 暂存待重试: %s, 原因: %s", kOp, path.c_str(),
                  why.c_str());
        Defer(item, SteadyClock::now());
        continue;
      }
      LogLine(
          "%s: 数据行 %llu 字节, 超过服务器一次接受的数据包 (max_allowed_packet), 不再重试, "
          "已移至: %s, 表: %s, 通道: %s, 测试编号: %u, 数据序号: %u-%u, 记录数: %u",
          kOp, static_cast<unsigned long long>(size_t{item.m_dwCount} * item.RecordSize()),
          path.c_str(), item.m_strTable.c_str(), item.m_identity.ToStr().c_str(), item.m_dwTestID,
          item.m_dwFirstSN, item.m_dwLastSN, item.m_dwCount);
      item.stage = BlobItem::kFirst;
      VYK90::PopulatedBytes().swap(item.m_records);
      NoteSetAside(item, path);
      LeaveJournal(item);
      moved = true;
    }
    if (moved)
      NotePending();
  }

  // Appends the item's row (its records, without bookkeeping: that goes on now) to the channel's
  // set-aside file; when a file there is not a journal, the row goes to a numbered one beside it.
  // False with `why`.
  bool WriteSetAside(const BlobItem& item, std::string& path, std::string& why)
  {
    const std::string folder = m_s.JournalDir();
    platform::FileSystem& files = m_s.JournalFiles();
    const std::string base =
        DfJournal::FileOf(folder, item.m_identity) + DfJournal::kSetAsideSuffix;
    path = base;
    errno = 0;
    if (!files.MakeFolder(folder)) {
      why = "cannot make the folder " + folder + ": " +
            DfJournal::SystemReason(errno != 0 ? errno : EIO);
      return false;
    }
    DfJournal::Entry e = ToEntry(item);
    e.hasBooks = false;
    e.newSeries = false;
    e.split = {};
    e.familyRows = 0;
    const std::vector<DfJournal::Entry> entries{std::move(e)};
    bool foreign = false;
    for (int n = 1; !DfJournal::AppendFile(path, entries, why, files, &foreign); ++n) {
      if (!foreign || n >= kSetAsideNames)
        return false;
      path = base + "." + std::to_string(n);
    }
    return true;
  }

  // Gives up on an item whose records cannot make a blob row: logged, and the item is done.
  void Refuse(BlobItem& item)
  {
    m_lostRecords = true;
    constexpr const char* kOp = "CDovrel::WriteChlDFDataToBlob";
    if (item.m_records.empty())
      LogLine("%s: ChlDF.m_pDF is NULL", kOp);
    LogLine("%s: 数据未能保存: 表: %s, 通道: %s, 测试编号: %u, 数据序号: %u-%u, 记录数: %u", kOp,
            item.m_strTable.c_str(), item.m_identity.ToStr().c_str(), item.m_dwTestID,
            item.m_dwFirstSN, item.m_dwLastSN, item.m_dwCount);
    item.stage = BlobItem::kDone;
    if (item.journal)
      ++item.journal->unstored;
    LeaveJournal(item);
  }

  // Runs the bookkeeping of the items in `group` that are past their blob row, stage by stage;
  // an item whose statement failed skips its later stages. A refused row of the running-test
  // table does not: that memory table fills up, and the test table's rows, through which the
  // readers find the test's detail data, must not wait for room in it. False when the connection
  // was lost on the way (the items keep their stage).
  static bool RunBookkeeping(CWorkerConnect* conn, const std::vector<BlobItem*>& group)
  {
    std::vector<BlobItem*> items = AtStage(group, BlobItem::kFirst);
    std::vector<char> refused;
    if (!items.empty()) {
      std::vector<char> backup, memory;
      if (!RunRows(conn, items, {BookRow::kBackup}, backup) ||
          !RunRows(conn, items, {BookRow::kMemory}, memory) ||
          !RunRows(conn, items, {BookRow::kRowCount}, refused))
        return false;
      for (size_t i = 0; i < items.size(); ++i)
        refused[i] = refused[i] || backup[i];
      if (std::find(refused.begin(), refused.end(), 1) != refused.end() ||
          std::find(memory.begin(), memory.end(), 1) != memory.end())
        CLogFile::GetInstance().WriteCode(kCodeSplitBookkeeping);
      for (size_t i = 0; i < items.size(); ++i)
        items[i]->stage =
            !refused[i] && items[i]->books.newSeries ? BlobItem::kTestRows : BlobItem::kDone;
    }
    items = AtStage(group, BlobItem::kTestRows);
    if (!items.empty()) {
      if (!RunRows(conn, items, {BookRow::kTests}, refused))
        return false;
      for (size_t i = 0; i < items.size(); ++i)
        items[i]->stage = refused[i] ? BlobItem::kDone : BlobItem::kBackupDone;
    }
    items = AtStage(group, BlobItem::kBackupDone);
    if (!items.empty()) {
      if (!RunRows(conn, items, {BookRow::kBackupEnd}, refused))
        return false;
      for (BlobItem* item : items)
        item->stage = BlobItem::kDone;
    }
    return true;
  }

  // The items at `stage`; those at the first stage without split state are done at once.
  static std::vector<BlobItem*> AtStage(const std::vector<BlobItem*>& group, BlobItem::Stage stage)
  {
    std::vector<BlobItem*> out;
    for (BlobItem* item : group) {
      if (item->stage == BlobItem::kFirst && !item->books.valid)
        item->stage = BlobItem::kDone;
      if (item->stage == stage)
        out.push_back(item);
    }
    return out;
  }

  // Runs the rows of each kind for the items (the backup-update rows for new series only), table
  // by table and in item order, kRowsPerStatement rows a statement; every statement runs even
  // after one failed, and `refused` (one flag per item) marks the items of a failed one. False
  // when the connection was lost.
  static bool RunRows(CWorkerConnect* conn, const std::vector<BlobItem*>& items,
                      std::initializer_list<BookRow> kinds, std::vector<char>& refused)
  {
    refused.assign(items.size(), 0);
    for (const BookRow kind : kinds) {
      const bool seriesOnly = kind == BookRow::kBackup;
      std::vector<std::pair<const std::string*, std::vector<size_t>>> byTable;
      for (size_t i = 0; i < items.size(); ++i) {
        if (seriesOnly && !items[i]->books.newSeries)
          continue;
        const std::string& table = BookTable(items[i]->books, kind);
        auto same = [&](const auto& entry) { return *entry.first == table; };
        auto it = std::find_if(byTable.begin(), byTable.end(), same);
        if (it == byTable.end())
          it = byTable.insert(byTable.end(), {&table, {}});
        it->second.push_back(i);
      }
      for (const auto& [table, indices] : byTable)
        for (size_t at = 0; at < indices.size(); at += kRowsPerStatement) {
          const size_t end = std::min(indices.size(), at + kRowsPerStatement);
          std::vector<const Bookkeeping*> part;
          for (size_t k = at; k < end; ++k)
            part.push_back(&items[indices[k]]->books);
          if (ExeSQLNoRs(conn, BookStatement(kind, part)))
            continue;
          if (Lost(conn))
            return false;
          for (size_t k = at; k < end; ++k)
            refused[indices[k]] = 1;
        }
    }
    return true;
  }

  // ---- the helper blob writers ----

  // Whether a helper can take a share: its thread runs (started by Start or on the first call, on
  // a further session of the login of `conn`, worker 16's) and its connection is open (a closed one
  // is tried again at most every kReopenPause; meanwhile worker 16 and the other helpers write).
  bool HelperReady(HelperBlobWriter& w, const CWorkerConnect& conn)
  {
    if (!w.thread.joinable()) {
      w.conn.CopySettings(conn);
      w.thread = std::thread([this, &w] { HelperLoop(w); });
    }
    return w.conn.IsConnected() || w.reopen.Try(w.conn);
  }

  static void HandOver(HelperBlobWriter& w, const TableItems& share)
  {
    {
      std::lock_guard<std::mutex> lock(w.mutex);
      w.share = &share;
    }
    w.wake.notify_one();
  }

  static Outcome AwaitShare(HelperBlobWriter& w)
  {
    std::unique_lock<std::mutex> lock(w.mutex);
    w.done.wait(lock, [&w] { return w.share == nullptr; });
    return w.outcome;
  }

  void HelperLoop(HelperBlobWriter& w)
  {
    std::unique_lock<std::mutex> lock(w.mutex);
    while (true) {
      w.wake.wait(lock, [&w] { return w.stop || w.share; });
      if (!w.share)
        return;
      const TableItems* share = w.share;
      lock.unlock();
      const Outcome outcome = WriteTables({&w.conn, &w.inserter}, *share);
      lock.lock();
      w.outcome = outcome;
      w.share = nullptr;
      w.done.notify_one();
    }
  }

  // Ends the helpers' threads and closes their statements and connections. Worker 16 (or
  // FinishBlobWriter, or the destructor) when no share is out.
  void StopHelpers()
  {
    for (HelperBlobWriter& w : m_helpers) {
      EndThread(w);
      w.inserter.CloseAll();
      w.conn.Close();
    }
  }

  // ---- the bookkeeping threads ----

  // The lane of a family: every row of a channel, of its unit's tables and of its family's row
  // count goes through one lane, in order.
  BookLane& LaneOf(const Bookkeeping& books)
  {
    return m_lanes[std::hash<std::string>{}(books.family) % kBookLanes];
  }

  // Starts the bookkeeping threads, each on its own connection, a further session of the login of
  // `conn` (worker 16's), unless they run already. Start, worker 16 or FinishBlobWriter only.
  void StartBookkeeping(const CWorkerConnect& conn)
  {
    for (BookLane& lane : m_lanes) {
      if (lane.thread.joinable())
        continue;
      lane.conn.CopySettings(conn);
      lane.thread = std::thread([this, &lane] { BookkeepingLoop(lane); });
    }
  }

  // Writes the bookkeeping of the lane's queued items in order, up to kGroup items a round, so
  // that the rows of the items that arrived in the meantime go together in the next. A round
  // starts when worker 16 is idle (`go`), kBookRound items wait or the oldest has waited
  // kBookDelay. When the connection is gone, the items keep their stage and place and are tried
  // again every kReopenPause.
  static void BookkeepingLoop(BookLane& lane)
  {
    lane.conn.Reopen();  // a failure is tried again with the first round
    std::vector<BlobItem*> group;
    std::unique_lock<std::mutex> lock(lane.mutex);
    auto due = [&lane] {
      return lane.stop || (!lane.queue.empty() && (lane.go || lane.queue.size() >= kBookRound ||
                                                   SteadyClock::now() - lane.since >= kBookDelay));
    };
    while (!lane.stop) {
      if (lane.outage)
        lane.wake.wait_for(lock, kReopenPause, [&lane] { return lane.stop; });
      else if (lane.queue.empty())
        lane.wake.wait(lock, [&lane] { return lane.stop || !lane.queue.empty(); });
      else
        lane.wake.wait_until(lock, lane.since + kBookDelay, due);
      if (lane.stop || lane.queue.empty() || (!lane.outage && !due()))
        continue;
      lane.go = false;
      group.clear();
      for (size_t i = 0; i < lane.queue.size() && i < kGroup; ++i)
        group.push_back(lane.queue[i].get());
      lock.unlock();
      const bool connected = lane.conn.IsConnected() || lane.conn.Reopen();
      const bool written = connected && RunBookkeeping(&lane.conn, group);
      lock.lock();
      while (!lane.queue.empty() && lane.queue.front()->stage == BlobItem::kDone)
        lane.queue.pop_front();
      lane.since = SteadyClock::now();
      NoteBookkeeping(lane, written);
      lane.done.notify_all();
    }
  }

  // After a round of a bookkeeping thread (which holds the lane's lock): the outage lines.
  static void NoteBookkeeping(BookLane& lane, bool written)
  {
    constexpr const char* kOp = "CDovrel::UpdateChlDFSplitTable";
    const auto kept = static_cast<unsigned>(lane.queue.size());
    if (!written && !lane.outage) {
      lane.outage = true;
      if (!lane.keptLogged)
        LogLine("%s: 数据库连接断开, 分表记录暂存待重试: %u 项", kOp, kept);
      lane.keptLogged = true;
    }
    if (written)
      lane.outage = false;
    if (written && lane.keptLogged && kept == 0) {
      LogLine("%s: 连接已恢复, 暂存分表记录已全部保存", kOp);
      lane.keptLogged = false;
    }
  }

  // Worker 16 with nothing more queued waits until the bookkeeping threads have written what
  // they were given (or lost their connection), so that an idle blob writer means stored
  // bookkeeping. A new item ends the wait, and so does kBookWaitMax.
  void AwaitBookkeeping(CThreadListHandle& worker)
  {
    const auto deadline = SteadyClock::now() + kBookWaitMax;
    for (BookLane& lane : m_lanes) {
      std::unique_lock<std::mutex> lock(lane.mutex);
      while (!lane.queue.empty() && !lane.outage && worker.Outstanding(UM_WRITE_DF_BLOB) <= 1 &&
             SteadyClock::now() < deadline)
        Go(lane, lock);
    }
  }

  // Lets the lane (whose lock is held) start a round now and waits a little for it.
  static void Go(BookLane& lane, std::unique_lock<std::mutex>& lock)
  {
    lane.go = true;
    lane.wake.notify_one();
    lane.done.wait_for(lock, kBookPoll);
  }

  // Whether a bookkeeping thread holds items not yet written.
  bool BookkeepingWaits()
  {
    for (BookLane& lane : m_lanes) {
      std::lock_guard<std::mutex> lock(lane.mutex);
      for (const std::unique_ptr<BlobItem>& item : lane.queue)
        if (item->stage != BlobItem::kDone)
          return true;
    }
    return false;
  }

  // Gives the bookkeeping threads until `deadline` to write what they hold, ends them and returns
  // the items whose bookkeeping is not written, in their order (their rows are stored and their
  // records freed: the caller journals their bookkeeping alone).
  std::vector<std::unique_ptr<BlobItem>> FinishBookkeeping(SteadyClock::time_point deadline)
  {
    for (BookLane& lane : m_lanes) {
      std::unique_lock<std::mutex> lock(lane.mutex);
      if (!lane.thread.joinable())
        continue;
      while (!lane.queue.empty() && SteadyClock::now() < deadline)
        Go(lane, lock);
    }
    std::vector<std::unique_ptr<BlobItem>> left;
    for (BookLane& lane : m_lanes) {
      EndThread(lane);
      for (std::unique_ptr<BlobItem>& item : lane.queue)
        if (item->stage != BlobItem::kDone)
          left.push_back(std::move(item));
      lane.queue.clear();
      lane.conn.Close();
    }
    return left;
  }

  // The bookkeeping of a stored row that is lost (neither written nor journaled).
  static void LogUnbooked(const DfJournal::Entry& e)
  {
    LogLine("%s: 服务停止, 分表记录未能保存: 表: %s, 通道: %s, 测试编号: %u, 数据序号: %u-%u",
            "CDovrel::UnInit", e.table.c_str(), e.chl.ToStr().c_str(), e.testId, e.firstSn,
            e.lastSn);
  }

  void NoteOutage()
  {
    NoteKeptMemory();
    if (!m_outage) {
      m_outage = true;
      m_keptDuringOutage = 0;
      NotePending();
      LogLine("%s: 数据库连接断开, 数据暂存待重试: %u 行, 等待记录数: %llu",
              "CDovrel::WriteChlDFDataToBlob", static_cast<unsigned>(m_pending.size()),
              static_cast<unsigned long long>(m_pendingRecords.load()));
    }
    // The connection is tried again then even when no new data arrive.
    ArmRetry(SteadyClock::now() + kReopenPause);
    m_keptDuringOutage =
        static_cast<unsigned>(std::max<size_t>(m_keptDuringOutage, m_pending.size()));
  }

  // After a failed statement: whether the connection itself is gone (a ping tells when the
  // client did not notice).
  static bool Lost(CWorkerConnect* conn) { return !conn->IsConnected() || !conn->Ping(); }

  // One item's blob row (a writable item).
  Outcome WriteBlob(BlobWriter writer, BlobItem& item)
  {
    constexpr const char* kOp = "CDovrel::WriteChlDFDataToBlob";
    if (item.asideFailed) {
      // The server took it in no packet before: only its set-aside is tried again, without
      // sending it (which would cost the session again).
      item.tooLarge = true;
      return Outcome::kDone;
    }
    if (!writer.inserter->Insert(writer.conn, item.m_strTable, RowOf(item))) {
      if (item.refusals == 0)  // a row refused again is not logged with every try
        LogLine("%s: %s, 表: %s", kOp, writer.inserter->Error().c_str(), item.m_strTable.c_str());
      if (PacketTooLarge(writer.inserter->ErrorNumber())) {
        // No later try stores it: worker 16 sets it aside after the round, and the rows behind
        // it go on. The server ends a session that sent it such a packet: a fresh one goes on.
        item.tooLarge = true;
        return writer.conn->Reopen() ? Outcome::kDone : Outcome::kLost;
      }
      return Lost(writer.conn) ? Outcome::kLost : Outcome::kRefused;
    }
    Stored(item);
    return Outcome::kDone;
  }

  static CBlobRowInserter::Row RowOf(const BlobItem& item)
  {
    CBlobRowInserter::Row row;
    row.testId = item.m_dwTestID;
    row.firstSn = item.m_dwFirstSN;
    row.lastSn = item.m_dwLastSN;
    row.count = item.m_dwCount;
    row.recordLen = item.RecordSize();
    row.insertTimeUs = GetNowUs();
    row.data = item.m_records.data();
    row.size = size_t{item.m_dwCount} * item.RecordSize();
    return row;
  }

  // After an item's blob row is stored: the channel's last record is noted, the counters move
  // on and the records are freed; the bookkeeping is next.
  void Stored(BlobItem& item)
  {
    const uint8_t* last = item.Record(item.m_dwCount - 1);
    VYK90::DfFixed9022 head;
    std::memcpy(&head, last, kFixedSize);
    m_s.SaveChlDFCacheInfo(item.m_identity, head, last + kFixedSize, item.m_dwVarLen);
    m_s.AddSaveCounters(1, item.m_dwCount);
    item.stage = BlobItem::kFirst;
    VYK90::PopulatedBytes().swap(item.m_records);
    if (item.journal)
      ++item.journal->stored;
    LeaveJournal(item);
  }

  // ---- the journal of the rows kept at the stop ----

  DfJournal::Entry ToEntry(const BlobItem& item) const
  {
    DfJournal::Entry e;
    e.table = item.m_strTable;
    e.chl = item.m_identity;
    e.testId = item.m_dwTestID;
    e.firstSn = item.m_dwFirstSN;
    e.lastSn = item.m_dwLastSN;
    e.count = item.m_dwCount;
    e.dataLength = item.m_dwVarLen;
    e.timeUs = item.m_u64Time;
    e.hasBooks = item.books.valid;
    e.newSeries = item.books.newSeries;
    e.split = item.books.r;
    e.familyRows = item.books.rows;
    e.booksLeft = StepOf(item.stage);
    if (e.booksLeft != DfJournal::BookStep::kNone)
      return e;  // the row is stored: its bookkeeping alone is left
    const size_t bytes = size_t{item.m_dwCount} * item.RecordSize();
    e.records.assign(item.m_records.begin(), item.m_records.begin() + bytes);
    return e;
  }

  // The journal's name of the bookkeeping step an item is at, and back.
  static DfJournal::BookStep StepOf(BlobItem::Stage stage)
  {
    switch (stage) {
      case BlobItem::kFirst: return DfJournal::BookStep::kFirst;
      case BlobItem::kTestRows: return DfJournal::BookStep::kTestRows;
      case BlobItem::kBackupDone: return DfJournal::BookStep::kBackupEnd;
      default: break;
    }
    return DfJournal::BookStep::kNone;
  }
  static BlobItem::Stage StageOf(DfJournal::BookStep step)
  {
    switch (step) {
      case DfJournal::BookStep::kFirst: return BlobItem::kFirst;
      case DfJournal::BookStep::kTestRows: return BlobItem::kTestRows;
      case DfJournal::BookStep::kBackupEnd: return BlobItem::kBackupDone;
      case DfJournal::BookStep::kNone: break;
    }
    return BlobItem::kBlob;
  }

  std::unique_ptr<BlobItem> FromEntry(const DfJournal::Entry& e)
  {
    auto item = std::make_unique<BlobItem>();
    item->m_pService = &m_s;
    item->m_identity = e.chl;
    item->m_dwCount = e.count;
    item->m_dwTestID = e.testId;
    item->m_dwVarLen = e.dataLength;
    item->m_dwFirstSN = e.firstSn;
    item->m_dwLastSN = e.lastSn;
    item->m_u64Time = e.timeUs;
    item->m_dwLimit = 0;
    item->m_strTable = e.table;
    item->m_records.assign(e.records.begin(), e.records.end());
    item->stage = StageOf(e.booksLeft);  // a stored row's bookkeeping goes on where it stopped
    if (e.hasBooks) {
      item->books.valid = true;
      item->books.newSeries = e.newSeries;
      item->books.r = e.split;
      item->books.rows = e.familyRows;
      item->books.family = DFTable(e.chl);
      NameBookTables(item->books);
    }
    return item;
  }

  // Writes the rows still kept at the stop, and the bookkeeping left of rows stored already
  // (`unbooked`), into the journal: one file per channel, each channel's in the order of its cuts.
  // What cannot be written there is logged as lost, and the result is false.
  bool JournalRest(std::vector<std::unique_ptr<BlobItem>> unbooked)
  {
    bool kept = true;
    std::map<uint64_t, std::pair<VYK90::ChlTestIdS, std::vector<const BlobItem*>>> byChannel;
    auto add = [&byChannel](const BlobItem& item) {
      auto& slot = byChannel[VYK90::ToKey64(item.m_identity)];
      slot.first = item.m_identity;
      slot.second.push_back(&item);
    };
    for (const std::unique_ptr<BlobItem>& item : m_pending) {
      if (item->stage == BlobItem::kBlob && !Writable(*item)) {  // records that make no row
        Refuse(*item);                                           // cannot be kept either
        continue;
      }
      if (item->stage == BlobItem::kBlob || (item->stage != BlobItem::kDone && item->books.valid))
        add(*item);
    }
    for (const std::unique_ptr<BlobItem>& item : unbooked)
      add(*item);
    const std::string folder = m_s.JournalDir();
    platform::FileSystem& files = m_s.JournalFiles();
    // Why the folder could not be made (0: it stands).
    int folderError = 0;
    errno = 0;
    if (!byChannel.empty() && !files.MakeFolder(folder))
      folderError = errno != 0 ? errno : EIO;
    for (auto& [key, channel] : byChannel) {
      std::stable_sort(channel.second.begin(), channel.second.end(),
                       [](const BlobItem* a, const BlobItem* b) { return a->seq < b->seq; });
      std::vector<DfJournal::Entry> entries;
      for (const BlobItem* item : channel.second)
        entries.push_back(ToEntry(*item));
      if (!WriteChannelJournal(channel.first, entries, folderError))
        kept = false;
    }
    m_pending.clear();
    return kept;
  }

  // Writes the journal file of a channel (in the folder, unless `folderError` says why it could
  // not be made) and logs it, or logs every row and bookkeeping of it as lost and returns false.
  bool WriteChannelJournal(const VYK90::ChlTestIdS& chl,
                           const std::vector<DfJournal::Entry>& entries, int folderError)
  {
    constexpr const char* kOp = "CDovrel::UnInit";
    const std::string folder = m_s.JournalDir();
    const std::string path = DfJournal::FileOf(folder, chl);
    unsigned rows = 0, books = 0;
    uint64_t records = 0;
    for (const DfJournal::Entry& e : entries) {
      if (e.booksLeft != DfJournal::BookStep::kNone) {
        ++books;
        continue;
      }
      ++rows;
      records += e.count;
    }
    std::string why =
        "cannot make the folder " + folder + ": " + DfJournal::SystemReason(folderError);
    bool durable = false;
    if (folderError == 0 && DfJournal::WriteFile(path, entries, why, m_s.JournalFiles(), &durable)) {
      // The file is whole under its name: its rows are kept, only not known to outlast a crash.
      if (!durable)
        LogLine("%s: 暂存文件已写入, 但未能确认其保存到磁盘: %s, 原因: %s", kOp, path.c_str(),
                why.c_str());
      if (rows > 0)
        LogLine("%s: 服务停止, 数据写入暂存文件待下次启动保存: %s, 行数: %u, 记录数: %llu", kOp,
                path.c_str(), rows, static_cast<unsigned long long>(records));
      if (books > 0)
        LogLine("%s: 服务停止, 已保存行的分表记录写入暂存文件待下次启动保存: %s, 项数: %u", kOp,
                path.c_str(), books);
      return true;
    }
    LogLine("%s: 暂存文件写入失败: %s, 原因: %s", kOp, path.c_str(), why.c_str());
    for (const DfJournal::Entry& e : entries) {
      if (e.booksLeft != DfJournal::BookStep::kNone)
        LogUnbooked(e);
      else
        LogLine(
            "%s: 服务停止, 数据未能保存: 表: %s, 通道: %s, 测试编号: %u, 数据序号: %u-%u, "
            "记录数: %u",
            kOp, e.table.c_str(), e.chl.ToStr().c_str(), e.testId, e.firstSn, e.lastSn, e.count);
    }
    return false;
  }

  // ---- composite rows ----

  template <class Conn>
  bool InsertComposite(Conn* conn, const VYK90::DFPacket& batch, const VYK90::ChlPos& record,
                       uint64_t atime, uint32_t dataType)
  {
    uint8_t blob[kRecordBytes];
    const uint32_t n = record.CopyOut(blob);
    SqlStatement sql(
        "insert ignore into {}(mid_nuid, chltest_uid, test_datasn, unit_nuid, "
        "step_id,  step_type, test_time, test_atime, test_len, test_data, "
        "data_type, update_time) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, now()) ;");
    const std::string table =
        m_names.GetRealTableName(BatchIdentity(batch), DovrelSchema::kDataComprehensive, 0);
    sql.Name(table)
        .Value(batch.MidNuid)
        .Value(record.fixed.TestID)
        .Value(record.fixed.DataSN)
        .Value(batch.UnitNuid)
        .Value(uint32_t{record.fixed.StepID})
        .Value(uint32_t{record.fixed.StepType})
        .Value(RecordTimeUs(record.fixed, 0))
        .Value(atime)
        .Value(n)
        .Blob(blob, n)
        .Value(dataType);
    if (RunReconnecting(conn, sql)) {
      StoreKeptComposite(conn);
      return true;
    }
    // No server took or refused the row (it is away): the row is kept until one answers again.
    if (conn && sql.Valid() && !conn->IsConnected())
      KeepComposite(std::move(sql), KeptRowText(table, BatchIdentity(batch), record.fixed, dataType));
    return false;
  }

  void KeepComposite(SqlStatement sql, std::string what)
  {
    uint64_t bytes = sql.Template().size();
    for (const SqlStatement::Param& p : sql.Params())
      bytes += sizeof p + p.bytes.size();
    std::lock_guard<std::mutex> hold(m_compositeMutex);
    if (m_keptComposite.empty())
      LogLine("%s: 数据库连接断开, 综合数据暂存待重试", "CDovrel::OnSaveComprehensive");
    m_keptComposite.push_back({std::move(sql), std::move(what), bytes});
    m_keptCompositeBytes += bytes;
  }

  // Stores the kept composite rows on `conn`, in their order, until one finds no server again
  // (it and the rest stay kept). A row the server refuses is given up, named in the log, as a
  // row refused on its first try is. True when no row is kept any more.
  template <class Conn>
  bool StoreKeptComposite(Conn* conn)
  {
    constexpr const char* kOp = "CDovrel::OnSaveComprehensive";
    std::deque<KeptComposite> rows;
    {
      std::lock_guard<std::mutex> hold(m_compositeMutex);
      if (m_keptComposite.empty())
        return true;
      rows.swap(m_keptComposite);
    }
    bool stored = false;
    while (!rows.empty() && conn) {
      if (RunReconnecting(conn, rows.front().sql)) {
        stored = true;
      } else if (!conn->IsConnected()) {
        break;
      } else {
        LogLine("%s: 服务器拒绝暂存的综合数据, 未能保存: %s", kOp, rows.front().what.c_str());
      }
      m_keptCompositeBytes -= rows.front().bytes;
      rows.pop_front();
    }
    std::lock_guard<std::mutex> hold(m_compositeMutex);
    // Rows kept meanwhile by other workers came later.
    m_keptComposite.insert(m_keptComposite.begin(), std::make_move_iterator(rows.begin()),
                           std::make_move_iterator(rows.end()));
    if (m_keptComposite.empty() && stored)
      LogLine("%s: 连接已恢复, 暂存综合数据已全部保存", kOp);
    return m_keptComposite.empty();
  }

  // At the stop, once the workers ended: the kept composite rows are stored on `connection` when
  // it answers; those left are named as lost. True when none was lost.
  bool FinishKeptComposite(CWorkerConnect* connection)
  {
    {
      std::lock_guard<std::mutex> hold(m_compositeMutex);
      if (m_keptComposite.empty())
        return true;
    }
    if (connection && !Unreachable(*connection) && StoreKeptComposite(connection))
      return true;
    std::lock_guard<std::mutex> hold(m_compositeMutex);
    for (const KeptComposite& row : m_keptComposite)
      LogLine("%s: 服务停止, 综合数据未能保存: %s", "CDovrel::UnInit", row.what.c_str());
    m_keptComposite.clear();
    m_keptCompositeBytes = 0;
    return false;
  }

  DovrelContext& m_s;
  DovrelSchema::CTableNames m_names;
  DovrelSchema::CSplitTableRegistry m_registry;
  // Worker 16 only (and FinishBlobWriter after it ended).
  std::deque<std::unique_ptr<BlobItem>> m_pending;
  uint64_t m_taken = 0;  // items taken so far (BlobItem::seq)
  CBlobRowInserter m_inserter;
  std::array<HelperBlobWriter, kHelperWriters> m_helpers;
  PacedReopen m_reopen;
  bool m_outage = false;
  std::atomic<bool> m_lostRecords{false};  // records that made no row were given up (logged)
  size_t m_retainedBefore = 0;  // worker 16: the allocator's kept memory when rows began to wait
  bool m_refusing = false;      // a refused row waits (its first refusal is logged)
  unsigned m_keptDuringOutage = 0;
  std::atomic<size_t> m_pendingCount{0};
  std::atomic<uint64_t> m_pendingBytes{0};
  std::atomic<uint64_t> m_pendingRecords{0};  // of the kept rows not yet stored
  std::atomic<uint64_t> m_queuedBytes{0};     // of the rows posted to worker 16, not yet taken
  RetryTimer m_retry;
  std::array<BookLane, kBookLanes> m_lanes;
  // Composite rows kept while no server answered: any worker keeps and stores them.
  struct KeptComposite {
    SqlStatement sql;
    std::string what;  // the row in the log
    uint64_t bytes = 0;
  };
  std::mutex m_compositeMutex;
  std::deque<KeptComposite> m_keptComposite;  // under m_compositeMutex
  std::atomic<uint64_t> m_keptCompositeBytes{0};
};

}  // namespace

std::unique_ptr<IDovrelSaver> MakeDovrelSaver(DovrelContext& service)
{
  return std::make_unique<CDovrelSaver>(service);
}
