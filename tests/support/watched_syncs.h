// The real file system with its syncs watched, for tests of what a writer does when the disk
// refuses to make its bytes durable (which no small file system of a test can be made to do).
// Header only.
#pragma once

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/file_io.h"

namespace testsupport {

// The real file system, except that each Sync of a file is told to `onSync` (the file's path)
// first, which may make it fail with an errno; folder syncs are noted.
class WatchedSyncs : public platform::FileSystem {
public:
  std::function<int(const std::string& path)> onSync;
  std::vector<std::string> syncedFolders;

  std::unique_ptr<platform::File> Open(const std::string& path, platform::OpenMode mode,
                                       bool exclusive, int* error) override
  {
    std::unique_ptr<platform::File> file = m_real.Open(path, mode, exclusive, error);
    return file ? std::make_unique<Watched>(std::move(file), path, *this) : nullptr;
  }
  bool Rename(const std::string& from, const std::string& to) override
  {
    return m_real.Rename(from, to);
  }
  bool Remove(const std::string& path) override { return m_real.Remove(path); }
  bool IsFile(const std::string& path) override { return m_real.IsFile(path); }
  bool SyncFolder(const std::string& folder) override
  {
    syncedFolders.push_back(folder);
    return m_real.SyncFolder(folder);
  }
  bool MakeFolder(const std::string& folder) override { return m_real.MakeFolder(folder); }

private:
  class Watched : public platform::File {
  public:
    Watched(std::unique_ptr<platform::File> file, std::string path, WatchedSyncs& owner)
        : m_file(std::move(file)), m_path(std::move(path)), m_owner(owner)
    {
    }
    bool ReadAt(uint64_t offset, void* buffer, size_t length, size_t& got) override
    {
      return m_file->ReadAt(offset, buffer, length, got);
    }
    bool WriteAt(uint64_t offset, const void* buffer, size_t length) override
    {
      return m_file->WriteAt(offset, buffer, length);
    }
    bool Append(const void* buffer, size_t length) override
    {
      return m_file->Append(buffer, length);
    }
    std::optional<uint64_t> Size() override { return m_file->Size(); }
    bool Truncate(uint64_t size) override { return m_file->Truncate(size); }
    bool Sync() override
    {
      if (const int error = m_owner.onSync ? m_owner.onSync(m_path) : 0; error != 0) {
        errno = error;
        return false;
      }
      return m_file->Sync();
    }
    bool Close() override { return m_file->Close(); }

  private:
    std::unique_ptr<platform::File> m_file;
    std::string m_path;
    WatchedSyncs& m_owner;
  };
  platform::FileSystem& m_real = platform::PosixFiles();
};

}  // namespace testsupport
