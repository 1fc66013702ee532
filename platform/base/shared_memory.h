// Named POSIX shared-memory blocks, the way the programs of the test system hand data to each
// other ("Brennow_Map_FromDA", "Sorvane_127.0.0.1", "AssistInfoMap_<name>").
//
// A SharedBlock is one mapping of a block: move-only, unmapped and closed on destruction (the
// block itself lives on until `RemoveSharedBlock` or the next boot). Blocks this system creates
// get mode 0600. An existing block is measured before it is mapped: one smaller than the caller
// needs is refused, never grown or read past its end. One SharedBlock is used by one thread at a
// time; what the peer writes into the same block is not synchronised by this class.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum class SharedBlockResult {
  kOk,
  kBadName,   // empty, too long, or holding a '/' after the leading one
  kNotFound,  // opening without creating, and no block of that name exists
  kTooSmall,  // the existing block is smaller than the size asked for
  kNotOurs,   // creating: the existing block belongs to another user or others may open it
  kFailed,    // the system refused to open, size or map the block (errno kept in SystemError)
};

enum class SharedAccess { kRead, kReadWrite };

class SharedBlock {
public:
  SharedBlock() = default;
  ~SharedBlock();
  SharedBlock(SharedBlock&& other) noexcept;
  SharedBlock& operator=(SharedBlock&& other) noexcept;
  SharedBlock(const SharedBlock&) = delete;
  SharedBlock& operator=(const SharedBlock&) = delete;

  // Maps an existing block without creating it; refuses one smaller than minSize. The mapping
  // covers the whole block (Size() may exceed minSize).
  static SharedBlockResult OpenExisting(const std::string& name, SharedAccess access,
                                        uint64_t minSize, SharedBlock& out);
  // Maps the block read-write, creating it with `size` zero bytes and mode 0600 when it does
  // not exist (Created() then says so). An existing block smaller than `size` is refused and
  // left as it is; so is one of another user or one that others may open (its mode gives the
  // group or others any right), since what we write there is not ours alone.
  static SharedBlockResult CreateOrOpen(const std::string& name, uint64_t size, SharedBlock& out);

  bool IsMapped() const { return data_ != nullptr; }
  uint8_t* Data() { return data_; }
  const uint8_t* Data() const { return data_; }
  uint64_t Size() const { return size_; }
  bool Created() const { return created_; }
  // errno of the last kFailed result of the call that filled this block (0 otherwise).
  int SystemError() const { return error_; }

  // Unmaps; the block stays.
  void Close();

private:
  SharedBlockResult Map(int fd, SharedAccess access, uint64_t minSize);

  uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
  bool created_ = false;
  int error_ = 0;
};

// The POSIX name of a block ("/" + name); empty when the name cannot be one (empty, longer than
// 250 bytes, or holding '/' or a NUL).
std::string SharedBlockPosixName(const std::string& name);

// Removes the block's name; false when there is no such block or it cannot be removed.
bool RemoveSharedBlock(const std::string& name);

}  // namespace platform
