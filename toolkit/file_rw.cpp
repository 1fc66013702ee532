#include "toolkit/file_rw.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "logging/log_file.h"
#include "platform/base/codepage.h"

namespace NS_ZEQ {

namespace {

constexpr int kLogCode = 654;
constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());

void LogError(const char* operation, const char* what, int error)
{
  CLogFile::GetInstance().WriteLog(2, kLogCode, "%s: %s (errno %d)", operation, what, error);
}

// Writes every byte at the current file position.
bool WriteSequential(int fd, const uint8_t* data, size_t length)
{
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// Reads up to count bytes at an offset; the bytes read, or -1 on failure.
int64_t ReadFullAt(int fd, uint64_t offset, uint8_t* buffer, size_t count)
{
  if (offset > kMaxOffset) {
    return -1;
  }
  size_t done = 0;
  while (done < count) {
    const uint64_t at = offset + done;
    if (at > kMaxOffset) {
      break;
    }
    const ssize_t n = ::pread(fd, buffer + done, count - done, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return -1;
    }
    if (n == 0) {
      break;  // end of file
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

}  // namespace

std::string FileBaseName(const std::wstring& path)
{
  const int64_t length = static_cast<int64_t>(path.size());
  // The last separator, searched from four characters before the end down to the second
  // character; none found: the name starts at the second character.
  int64_t start = 1;
  for (int64_t i = length - 4; i > 0; --i) {
    if (path[static_cast<size_t>(i)] == L'\\' || path[static_cast<size_t>(i)] == L'/') {
      start = i + 1;
      break;
    }
  }
  std::string name;
  for (int64_t i = start; i < length && name.size() < CFileRW::kBaseNameSize - 1; ++i) {
    const wchar_t c = path[static_cast<size_t>(i)];
    if (c == L'.') {
      break;
    }
    name.push_back(static_cast<char>(static_cast<uint32_t>(c) & 0xFFu));
  }
  return name;
}

CFileRW::CFileRW() = default;

uint8_t* CFileRW::WriteBuffer()
{
  if (!m_buffer) {
    m_buffer.reset(new (std::nothrow) uint8_t[kBufferSize]);
  }
  return m_buffer.get();
}

CFileRW::~CFileRW()
{
  Close();
}

bool CFileRW::Open(const std::wstring& path, int disposition, bool readOnly)
{
  if (IsOpen()) {
    Close();
  }
  int flags = O_CLOEXEC;
  switch (disposition) {
    case kCreateNew: flags |= O_CREAT | O_EXCL; break;
    case kCreateAlways: flags |= O_CREAT | O_TRUNC; break;
    case kOpenExisting: break;
    case kOpenAlways: flags |= O_CREAT; break;
    case kTruncateExisting: flags |= O_TRUNC; break;
    default: return false;
  }
  if (readOnly && (flags & O_TRUNC) != 0) {
    return false;  // emptying a file needs write access
  }
  flags |= readOnly ? O_RDONLY : O_RDWR;
  if (path.empty()) {
    return false;
  }
  const std::string fsPath = platform::WideToUtf8(path);
  int fd;
  do {
    fd = ::open(fsPath.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    m_openError = errno;
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    m_openError = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return false;
  }
  m_openError = 0;
  m_fd = fd;
  m_readOnly = readOnly;
  m_buffered = 0;
  m_tempPath = path + L".temp";
  const std::string base = FileBaseName(path);
  std::memset(m_baseName, 0, sizeof(m_baseName));
  std::memcpy(m_baseName, base.data(), base.size());
  return true;
}

bool CFileRW::Close()
{
  bool ok = true;
  if (IsOpen()) {
    if (m_buffered > 0 && !Flush()) {
      LogError("NS_ZEQ::CFileRW::Close", "写入缓冲数据失败, 数据被丢弃", errno);
      ok = false;
    }
    if (::close(m_fd) != 0 && errno != EINTR) {
      LogError("NS_ZEQ::CFileRW::Close", "关闭文件失败", errno);
      ok = false;
    }
    m_fd = -1;
  }
  m_buffered = 0;
  CloseTemp();
  return ok;
}

void CFileRW::CloseTemp()
{
  if (m_tempFd >= 0) {
    ::close(m_tempFd);
    m_tempFd = -1;
    ::unlink(platform::WideToUtf8(m_tempPath).c_str());
  }
}

uint64_t CFileRW::GetSize() const
{
  struct stat st {};
  if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || st.st_size < 0) {
    return std::numeric_limits<uint64_t>::max();
  }
  return static_cast<uint64_t>(st.st_size);
}

int64_t CFileRW::Read(void* buffer, size_t count)
{
  if (m_fd < 0 || (buffer == nullptr && count > 0)) {
    return -1;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(m_fd, out + done, count - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return -1;
    }
    if (n == 0) {
      break;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t CFileRW::ReadAt(uint64_t offset, void* buffer, size_t count) const
{
  if (m_fd < 0 || (buffer == nullptr && count > 0)) {
    return -1;
  }
  return ReadFullAt(m_fd, offset, static_cast<uint8_t*>(buffer), count);
}

bool CFileRW::Seek(uint64_t offset)
{
  if (m_fd < 0 || offset > kMaxOffset) {
    return false;
  }
  return ::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool CFileRW::WriteAll(int fd, uint64_t offset, const uint8_t* data, size_t length)
{
  if (offset > kMaxOffset || length > kMaxOffset - offset) {
    errno = EFBIG;
    return false;
  }
  if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return false;
  }
  return WriteSequential(fd, data, length);
}

bool CFileRW::Flush()
{
  if (m_buffered == 0) {
    return true;
  }
  if (m_fd < 0 || m_readOnly) {
    return false;
  }
  if (::lseek(m_fd, 0, SEEK_END) < 0) {
    return false;
  }
  size_t done = 0;
  bool ok = true;
  while (done < m_buffered) {
    const ssize_t n = ::write(m_fd, m_buffer.get() + done, m_buffered - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (done > 0 && done < m_buffered) {
    std::memmove(m_buffer.get(), m_buffer.get() + done, m_buffered - done);
  }
  m_buffered -= done;
  return ok;
}

bool CFileRW::Append(const void* data, size_t length)
{
  if (m_fd < 0 || m_readOnly || (data == nullptr && length > 0)) {
    return false;
  }
  if (length > kBufferSize - m_buffered) {
    if (!Flush()) {
      return false;
    }
  }
  if (length > kBufferSize) {
    // Larger than the whole buffer: written directly behind the flushed bytes.
    if (::lseek(m_fd, 0, SEEK_END) < 0) {
      return false;
    }
    return WriteSequential(m_fd, static_cast<const uint8_t*>(data), length);
  }
  uint8_t* const buffer = WriteBuffer();
  if (buffer == nullptr) {
    return false;
  }
  std::memcpy(buffer + m_buffered, data, length);
  m_buffered += length;
  return true;
}

bool CFileRW::SetWriteMode(int mode)
{
  bool ok = true;
  if (mode == kModeAppend && m_writeMode != kModeAppend) {
    ok = Flush();
  }
  m_writeMode = mode;
  return ok;
}

bool CFileRW::InsertAt(uint64_t position, const void* data, size_t length, int how)
{
  if (how != kInsert && how != kOverwrite) {
    return false;
  }
  if (m_fd < 0 || m_readOnly || (data == nullptr && length > 0)) {
    return false;
  }
  if (!Flush()) {
    return false;
  }
  const uint64_t size = GetSize();
  if (size == std::numeric_limits<uint64_t>::max()) {
    return false;
  }
  position = std::min(position, size);
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (how == kOverwrite) {
    return WriteAll(m_fd, position, bytes, length);
  }
  return InsertInner(position, bytes, length, size);
}

bool CFileRW::InsertInner(uint64_t position, const uint8_t* data, size_t length, uint64_t size)
{
  const char* const kName = "NS_ZEQ::CFileRW::InsertAt";
  if (m_tempFd < 0) {
    const std::string tempPath = platform::WideToUtf8(m_tempPath);
    int fd;
    do {
      fd = ::open(tempPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      LogError(kName, "创建临时文件失败", errno);
      return false;
    }
    m_tempFd = fd;
  }
  // The write buffer is empty after the flush and serves as the copy chunk.
  uint8_t* chunk = WriteBuffer();
  if (chunk == nullptr) {
    return false;
  }
  const uint64_t tail = size - position;

  // 1. The tail of the file into the temporary file, chunk by chunk.
  uint64_t copied = 0;
  for (;;) {
    const int64_t n = ReadFullAt(m_fd, position + copied, chunk, kBufferSize);
    if (n < 0) {
      LogError(kName, "读取文件尾部失败", errno);
      return false;
    }
    if (n > 0 && !WriteAll(m_tempFd, copied, chunk, static_cast<size_t>(n))) {
      LogError(kName, "写入临时文件失败", errno);
      return false;
    }
    copied += static_cast<uint64_t>(n);
    if (::ftruncate(m_tempFd, static_cast<off_t>(copied)) != 0) {
      LogError(kName, "截断临时文件失败", errno);
      return false;
    }
    if (static_cast<size_t>(n) < kBufferSize) {
      break;
    }
  }
  if (copied != tail) {
    errno = EIO;
    LogError(kName, "文件尾部长度不符", errno);
    return false;
  }

  // 2. The new bytes at the position, then the tail back behind them.
  bool ok = WriteAll(m_fd, position, data, length);
  uint64_t back = 0;
  while (ok && back < tail) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kBufferSize, tail - back));
    const int64_t n = ReadFullAt(m_tempFd, back, chunk, want);
    if (n != static_cast<int64_t>(want)) {
      ok = false;
      break;
    }
    ok = WriteAll(m_fd, position + length + back, chunk, want);
    back += want;
  }
  if (ok) {
    return true;
  }

  // 3. Failure: put the old tail back and cut the file to its old size.
  LogError(kName, "插入数据失败, 恢复原文件", errno);
  back = 0;
  while (back < tail) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kBufferSize, tail - back));
    if (ReadFullAt(m_tempFd, back, chunk, want) != static_cast<int64_t>(want) ||
        !WriteAll(m_fd, position + back, chunk, want)) {
      LogError(kName, "恢复原文件失败", errno);
      break;
    }
    back += want;
  }
  if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0) {
    LogError(kName, "恢复文件长度失败", errno);
  }
  return false;
}

}  // namespace NS_ZEQ
