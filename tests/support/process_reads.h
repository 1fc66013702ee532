// What this process has read: the bytes of its read system calls so far, from /proc/self/io,
// for the tests and benchmarks that check a file is read once.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace testsupport {

// Bytes this process has read through read system calls so far (0 where /proc is not there).
inline uint64_t ReadBytesSoFar()
{
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:")
      return value;
  return 0;
}

}  // namespace testsupport
