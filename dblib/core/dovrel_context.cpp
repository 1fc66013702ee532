#include "dblib/core/dovrel_context.h"

#include <utility>

#include "common/conversions.h"
#include "dblib/core/worker_thread.h"
#include "dblib/support/log_keys.h"
#include "logging/log_file.h"

namespace {

constexpr double kMicrosPerSecond = 1000000.0;

template <class T>
void ReleaseList(std::vector<T>** list)
{
  if (!list || !*list)
    return;
  delete *list;  // destroys every element, then the storage
  *list = nullptr;
}

}  // namespace

// ---- IUnknowned and IDovrel ---------------------------------------------------------------

IUnknowned::~IUnknowned() = default;

int32_t IUnknowned::AddRef()
{
  return m_nRefCount.fetch_add(1) + 1;
}

int32_t IUnknowned::Release()
{
  const int32_t left = m_nRefCount.fetch_sub(1) - 1;
  if (left == 0)
    delete this;
  return left;
}

IDovrel::~IDovrel() = default;

// ---- DovrelContext ------------------------------------------------------------------------------

DovrelContext::DovrelContext() = default;

DovrelContext::~DovrelContext()
{
  if (m_pDBConnect)
    Close();
  FreeBufferPool();
}

bool DovrelContext::Close()
{
  // A server that cannot be reached is not waited for: every connection of the service stops
  // connecting, so that each statement and store attempt of the stop fails at once (the rows kept
  // go to the journal). A client object, or a start that did not get its service running, has
  // nothing of the kind: its stop only closes its connection.
  const bool serviceStop = std::exchange(m_serviceStarted, false);
  if (serviceStop && m_pDBConnect && !ServerAnswersAtStop()) {
    CLogFile::GetInstance().WriteLog(DovrelLog::kError, DovrelLog::kLineKey,
                                     "%s: 服务停止时无法连接数据库, 不再等待", "CDovrel::UnInit");
    StopConnectingAll();
  }
  // Only a running service has caches to commit and service information to flush: an UnInit
  // after the first (the object stays in its mode) finds the workers and connections gone.
  if (m_nMode == kModeService && m_pDBConnect) {
    m_tLastCommit = 0;
    OnTimer();
    m_tLastSrvcInfo = 0;
    OnTimer();
  }
  if (IDovrelSaver* saver = m_saverMade.load(std::memory_order_acquire))
    saver->BeforeWorkersStop();
  StopWorkers();
  const bool kept = FinishSaver();
  for (CWorkerConnect*& conn : m_vcpDBConnect) {
    if (!conn)
      continue;
    conn->Close();
    delete conn;
    conn = nullptr;
  }
  if (m_pDBConnect) {
    m_pDBConnect->Close();
    delete m_pDBConnect;
    m_pDBConnect = nullptr;
  }
  m_tables.reset();
  FreeBufferPool();
  CLogFile::GetInstance().Close();
  return kept;
}

void DovrelContext::StopConnectingAll()
{
  if (m_pDBConnect)
    m_pDBConnect->StopConnecting();
  for (CWorkerConnect* conn : m_vcpDBConnect)
    if (conn)
      conn->StopConnecting();
  if (IDovrelSaver* saver = m_saverMade.load(std::memory_order_acquire))
    saver->StopConnecting();
}

namespace {

// Whether a fresh connection with the login of `from` opens within the stop's connect wait.
template <class Conn>
bool OpensAtStop(const Conn& from)
{
  Conn probe;
  probe.CopySettings(from);
  probe.SetConnectTimeout(DovrelContext::kStopConnectSeconds);
  const bool answers = probe.Reopen();
  probe.Close();
  return answers;
}

}  // namespace

bool DovrelContext::ServerAnswersAtStop()
{
  // The login is taken from a worker's connection where there is one: the main connection may be
  // held by a thread that is trying to connect, and the probe does not wait for it.
  for (const CWorkerConnect* conn : m_vcpDBConnect)
    if (conn)
      return OpensAtStop(*conn);
  return OpensAtStop(*m_pDBConnect);
}

void DovrelContext::FreeBufferPool()
{
  CAutoLock<TARVOX::CCriticalSection> guard(m_dfBufLock);
  m_dfBufBlocks.clear();
  m_vcpDFBuf.clear();
  m_dfFreeBlocks.clear();
  m_dfFreshBlocks.clear();
  m_dfSparePackets.clear();
  m_dfBufBlockCount = 0;
}

bool DovrelContext::IsDBConnected()
{
  return m_pDBConnect && m_pDBConnect->Ping();
}

void DovrelContext::ReleaseList177(std::vector<VYK90::ChlPos>** list)
{
  ReleaseList(list);
}

void DovrelContext::ReleaseList178(std::vector<std::string>** list)
{
  ReleaseList(list);
}

void DovrelContext::ReleaseList179(std::vector<VYK90::ChlIdentity>** list)
{
  ReleaseList(list);
}

void DovrelContext::ReleaseList180(std::vector<VYK90::TestInfo>** list)
{
  ReleaseList(list);
}

void DovrelContext::ReleaseList181(std::vector<VYK90::UnitInfoS>** list)
{
  ReleaseList(list);
}

void DovrelContext::ReleaseList182(std::vector<QueryResult>** list)
{
  ReleaseList(list);
}

void DovrelContext::AddSaveCounters(uint64_t blobs, uint64_t records)
{
  AddSaveCounters(blobs, records, GetNowUs());
}

void DovrelContext::AddSaveCounters(uint64_t blobs, uint64_t records, uint64_t nowUs)
{
  CAutoLock<TARVOX::CCriticalSection> guard(m_saveCounterLock);
  m_u64SaveBlobs += blobs;
  m_u64SaveRecords += records;
  if (m_u64RateStart == 0)
    m_u64RateStart = nowUs;
}

void DovrelContext::UpdateSaveRate()
{
  UpdateSaveRate(GetNowUs());
}

void DovrelContext::UpdateSaveRate(uint64_t nowUs)
{
  CAutoLock<TARVOX::CCriticalSection> guard(m_saveCounterLock);
  if (m_u64RateStart == 0 || nowUs <= m_u64RateStart + m_u64RateWindow)
    return;
  const double seconds = static_cast<double>(nowUs - m_u64RateStart) / kMicrosPerSecond;
  if (m_u64SaveRecords == 0 || m_u64SaveBlobs == 0)
    m_u64SaveRate = kNoDataRate;
  else
    m_u64SaveRate = static_cast<uint64_t>(static_cast<double>(m_u64SaveRecords) / seconds);
  m_u64RateStart = nowUs;
  m_u64SaveBlobs = 0;
  m_u64SaveRecords = 0;
}

bool DovrelContext::PassGate(const DovrelGates::ModeGate& gate, const char* logName) const
{
  if (gate.refusal == DovrelGates::ModeGate::kNone)
    return true;
  if (m_nMode >= 0 && m_nMode < 32 && (gate.modes & (1u << m_nMode)))
    return true;
  switch (gate.refusal) {
    case DovrelGates::ModeGate::kCode: CLogFile::GetInstance().WriteCode(gate.code); break;
    case DovrelGates::ModeGate::kText:
      CLogFile::GetInstance().WriteLog(DovrelLog::kError, DovrelLog::kLineKey, gate.text, logName);
      break;
    default: break;
  }
  return false;
}
