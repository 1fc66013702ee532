// CDataCache: one opened test-data file as the rest of the program holds it: the path and the
// data adapter (owned; replaced by every Open). CDataCacheCursor walks a cache's records.
//
// Typical use:
//   CDataCache cache;
//   if (cache.Open(path)) {
//     CDataCacheCursor cur{&cache};
//     for (bool ok = cur.Seek(0); ok; ok = cur.MoveNext()) { uint64_t i; cur.Read(i)->GetVoltage();
//     }
//   }
// A cache and its adapter belong to one thread at a time; neither has a lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "program/data/data_adapter.h"
#include "program/data/shared_files.h"

class CDataCache {
public:
  // Longest path kept, in characters; a longer path is cut.
  static constexpr size_t kMaxPathChars = 2047;

  CDataCache();
  CDataCache(const CDataCache&) = delete;
  CDataCache& operator=(const CDataCache&) = delete;
  virtual ~CDataCache();

  // The adapter's scale value; 1.0 without an adapter or when the file holds none.
  virtual double GetHeadScale();
  virtual void SetHeadScale(double scale);

  // Replaces the adapter by a new file adapter on the path. True when it opened; a failed
  // adapter stays until the next open.
  bool Open(const std::wstring& path);
  // Why the last Open failed (kOk after a success); the shell shows OpenResultText of it.
  const OpenResult& GetOpenResult() const { return m_openResult; }
  // After a successful Open: whether the file is damaged and how many records it keeps (the
  // shell warns with OpenDamageText of it).
  OpenDamage GetDamage() const { return m_file ? m_file->GetDamage() : OpenDamage{}; }
  // The reporter of this cache's openings, installed by whoever opens the file (not owned; it
  // must outlive the cache's adapters); null: the log hears the message boxes. Takes effect at the
  // next Open.
  void SetReporter(FileReporter* reporter) { m_reporter = reporter; }
  std::wstring GetPath() const { return m_path; }
  // The state of the file the last successful Open read (none when it changed while it opened or
  // could not be told): what the file's shared record region and index are matched by.
  const std::optional<FileStamp>& Stamp() const { return m_stamp; }
  bool IsOpened() const { return m_opened != 0; }

  // The adapter (owned by the cache); null before the first Open.
  CDataAdapter* Adapter() const { return m_adapter.get(); }
  // The record layout of the cache's own file: its reader's column table (owned by the reader,
  // valid until the next Open); null before an open that got as far as the table.
  const VYK90::VarInfoTable* RecordLayout() const
  {
    return m_adapter ? m_adapter->GetVarInfo() : nullptr;
  }
  // The same adapter as a file adapter (what Open makes), for the cursor's direct calls.
  CDataAdapterFile* FileAdapter() const { return m_file; }
  // The file's record region for random access (null before a successful open).
  std::shared_ptr<const RecordFile> GetRecordFile() const
  {
    return m_file ? m_file->GetRecordFile() : nullptr;
  }

private:
  std::unique_ptr<CDataAdapter> m_adapter;
  CDataAdapterFile* m_file = nullptr;  // m_adapter as made by Open
  std::wstring m_path;
  std::optional<FileStamp> m_stamp;
  int m_opened = 0;
  OpenResult m_openResult;
  FileReporter* m_reporter = nullptr;
};

// A cursor over a cache's records; it owns nothing.
struct CDataCacheCursor {
  CDataCache* m_cache = nullptr;

  // Makes record `index` current; true when it stands on a record that could be formed.
  bool Seek(uint64_t index);
  // Moves to the next record that can be formed; false at the end.
  bool MoveNext()
  {
    CDataAdapterFile* f = m_cache ? m_cache->FileAdapter() : nullptr;
    return f ? f->MoveNextFormed() : MoveNextOnAdapter();
  }
  // The current record (the adapter's object; valid until the next move) and its index.
  CDataRecord* Read(uint64_t& index)
  {
    index = 0;
    if (!m_cache)
      return nullptr;
    if (CDataAdapterFile* f = m_cache->FileAdapter())
      return f->GetCurrentRecord(index);
    CDataAdapter* a = m_cache->Adapter();
    return a ? a->GetCurrentRecord(index) : nullptr;
  }
  bool SeekAux(uint64_t index);
  // MoveNext over an adapter that is not a file adapter.
  bool MoveNextOnAdapter();
  bool MoveNextAux();
};
