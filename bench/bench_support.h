// What the benchmark programs share: the quick switch that CI sets, a clock, and the read counter
// of this process.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace benchsupport {

// True when KETRIN_BENCH_QUICK=1: CI runs every benchmark once on small input.
inline bool Quick()
{
  const char* quick = std::getenv("KETRIN_BENCH_QUICK");
  return quick != nullptr && quick[0] == '1';
}

// Seconds on the steady clock.
inline double Now()
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Bytes this process has read through read system calls so far (0 when /proc is not there).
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

}  // namespace benchsupport
