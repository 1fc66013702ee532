// Buffered file access: one file opened with a chosen disposition and read-only flag, a 1 MB
// write buffer that collects appends and writes them at the end of the file in one piece, and
// writing at a position, over the existing bytes or as an insertion that moves the rest of the
// file back through a temporary sibling file "<path>.temp".
//
// Sizes and offsets are 64-bit. Every write reports its failure: Append, Flush, InsertAt and
// Close return false when bytes could not be written. A failed flush keeps its bytes in the
// buffer and cuts the file back to its size before the flush, so a later Flush writes them once.
//
// All file access goes through a platform::FileSystem: the real one by default, an in-memory
// double in tests that makes any call fail. Paths are wide texts; the file system sees them as
// UTF-8. The file is opened without locks, so that other processes can read and write it at the
// same time.
//
// An object belongs to one thread; it has no lock. The one exception is ReadAt, which moves no
// position: several threads may call it at once while no other member runs (RecordFile shares
// one object between its readers that way).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/file_io.h"

namespace NS_ZEQ {

class CFileRW {
public:
  // Creation dispositions (the values of the system's original platform).
  static constexpr int kCreateNew = 1;         // fails when the file exists
  static constexpr int kCreateAlways = 2;      // creates or empties
  static constexpr int kOpenExisting = 3;      // fails when the file is missing
  static constexpr int kOpenAlways = 4;        // opens or creates
  static constexpr int kTruncateExisting = 5;  // empties an existing file

  // How InsertAt writes.
  static constexpr int kInsert = 4;
  static constexpr int kOverwrite = 8;

  // Write modes; append is the only one this system uses and the default.
  static constexpr int kModeAppend = 1;

  static constexpr size_t kBufferSize = 1048576;  // the write buffer and the copy chunk
  static constexpr size_t kBaseNameSize = 64;     // base name with its terminator

  CFileRW();  // on the real file system
  // On the given file system, which must outlive the object.
  explicit CFileRW(platform::FileSystem& files);
  virtual ~CFileRW();  // closes as Close does

  CFileRW(const CFileRW&) = delete;
  CFileRW& operator=(const CFileRW&) = delete;

  // Closes a file that is open (flushing its buffer first), then opens the path read-only or for
  // reading and writing with the given disposition. False when the open fails (or the
  // disposition is unknown). On success stores "<path>.temp" as the temporary path and the base
  // name of the path.
  bool Open(const std::wstring& path, int disposition, bool readOnly);

  // Flushes the write buffer and closes the file when one is open; closes and deletes the
  // temporary file when one was made. False when buffered bytes could not be written (they are
  // dropped) or the close failed.
  bool Close();

  bool IsOpen() const { return m_file != nullptr; }
  // Why the last Open failed: the system's error number (EISDIR for a folder, EINVAL for an
  // unknown disposition or an empty path); 0 after a successful Open.
  int OpenError() const { return m_openError; }
  bool IsReadOnly() const { return m_readOnly; }

  // The file's size on disk (buffered bytes not counted); all bits set when it cannot be taken.
  uint64_t GetSize() const;

  // Reads up to count bytes at the read position and advances it. The number of bytes read
  // (less than count only at the end of the file), or -1 when the read fails. The read
  // position starts at 0 with each Open; only Read and Seek move it (writes do not).
  int64_t Read(void* buffer, size_t count);
  // Reads up to count bytes at an offset without moving the read position; as Read otherwise.
  int64_t ReadAt(uint64_t offset, void* buffer, size_t count) const;
  // Moves the read position. False when no file is open or the offset is beyond 2^63 - 1.
  bool Seek(uint64_t offset);

  // Writes at a position: how is kInsert or kOverwrite, any other value returns false. A
  // position at or beyond the file's size is taken as the file's size. The write buffer is
  // flushed first. True only when every byte was written (for an insertion: the tail of the
  // file was moved back completely as well).
  bool InsertAt(uint64_t position, const void* data, size_t length, int how);

  // Buffers bytes for writing at the end of the file. When they do not fit behind the buffered
  // bytes the buffer is flushed first; a block larger than the buffer is written directly after
  // that. False when no writable file is open or a needed write failed: then data was not
  // buffered (a block larger than the buffer may be written in part).
  bool Append(const void* data, size_t length);

  // Writes the buffered bytes at the end of the file and empties the buffer. True when nothing
  // was buffered or every byte was written; on failure the unwritten bytes stay buffered.
  bool Flush();

  // The write mode. Setting append when it is not append flushes the buffer first; the result
  // is that of the flush (true when none was needed).
  bool SetWriteMode(int mode);
  int GetWriteMode() const { return m_writeMode; }

  // Bytes waiting in the write buffer.
  size_t GetBufferedCount() const { return m_buffered; }

  // The base name taken from the opened path: up to 63 single-byte characters.
  const char* GetBaseName() const { return m_baseName; }
  // The opened path followed by ".temp"; empty before the first successful Open.
  const std::wstring& GetTempPath() const { return m_tempPath; }

private:
  bool InsertInner(uint64_t position, const uint8_t* data, size_t length, uint64_t size);
  // The tail of the file from `position` into the temporary file; false when not all of it.
  bool CopyTailToTemp(uint64_t position, uint64_t tail, uint8_t* chunk);
  // `length` bytes of the temporary file from its start to `at` in the file.
  bool CopyTempBack(uint64_t at, uint64_t length, uint8_t* chunk);
  void CloseTemp();

  platform::FileSystem* m_files;
  std::unique_ptr<platform::File> m_file;
  std::unique_ptr<platform::File> m_temp;
  uint64_t m_readPosition = 0;
  int m_openError = 0;
  bool m_readOnly = false;
  std::wstring m_tempPath;
  char m_baseName[kBaseNameSize] = {};
  int m_writeMode = kModeAppend;
  // The write buffer and copy chunk, kBufferSize bytes, allocated by the first write that needs
  // it (a reader never does), not zeroed.
  uint8_t* WriteBuffer();
  std::unique_ptr<uint8_t[]> m_buffer;
  size_t m_buffered = 0;
};

// The base name of a path as CFileRW::Open keeps it (exposed for tests): the search for the
// last separator ('\\' or '/') starts four characters before the end; the name starts after the
// separator found, or at the second character when none is found, and runs to the first '.'
// after its start or the end, at most 63 characters, each stored as its low 8 bits.
std::string FileBaseName(const std::wstring& path);

}  // namespace NS_ZEQ
