/*
 * Gives each worker a message queue and a thread that empties it, and packs channel records into
 * contiguous buffers for writing. Post puts a message into the mutex-guarded queue; Run takes a
 * batch under the lock, handles it outside the lock through the virtual OnMessage, then frees it.
 * CThreadListHandle overrides OnMessage and passes the work to DovrelContext by message type. A
 * stop request lets the queue drain first, and a thread must be joined before Create can start
 * another.
 */
#include "dblib/core/worker_thread.h"

#include <algorithm>
#include <cstring>

#include "dblib/core/dovrel_context.h"
#include "dblib/support/log_keys.h"
#include "logging/log_file.h"

namespace {

constexpr int kCodeUnhandledType = 0x2000002;
constexpr int kCodeWorkerPingFailed = 0x1000019;

bool IsDFKind(uint8_t kind)
{
  return kind == 'U' || kind == 'e';
}

bool IsComprehensiveKind(uint8_t kind)
{
  switch (kind) {
    case 'V':
    case 'W':
    case 'X':
    case 'Y':
    case 'j':
    case 'm':
    case 0xAA:
    case 0xBB: return true;
    default: return false;
  }
}

}  // namespace

// ---- CThreadWinList -----------------------------------------------------------------------

CThreadWinList::~CThreadWinList()
{
  // The derived part is already gone here, so messages still running would reach the base
  // OnMessage, which does nothing. A class that overrides OnMessage therefore has to join in its
  // own destructor.
  StopAndJoin();
  DropAll();
}

bool CThreadWinList::Create()
{
  if (m_thread.joinable())
    return false;
  {
    // Reset before the thread starts; a stop flag left from an earlier run would end the new
    // thread as soon as its queue was empty.
    std::lock_guard<std::mutex> guard(m_mutex);
    m_stop = false;
    m_ended = false;
  }
  try {
    m_thread = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void CThreadWinList::Stop()
{
  {
    // Set under the mutex so that Run cannot test the flag, miss the notification and then sleep
    // without a bound.
    std::lock_guard<std::mutex> guard(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
}

// Only waits and does not ask for the stop, so Stop comes first. A negative time waits without
// limit; after a time-out the thread stays joinable and Wait can be called again.
bool CThreadWinList::Wait(int64_t ms)
{
  if (!m_thread.joinable())
    return true;
  if (ms >= 0) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool ended = m_endWake.wait_for(lock, std::chrono::milliseconds(ms),
                                          [this] { return m_stop && m_queue.empty() && m_ended; });
    if (!ended) {
      CLogFile::GetInstance().WriteLog(
          DovrelLog::kError, DovrelLog::kLineKey, "%s: 线程序号: %d, 等待线程结束超时 %lld ms",
          "CThreadWinList::Wait", m_nIndex, static_cast<long long>(ms));
      return false;
    }
  }
  m_thread.join();
  return true;
}

void CThreadWinList::StopAndJoin()
{
  Stop();
  if (m_thread.joinable())
    m_thread.join();
}

void CThreadWinList::Post(CMessage* message)
{
  if (!message)
    return;
  // Read before the push: once the lock is released the worker may already have handled and freed
  // the message, which the queue now owns.
  const int32_t type = message->m_nType;
  bool crossed = false;
  size_t size = 0;
  // Counted before it can be handled, so that Outstanding never goes below 0.
  if (type >= 0 && type < kTypeCount)
    ++m_posted[type];
  bool wake = false;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_queue.emplace_back(message);
    size = m_queue.size();
    // Reports a crossing once: the flag stays set while the queue is above the mark and clears
    // when a later Post finds it at or below. The log is written after the lock is released.
    if (size > kHighWater && !m_aboveHighWater)
      crossed = m_aboveHighWater = true;
    else if (size <= kHighWater)
      m_aboveHighWater = false;
    // A thread at work looks at the queue again before it sleeps, and one that has just worked
    // looks again within kPollPeriod: only a thread asleep without a bound is woken (once), or a
    // polling one whose queue grew long. So the posting thread, which posts a batch every few
    // microseconds under load, rarely pays for a wake-up.
    wake = m_sleeping || (m_polling && size >= kWakeAt);
    // Cleared by the poster, not the woken thread, so that further posts before that thread gets
    // the mutex do not notify again.
    m_sleeping = m_polling = false;
  }
  if (wake)
    m_wake.notify_one();
  if (crossed)
    CLogFile::GetInstance().WriteLog(
        DovrelLog::kError, DovrelLog::kLineKey, "%s: 线程序号: %d, 消息队列超过 %u 条: %u",
        "CThreadWinList::Post", m_nIndex, static_cast<unsigned>(kHighWater),
        static_cast<unsigned>(size));
}

std::vector<std::unique_ptr<CMessage>> CThreadWinList::Take(size_t capacity)
{
  std::vector<std::unique_ptr<CMessage>> out;
  std::lock_guard<std::mutex> guard(m_mutex);
  MoveFrontLocked(out, capacity);
  return out;
}

// The caller holds m_mutex. The capacity bounds the size of out, not the number moved: with 3
// already in out and a capacity of 10, at most 7 move.
void CThreadWinList::MoveFrontLocked(std::vector<std::unique_ptr<CMessage>>& out, size_t capacity)
{
  while (!m_queue.empty() && out.size() < capacity) {
    out.push_back(std::move(m_queue.front()));
    m_queue.pop_front();
  }
}

void CThreadWinList::DropAll()
{
  // Declared before the guard and so destroyed after it: the messages are freed with the mutex
  // already released.
  std::deque<std::unique_ptr<CMessage>> dropped;
  std::lock_guard<std::mutex> guard(m_mutex);
  dropped.swap(m_queue);
}

size_t CThreadWinList::QueueSize() const
{
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_queue.size();
}

uint64_t CThreadWinList::PostedCount(int32_t type) const
{
  return type >= 0 && type < kTypeCount ? m_posted[type].load() : 0;
}

// A message counts until OnMessage has returned and it has been destroyed, not merely until it
// leaves the queue. Those removed by Take or DropAll stay counted.
uint64_t CThreadWinList::Outstanding(int32_t type) const
{
  return type >= 0 && type < kTypeCount ? m_posted[type].load() - m_handledOfType[type].load() : 0;
}

int CThreadWinList::OnMessage(CMessage*)
{
  return 0;
}

void CThreadWinList::Dispatch(std::vector<std::unique_ptr<CMessage>>& batch)
{
  for (std::unique_ptr<CMessage>& message : batch) {
    const int32_t type = message->m_nType;
    OnMessage(message.get());
    message.reset();
    ++m_handled;
    if (type >= 0 && type < kTypeCount)
      ++m_handledOfType[type];
  }
}

int CThreadWinList::Run()
{
  std::vector<std::unique_ptr<CMessage>> batch;
  batch.reserve(kTakeBatch);
  auto lastWork = std::chrono::steady_clock::now();
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      while (!m_stop && m_queue.empty()) {
        // For kBusySpan after the last batch the thread polls, which lets Post skip the
        // notification; only after that does it sleep until woken.
        if (std::chrono::steady_clock::now() - lastWork < kBusySpan) {
          m_polling = true;
          m_wake.wait_for(lock, kPollPeriod);
        } else {
          m_sleeping = true;
          m_wake.wait(lock);
        }
      }
      m_sleeping = m_polling = false;
      // Leaves only with an empty queue, so everything posted before the stop is still handled.
      if (m_stop && m_queue.empty())
        break;
      MoveFrontLocked(batch, kTakeBatch);
    }
    Dispatch(batch);
    batch.clear();
    lastWork = std::chrono::steady_clock::now();
  }
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_ended = true;
  }
  m_endWake.notify_all();
  return 0;
}

// ---- ChlDataFlash -------------------------------------------------------------------------

void ChlDataFlash::AppendRecord(const VYK90::DfFixed9022& fixed, const uint8_t* data,
                                uint32_t length)
{
  // Every entry has the same size. With a variable part of 100 bytes, 30 bytes of data are
  // followed by 70 zeros, 150 are cut to 100, and null data gives 100 zeros.
  const uint32_t varLen = std::min<uint32_t>(m_dwVarLen, VYK90::DFBlock::kDataSize);
  const uint32_t own = data ? std::min(length, varLen) : 0;
  // Reserves room for m_dwLimit entries at once, so that a filling cache does not reallocate and
  // copy on each append.
  if (m_records.capacity() < m_records.size() + kFixedSize + varLen)
    m_records.reserve(std::max<size_t>(size_t{std::max(m_dwLimit, 1u)} * (kFixedSize + varLen),
                                       m_records.size() + kFixedSize + varLen));
  // The new entry's bytes are left as they are by resize and written here, in three block copies.
  const size_t at = m_records.size();
  m_records.resize(at + kFixedSize + varLen);
  uint8_t* entry = m_records.data() + at;
  std::memcpy(entry, &fixed, kFixedSize);
  if (own)
    std::memcpy(entry + kFixedSize, data, own);
  std::memset(entry + kFixedSize + own, 0, varLen - own);
}

// Never narrows. Going from 40 to 60 bytes with 3 entries, entry 2 moves from offset 80 to 120,
// then entry 1 from 40 to 60, and each gets 20 zero bytes at its end.
void ChlDataFlash::WidenRecords(uint32_t varLen)
{
  const uint32_t wider = std::min<uint32_t>(varLen, VYK90::DFBlock::kDataSize);
  const size_t oldSize = RecordSize();
  if (wider <= m_dwVarLen)
    return;
  const size_t newSize = kFixedSize + wider;
  const size_t count = m_records.size() / oldSize;
  if (m_records.capacity() < std::max<size_t>(m_dwLimit, count) * newSize)
    m_records.reserve(std::max<size_t>(m_dwLimit, count) * newSize);
  m_records.resize(count * newSize);
  // From the last entry back: an entry's new place never reaches the old place of one before it.
  for (size_t i = count; i-- > 0;) {
    uint8_t* to = m_records.data() + i * newSize;
    // An entry's old and new places can overlap, hence memmove.
    std::memmove(to, m_records.data() + i * oldSize, oldSize);
    std::memset(to + oldSize, 0, newSize - oldSize);
  }
  m_dwVarLen = wider;
}

uint32_t ChlDataFlash::Serialize(uint8_t* dest, uint32_t capacity) const
{
  const size_t size = RecordSize();
  // Copies whole entries only: 3 entries of 40 bytes into a capacity of 100 give 2 entries, and 80
  // is returned.
  const size_t whole = std::min<size_t>(m_records.size() / size, capacity / size);
  if (whole)
    std::memcpy(dest, m_records.data(), whole * size);
  return static_cast<uint32_t>(whole * size);
}

// Hands the buffer over by swap, without copying the records; the record width and limit stay for
// the next fill.
VYK90::PopulatedBytes ChlDataFlash::ReleaseRecords()
{
  VYK90::PopulatedBytes out;
  out.swap(m_records);
  m_dwCount = 0;
  return out;
}

// ---- CThreadListHandle --------------------------------------------------------------------

CThreadListHandle::CThreadListHandle(CWorkerConnect* connection, int32_t index,
                                     DovrelContext* service)
    : CThreadWinList(index), m_pConn(connection), m_pService(service)
{
}

CThreadListHandle::~CThreadListHandle()
{
  // Joined while OnMessage still resolves to this class, so queued messages get their real
  // handling. The forced save then runs on the destroying thread with no worker beside it, and the
  // service must still be alive.
  StopAndJoin();
  if (Index() != kBlobWorker && m_pService)
    m_pService->OnSaveDF(this, 0, nullptr, true);
}

// Takes over the batch, so the caller must not use it afterwards. Kinds U, e, V, U give one record
// call for items 0 to 1, a comprehensive call for item 2 and a record call for item 3; unlisted
// kinds are skipped.
void CThreadListHandle::OnDFBatch(VYK90::DFPacket* batch, bool forced)
{
  const uint32_t count = static_cast<uint32_t>(batch->items.size());
  for (uint32_t i = 0; i < count && m_pService; ++i) {
    const uint8_t kind = batch->items[i].fixed.Kind;
    if (IsDFKind(kind)) {
      // A run of detail records goes to the channel's cache in one call.
      uint32_t end = i + 1;
      while (end < count && IsDFKind(batch->items[end].fixed.Kind))
        ++end;
      m_pService->OnSaveDFRecords(this, batch, i, end, forced);
      // Steps back one because the loop's own increment then lands on the first item after the
      // run.
      i = end - 1;
    } else if (IsComprehensiveKind(kind)) {
      m_pService->OnSaveComprehensive(this, i, batch);
    } else if (kind == 'l') {
      m_pService->OnSaveChlStatus(this, i, batch);
    }
  }
  if (m_pService) {
    m_pService->RecycleDFPacket(batch);
  } else {
    batch->ReleaseBlocks();
    delete batch;
  }
}

int CThreadListHandle::OnMessage(CMessage* message)
{
  switch (message->m_nType) {
    case UM_SAVE_DF:
    case UM_FORCE_SAVE_DF:
      if (message->m_pPayload)
        OnDFBatch(static_cast<VYK90::DFPacket*>(message->m_pPayload),
                  message->m_nType == UM_FORCE_SAVE_DF);
      break;
    case UM_TIMER_COMMIT:
    case UM_CUT_ALL_DF:
      if (m_pService)
        m_pService->OnSaveDF(this, 0, nullptr, message->m_nType == UM_CUT_ALL_DF);
      break;
    case UM_PING_DB:
      // A missing connection is logged like a failed ping.
      if (!m_pConn || !m_pConn->Ping())
        CLogFile::GetInstance().WriteCode(kCodeWorkerPingFailed);
      break;
    case UM_WRITE_DF_BLOB: {
      // A message without an item asks the writer to try the rows it kept after a failure.
      auto* flash = static_cast<ChlDataFlash*>(message->m_pPayload);
      if (m_pService)
        m_pService->OnWriteChlDFToBlob(this, flash);
      // The item is owned here and freed whether or not there is a service, so the writer must not
      // keep the pointer; for a message without an item this deletes null, which does nothing.
      delete flash;
      break;
    }
    case UM_FREE_IDLECHL_DFBLOCK:
      if (m_pService)
        m_pService->OnFreeIdleChlDFBlock(this);
      break;
    default: {
      char extra[96];
      std::snprintf(extra, sizeof extra, "线程序号: %d, 未处理的消息类型: %d", Index(),
                    message->m_nType);
      CLogFile::GetInstance().WriteCodeEx(kCodeUnhandledType, 0, extra);
      break;
    }
  }
  return 0;
}
