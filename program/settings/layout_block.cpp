#include "program/settings/layout_block.h"

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "common/qdr_codes.h"
#include "logging/log_file.h"
#include "platform/base/codepage.h"

namespace {

constexpr uint64_t kAllBits = ~uint64_t{0};
constexpr uint64_t kNoLayoutMark = 5000;
constexpr int kLayoutBlockLogKey = 651;
// The most bytes after the data that a layout write keeps in memory to put back on a failure.
constexpr uint64_t kMostBytesKept = uint64_t{16} << 20;

// The file's size and head; false when it is shorter than a head or cannot be read.
bool ReadHead(platform::File& file, VYK90::st_QDR_HeadInfo_9022& head, uint64_t& size)
{
  const std::optional<uint64_t> got = file.Size();
  if (!got || *got < VYK90::kQdrHeadSize)
    return false;
  size = *got;
  return file.ReadExactAt(0, &head, sizeof head);
}

bool IsFormat130(const VYK90::st_QDR_HeadInfo_9022& head)
{
  return std::memcmp(head.Magic, "TARVOX", 6) == 0 && head.QdrVer == VYK90::kQdrFormat9022;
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
  const VYK90::SegInfo* all[] = {&head.DevInfoSeg,     &head.TestInfoSeg,    &head.StepInfoSeg,
                                 &head.RealInfoSeg,    &head.RecordDataSeg,  &head.LogInfoSeg,
                                 &head.StepEndDataSeg, &head.StepEndVoltSeg, &head.OpenVoltSeg,
                                 &head.ChlImageSeg,    &head.DcrInfoSeg,     &head.AuxDcrInfoSeg,
                                 &head.PicInfoSeg,     &head.SegPosSeg,      &head.ExtLogInfoSeg};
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

bool ReadLayoutBlock(const std::wstring& path, ViewLayout& layout, platform::FileSystem& files)
{
  const std::string name = platform::WideToUtf8(path);
  if (!files.IsFile(name))
    return false;
  std::unique_ptr<platform::File> file = files.Open(name, platform::OpenMode::kRead);
  if (!file)
    return false;
  VYK90::st_QDR_HeadInfo_9022 head;
  uint64_t size = 0;
  layout_block::Location where;
  if (!ReadHead(*file, head, size) || !IsFormat130(head) ||
      !layout_block::LocateRecordedBlock(head, size, where))
    return false;
  std::vector<uint8_t> buffer(static_cast<size_t>(where.length));
  if (!file->ReadExactAt(where.offset, buffer.data(), buffer.size()))
    return false;
  ViewLayout decoded;
  if (decoded.Unpack(buffer.data(), buffer.size()) != buffer.size())
    return false;
  layout = std::move(decoded);
  return true;
}

bool WriteLayoutBlock(const std::wstring& path, const ViewLayout& layout,
                      platform::FileSystem& files)
{
  static const char* const kName = "WriteLayoutBlock";
  const std::vector<uint8_t> block = layout.Pack();
  if (block.empty())
    return false;  // the layout does not fit a block; the file keeps what it had

  const std::string name = platform::WideToUtf8(path);
  if (!files.IsFile(name))
    return false;
  std::unique_ptr<platform::File> file = files.Open(name, platform::OpenMode::kReadWrite);
  if (!file)
    return false;
  // A file its owner made read-only stays as it is, also for the superuser (who may open it).
  if (!file->HasWriteBits()) {
    CLogFile::GetInstance().WriteLog(logging::kError, kLayoutBlockLogKey,
                                     "%s: 文件只读, 不写入用户配置: %s", kName,
                                     platform::WideToGbk(path).c_str());
    return false;
  }
  VYK90::st_QDR_HeadInfo_9022 head;
  uint64_t size = 0;
  if (!ReadHead(*file, head, size) || !IsFormat130(head))
    return false;
  const VYK90::st_QDR_HeadInfo_9022 original = head;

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
    CLogFile::GetInstance().WriteLog(logging::kError, kLayoutBlockLogKey,
                                     "%s: 文件数据不完整, 不写入用户配置: %s", kName,
                                     platform::WideToGbk(path).c_str());
    return false;
  }
  const uint64_t old = head.ViewLayoutSeg.Pos;
  const uint64_t at = (old >= dataEnd && old <= size) ? old : size;

  // The bytes the new block goes over or cuts away (the old block) and the head are put back when
  // a write fails (a disk that fills as the block grows the file): the file keeps every byte.
  std::vector<uint8_t> covered;
  if (size - at <= kMostBytesKept) {
    covered.resize(static_cast<size_t>(size - at));
    if (!covered.empty() && !file->ReadExactAt(at, covered.data(), covered.size()))
      return false;
  }
  const auto putBack = [&] {
    const bool back = size - at <= kMostBytesKept &&
                      (covered.empty() || file->WriteAt(at, covered.data(), covered.size())) &&
                      file->Truncate(size) && file->WriteAt(0, &original, sizeof original) &&
                      file->Sync();
    CLogFile::GetInstance().WriteLog(logging::kError, kLayoutBlockLogKey,
                                     back ? "%s: 写入用户配置失败, 文件已恢复: %s"
                                          : "%s: 写入用户配置失败, 文件未能恢复: %s",
                                     kName, platform::WideToGbk(path).c_str());
    return false;
  };
  if (!file->WriteAt(at, block.data(), block.size()) || !file->Truncate(at + block.size()))
    return putBack();
  head.ViewLayoutSeg = {at, block.size()};
  if (!file->WriteAt(0, &head, sizeof head) || !file->Sync())
    return putBack();
  return file->Close();
}
