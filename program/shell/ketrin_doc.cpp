#include "program/shell/ketrin_doc.h"

#include <sys/time.h>

#include <cstring>
#include <fstream>

#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "program/data/data_chl_info.h"
#include "program/data/data_statistics.h"
#include "program/settings/ketrin_parameter.h"
#include "program/settings/layout_block.h"
#include "program/shell/ketrin_app.h"

namespace {

constexpr const char* kOpenName = "CKetrinDoc::OnOpenDocument";

// Seconds since 1970 x 1,000,000 + the milliseconds of the local time x 1,000.
uint64_t CloseTimeStamp()
{
  struct timeval now {};
  ::gettimeofday(&now, nullptr);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u +
         static_cast<uint64_t>(now.tv_usec / 1000) * 1000u;
}

}  // namespace

bool ReadQdrHead(const std::wstring& path, VYK90::st_QDR_HeadInfo_9022& head)
{
  static_assert(sizeof(VYK90::st_QDR_HeadInfo_9022) == 1024);
  std::memset(static_cast<void*>(&head), 0, sizeof head);
  std::ifstream in(shell::FsPath(path), std::ios::binary);
  char bytes[sizeof head];
  if (!in.read(bytes, sizeof bytes))
    return false;
  std::memcpy(static_cast<void*>(&head), bytes, sizeof head);
  return true;
}

bool HeadQualifiesForReload(const VYK90::st_QDR_HeadInfo_9022& head)
{
  return head.QdrVer == 130 && (head.VerSWJ == 12 || head.VerSWJ == 2);
}

int32_t LayoutKeyOf(const CDataStatistics*)
{
  return 0;
}

CKetrinDoc::CKetrinDoc(CKetrinParameter* param) : m_param(param)
{
  m_viewLayout.Reset();
}

CKetrinDoc::~CKetrinDoc()
{
  StopOpening();
  const int32_t key = LayoutKeyOf(m_pDataStatis.get());
  const uint64_t stamp = CloseTimeStamp();
  m_pDataStatis.reset();
  m_pDataCache.reset();
  if (m_pDataChlInfo)
    m_pDataChlInfo->Release();
  m_pDataChlInfo.reset();
  m_pCurveDataStatis.reset();
  m_pCurveDataCache.reset();
  if (m_opened && !CKetrinApp::Instance().m_bContrastWndOpen) {
    WriteLayoutBlock();
    if (m_param)
      m_param->SaveCustomCfg(key, stamp, m_viewLayout);
  }
}

CKetrinDoc::OpenResult CKetrinDoc::OnOpenDocument(const std::wstring& path)
{
  CLogFile& log = CLogFile::GetInstance();
  const std::string gbkPath = platform::WideToGbk(path);
  if (m_path != path)  // BeginOpen set it already, for the window's thread to read
    m_path = path;
  m_opened = false;
  if (!m_pDataCache)
    m_pDataCache = std::make_unique<CDataCache>();
  if (!m_pDataCache->Open(path)) {
    log.WriteLog(2, 0, "%s: 打开文件失败: %s", kOpenName, gbkPath.c_str());
    m_openFailure = m_pDataCache->GetOpenResult();
    return OpenResult::FileNotOpened;
  }
  if (Stopping())
    return OpenResult::Stopped;
  if (!m_pDataStatis)
    m_pDataStatis = std::make_unique<CDataStatistics>(m_pDataCache.get());
  if (!m_pDataStatis->Create(m_statSettings)) {
    log.WriteLog(2, 0, "%s: m_pDataStatis->Create() 执行失败", kOpenName);
    return OpenResult::IndexFailed;
  }
  if (Stopping())
    return OpenResult::Stopped;
  log.WriteLog(4, 0, "%s: 打开成功: %s", kOpenName, gbkPath.c_str());
  if (m_pDataCache->Adapter() && m_pDataCache->GetHeadScale() == 0)
    m_pDataCache->SetHeadScale(0);
  if (!m_pDataChlInfo)
    m_pDataChlInfo = std::make_unique<CDataChlInfo>(m_pDataCache.get());
  m_pDataChlInfo->Initialize();
  if (!m_pCurveDataCache)
    m_pCurveDataCache = std::make_unique<CDataCache>();
  if (!m_pCurveDataCache->Open(path)) {
    log.WriteLog(2, 0, "%s: 打开文件失败: %s", kOpenName, gbkPath.c_str());
    return OpenResult::CurveFileFailed;
  }
  if (!m_pCurveDataStatis)
    m_pCurveDataStatis = std::make_unique<CDataStatistics>(m_pCurveDataCache.get());
  m_pDataStatis->CopyTo(m_pCurveDataStatis.get());
  if (Stopping())
    return OpenResult::Stopped;
  VYK90::st_QDR_HeadInfo_9022 head;
  ReadQdrHead(path, head);
  m_recordLength = head.RecordDataSeg.Len;
  if (!ReadLayoutBlock()) {
    log.WriteLog(2, 0, "%s: 获取用户自定义配置失败", kOpenName);
    TakeLayoutFromTable();
  }
  m_opened = true;
  return OpenResult::Opened;
}

OpenDamage CKetrinDoc::Damage() const
{
  return m_pDataCache ? m_pDataCache->GetDamage() : OpenDamage{};
}

void CKetrinDoc::TakeLayoutFromTable()
{
  if (m_param)
    m_viewLayout = m_param->FindCustomCfg(LayoutKeyOf(m_pDataStatis.get()));
  else
    m_viewLayout.Reset();
  // Layers without columns get the grid's default columns once the grid's data access exists.
}

void CKetrinDoc::BeginOpen(const std::wstring& path, std::function<void(OpenResult)> done)
{
  StopOpening();
  m_stop = false;
  m_path = path;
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

bool CKetrinDoc::ReadLayoutBlock()
{
  return ::ReadLayoutBlock(m_path, m_viewLayout);
}

bool CKetrinDoc::WriteLayoutBlock()
{
  return ::WriteLayoutBlock(m_path, m_viewLayout);
}
