// What fuzz targets share: a check that stops the run when a property fails, and, for the
// targets whose reader takes a path, the input written to a file of the process's own (removed
// at its end, in memory where the system has a folder for that), so that the reader opens it as
// it opens the file a user picked.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzsupport {

// A property that failed is a finding: the run stops there.
inline void Check(bool ok)
{
  if (!ok)
    std::abort();
}

// The folder for the files a target writes per input, ending in '/': "/dev/shm/" where there is
// one (memory: writing and truncating a file there costs no disk's journal), else "/tmp/".
inline const std::string& ScratchDir()
{
  static const std::string dir = [] {
    struct stat st {};
    const bool shm = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) &&
                     access("/dev/shm", W_OK | X_OK) == 0;
    return std::string(shm ? "/dev/shm/" : "/tmp/");
  }();
  return dir;
}

class InputFile {
public:
  // `tag` and `extension` name the file ("<ScratchDir>ketrin_<tag>_<pid><extension>").
  InputFile(const char* tag, const char* extension)
      : m_path(ScratchDir() + "ketrin_" + std::string(tag) + "_" + std::to_string(getpid()) +
               extension)
  {
  }
  ~InputFile() { std::remove(m_path.c_str()); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Replaces the file's bytes; false when they could not all be written.
  bool Write(const uint8_t* data, size_t size) const
  {
    std::FILE* f = std::fopen(m_path.c_str(), "wb");
    if (f == nullptr)
      return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
  }

  const std::string& Path() const { return m_path; }

private:
  std::string m_path;
};

}  // namespace fuzzsupport
