// SharedFiles: the process's table of opened test-data files, so that every reader of one file
// shares one record region (RecordFile) and one step index (StepIndex) while the file is
// unchanged: the document's grid and curve caches, and a second opening of the same file (the
// comparison).
//
// A file is named by its path and told unchanged by its FileStamp (device, inode, size and
// modification time, taken before and after it was opened: a file that changed meanwhile gets no
// stamp and is shared with nobody). The table holds weak references only: an entry lives as long
// as some reader holds what it names, and a changed file (a grown test) never matches an old entry.
//
// Threads: every operation takes the table's own lock, held only while the table is read or
// changed (no file is read under it, no other lock is taken under it); what it hands out is
// immutable and read by any number of threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class RecordFile;
class StepIndex;

// What tells one state of a file from another.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modifiedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at `path` now; none when it cannot be read.
std::optional<FileStamp> StampOf(const std::wstring& path);

class SharedFiles {
public:
  // The process's table.
  static SharedFiles& Instance();

  // The record region of `path` as RecordFile::Open(path, regionStart, regionLength,
  // recordLength) gives it, shared with every caller that asked for the same region of the same
  // unchanged file; `open` makes it when no live one matches (and its result is kept when the
  // file did not change meanwhile).
  std::shared_ptr<const RecordFile> RecordRegion(
      const std::wstring& path, uint64_t regionStart, uint64_t regionLength, uint32_t recordLength,
      const std::function<std::shared_ptr<const RecordFile>()>& open);

  // A live index of the file in the state `stamp` for which `fits` holds; null when none.
  std::shared_ptr<const StepIndex> FindIndex(
      const std::wstring& path, const FileStamp& stamp,
      const std::function<bool(const StepIndex&)>& fits) const;
  // Offers `index`, built over the file in the state `stamp`, to later openings of that file.
  void KeepIndex(const std::wstring& path, const FileStamp& stamp,
                 const std::shared_ptr<const StepIndex>& index);
  // Whether `index` is held by its caller alone; if so, no later opening is given it (the
  // caller may then take the index apart), else nothing changes. Checked under the table's lock,
  // through which alone a new reader could take it meanwhile.
  bool TakeBackSole(const std::shared_ptr<const StepIndex>& index);

private:
  struct RegionEntry {
    std::wstring path;
    FileStamp stamp;
    uint64_t regionStart = 0;
    uint64_t regionLength = 0;
    uint32_t recordLength = 0;
    std::weak_ptr<const RecordFile> file;
  };
  struct IndexEntry {
    std::wstring path;
    FileStamp stamp;
    std::weak_ptr<const StepIndex> index;
    const StepIndex* at = nullptr;  // what index names, to find it without taking it
  };

  // Drops the entries nobody reads any more; call with m_lock held.
  void DropExpired();

  mutable std::mutex m_lock;
  std::vector<RegionEntry> m_regions;
  std::vector<IndexEntry> m_indexes;
};
