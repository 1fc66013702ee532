/*
 * Opens a Qdr test-data file and hands out its step, test, log, step-end, open-circuit and DCR
 * sections as records. Opening settles two values the rest builds on: m_region, the record data
 * that really lies in the file, and m_recordLength, the one length that all records share. The
 * length comes from the variable ids of the step section when the records bear it out, and
 * otherwise from a search of the record bytes. Step, test, log, step-end and open-circuit reads
 * try the shared-memory block first and fall back to the file. OpenFile must therefore succeed
 * before the section operations, and a damaged file may still open, with the damage noted beside
 * its whole records.
 */
#include "program/data/qdr_file_9022.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "records/step_section.h"
#include "common/win_format.h"
#include "language/multi_lang.h"
#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "platform/base/large_pages.h"
#include "program/data/data_notify.h"
#include "program/data/qdr_format.h"
#include "program/data/qdr_shared_memory.h"
#include "program/data/section_choice.h"
#include "program/data/side_by_side.h"

namespace {

constexpr int kQdr9022LogKey = 654;

bool IsEnglish()
{
  return MultiLang::MultiLangMng::Instance().GetCurLangType() == 1;
}

// Copies the bytes instead of casting the pointer, because the counts and fields read here can lie
// at unaligned offsets. The value is taken in the machine's own byte order.
uint32_t LoadU32(const uint8_t* p)
{
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

CQdrFile9022::CQdrFile9022() = default;
CQdrFile9022::~CQdrFile9022() = default;

// The steps depend on each other: the base class reads the head, the region is cut from the head
// and the file size, the record length is worked out from the region, and NoteDamage needs both.
// Region and damage are reset first so that a failed open does not leave those of an earlier file.
bool CQdrFile9022::OpenFile(const std::wstring& path)
{
  m_region = {};
  m_damage = {};
  if (!CQdrBase::OpenFile(path))
    return false;
  // Only the bytes that really hold records are the region: a length that reaches past the end
  // of the file or over the sections after it would make their bytes records.
  const uint64_t size = m_file.GetSize();
  // All ones is the size that could not be taken. The region then stays empty, so no bytes count
  // as records.
  if (size != ~uint64_t{0})
    m_region = qdr::RegionInFile(m_head, size);
  if (!MakeAllVarInfoFromVarID())
    return false;
  NoteDamage();
  return true;
}

// Records one damage code, the first that applies: a cut region, then a partial last record, then
// sections past the file's end, then an unreadable step section. The file stays open in each case.
// With a region of 2,300 bytes and records of 500, kept is 4 and the 300 bytes left over make it a
// partial last record.
void CQdrFile9022::NoteDamage()
{
  const uint64_t length = m_recordLength;
  if (length == 0)
    return;
  const uint64_t kept = m_region.bytes / length;
  DamageCode code = DamageCode::kNone;
  if (m_region.cut == qdr::RegionCut::kFileEnd) {
    code = DamageCode::kRegionPastEnd;
  } else if (m_region.cut == qdr::RegionCut::kSection) {
    code = DamageCode::kRegionOverSection;
  } else if (m_region.bytes % length != 0) {
    // The region ends inside a record: the file's end cuts it, or the head (or the section after
    // the region) gives it a length that is not whole records while the file goes on.
    const uint64_t size = m_file.GetSize();
    // Tells a file that stops inside a record from one that goes on after the region: only in the
    // first does the region's end fall exactly on the file size. An unknown size counts as the
    // second case.
    const bool atFileEnd =
        size != ~uint64_t{0} && m_head.RecordDataSeg.Pos + m_region.bytes == size;
    code = atFileEnd ? DamageCode::kCutInRecord : DamageCode::kRegionNotWholeRecords;
  }
  // Whole records, but the file ends before sections that follow them (a file cut short, a
  // copy that stopped): what those sections hold is not shown.
  uint16_t sections = 0;
  // Looked at only when the region itself is whole, so that damage to the records is reported
  // before damage to later sections. An unknown file size gives 0 sections, hence no finding.
  if (code == DamageCode::kNone) {
    const uint64_t size = m_file.GetSize();
    sections = size == ~uint64_t{0} ? 0 : qdr::SectionsPastEnd(m_head, size);
    if (sections != 0)
      code = DamageCode::kSectionPastEnd;
  }
  // A step section that lies in the file but does not decode: the records keep only their
  // fixed part's values.
  if (code == DamageCode::kNone && m_stepsUnreadable)
    code = DamageCode::kStepsUnreadable;
  if (code == DamageCode::kNone)
    return;
  // kept is the count of whole records, the division having dropped a partial last one. sections
  // is nonzero only for kSectionPastEnd.
  m_damage = OpenDamage{code, kept, sections};
  CLogFile::GetInstance().WriteLog(2, kQdr9022LogKey,
                                   "%s: 文件已损坏(%s): 记录数据区长度 %I64u, 文件中有 %I64u 字节, "
                                   "保留 %I64u 条完整记录: %s",
                                   Op("OpenFile").c_str(), DamageCodeName(code),
                                   m_head.RecordDataSeg.Len, m_region.bytes, kept, PathText());
}

uint64_t CQdrFile9022::RegionLength() const
{
  return m_region.bytes;
}

// Tests a length worked out from the step section against the records. It reads up to
// kCheckedRecords records and asks whether a record starts at each multiple of the length.
bool CQdrFile9022::RecordLengthAgrees(uint64_t length)
{
  if (length == 0)
    return false;
  uint64_t n = qdr::kCheckedRecords * length;
  const uint64_t region = RegionLength();
  // A region shorter than the sample is accepted without reading when it divides evenly: 1,000
  // bytes agree with a length of 500. An empty region agrees with every nonzero length, which lets
  // a file with steps but no records open. With a remainder, the check runs on the bytes there
  // are.
  if (region >> 32 == 0 && region < n) {
    if (region % length == 0)
      return true;
    n = region;
  }
  std::vector<uint8_t> bytes(n);
  if (!ReadExact(m_head.RecordDataSeg.Pos, bytes.data(), n))
    return false;
  return qdr::RecordStartsAgree(bytes.data(), n, length);
}

// Looks for the record length in the record bytes alone. True means that the search ran, not that
// it succeeded: found can still be 0, and callers must test it. False means an empty region, a
// failed read or a first byte that is not the record kind.
bool CQdrFile9022::SearchRecordLength(uint64_t& found)
{
  found = 0;
  uint64_t n = qdr::kLengthSearchBytes;
  const uint64_t region = RegionLength();
  if (region >> 32 == 0 && region < n)
    n = region;
  if (n == 0)
    return false;
  std::vector<uint8_t> bytes(n);
  if (!ReadExact(m_head.RecordDataSeg.Pos, bytes.data(), n) || bytes[0] != qdr::kRecordKind)
    return false;
  found = qdr::SearchRecordLength(bytes.data(), n);
  return true;
}

// Stores a length as m_recordLength only if it lies between the fixed part's size and the largest
// record; otherwise it logs, sets the open result and leaves m_recordLength as it was. The upper
// limit also makes the narrowing to 32 bits lossless.
bool CQdrFile9022::AcceptRecordLength(uint64_t length, const char* op)
{
  if (length == 0) {
    CLogFile::GetInstance().WriteLog(2, kQdr9022LogKey, "%s: 无效的DF数据长度: 0, %s", op,
                                     PathText());
    m_openResult = OpenResult::Fail(OpenCode::kDamagedSteps);
    return false;
  }
  if (length < qdr::kFixedPartSize || length > qdr::kMaxRecordLength) {
    // The variable part is held in a 768-byte buffer: such records cannot be read.
    CLogFile::GetInstance().WriteLog(
        2, kQdr9022LogKey, "%s: 无效的DF数据长度: %I64u, 有效范围 %u - %u, %s", op, length,
        qdr::kFixedPartSize, qdr::kMaxRecordLength, PathText());
    m_openResult = OpenResult::Fail(OpenCode::kBadRecordLength, length);
    return false;
  }
  m_recordLength = static_cast<uint32_t>(length);
  return true;
}

// Settles the record length and, where the step section is usable, the column table. When steps
// and records disagree, the records win: their length is used, the user is told, and the column
// table stays empty, since a table built from the ids would describe another layout. Needs
// m_region to be set already.
bool CQdrFile9022::MakeAllVarInfoFromVarID()
{
  const std::string op = Op("MakeAllVarInfoFromVarID");
  m_varIds.clear();
  m_varInfo = VYK90::VarInfoTable{};
  m_recordLength = 0;
  m_stepsUnreadable = false;

  std::vector<VYK90::NewStepInfo> blocks;
  if (GetStepsInfo(blocks) && !blocks.empty()) {
    // The first step block alone supplies the ids; later blocks do not influence the record length
    // or the column table.
    for (const VYK90::VarIdEntry& e : blocks.front().varIds)
      m_varIds.push_back(e.varId);
    const uint64_t length = qdr::RecordLengthOfIds(m_varIds);
    // Such a length is sure to be refused by AcceptRecordLength, which is called here for its log
    // line and open result. Returning now also keeps the sample read in RecordLengthAgrees
    // bounded.
    if (length > qdr::kMaxRecordLength)
      return AcceptRecordLength(length, op.c_str());
    if (RecordLengthAgrees(length)) {
      m_recordLength = static_cast<uint32_t>(length);
      return VYK90::MakeVarInfoFromVarIds(m_varInfo, blocks.front());
    }
    uint64_t found = 0;
    if (!SearchRecordLength(found)) {
      // The step section is whole: it is the records that are not what it says.
      CLogFile::GetInstance().WriteLog(2, kQdr9022LogKey, "%s: 无效的DF数据长度: 0, %s", op.c_str(),
                                       PathText());
      m_openResult = OpenResult::Fail(OpenCode::kBadRecords, length);
      return false;
    }
    // Shown before the found length is judged, so the user sees the mismatch even if the open then
    // fails.
    if (IsEnglish()) {
      data_notify::ShowMessageBox(m_reporter,
                                  NS_ZEQ::FormatW(L"Step Set Record Data Len Not Match QDR File "
                                                  L"DF_Data Len, Please Check Step! QDR File "
                                                  L"One-DF-Len: %d",
                                                  static_cast<int>(length)));
    } else {
      data_notify::ShowMessageBox(
          m_reporter, NS_ZEQ::FormatW(L"工步信息中记录数据设置长度与QDR文件中DF长度不匹配，请检查工"
                                      L"步！QDR文件中由工步计算出一条DF长度: "
                                      L"%d, DF数据Buffer中真实一条DF长度为: %d",
                                      static_cast<int>(length), static_cast<int>(found)));
    }
    if (!AcceptRecordLength(found, op.c_str())) {
      // A search that found nothing leaves kDamagedSteps from AcceptRecordLength. The step section
      // was readable here, so the result is changed to blame the records, with the length the
      // steps asked for.
      if (found == 0)
        m_openResult = OpenResult::Fail(OpenCode::kBadRecords, length);
      return false;
    }
    return true;
  }
  // No readable step section: the records themselves tell their length; the column table stays
  // empty.
  m_stepsUnreadable = m_head.StepInfoSeg.Len != 0;
  // A step section of length 0 is simply absent, so only a nonzero length marks the steps as
  // unreadable. NoteDamage later turns this mark into a damage code.
  uint64_t found = 0;
  if (!SearchRecordLength(found) || found == 0) {
    CLogFile::GetInstance().WriteLog(2, kQdr9022LogKey, "%s: 无效的DF数据长度: 0, %s", op.c_str(),
                                     PathText());
    m_openResult = OpenResult::Fail(OpenCode::kDamagedSteps);
    return false;
  }
  return AcceptRecordLength(found, op.c_str());
}

// Fetches one section from the shared-memory block named after the file. False sends the callers
// to the file instead. When the head does not place its sections in shared memory this is the
// normal path and logs nothing; a block that is expected but cannot be opened or mapped is logged.
bool CQdrFile9022::GetDataFrMap(std::vector<uint8_t>& buffer, uint64_t& length, int kind)
{
  length = 0;
  if (!qdr::SectionsInSharedMemory(m_head))
    return false;
  const std::string op = Op("GetDataFrMap");
  const std::string name = qdr::SharedBlockName(m_file.GetBaseName());
  switch (qdr::ReadSharedSection(name, m_head, kind, buffer)) {
    case qdr::SharedReadResult::kOk: length = buffer.size(); return true;
    case qdr::SharedReadResult::kOpenFailed:
      CLogFile::GetInstance().WriteLog(2, kQdr9022LogKey, "%s: 打开共享内存失败: %s", op.c_str(),
                                       name.c_str());
      return false;
    case qdr::SharedReadResult::kMapFailed: break;
  }
  CLogFile::GetInstance().WriteLog(2, kQdr9022LogKey, "%s: 获取内存数据失败: %s", op.c_str(),
                                   name.c_str());
  return false;
}

// Reads one section whole, from shared memory if possible, else from the file, and tells the
// failures apart so that callers can log each in their own words. After kShort, out holds the
// bytes that could be read and got their number. A length of 4 GiB or more is refused for the file
// path.
CQdrFile9022::SectionStatus CQdrFile9022::ReadSection(int kind, const VYK90::SegInfo& seg,
                                                      std::vector<uint8_t>& out, bool& fromMap,
                                                      uint64_t& got)
{
  fromMap = false;
  got = 0;
  uint64_t length = 0;
  if (GetDataFrMap(out, length, kind)) {
    fromMap = true;
    got = length;
    return SectionStatus::kOk;
  }
  out.clear();
  if (seg.Len >> 32 != 0)
    return SectionStatus::kTooLong;
  // ReadSome is given the offset itself; this seek is what gives a failed positioning a status of
  // its own.
  if (!m_file.Seek(seg.Pos))
    return SectionStatus::kSeekFailed;
  // Never allocate more than the file can deliver.
  const uint64_t size = m_file.GetSize();
  const uint64_t available = (size == ~uint64_t{0} || seg.Pos >= size) ? 0 : size - seg.Pos;
  const uint64_t entryLength = seg.Len;
  // With a section at 1,000 of length 500 in a file of 1,200 bytes, available and want are 200,
  // and the result is kShort with got at 200. A section starting at or past the end gives want 0
  // and ends as kNoBytes.
  const uint64_t want = std::min(entryLength, available);
  try {
    platform::ReserveLarge(out, want);
    out.resize(want);
  } catch (const std::bad_alloc&) {
    return SectionStatus::kNoMemory;
  }
  const int64_t read = want ? ReadSome(seg.Pos, out.data(), want) : 0;
  if (read <= 0) {
    out.clear();
    return SectionStatus::kNoBytes;
  }
  got = static_cast<uint64_t>(read);
  out.resize(got);
  return got == seg.Len ? SectionStatus::kOk : SectionStatus::kShort;
}

// Walks step blocks, each a 4-byte count followed by its body. The count only bounds the body: the
// walk goes on by the bytes the decoder used, so a block at 0 with count 200 of which 100 are used
// puts the next block at 104. On failure, blocks may hold those decoded so far, and the caller
// must drop them.
bool CQdrFile9022::DecodeStepBlocks(const uint8_t* data, uint64_t length,
                                    std::vector<VYK90::NewStepInfo>& blocks, bool firstOnly)
{
  blocks.clear();
  uint64_t pos = 0;
  while (pos < length) {
    if (length - pos < 4)
      return false;
    const uint64_t count = LoadU32(data + pos);
    // Compared by subtraction from the bytes left, which cannot wrap because at least 4 are known
    // to remain. Together with the check on used below, this keeps pos from passing length.
    if (count > length - pos - 4)
      return false;
    VYK90::StepSection9022 section;
    const uint32_t used = section.Read(data + pos + 4, count);
    if (used == 0 || used > count)
      return false;
    blocks.push_back(std::move(section.stepInfo));
    // Returns before the rest is looked at, so damage in later blocks does not spoil the first.
    if (firstOnly)
      return true;
    pos += 4 + uint64_t{used};
  }
  return !blocks.empty() && pos == length;
}

// Reads the step section and turns each failed status into its log line. Both forms of
// GetStepsInfo go through here, so they refuse a short section alike, even where the first block
// would be complete.
bool CQdrFile9022::ReadStepSection(std::vector<uint8_t>& bytes, const std::string& op)
{
  const VYK90::SegInfo& seg = m_head.StepInfoSeg;
  if (seg.Len == 0) {
    CLogFile::GetInstance().WriteLog(2, kQdr9022LogKey, "%s: 文件头中的工步信息长度的描述为",
                                     op.c_str());
    return false;
  }
  bool fromMap = false;
  uint64_t got = 0;
  switch (ReadSection(qdr::kBlockStep, seg, bytes, fromMap, got)) {
    case SectionStatus::kOk: return true;
    case SectionStatus::kNoMemory:
      CLogFile::GetInstance().WriteLog(2, kQdr9022LogKey, "%s: 读取工步信息时，内存不足",
                                       op.c_str());
      return false;
    case SectionStatus::kSeekFailed:
      CLogFile::GetInstance().WriteLog(2, kQdr9022LogKey, "%s: 读取工步信息时，设置文件指针失败",
                                       op.c_str());
      return false;
    case SectionStatus::kNoBytes:
      CLogFile::GetInstance().WriteLog(2, kQdr9022LogKey, "%s: 读取工步信息失败", op.c_str());
      return false;
    case SectionStatus::kTooLong:
    case SectionStatus::kShort: break;
  }
  CLogFile::GetInstance().WriteLog(2, kQdr9022LogKey,
                                   fromMap ? "%s: 共享内存文件头中指定的工步信息数据总长度: %I64u, "
                                             "实际从文件中读取到的长度: %I64d, 二者不一致"
                                           : "%s: 文件头中指定的工步信息数据总长度: %I64u, "
                                             "实际从文件中读取到的长度: %I64d, 二者不一致",
                                   op.c_str(), seg.Len, static_cast<int64_t>(got));
  return false;
}

// All or nothing: one block that does not decode empties the list, and MakeAllVarInfoFromVarID
// then treats the step section as unreadable.
bool CQdrFile9022::GetStepsInfo(std::vector<VYK90::NewStepInfo>& blocks)
{
  const std::string op = Op("GetStepsInfo");
  blocks.clear();
  std::vector<uint8_t> bytes;
  if (!ReadStepSection(bytes, op))
    return false;
  if (!DecodeStepBlocks(bytes.data(), bytes.size(), blocks, false)) {
    blocks.clear();
    CLogFile::GetInstance().WriteLog(2, kQdr9022LogKey, "%s获取工步信息失败", op.c_str());
    return false;
  }
  return true;
}

// Decodes just the first block and moves it into a new object for the caller. On failure the
// pointer is null and the count 0.
bool CQdrFile9022::GetStepsInfo(std::unique_ptr<VYK90::NewStepInfo>& block, uint32_t& stepCount)
{
  const std::string op = Op("GetStepsInfo");
  block.reset();
  stepCount = 0;
  std::vector<uint8_t> bytes;
  if (!ReadStepSection(bytes, op))
    return false;
  CLogFile::GetInstance().WriteLog(4, kQdr9022LogKey, "%s: 读取工步格式1，分配内存次数: %d",
                                   op.c_str(), static_cast<int>(m_stepReadCount));
  ++m_stepReadCount;
  std::vector<VYK90::NewStepInfo> blocks;
  if (!DecodeStepBlocks(bytes.data(), bytes.size(), blocks, true)) {
    CLogFile::GetInstance().WriteLog(2, kQdr9022LogKey, "%s获取工步信息失败", op.c_str());
    return false;
  }
  block = std::make_unique<VYK90::NewStepInfo>(std::move(blocks.front()));
  stepCount = static_cast<uint32_t>(block->steps.size());
  if (CLogFile::GetInstance().CheckLevel(4)) {
    CLogFile::GetInstance().WriteLog(4, kQdr9022LogKey, "%s: 获取工步信息成功: 工步数: %u",
                                     op.c_str(), stepCount);
  }
  return true;
}

// Brings the bytes of the device or test section into out. The flag device chooses the raw reader
// and the error texts. error is overwritten here; the callers append it to their own caller's
// text.
bool CQdrFile9022::ReadInfoSection(int kind, const VYK90::SegInfo& seg, bool device,
                                   std::vector<uint8_t>& out, std::string& error)
{
  if (seg.Len == 0) {
    error = device ? "QDR 中设备信息长度为 0" : "QDR 中测试信息长度为 0";
    return false;
  }
  uint64_t length = 0;
  if (GetDataFrMap(out, length, kind))
    return true;
  // Nothing larger than the file is allocated; the raw reader refuses such lengths anyway.
  const uint64_t size = m_file.GetSize();
  // Checked before the buffer is made, so a wild length in the head cannot ask for more memory
  // than the file has bytes.
  if (seg.Len >> 32 != 0 || size == ~uint64_t{0} || seg.Len > size) {
    error = device ? "从 QDR 文件中获取设备信息失败" : "从 QDR 文件中获取测试信息失败";
    return false;
  }
  try {
    out.assign(seg.Len, 0);
  } catch (const std::bad_alloc&) {
    error = "分配内存失败";
    return false;
  }
  const bool ok = device ? ReadDevInfoRaw(out.data(), out.size(), length)
                         : ReadTestInfoRaw(out.data(), out.size(), length);
  if (!ok) {
    error = device ? "从 QDR 文件中获取设备信息失败" : "从 QDR 文件中获取测试信息失败";
    return false;
  }
  return true;
}

// Decodes the first record at the start of the section and ignores what follows it. A used count
// of 0 is a failed decode, and one beyond the section means that the record did not fit in it. The
// reason is added to error without clearing what the caller had there.
bool CQdrFile9022::GetTestInfo(VYK90::TestInfo& record, std::string& error)
{
  std::vector<uint8_t> bytes;
  std::string why;
  bool ok = ReadInfoSection(qdr::kBlockTest, m_head.TestInfoSeg, false, bytes, why);
  if (ok) {
    std::string message;
    const uint32_t used = record.Decode(bytes.data(), bytes.size(), message);
    if (used == 0) {
      why = "解包 QDR 文件中测试信息失败";
      ok = false;
    } else if (used > bytes.size()) {
      why = "解包 QDR 文件中测试信息失败, 未完全解包";
      ok = false;
    }
  }
  if (!ok) {
    error += why;
    CLogFile::GetInstance().WriteLog(2, kQdr9022LogKey, "%s\nQDR_9022, 获取测试信息失败: %s",
                                     Op("GetTestInfo").c_str(), why.c_str());
  }
  return ok;
}

// Decodes records back to back until the section is used up. One record that fails to decode, or
// that claims more bytes than are left, makes the whole call fail with an empty list.
bool CQdrFile9022::GetTestInfo(std::vector<VYK90::TestInfo>& records, std::string& error)
{
  records.clear();
  std::vector<uint8_t> bytes;
  std::string why;
  bool ok = ReadInfoSection(qdr::kBlockTest, m_head.TestInfoSeg, false, bytes, why);
  uint64_t pos = 0;
  while (ok && pos < bytes.size()) {
    VYK90::TestInfo info;
    std::string message;
    const uint32_t used = info.Decode(bytes.data() + pos, bytes.size() - pos, message);
    if (used == 0 || used > bytes.size() - pos) {
      why = "解包 QDR 文件中测试信息失败";
      ok = false;
      break;
    }
    pos += used;
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&info);
    // A record counts as complete when the 32-bit values at offsets 4, 364 and 368 and the bytes
    // at 373 and 374 are all nonzero. An incomplete one is skipped without an error, and the walk
    // has already moved past it. The offsets are those of the record in memory, so a change to the
    // layout of TestInfo must be followed here.
    const bool complete = LoadU32(raw + 4) != 0 && LoadU32(raw + 364) != 0 &&
                          LoadU32(raw + 368) != 0 && raw[373] != 0 && raw[374] != 0;
    if (complete)
      records.push_back(info);
  }
  if (!ok) {
    records.clear();
    error += why;
    CLogFile::GetInstance().WriteLog(2, kQdr9022LogKey, "%s\nQDR_9022, 获取测试信息失败: %s",
                                     Op("GetTestInfo").c_str(), why.c_str());
  }
  return ok;
}

// A section of 1,024 bytes or less counts as no images; 1,025 is the first length that gives true.
bool CQdrFile9022::GetImagesExists()
{
  if (m_head.ChlImageSeg.Len > 1024)
    return true;
  CLogFile::GetInstance().WriteLog(2, kQdr9022LogKey, "%s: 文件头中的通道镜像长度的描述为: %I64u",
                                   Op("GetImagesExists").c_str(), m_head.ChlImageSeg.Len);
  return false;
}

// Gives the log entries newest first. An absent section is a success with an empty list, and so is
// one from which no bytes could be read, although that is logged. A section that is cut short
// gives false, not a partial log.
bool CQdrFile9022::GetLogExInfo(std::vector<DeviceLogRecord>& records)
{
  const std::string op = Op("GetLogExInfo");
  records.clear();
  const VYK90::SegInfo& seg = m_head.ExtLogInfoSeg;
  if (seg.Len == 0)
    return true;
  // Catches lengths that would be negative as signed 64-bit numbers and logs the segment itself.
  // Lengths from 4 GiB up to that limit are refused by ReadSection when the section has to come
  // from the file.
  if (seg.Len >> 63 != 0) {
    CLogFile::GetInstance().WriteLog(2, kQdr9022LogKey, "%s: 无效扩展日志信息: %s", op.c_str(),
                                     seg.ToStr().c_str());
    return false;
  }
  std::vector<uint8_t> bytes;
  bool fromMap = false;
  uint64_t got = 0;
  const VYK90::SegInfo at{GetLogExOffset(), seg.Len};
  switch (ReadSection(qdr::kBlockExtLog, at, bytes, fromMap, got)) {
    case SectionStatus::kOk: break;
    case SectionStatus::kSeekFailed:
      CLogFile::GetInstance().WriteLog(2, kQdr9022LogKey,
                                       "%s: 读取扩展日志信息时，设置文件指针失败", op.c_str());
      return false;
    case SectionStatus::kNoMemory:
      CLogFile::GetInstance().WriteLog(2, kQdr9022LogKey, "%s: 读取日志信息时，内存不足",
                                       op.c_str());
      return false;
    case SectionStatus::kNoBytes:
      CLogFile::GetInstance().WriteLog(2, kQdr9022LogKey, "%s: 读取扩展日志信息失败", op.c_str());
      return true;
    case SectionStatus::kTooLong:
    case SectionStatus::kShort:
      CLogFile::GetInstance().WriteLog(
          2, kQdr9022LogKey,
          "%s: 文件头中指定的扩展日志信息数据总长度: %I64u, 实际从文件中读取到的长度: "
          "%I64d, 二者不一致",
          op.c_str(), seg.Len, static_cast<int64_t>(got));
      return false;
  }
  // The division drops trailing bytes that do not fill a record.
  const size_t count = bytes.size() / DeviceLogRecord::kSize;
  records.resize(count);
  for (size_t i = 0; i < count; ++i) {
    std::memcpy(static_cast<void*>(&records[i]), bytes.data() + i * DeviceLogRecord::kSize,
                DeviceLogRecord::kSize);
  }
  // The stable sort keeps entries with equal times in their file order.
  std::stable_sort(
      records.begin(), records.end(),
      [](const DeviceLogRecord& a, const DeviceLogRecord& b) { return a.LogTimeUs > b.LogTimeUs; });
  return true;
}

bool CQdrFile9022::ReadFixed(uint64_t offset, VYK90::DfFixed9022& fixed)
{
  return ReadExact(offset, &fixed, sizeof fixed);
}

// Picks the records of an open-circuit or step-end section into the compact list, with their
// variable parts in the arena and slots numbered from slotBase. The first and last whole records
// of the region are handed to the choice as its bounds. There is no return value: failures before
// the choice is made leave the list empty.
void CQdrFile9022::CollectStepRecords(int kind, const VYK90::SegInfo& seg, bool stepEnd,
                                      IndexRecordList& records, VarPartArena& arena,
                                      uint32_t slotBase)
{
  records.clear();
  const uint64_t length = m_recordLength;
  if (length < qdr::kFixedPartSize)
    return;
  const uint64_t region = RegionLength();
  if (region < length)
    return;
  const uint64_t start = m_head.RecordDataSeg.Pos;
  VYK90::DfFixed9022 first{};
  VYK90::DfFixed9022 last{};
  // With the region at 1,024, 2,300 bytes long and records of 500, there are 4 whole records and
  // the last starts at 1,024 + 3 * 500 = 2,524. The check above that the region holds one record
  // keeps the subtraction from wrapping.
  const uint64_t lastAt = start + (region / length - 1) * length;  // last whole record
  if (!ReadFixed(start, first) || !ReadFixed(lastAt, last))
    return;

  SectionChoice::Rules rules;
  rules.stepEnd = stepEnd;
  rules.firstOnly = m_head.DevEntryCount == 0;
  rules.first = first;
  rules.last = last;
  rules.recordLength = static_cast<uint32_t>(length);
  SectionChoice choice(rules, records, arena, slotBase);
  if (!ChooseSectionRecords(kind, seg, choice, records))
    return;
  if (stepEnd) {
    // The last region record closes the last step.
    std::vector<uint8_t> lastBytes(length);
    // Reads the record again in full, since the earlier read fetched only its fixed part and Close
    // is given the variable part too. If this read fails, the list stays without the closing
    // record.
    if (ReadExact(lastAt, lastBytes.data(), length))
      choice.Close(lastBytes.data());
  }
}

// Feeds the section to the choice, from shared memory in one piece or from the file in several.
// True means that all of it was taken. The division by the record length relies on
// CollectStepRecords having refused short lengths.
bool CQdrFile9022::ChooseSectionRecords(int kind, const VYK90::SegInfo& seg, SectionChoice& choice,
                                        IndexRecordList& records)
{
  const uint64_t length = m_recordLength;
  std::vector<uint8_t> bytes;
  uint64_t mapped = 0;
  if (GetDataFrMap(bytes, mapped, kind)) {
    choice.Reserve(bytes.size() / length);
    choice.TakeAll(bytes.data(), bytes.size());
    return true;
  }
  // From the file the section is read in pieces of whole records, so that a section of many
  // steps needs no buffer of its size; a long one is shared out among threads. Only a section
  // the file holds whole is taken.
  if (seg.Len == 0 || seg.Len >> 32 != 0)
    return false;
  const uint64_t size = m_file.GetSize();
  // The position is tested before the subtraction so that the unsigned difference cannot wrap.
  if (size == ~uint64_t{0} || seg.Pos >= size || size - seg.Pos < seg.Len)
    return false;
  // Offsets are relative to the section's start. A short read counts as a failure, like an error,
  // so no piece is used with bytes missing.
  const SectionRead read = [this, &seg](uint64_t at, uint8_t* out, uint64_t count) {
    return ReadSome(seg.Pos + at, out, count) == static_cast<int64_t>(count);
  };
  if (!ChooseSection(choice, seg.Len, kSectionPieceBytes, kSectionStretches, kSectionStretchBytes,
                     read)) {
    // A section the file cannot deliver whole gives no records.
    records.clear();
    return false;
  }
  return true;
}

// Turns compact records into ChlPos records that own their variable parts and no longer need the
// arena.
void CQdrFile9022::AttachVarParts(const IndexRecordList& compact, const VarPartArena& arena,
                                  std::vector<VYK90::ChlPos>& records)
{
  // Every record gets its own zeroed kVarBufferSize-byte slot holding the bytes after its fixed
  // part (at most 768), as ChlPos::FromBytes makes it; the slots lie in shared blocks
  // (qdr::NewVarBlock).
  constexpr size_t kSlot = VYK90::ChlPos::kVarBufferSize;
  records.clear();
  records.reserve(compact.size());
  std::shared_ptr<uint8_t[]> block;
  for (size_t k = 0; k < compact.size(); ++k) {
    // With 1,024 slots to a block, records 0 and 1,024 each start a new block, and record 1,025
    // takes slot 1 of the second.
    const size_t inBlock = k % qdr::kVarBlockSlots;
    if (inBlock == 0)
      block = qdr::NewVarBlock();
    uint8_t* slot = block.get() + inBlock * kSlot;
    const std::span<const uint8_t> bytes = arena.Span(compact[k]);
    if (!bytes.empty())
      std::memcpy(slot, bytes.data(), bytes.size());
    VYK90::ChlPos rec;
    rec.Fixed = compact[k].Fixed;
    // The pointer addresses the slot but shares ownership of the whole block, so the block lives
    // as long as one of its records does.
    rec.VarBuffer = std::shared_ptr<uint8_t[]>(block, slot);
    records.push_back(std::move(rec));
  }
}

// Returns true even when the section is absent or unreadable; callers must look at the list, which
// is then empty. GetStepsEndInfo does the same.
bool CQdrFile9022::GetStepsOpenVoltInfo(std::vector<VYK90::ChlPos>& records, int)
{
  IndexRecordList compact;
  VarPartArena arena;
  CollectStepRecords(qdr::kBlockOpenVolt, m_head.OpenVoltSeg, false, compact, arena);
  AttachVarParts(compact, arena, records);
  return true;
}

bool CQdrFile9022::GetStepsEndInfo(std::vector<VYK90::ChlPos>& records, int)
{
  IndexRecordList compact;
  VarPartArena arena;
  CollectStepRecords(qdr::kBlockStepEnd, m_head.StepEndDataSeg, true, compact, arena);
  AttachVarParts(compact, arena, records);
  return true;
}

bool CQdrFile9022::GetStepSections(IndexRecordList& open, IndexRecordList& end, VarPartArena& arena)
{
  // Each list fills an arena of its own; long sections are read side by side, the open-circuit
  // one on a thread of its own (the two share only the file, which they read with pread).
  // The records name their parts' slots as they lie once both arenas follow the caller's parts,
  // the step-end ones after one part for each open-circuit section record; a list is renumbered
  // only where that was not so (an open-circuit record that replaced another).
  VarPartArena openParts;
  VarPartArena endParts;
  // Taken before the threads start, since both bases are foreseen from the arena as the caller
  // left it. With 5 slots in use and an open-circuit section of 3,000 bytes in records of 500,
  // openBase is 5 and endBase 5 + 6 = 11.
  const uint32_t openBase = arena.Slots();
  // (A section of 4 GiB or more is not read from the file: its records are not foreseen.)
  const uint64_t openBytes = m_head.OpenVoltSeg.Len >> 32 == 0 ? m_head.OpenVoltSeg.Len : 0;
  const uint64_t openRecords = m_recordLength > 0 ? openBytes / m_recordLength : 0;
  const uint32_t endBase = openBase + static_cast<uint32_t>(openRecords);
  RunSideBySide(
      m_head.OpenVoltSeg.Len >= kSideBySideSectionBytes &&
          m_head.StepEndDataSeg.Len >= kSideBySideSectionBytes,
      [&] {
        CollectStepRecords(qdr::kBlockOpenVolt, m_head.OpenVoltSeg, false, open, openParts,
                           openBase);
      },
      [&] {
        CollectStepRecords(qdr::kBlockStepEnd, m_head.StepEndDataSeg, true, end, endParts,
                           endBase);
      });
  // The slots wrap around: a record is renumbered by the difference.
  ShiftSlots(open, arena.Append(std::move(openParts)) - openBase);
  // Must follow the open-circuit append, as endBase assumes that order. If the open-circuit parts
  // took 5 slots instead of the 6 foreseen, the step-end parts start at 10, and the shift of 10 -
  // 11 wraps around to take 1 from each slot.
  ShiftSlots(end, arena.Append(std::move(endParts)) - endBase);
  return true;
}

bool CQdrFile9022::ReadFirstRecord(VYK90::ChlPos& record)
{
  const uint64_t length = m_recordLength;
  if (length < qdr::kFixedPartSize)
    return false;
  std::vector<uint8_t> bytes(length);
  if (!ReadExact(m_head.RecordDataSeg.Pos, bytes.data(), length))
    return false;
  record = VYK90::ChlPos::FromBytes(bytes.data(), length);
  return true;
}

// Reads a DCR section whole and cuts it into records of the file's record length. Records that
// fail the kind check are left out without an error, so true can come with an empty list. False
// means an absent section, one that does not lie wholly in the file, or a failed read.
bool CQdrFile9022::ReadDcrSection(const VYK90::SegInfo& seg, std::vector<VYK90::ChlPos>& records)
{
  records.clear();
  const uint64_t length = m_recordLength;
  if (seg.Len == 0 || length < qdr::kFixedPartSize)
    return false;
  const uint64_t size = m_file.GetSize();
  if (size == ~uint64_t{0} || seg.Pos > size || seg.Len > size - seg.Pos)
    return false;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(seg.Len);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!ReadExact(seg.Pos, bytes.data(), seg.Len))
    return false;
  // Comparing the bytes left avoids reading a partial record: of 1,200 bytes in records of 500,
  // those at 0 and 500 are taken and the last 200 ignored.
  for (uint64_t at = 0; bytes.size() - at >= length; at += length) {
    VYK90::DfHead head;
    std::memcpy(&head, bytes.data() + at, sizeof head);
    std::string why;
    if (head.CheckKind(why))
      records.push_back(VYK90::ChlPos::FromBytes(bytes.data() + at, length));
  }
  return true;
}

bool CQdrFile9022::GetDcrInfo(std::vector<VYK90::ChlPos>& records)
{
  return ReadDcrSection(m_head.DcrInfoSeg, records);
}

bool CQdrFile9022::GetAuxDcrInfo(std::vector<VYK90::ChlPos>& records)
{
  return ReadDcrSection(m_head.AuxDcrInfoSeg, records);
}

// The test keeps the unsigned subtraction from wrapping while m_recordLength is still 0.
uint64_t CQdrFile9022::GetVarPartLength() const
{
  return m_recordLength > qdr::kFixedPartSize ? m_recordLength - qdr::kFixedPartSize : 0;
}

uint32_t CQdrFile9022::GetVarInfoCount() const
{
  return static_cast<uint32_t>(m_varInfo.groups.size());
}

// The pointer is to the reader's own member, so it must not outlive the reader, and opening a file
// again replaces what it shows. True does not promise columns: the table is empty when the record
// length came from the search.
bool CQdrFile9022::GetVarInfo(const VYK90::VarInfoTable*& table)
{
  table = &m_varInfo;
  return true;
}

// Gives the bytes that can be read, which may be fewer than the head's length if the file or
// another section cuts the region.
uint64_t CQdrFile9022::GetDataLength()
{
  if (m_head.RecordDataSeg.Len != 0)
    return m_region.bytes;
  // A region recorded as running to the end of the file: the head copy takes its length once its
  // last whole record passes the kind check. The records are its bytes either way: a last record
  // that does not pass (a tail that reads as zeros after a crash) does not make the records
  // before it none, as it does not in a region of a recorded length.
  const uint64_t length = m_recordLength;
  const uint64_t start = m_head.RecordDataSeg.Pos;
  if (length >= qdr::kFixedPartSize && m_region.bytes >= length) {
    VYK90::DfHead head;
    std::string why;
    const uint64_t last = start + (m_region.bytes / length - 1) * length;
    if (ReadExact(last, &head, sizeof head) && head.CheckKind(why))
      m_head.RecordDataSeg.Len = m_region.bytes;
  }
  return m_region.bytes;
}

// Compares the last record's DataSN with the number of whole records and stores the difference in
// the head copy. If the last record cannot be read or has the wrong kind, the value already in the
// head is returned. Like GetDataLength, it fills in a region length recorded as 0.
uint64_t CQdrFile9022::GetLostRecordCount()
{
  const uint64_t length = m_recordLength;
  const uint64_t start = m_head.RecordDataSeg.Pos;
  const uint64_t region = m_region.bytes;
  if (length < qdr::kFixedPartSize || region < length)
    return m_head.RecNoCorrection;
  const uint64_t count = region / length;
  VYK90::DfFixed9022 last{};
  VYK90::DfHead kind{};
  std::string why;
  if (!ReadFixed(start + (count - 1) * length, last))
    return m_head.RecNoCorrection;
  std::memcpy(&kind, &last, sizeof kind);
  if (!kind.CheckKind(why))
    return m_head.RecNoCorrection;
  if (m_head.RecordDataSeg.Len == 0)
    m_head.RecordDataSeg.Len = region;
  const uint64_t sn = last.DataSN;
  // The smaller is taken from the larger because both are unsigned. With 10 records, a last DataSN
  // of 12 gives 2, and one of 8 gives 2 as well; the result does not tell the direction.
  m_head.RecNoCorrection = sn > count ? sn - count : count - sn;
  return m_head.RecNoCorrection;
}
