#include "program/shell/ketrin_doc.h"

#include <sys/time.h>

#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "common/qdr_codes.h"
#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "program/data/data_adapter.h"
#include "program/data/data_cache.h"
#include "program/data/data_chl_info.h"
#include "program/data/data_statistics.h"
#include "program/data/qdr_file.h"
#include "program/refresh/data_refresh.h"
#include "program/settings/ketrin_parameter.h"
#include "program/settings/layout_block.h"
#include "program/shell/ketrin_app.h"

namespace {

constexpr const char* kOpenName = "CKetrinDoc::OnOpenDocument";
constexpr int kOpenLogKey = 0;

// Seconds since 1970 x 1,000,000 + the milliseconds of the local time x 1,000.
uint64_t CloseTimeStamp()
{
  struct timeval now {};
  ::gettimeofday(&now, nullptr);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u +
         static_cast<uint64_t>(now.tv_usec / 1000) * 1000u;
}

// The document's own reporter: the opening path becomes the application's current file; message
// boxes go to the main frame, which posts them to the user-interface thread.
class AppFileReporter final : public FileReporter {
public:
  void Opening(const std::wstring& path) override { CKetrinApp::Instance().SetCurrentFile(path); }
  void ShowMessage(const std::wstring& text) override
  {
    {
      const std::lock_guard<std::mutex> hold(m_lock);
      if (m_holding) {
        m_held.push_back(text);
        return;
      }
    }
    if (IShellFrame* frame = CKetrinApp::Instance().m_pMainFrame)
      frame->PostMessageText(text);
    else
      CLogFile::GetInstance().WriteLog(logging::kError, kOpenLogKey, "%s: %s", kOpenName,
                                       platform::WideToGbk(text).c_str());
  }
  // While an opening runs the messages are kept for the box that ends it (any thread).
  void Hold()
  {
    const std::lock_guard<std::mutex> hold(m_lock);
    m_holding = true;
  }
  std::vector<std::wstring> Release()
  {
    const std::lock_guard<std::mutex> hold(m_lock);
    m_holding = false;
    return std::exchange(m_held, {});
  }

private:
  std::mutex m_lock;
  bool m_holding = false;
  std::vector<std::wstring> m_held;
};

// The files whose closed window gave the layout table its layout while their document, which
// writes the file's own block when it is freed, still lives: until then the block in the file is
// older than the table's layout, and an opening of the file takes the table's. Keyed by the
// file's device and inode; any thread (an opening reads it on its worker), under its own lock.
class PendingBlocks {
public:
  static PendingBlocks& Instance()
  {
    static PendingBlocks pending;
    return pending;
  }
  void Add(const FileStamp& file)
  {
    const std::lock_guard<std::mutex> hold(m_lock);
    ++m_files[{file.device, file.inode}];
  }
  void Remove(const FileStamp& file)
  {
    const std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_files.find({file.device, file.inode});
    if (found != m_files.end() && --found->second == 0)
      m_files.erase(found);
  }
  bool Holds(const FileStamp& file) const
  {
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_files.count({file.device, file.inode}) != 0;
  }

private:
  mutable std::mutex m_lock;
  std::map<std::pair<uint64_t, uint64_t>, int> m_files;  // documents pending per file
};

}  // namespace

bool HeadQualifiesForReload(const VYK90::st_QDR_HeadInfo_9022& head)
{
  return head.QdrVer == VYK90::kQdrFormat9022 &&
         (head.VerSWJ == refresh::kSwitchVersionA || head.VerSWJ == refresh::kSwitchVersionB);
}

namespace {

// The record region's length in the head that the cache's reader holds: what the window shows.
// A head that leaves the region open to the end of the file (0, a test still being written) holds
// there the length the reader worked out, and a file that grew while it opened is not read
// again. The file's own head without a reader.
uint64_t ShownRegionLength(CDataCache& cache, const std::wstring& path)
{
  CDataAdapter* adapter = cache.Adapter();
  IQdrFile* reader = adapter ? adapter->GetQdrFile() : nullptr;
  VYK90::st_QDR_HeadInfo_9022 head;
  if (reader != nullptr)
    std::memcpy(static_cast<void*>(&head), reader->GetHead(), sizeof head);
  else
    refresh::ReadQdrHead(path, head);
  return head.RecordDataSeg.Len;
}

}  // namespace

int32_t LayoutKeyOf(const CDataStatistics* statistics)
{
  CDataCache* cache = statistics ? statistics->GetCache() : nullptr;
  CDataAdapter* adapter = cache ? cache->Adapter() : nullptr;
  IQdrFile* reader = adapter ? adapter->GetQdrFile() : nullptr;
  if (reader == nullptr)
    return 0;
  std::unique_ptr<VYK90::NewStepInfo> first;
  uint32_t steps = 0;
  if (!reader->GetStepsInfo(first, steps) || !first)
    return 0;
  return static_cast<int32_t>(first->varIdChecksum);
}

CKetrinDoc::CKetrinDoc(CKetrinParameter* param)
    : m_param(param),
      m_ownReporter(std::make_unique<AppFileReporter>()),
      m_reporter(m_ownReporter.get())
{
  m_viewLayout.Reset();
}

CKetrinDoc::~CKetrinDoc()
{
  StopOpening();
  const uint64_t stamp = CloseTimeStamp();
  m_pDataStatis.reset();
  m_pDataCache.reset();
  if (m_pDataChlInfo)
    m_pDataChlInfo->Release();
  m_pDataChlInfo.reset();
  m_pCurveDataStatis.reset();
  m_pCurveDataCache.reset();
  if (m_opened && !CKetrinApp::Instance().m_bContrastWndExists) {
    WriteLayoutBlock();
    if (m_param && m_handedLayout != m_viewLayout)
      m_param->SaveCustomCfg(m_layoutKey, stamp, m_viewLayout);
  }
  if (m_pendingBlock)
    PendingBlocks::Instance().Remove(*m_pendingBlock);
}

void CKetrinDoc::HandLayoutToTable()
{
  if (!m_opened || CKetrinApp::Instance().m_bContrastWndExists || m_param == nullptr ||
      m_handedLayout == m_viewLayout)  // a second close of the same window
    return;
  m_param->SaveCustomCfg(m_layoutKey, CloseTimeStamp(), m_viewLayout);
  if (!m_pendingBlock && m_openedFile) {
    m_pendingBlock = m_openedFile;
    PendingBlocks::Instance().Add(*m_pendingBlock);
  }
  m_handedLayout = m_viewLayout;
}

void CKetrinDoc::HandOverTo(CKetrinDoc& successor)
{
  successor.m_viewLayout = m_viewLayout;
  m_opened = false;
}

CKetrinDoc::OpenResult CKetrinDoc::OnOpenDocument(const std::wstring& path)
{
  CLogFile& log = CLogFile::GetInstance();
  const std::string gbkPath = platform::WideToGbk(path);
  if (m_path != path)  // BeginOpen set it already, for the window's thread to read
    m_path = path;
  // The same file opened again in this document (a grown file reloaded in place): the view
  // layout the window shows is newer than the file's block, and stays.
  const bool hadFile = m_opened && m_openedFile.has_value();
  const FileStamp before = hadFile ? *m_openedFile : FileStamp{};
  m_opened = false;
  // Taken before the readers open it: a file replaced in between is not the one written back.
  m_openedFile = StampOf(path);
  const bool reload = hadFile && m_openedFile && before.device == m_openedFile->device &&
                      before.inode == m_openedFile->inode;
  if (!m_pDataCache)
    m_pDataCache = std::make_unique<CDataCache>();
  m_pDataCache->SetReporter(m_reporter);
  if (!m_pDataCache->Open(path)) {
    log.WriteLog(logging::kError, kOpenLogKey, "%s: 打开文件失败: %s", kOpenName, gbkPath.c_str());
    m_openFailure = m_pDataCache->GetOpenResult();
    return OpenResult::FileNotOpened;
  }
  if (Stopping())
    return OpenResult::Stopped;
  if (!m_pDataStatis)
    m_pDataStatis = std::make_unique<CDataStatistics>(m_pDataCache.get());
  m_pDataStatis->SetProgress(&m_openProgress);
  const int built = m_pDataStatis->Create(m_statSettings);
  m_pDataStatis->SetProgress(nullptr);
  if (!built) {
    log.WriteLog(logging::kError, kOpenLogKey, "%s: m_pDataStatis->Create() 执行失败", kOpenName);
    return OpenResult::IndexFailed;
  }
  if (Stopping())
    return OpenResult::Stopped;
  log.WriteLog(logging::kTrace, kOpenLogKey, "%s: 打开成功: %s", kOpenName, gbkPath.c_str());
  if (m_pDataCache->Adapter() && m_pDataCache->GetHeadScale() == 0)
    m_pDataCache->SetHeadScale(0);
  if (!m_pDataChlInfo)
    m_pDataChlInfo = std::make_unique<CDataChlInfo>(m_pDataCache.get());
  m_pDataChlInfo->Initialize();
  if (!m_pCurveDataCache)
    m_pCurveDataCache = std::make_unique<CDataCache>();
  m_pCurveDataCache->SetReporter(m_reporter);
  if (!m_pCurveDataCache->Open(path)) {
    log.WriteLog(logging::kError, kOpenLogKey, "%s: 打开文件失败: %s", kOpenName, gbkPath.c_str());
    return OpenResult::CurveFileFailed;
  }
  if (!m_pCurveDataStatis)
    m_pCurveDataStatis = std::make_unique<CDataStatistics>(m_pCurveDataCache.get());
  // The curve pane reads the grid's index, which the grid's build offered to every opening of
  // the unchanged file; a file that changed between the two openings (a test still being
  // written) is handed the grid's index directly, so that both panes show the same steps.
  if (!m_pCurveDataStatis->ShareBuiltIndex(m_statSettings))
    m_pDataStatis->CopyTo(m_pCurveDataStatis.get());
  if (Stopping())
    return OpenResult::Stopped;
  m_layoutKey = LayoutKeyOf(m_pDataStatis.get());
  m_recordLength = ShownRegionLength(*m_pDataCache, path);
  // While a closed window of this file has not yet written its block, the table's layout is the
  // newer one (a file opened again at once, as a grown file handed over is).
  const bool blockPending = m_openedFile && PendingBlocks::Instance().Holds(*m_openedFile);
  m_layoutNeedsDefaults = !reload && (blockPending || !ReadLayoutBlock());
  if (m_layoutNeedsDefaults) {
    if (!blockPending)
      log.WriteLog(logging::kError, kOpenLogKey, "%s: 获取用户自定义配置失败", kOpenName);
    TakeLayoutFromTable();
  }
  m_opened = true;
  return OpenResult::Opened;
}

bool CKetrinDoc::OpenedFileIs(const FileStamp& now) const
{
  return m_openedFile && m_openedFile->device == now.device && m_openedFile->inode == now.inode;
}

bool CKetrinDoc::FileReplaced() const
{
  const std::optional<FileStamp> now = StampOf(m_path);
  return m_openedFile && now && !OpenedFileIs(*now);
}

OpenDamage CKetrinDoc::Damage() const
{
  return m_pDataCache ? m_pDataCache->GetDamage() : OpenDamage{};
}

void CKetrinDoc::TakeLayoutFromTable()
{
  if (m_param)
    m_viewLayout = m_param->FindCustomCfg(m_layoutKey);
  else
    m_viewLayout.Reset();
  // Layers without columns get the grid's default columns once the grid's data access exists.
}

void CKetrinDoc::BeginOpen(const std::wstring& path, std::function<void(OpenResult)> done)
{
  StopOpening();
  m_stop = false;
  m_path = path;
  if (m_reporter == m_ownReporter.get())
    static_cast<AppFileReporter*>(m_ownReporter.get())->Hold();
  m_worker = std::thread([this, path, done = std::move(done)] {
    const OpenResult result = OnOpenDocument(path);
    if (done)
      done(result);
  });
}

void CKetrinDoc::StopOpening()
{
  m_stop = true;
  FinishOpening();
}

void CKetrinDoc::FinishOpening()
{
  if (m_worker.joinable())
    m_worker.join();
}

std::vector<std::wstring> CKetrinDoc::TakeOpeningMessages()
{
  FinishOpening();
  return static_cast<AppFileReporter*>(m_ownReporter.get())->Release();
}

bool CKetrinDoc::ReadLayoutBlock()
{
  return ::ReadLayoutBlock(m_path, m_viewLayout);
}

bool CKetrinDoc::WriteLayoutBlock()
{
  const std::optional<FileStamp> now = StampOf(m_path);
  if (!m_openedFile || !now || now->device != m_openedFile->device ||
      now->inode != m_openedFile->inode)
    return false;  // another file stands under the name now (a download that replaced it)
  if (now->size != m_openedFile->size || now->modifiedNs != m_openedFile->modifiedNs) {
    // Written to since it opened (a test still appending records, a file cut short): its head
    // and its end are another writer's, and a block written from what this window read could
    // cut or overwrite what that writer put there.
    CLogFile::GetInstance().WriteLog(logging::kError, kOpenLogKey,
                                     "%s: 文件在打开后已被改动, 不写入用户配置: %s",
                                     "CKetrinDoc::WriteLayoutBlock",
                                     platform::WideToGbk(m_path).c_str());
    return false;
  }
  return ::WriteLayoutBlock(m_path, m_viewLayout);
}
