#include "logging/log_file.h"

#include <cstdarg>
#include <cstring>
#include <ctime>

#include "common/win_format.h"
#include "logging/log_path.h"
#include "platform/base/codepage.h"
#include "platform/base/file_io.h"
#include "platform/base/fs.h"

namespace {

int64_t SystemSeconds()
{
  return static_cast<int64_t>(std::time(nullptr));
}

// Name of a level in the line head (code page 936).
const char* LevelName(int level)
{
  switch (level) {
    case logging::kHit: return "提示";
    case logging::kWarn: return "警告";
    case logging::kError: return "错误";
    case logging::kHighest: return "致命";
    case logging::kTrace: return "跟踪";
    case logging::kVerboseDF: return "DF详";
    case logging::kVerboseRT: return "RT详";
    default: return "未明";
  }
}

}  // namespace

CLogClock CLogClock::System()
{
  return CLogClock{&platform::NowLocal, &SystemSeconds};
}

CLogFile& CLogFile::GetInstance()
{
  static CLogFile instance;
  return instance;
}

CLogFile::CLogFile()
    : m_buffer(new (std::nothrow) char[kBufferSize]),
      m_clock(CLogClock::System()),
      m_processId(platform::ProcessId())
{
  if (m_buffer)
    m_buffer[0] = '\0';
}

CLogFile::~CLogFile()
{
  CAutoLock<TARVOX::CCriticalSection> guard(m_lock);
  CloseFile();
  m_buffer.reset();
}

void CLogFile::SetLogName(const char* name)
{
  if (name == nullptr || name[0] == '\0')
    return;
  if (strnlen(name, kNameSize) >= kNameSize)
    return;  // would not fit the name field: refused
  CAutoLock<TARVOX::CCriticalSection> guard(m_lock);
  m_logName = name;
  LoadLogCnfg();
  InitCodeTexts();
}

void CLogFile::WriteLog(int level, int lineKey, const char* format, ...)
{
  if (!m_buffer)
    return;
  CAutoLock<TARVOX::CCriticalSection> guard(m_lock);
  LoadLogCnfg();
  if (!IsLevelOn(level) || format == nullptr)
    return;
  va_list args;
  va_start(args, format);
  std::string text = NS_ZEQ::VFormatA(format, args);
  va_end(args);
  // A narrow path may carry characters that code page 936 has not; the log is plain code page
  // 936 and shows each as '?'.
  if (text.find(platform::kPathEscapeByte) != std::string::npos)
    text = platform::GbkPathShown(text);
  // The text and its terminator must fit the buffer; an empty text writes nothing.
  if (text.empty() || text.size() >= kBufferSize)
    return;
  WriteLine(level, lineKey, text.data(), static_cast<int>(text.size()));
}

void CLogFile::WriteBuf(int level, int lineKey, const char* text, int length)
{
  CAutoLock<TARVOX::CCriticalSection> guard(m_lock);
  LoadLogCnfg();
  if (!IsLevelOn(level) || text == nullptr || length < 0)
    return;
  WriteLine(level, lineKey, text, length);
}

bool CLogFile::CheckLevel(int level)
{
  const bool counted = m_countingRule.load(std::memory_order_relaxed) == CountingRule::Program
                           ? level != 4
                           : level != 1 && level != 2 && level != 4 && level != 5 && level != 6;
  if (counted) {
    const int calls = m_callCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    if (calls >= 1024) {
      CAutoLock<TARVOX::CCriticalSection> guard(m_lock);
      if (m_callCounter.load(std::memory_order_relaxed) >= 1024) {
        m_callCounter.store(0, std::memory_order_relaxed);
        LoadLogCnfg();
      }
    }
  }
  return IsLevelOn(level);
}

void CLogFile::Close()
{
  CAutoLock<TARVOX::CCriticalSection> guard(m_lock);
  CloseFile();
  m_logName.clear();
  m_lastLoad = 0;
  m_callCounter.store(0, std::memory_order_relaxed);
}

bool CLogFile::CreateDir(const char* path)
{
  if (path == nullptr || path[0] == '\0')
    return false;
  return platform::CreateDir(LogPathToFs(path));
}

void CLogFile::SetFileSystem(platform::FileSystem& files)
{
  CAutoLock<TARVOX::CCriticalSection> guard(m_lock);
  CloseFile();
  m_files = &files;
}

void CLogFile::SetClock(const CLogClock& clock)
{
  CAutoLock<TARVOX::CCriticalSection> guard(m_lock);
  m_clock = clock;
}

bool CLogFile::IsLevelOn(int level) const
{
  switch (level) {
    case logging::kHit: return WriteHit.load(std::memory_order_relaxed);
    case logging::kWarn: return WriteWarn.load(std::memory_order_relaxed);
    case logging::kError: return WriteError.load(std::memory_order_relaxed);
    case logging::kHighest: return WriteHighest.load(std::memory_order_relaxed);
    case logging::kTrace: return WriteTrace.load(std::memory_order_relaxed);
    case logging::kVerboseDF: return WriteVerboseDF.load(std::memory_order_relaxed);
    case logging::kVerboseRT: return WriteVerboseRT.load(std::memory_order_relaxed);
    default: return false;
  }
}

void CLogFile::CloseFile()
{
  m_file.reset();  // also releases the file lock
  m_filePath.clear();
}

void CLogFile::OpenLogFile(const platform::LocalTime& now)
{
  if (m_logName.empty()) {
    // Unnamed: the files go to the folder "log" of the program's data folder (the program folder
    // when writable), named from date and process id alone. The folder may exist already; any
    // failure shows when the file opens.
    platform::CreateDir(platform::WritableDataDir() + "log");
    SetLogName("log\\");
    if (m_logName.empty())
      return;
  }

  char name[kFileNameSize];
  const int n = std::snprintf(name, sizeof name, "%s%04hu%02hu%02hu_%u%s", m_logName.c_str(),
                              now.year, now.month, now.day, m_processId, ".log");
  if (n < 0 || static_cast<size_t>(n) >= sizeof name) {
    // The file name would not fit: no file, the line is dropped.
    CloseFile();
    return;
  }

  if (!m_file)
    m_filePath.clear();
  // The open file is kept while its name still names a file: one removed from the folder (a
  // clean-up while the process runs) would take the rest of the day's lines out of sight, so it
  // is made anew. Whether it is still there is looked at once a second, not at every line.
  if (m_file != nullptr && m_filePath == name && !OpenFileRemoved())
    return;

  CloseFile();
  m_lineCounts.clear();
  m_filePath = name;
  m_fileNative = LogPathToFs(m_filePath);
  // Binary append: the bytes of a line reach the file as given, each line ending in CR LF. The
  // file is held exclusively: readers may share it, a second writer does not get it.
  m_file = m_files->Open(m_fileNative, platform::OpenMode::kAppend, true);
  if (!m_file) {
    m_filePath.clear();
    return;
  }
  const std::optional<uint64_t> size = m_file->Size();
  if (!size) {
    CloseFile();  // where its lines end is not known: no file, the next line tries again
    return;
  }
  m_fileSize = *size;
  m_fileCheckedAt = m_clock.NowSeconds();
}

bool CLogFile::OpenFileRemoved()
{
  const int64_t second = m_clock.NowSeconds();
  if (second == m_fileCheckedAt)
    return false;
  m_fileCheckedAt = second;
  return !m_files->IsFile(m_fileNative);
}

void CLogFile::WriteLine(int level, int lineKey, const char* text, int length)
{
  const platform::LocalTime now = m_clock.NowLocal();
  OpenLogFile(now);
  if (!m_file || text == nullptr || length < 0)
    return;

  // The first line of a key counts 0; the counter stops growing once past the cap.
  const int cap = lineKey == kLineCapKey ? kLineCapOfKey : kLineCap;
  auto [it, inserted] = m_lineCounts.try_emplace(lineKey, 0);
  if (!inserted && it->second <= cap)
    ++it->second;
  if (it->second > cap)
    return;

  char head[128];
  int headLength = std::snprintf(
      head, sizeof head, "[%04hu-%02hu-%02hu %02hu:%02hu:%02hu:%03hu %s] ", now.year, now.month,
      now.day, now.hour, now.minute, now.second, now.millisecond, LevelName(level));
  if (headLength < 0)
    return;
  if (static_cast<size_t>(headLength) >= sizeof head)
    headLength = static_cast<int>(sizeof head) - 1;

  // One write per line, so that a line never mixes with another process's.
  m_line.assign(head, static_cast<size_t>(headLength));
  m_line.append(text, static_cast<size_t>(length));
  m_line.append("\r\n", 2);
  // A full disk may take part of the line: the part is cut off again, so that the file keeps
  // whole lines only and a later line does not run on from a torn one. Where the line starts is
  // asked anew: the file may have been emptied meanwhile (by hand, to clear a large log), and
  // cutting it back to its old length would fill it with zeros.
  if (const std::optional<uint64_t> size = m_file->Size())
    m_fileSize = *size;
  if (m_file->Append(m_line.data(), m_line.size()))
    m_fileSize += m_line.size();
  else
    m_file->Truncate(m_fileSize);
}
