/*
 * Carries file access through two interchangeable back ends: one over POSIX descriptors, one over
 * byte strings held in a map. Callers get a File from a FileSystem's Open and work on it until
 * Close or its destructor, which also ends any lock taken at opening. The POSIX side loops over
 * partial transfers and reports failures by result and errno. The in-memory side passes its
 * fallible calls through one counter of planned faults, and its files share the system's mutex and
 * nodes. Free helpers around them sync a file by path, carry permission bits over a replacement
 * and build temporary names.
 */
#include "platform/base/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

bool File::ReadExactAt(uint64_t offset, void* buffer, size_t length)
{
  size_t got = 0;
  // A short read is a success for ReadAt, so the count has to be compared too: asking 8 bytes of a
  // 5-byte file gives true with got 5, and false here.
  return ReadAt(offset, buffer, length, got) && got == length;
}

bool FileSystem::ReadWholeFile(const std::string& path, std::string& bytes, uint64_t limit)
{
  bytes.clear();
  std::unique_ptr<File> file = Open(path, OpenMode::kRead);
  if (!file)
    return false;
  const std::optional<uint64_t> size = file->Size();
  // Checked before the string grows, so that a huge file costs no memory, and the max_size test
  // keeps the cast to size_t below from cutting the size.
  if (!size || *size > limit || *size > bytes.max_size())
    return false;
  bytes.resize(static_cast<size_t>(*size));
  size_t got = 0;
  if (!file->ReadAt(0, bytes.data(), bytes.size(), got)) {
    bytes.clear();
    return false;
  }
  bytes.resize(got);  // a file that shrank meanwhile
  return true;
}

namespace {

// ---- the real file system ----

// A descriptor reading the regular file at the path, or minus the system error number. Opened
// without waiting (a pipe without a writer would block an ordinary open), then checked on the
// descriptor itself, so that a path swapped meanwhile cannot slip a pipe in.
int OpenRegularForReading(const std::string& path)
{
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return -errno;
  struct stat st;
  int error = 0;
  if (::fstat(fd, &st) != 0)
    error = errno;
  else if (S_ISDIR(st.st_mode))
    error = EISDIR;
  else if (!S_ISREG(st.st_mode))
    error = kNotRegularFile;
  // Only a descriptor proven to be a regular file gets this far without an error; the others go
  // straight to the close below.
  if (error == 0) {
    // Reads of a regular file never wait; the flag goes so that nothing later sees it.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
      error = errno;
  }
  if (error != 0) {
    ::close(fd);
    // The sign tells the two results apart: descriptors are 0 or more, so a negative value is an
    // error number. The number was kept in a local because close may change errno.
    return -error;
  }
  return fd;
}

// Owns its descriptor from construction on. Reads and writes at an offset use pread and pwrite,
// which leave the descriptor's own position alone, so concurrent ReadAt calls do not disturb each
// other.
class PosixFile : public File {
public:
  PosixFile(int fd, bool append) : m_fd(fd), m_append(append) {}
  ~PosixFile() override
  {
    if (m_fd >= 0)
      ::close(m_fd);
  }

  bool ReadAt(uint64_t offset, void* buffer, size_t length, size_t& got) override
  {
    got = 0;
    auto* p = static_cast<uint8_t*>(buffer);
    while (got < length) {
      // Each round asks for the rest only: of 10 bytes wanted at offset 100, a first read of 4 is
      // followed by one of 6 at offset 104. After a failure `got` still tells how many bytes
      // arrived.
      const ssize_t n = ::pread(m_fd, p + got, length - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
        return false;
      if (n == 0)
        break;  // end of file
      got += static_cast<size_t>(n);
    }
    return true;
  }

  bool WriteAt(uint64_t offset, const void* buffer, size_t length) override
  {
    const auto* p = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    while (done < length) {
      const ssize_t n = ::pwrite(m_fd, p + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR)
        continue;
      // A write of 0 bytes counts as a failure as well; going on after it could loop without end.
      // Bytes written by earlier rounds stay in the file.
      if (n <= 0)
        return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  bool Append(const void* buffer, size_t length) override
  {
    // A descriptor opened for appending writes at the end by itself; any other finds it first.
    if (!m_append) {
      const std::optional<uint64_t> end = Size();
      return end && WriteAt(*end, buffer, length);
    }
    const auto* p = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    while (done < length) {
      const ssize_t n = ::write(m_fd, p + done, length - done);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  std::optional<uint64_t> Size() override
  {
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
      return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
  }

  bool HasWriteBits() override
  {
    struct stat st;
    return ::fstat(m_fd, &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  }

  bool Truncate(uint64_t size) override { return ::ftruncate(m_fd, static_cast<off_t>(size)) == 0; }
  bool Sync() override { return ::fsync(m_fd) == 0; }

  bool Close() override
  {
    if (m_fd < 0)
      return false;
    const int fd = m_fd;
    // Forgotten before the close, so that the destructor or a second Close cannot close the same
    // number again. Linux frees the descriptor even when close reports an error, and another
    // thread may already have been given that number.
    m_fd = -1;
    return ::close(fd) == 0;
  }

private:
  int m_fd;
  bool m_append;
};

class PosixFileSystem : public FileSystem {
public:
  std::unique_ptr<File> Open(const std::string& path, OpenMode mode, bool exclusive,
                             int* error) override
  {
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::kRead: flags |= O_RDONLY; break;
      case OpenMode::kReadWrite: flags |= O_RDWR; break;
      case OpenMode::kCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
      case OpenMode::kCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
      case OpenMode::kAppend: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
      case OpenMode::kOpenAlways: flags |= O_RDWR | O_CREAT; break;
      case OpenMode::kTruncateExisting: flags |= O_RDWR | O_TRUNC; break;
    }
    // Opening with O_TRUNC would empty the file before flock is asked, wiping the data of whoever
    // holds the lock. The flag is dropped here and Truncate does the emptying after the lock.
    if (exclusive && (flags & O_TRUNC) != 0)
      flags &= ~O_TRUNC;  // emptied only once the lock is held
    const auto fail = [error](int code) -> std::unique_ptr<File> {
      if (error != nullptr)
        *error = code;
      return nullptr;
    };
    int fd;
    if (mode == OpenMode::kRead) {
      fd = OpenRegularForReading(path);
      if (fd < 0)
        return fail(-fd);
    } else {
      do {
        fd = ::open(path.c_str(), flags, 0666);
      } while (fd < 0 && errno == EINTR);
      if (fd < 0)
        return fail(errno);
    }
    // From here the File owns the descriptor, so each failing return below closes it, and with it
    // drops the lock. The errno passed to `fail` is read before that close happens.
    auto file = std::make_unique<PosixFile>(fd, mode == OpenMode::kAppend);
    struct stat st;
    if (::fstat(fd, &st) != 0)
      return fail(errno);
    if (S_ISDIR(st.st_mode))
      return fail(EISDIR);
    if (exclusive) {
      // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting. The lock is
      // advisory: an opener that does not ask for it is not held back.
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(errno);
      const bool empties = mode == OpenMode::kCreate || mode == OpenMode::kTruncateExisting;
      if (empties && !file->Truncate(0))
        return fail(errno);
    }
    if (error != nullptr)
      *error = 0;
    return file;
  }

  bool Rename(const std::string& from, const std::string& to) override
  {
    // Must come before the rename, since afterwards the old file and its mode can no longer be
    // found under `to`.
    TakeModeOfReplaced(from, to);
    return std::rename(from.c_str(), to.c_str()) == 0;
  }

  bool RenameNoReplace(const std::string& from, const std::string& to) override
  {
    // Three ways are tried in turn, and the next one only when errno says the call is not
    // supported. An existing `to` gives EEXIST, which is not among those errors, so it ends the
    // attempt instead of reaching a weaker way.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
      return true;
    if (!IsNotSupportedError(errno))
      return false;
    // A hard link also refuses an existing name in one step. For a moment the file has both names,
    // then the old one goes.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return true;
    }
    if (!IsNotSupportedError(errno))
      return false;
    return FileSystem::RenameNoReplace(from, to);
  }

  bool Remove(const std::string& path) override { return ::unlink(path.c_str()) == 0; }

  bool IsFile(const std::string& path) override
  {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  bool SyncFolder(const std::string& folder) override
  {
    // An empty folder stands for the current one, as in a path without a slash. O_DIRECTORY makes
    // the open fail on anything that is not a folder.
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
      return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
  }

  bool MakeFolder(const std::string& folder) override
  {
    if (::mkdir(folder.c_str(), kOwnerOnlyFolder) == 0)
      return true;
    struct stat st;
    // EEXIST only says that the name is taken, so stat decides whether a folder has it. A folder
    // that was there before keeps its own mode.
    return errno == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

private:
  static constexpr mode_t kOwnerOnlyFolder = 0700;
};

}  // namespace

bool FileSystem::RenameNoReplace(const std::string& from, const std::string& to)
{
  if (IsFile(to)) {
    // Set by hand because IsFile answers without an error number, while callers tell a taken name
    // from other failures by EEXIST.
    errno = EEXIST;
    return false;
  }
  return Rename(from, to);
}

// Works through the FileSystem interface, so a test can plan a fault for the open, the sync or the
// close. An early return after a failed sync leaves the closing to the File's destructor.
int SyncFileAt(FileSystem& files, const std::string& path)
{
  int error = 0;
  const std::unique_ptr<File> file = files.Open(path, OpenMode::kRead, false, &error);
  if (!file)
    return error != 0 ? error : EIO;
  // Cleared so that a failure which sets no errno, such as a planned fault without a number, is
  // seen as 0 and turned into EIO rather than reported with an older call's number.
  errno = 0;
  if (!file->Sync() && errno != EINVAL)
    return errno != 0 ? errno : EIO;
  errno = 0;
  if (!file->Close())
    return errno != 0 ? errno : EIO;
  return 0;
}

void TakeModeOfReplaced(const std::string& from, const std::string& to)
{
  // Callers read errno after their own rename, so this helper has to leave it as it found it.
  const int saved = errno;  // a refused chmod is no failure of the caller's
  struct stat replaced;
  if (::stat(to.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode))
    ::chmod(from.c_str(), replaced.st_mode & 07777);
  errno = saved;
}

namespace {

constexpr size_t kDefaultNameMax = 255;  // NAME_MAX of the usual file systems

// The longest file name the folder takes.
size_t NameMaxOf(const std::string& dir)
{
  // pathconf gives -1 both for an error, such as a missing folder, and for no limit; either way
  // the default is used.
  const long max = pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
  return max > 0 ? static_cast<size_t>(max) : kDefaultNameMax;
}

// `name` cut to at most `bytes` bytes, never inside a UTF-8 sequence.
std::string CutAtCharacter(const std::string& name, size_t bytes)
{
  if (name.size() <= bytes)
    return name;
  size_t end = bytes;
  // Bytes of the form 10xxxxxx continue a character, so the cut moves back until it stands before
  // a first byte. With "aé" (61 C3 A9) and 2 bytes allowed, byte 2 is A9, so the end moves to 1
  // and "a" remains. Reading name[end] is within bounds because the name is longer than `bytes`.
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
    --end;
  return name.substr(0, end);
}

}  // namespace

std::string HiddenTempPathBeside(const std::string& path, const std::string& suffix)
{
  const size_t slash = path.rfind('/');
  // The folder part keeps its slash: "/a/b.txt" splits into "/a/" and "b.txt", while a bare
  // "b.txt" has an empty folder part.
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t max = NameMaxOf(dir);
  // Refused early, because a shortened temporary name could be created, yet the later rename to
  // the full name would fail.
  if (name.size() > max) {
    errno = ENAMETOOLONG;
    return {};
  }
  // With a limit of 255 and the suffix ".tmp", 5 bytes are fixed and 250 remain for the name.
  // Names alike in the part that is kept get the same temporary path, so telling them apart is up
  // to the suffix.
  const size_t fixed = 1 + suffix.size();  // the leading "." and the suffix
  const size_t room = max > fixed ? max - fixed : 0;
  return dir + "." + CutAtCharacter(name, room) + suffix;
}

unsigned ModeOfNewFile()
{
  // Linux gives the umask in the process's status ("Umask:\t0022") from 4.7 on.
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    // The %o reads the mask as octal: "0022" gives 022, and 0666 less that is 0644.
    while (!found && std::fgets(line, sizeof line, status) != nullptr)
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found)
      return 0666u & ~mask & 0777u;
  }
  // An older system: the only other reading of the umask sets it.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

bool IsNotSupportedError(int error)
{
  // EPERM belongs here because link reports it on file systems without hard links, and EINVAL
  // because renameat2 gives it where the flag is not known.
  return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP ||
         error == EPERM;
}

FileSystem& PosixFiles()
{
  static PosixFileSystem files;
  return files;
}

std::FILE* OpenReadStream(const std::string& path, int* error)
{
  const int fd = OpenRegularForReading(path);
  std::FILE* stream = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
  // Taken before the close below, which could change errno. A failed fdopen leaves the descriptor
  // open, so it has to be closed here.
  if (error != nullptr)
    *error = fd < 0 ? -fd : (stream == nullptr ? errno : 0);
  if (fd >= 0 && stream == nullptr)
    ::close(fd);
  return stream;
}

// ---- the in-memory double ----

class MemoryFile : public File {
public:
  // Shares the node rather than looking up the path again, so an open file goes on working after
  // its path is renamed or removed, as an open descriptor does.
  MemoryFile(MemoryFiles& owner, std::shared_ptr<MemoryFiles::Node> node, OpenMode mode,
             bool exclusive)
      : m_owner(owner), m_node(std::move(node)), m_mode(mode), m_exclusive(exclusive)
  {
  }
  ~MemoryFile() override { Release(); }

  bool ReadAt(uint64_t offset, void* buffer, size_t length, size_t& got) override
  {
    got = 0;
    // Fails takes m_lock itself and the mutex is not recursive, so it has to be asked before the
    // guard is made, here and in the methods below. A closed file or one opened for appending is
    // refused first, and that call is not counted.
    if (!m_node || m_mode == OpenMode::kAppend || m_owner.Fails(FileOp::kRead))
      return false;
    std::lock_guard<std::mutex> guard(m_owner.m_lock);
    const std::string& bytes = m_node->bytes;
    if (offset < bytes.size()) {
      // For 10 stored bytes, a read of 5 at offset 8 gives 2. At or past the end nothing is copied
      // and the read still succeeds with got 0.
      got = static_cast<size_t>(std::min<uint64_t>(length, bytes.size() - offset));
      std::memcpy(buffer, bytes.data() + offset, got);
    }
    return true;
  }

  bool WriteAt(uint64_t offset, const void* buffer, size_t length) override
  {
    if (!Writable() || m_owner.Fails(FileOp::kWrite))
      return false;
    std::lock_guard<std::mutex> guard(m_owner.m_lock);
    std::string& bytes = m_node->bytes;
    // A write past the end fills the gap with zero bytes: 2 bytes at offset 5 of a 3-byte file
    // make it 7 long, with bytes 3 and 4 zero.
    if (bytes.size() < offset + length)
      bytes.resize(static_cast<size_t>(offset + length));
    std::memcpy(bytes.data() + offset, buffer, length);
    return true;
  }

  bool Append(const void* buffer, size_t length) override
  {
    if (!Writable() || m_owner.Fails(FileOp::kWrite))
      return false;
    std::lock_guard<std::mutex> guard(m_owner.m_lock);
    m_node->bytes.append(static_cast<const char*>(buffer), length);
    return true;
  }

  std::optional<uint64_t> Size() override
  {
    if (!m_node || m_owner.Fails(FileOp::kSize))
      return std::nullopt;
    std::lock_guard<std::mutex> guard(m_owner.m_lock);
    return m_node->bytes.size();
  }

  bool Truncate(uint64_t size) override
  {
    if (!Writable() || m_owner.Fails(FileOp::kTruncate))
      return false;
    std::lock_guard<std::mutex> guard(m_owner.m_lock);
    m_node->bytes.resize(static_cast<size_t>(size));
    return true;
  }

  bool Sync() override { return m_node && !m_owner.Fails(FileOp::kSync); }

  bool Close() override
  {
    if (!m_node)
      return false;
    // Released before the fault is asked, so a close that is made to fail has still closed the
    // file and freed its lock.
    Release();
    return !m_owner.Fails(FileOp::kClose);
  }

private:
  bool Writable() const { return m_node && m_mode != OpenMode::kRead; }

  // Shared by Close and the destructor; the null node makes a second call do nothing. Only the
  // opener that took the lock clears it, so closing an ordinary handle leaves another's lock in
  // place. It locks the mutex, so the caller must not hold it.
  void Release()
  {
    if (!m_node)
      return;
    if (m_exclusive) {
      std::lock_guard<std::mutex> guard(m_owner.m_lock);
      m_node->locked = false;
    }
    m_node.reset();
  }

  MemoryFiles& m_owner;
  std::shared_ptr<MemoryFiles::Node> m_node;  // null once closed
  OpenMode m_mode;
  bool m_exclusive;
};

MemoryFiles::MemoryFiles() = default;
MemoryFiles::~MemoryFiles() = default;

bool MemoryFiles::Fails(FileOp op)
{
  std::lock_guard<std::mutex> guard(m_lock);
  ++m_calls[op];
  auto it = m_faults.find(op);
  if (it == m_faults.end())
    return false;
  Fault& fault = it->second;
  // Until the fault has fired, each call counts down; after that only `sticky` decides. With nth 2
  // the countdown goes 2, 1, 0: the first call passes, the second fails, and later ones fail only
  // when sticky. The fired test comes first so that the countdown never drops below 0.
  const bool fails = fault.fired ? fault.sticky : fault.countdown > 0 && --fault.countdown == 0;
  if (!fails)
    return false;
  fault.fired = true;
  if (fault.error != 0)
    errno = fault.error;
  return true;
}

void MemoryFiles::FailAt(FileOp op, int nth, bool sticky, int error)
{
  std::lock_guard<std::mutex> guard(m_lock);
  // Replaces an earlier plan for the same op, and counting starts from this call, whatever Calls
  // says. An nth below 1 is taken as 1.
  m_faults[op] = Fault{nth < 1 ? 1 : nth, sticky, false, error};
}

void MemoryFiles::ClearFaults()
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_faults.clear();
}

int MemoryFiles::Calls(FileOp op) const
{
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_calls.find(op);
  return it == m_calls.end() ? 0 : it->second;
}

std::unique_ptr<File> MemoryFiles::Open(const std::string& path, OpenMode mode, bool exclusive,
                                        int* error)
{
  const auto fail = [error](int code) -> std::unique_ptr<File> {
    if (error != nullptr)
      *error = code;
    return nullptr;
  };
  // `error` receives EIO for any planned fault; a number given to FailAt shows in errno only.
  if (Fails(FileOp::kOpen))
    return fail(EIO);
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_files.find(path);
  if (it != m_files.end() && mode == OpenMode::kCreateNew)
    return fail(EEXIST);
  if (it == m_files.end()) {
    const bool creates = mode == OpenMode::kCreate || mode == OpenMode::kCreateNew ||
                         mode == OpenMode::kAppend || mode == OpenMode::kOpenAlways;
    if (!creates)
      return fail(ENOENT);
    it = m_files.emplace(path, std::make_shared<Node>()).first;
  }
  Node& node = *it->second;
  if (exclusive) {
    // The flag sits in the node, so it follows the file through a rename. Only exclusive openers
    // look at it.
    if (node.locked)
      return fail(EWOULDBLOCK);
    node.locked = true;
  }
  // Comes after the lock test, so an opener that is refused leaves the holder's bytes untouched.
  if (mode == OpenMode::kCreate || mode == OpenMode::kTruncateExisting)
    node.bytes.clear();
  if (error != nullptr)
    *error = 0;
  return std::make_unique<MemoryFile>(*this, it->second, mode, exclusive);
}

bool MemoryFiles::Rename(const std::string& from, const std::string& to)
{
  if (Fails(FileOp::kRename))
    return false;
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_files.find(from);
  if (it == m_files.end())
    return false;
  // The node itself moves to the new name, so open files and a held lock stay with it. A node
  // replaced under `to` lives on while a File still holds it. A missing `from` fails without
  // setting errno.
  std::shared_ptr<Node> node = it->second;
  m_files.erase(it);
  m_files[to] = std::move(node);
  return true;
}

bool MemoryFiles::Remove(const std::string& path)
{
  if (Fails(FileOp::kRemove))
    return false;
  std::lock_guard<std::mutex> guard(m_lock);
  return m_files.erase(path) == 1;
}

bool MemoryFiles::SyncFolder(const std::string&)
{
  return !Fails(FileOp::kSyncFolder);
}

bool MemoryFiles::MakeFolder(const std::string&)
{
  return !Fails(FileOp::kMakeFolder);
}

bool MemoryFiles::IsFile(const std::string& path)
{
  // Neither counted nor open to planned faults, as no FileOp stands for it.
  std::lock_guard<std::mutex> guard(m_lock);
  return m_files.count(path) == 1;
}

void MemoryFiles::SetContents(const std::string& path, std::string bytes)
{
  std::lock_guard<std::mutex> guard(m_lock);
  // An existing node is filled anew rather than replaced, so files already open on the path see
  // the new bytes. Faults, counts, modes and locks play no part here.
  auto& node = m_files[path];
  if (!node)
    node = std::make_shared<Node>();
  node->bytes = std::move(bytes);
}

std::optional<std::string> MemoryFiles::Contents(const std::string& path) const
{
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_files.find(path);
  if (it == m_files.end())
    return std::nullopt;
  return it->second->bytes;
}

std::vector<std::string> MemoryFiles::Paths() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<std::string> out;
  for (const auto& [path, node] : m_files)
    out.push_back(path);
  return out;
}

}  // namespace platform
