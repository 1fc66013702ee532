/*
 * Finds live record regions and step indexes by path and file stamp, and adds new ones as they are
 * made. A lookup turns a matching entry's weak pointer into a shared one, and passes over an entry
 * whose object has died. Dead entries are swept out just before a new one is added. The caller's
 * functions, which open a region or test an index, run with the lock released.
 */
#include "program/data/shared_files.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/base/codepage.h"
#include "program/data/record_file.h"

std::optional<FileStamp> StampOf(const std::wstring& path)
{
  struct stat st {};
  if (::stat(platform::WideToUtf8(path).c_str(), &st) != 0)
    return std::nullopt;
  FileStamp stamp;
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.inode = static_cast<uint64_t>(st.st_ino);
  stamp.size = static_cast<uint64_t>(st.st_size);
  // Widened to 64 bits before the scaling; 2 s and 5 ns give 2000000005.
  stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

SharedFiles& SharedFiles::Instance()
{
  static SharedFiles table;
  return table;
}

void SharedFiles::DropExpired()
{
  std::erase_if(m_regions, [](const RegionEntry& e) { return e.file.expired(); });
  std::erase_if(m_indexes, [](const IndexEntry& e) { return e.index.expired(); });
}

std::shared_ptr<const RecordFile> SharedFiles::RecordRegion(
    const std::wstring& path, uint64_t regionStart, uint64_t regionLength, uint32_t recordLength,
    const std::function<std::shared_ptr<const RecordFile>()>& open)
{
  const std::optional<FileStamp> before = StampOf(path);
  if (before) {
    std::lock_guard<std::mutex> hold(m_lock);
    for (const RegionEntry& e : m_regions) {
      if (e.path != path || e.stamp != *before || e.regionStart != regionStart ||
          e.regionLength != regionLength || e.recordLength != recordLength)
        continue;
      if (std::shared_ptr<const RecordFile> live = e.file.lock())
        return live;
    }
  }
  std::shared_ptr<const RecordFile> file = open();
  // The region may have been read across a change when the two stamps differ, so this caller gets
  // it but the table does not. A second stamp that cannot be taken counts as different too.
  if (!file || !before || StampOf(path) != before)
    return file;
  std::lock_guard<std::mutex> hold(m_lock);
  DropExpired();
  m_regions.push_back({path, *before, regionStart, regionLength, recordLength, file});
  return file;
}

std::shared_ptr<const StepIndex> SharedFiles::FindIndex(
    const std::wstring& path, const FileStamp& stamp,
    const std::function<bool(const StepIndex&)>& fits) const
{
  // Strong references keep the candidates alive once the lock is released.
  std::vector<std::shared_ptr<const StepIndex>> live;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    for (const IndexEntry& e : m_indexes) {
      if (e.path != path || e.stamp != stamp)
        continue;
      if (std::shared_ptr<const StepIndex> index = e.index.lock())
        live.push_back(std::move(index));
    }
  }
  // The test runs outside the lock: it is the caller's code.
  for (std::shared_ptr<const StepIndex>& index : live)
    if (fits(*index))
      return std::move(index);
  return nullptr;
}

void SharedFiles::KeepIndex(const std::wstring& path, const FileStamp& stamp,
                            const std::shared_ptr<const StepIndex>& index)
{
  if (!index)
    return;
  std::lock_guard<std::mutex> hold(m_lock);
  DropExpired();
  m_indexes.push_back({path, stamp, index, index.get()});
}

bool SharedFiles::TakeBackSole(const std::shared_ptr<const StepIndex>& index)
{
  std::lock_guard<std::mutex> hold(m_lock);
  // The table's weak reference is not counted, so 1 means the caller's own.
  if (!index || index.use_count() != 1)
    return false;
  // Compared by address, since locking the weak pointer would raise the count.
  std::erase_if(m_indexes, [&](const IndexEntry& e) { return e.at == index.get(); });
  return true;
}
