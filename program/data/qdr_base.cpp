/*
 * Provides the common ground of the test-data file readers: it opens a file read-only, loads and
 * checks its head, reads sections into callers' buffers and sends the few writes through a
 * separate short-lived open. OpenFile has to come first, since the other methods rely on the
 * m_file, m_path and m_head it fills. Many getters here are plain defaults that report failure or
 * an empty answer. The end of the code is independent of the class: a mutex-guarded pool that
 * hands out zeroed memory blocks as shared pointers and takes them back when the last owner lets
 * go.
 */
#include "program/data/qdr_base.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "common/win_format.h"
#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "platform/base/file_io.h"
#include "program/data/chl_pos.h"
#include "program/data/qdr_format.h"

namespace {

constexpr int kQdrBaseLogKey = 654;
// The error text that the GetDevInfo and GetTestInfo defaults hand back; it says that the function
// was not overridden.
constexpr const char* kNotOverridden = "逻辑错误, 未重载本函数";

}  // namespace

template <typename Head>
CQdrBase<Head>::CQdrBase() = default;

template <typename Head>
CQdrBase<Head>::~CQdrBase()
{
  m_file.Close();
}

// Returns the number of bytes read, which is below count when the file ends first, or -1 on a read
// error, even if earlier pieces had arrived.
template <typename Head>
int64_t CQdrBase<Head>::ReadSome(uint64_t offset, void* buffer, uint64_t count)
{
  uint64_t done = 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  while (done < count) {
    // One request asks for at most 1 GiB. A count of 2.5 GiB takes at least three requests: 1 GiB,
    // 1 GiB and 0.5 GiB if each is served in full.
    const uint64_t chunk = std::min<uint64_t>(count - done, uint64_t{1} << 30);
    const int64_t got = m_file.ReadAt(offset + done, out + done, static_cast<size_t>(chunk));
    if (got < 0)
      return -1;
    // A piece shorter than asked is not taken as the end: the loop goes on from offset + done, and
    // only a read of zero bytes stops it.
    if (got == 0)
      break;
    done += static_cast<uint64_t>(got);
  }
  return static_cast<int64_t>(done);
}

template <typename Head>
bool CQdrBase<Head>::ReadExact(uint64_t offset, void* buffer, uint64_t count)
{
  // An error (-1) and a short read both differ from count, so both fail. A count of 0 succeeds
  // without touching the file.
  return ReadSome(offset, buffer, count) == static_cast<int64_t>(count);
}

// Steps through open, size, head, segment head, file mark and record start, and stops at the first
// that fails. Each failing return first sets m_openResult, which starts out as success, so the
// caller can tell the cause from it.
template <typename Head>
bool CQdrBase<Head>::OpenFile(const std::wstring& path)
{
  const std::string op = Op("OpenFile");
  m_path = path;
  m_pathText = platform::WideToGbk(path);
  m_openResult = OpenResult{};
  // Viewing never writes: the file is opened read-only, and the rare writes (head scale, raw
  // blocks) go through a separate write open of their own.
  if (!m_file.Open(path, NS_ZEQ::CFileRW::kOpenExisting, true)) {
    CLogFile::GetInstance().WriteLog(2, kQdrBaseLogKey, "%s: 访问文件失败: %s", op.c_str(),
                                     PathText());
    const int error = m_file.OpenError();
    // An error that matches no case below stays kReadFailed, and so does the not-a-regular-file
    // error when the path is empty. ENOTDIR counts as missing because a parent in the path is not
    // a folder, so the path names nothing. The error number is kept in the result beside the code.
    OpenCode code = OpenCode::kReadFailed;
    if (error == ENOENT || error == ENOTDIR)
      code = OpenCode::kMissing;
    else if (error == EISDIR)
      code = OpenCode::kNotAFile;
    else if (error == platform::kNotRegularFile && !path.empty())  // a pipe, device or socket
      code = OpenCode::kNotRegular;
    else if (error == EACCES || error == EPERM)
      code = OpenCode::kNoPermission;
    m_openResult = OpenResult::Fail(code, 0, error);
    return false;
  }
  const uint64_t size = m_file.GetSize();
  // GetSize reports failure as the largest 64-bit value, which would pass the minimum-size test
  // and therefore needs its own. A file of 1023 bytes ends here as kTooShort with the value 1023.
  if (size == ~uint64_t{0} || size < VYK90::kQdrHeadSize) {
    CLogFile::GetInstance().WriteLog(2, kQdrBaseLogKey, "%s: 无效的QDR文件, 文件长度太小: %s",
                                     op.c_str(), PathText());
    m_openResult = size == ~uint64_t{0} ? OpenResult::Fail(OpenCode::kReadFailed)
                                        : OpenResult::Fail(OpenCode::kTooShort, size);
    return false;
  }
  if (!m_file.Seek(0)) {
    CLogFile::GetInstance().WriteLog(2, kQdrBaseLogKey, "%s: 无效的设置文件指针失败: %s",
                                     op.c_str(), PathText());
    m_openResult = OpenResult::Fail(OpenCode::kReadFailed, 0, errno);
    return false;
  }
  // The bytes land directly in m_head, so the Head type must match the file's layout byte for byte
  // and span at least kQdrHeadSize bytes.
  if (!ReadExact(0, &m_head, VYK90::kQdrHeadSize)) {
    m_openResult = OpenResult::Fail(OpenCode::kReadFailed, 0, errno);
    const std::string code = NS_ZEQ::FormatA("0x%08X", static_cast<uint32_t>(errno));
    CLogFile::GetInstance().WriteLog(2, kQdrBaseLogKey, "%s: 读文件出错: %s, %s", op.c_str(),
                                     code.c_str(), PathText());
    return false;
  }
  // The level is asked first so that the head is turned into text only when the line will be
  // logged.
  if (CLogFile::GetInstance().CheckLevel(4))
    CLogFile::GetInstance().WriteLog(4, kQdrBaseLogKey, "%s\nQDR 头内容: %s", op.c_str(),
                                     m_head.ToStr().c_str());

  // These two formats can keep their section positions in a segment head. It has to be loaded
  // before the checks further down, because those read m_head.
  const uint16_t code = m_head.QdrVer;
  if (code == qdr::kFormat9021 || code == qdr::kFormat9011) {
    if (code == qdr::kFormat9011 && m_head.DevInfoSeg.Pos == 0) {
      // The next read overwrites m_head, so the first head is copied away for the log line below.
      // From then on m_head is the second head, which lies directly behind the first.
      HeadBytes first;
      std::memcpy(first.data(), &m_head, first.size());
      if (!ReadExact(VYK90::kQdrHeadSize, &m_head, VYK90::kQdrHeadSize)) {
        const std::string err = NS_ZEQ::FormatA("0x%08X", static_cast<uint32_t>(errno));
        CLogFile::GetInstance().WriteLog(2, kQdrBaseLogKey, "%s: 读文件出错: %s, %s", op.c_str(),
                                         err.c_str(), PathText());
        m_openResult = OpenResult::Fail(OpenCode::kReadFailed);
        return false;
      }
      if (CLogFile::GetInstance().CheckLevel(4)) {
        CLogFile::GetInstance().WriteLog(
            4, kQdrBaseLogKey, "%s\n总段头内容: %s", op.c_str(),
            reinterpret_cast<const Head*>(first.data())->ToStr().c_str());
        CLogFile::GetInstance().WriteLog(4, kQdrBaseLogKey, "%s\n分段头内容: %s", op.c_str(),
                                         m_head.ToStr().c_str());
      }
      // The segment head is also kept as raw bytes, apart from the copy in m_head.
      HeadBytes seg;
      std::memcpy(seg.data(), &m_head, seg.size());
      m_segHeads.push_back(seg);
    } else if (!ReadSegHead()) {
      CLogFile::GetInstance().WriteLog(2, kQdrBaseLogKey, "%s: 读取分段数据头失败: %s", op.c_str(),
                                       PathText());
      m_openResult = OpenResult::Fail(OpenCode::kReadFailed);
      return false;
    }
  }
  // Compares the six letters without a terminating zero. If a second head was loaded above, its
  // mark is the one tested.
  if (std::memcmp(m_head.Magic, "TARVOX", 6) != 0) {
    CLogFile::GetInstance().WriteLog(2, kQdrBaseLogKey, "%s: 文件标识不为: TARVOX, %s", op.c_str(),
                                     PathText());
    m_openResult = OpenResult::Fail(OpenCode::kBadMagic);
    return false;
  }
  // A region that starts at or past the end of the file is empty. One that starts right at the
  // end is a test that has written no record yet (its download will bring them): the file holds
  // no records. One that starts further on names bytes the file does not have.
  const uint64_t start = m_head.RecordDataSeg.Pos;
  if (start >= size) {
    CLogFile::GetInstance().WriteLog(2, kQdrBaseLogKey, "%s: 无效的记录数据长度: 0, %s", op.c_str(),
                                     PathText());
    // In a file of 1024 bytes, a start of 1024 gives kNoRecords, and a start of 2048 gives
    // kRegionPastEnd with 2048 as its value.
    m_openResult = start == size ? OpenResult::Fail(OpenCode::kNoRecords)
                                 : OpenResult::Fail(OpenCode::kRegionPastEnd, start);
    return false;
  }
  // Success means that the head was read, carries the mark and has a record start inside the file.
  // The length of the record region and an unknown QdrVer are not judged here.
  return true;
}

// Copies one section into the caller's buffer. The caller supplies the log text for each way to
// fail, and length is set only on success.
template <typename Head>
bool CQdrBase<Head>::ReadRawSection(const VYK90::SegInfo& seg, uint64_t expectSize, uint8_t* buffer,
                                    uint64_t capacity, uint64_t& length, const char* seekText,
                                    const char* capacityText, const char* sizeText,
                                    const char* shortText, const char* op)
{
  const std::string name = Op(op);
  if (!m_file.Seek(seg.Pos)) {
    CLogFile::GetInstance().WriteLog(2, kQdrBaseLogKey, "%s: %s", name.c_str(), seekText);
    return false;
  }
  // This must come before the read, which would otherwise run past the buffer. A length of 4 GiB
  // or more is refused whatever the capacity.
  if (seg.Len >> 32 != 0 || seg.Len > capacity) {
    CLogFile::GetInstance().WriteLog(2, kQdrBaseLogKey, "%s: %s", name.c_str(), capacityText);
    return false;
  }
  // For these three formats a section may differ in size from the structure it is read for, so
  // callers must go by the returned length. For every other code the length must equal expectSize.
  const uint16_t code = m_head.QdrVer;
  if (code != qdr::kFormat9011 && code != qdr::kFormat9021 && code != qdr::kFormat9022 &&
      seg.Len != expectSize) {
    CLogFile::GetInstance().WriteLog(2, kQdrBaseLogKey, "%s: %s", name.c_str(), sizeText);
    return false;
  }
  if (!ReadExact(seg.Pos, buffer, seg.Len)) {
    CLogFile::GetInstance().WriteLog(2, kQdrBaseLogKey, "%s: %s", name.c_str(), shortText);
    return false;
  }
  length = seg.Len;
  return true;
}

template <typename Head>
bool CQdrBase<Head>::ReadDevInfoRaw(uint8_t* buffer, uint64_t capacity, uint64_t& length)
{
  // The expected 414 bytes matter only for format codes outside the three that ReadRawSection
  // exempts.
  return ReadRawSection(m_head.DevInfoSeg, 414, buffer, capacity, length,
                        "读取设备信息失败, 设置文件指针失败", "读取设备信息失败, 缓冲区长度不够",
                        "文件头中的设备信息的长度和设备信息结构体的大小不一致",
                        "从文件中没有读到长度相符的设备信息", "ReadDevInfoRaw");
}

template <typename Head>
bool CQdrBase<Head>::ReadTestInfoRaw(uint8_t* buffer, uint64_t capacity, uint64_t& length)
{
  return ReadRawSection(m_head.TestInfoSeg, VYK90::TestInfo::kSize, buffer, capacity, length,
                        "读取测试信息时，设置文件指针失败", "读取测试信息失败, 缓冲区长度不够",
                        "文件头中的测试信息的长度和测试信息结构体的大小不一致",
                        "从文件中没有读到长度相符的测试信息", "ReadTestInfoRaw");
}

// This default and the three after it set only the error text; the output object or list stays as
// the caller passed it.
template <typename Head>
bool CQdrBase<Head>::GetDevInfo(std::vector<VYK90::st_DeviceInfo>&, std::string& error)
{
  error = kNotOverridden;
  return false;
}

template <typename Head>
bool CQdrBase<Head>::GetDevInfo(VYK90::st_DeviceInfo&, std::string& error)
{
  error = kNotOverridden;
  return false;
}

template <typename Head>
bool CQdrBase<Head>::GetTestInfo(VYK90::TestInfo&, std::string& error)
{
  error = kNotOverridden;
  return false;
}

template <typename Head>
bool CQdrBase<Head>::GetTestInfo(std::vector<VYK90::TestInfo>&, std::string& error)
{
  error = kNotOverridden;
  return false;
}

template <typename Head>
bool CQdrBase<Head>::GetStepsInfo(std::vector<VYK90::NewStepInfo>&)
{
  return false;
}

template <typename Head>
bool CQdrBase<Head>::GetStepsInfo(std::unique_ptr<VYK90::NewStepInfo>&, uint32_t& stepCount)
{
  // The count is cleared so that a caller looking only at it sees no steps; the pointer is left
  // alone.
  stepCount = 0;
  return false;
}

template <typename Head>
bool CQdrBase<Head>::GetLogExInfo(std::vector<DeviceLogRecord>&)
{
  return false;
}

template <typename Head>
bool CQdrBase<Head>::GetStepsOpenVoltInfo(std::vector<VYK90::ChlPos>&, int)
{
  return false;
}

template <typename Head>
bool CQdrBase<Head>::GetStepsEndInfo(std::vector<VYK90::ChlPos>&, int)
{
  return false;
}

template <typename Head>
bool CQdrBase<Head>::GetStepSections(IndexRecordList&, IndexRecordList&, VarPartArena&)
{
  return false;
}

template <typename Head>
bool CQdrBase<Head>::ReadFirstRecord(VYK90::ChlPos&)
{
  return false;
}

template <typename Head>
bool CQdrBase<Head>::GetDcrInfo(std::vector<VYK90::ChlPos>&)
{
  return false;
}

template <typename Head>
bool CQdrBase<Head>::GetAuxDcrInfo(std::vector<VYK90::ChlPos>&)
{
  return false;
}

template <typename Head>
bool CQdrBase<Head>::GetReservedPair(uint64_t& a, uint64_t& b)
{
  a = 0;
  b = 0;
  return false;
}

template <typename Head>
void CQdrBase<Head>::GetZwjAndXwjVersion(std::string& middle, std::string& lower)
{
  // With no return value to signal failure, empty strings stand for versions that are not known.
  middle.clear();
  lower.clear();
}

template <typename Head>
double CQdrBase<Head>::GetHeadScale()
{
  // The head stores the scale in thousandths: 1500 gives 1.5. A stored 0 means that there is none,
  // and the caller gets 0.0.
  if (m_head.HeadScale == 0) {
    // No scale value: the step blocks are read (and dropped) as the readers always did.
    std::vector<VYK90::NewStepInfo> blocks;
    GetStepsInfo(blocks);
    return 0.0;
  }
  return m_head.HeadScale / 1000.0;
}

template <typename Head>
void CQdrBase<Head>::SetHeadScale(double scale)
{
  // The scale becomes whole thousandths, with the rest cut off: 2.5 gives 2500, and 1.2345 gives
  // 1234. The step through int64_t gives a negative product a defined conversion to the unsigned
  // field.
  const uint32_t value = static_cast<uint32_t>(static_cast<int64_t>(scale * 1000.0));
  if (value == m_head.HeadScale)
    return;  // the file already holds it: nothing to write
  // m_head is itself the buffer written below, so the field has to change first. The whole head is
  // rewritten, not this field alone, and a failed write is only logged.
  m_head.HeadScale = value;
  if (!WriteThroughOwnOpen(&m_head, 0, VYK90::kQdrHeadSize, NS_ZEQ::CFileRW::kOverwrite))
    CLogFile::GetInstance().WriteLog(2, kQdrBaseLogKey, "%s: 写文件头失败: %s",
                                     Op("SetHeadScale").c_str(), PathText());
}

// Opens the file a second time by the path OpenFile stored, leaving the read-only m_file as it is.
// The file must already exist.
template <typename Head>
bool CQdrBase<Head>::WriteThroughOwnOpen(const void* data, uint64_t offset, uint64_t length,
                                         int how)
{
  NS_ZEQ::CFileRW writer;
  if (!writer.Open(m_path, NS_ZEQ::CFileRW::kOpenExisting, false))
    return false;
  // The chain stops at its first failure, so nothing is written after a failed seek and nothing is
  // flushed after a failed write.
  const bool written = writer.Seek(offset) &&
                       writer.InsertAt(offset, data, static_cast<size_t>(length), how) &&
                       writer.Flush();
  // Close stands first so that it runs even when the write failed; with the operands swapped, the
  // short-circuit would skip it. A failed close also counts as a failed write.
  return writer.Close() && written;
}

template <typename Head>
bool CQdrBase<Head>::GetVarInfo(const VYK90::VarInfoTable*& table)
{
  table = nullptr;
  return false;
}

template <typename Head>
bool CQdrBase<Head>::GetFileSize(uint64_t& size)
{
  size = 0;
  const uint64_t s = m_file.GetSize();
  // An empty file is treated like a failed query: size stays 0 and the result is false.
  if (s == ~uint64_t{0} || s == 0)
    return false;
  size = s;
  return true;
}

template <typename Head>
bool CQdrBase<Head>::WriteRaw(const void* data, uint64_t offset, uint64_t length, int how)
{
  // Only the file changes: m_head is not read again, so a write over the head's bytes does not
  // show in it.
  if (!WriteThroughOwnOpen(data, offset, length, how)) {
    CLogFile::GetInstance().WriteLog(2, kQdrBaseLogKey, "%s: 插入文件失败", Op("WriteRaw").c_str());
    return false;
  }
  return true;
}

template <typename Head>
bool CQdrBase<Head>::ReadRawEx(void* buffer, uint64_t offset, uint64_t capacity, uint64_t count)
{
  const std::string op = Op("ReadRawEx");
  if (!m_file.Seek(offset)) {
    CLogFile::GetInstance().WriteLog(2, kQdrBaseLogKey, "%s: 读取信息失败, 设置文件指针失败",
                                     op.c_str());
    return false;
  }
  // Checked before the read so that the buffer cannot be overrun. If the read itself then fails,
  // the buffer may already hold part of the data.
  if (count > capacity) {
    CLogFile::GetInstance().WriteLog(2, kQdrBaseLogKey, "%s: 读取信息失败, 缓冲区长度不够",
                                     op.c_str());
    return false;
  }
  if (!ReadExact(offset, buffer, count)) {
    CLogFile::GetInstance().WriteLog(2, kQdrBaseLogKey, "%s: 从文件中没有读到长度相符的信息",
                                     op.c_str());
    return false;
  }
  return true;
}

template <typename Head>
bool CQdrBase<Head>::ReadSegHead()
{
  // With this default, OpenFile fails for format 9021, and for format 9011 when the first head has
  // a device-information position other than 0.
  return false;
}

template <typename Head>
bool CQdrBase<Head>::GetDataFrMap(std::vector<uint8_t>&, uint64_t& length, int)
{
  length = 0;
  return false;
}

// The member definitions are in this source file, so other sources can link only against the
// instantiations named here. A further head type needs its own line.
template class CQdrBase<VYK90::st_QDR_HeadInfo_9022>;
template class CQdrBase<VYK90::st_QDR_HeadInfo>;

namespace qdr {

namespace {

constexpr size_t kVarBlockBytes = kVarBlockSlots * VYK90::ChlPos::kVarBufferSize;
// The pool keeps at most 64 MiB of idle blocks, rounded down to whole blocks: with blocks of 1 MiB
// that would be 64 of them.
constexpr size_t kKeptBlocks = (size_t{64} << 20) / kVarBlockBytes;

struct VarBlockPool {
  VarBlockPool() { kept.reserve(kKeptBlocks); }  // returning a block never allocates
  std::mutex lock;
  // The pool owns these idle blocks. They come from calloc, so they must be released with free,
  // not delete.
  std::vector<uint8_t*> kept;
};

// Never destroyed: records in static objects may free their blocks at exit.
VarBlockPool& Pool()
{
  // The language makes the first initialisation of a local static safe between threads, so the
  // pool needs no set-up call.
  static VarBlockPool* const pool = new VarBlockPool;
  return *pool;
}

// Runs as the deleter of the shared pointers, on whichever thread drops the last reference, hence
// the lock. It must not throw, which the reserved capacity ensures for push_back.
void ReturnVarBlock(uint8_t* block)
{
  VarBlockPool& pool = Pool();
  {
    std::lock_guard<std::mutex> guard(pool.lock);
    if (pool.kept.size() < kKeptBlocks) {
      pool.kept.push_back(block);
      return;
    }
  }
  // Reached when the pool is full; the lock is already released, so other threads do not wait for
  // the free.
  std::free(block);
}

}  // namespace

std::shared_ptr<uint8_t[]> NewVarBlock()
{
  uint8_t* block = nullptr;
  {
    VarBlockPool& pool = Pool();
    std::lock_guard<std::mutex> guard(pool.lock);
    if (!pool.kept.empty()) {
      // Takes the block returned last, which needs no shifting of the others.
      block = pool.kept.back();
      pool.kept.pop_back();
    }
  }
  if (block) {
    // A reused block still holds its former owner's data and must be cleared, while calloc
    // delivers zeros already. The block has left the pool by now, so clearing it needs no lock.
    std::memset(block, 0, kVarBlockBytes);
  } else {
    block = static_cast<uint8_t*>(std::calloc(1, kVarBlockBytes));
    // Callers never get a null block: running out of memory throws instead.
    if (!block)
      throw std::bad_alloc();
  }
  // Should the shared pointer's own allocation fail, it hands the block back itself.
  return std::shared_ptr<uint8_t[]>(block, ReturnVarBlock);
}

}  // namespace qdr
