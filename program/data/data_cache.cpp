/*
 * Opens a data file through a newly made adapter and steps over its records for the cursor. Open
 * swaps the adapter the cache owns. The cursor fetches the adapter from the cache on each call, so
 * it stays usable after a reopen, but the position, held by the adapter, is lost.
 */
#include "program/data/data_cache.h"

#include <new>

#include "program/data/data_notify.h"

CDataCache::CDataCache() = default;
CDataCache::~CDataCache() = default;

double CDataCache::GetHeadScale()
{
  if (!m_adapter)
    return 1.0;
  const double scale = m_adapter->GetHeadScale();
  return scale == 0.0 ? 1.0 : scale;
}

void CDataCache::SetHeadScale(double scale)
{
  if (m_adapter)
    m_adapter->SetHeadScale(scale);
}

bool CDataCache::Open(const std::wstring& path)
{
  m_adapter.reset();
  m_stamp.reset();
  // Stamped before and again after the opening; m_stamp is set only when both agree, so a file
  // seen to change midway leaves it empty.
  const std::optional<FileStamp> before = StampOf(path);
  m_file = new (std::nothrow) CDataAdapterFile;
  // m_adapter owns the object and m_file is a plain alias of it, so the two must change together;
  // after a failed allocation both are null.
  m_adapter.reset(m_file);
  m_openResult = OpenResult{};
  if (!m_adapter) {
    m_openResult = OpenResult::Fail(OpenCode::kNoMemory);
    data_notify::ShowMessageBox(m_reporter, L"no memory error!");
    return false;
  }
  m_file->SetReporter(m_reporter);
  if (!m_adapter->Open(path)) {
    m_openResult = m_file->GetOpenResult();
    return false;
  }
  m_path = path.substr(0, kMaxPathChars);
  if (before && StampOf(path) == before)
    m_stamp = before;
  m_opened = 1;
  return true;
}

namespace {

// The cursor's steps over an adapter; with the file adapter (a final class) the calls are direct.
template <typename Adapter>
bool SeekOn(Adapter& a, uint64_t index)
{
  a.SeekMain(index);
  if (!a.IsMainValid())
    return false;
  uint64_t at = 0;
  return a.GetCurrentRecord(at) != nullptr;
}

template <typename Adapter>
bool MoveNextOn(Adapter& a)
{
  a.NextMain();
  if (!a.IsMainValid())
    return false;
  uint64_t at = 0;
  // A null record at a valid position is one that could not be formed and is stepped over; the
  // validity test ends the loop past the last record, where the result is null too.
  while (a.GetCurrentRecord(at) == nullptr && a.IsMainValid())
    a.NextMain();
  return a.IsMainValid();
}

}  // namespace

bool CDataCacheCursor::Seek(uint64_t index)
{
  if (!m_cache)
    return false;
  if (CDataAdapterFile* f = m_cache->FileAdapter())
    return SeekOn(*f, index);
  CDataAdapter* a = m_cache->Adapter();
  return a && SeekOn(*a, index);
}

bool CDataCacheCursor::MoveNextOnAdapter()
{
  CDataAdapter* a = m_cache ? m_cache->Adapter() : nullptr;
  return a && MoveNextOn(*a);
}

bool CDataCacheCursor::SeekAux(uint64_t index)
{
  CDataAdapter* a = m_cache ? m_cache->Adapter() : nullptr;
  if (!a)
    return false;
  a->SeekAux(index);
  return a->IsAuxValid();
}

bool CDataCacheCursor::MoveNextAux()
{
  CDataAdapter* a = m_cache ? m_cache->Adapter() : nullptr;
  if (!a)
    return false;
  a->NextAux();
  return a->IsAuxValid();
}
