#include "program/data/data_filter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "language/type_names.h"
#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "platform/base/file_io.h"
#include "platform/base/fs.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/qdr_format.h"

namespace {

constexpr int kLogError = 2;
constexpr int kFilterLogKey = 652;
constexpr uint64_t kHeadSize = 1024;
constexpr uint64_t kNoOffset = ~uint64_t{0};  // a device offset with all bits set: shared memory

// Head fields of format 130 that the copy changes.
constexpr size_t kDirStart = 18;
constexpr size_t kDirEntries = 15;
constexpr size_t kRecordEntry = 4;
constexpr size_t kStepEndEntry = 6;
constexpr size_t kStepEndVoltEntry = 7;
constexpr size_t kOpenVoltEntry = 8;
constexpr size_t kLayoutOffset = 359;  // the view-layout block: offset, then length at 367

uint64_t GetU64(const uint8_t* p)
{
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i)
    v = (v << 8) | p[i];
  return v;
}

void PutU64(uint8_t* p, uint64_t v)
{
  for (int i = 0; i < 8; ++i)
    p[i] = static_cast<uint8_t>(v >> (8 * i));
}

std::string Utf8(const std::wstring& w)
{
  return platform::WideToUtf8(w);
}

struct MessageEntry {
  const wchar_t* chinese;
  const wchar_t* english;
  const wchar_t* captionChinese;
  const wchar_t* captionEnglish;
};

const MessageEntry& MessageOf(EFilterMessage m)
{
  static const MessageEntry kEntries[] = {
      {L"请您输入源文件路径", L"Please input Souce File PATH", L"友情提示", L"FRIENDLY TIP"},
      {L"源文件并不存在", L"Cannot find Souce File ", L"友情提示", L"FRIENDLY TIP"},
      {L"保存路径和文件名不能为空", L"PATH AND FILE NAME IS EMPTY", L"友情提示", L"FRIEND TIP"},
      {L"无效的保存路径", L"INVALIDE PATH", L"友情提示", L"FRIEND TIP"},
      {L"友情提醒,文件不存在!", L"File is Not Exist!", L"", L""},
      {L"友情提醒,保存路径不正确!", L"Saving Path is not correct!", L"", L""},
      {L"创建文件失败", L"Faile to create new file", L"", L""},
      {L"保存文件不能是源文件", L"The target file is the source file", L"", L""},
      {L"数据筛选完毕,无数据符和筛选条件", L"Finished Filtering,No Data Fits Filter", L"", L""},
      {L"数据筛选完毕", L"Finished Filtering", L"", L""},
      {L"数据筛选失败", L"Filtering failed", L"", L""},
  };
  return kEntries[static_cast<int>(m)];
}

}  // namespace

// ---- texts and paths -------------------------------------------------------------------------

std::wstring GetFilterMessageText(EFilterMessage message, int language)
{
  const MessageEntry& e = MessageOf(message);
  return language == 1 ? e.english : e.chinese;
}

std::wstring GetFilterMessageCaption(EFilterMessage message, int language)
{
  const MessageEntry& e = MessageOf(message);
  return language == 1 ? e.captionEnglish : e.captionChinese;
}

EFilterMessage FinishMessageOf(const FilterOutcome& outcome)
{
  switch (outcome.result) {
    case EFilterResult::kFinished: return EFilterMessage::kFinished;
    case EFilterResult::kNothingMatched: return EFilterMessage::kFinishedNoData;
    case EFilterResult::kStopped:
    case EFilterResult::kFailed: break;
  }
  return EFilterMessage::kFailed;
}

std::wstring GetFileBaseName(const std::wstring& path)
{
  size_t sep = path.rfind(L'\\');
  if (sep == std::wstring::npos)
    sep = path.rfind(L'/');
  std::wstring name = sep == std::wstring::npos ? path : path.substr(sep + 1);
  size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

std::wstring DefaultFilterFileName(const std::wstring& source)
{
  std::wstring base = GetFileBaseName(source);
  return base.empty() ? base : base + L"_Filter";
}

bool IsValidSaveFolder(const std::wstring& folder)
{
  if (folder.empty() || folder[0] != L'/')
    return false;
  return folder.find_first_of(L":*?\"<>|") == std::wstring::npos;
}

std::wstring MakeTargetPath(const std::wstring& folder, const std::wstring& name)
{
  std::wstring path = folder;
  if (path.empty() || path.back() != L'/')
    path += L'/';
  return path + name + L".qdr";
}

bool CheckFilterRequest(const std::wstring& source, const std::wstring& folder,
                        const std::wstring& name, EFilterMessage& refusal)
{
  if (source.empty()) {
    refusal = EFilterMessage::kSourceFieldEmpty;
  } else if (!platform::FileExists(Utf8(source))) {
    refusal = EFilterMessage::kSourceMissingOnOk;
  } else if (folder.empty() || name.empty()) {
    refusal = EFilterMessage::kPathOrNameEmpty;
  } else if (!IsValidSaveFolder(folder)) {
    refusal = EFilterMessage::kInvalidPath;
  } else {
    return true;
  }
  return false;
}

bool FilterTargetExists(const std::wstring& folder, const std::wstring& name)
{
  return platform::PathExists(Utf8(MakeTargetPath(folder, name)));
}

bool IsSameFile(const std::wstring& a, const std::wstring& b)
{
  return platform::SameFile(Utf8(a), Utf8(b));
}

FilterIndex MakeFilterIndex(const CDataStatistics& index, uint64_t recordCount)
{
  FilterIndex out;
  // Steps keep their list index so that cycles can name them; a step that does not fit the file
  // is kept with an empty range (startPos > endPos) and skipped by the passes.
  out.steps.reserve(index.Steps().size());
  for (size_t i = 0; i < index.Steps().size(); ++i) {
    const StepStatRecord& s = index.Steps()[i];
    FilterStepInfo f;
    f.index = static_cast<uint32_t>(i);
    f.type = s.type;
    f.startPos = s.startPos;
    f.endPos = s.endPos;
    if (f.startPos > f.endPos || f.endPos >= recordCount) {
      f.startPos = 1;
      f.endPos = 0;
    }
    f.startSeq = s.startSeq;
    f.endSeq = s.endSeq;
    f.capacity = s.capacity;
    f.startTime = s.startTime;
    f.duration = s.duration;
    out.steps.push_back(f);
  }
  for (const CycleStatRecord& c : index.Cycles()) {
    if (c.firstStep > c.lastStep || c.lastStep >= out.steps.size())
      continue;
    out.cycles.push_back({c.index, c.firstStep, c.lastStep});
  }
  return out;
}

// ---- preparing -------------------------------------------------------------------------------

CDataFilter::CDataFilter(platform::FileSystem& files)
    : m_files(files), m_copyBuffer(new uint8_t[kCopyChunk])
{
}

CDataFilter::~CDataFilter()
{
  Stop();
  Discard();
  m_stats.reset();  // before the cache it reads through
  m_cache.reset();
}

EFilterPrepare CDataFilter::PrepareFile(const std::wstring& source, const std::wstring& saveFolder,
                                        const std::wstring& fileName,
                                        const CDataStatistics* documentIndex)
{
  static const char* kName = "CDataFilter::PrepareFile";
  if (m_prepared || m_ran)
    return EFilterPrepare::kTargetNotCreated;
  // What a refused preparation left behind (the index before the cache it reads through).
  m_stats.reset();
  m_cache.reset();
  m_reader = nullptr;
  m_source.reset();
  m_sourceOpen = OpenResult{};
  m_sourcePath = source;
  const std::string sourceUtf8 = Utf8(source);
  if (source.empty() || !m_files.IsFile(sourceUtf8))
    return EFilterPrepare::kSourceMissing;

  if (saveFolder.empty() || fileName.empty())
    return EFilterPrepare::kSavePathInvalid;
  const std::string folderUtf8 = Utf8(saveFolder);
  if (!platform::CreateDir(folderUtf8))
    return EFilterPrepare::kSavePathInvalid;

  m_targetPath = MakeTargetPath(saveFolder, fileName);
  // Writing over the source would destroy what is being read.
  if (IsSameFile(source, m_targetPath))
    return EFilterPrepare::kSameFile;

  m_cache = std::make_unique<CDataCache>();
  if (!m_cache->Open(source) || m_cache->Adapter() == nullptr ||
      m_cache->Adapter()->GetQdrFile() == nullptr) {
    m_sourceOpen = m_cache->GetOpenResult();
    CLogFile::GetInstance().WriteLog(kLogError, kFilterLogKey, "%s: 打开文件失败: %s", kName,
                                     platform::WideToGbk(source).c_str());
    return EFilterPrepare::kSourceNotOpened;
  }
  m_reader = m_cache->Adapter()->GetQdrFile();
  m_recordLength = m_reader->GetRecordLength();
  m_dataStart = m_reader->GetDataStart();
  m_dataLength = m_reader->GetDataLength();
  if (m_recordLength < qdr::kFixedPartSize) {
    CLogFile::GetInstance().WriteLog(kLogError, kFilterLogKey, "%s: 打开文件失败: %s", kName,
                                     platform::WideToGbk(source).c_str());
    return EFilterPrepare::kSourceNotOpened;
  }
  m_recordCount = m_dataLength / m_recordLength;

  // The document's index serves only while its file is as the document read it: a file the
  // tester has written on since (or another file put under its name) is indexed anew.
  const CDataCache* documentCache = documentIndex ? documentIndex->GetCache() : nullptr;
  if (documentCache != nullptr && documentIndex->IsBuilt() &&
      IsSameFile(documentCache->GetPath(), source) && documentCache->Stamp() &&
      documentCache->Stamp() == m_cache->Stamp()) {
    m_index = MakeFilterIndex(*documentIndex, m_recordCount);
  } else {
    m_stats = std::make_unique<CDataStatistics>(m_cache.get());
    if (m_stats->Create() == 0) {
      CLogFile::GetInstance().WriteLog(kLogError, kFilterLogKey,
                                       "%s: m_pDataStatis->Create() 执行失败", kName);
      return EFilterPrepare::kIndexFailed;
    }
    m_index = MakeFilterIndex(*m_stats, m_recordCount);
  }

  m_source = m_files.Open(sourceUtf8, platform::OpenMode::kRead);
  if (!m_source) {
    CLogFile::GetInstance().WriteLog(kLogError, kFilterLogKey, "%s: 打开文件失败: %s", kName,
                                     platform::WideToGbk(source).c_str());
    return EFilterPrepare::kSourceNotOpened;
  }

  // A head whose record region reaches past the end of the file holds only what is there.
  const uint64_t size = m_source->Size().value_or(kNoOffset);
  if (size == kNoOffset || m_dataStart > size || m_dataStart < kHeadSize) {
    CLogFile::GetInstance().WriteLog(kLogError, kFilterLogKey, "%s: 打开文件失败: %s", kName,
                                     platform::WideToGbk(source).c_str());
    return EFilterPrepare::kSourceNotOpened;
  }
  m_sourceSize = size;
  if (m_dataLength > size - m_dataStart)
    m_dataLength = size - m_dataStart;
  m_recordCount = m_dataLength / m_recordLength;

  // The copy is written under a temporary name beside the target and renamed at the end.
  if (!CreateTemporary(folderUtf8, Utf8(fileName))) {
    CLogFile::GetInstance().WriteLog(kLogError, kFilterLogKey, "%s: 过滤时, 创建保存文件失败! ",
                                     kName);
    return EFilterPrepare::kTargetNotCreated;
  }
  m_prepared = true;
  return EFilterPrepare::kOk;
}

OpenDamage CDataFilter::GetSourceDamage() const
{
  return m_cache ? m_cache->GetDamage() : OpenDamage{};
}

// ---- running ---------------------------------------------------------------------------------

FilterOutcome CDataFilter::Run(const FilterSettings& settings, const ProgressFn& progress)
{
  FilterOutcome outcome;
  if (!m_prepared || m_ran)
    return outcome;
  m_ran = true;
  outcome.sourceDamage = GetSourceDamage();
  std::memcpy(m_head.data(), m_reader->GetHead(), m_head.size());

  if (WriteQDRHead()) {
    if (settings.method == FilterSettings::kMethodStages)
      FilterByStages(settings.stages, progress);
    else
      FilterByConditions(settings.conditions, progress);
  }

  outcome.recordBytes = m_written;
  if (m_stop.load()) {
    outcome.result = EFilterResult::kStopped;
    Discard();
    return outcome;
  }
  if (!m_failed && m_written == 0) {
    // Nothing to keep: a copy without records would not read back as a test-data file.
    outcome.result = EFilterResult::kNothingMatched;
    Discard();
    return outcome;
  }
  if (!m_failed && CopyTailSections(outcome.tailBytes) && ModifyQDRHead() && Finish()) {
    outcome.result = EFilterResult::kFinished;
    return outcome;
  }
  outcome.result = EFilterResult::kFailed;
  outcome.writeError = m_writeError;
  // Only what reached the file counts: buffered bytes of a failed write are not written.
  const uint64_t region = m_onDisk < m_dataStart ? 0 : m_onDisk - m_dataStart;
  outcome.recordBytes = std::min(m_written, region);
  Discard();
  return outcome;
}

bool CDataFilter::Start(const FilterSettings& settings, ProgressFn progress, FinishedFn finished)
{
  if (!m_prepared || m_ran || m_worker.joinable())
    return false;
  {
    std::lock_guard<std::mutex> lock(m_doneMutex);
    m_done = false;
  }
  m_running.store(true);
  m_worker = std::thread(
      [this, settings, progress = std::move(progress), finished = std::move(finished)]() {
        FilterOutcome outcome = Run(settings, progress);
        m_running.store(false);
        if (finished)
          finished(outcome);
        std::lock_guard<std::mutex> lock(m_doneMutex);
        m_done = true;
        m_doneCv.notify_all();
      });
  return true;
}

void CDataFilter::Stop()
{
  if (!m_worker.joinable())
    return;
  m_stop.store(true);
  {
    std::unique_lock<std::mutex> lock(m_doneMutex);
    if (!m_doneCv.wait_for(lock, std::chrono::milliseconds(kStopWaitMs), [this] { return m_done; }))
      CLogFile::GetInstance().WriteLog(kLogError, kFilterLogKey, "%s: 线程退出失败",
                                       "CDataFilter::Stop");
  }
  m_worker.join();
}

// ---- output ----------------------------------------------------------------------------------

bool CDataFilter::WriteQDRHead()
{
  // The head, then the source's bytes between its head and its records (sections stored there
  // keep their offsets, and the records keep theirs).
  bool ok = AppendToCopy(m_head.data(), m_head.size());
  for (uint64_t at = kHeadSize; ok && at < m_dataStart;) {
    size_t piece = static_cast<size_t>(std::min<uint64_t>(kCopyChunk, m_dataStart - at));
    ok = ReadSource(at, piece) && AppendToCopy(m_copyBuffer.get(), piece);
    at += piece;
  }
  if (!ok || !WritePending()) {
    CLogFile::GetInstance().WriteLog(kLogError, kFilterLogKey, "%s: 过滤时，重写文件头出错！",
                                     "CDataFilter::WriteQDRHead");
    m_failed = true;
    return false;
  }
  return true;
}

bool CDataFilter::CopyTailSections(uint64_t& copied)
{
  copied = 0;
  const uint64_t size = m_source->Size().value_or(kNoOffset);
  const uint64_t tailStart = m_dataStart + m_dataLength;
  // A source shorter than when it was prepared has lost bytes the copy was to hold: its sections,
  // or records that the walks could no longer read.
  if (size == kNoOffset || size < m_sourceSize) {
    m_failed = true;
    return false;
  }
  for (uint64_t at = tailStart; at < size;) {
    size_t piece = static_cast<size_t>(std::min<uint64_t>(kCopyChunk, size - at));
    if (!ReadSource(at, piece) || !AppendToCopy(m_copyBuffer.get(), piece)) {
      m_failed = true;
      return false;
    }
    at += piece;
    copied += piece;
  }
  return true;
}

bool CDataFilter::ModifyQDRHead()
{
  const uint64_t size = m_source->Size().value_or(kNoOffset);
  const uint64_t tailStart = m_dataStart + m_dataLength;
  const uint64_t newTailStart = m_dataStart + m_written;
  std::array<uint8_t, 1024> head = m_head;

  // A section between the head and the records keeps its place; one in the copied tail moves
  // with it; any other section is not in the copy, so its entry (offset and length) is cleared.
  auto relocate = [&](size_t at) {
    uint64_t pos = GetU64(&head[at]);
    uint64_t len = GetU64(&head[at + 8]);
    if (pos == 0 && len == 0)
      return;
    if (pos >= kHeadSize && pos <= m_dataStart && len <= m_dataStart - pos)
      return;
    if (tailStart <= size && pos >= tailStart && pos <= size && len <= size - pos) {
      PutU64(&head[at], pos - tailStart + newTailStart);
    } else {
      PutU64(&head[at], 0);
      PutU64(&head[at + 8], 0);
    }
  };
  for (size_t n = 0; n < kDirEntries; ++n) {
    const size_t at = kDirStart + 16 * n;
    if (n == kRecordEntry) {
      PutU64(&head[at], m_dataStart);
      PutU64(&head[at + 8], m_written);
    } else if (n == kStepEndEntry || n == kStepEndVoltEntry || n == kOpenVoltEntry) {
      // One record per step of the source: they no longer match the copy's records.
      PutU64(&head[at], 0);
      PutU64(&head[at + 8], 0);
    } else if (n == 0 && GetU64(&head[at]) == kNoOffset) {
      // The sections lie in shared memory; the marker stays.
    } else {
      relocate(at);
    }
  }
  relocate(kLayoutOffset);

  if (!WritePending() || !Wrote([&] { return m_target->WriteAt(0, head.data(), head.size()); })) {
    CLogFile::GetInstance().WriteLog(kLogError, kFilterLogKey, "%s: 过滤时，重写文件头出错！",
                                     "CDataFilter::ModifyQDRHead");
    m_failed = true;
    return false;
  }
  return true;
}

bool CDataFilter::Finish()
{
  bool ok = WritePending() && Wrote([&] { return m_target->Sync(); });
  // A full disk may refuse the last blocks only as the file closes.
  ok = Wrote([&] { return m_target->Close(); }) && ok;
  m_target.reset();
  if (ok && Wrote([&] { return m_files.Rename(m_tempPath, Utf8(m_targetPath)); })) {
    m_tempPath.clear();
    return true;
  }
  m_failed = true;
  return false;
}

void CDataFilter::Discard()
{
  if (m_target)
    m_target->Close();
  m_target.reset();
  m_pending.clear();
  if (m_tempPath.empty())
    return;
  m_files.Remove(m_tempPath);
  m_tempPath.clear();
}

bool CDataFilter::CreateTemporary(const std::string& folder, const std::string& name)
{
  // ".<name>.qdr.XXXXXX" beside the target, made only where nothing stands yet; the name is
  // shortened where the whole would be longer than the folder takes.
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  std::string target = folder;
  if (target.back() != '/')
    target += '/';
  target += name + ".qdr";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix = ".";
    for (int i = 0; i < 6; ++i)
      suffix += kLetters[random() % (sizeof kLetters - 1)];
    const std::string path = platform::HiddenTempPathBeside(target, suffix);
    if (path.empty()) {
      m_writeError = errno;  // the target's own name is longer than the folder takes
      return false;
    }
    int error = 0;
    m_target = m_files.Open(path, platform::OpenMode::kCreateNew, false, &error);
    if (m_target) {
      m_tempPath = path;
      m_onDisk = 0;
      m_pending.clear();
      m_pending.reserve(kWriteChunk);
      return true;
    }
    m_writeError = error != 0 ? error : EIO;
    if (error != EEXIST)
      return false;
  }
  return false;
}

bool CDataFilter::ReadSource(uint64_t at, size_t length)
{
  return m_source->ReadExactAt(at, m_copyBuffer.get(), length);
}

bool CDataFilter::AppendToCopy(const void* bytes, size_t length)
{
  if (m_pending.size() + length > kWriteChunk && !WritePending())
    return false;
  if (length >= kWriteChunk) {
    if (!Wrote([&] { return m_target->Append(bytes, length); }))
      return false;
    m_onDisk += length;
    return true;
  }
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  m_pending.insert(m_pending.end(), p, p + length);
  return true;
}

bool CDataFilter::WritePending()
{
  if (m_pending.empty())
    return true;
  const bool ok = Wrote([&] { return m_target->Append(m_pending.data(), m_pending.size()); });
  if (ok)
    m_onDisk += m_pending.size();
  m_pending.clear();
  return ok;
}

bool CDataFilter::CopyRecordBlock(uint64_t from, uint64_t to)
{
  if (to < from)
    std::swap(from, to);
  // Records go out once and in the source's order.
  if (m_lastWritten >= 0 && from <= static_cast<uint64_t>(m_lastWritten))
    from = static_cast<uint64_t>(m_lastWritten) + 1;
  if (to >= m_recordCount)
    to = m_recordCount == 0 ? 0 : m_recordCount - 1;
  if (from > to || m_recordCount == 0)
    return true;
  uint64_t at = m_dataStart + m_recordLength * from;
  uint64_t left = m_recordLength * (to - from + 1);
  while (left > 0) {
    size_t piece = static_cast<size_t>(std::min<uint64_t>(kCopyChunk, left));
    if (!ReadSource(at, piece) || !AppendToCopy(m_copyBuffer.get(), piece)) {
      m_failed = true;
      return false;
    }
    at += piece;
    left -= piece;
    m_written += piece;
  }
  m_lastWritten = static_cast<int64_t>(to);
  return true;
}

bool CDataFilter::WriteCurrentRecord()
{
  uint64_t index = 0;
  const uint8_t* bytes = nullptr;
  if (!m_cache->Adapter()->GetPosition(index, bytes) || bytes == nullptr)
    return false;
  if (m_lastWritten >= 0 && index <= static_cast<uint64_t>(m_lastWritten))
    return true;
  if (!AppendToCopy(bytes, static_cast<size_t>(m_recordLength))) {
    m_failed = true;
    return false;
  }
  m_written += m_recordLength;
  m_lastWritten = static_cast<int64_t>(index);
  return true;
}

bool CDataFilter::WriteRecordAt(uint64_t pos)
{
  return m_cache->Adapter()->SeekMain(pos) && WriteCurrentRecord();
}

bool CDataFilter::ReadCurrent(FilterRecordValues& v)
{
  uint64_t index = 0;
  CDataRecord* r = m_cache->Adapter()->GetCurrentRecord(index);
  if (r == nullptr)
    return false;
  v.recordNo = r->GetDfSerial();
  v.timeUs = r->GetTestTimeUs();
  v.voltage = r->GetVoltage();
  v.current = r->GetCurrent();
  v.capacity = r->GetCapacity();
  return true;
}

bool CDataFilter::ReadAt(uint64_t pos, FilterRecordValues& v)
{
  return pos < m_recordCount && m_cache->Adapter()->SeekMain(pos) && ReadCurrent(v);
}

// ---- the three-stage method ------------------------------------------------------------------

void CDataFilter::FilterByStages(const CDataFilterLD& stages, const ProgressFn& progress)
{
  const uint32_t total = GetCycleCount();
  for (uint32_t c = 0; c < total; ++c) {
    if (progress)
      progress(c + 1, total);
    if (Halted())
      return;
    const FilterCycleInfo& cycle = m_index.cycles[c];
    for (uint32_t s = cycle.firstStep; s <= cycle.lastStep; ++s) {
      if (Halted())
        return;
      const FilterStepInfo& step = m_index.steps[s];
      if (step.startPos > step.endPos)
        continue;
      uint64_t b1 = 0, b2 = 0;
      FindStageBounds(step, stages.m_t1Us, stages.m_t2Us, b1, b2);
      FilterByVoltageStep(step.startPos, b1, stages.m_dV1, step);
      if (b1 < b2)
        FilterByTimeInterval(b1, b2, stages.m_dTUs);
      if (b2 < step.endPos)
        FilterByVoltageStep(b2, step.endPos, stages.m_dV3, step);
    }
  }
}

bool CDataFilter::FindStageBounds(const FilterStepInfo& step, uint64_t t1, uint64_t t2,
                                  uint64_t& b1, uint64_t& b2)
{
  // The bound of T: the last record of lo .. hi whose time (from the start of the step) does not
  // exceed T, or lo when even that one is later.
  auto bound = [&](uint64_t lo, uint64_t hi, uint64_t t, uint64_t& out) -> bool {
    const uint64_t target = t > UINT64_MAX - step.startTime ? UINT64_MAX : step.startTime + t;
    FilterRecordValues v;
    while (hi - lo >= 2) {
      uint64_t mid = lo + (hi - lo) / 2;
      if (!ReadAt(mid, v))
        return false;
      if (v.timeUs == target) {
        out = mid;
        return true;
      }
      if (target <= v.timeUs)
        hi = mid;
      else
        lo = mid;
    }
    if (!ReadAt(hi, v))
      return false;
    out = v.timeUs <= target ? hi : lo;
    return true;
  };
  if (bound(step.startPos, step.endPos, t1, b1) && bound(b1, step.endPos, std::max(t1, t2), b2))
    return true;
  // A record that cannot be read: the whole step is thinned by voltage change.
  b1 = b2 = step.endPos;
  return false;
}

void CDataFilter::FilterByVoltageStep(uint64_t from, uint64_t to, double dV,
                                      const FilterStepInfo& step)
{
  const uint64_t first = step.startPos, last = step.endPos;
  if (!(from <= to || from == first))
    return;
  if (!m_cache->Adapter()->SeekMain(from))
    return;
  const float dv = static_cast<float>(dV);
  float ref = 0;
  for (bool valid = true; valid; valid = m_cache->Adapter()->NextMain()) {
    if (Halted())
      return;
    uint64_t p = 0;
    CDataRecord* r = m_cache->Adapter()->GetCurrentRecord(p);
    if (r == nullptr)
      continue;  // unreadable: skipped
    if (p > to && p != first)
      return;
    const float v = static_cast<float>(r->GetVoltage());
    if (p == first) {
      if (!WriteCurrentRecord())
        return;
      ref = v;
    } else if (p == from) {
      ref = v;  // written by the stage before
    } else if (std::fabs(v - ref) > dv) {
      if (!WriteCurrentRecord())
        return;
      ref = v;
    } else if (p >= last) {
      WriteCurrentRecord();
      return;
    } else if (p >= to) {
      return;
    }
    if (p >= last)
      return;
  }
}

void CDataFilter::FilterByTimeInterval(uint64_t from, uint64_t to, double dT)
{
  if (from > to)
    return;
  FilterRecordValues vf, vt, v;
  if (!ReadAt(from, vf) || !ReadAt(to, vt))
    return;
  const double dt = dT > 0 ? dT : 0;
  // Stride: the records expected in one interval at the span's mean rate (at least 1; a span of
  // no time gives 1).
  uint64_t k = 1;
  if (vt.timeUs > vf.timeUs) {
    double stride =
        static_cast<double>(to - from) * dt / static_cast<double>(vt.timeUs - vf.timeUs) + 1;
    if (stride > static_cast<double>(to - from) + 1)
      stride = static_cast<double>(to - from) + 1;
    if (stride > 1)
      k = static_cast<uint64_t>(stride);
  }
  uint64_t p = from;
  while (p <= to && !Halted()) {
    if (p == from || p == to) {
      if (!WriteRecordAt(p))
        return;
      ++p;
      continue;
    }
    if (!ReadAt(p, v))
      return;
    if (static_cast<double>(vt.timeUs) - static_cast<double>(v.timeUs) < dt) {
      p = to;
    } else {
      if (!WriteCurrentRecord())
        return;
      // A stride never passes the span's last record: it is written whatever the stride.
      p = to - p > k ? p + k : to;
    }
  }
}

void CDataFilter::FilterByRecordInterval(uint64_t from, uint64_t to, uint64_t n)
{
  if (n < 1)
    n = 1;  // an interval below 1 would not advance
  uint64_t p = from;
  while (p <= to && !Halted()) {
    if (p == from || p == to) {
      if (!WriteRecordAt(p))
        return;
      ++p;
    } else if (to - p >= n) {
      if (!WriteRecordAt(p))
        return;
      p += n;
    } else {
      p = to;
    }
  }
}

std::optional<uint64_t> CDataFilter::FindRecordByCapacity(float target, const FilterStepInfo& step)
{
  uint64_t lo = step.startPos, hi = step.endPos;
  FilterRecordValues v;
  while (hi - lo >= 2) {
    if (Halted())
      return std::nullopt;
    uint64_t mid = lo + (hi - lo) / 2;
    if (!ReadAt(mid, v))
      return std::nullopt;
    const float cap = static_cast<float>(v.capacity);
    if (cap == target)
      return mid;
    // The step's capacity rises from 0 unless it ends below 0 (a discharge stored negative): a
    // target of 0 in a rising step lies at its start, not at its end.
    if (step.capacity >= 0) {
      if (target <= cap)
        hi = mid;
      else
        lo = mid;
    } else {
      if (target <= cap)
        lo = mid;
      else
        hi = mid;
    }
  }
  FilterRecordValues vl, vh;
  if (!ReadAt(lo, vl) || !ReadAt(hi, vh))
    return std::nullopt;
  const float dl = std::fabs(static_cast<float>(vl.capacity) - target);
  const float dh = std::fabs(static_cast<float>(vh.capacity) - target);
  return dl < dh ? lo : hi;
}

uint64_t CDataFilter::EqualCapacityEdge(uint64_t p, bool back, const FilterStepInfo& step)
{
  FilterRecordValues v;
  if (!ReadAt(p, v))
    return p;
  const float c = static_cast<float>(v.capacity);
  // Bisection between p and the step's end towards `back`, for the last record still at c.
  uint64_t lo = back ? step.startPos : p, hi = back ? p : step.endPos;
  while (lo < hi) {
    if (Halted())
      return p;
    const uint64_t mid = back ? lo + (hi - lo) / 2 : lo + (hi - lo + 1) / 2;
    if (!ReadAt(mid, v))
      return p;
    const bool same = static_cast<float>(v.capacity) == c;
    if (back && same)
      hi = mid;
    else if (back)
      lo = mid + 1;
    else if (same)
      lo = mid;
    else
      hi = mid - 1;
  }
  return back ? hi : lo;
}

void CDataFilter::FilterByCapacityStep(const FilterStepInfo& step, double dC)
{
  const uint64_t from = step.startPos, to = step.endPos;
  FilterRecordValues v0, v1;
  if (!ReadAt(from, v0) || !ReadAt(to, v1))
    return;
  const float c1 = static_cast<float>(v1.capacity);
  // The targets run the way the step's capacities run: down in a discharge its file stores
  // below 0, up in one it stores from 0 upwards, as in a charge.
  float s = static_cast<float>(dC);
  if (c1 < static_cast<float>(v0.capacity))
    s = -s;
  float target = static_cast<float>(v0.capacity) + s;
  std::optional<uint64_t> p = FindRecordByCapacity(target, step);
  if (!p)
    return;
  while ((s > 0 && c1 > target) || (s < 0 && target > c1)) {
    if (Halted())
      return;
    if (!WriteRecordAt(*p))
      return;
    if (*p >= to)
      break;
    float next = target + s;
    if (next == target)
      break;  // the step no longer moves the target in single precision
    // A step smaller than the capacity gap to the next record finds the same record again and
    // again: skip the targets that do, to the first one at or past the middle of the gap.
    FilterRecordValues here, after;
    if (*p < to && ReadAt(*p, here) && ReadAt(*p + 1, after)) {
      const double mid =
          (static_cast<float>(here.capacity) + static_cast<float>(after.capacity)) / 2.0;
      if ((s > 0 && next < mid) || (s < 0 && next > mid)) {
        const double n = std::ceil((mid - target) / s);
        if (n > 1 && n < 1e12)
          next = static_cast<float>(target + n * s);
      }
    }
    target = next;
    p = FindRecordByCapacity(target, step);
    if (!p)
      return;
    if (*p >= to)
      break;
  }
  if (*p >= to && *p != from)
    WriteRecordAt(to);
}

// ---- the condition method --------------------------------------------------------------------

void CDataFilter::FilterByConditions(CDataFilterMC mc, const ProgressFn& progress)
{
  const uint32_t total = GetCycleCount();
  for (uint32_t c = 0; c < total; ++c) {
    if (progress)
      progress(c + 1, total);
    if (Halted())
      return;
    const FilterCycleInfo& cycle = m_index.cycles[c];
    const int64_t ci = cycle.index;
    if (!mc.PassesCycle(ci))
      continue;
    if (mc.IsCycleWhollyKept(ci)) {
      // The whole cycle: from its first step's first record to its last step's last record.
      int64_t a = -1, b = -1;
      for (uint32_t s = cycle.firstStep; s <= cycle.lastStep; ++s) {
        const FilterStepInfo& st = m_index.steps[s];
        if (st.startPos > st.endPos)
          continue;
        if (a < 0)
          a = st.startPos;
        b = st.endPos;
      }
      if (a >= 0 && !CopyRecordBlock(static_cast<uint64_t>(a), static_cast<uint64_t>(b)))
        return;
      continue;
    }
    for (uint32_t s = cycle.firstStep; s <= cycle.lastStep; ++s) {
      if (Halted())
        return;
      const FilterStepInfo& step = m_index.steps[s];
      if (step.startPos > step.endPos)
        continue;
      if (!mc.PassesStep(step.index, ci))
        continue;
      if (mc.IsStepWhollyKept(step.index, ci)) {
        if (!CopyRecordBlock(step.startPos, step.endPos))
          return;
        continue;
      }
      FilterStepByConditions(mc, step, ci);
    }
  }
}

namespace {
enum { kRangeRecordNo = 0, kRangeTime = 1, kRangeCap = 2 };

// A record interval as a count: at least 1, and at most the largest count (a value beyond it,
// or not a number, cannot be converted as it stands).
uint64_t RecordCountOf(double x)
{
  if (!(x >= 1))
    return 1;
  if (x >= 18446744073709551616.0)  // 2^64
    return UINT64_MAX;
  return static_cast<uint64_t>(x);
}
}  // namespace

void CDataFilter::FilterStepByConditions(CDataFilterMC& mc, const FilterStepInfo& step,
                                         int64_t cycle)
{
  if (mc.OnlyFields({kFieldCycleId, kFieldStepId, kFieldRecordId})) {
    CopyRanges(mc, step, cycle, kRangeRecordNo);
    return;
  }
  if (mc.OnlyFields({kFieldCycleId, kFieldStepId, kFieldRunTimer})) {
    CopyRanges(mc, step, cycle, kRangeTime);
    return;
  }
  if (mc.OnlyFields({kFieldCycleId, kFieldStepId, kFieldCap})) {
    CopyRanges(mc, step, cycle, kRangeCap);
    return;
  }
  for (int field : {kFieldDelTime, kFieldDelCap, kFieldDelRecId}) {
    double x = 0;
    if (!mc.OnlyFields({kFieldCycleId, kFieldStepId, field}) || !IntervalOf(mc, field, x))
      continue;
    if (field == kFieldDelTime)
      FilterByTimeInterval(step.startPos, step.endPos, std::trunc(x));
    else if (field == kFieldDelCap)
      FilterByCapacityStep(step, x);
    else
      FilterByRecordInterval(step.startPos, step.endPos, RecordCountOf(x));
    return;
  }

  // Record by record: the step's first record always, then every later record, its last one
  // included, that meets the conditions; the references follow the written records. Conditions
  // on changes alone thin the step, and a thinned step keeps its last record (its capacity,
  // energy and time), as the interval passes keep it.
  const bool thinning = mc.OnlyFields({kFieldCycleId, kFieldStepId, kFieldDelTime, kFieldDelVol,
                                       kFieldDelCur, kFieldDelCap, kFieldDelRecId});
  if (!m_cache->Adapter()->SeekMain(step.startPos))
    return;
  for (bool valid = true; valid; valid = m_cache->Adapter()->NextMain()) {
    if (Halted())
      return;
    FilterRecordValues v;
    uint64_t p = 0;
    CDataRecord* r = m_cache->Adapter()->GetCurrentRecord(p);
    if (r == nullptr || !ReadCurrent(v))
      continue;
    const bool first = p == step.startPos;
    if (!first && p > step.endPos)
      return;
    const bool last = p >= step.endPos;
    if (first || (thinning && last) || mc.TestRecord(v, step.index, cycle)) {
      if (!WriteCurrentRecord())
        return;
      mc.UpdateReferences(v);
    }
    if (last)
      return;
  }
}

bool CDataFilter::IntervalOf(const CDataFilterMC& mc, int field, double& x) const
{
  const uint8_t j1 = mc.Join(1), j2 = mc.Join(2);
  bool largest;
  if (j1 == CDataFilterMC::kJoinAnd && j2 == CDataFilterMC::kJoinAnd) {
    largest = true;
  } else if (j1 == CDataFilterMC::kJoinOr && j2 == CDataFilterMC::kJoinOr) {
    largest = false;
  } else {
    // One AND, one OR: the smallest, when the row after the AND join is empty.
    int afterAnd = j1 == CDataFilterMC::kJoinAnd ? 1 : 2;
    if (mc.Row(afterAnd).field != kFieldNone)
      return false;
    largest = false;
  }
  const double start = largest ? 0.0 : 10000000000.0;
  x = start;
  for (int i = 0; i < CDataFilterMC::kRows; ++i) {
    if (mc.Row(i).field != field)
      continue;
    x = largest ? std::max(x, mc.Row(i).value) : std::min(x, mc.Row(i).value);
  }
  return x != start;
}

bool CDataFilter::FindBlockByValue(const FilterStepInfo& step, double lo, double hi, bool byTime,
                                   uint64_t& p1, uint64_t& p2)
{
  FilterRecordValues v;
  auto value = [&](uint64_t p, double& out) -> bool {
    if (!ReadAt(p, v))
      return false;
    out = byTime ? static_cast<double>(v.timeUs) : static_cast<double>(v.recordNo);
    return true;
  };
  // First position whose value is >= lo.
  uint64_t a = step.startPos, b = static_cast<uint64_t>(step.endPos) + 1;
  while (a < b) {
    uint64_t m = a + (b - a) / 2;
    double x = 0;
    if (!value(m, x))
      return false;
    if (x >= lo)
      b = m;
    else
      a = m + 1;
  }
  p1 = a;
  // Last position whose value is <= hi.
  a = step.startPos;
  b = static_cast<uint64_t>(step.endPos) + 1;
  while (a < b) {
    uint64_t m = a + (b - a) / 2;
    double x = 0;
    if (!value(m, x))
      return false;
    if (x <= hi)
      a = m + 1;
    else
      b = m;
  }
  if (a == step.startPos)
    return false;
  p2 = a - 1;
  return p1 <= step.endPos && p1 <= p2;
}

void CDataFilter::CopyRanges(CDataFilterMC& mc, const FilterStepInfo& step, int64_t cycle, int kind)
{
  std::vector<FilterRange> ranges = mc.BuildRanges(step.index, cycle);
  double spanLo = 0, spanHi = 0;
  if (kind == kRangeRecordNo) {
    spanLo = step.startSeq;
    spanHi = step.endSeq;
  } else if (kind == kRangeTime) {
    spanLo = static_cast<double>(step.startTime);
    spanHi = static_cast<double>(step.startTime) + static_cast<double>(step.duration);
  } else {
    spanLo = step.capacity >= 0 ? 0 : step.capacity;
    spanHi = step.capacity >= 0 ? step.capacity : 0;
    // Capacities fall through a discharge step: its higher ranges lie earlier in the file.
    if (step.capacity < 0)
      std::reverse(ranges.begin(), ranges.end());
  }
  for (const FilterRange& r : ranges) {
    if (Halted())
      return;
    if (r.first > spanHi || spanLo > r.second)
      continue;
    const double lo = std::max(r.first, spanLo), hi = std::min(r.second, spanHi);
    uint64_t p1 = 0, p2 = 0;
    if (kind == kRangeCap) {
      std::optional<uint64_t> a = FindRecordByCapacity(static_cast<float>(lo), step);
      std::optional<uint64_t> b =
          a ? FindRecordByCapacity(static_cast<float>(hi), step) : std::nullopt;
      if (!a || !b)
        return;
      p1 = std::min(*a, *b);
      p2 = std::max(*a, *b);
      // Records that hold an end's capacity, when it lies in the range, all meet the condition:
      // the block takes every one of them (a rest holds one capacity through).
      auto inRange = [&](uint64_t p) {
        FilterRecordValues v;
        const float c = ReadAt(p, v) ? static_cast<float>(v.capacity) : std::nanf("");
        return c >= static_cast<float>(lo) && c <= static_cast<float>(hi);
      };
      if (inRange(p1))
        p1 = EqualCapacityEdge(p1, true, step);
      if (inRange(p2))
        p2 = EqualCapacityEdge(p2, false, step);
    } else if (!FindBlockByValue(step, lo, hi, kind == kRangeTime, p1, p2)) {
      continue;
    }
    if (!CopyRecordBlock(p1, p2))
      return;
  }
}
