#include "toolkit/file_records_read.h"

#include <algorithm>
#include <limits>
#include <new>
#include <system_error>

#include "logging/log_file.h"
#include "platform/base/large_pages.h"

namespace NS_ZEQ {
namespace NS_ZEQ_FILE {

namespace {

constexpr int kRecordsReadLogKey = 654;

}  // namespace

CFileRecordsRead::CFileRecordsRead() = default;

CFileRecordsRead::~CFileRecordsRead()
{
  StopWorker();
  m_file.Close();
}

bool CFileRecordsRead::Start(const std::wstring& path, uint64_t first, uint64_t last,
                             uint64_t recordSize, int, int)
{
  const char* const kName = "NS_ZEQ::NS_ZEQ_FILE::CFileRecordsRead::Start";
  CLogFile& log = CLogFile::GetInstance();
  if (m_started) {
    log.WriteLog(2, kRecordsReadLogKey, "%s: 遍历器已经启动: %S", kName, path.c_str());
    return false;
  }
  m_started = true;

  // 1. The file, read-only.
  if (!m_file.Open(path, NS_ZEQ::CFileRW::kOpenExisting, true)) {
    log.WriteLog(2, kRecordsReadLogKey, "%s: 打开文件失败: %S", kName, path.c_str());
    return false;
  }
  // 2. The range, cut at the file's last byte.
  const uint64_t size = m_file.GetSize();
  if (recordSize == 0 || size == 0 || size == std::numeric_limits<uint64_t>::max()) {
    log.WriteLog(2, kRecordsReadLogKey, "%s: 文件为空或记录长度为 0: %S, 记录长度 %I64u", kName,
                 path.c_str(), recordSize);
    return false;
  }
  last = std::min(last, size - 1);
  if (last < first || last - first + 1 < recordSize) {
    log.WriteLog(2, kRecordsReadLogKey,
                 "%s: 数据范围不足一条记录: %S, 起始 %I64u, 结束 %I64u, 记录长度 %I64u", kName,
                 path.c_str(), first, last, recordSize);
    return false;
  }
  m_first = first;
  m_last = last;
  m_byteCount = last - first + 1;
  m_recordSize = recordSize;
  // 3. Whole records only.
  m_recordCount = m_byteCount / recordSize;
  // 4. The window: the whole range, or about 3 MB.
  m_windowSize = m_byteCount <= kWholeRangeLimit ? m_byteCount / recordSize + 1
                                                 : kWindowBytes / recordSize + 1;
  // 5. The window buffers: a second one for the read-ahead of a range of more than one window.
  m_bufferCount = m_recordCount > m_windowSize ? 2 : 1;
  uint64_t windowBytes = 0;
  uint64_t bufferBytes = 0;
  if (__builtin_mul_overflow(m_windowSize, recordSize, &windowBytes) ||
      __builtin_mul_overflow(windowBytes, m_bufferCount, &bufferBytes) ||
      bufferBytes > std::numeric_limits<size_t>::max()) {
    log.WriteLog(2, kRecordsReadLogKey, "%s: 缓冲区过大: %I64u 条记录, 记录长度 %I64u", kName,
                 m_windowSize, recordSize);
    return false;
  }
  m_buffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bufferBytes)]);
  if (!m_buffer) {
    log.WriteLog(2, kRecordsReadLogKey, "%s: 分配缓冲区失败: %I64u 字节", kName, bufferBytes);
    return false;
  }
  // Every byte of the first window is written by the first read: its pages are made ready in
  // one go. Those of the read-ahead buffer are left to its first read, so that an owner that never
  // passes the first window (the step index reads by position) keeps no second window resident.
  platform::MakePagesReady(m_buffer.get(), static_cast<size_t>(windowBytes));
  // 6. A worker for a range of more than one window.
  if (m_bufferCount > 1) {
    m_aheadBuffer = m_buffer.get() + windowBytes;
    m_stop.store(0);
    m_startLoading.Reset();
    m_loaderIdle.Reset();
    m_loaderIdle.Set();
    try {
      m_worker = std::thread(&CFileRecordsRead::ThreadRead, this);
    } catch (const std::system_error& e) {
      m_stop.store(1);
      log.WriteLog(2, kRecordsReadLogKey, "%s: 启动读取线程失败: %s", kName, e.what());
      return false;
    }
  }
  // 7. The first window, read here.
  m_currentBuffer = m_buffer.get();
  m_windowBase = 0;
  m_position = 0;
  const uint64_t toLoad = std::min(m_recordCount, m_windowSize);
  m_startLoaded = ReadRecords(m_buffer.get(), 0, toLoad);
  if (m_startLoaded == 0) {
    log.WriteLog(2, kRecordsReadLogKey, "%s: 读取第一个窗口失败: %S", kName, path.c_str());
    return false;
  }
  // 8. Loaded. Nothing is read ahead yet: an owner that opens the file to read its records
  // elsewhere (by position, as the step index does) would not use the second window; a pass that
  // enters it asks for the third.
  m_windowRecords = m_startLoaded;
  m_loadCount.fetch_add(1, std::memory_order_relaxed);
  m_windowValid = true;
  return true;
}

uint64_t CFileRecordsRead::ReadRecords(uint8_t* buffer, uint64_t first, uint64_t count)
{
  if (count == 0 || first >= m_recordCount) {
    return 0;
  }
  count = std::min(count, m_recordCount - first);
  const uint64_t offset = m_first + first * m_recordSize;
  const int64_t n = m_file.ReadAt(offset, buffer, static_cast<size_t>(count * m_recordSize));
  if (n <= 0) {
    return 0;
  }
  return static_cast<uint64_t>(n) / m_recordSize;
}

uint64_t CFileRecordsRead::WindowWant(uint64_t base) const
{
  if (base >= m_recordCount) {
    return 0;
  }
  return std::min(m_windowSize, m_recordCount - base);
}

void CFileRecordsRead::ThreadRead()
{
  for (;;) {
    m_startLoading.Wait();
    if (m_stop.load() != 0) {
      m_loaderIdle.Set();
      return;
    }
    m_aheadRecords = ReadRecords(m_aheadBuffer, m_loadBase, WindowWant(m_loadBase));
    m_loadCount.fetch_add(1, std::memory_order_relaxed);
    m_startLoading.Reset();
    m_loaderIdle.Set();
  }
}

void CFileRecordsRead::RequestAhead(uint64_t base)
{
  if (base >= m_recordCount || (m_otherValid && m_otherBase == base)) {
    return;  // past the range, or there already
  }
  m_loadBase = base;
  m_aheadRecords = 0;
  m_otherValid = false;
  m_aheadPending = true;
  m_loaderIdle.Reset();
  m_startLoading.Set();
}

bool CFileRecordsRead::WaitLogged(const NS_ZEQ::CManualEvent& event, const char* what)
{
  if (event.Wait(kWaitMs)) {
    return true;
  }
  CLogFile::GetInstance().WriteLog(
      2, kRecordsReadLogKey, "%s: 等待%s超时 (%u 毫秒), 窗口起始记录 %I64u",
      "NS_ZEQ::NS_ZEQ_FILE::CFileRecordsRead", what, kWaitMs, m_windowBase);
  return false;
}

bool CFileRecordsRead::Reload(uint64_t windowBase, bool readAhead)
{
  const uint64_t previousBase = m_windowBase;
  const uint64_t previousRecords = m_windowRecords;
  const bool previousValid = m_windowValid;
  m_windowValid = false;
  m_windowBase = windowBase;
  const uint64_t want = WindowWant(windowBase);
  if (!HasWorker()) {
    // The whole range lives in the window: read it again here.
    const uint64_t got = ReadRecords(m_buffer.get(), windowBase, want);
    m_windowRecords = got;
    m_loadCount.fetch_add(1, std::memory_order_relaxed);
    m_windowValid = got > 0;
    return m_windowValid;
  }
  // The other buffer is the worker's until it is idle again.
  if (!WaitLogged(m_loaderIdle, "读取线程空闲")) {
    return false;
  }
  if (m_aheadPending) {
    m_aheadPending = false;
    m_otherBase = m_loadBase;
    m_otherValid = m_aheadRecords == WindowWant(m_loadBase);
  }
  uint8_t* const next = m_aheadBuffer;
  uint64_t got = 0;
  if (m_otherValid && m_otherBase == windowBase) {
    got = want;  // read ahead, or left there by the window before, whole
  } else {
    // Not there, or read short: read it now (the file may have grown back since).
    got = ReadRecords(next, windowBase, want);
    m_loadCount.fetch_add(1, std::memory_order_relaxed);
  }
  // The window that was current stays in the other buffer for a way back to it.
  m_aheadBuffer = const_cast<uint8_t*>(m_currentBuffer);
  m_currentBuffer = next;
  m_otherBase = previousBase;
  m_otherValid = previousValid && previousRecords == WindowWant(previousBase);
  m_windowRecords = got;
  m_windowValid = got > 0;
  if (m_windowValid && readAhead) {
    RequestAhead(windowBase + m_windowSize);
  }
  return m_windowValid;
}

bool CFileRecordsRead::InWindow(uint64_t n) const
{
  return m_windowValid && n >= m_windowBase && n - m_windowBase < m_windowRecords;
}

bool CFileRecordsRead::Seek(uint64_t n)
{
  if (!m_started || m_currentBuffer == nullptr || n >= m_recordCount) {
    return false;
  }
  if (InWindow(n)) {
    m_position = n - m_windowBase;
    return true;
  }
  const uint64_t base = (n / m_windowSize) * m_windowSize;
  m_position = n % m_windowSize;
  return Reload(base, false) && InWindow(n);
}

bool CFileRecordsRead::NextOutsideWindow()
{
  if (!m_started || m_currentBuffer == nullptr || m_recordCount == 0) {
    return false;
  }
  const uint64_t oldBase = m_windowBase;
  const uint64_t oldPosition = m_position;
  ++m_position;
  if (m_windowBase + m_position > m_recordCount - 1) {
    return false;  // past the last record; the position stays there
  }
  const uint64_t n = m_windowBase + m_position;
  if (InWindow(n)) {
    return true;
  }
  const uint64_t base = m_position < m_windowSize ? m_windowBase : m_windowBase + m_windowSize;
  m_position = n - base;
  if (Reload(base, true) && InWindow(n)) {
    return true;
  }
  // The record did not load: stay on the record before it, so that the next call tries again.
  m_windowBase = oldBase;
  m_position = oldPosition;
  m_windowValid = false;
  return false;
}

void CFileRecordsRead::StopWorker()
{
  if (!m_worker.joinable()) {
    return;
  }
  WaitLogged(m_loaderIdle, "读取线程空闲");
  m_stop.store(1);
  m_loaderIdle.Reset();
  m_startLoading.Set();
  WaitLogged(m_loaderIdle, "读取线程结束");
  m_worker.join();
}

}  // namespace NS_ZEQ_FILE
}  // namespace NS_ZEQ
