// What the benchmark programs share: the quick switch that CI sets, a clock, the read counter
// of this process, and a plain pread pass to compare reading work with.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/process_reads.h"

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

// The peak resident size of this process so far in KiB (VmHWM; 0 when /proc is not there).
inline uint64_t PeakResidentKiB()
{
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    uint64_t kib = 0;
    if (key == "VmHWM:" && status >> kib)
      return kib;
  }
  return 0;
}

// The size of the file at `path` in bytes (0 when it cannot be read).
inline uint64_t FileBytes(const std::string& path)
{
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  return f ? static_cast<uint64_t>(f.tellg()) : 0;
}

// Bytes this process has read through read system calls so far (0 when /proc is not there).
using testsupport::ReadBytesSoFar;

// Seconds of one plain pass of pread calls of 1 MiB over the whole file, touching one byte of
// each read so that the reads are not left out; a negative value when the file cannot be read.
inline double PreadPassSeconds(const std::string& path)
{
  constexpr size_t kChunk = 1 << 20;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return -1;
  std::vector<unsigned char> buffer(kChunk);
  const double start = Now();
  off_t at = 0;
  unsigned sum = 0;
  for (ssize_t got; (got = ::pread(fd, buffer.data(), kChunk, at)) > 0; at += got)
    sum += buffer[0];
  const double seconds = Now() - start;
  ::close(fd);
  return seconds + (sum == 0xFFFFFFFFu ? 1e-12 : 0);
}

}  // namespace benchsupport
