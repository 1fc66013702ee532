// The service's worker threads: a message queue per worker and the dispatcher of its messages.
//
// CThreadWinList is a thread over a queue guarded by a mutex and a condition variable. Post never
// drops a message (a queue above its high-water mark is logged once per crossing) and wakes the
// thread only when it sleeps (a thread that has just worked finds the message within a
// millisecond by itself); the thread takes up to 512 messages at a time and hands each to
// OnMessage, then deletes it. Stop asks the thread to end: it first drains what is queued, then
// ends by itself; nothing is force-terminated.
// Wait bounds the wait for that end and logs when the bound is exceeded.
//
// CThreadListHandle is one worker: its own connection (owned by the service object), the service
// object and the per-channel caches of detail records (which hold their records in the blob's own
// layout, so the blob writer needs no work buffer of its own). Its handlers run on its thread
// only. Its destructor stops and joins the thread before anything
// it uses goes away.
//
// Ownership: Post takes ownership of the message; a message's payload is the dispatcher's to
// delete. Threads: Post from any thread; OnMessage on the worker's thread only.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dblib/core/db_connect.h"
#include "dblib/support/populated_allocator.h"
#include "dblib/support/records.h"
#include "logging/locks.h"

class DovrelContext;

// Message types of the workers.
enum : int32_t {
  UM_SAVE_DF = 1,
  UM_TIMER_COMMIT = 3,
  UM_PING_DB = 4,
  UM_WRITE_DF_BLOB = 5,
  UM_FREE_IDLECHL_DFBLOCK = 6,
  UM_FORCE_SAVE_DF = 7,
  UM_CUT_ALL_DF = 8,  // cuts every channel cache of the worker (the stop)
};

class CMessage {
public:
  CMessage(int32_t type, void* payload) : m_nType(type), m_pPayload(payload) {}
  virtual ~CMessage() = default;  // does not delete the payload

  int32_t m_nType;
  void* m_pPayload;
};

class CThreadWinList {
public:
  static constexpr size_t kTakeBatch = 512;
  static constexpr size_t kHighWater = 10000;
  static constexpr int kTypeCount = 9;  // message types counted by PostedCount
  // A thread that handled messages within kBusySpan looks at its queue every kPollPeriod by
  // itself; Post wakes it only when kWakeAt messages wait. An idle thread sleeps until a post.
  static constexpr std::chrono::milliseconds kPollPeriod{1};
  static constexpr std::chrono::milliseconds kBusySpan{100};
  static constexpr size_t kWakeAt = 64;

  explicit CThreadWinList(int32_t index) : m_nIndex(index) {}
  virtual ~CThreadWinList();

  CThreadWinList(const CThreadWinList&) = delete;
  CThreadWinList& operator=(const CThreadWinList&) = delete;

  // Starts the thread. False when it is already running or cannot be started.
  bool Create();
  // Asks the thread to end after it has handled every queued message.
  void Stop();
  // Waits up to `ms` milliseconds (negative: no limit) for the thread's end and joins it. False,
  // with a log line, when the bound was exceeded.
  bool Wait(int64_t ms);
  bool Running() const { return m_thread.joinable(); }

  // Appends a message; ownership passes to the queue. A null message is ignored.
  void Post(CMessage* message);
  // Removes up to `capacity` messages from the front.
  std::vector<std::unique_ptr<CMessage>> Take(size_t capacity);
  // Deletes every queued message (payloads unhandled).
  void DropAll();
  size_t QueueSize() const;

  int32_t Index() const { return m_nIndex; }
  // Messages of a type posted so far (types 0 to 8; others count as 0).
  uint64_t PostedCount(int32_t type) const;
  uint64_t HandledCount() const { return m_handled.load(); }
  // Messages of a type posted and not yet handled to the end (the one being handled counts).
  uint64_t Outstanding(int32_t type) const;

protected:
  // Handles one message on the worker's thread; the queue deletes it afterwards.
  virtual int OnMessage(CMessage* message);
  // Ends the thread (when running) before a derived object's members go away.
  void StopAndJoin();

private:
  int Run();
  void Dispatch(std::vector<std::unique_ptr<CMessage>>& batch);
  // Moves messages from the queue's front onto `out` until it holds `capacity`; m_mutex is held.
  void MoveFrontLocked(std::vector<std::unique_ptr<CMessage>>& out, size_t capacity);

  int32_t m_nIndex;
  std::thread m_thread;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;     // the thread waits here for messages
  std::condition_variable m_endWake;  // Wait waits here for the thread's end
  std::deque<std::unique_ptr<CMessage>> m_queue;
  bool m_sleeping = false;  // the thread waits on m_wake without a bound and nobody woke it yet
  bool m_polling = false;   // the thread waits on m_wake for at most kPollPeriod
  bool m_stop = false;
  bool m_aboveHighWater = false;
  bool m_ended = false;
  std::array<std::atomic<uint64_t>, kTypeCount> m_posted{};
  std::atomic<uint64_t> m_handled{0};
  std::array<std::atomic<uint64_t>, kTypeCount> m_handledOfType{};
};

// One channel's cache of detail records that waits to be written as one blob row.
//
// The records are kept in the blob's own layout: m_dwCount entries of 36 + m_dwVarLen bytes back
// to back (the record's fixed part, then the first m_dwVarLen bytes of its data), so a cut hands
// the buffer on as it is. All entries of a cache have the same length, that of its longest
// record: a shorter record's entry ends in zeros, and a longer record first widens every entry
// (WidenRecords). A cache is cut as soon as it holds m_dwLimit records. The buffer is reserved
// for m_dwLimit records when the first record arrives.
class ChlDataFlash {
public:
  static constexpr uint32_t kRecordLimit = 1000;
  static constexpr uint32_t kFixedSize = sizeof(VYK90::DfFixed9022);

  ChlDataFlash() = default;
  explicit ChlDataFlash(DovrelContext* service) : m_pService(service) {}
  virtual ~ChlDataFlash() = default;
  ChlDataFlash(const ChlDataFlash&) = default;
  ChlDataFlash& operator=(const ChlDataFlash&) = default;

  // Bytes of one entry: 36 + m_dwVarLen.
  uint32_t RecordSize() const { return kFixedSize + m_dwVarLen; }
  // Appends one entry: the fixed part and the first m_dwVarLen bytes of `data`, of which
  // `length` are the record's own (the rest is zeros). Counts and serial numbers are the
  // caller's.
  void AppendRecord(const VYK90::DfFixed9022& fixed, const uint8_t* data, uint32_t length);
  // Makes every entry 36 + `varLen` bytes (at most 36 + 768), each entry's bytes after its
  // former length zero, and sets m_dwVarLen; entries never get shorter.
  void WidenRecords(uint32_t varLen);
  // Entry i (i < m_dwCount): RecordSize() bytes.
  const uint8_t* Record(uint32_t i) const { return m_records.data() + size_t{i} * RecordSize(); }
  // Copies whole entries into `dest`, stopping before one that would not fit. Returns the bytes
  // written.
  uint32_t Serialize(uint8_t* dest, uint32_t capacity) const;
  // Moves the entries out; the cache is left without records (count 0) and without a buffer.
  VYK90::PopulatedBytes ReleaseRecords();

  VYK90::ChlTestIdS m_identity{};
  uint32_t m_dwCount = 0;
  VYK90::PopulatedBytes m_records;
  uint32_t m_dwLimit = kRecordLimit;
  uint32_t m_dwTestID = 0;
  uint32_t m_dwVarLen = 0;
  uint32_t m_dwFirstSN = 0;
  uint32_t m_dwLastSN = 0;
  uint64_t m_u64Time = 0;
  std::string m_strTable;
  DovrelContext* m_pService = nullptr;
  int64_t m_tLastActive = 0;
  // A cache is cut as soon as it holds m_dwLimit records; until its next record, the test of that
  // cut (0: none), whose series the cut left open: when the series ends there (another test, a
  // lower serial, a closing record, the flush), its closing bookkeeping follows on its own.
  uint32_t m_dwOpenTestID = 0;
  uint32_t m_dwOpenLastSN = 0;
};

class CThreadListHandle : public CThreadWinList {
public:
  static constexpr int32_t kBlobWorker = 16;

  // `connection` and `service` must outlive the worker.
  CThreadListHandle(CWorkerConnect* connection, int32_t index, DovrelContext* service);
  ~CThreadListHandle() override;

  CWorkerConnect* Connection() const { return m_pConn; }
  // The channel caches and their lock: every access holds the lock.
  TARVOX::CCriticalSection& ChlMapLock() { return m_chlMapLock; }
  std::map<uint64_t, ChlDataFlash>& ChlMap() { return m_chlMap; }

protected:
  int OnMessage(CMessage* message) override;

private:
  void OnDFBatch(VYK90::DFPacket* batch, bool forced);

  CWorkerConnect* m_pConn;
  DovrelContext* m_pService;
  TARVOX::CCriticalSection m_chlMapLock;
  std::map<uint64_t, ChlDataFlash> m_chlMap;
};
