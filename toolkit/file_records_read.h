// Threaded fixed-size record reader: the records of one byte range of a file, for sequential
// (Next) and positioned (Seek) access.
//
// A range of up to 48 MB is read into memory whole by Start and needs no thread. A longer range
// is read in windows of about 3 MB held in two buffers: while the owner reads the current window,
// a worker thread of the reader reads the following one ahead into the other buffer, so that a
// sequential pass (Start, then Next) rarely waits for the file. Every Next that enters a new
// window asks for the window after it; Start and a Seek do not, so that an owner that only opens
// the file (and reads its records by position elsewhere) has read no window it does not use: a
// pass reads its second window itself. The window that was current before
// stays in the other buffer until a read-ahead replaces it, so a Seek back to it reads nothing.
// Only whole windows are kept that way. A window found in neither buffer, or whose read-ahead
// came back short, is read by the owner itself while the worker is idle. Memory stays two
// windows, whatever the size of the file.
//
// The current record's bytes lie at GetCurrentBuffer() + GetPosition() * GetRecordSize(); its
// record number is GetWindowBase() + GetPosition() (CurrentRecord and CurrentRecordNumber give
// both). They are valid after a Start, Seek or Next that returned true, until the next call.
//
// Threads: the owner's thread calls every public member; the worker only reads the window ahead.
// The worker writes only the read-ahead buffer, and only between the owner's request and its own
// idle signal; the owner touches that buffer (takes it as the current window, or reads into it)
// only after the worker showed itself idle. Every wait of the owner is bounded; a wait that runs
// out is logged and the request fails. The destructor stops the worker cooperatively and joins it
// before anything is freed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "logging/locks.h"
#include "toolkit/file_rw.h"
#include "toolkit/manual_event.h"

namespace NS_ZEQ {
namespace NS_ZEQ_FILE {

class CFileRecordsRead {
public:
  // Ranges up to this many bytes are read whole at start.
  static constexpr uint64_t kWholeRangeLimit = 50331648;  // 48 MB
  // Bytes of one window of a longer range (the window holds this / record size + 1 records).
  static constexpr uint64_t kWindowBytes = 3145728;  // 3 MB
  // Window size in records before a start.
  static constexpr uint64_t kDefaultWindowSize = 10000;
  // The owner's waits for the worker, in milliseconds; longer waits are logged and fail.
  static constexpr uint32_t kWaitMs = 30000;

  CFileRecordsRead();
  virtual ~CFileRecordsRead();

  CFileRecordsRead(const CFileRecordsRead&) = delete;
  CFileRecordsRead& operator=(const CFileRecordsRead&) = delete;

  // Opens the file read-only and loads the first window of the byte range first .. last (both
  // inclusive; last is cut at the file's last byte). Only whole records are read. The two last
  // arguments are not used. False for an unopenable file, a record size of 0, a range shorter
  // than one record, an allocation failure, a thread that cannot start, a failed first read, or
  // a reader that was started already.
  bool Start(const std::wstring& path, uint64_t first, uint64_t last, uint64_t recordSize,
             int unused1 = 0, int unused2 = 0);

  // Makes record n current. False when n is at or beyond the record count, or its window could
  // not be loaded (a later call tries again).
  bool Seek(uint64_t n);

  // Makes the following record current. False past the last record (the position then stays
  // past it) or when the next window could not be loaded.
  bool Next()
  {
    // Within the loaded part of the window no load and no range check is needed: the window
    // never holds records past the range.
    if (m_windowValid && m_position + 1 < m_windowRecords) {
      ++m_position;
      return true;
    }
    return NextOutsideWindow();
  }

  // Records of the loaded window from the current one on, the current one included (0 when the
  // reader stands on no record); their bytes follow CurrentRecord() one after another and stay
  // valid until the owner's next call.
  uint64_t RecordsAhead() const
  {
    return m_windowValid && m_position < m_windowRecords ? m_windowRecords - m_position : 0;
  }

  uint64_t GetRecordSize() const { return m_recordSize; }
  uint64_t GetRecordCount() const { return m_recordCount; }
  uint64_t GetWindowBase() const { return m_windowBase; }
  uint64_t GetPosition() const { return m_position; }
  uint64_t GetWindowSize() const { return m_windowSize; }
  const uint8_t* GetCurrentBuffer() const { return m_currentBuffer; }
  const uint8_t* CurrentRecord() const { return m_currentBuffer + m_position * m_recordSize; }
  uint64_t CurrentRecordNumber() const { return m_windowBase + m_position; }
  // Records read into the window by Start.
  uint64_t GetStartLoadedCount() const { return m_startLoaded; }
  // True while a worker thread serves the reader.
  bool HasWorker() const { return m_worker.joinable(); }
  // Windows loaded by any means since the start (the first one and those read ahead count); for
  // tests and diagnostics.
  uint64_t GetLoadCount() const { return m_loadCount.load(std::memory_order_relaxed); }

  // A value that belongs to the owner; the reader neither sets nor reads it.
  uint32_t GetOwnerValue() const { return m_ownerValue; }
  void SetOwnerValue(uint32_t value) { m_ownerValue = value; }

  // The file the reader opened (read-only).
  const NS_ZEQ::CFileRW& File() const { return m_file; }

private:
  // Next when the following record is not in the loaded part of the window.
  bool NextOutsideWindow();
  // The worker thread's loop.
  void ThreadRead();
  // Reads count records from record number `first` into the buffer; the number of whole records
  // read (0 on failure).
  uint64_t ReadRecords(uint8_t* buffer, uint64_t first, uint64_t count);
  // Loads the window starting at the record number: takes it from the other buffer when that
  // holds it whole (read ahead, or the window current before), else reads it here. With
  // readAhead the worker is then asked for the window after it. True when the window holds
  // records.
  bool Reload(uint64_t windowBase, bool readAhead);
  // Asks the idle worker to read the window at `base` into the read-ahead buffer (nothing past
  // the range).
  void RequestAhead(uint64_t base);
  // True when record n lies inside the loaded part of the current window.
  bool InWindow(uint64_t n) const;
  // Records the window at `base` should hold.
  uint64_t WindowWant(uint64_t base) const;
  // Stops and joins the worker (destructor).
  void StopWorker();
  // Waits for an event; logs and returns false when the wait runs out.
  bool WaitLogged(const NS_ZEQ::CManualEvent& event, const char* what);

  NS_ZEQ::CFileRW m_file;
  bool m_started = false;

  uint64_t m_first = 0;        // first byte of the range
  uint64_t m_last = 0;         // last byte of the range
  uint64_t m_byteCount = 0;    // bytes of the range
  uint64_t m_recordCount = 0;  // whole records of the range
  uint64_t m_recordSize = 0;
  uint64_t m_windowSize = kDefaultWindowSize;  // records per window

  // Window size * record size bytes per buffer: one buffer without a worker, two with one.
  std::unique_ptr<uint8_t[]> m_buffer;
  uint64_t m_bufferCount = 0;                // buffers in m_buffer
  const uint8_t* m_currentBuffer = nullptr;  // the current window's buffer
  uint8_t* m_aheadBuffer = nullptr;  // the other buffer (with a worker): where reads ahead go
  uint64_t m_windowBase = 0;         // record number of the window's first record
  uint64_t m_position = 0;           // current record within the window
  uint64_t m_startLoaded = 0;        // records read into the window by Start
  uint64_t m_windowRecords = 0;      // whole records the current window holds
  bool m_windowValid = false;        // the current window may be read

  // The read-ahead request: set by the owner while the worker is idle; m_aheadRecords is written
  // by the worker before its idle signal and read by the owner after it.
  bool m_aheadPending = false;  // a read-ahead was asked for and its result not yet seen
  uint64_t m_loadBase = 0;      // the window the worker is asked to read
  uint64_t m_aheadRecords = 0;  // whole records the worker read
  // Owner side, while no read-ahead is pending: the other buffer holds the whole window at
  // m_otherBase (read ahead, or the window that was current before).
  bool m_otherValid = false;
  uint64_t m_otherBase = 0;

  NS_ZEQ::CManualEvent m_startLoading;
  NS_ZEQ::CManualEvent m_loaderIdle;
  std::atomic<int> m_stop{1};  // 1 while no worker runs
  std::atomic<uint64_t> m_loadCount{0};
  std::thread m_worker;

  TARVOX::CCriticalSection m_lock;  // kept with the reader, taken by no operation
  uint32_t m_ownerValue = 0;
};

}  // namespace NS_ZEQ_FILE
}  // namespace NS_ZEQ
