/*
 * Maps named shared-memory blocks through shm_open and mmap. OpenExisting and CreateOrOpen both
 * empty the caller's block, check the name with SharedBlockPosixName, get a descriptor and pass it
 * to Map, which measures the block and records the mapping. The descriptor is closed before either
 * returns, so a SharedBlock holds just the mapping. A name outlives its mappings until shm_unlink,
 * called by RemoveSharedBlock or by CreateOrOpen when it cannot finish a block it made.
 */
#include "platform/base/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

namespace {

constexpr size_t kMaxNameBytes = 250;
constexpr mode_t kOwnerOnly = 0600;

}  // namespace

std::string SharedBlockPosixName(const std::string& name)
{
  if (name.empty() || name.size() > kMaxNameBytes)
    return {};
  // A NUL would end the name early in c_str(): 'a', NUL, 'b' would open the block /a.
  for (char c : name)
    if (c == '/' || c == '\0')
      return {};
  return "/" + name;
}

SharedBlock::~SharedBlock()
{
  Close();
}

SharedBlock::SharedBlock(SharedBlock&& other) noexcept
{
  *this = std::move(other);
}

SharedBlock& SharedBlock::operator=(SharedBlock&& other) noexcept
{
  // Moving a block onto itself must skip Close, which would unmap the memory it is to keep.
  // Emptying `other` leaves one owner, so munmap runs once per mapping.
  if (this != &other) {
    Close();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    created_ = std::exchange(other.created_, false);
    error_ = std::exchange(other.error_, 0);
  }
  return *this;
}

void SharedBlock::Close()
{
  if (data_ != nullptr)
    munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

// Maps `fd` whole; closes fd in every case.
SharedBlockResult SharedBlock::Map(int fd, SharedAccess access, uint64_t minSize)
{
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    // errno is saved before close, which may overwrite it.
    error_ = errno;
    close(fd);
    return SharedBlockResult::kFailed;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  // A minSize of 0 still refuses an empty block, since mmap rejects length 0.
  if (size < minSize || size == 0) {
    close(fd);
    return SharedBlockResult::kTooSmall;
  }
  const int protection = access == SharedAccess::kRead ? PROT_READ : PROT_READ | PROT_WRITE;
  void* map = mmap(nullptr, size, protection, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED)
    error_ = errno;
  // The mapping stays valid without its descriptor.
  close(fd);
  if (map == MAP_FAILED)
    return SharedBlockResult::kFailed;
  data_ = static_cast<uint8_t*>(map);
  size_ = size;
  return SharedBlockResult::kOk;
}

SharedBlockResult SharedBlock::OpenExisting(const std::string& name, SharedAccess access,
                                            uint64_t minSize, SharedBlock& out)
{
  out = SharedBlock();
  const std::string posix = SharedBlockPosixName(name);
  if (posix.empty())
    return SharedBlockResult::kBadName;
  const int flags = access == SharedAccess::kRead ? O_RDONLY : O_RDWR;
  const int fd = shm_open(posix.c_str(), flags | O_CLOEXEC, 0);
  if (fd < 0) {
    out.error_ = errno;
    return errno == ENOENT ? SharedBlockResult::kNotFound : SharedBlockResult::kFailed;
  }
  return out.Map(fd, access, minSize);
}

SharedBlockResult SharedBlock::CreateOrOpen(const std::string& name, uint64_t size,
                                            SharedBlock& out)
{
  out = SharedBlock();
  const std::string posix = SharedBlockPosixName(name);
  if (posix.empty())
    return SharedBlockResult::kBadName;
  if (size == 0)
    return SharedBlockResult::kTooSmall;
  // O_EXCL tells a block made here from one found: only the maker sets the size and unlinks the
  // name on failure.
  int fd = shm_open(posix.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnly);
  if (fd >= 0) {
    // fchmod: the umask may have taken bits away, never added any; the mode is exact this way.
    if (fchmod(fd, kOwnerOnly) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
      out.error_ = errno;
      close(fd);
      shm_unlink(posix.c_str());
      return SharedBlockResult::kFailed;
    }
    const SharedBlockResult result = out.Map(fd, SharedAccess::kReadWrite, size);
    if (result != SharedBlockResult::kOk) {
      shm_unlink(posix.c_str());
      return result;
    }
    out.created_ = true;
    return result;
  }
  if (errno != EEXIST) {
    out.error_ = errno;
    return SharedBlockResult::kFailed;
  }
  // No O_CREAT here: if the name was removed since the first shm_open, this ends in kFailed with
  // ENOENT.
  fd = shm_open(posix.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) {
    out.error_ = errno;
    return SharedBlockResult::kFailed;
  }
  // A block made before us by someone else (another user, or with rights for others) would let
  // them read what we hand over and change it under our sibling: it is left alone.
  struct stat st {};
  // Checked on the descriptor that Map then uses, so the block checked is the block mapped. Mode
  // 0644 & 077 leaves 044 and is refused; 0600 leaves 0.
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    close(fd);
    return SharedBlockResult::kNotOurs;
  }
  return out.Map(fd, SharedAccess::kReadWrite, size);
}

bool RemoveSharedBlock(const std::string& name)
{
  const std::string posix = SharedBlockPosixName(name);
  return !posix.empty() && shm_unlink(posix.c_str()) == 0;
}

}  // namespace platform
