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

#include "bench/run_figures.h"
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

// A size in KiB of this process's status (`field` with its colon, as "VmRSS:"); 0 when /proc is
// not there.
inline uint64_t StatusKiB(const std::string& field)
{
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    uint64_t kib = 0;
    if (key == field && status >> kib)
      return kib;
  }
  return 0;
}

// The peak resident size of this process so far in KiB (VmHWM; 0 when /proc is not there).
inline uint64_t PeakResidentKiB()
{
  return StatusKiB("VmHWM:");
}

// The resident size of this process now in KiB (VmRSS; 0 when /proc is not there).
inline uint64_t ResidentKiB()
{
  return StatusKiB("VmRSS:");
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

// Copies the file at `from` to `to` with plain reads and writes of 64 KiB, as a program that
// copies a file writes it; false when either cannot be opened or a read or write fails (the copy
// is then removed). A bench that sets a plain pass beside an open of its own file reads the copy
// on both sides: how the page cache holds a file's pages, and so how fast they are read again,
// depends on the writes that made them (the generators write in large pieces), and the two sides
// must read the same pages in the same state.
inline bool CopyFileInPieces(const std::string& from, const std::string& to)
{
  constexpr size_t kPiece = 64 * 1024;
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0)
    return false;
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool ok = out >= 0;
  std::vector<unsigned char> buffer(kPiece);
  for (ssize_t got; ok && (got = ::read(in, buffer.data(), kPiece)) != 0;) {
    ok = got > 0;
    for (ssize_t put = 0; ok && put < got;) {
      const ssize_t n = ::write(out, buffer.data() + put, static_cast<size_t>(got - put));
      ok = n > 0;
      put += n > 0 ? n : 0;
    }
  }
  ::close(in);
  if (out >= 0 && ::close(out) != 0)
    ok = false;
  if (!ok && out >= 0)
    ::unlink(to.c_str());
  return ok;
}

}  // namespace benchsupport
