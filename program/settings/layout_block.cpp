#include "program/settings/layout_block.h"

#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "logging/log_file.h"
#include "platform/base/codepage.h"

namespace {

constexpr uint64_t kAllBits = ~uint64_t{0};
constexpr uint64_t kNoLayoutMark = 5000;
constexpr uint16_t kFormatCode = 130;
constexpr int kLogCode = 651;

// Closes the descriptor when it goes out of scope.
class Fd {
public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd()
  {
    if (fd_ >= 0)
      ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool Close()
  {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

private:
  int fd_;
};

bool ReadAll(int fd, void* buffer, size_t count, uint64_t offset)
{
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    const ssize_t n = ::pread(fd, p, count, static_cast<off_t>(offset));
    if (n <= 0)
      return false;
    p += n;
    count -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const void* buffer, size_t count, uint64_t offset)
{
  const auto* p = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    const ssize_t n = ::pwrite(fd, p, count, static_cast<off_t>(offset));
    if (n <= 0)
      return false;
    p += n;
    count -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

// The file's size and head; false when it is shorter than a head or cannot be read.
bool ReadHead(int fd, VYK90::st_QDR_HeadInfo_9022& head, uint64_t& size)
{
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) < VYK90::kQdrHeadSize)
    return false;
  size = static_cast<uint64_t>(st.st_size);
  return ReadAll(fd, &head, sizeof head, 0);
}

bool IsFormat130(const VYK90::st_QDR_HeadInfo_9022& head)
{
  return std::memcmp(head.Magic, "TARVOX", 6) == 0 && head.QdrVer == kFormatCode;
}

uint64_t SectionEnd(const VYK90::SegInfo& seg)
{
  return seg.Pos > kAllBits - seg.Len ? kAllBits : seg.Pos + seg.Len;
}

// Where a record region recorded as "to the end of the file" really ends: before a recorded
// block that is exactly the file's tail, else at the end of the file.
uint64_t OpenRegionEnd(const VYK90::st_QDR_HeadInfo_9022& head, uint64_t fileSize)
{
  const VYK90::SegInfo& block = head.ViewLayoutSeg;
  if (block.Len != 0 && block.Pos > head.RecordDataSeg.Pos && SectionEnd(block) == fileSize)
    return block.Pos;
  return fileSize;
}

}  // namespace

namespace layout_block {

bool LocateRecordedBlock(const VYK90::st_QDR_HeadInfo_9022& head, uint64_t fileSize,
                         Location& where)
{
  const VYK90::SegInfo& block = head.ViewLayoutSeg;
  if (block.Len == 0 || block.Len == kNoLayoutMark || block.Len > ViewLayout::kMaxPackedSize)
    return false;
  if (block.Pos < VYK90::kQdrHeadSize || block.Pos > fileSize || block.Len > fileSize - block.Pos)
    return false;
  where = {block.Pos, block.Len};
  return true;
}

uint64_t DataEnd(const VYK90::st_QDR_HeadInfo_9022& head, uint64_t fileSize)
{
  const VYK90::SegInfo* all[] = {
      &head.DevInfoSeg,   &head.TestInfoSeg,    &head.StepInfoSeg,   &head.RealInfoSeg,
      &head.RecordDataSeg, &head.LogInfoSeg,    &head.StepEndDataSeg, &head.StepEndVoltSeg,
      &head.OpenVoltSeg,  &head.ChlImageSeg,    &head.DcrInfoSeg,    &head.AuxDcrInfoSeg,
      &head.PicInfoSeg,   &head.SegPosSeg,      &head.ExtLogInfoSeg};
  // In the shared-memory variant only these sections lie in the file.
  const VYK90::SegInfo* inFile[] = {&head.RecordDataSeg, &head.DcrInfoSeg, &head.AuxDcrInfoSeg};
  const bool sharedMemory = head.DevInfoSeg.Pos == kAllBits;

  uint64_t end = VYK90::kQdrHeadSize;
  auto count = [&](const VYK90::SegInfo* seg) {
    uint64_t e = 0;
    if (seg == &head.RecordDataSeg && seg->Len == 0)
      e = seg->Pos == 0 ? 0 : OpenRegionEnd(head, fileSize);
    else if (seg->Len != 0)
      e = SectionEnd(*seg);
    if (e > end)
      end = e;
  };
  if (sharedMemory) {
    for (const VYK90::SegInfo* seg : inFile)
      count(seg);
  } else {
    for (const VYK90::SegInfo* seg : all)
      count(seg);
  }
  return end;
}

}  // namespace layout_block

bool ReadLayoutBlock(const std::wstring& path, ViewLayout& layout)
{
  Fd fd(::open(platform::WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0)
    return false;
  VYK90::st_QDR_HeadInfo_9022 head;
  uint64_t size = 0;
  layout_block::Location where;
  if (!ReadHead(fd.get(), head, size) || !IsFormat130(head) ||
      !layout_block::LocateRecordedBlock(head, size, where))
    return false;
  std::vector<uint8_t> buffer(static_cast<size_t>(where.length));
  if (!ReadAll(fd.get(), buffer.data(), buffer.size(), where.offset))
    return false;
  ViewLayout decoded;
  if (decoded.Unpack(buffer.data(), buffer.size()) != buffer.size())
    return false;
  layout = std::move(decoded);
  return true;
}

bool WriteLayoutBlock(const std::wstring& path, const ViewLayout& layout)
{
  static const char* const kName = "WriteLayoutBlock";
  const std::vector<uint8_t> block = layout.Pack();
  if (block.empty())
    return false;  // the layout does not fit a block; the file keeps what it had

  const std::string file = platform::WideToUtf8(path);
  Fd fd(::open(file.c_str(), O_RDWR | O_CLOEXEC));
  if (fd.get() < 0)
    return false;
  VYK90::st_QDR_HeadInfo_9022 head;
  uint64_t size = 0;
  if (!ReadHead(fd.get(), head, size) || !IsFormat130(head))
    return false;

  // A region recorded as "to the end of the file" gets its real length, or the block would
  // become part of it.
  if (head.RecordDataSeg.Len == 0) {
    const uint64_t regionEnd = OpenRegionEnd(head, size);
    if (head.RecordDataSeg.Pos < VYK90::kQdrHeadSize || regionEnd <= head.RecordDataSeg.Pos)
      return false;
    head.RecordDataSeg.Len = regionEnd - head.RecordDataSeg.Pos;
  }

  const uint64_t dataEnd = layout_block::DataEnd(head, size);
  if (dataEnd > size) {
    CLogFile::GetInstance().WriteLog(2, kLogCode, "%s: 文件数据不完整, 不写入用户配置: %s",
                                     kName, platform::WideToGbk(path).c_str());
    return false;
  }
  const uint64_t old = head.ViewLayoutSeg.Pos;
  const uint64_t at = (old >= dataEnd && old <= size) ? old : size;

  if (!WriteAll(fd.get(), block.data(), block.size(), at) ||
      ::ftruncate(fd.get(), static_cast<off_t>(at + block.size())) != 0)
    return false;
  head.ViewLayoutSeg = {at, block.size()};
  if (!WriteAll(fd.get(), &head, sizeof head, 0) || ::fsync(fd.get()) != 0)
    return false;
  return fd.Close();
}
