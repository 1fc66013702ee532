#include "toolkit/file_rw.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "logging/log_file.h"
#include "platform/base/codepage.h"

namespace NS_ZEQ {

namespace {

constexpr int kFileRwLogKey = 654;
constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
constexpr uint64_t kNoSize = std::numeric_limits<uint64_t>::max();

void LogError(const char* operation, const char* what)
{
  CLogFile::GetInstance().WriteLog(2, kFileRwLogKey, "%s: %s (errno %d)", operation, what, errno);
}

// Whether `length` bytes at `offset` stay within the offsets a file can have.
bool InRange(uint64_t offset, size_t length)
{
  return offset <= kMaxOffset && length <= kMaxOffset - offset;
}

// Reads up to count bytes at an offset; the bytes read, or -1 on failure.
int64_t ReadFullAt(platform::File& file, uint64_t offset, uint8_t* buffer, size_t count)
{
  if (offset > kMaxOffset) {
    return -1;
  }
  count = static_cast<size_t>(std::min<uint64_t>(count, kMaxOffset - offset));
  size_t got = 0;
  if (!file.ReadAt(offset, buffer, count, got)) {
    return -1;
  }
  return static_cast<int64_t>(got);
}

// Writes every byte at the offset; false when not all were written.
bool WriteAll(platform::File& file, uint64_t offset, const uint8_t* data, size_t length)
{
  if (!InRange(offset, length)) {
    errno = EFBIG;
    return false;
  }
  return file.WriteAt(offset, data, length);
}

// The file-system mode of a disposition; false for an unknown one.
bool ModeOf(int disposition, bool readOnly, platform::OpenMode& mode)
{
  using platform::OpenMode;
  switch (disposition) {
    case CFileRW::kCreateNew: mode = OpenMode::kCreateNew; return true;
    case CFileRW::kCreateAlways: mode = OpenMode::kCreate; return true;
    case CFileRW::kOpenExisting:
      mode = readOnly ? OpenMode::kRead : OpenMode::kReadWrite;
      return true;
    case CFileRW::kOpenAlways: mode = OpenMode::kOpenAlways; return true;
    case CFileRW::kTruncateExisting: mode = OpenMode::kTruncateExisting; return true;
    default: return false;
  }
}

// Whether opening with the disposition empties the file.
bool Empties(int disposition)
{
  return disposition == CFileRW::kCreateAlways || disposition == CFileRW::kTruncateExisting;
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

CFileRW::CFileRW() : m_files(&platform::PosixFiles()) {}

CFileRW::CFileRW(platform::FileSystem& files) : m_files(&files) {}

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
  platform::OpenMode mode{};
  // Emptying a file needs write access.
  if (path.empty() || !ModeOf(disposition, readOnly, mode) || (readOnly && Empties(disposition))) {
    m_openError = EINVAL;
    return false;
  }
  std::unique_ptr<platform::File> file =
      m_files->Open(platform::WideToUtf8(path), mode, false, &m_openError);
  if (!file) {
    return false;
  }
  m_file = std::move(file);
  m_readOnly = readOnly;
  m_readPosition = 0;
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
      LogError("NS_ZEQ::CFileRW::Close", "写入缓冲数据失败, 数据被丢弃");
      ok = false;
    }
    if (!m_file->Close()) {
      LogError("NS_ZEQ::CFileRW::Close", "关闭文件失败");
      ok = false;
    }
    m_file.reset();
  }
  m_buffered = 0;
  CloseTemp();
  return ok;
}

void CFileRW::CloseTemp()
{
  if (m_temp) {
    m_temp.reset();
    m_files->Remove(platform::WideToUtf8(m_tempPath));
  }
}

uint64_t CFileRW::GetSize() const
{
  if (!m_file) {
    return kNoSize;
  }
  const std::optional<uint64_t> size = m_file->Size();
  return size ? *size : kNoSize;
}

int64_t CFileRW::Read(void* buffer, size_t count)
{
  const int64_t n = ReadAt(m_readPosition, buffer, count);
  if (n > 0) {
    m_readPosition += static_cast<uint64_t>(n);
  }
  return n;
}

int64_t CFileRW::ReadAt(uint64_t offset, void* buffer, size_t count) const
{
  if (!m_file || (buffer == nullptr && count > 0)) {
    return -1;
  }
  return ReadFullAt(*m_file, offset, static_cast<uint8_t*>(buffer), count);
}

bool CFileRW::Seek(uint64_t offset)
{
  if (!m_file || offset > kMaxOffset) {
    return false;
  }
  m_readPosition = offset;
  return true;
}

bool CFileRW::Flush()
{
  if (m_buffered == 0) {
    return true;
  }
  if (!m_file || m_readOnly) {
    return false;
  }
  const uint64_t end = GetSize();
  if (end == kNoSize) {
    return false;
  }
  if (WriteAll(*m_file, end, m_buffer.get(), m_buffered)) {
    m_buffered = 0;
    return true;
  }
  // Whatever part was written goes again, so that the next try writes every byte once.
  const int error = errno;
  m_file->Truncate(end);
  errno = error;
  return false;
}

bool CFileRW::Append(const void* data, size_t length)
{
  if (!m_file || m_readOnly || (data == nullptr && length > 0)) {
    return false;
  }
  if (length > kBufferSize - m_buffered) {
    if (!Flush()) {
      return false;
    }
  }
  if (length > kBufferSize) {
    // Larger than the whole buffer: written directly behind the flushed bytes.
    const uint64_t end = GetSize();
    return end != kNoSize && WriteAll(*m_file, end, static_cast<const uint8_t*>(data), length);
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
  if (!m_file || m_readOnly || (data == nullptr && length > 0)) {
    return false;
  }
  if (!Flush()) {
    return false;
  }
  const uint64_t size = GetSize();
  if (size == kNoSize) {
    return false;
  }
  position = std::min(position, size);
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (how == kOverwrite) {
    return WriteAll(*m_file, position, bytes, length);
  }
  return InsertInner(position, bytes, length, size);
}

bool CFileRW::CopyTailToTemp(uint64_t position, uint64_t tail, uint8_t* chunk)
{
  const char* const kName = "NS_ZEQ::CFileRW::InsertAt";
  uint64_t copied = 0;
  for (;;) {
    const int64_t n = ReadFullAt(*m_file, position + copied, chunk, kBufferSize);
    if (n < 0) {
      LogError(kName, "读取文件尾部失败");
      return false;
    }
    if (n > 0 && !WriteAll(*m_temp, copied, chunk, static_cast<size_t>(n))) {
      LogError(kName, "写入临时文件失败");
      return false;
    }
    copied += static_cast<uint64_t>(n);
    if (static_cast<size_t>(n) < kBufferSize) {
      break;
    }
  }
  // A temporary file left longer by an earlier insertion is cut to this tail.
  if (!m_temp->Truncate(copied)) {
    LogError(kName, "截断临时文件失败");
    return false;
  }
  if (copied != tail) {
    errno = EIO;
    LogError(kName, "文件尾部长度不符");
    return false;
  }
  return true;
}

bool CFileRW::CopyTempBack(uint64_t at, uint64_t length, uint8_t* chunk)
{
  for (uint64_t done = 0; done < length;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kBufferSize, length - done));
    if (ReadFullAt(*m_temp, done, chunk, want) != static_cast<int64_t>(want) ||
        !WriteAll(*m_file, at + done, chunk, want)) {
      return false;
    }
    done += want;
  }
  return true;
}

bool CFileRW::InsertInner(uint64_t position, const uint8_t* data, size_t length, uint64_t size)
{
  const char* const kName = "NS_ZEQ::CFileRW::InsertAt";
  if (!m_temp) {
    m_temp = m_files->Open(platform::WideToUtf8(m_tempPath), platform::OpenMode::kCreate);
    if (!m_temp) {
      LogError(kName, "创建临时文件失败");
      return false;
    }
  }
  // The write buffer is empty after the flush and serves as the copy chunk.
  uint8_t* chunk = WriteBuffer();
  if (chunk == nullptr) {
    return false;
  }
  const uint64_t tail = size - position;
  // 1. The tail of the file into the temporary file.
  if (!CopyTailToTemp(position, tail, chunk)) {
    return false;
  }
  // 2. The new bytes at the position, then the tail back behind them.
  if (WriteAll(*m_file, position, data, length) &&
      CopyTempBack(position + length, tail, chunk)) {
    return true;
  }
  // 3. Failure: put the old tail back and cut the file to its old size.
  LogError(kName, "插入数据失败, 恢复原文件");
  if (!CopyTempBack(position, tail, chunk)) {
    LogError(kName, "恢复原文件失败");
  }
  if (!m_file->Truncate(size)) {
    LogError(kName, "恢复文件长度失败");
  }
  return false;
}

}  // namespace NS_ZEQ
