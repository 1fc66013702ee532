// The file interface the program's file code goes through: open, read and write at an offset,
// append, size, truncate, sync, close, rename, remove, and the making and sync of a folder.
//
// `PosixFiles()` is the real file system (64-bit offsets, descriptors closed on exec, short
// reads and writes continued, EINTR retried). `MemoryFiles` is an in-memory file system for
// tests that can be told to fail any call, so that a test can show what a failed write, sync or
// rename leaves behind without filling a disk.
//
// Paths are native (UTF-8) paths. Every call reports failure by its result and never throws.
// A FileSystem may be used from several threads at once. One File is used by one thread at a
// time, with one exception: ReadAt and Size move no shared position, so several threads may call
// them on one File at once while no other call runs on it. A File must not outlive its
// FileSystem.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The error Open gives for reading something that is no regular file (a pipe, device or socket).
inline constexpr int kNotRegularFile = EINVAL;

enum class OpenMode {
  kRead,        // an existing regular file, reading only (never a pipe or device: see Open)
  kReadWrite,   // an existing file, reading and writing
  kCreate,      // created, or emptied when it exists; reading and writing
  kCreateNew,   // created; fails when the path exists (a symbolic link too); reading and writing
  kAppend,      // created when missing; every Append goes to the end
  kOpenAlways,  // created when missing, kept otherwise; reading and writing
  kTruncateExisting,  // an existing file, emptied; reading and writing
};

class File {
public:
  virtual ~File() = default;

  // Reads up to `length` bytes at `offset` into `buffer`; `got` receives the count, which is
  // below `length` only at the end of the file. False on a failed read.
  virtual bool ReadAt(uint64_t offset, void* buffer, size_t length, size_t& got) = 0;
  // Reads exactly `length` bytes at `offset`; false on failure or a file that ends before.
  bool ReadExactAt(uint64_t offset, void* buffer, size_t length);
  // Writes all `length` bytes at `offset` (growing the file); false when not all were written.
  virtual bool WriteAt(uint64_t offset, const void* buffer, size_t length) = 0;
  // Writes all bytes at the end of the file.
  virtual bool Append(const void* buffer, size_t length) = 0;
  virtual std::optional<uint64_t> Size() = 0;
  // True when the file's permission bits give anyone write access (owner, group or others).
  // The superuser may write a file that has none; writers that honour a user's protection ask
  // this first. The in-memory double's files always have them.
  virtual bool HasWriteBits() { return true; }
  virtual bool Truncate(uint64_t size) = 0;
  // Makes the written bytes durable.
  virtual bool Sync() = 0;
  // Closes the file; false when closing reported an error (written bytes may be lost). Later
  // calls fail. The destructor closes a file that is still open and forgets the result.
  virtual bool Close() = 0;
};

class FileSystem {
public:
  virtual ~FileSystem() = default;

  // Opens a file; null when it cannot be opened (a folder is not a file). With `exclusive` the
  // file is also locked against other exclusive openers (of any process, for the real file
  // system); opening fails while another holds the lock. The lock ends with the File. `error`,
  // when given, receives why an open failed as a system error number (ENOENT missing, EEXIST
  // for kCreateNew, EISDIR a folder, EACCES, EWOULDBLOCK locked, EIO a planned fault of the
  // double), kNotRegularFile for kRead of a pipe, device or socket, and 0 on success. kRead opens
  // without waiting (a pipe without a writer would block an ordinary open) and checks the opened
  // file itself, so a path swapped meanwhile cannot slip a pipe in.
  virtual std::unique_ptr<File> Open(const std::string& path, OpenMode mode, bool exclusive = false,
                                     int* error = nullptr) = 0;
  // Replaces `to` by `from` in one step. On the real file system a regular file replaced so
  // hands its mode on to `from` (TakeModeOfReplaced).
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  // Gives `from` the name `to` only where no file stands under `to`; false with errno EEXIST
  // when one does (it stays), or the failing call's errno. The real file system does it in one
  // step where it can (a rename that refuses an existing name, else a hard link); where it has
  // neither, and in this default, the name is looked at (IsFile) and then renamed.
  virtual bool RenameNoReplace(const std::string& from, const std::string& to);
  virtual bool Remove(const std::string& path) = 0;
  // True for an existing regular file.
  virtual bool IsFile(const std::string& path) = 0;
  // Makes the entries of a folder durable (files made, renamed or removed in it): after a rename
  // the new name survives a crash only once its folder is synced.
  virtual bool SyncFolder(const std::string& folder) = 0;
  // Makes a folder (its parent must exist) that only its owner may use; true as well when the
  // folder exists already. False when it cannot be made or the path is something else.
  virtual bool MakeFolder(const std::string& folder) = 0;

  // The whole file in `bytes`; false when it cannot be opened or read, or is larger than
  // `limit` bytes (then `bytes` is left empty).
  bool ReadWholeFile(const std::string& path, std::string& bytes, uint64_t limit = UINT64_MAX);
};

// Makes the written bytes of the file at `path` durable (opened for reading, synced, closed):
// what a writer does before the file takes its final name. 0, or the failing call's errno (EIO
// where it left none); a file system that cannot sync (EINVAL) is no failure.
int SyncFileAt(FileSystem& files, const std::string& path);

// Gives the file `from` the permission bits of the regular file under `to`, where one stands, so
// that a file written whole beside a user's file and renamed over it keeps the mode the user gave
// it (a private file stays private). Where no file stands there, or its mode cannot be given (a
// file of another owner), `from` keeps its own.
void TakeModeOfReplaced(const std::string& from, const std::string& to);

// The permission bits a file made now by open(path, O_CREAT, 0666) would get: 0666 less the
// process's umask, read without changing it (a umask set to 0 and back, even briefly, would make
// another thread's new files open to everyone meanwhile). For a file made private by mkstemp that
// is to have an ordinary file's mode.
unsigned ModeOfNewFile();

// A hidden temporary file's path beside `path` (file-system form): its folder, then "." and the
// file's name, then `suffix`. The name is shortened (at a character's end, keeping its start) so
// that the temporary name fits where the target's own name does: the longest name the folder
// takes (255 bytes where the folder cannot be asked). Empty, with errno ENAMETOOLONG, when the
// target's own name is longer than that.
std::string HiddenTempPathBeside(const std::string& path, const std::string& suffix);

// The real file system. Lives for the whole process.
FileSystem& PosixFiles();

// Whether a rename's or a link's errno says that the file system does not do that call (rather
// than that the call failed).
bool IsNotSupportedError(int error);

// A C stream reading the regular file at the path, for libraries that read through one (the zip
// reader of the templates); opened as PosixFiles opens kRead, so that a pipe or device is refused
// instead of blocking. Null on failure, `error` (when given) then receiving why as Open does.
std::FILE* OpenReadStream(const std::string& path, int* error = nullptr);

// The calls MemoryFiles can be told to fail.
enum class FileOp {
  kOpen,
  kRead,
  kWrite,
  kSize,
  kTruncate,
  kSync,
  kClose,
  kRename,
  kRemove,
  kSyncFolder,
  kMakeFolder
};

// An in-memory file system. Files are byte strings by path; there are no folders (a path's
// folder always exists). Writes are visible at once; Sync does nothing but may be made to fail.
class MemoryFiles : public FileSystem {
public:
  MemoryFiles();
  ~MemoryFiles() override;

  std::unique_ptr<File> Open(const std::string& path, OpenMode mode, bool exclusive = false,
                             int* error = nullptr) override;
  bool Rename(const std::string& from, const std::string& to) override;
  bool Remove(const std::string& path) override;
  bool IsFile(const std::string& path) override;
  // Does nothing (there are no folders) but may be made to fail.
  bool SyncFolder(const std::string& folder) override;
  // Does nothing (a path's folder always exists) but may be made to fail.
  bool MakeFolder(const std::string& folder) override;

  // Makes the `nth` next call of `op` fail (1: the very next), and every later one when
  // `sticky`. A failed write or append writes nothing. Only one fault per op is kept. A fault
  // with an `error` sets errno to it, as the system's call would; without one errno is left as
  // it was.
  void FailAt(FileOp op, int nth = 1, bool sticky = false, int error = 0);
  // Forgets every planned fault.
  void ClearFaults();
  // Number of calls of `op` made so far (failed ones included).
  int Calls(FileOp op) const;

  void SetContents(const std::string& path, std::string bytes);
  std::optional<std::string> Contents(const std::string& path) const;
  // Every path, sorted.
  std::vector<std::string> Paths() const;

  // Counts the call and answers whether it fails (used by the files of this system).
  bool Fails(FileOp op);

private:
  friend class MemoryFile;
  struct Node {
    std::string bytes;
    bool locked = false;
  };
  struct Fault {
    int countdown = 0;  // calls until the fault; 0: none planned
    bool sticky = false;
    bool fired = false;
    int error = 0;  // errno of the failed call; 0 leaves it as it was
  };

  mutable std::mutex m_lock;
  std::map<std::string, std::shared_ptr<Node>> m_files;
  std::map<FileOp, Fault> m_faults;
  std::map<FileOp, int> m_calls;
};

}  // namespace platform
