#include "program/data/data_adapter.h"

#include <cstddef>
#include <cstring>
#include <memory>

#include "common/win_format.h"
#include "language/multi_lang.h"
#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "platform/base/file_io.h"
#include "program/data/chl_pos.h"
#include "program/data/data_notify.h"
#include "program/data/qdr_file_9022.h"
#include "program/data/qdr_file_old.h"
#include "program/data/qdr_format.h"
#include "program/data/shared_files.h"

namespace {

constexpr int kAdapterLogKey = 653;
}  // namespace

bool CDataAdapter::Open(const std::wstring&)
{
  return false;
}
IQdrFile* CDataAdapter::GetQdrFile()
{
  return nullptr;
}
bool CDataAdapter::SeekMain(uint64_t)
{
  return false;
}
bool CDataAdapter::IsMainValid()
{
  return false;
}
bool CDataAdapter::NextMain()
{
  return false;
}
void CDataAdapter::SeekAux(uint64_t) {}
bool CDataAdapter::IsAuxValid()
{
  return false;
}
bool CDataAdapter::NextAux()
{
  return false;
}

CDataRecord* CDataAdapter::GetCurrentRecord(uint64_t& index)
{
  index = 0;
  return nullptr;
}

bool CDataAdapter::GetPosition(uint64_t& index, const uint8_t*& record)
{
  index = 0;
  record = nullptr;
  return false;
}

const uint8_t* CDataAdapter::GetRecordAt(uint64_t)
{
  return nullptr;
}
uint64_t CDataAdapter::GetRecordTotal()
{
  return 0;
}
void CDataAdapter::FreeBuffer() {}
double CDataAdapter::GetHeadScale()
{
  return 1.0;
}
void CDataAdapter::SetHeadScale(double) {}
const VYK90::VarInfoTable* CDataAdapter::GetVarInfo()
{
  return nullptr;
}

CDataAdapterFile::CDataAdapterFile() = default;

CDataAdapterFile::~CDataAdapterFile()
{
  // The record reader stops its worker before the reader and the holders go.
  m_records.reset();
  m_reader.reset();
}

uint16_t CDataAdapterFile::GetQdrFileVersion(const std::wstring& path)
{
  std::unique_ptr<CQdrFile9022> probe(new (std::nothrow) CQdrFile9022);
  if (!probe) {
    CLogFile::GetInstance().WriteLog(2, kAdapterLogKey, "%s: 分配内存失败: CQdrFile1",
                                     "CDataAdapterFile::GetQdrFileVersion");
    return 0;
  }
  if (!probe->OpenFile(path)) {
    CLogFile::GetInstance().WriteLog(2, kAdapterLogKey, "%s: OpenFile error: %s",
                                     "CDataAdapterFile::GetQdrFileVersion",
                                     platform::WideToGbk(path).c_str());
    return 0;
  }
  return probe->GetVersion();
}

namespace {

// The version number a format code stands for (129 is version 9021, 19 version 9011); 0 for a
// code that is no format of the test system.
uint64_t VersionNumberOf(uint16_t formatCode)
{
  switch (formatCode) {
    case qdr::kFormat9022: return 9022;
    case qdr::kFormat9021: return 9021;
    case qdr::kFormat9011: return 9011;
    default: return 0;
  }
}

// A file whose head says it is of one of the older formats, which this program refuses whatever
// their sections hold: its version number; 0 for any other file (or one that cannot be read).
uint64_t OlderVersionOfFile(const std::wstring& path)
{
  constexpr size_t kMarkAndCode = 16;  // the file mark, the time stamp and the format code
  static_assert(offsetof(VYK90::st_QDR_HeadInfo_9022, QdrVer) + 2 == kMarkAndCode);
  std::unique_ptr<platform::File> file =
      platform::PosixFiles().Open(platform::WideToUtf8(path), platform::OpenMode::kRead);
  uint8_t bytes[kMarkAndCode];
  if (!file || !file->ReadExactAt(0, bytes, sizeof bytes) || std::memcmp(bytes, "TARVOX", 6) != 0)
    return 0;
  const uint16_t code = static_cast<uint16_t>(bytes[kMarkAndCode - 2] | bytes[kMarkAndCode - 1] << 8);
  return code == qdr::kFormat9022 ? 0 : VersionNumberOf(code);
}

// Whether a probe that failed at the record layout read a head of a version no reader knows:
// such a file's steps and records need not be laid out as version 9022 lays them out, so its
// version, not the layout the probe could not find, is why it does not open.
bool NamesUnknownVersion(OpenCode failure, uint16_t formatCode)
{
  const bool layoutFailure = failure == OpenCode::kDamagedSteps ||
                             failure == OpenCode::kBadRecords ||
                             failure == OpenCode::kBadRecordLength;
  return layoutFailure && VersionNumberOf(formatCode) == 0;
}

}  // namespace

std::unique_ptr<IQdrFile> CDataAdapterFile::CreateQdrFileObject(const std::wstring& path)
{
  OpenResult ignored;
  return CreateQdrFileObject(path, ignored);
}

std::unique_ptr<IQdrFile> CDataAdapterFile::CreateQdrFileObject(const std::wstring& path,
                                                                OpenResult& result,
                                                                FileReporter* reporter)
{
  result = OpenResult{};
  const char* op = "CDataAdapterFile::CreateQdrFileObject";
  const std::string pathText = platform::WideToGbk(path);
  // The version probe is a version-130 reader; a file of that version keeps it as its reader
  // instead of being opened a second time.
  std::unique_ptr<CQdrFile9022> probe(new (std::nothrow) CQdrFile9022);
  if (!probe) {
    CLogFile::GetInstance().WriteLog(2, kAdapterLogKey, "%s: 分配内存失败: CQdrFile1", op);
    result = OpenResult::Fail(OpenCode::kNoMemory);
    return nullptr;
  }
  probe->SetReporter(reporter);
  if (!probe->OpenFile(path)) {
    CLogFile::GetInstance().WriteLog(2, kAdapterLogKey, "%s: OpenFile error: %s", op,
                                     pathText.c_str());
    result = probe->GetOpenResult();
    // The version-130 probe cannot read an older file's segment heads; the head said enough.
    if (const uint64_t older = OlderVersionOfFile(path))
      result = OpenResult::Fail(OpenCode::kUnsupportedVersion, older);
    else if (NamesUnknownVersion(result.code, probe->GetVersion()))
      result = OpenResult::Fail(OpenCode::kUnknownVersion, probe->GetVersion());
    CLogFile::GetInstance().WriteLog(2, kAdapterLogKey, "%s: 打开文件失败: %s", op,
                                     pathText.c_str());
    return nullptr;
  }
  // A head that the probe read whole but whose format code is 0 names no version either: it is
  // refused as an unknown version below, not as a file that could not be read.
  const uint16_t version = probe->GetVersion();
  if (version == qdr::kFormat9022)
    return probe;
  probe.reset();

  std::unique_ptr<IQdrFile> reader;
  if (version == qdr::kFormat9011) {
    reader.reset(new (std::nothrow) CQdrFile9011);
  } else if (version == qdr::kFormat9021) {
    reader.reset(new (std::nothrow) CQdrFile9021);
  } else {
    if (MultiLang::MultiLangMng::Instance().GetCurLangType() == 1)
      data_notify::ShowMessageBox(reporter,
                                  NS_ZEQ::FormatW(L"Unknown Qdr Version(%d).", int{version}));
    else
      data_notify::ShowMessageBox(reporter,
                                  NS_ZEQ::FormatW(L"无法识别的qdr文件版本(%d)", int{version}));
    CLogFile::GetInstance().WriteLog(2, kAdapterLogKey, "%s: 无法识别的qdr文件版本: QDR_%d", op,
                                     int{version});
    result = OpenResult::Fail(OpenCode::kUnknownVersion, version);
    return nullptr;
  }
  if (!reader) {
    CLogFile::GetInstance().WriteLog(2, kAdapterLogKey, "%s: 分配内存失败: CQdrFile1", op);
    result = OpenResult::Fail(OpenCode::kNoMemory);
    return nullptr;
  }
  reader->SetReporter(reporter);
  if (!reader->OpenFile(path)) {
    CLogFile::GetInstance().WriteLog(2, kAdapterLogKey, "%s: OpenFile error: %s", op,
                                     pathText.c_str());
    result = OpenResult::Fail(OpenCode::kUnsupportedVersion, VersionNumberOf(version));
    return nullptr;
  }
  return reader;
}

bool CDataAdapterFile::Open(const std::wstring& path)
{
  m_records.reset();
  m_readerBase = 0;
  m_readerFailed = false;
  m_recordFile.reset();
  m_path.clear();
  m_regionLength = 0;
  m_placedRecord.reset();
  m_placedIndex = 0;
  m_placedHeld = ~uint64_t{0};
  m_reader.reset();
  m_mainValid = false;
  m_formed = false;
  m_formReady = false;
  m_varLength = 0;
  m_varInfo = nullptr;
  m_recordLength = 0;
  m_formatCode = 0;
  m_auxCount = 0;
  m_holder130.reset();
  m_holderVar.reset();

  m_openResult = OpenResult{};
  m_damage = OpenDamage{};
  m_reader = CreateQdrFileObject(path, m_openResult, m_reporter);
  if (!m_reader) {
    if (m_openResult.Ok())
      m_openResult = OpenResult::Fail(OpenCode::kReadFailed);
    return false;
  }
  data_notify::ReportOpening(m_reporter, path);
  m_formatCode = m_reader->GetVersion();
  if (!m_reader->GetVarInfo(m_varInfo)) {
    // Only the version-130 reader hands out a column table.
    m_openResult = OpenResult::Fail(OpenCode::kUnsupportedVersion, VersionNumberOf(m_formatCode));
    return false;
  }

  const uint64_t start = m_reader->GetDataStart();
  const uint64_t length = m_reader->GetDataLength();
  m_recordLength = m_reader->GetRecordLength();
  uint32_t auxCount = 0;
  if (m_formatCode == qdr::kFormat9022)
    auxCount = m_reader->GetVarInfoCount();

  m_auxCount = static_cast<int32_t>(auxCount);
  // The region is checked here as the record reader's start checks it (the file opens, the
  // region holds a whole record); the record reader itself starts at the first NextMain.
  // Every reader of the unchanged file shares one record region.
  const bool lengthOk = length != 0 && start <= ~uint64_t{0} - (length - 1);
  const uint32_t recordLength = m_recordLength;
  if (lengthOk && recordLength != 0)
    m_recordFile = SharedFiles::Instance().RecordRegion(path, start, length, recordLength, [&] {
      return RecordFile::Open(path, start, length, recordLength);
    });
  if (!m_recordFile) {
    CLogFile::GetInstance().WriteLog(2, kAdapterLogKey, "%s: 初始化主通道文件遍历器失败!",
                                     "CDataAdapterFile::Open");
    m_openResult = OpenResult::Fail(OpenCode::kNoRecords);
    return false;
  }
  m_path = path;
  m_regionLength = length;
  m_damage = m_reader->GetDamage();
  return true;
}

bool CDataAdapterFile::SeekMain(uint64_t index)
{
  m_formed = false;
  if (!m_records)
    return SeekBeforeReader(index);
  if (index < m_readerBase) {
    // The reader was started for a traversal further on: it is started again over the whole
    // region, which serves every later seek.
    if (index >= GetRecordCount() || !StartRecordReader(0, "CDataAdapterFile::SeekMain")) {
      m_mainValid = false;
      return false;
    }
  }
  m_mainValid = m_records->Seek(index - m_readerBase);
  return m_mainValid;
}

bool CDataAdapterFile::SeekBeforeReader(uint64_t n)
{
  m_mainValid = false;
  if (n >= GetRecordCount())
    return false;
  if (m_placedHeld != n) {
    if (!m_placedRecord)
      m_placedRecord.reset(new (std::nothrow) uint8_t[m_recordLength]);
    m_placedHeld = ~uint64_t{0};
    if (!m_placedRecord || m_recordFile->ReadRecords(n, 1, m_placedRecord.get()) != 1)
      return false;
    m_placedHeld = n;
  }
  m_placedIndex = n;
  m_mainValid = true;
  return true;
}

bool CDataAdapterFile::NextStartingReader()
{
  // A reader started at the open would stand on record 0, and a seek moves it only when it finds
  // the record: the reader starts where such a reader would stand, so that the move goes where
  // it would have gone.
  if (!StartRecordReader(m_placedIndex, "CDataAdapterFile::NextMain")) {
    m_mainValid = false;
    return false;
  }
  m_mainValid = m_records->Next();
  return m_mainValid;
}

bool CDataAdapterFile::StartRecordReader(uint64_t base, const char* op)
{
  m_records.reset();
  if (m_readerFailed || base >= GetRecordCount())
    return false;
  auto records = std::make_unique<NS_ZEQ::NS_ZEQ_FILE::CFileRecordsRead>();
  records->SetOwnerValue(static_cast<uint32_t>(m_auxCount));
  const uint64_t regionStart = m_recordFile->RegionStart();
  const uint64_t first = regionStart + base * m_recordLength;
  if (!records->Start(m_path, first, regionStart + m_regionLength - 1, m_recordLength)) {
    CLogFile::GetInstance().WriteLog(2, kAdapterLogKey, "%s: 初始化主通道文件遍历器失败!", op);
    m_readerFailed = true;
    m_mainValid = false;
    return false;
  }
  m_records = std::move(records);
  m_readerBase = base;
  m_placedRecord.reset();
  m_placedHeld = ~uint64_t{0};
  return true;
}

CDataRecord* CDataAdapterFile::FormCurrentRecord(uint64_t& index)
{
  // The record of the current position is formed once; later calls hand out the same object.
  index = 0;
  if (m_formatCode != qdr::kFormat9022 || !m_mainValid ||
      (m_records && !m_records->GetCurrentBuffer()))
    return nullptr;
  index = CurrentIndex();
  const uint8_t* bytes = CurrentBytes();
  const uint32_t length = m_recordLength;
  if (length < qdr::kFixedPartSize || length > qdr::kMaxRecordLength)
    return nullptr;
  static_assert(kFormFormat == qdr::kFormat9022, "FormFromWindow forms version-130 records");
  static_assert(sizeof(VYK90::DfFixed9022) == qdr::kFixedPartSize, "fixed part of 36 bytes");
  if (!m_holder130) {
    m_holder130 = std::make_unique<VYK90::st_NEWDFDATA_9022>();
    m_holderVar.reset(new uint8_t[VYK90::ChlPos::kVarBufferSize]());
    m_holder130->VarData = m_holderVar.get();
    m_record.SetLayout(m_varInfo);
  }
  // The bytes past the record's variable part stay zero from the holder's creation: every
  // record of the file has the same length, so only its own bytes are copied over.
  std::memcpy(static_cast<void*>(&m_holder130->Fixed), bytes, qdr::kFixedPartSize);
  CopyRecordBytes(m_holderVar.get(), bytes + qdr::kFixedPartSize, length - qdr::kFixedPartSize);
  m_record.Set(qdr::kFormat9022, m_holder130.get(), m_auxCount);
  m_varLength = length - qdr::kFixedPartSize;
  m_record.SetVarLength(m_varLength);
  m_formReady = true;
  m_formed = true;
  m_formedIndex = index;
  return &m_record;
}

double CDataAdapterFile::GetHeadScale()
{
  return m_reader ? m_reader->GetHeadScale() : 1.0;
}

void CDataAdapterFile::SetHeadScale(double scale)
{
  if (m_reader)
    m_reader->SetHeadScale(scale);
}
