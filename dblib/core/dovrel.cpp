/*
 * Implements the object's creation and destruction, its reference count, its shutdown sequence,
 * and small services such as list release, save-rate measurement and the mode check. Dovrel_Init
 * hands out a CDovrel, and Dovrel_Exit deletes it directly without consulting the reference count.
 * Shutdown goes through UnInit, which the destructor calls while the main connection still exists.
 * Save counters gather under one lock until UpdateSaveRate turns them into a rate and starts the
 * next window.
 */
#include "dblib/core/dovrel.h"

#include <new>

#include "common/conversions.h"
#include "dblib/core/worker_thread.h"
#include "logging/log_file.h"

namespace {

constexpr int kErrorLevel = 2;
constexpr int kLineKey = 110;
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
  // fetch_sub returns the previous count, so a count of 1 gives left = 0 and deletes the object.
  // The result is kept in a local because no member may be read after that.
  const int32_t left = m_nRefCount.fetch_sub(1) - 1;
  if (left == 0)
    delete this;
  return left;
}

IDovrel::~IDovrel() = default;

// ---- exports ------------------------------------------------------------------------------

namespace DOVREL {

int Dovrel_Init(IDovrel** out)
{
  if (!out)
    return -1;
  *out = new (std::nothrow) CDovrel;
  // The nothrow allocation yields null on exhaustion, which becomes -1 here instead of an
  // exception.
  return *out ? 0 : -1;
}

int Dovrel_Exit(IDovrel** object)
{
  if (object && *object) {
    delete *object;
    *object = nullptr;
  }
  return 0;
}

int Dovrel_Exit()
{
  return 0;
}

}  // namespace DOVREL

// ---- CDovrel ------------------------------------------------------------------------------

CDovrel::CDovrel() = default;

CDovrel::~CDovrel()
{
  if (m_pDBConnect)
    UnInit();
  FreeBufferPool();
}

bool CDovrel::UnInit()
{
  // In service mode both OnTimer passes run before the workers stop and the connections are
  // deleted.
  if (m_nMode == kModeService) {
    m_tLastCommit = 0;
    OnTimer();
    m_tLastSrvcInfo = 0;
    OnTimer();
  }
  StopWorkers();
  FinishSaver();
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
  return true;
}

void CDovrel::FreeBufferPool()
{
  CAutoLock<TARVOX::CCriticalSection> guard(m_dfBufLock);
  m_dfBufBlocks.clear();
  m_vcpDFBuf.clear();
  m_dfFreeBlocks.clear();
  m_dfSparePackets.clear();
  m_dfBufBlockCount = 0;
}

bool CDovrel::IsDBConnected()
{
  return m_pDBConnect && m_pDBConnect->Ping();
}

void CDovrel::ReleaseList177(std::vector<VYK90::ChlPos>** list)
{
  ReleaseList(list);
}

void CDovrel::ReleaseList178(std::vector<std::string>** list)
{
  ReleaseList(list);
}

void CDovrel::ReleaseList179(std::vector<VYK90::ChlIdentity>** list)
{
  ReleaseList(list);
}

void CDovrel::ReleaseList180(std::vector<VYK90::TestInfo>** list)
{
  ReleaseList(list);
}

void CDovrel::ReleaseList181(std::vector<VYK90::UnitInfoS>** list)
{
  ReleaseList(list);
}

void CDovrel::ReleaseList182(std::vector<QueryResult>** list)
{
  ReleaseList(list);
}

void CDovrel::AddSaveCounters(uint64_t blobs, uint64_t records)
{
  AddSaveCounters(blobs, records, GetNowUs());
}

void CDovrel::AddSaveCounters(uint64_t blobs, uint64_t records, uint64_t nowUs)
{
  CAutoLock<TARVOX::CCriticalSection> guard(m_saveCounterLock);
  m_u64SaveBlobs += blobs;
  m_u64SaveRecords += records;
  // Zero means no window is open, so the first save starts the clock.
  if (m_u64RateStart == 0)
    m_u64RateStart = nowUs;
}

void CDovrel::UpdateSaveRate()
{
  UpdateSaveRate(GetNowUs());
}

void CDovrel::UpdateSaveRate(uint64_t nowUs)
{
  CAutoLock<TARVOX::CCriticalSection> guard(m_saveCounterLock);
  // Passing this test also means time has elapsed, so the subtraction below cannot wrap and the
  // divisor is above zero.
  if (m_u64RateStart == 0 || nowUs <= m_u64RateStart + m_u64RateWindow)
    return;
  // With 500 records over 5,000,000 microseconds, seconds is 5.0 and the stored rate is 100
  // records per second; fractions are cut off.
  const double seconds = static_cast<double>(nowUs - m_u64RateStart) / kMicrosPerSecond;
  if (m_u64SaveRecords == 0 || m_u64SaveBlobs == 0)
    m_u64SaveRate = kNoDataRate;
  else
    m_u64SaveRate = static_cast<uint64_t>(static_cast<double>(m_u64SaveRecords) / seconds);
  m_u64RateStart = nowUs;
  m_u64SaveBlobs = 0;
  m_u64SaveRecords = 0;
}

bool CDovrel::PassGate(const DovrelGates::ModeGate& gate, const char* logName) const
{
  if (gate.refusal == DovrelGates::ModeGate::kNone)
    return true;
  // The range check keeps the shift defined for a 32-bit mask. Mode 3, for example, tests bit 0x8.
  if (m_nMode >= 0 && m_nMode < 32 && (gate.modes & (1u << m_nMode)))
    return true;
  switch (gate.refusal) {
    case DovrelGates::ModeGate::kCode: CLogFile::GetInstance().WriteCode(gate.code); break;
    case DovrelGates::ModeGate::kText:
      CLogFile::GetInstance().WriteLog(kErrorLevel, kLineKey, gate.text, logName);
      break;
    default: break;
  }
  return false;
}

void CDovrel::LogNotBuilt(const char* logName)
{
  CLogFile::GetInstance().WriteLog(kErrorLevel, kLineKey, "%s: not built", logName);
}
