// Opening a test-data file and building its whole step index, beside one plain pread pass over
// the same records that finds the steps; the memory of an index of many steps; a random record
// read through a per-reader cursor.
// Input: generated version-9022 files with open-circuit and step-end sections, records of 56
// bytes, written to /tmp and removed at the end:
//   A: 10 million records in 10,000 steps;  B: 10 million records in 1 million steps;
//   C: 3 million records in 1 million steps;
//   D: B's records and steps without step sections, so that the scanning build reads them
//   (KETRIN_BENCH_QUICK=1: 200,000 records in 200 and in 20,000 steps, 60,000 in 20,000, and
//   200,000 in 20,000 without sections).
// The cores the bench may run on are printed first.
// Each run is one fresh process (forked before anything was opened, so that it pays what a
// program's first open pays: the services built on first use, fresh memory), which makes one raw
// pass and then one open + index of the file; a file is run three times (KETRIN_BENCH_RUNS), each
// run printed, then the spread of the ratios; KETRIN_BENCH_GAP_S=N waits N seconds before each
// run (GapSeconds). Page cache warm. Figures, one line each:
//   - open + index time, the raw pass time, their ratio (goal: within 3x), and the bytes the
//     open + index read through system calls against the file's size (goal: each byte once);
//     beside each time, the processor time of all the process's threads over it. The times are
//     wall-clock: the raw pass runs on one thread, while the index reads the records of the steps
//     it found in the step sections on up to eight threads at once, so the processor times show
//     what the ratio of wall-clock times does not: how much work each does. The comparison is
//     otherwise in the index's disfavour: the raw pass reads the record region alone and keeps
//     nothing but a count, while the index also reads both step sections and builds every list it
//     holds in fresh memory, whose first touch is dear on a virtual machine;
//   - index bytes per step (goal: under 200 bytes a step plus the real variable parts), and how
//     many of them the step records, the open-circuit and step-end records, the cycles and the
//     boundary positions take; beside them the growth of the process's resident memory over the
//     open + index and its peak, a step;
//   - random record reads in A: system calls per read (goal: 1) and microseconds per read
//     (goal: under 20 us).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/bench_support.h"
#include "bench/index_digest.h"
#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/record_file.h"
#include "tests/support/procedural_test_file.h"

namespace {

using benchsupport::IndexDigest;
using benchsupport::Now;
using benchsupport::Quick;
using testsupport::ProceduralShape;

volatile double g_sink = 0;  // keeps the passes' values alive

// Processor time (user and system) of all the process's threads so far, in seconds.
double CpuSeconds()
{
  return benchsupport::ProcessorSeconds(RUSAGE_SELF);
}

// One plain pread pass over the record region that finds the steps (a new step where the step
// number or type changes) and their largest voltage.
uint64_t RawPass(const std::string& path, uint64_t records, uint32_t length)
{
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0)
    return 0;
  const size_t batch = 65536;
  std::vector<uint8_t> buf(batch * length);
  uint64_t done = 0;
  uint64_t steps = 0;
  int lastNo = -1;
  int lastType = -1;
  float maxV = 0;
  while (done < records) {
    const uint64_t want = std::min<uint64_t>(batch, records - done) * length;
    const ssize_t got = pread(fd, buf.data(), want, static_cast<off_t>(1024 + done * length));
    if (got <= 0)
      break;
    const uint64_t n = static_cast<uint64_t>(got) / length;
    for (uint64_t i = 0; i < n; ++i) {
      const uint8_t* r = buf.data() + i * length;
      if (r[2] != lastNo || r[3] != lastType) {
        ++steps;
        lastNo = r[2];
        lastType = r[3];
        maxV = 0;
      }
      float v;
      std::memcpy(&v, r + 24, 4);
      maxV = std::max(maxV, v);
    }
    done += n;
  }
  close(fd);
  g_sink = g_sink + maxV;
  return steps;
}

// Resident memory of the process and its peak so far, in bytes (0 when /proc is not there).
struct Resident {
  uint64_t now = 0;
  uint64_t peak = 0;
};

Resident ResidentBytes()
{
  std::ifstream status("/proc/self/status");
  std::string key;
  Resident r;
  while (status >> key) {
    uint64_t kib = 0;
    if (key == "VmRSS:" && status >> kib)
      r.now = kib * 1024;
    else if (key == "VmHWM:" && status >> kib)
      r.peak = kib * 1024;
  }
  return r;
}

// What one run measures; handed from the run's process to the parent whole, through a pipe.
struct RunFigures {
  bool ok = false;
  double raw = 0;  // seconds of the raw pass
  double rawCpu = 0;
  uint64_t rawSteps = 0;
  double seconds = 0;  // of the open + index
  double cpuSeconds = 0;
  uint64_t bytesRead = 0;
  uint64_t steps = 0;
  uint64_t indexBytes = 0;
  uint64_t arenaBytes = 0;
  uint64_t indexBytesWithSums = 0;  // once the accumulated sums were asked for
  // Bytes a step of the largest parts: the step records, the open-circuit and step-end records,
  // the cycles, the boundary positions.
  double stepRecords = 0;
  double sectionRecords = 0;
  double cycles = 0;
  double boundaries = 0;
  // Growth of the resident memory over the open + index, and of its peak.
  uint64_t residentGrowth = 0;
  uint64_t peakGrowth = 0;
  uint64_t digest = 0;  // IndexDigest
};
static_assert(std::is_trivially_copyable_v<RunFigures>);

// Bytes a step of the index's largest lists.
void Breakdown(const StepIndex& index, RunFigures& f)
{
  const StepIndexData& d = index.Data();
  const double n = static_cast<double>(std::max<size_t>(1, d.steps.size()));
  f.stepRecords = static_cast<double>(d.steps.capacity() * sizeof(StepStatRecord)) / n;
  f.sectionRecords =
      static_cast<double>(index.OpenCircuit().Capacity() + index.StepEnds().Capacity()) / n;
  f.cycles = static_cast<double>(index.Cycles().capacity() * sizeof(CycleStatRecord)) / n;
  f.boundaries = static_cast<double>(d.boundaryPositions.Capacity()) / n;
}

// Profiling by hand of the runs alone (not the writing of the files, nor the digests): with
// KETRIN_BENCH_PERF_CTL and KETRIN_BENCH_PERF_ACK naming the control and acknowledgement fifos of
// `perf record --control=fifo:CTL,ACK -D -1`, perf's events are switched on from before a run's
// process is forked (so that perf knows the process and its threads) until its open + index
// ended; a run's raw pass (RawPass) is in the profile too.
void PerfControl(const char* command)
{
  const char* ctl = std::getenv("KETRIN_BENCH_PERF_CTL");
  const char* ack = std::getenv("KETRIN_BENCH_PERF_ACK");
  if (!ctl || !ack)
    return;
  const int out = open(ctl, O_WRONLY);
  if (out < 0)
    return;
  const ssize_t wrote = write(out, command, std::strlen(command));
  close(out);
  if (wrote <= 0)
    return;  // perf got no command and sends no answer
  const int in = open(ack, O_RDONLY);
  if (in < 0)
    return;
  char reply[16];  // "ack\n"
  const ssize_t got = read(in, reply, sizeof reply);
  close(in);
  (void)got;
}

// One run: the raw pass, then the open + index.
RunFigures MeasureOnce(const std::string& path, ProceduralShape shape, uint32_t length)
{
  RunFigures f;
  double c0 = CpuSeconds();
  double t0 = Now();
  f.rawSteps = RawPass(path, shape.records, length);
  f.raw = Now() - t0;
  f.rawCpu = CpuSeconds() - c0;

  const Resident r0 = ResidentBytes();
  const uint64_t before = benchsupport::ReadBytesSoFar();
  c0 = CpuSeconds();
  t0 = Now();
  CDataCache cache;
  if (!cache.Open(platform::Utf8ToWide(path)))
    return f;
  CDataStatistics stats(&cache);
  if (!stats.Create(StatisticsSettings{}))
    return f;
  f.seconds = Now() - t0;
  f.cpuSeconds = CpuSeconds() - c0;
  PerfControl("disable\n");
  f.bytesRead = benchsupport::ReadBytesSoFar() - before;
  const Resident r1 = ResidentBytes();
  f.residentGrowth = r1.now > r0.now ? r1.now - r0.now : 0;
  f.peakGrowth = r1.peak > r0.now ? r1.peak - r0.now : 0;
  f.steps = stats.Steps().size();
  f.indexBytes = stats.Index()->MemoryBytes();
  f.arenaBytes = stats.Index()->Data().arena.Size();
  Breakdown(*stats.Index(), f);
  f.digest = IndexDigest(*stats.Index());
  stats.Index()->PrecedingSums(0);
  f.indexBytesWithSums = stats.Index()->MemoryBytes();
  f.ok = true;
  return f;
}

// One run in a fresh process (forked, so that nothing this process opened is shared).
RunFigures MeasureInChild(const std::string& path, ProceduralShape shape, uint32_t length)
{
  RunFigures f;
  int fds[2];
  if (pipe(fds) != 0)
    return f;
  std::fflush(nullptr);
  PerfControl("enable\n");
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const RunFigures mine = MeasureOnce(path, shape, length);
    const ssize_t wrote = write(fds[1], &mine, sizeof mine);
    _exit(wrote == static_cast<ssize_t>(sizeof mine) ? 0 : 1);
  }
  close(fds[1]);
  if (pid > 0) {
    size_t got = 0;
    auto* into = reinterpret_cast<char*>(&f);
    while (got < sizeof f) {
      const ssize_t n = read(fds[0], into + got, sizeof f - got);
      if (n <= 0)
        break;
      got += static_cast<size_t>(n);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != sizeof f) {
      f = RunFigures{};
      PerfControl("disable\n");  // the run ended before it switched them off
    }
  }
  close(fds[0]);
  return f;
}

// Runs of each file: 3, or KETRIN_BENCH_RUNS (1 for profiling by hand).
int Runs()
{
  const char* runs = std::getenv("KETRIN_BENCH_RUNS");
  const int n = runs ? std::atoi(runs) : 0;
  return n > 0 ? n : 3;
}

// Seconds to wait before each run (KETRIN_BENCH_GAP_S, default 0): on a virtual machine that hands
// the memory a process freed back to the host after a while, a run right after another takes
// the memory the one before freed, which costs little; a few seconds apart, each run pays for
// fresh memory as a program's first open does.
unsigned GapSeconds()
{
  const char* gap = std::getenv("KETRIN_BENCH_GAP_S");
  const int n = gap ? std::atoi(gap) : 0;
  return n > 0 ? static_cast<unsigned>(n) : 0;
}

void PrintRun(const char* name, ProceduralShape shape, uint64_t size, const RunFigures& f)
{
  std::printf(
      "%s: %llu records, %llu steps (raw pass found %llu): open + index %.3f s (processor %.3f "
      "s), raw pread pass %.3f s (processor %.3f s), ratio %.2f (goal <= 3); read %.1f MB of a "
      "%.1f MB file (%.2f x)\n",
      name, static_cast<unsigned long long>(shape.records),
      static_cast<unsigned long long>(f.steps), static_cast<unsigned long long>(f.rawSteps),
      f.seconds, f.cpuSeconds, f.raw, f.rawCpu, f.seconds / f.raw, f.bytesRead / 1e6, size / 1e6,
      static_cast<double>(f.bytesRead) / static_cast<double>(size));
  if (f.steps == 0)
    return;
  const double n = static_cast<double>(f.steps);
  auto perStep = [&](uint64_t bytes) { return static_cast<double>(bytes - f.arenaBytes) / n; };
  std::printf(
      "%s: index %.1f MB = %.0f bytes a step (%.0f once the grid asks for accumulated sums) + "
      "%.1f MB of variable parts (%.0f bytes a step; goal: under 200 bytes a step plus the "
      "variable parts)\n",
      name, f.indexBytes / 1e6, perStep(f.indexBytes), perStep(f.indexBytesWithSums),
      f.arenaBytes / 1e6, static_cast<double>(f.arenaBytes) / n);
  std::printf(
      "%s: bytes a step: step records %.0f, open-circuit and step-end records %.0f, cycles "
      "%.1f, boundary positions %.1f; resident memory grew %.0f bytes a step (peak %.0f); "
      "index digest %016llx\n",
      name, f.stepRecords, f.sectionRecords, f.cycles, f.boundaries,
      static_cast<double>(f.residentGrowth) / n, static_cast<double>(f.peakGrowth) / n,
      static_cast<unsigned long long>(f.digest));
}

void Compare(const char* name, const std::string& path, ProceduralShape shape, uint32_t length)
{
  std::vector<double> ratios;
  for (int run = 0; run < Runs(); ++run) {
    if (const unsigned gap = GapSeconds())
      sleep(gap);
    const RunFigures f = MeasureInChild(path, shape, length);
    if (!f.ok) {
      std::printf("%s: the run failed\n", name);
      return;
    }
    PrintRun(name, shape, benchsupport::FileBytes(path), f);
    ratios.push_back(f.seconds / f.raw);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("%s: ratio over %zu fresh runs: lowest %.2f, median %.2f, highest %.2f\n", name,
              ratios.size(), ratios.front(), ratios[ratios.size() / 2], ratios.back());
}

void RandomReads(const std::string& path)
{
  CDataCache cache;
  if (!cache.Open(platform::Utf8ToWide(path)))
    return;
  RecordCursor cursor(cache.GetRecordFile());
  const uint64_t n = cursor.RecordCount();
  if (n == 0)
    return;
  std::mt19937_64 rng(7);
  const int reads = Quick() ? 20000 : 200000;
  std::vector<uint64_t> where(reads);
  for (uint64_t& w : where)
    w = rng() % n;
  double sum = 0;
  const uint64_t before = cursor.ReadCount();
  const double t0 = Now();
  for (uint64_t w : where) {
    const uint8_t* r = cursor.At(w);
    if (r)
      sum += r[2];
  }
  const double t = Now() - t0;
  std::printf(
      "random record read over %llu records: %.2f system calls a read (goal 1), %.2f us a "
      "read (goal < 20 us) [%g]\n",
      static_cast<unsigned long long>(n), static_cast<double>(cursor.ReadCount() - before) / reads,
      t / reads * 1e6, sum > 0 ? 0.0 : 1.0);
}

}  // namespace

int main()
{
  const ProceduralShape a =
      Quick() ? ProceduralShape{200000, 200} : ProceduralShape{10000000, 10000};
  const ProceduralShape b =
      Quick() ? ProceduralShape{200000, 20000} : ProceduralShape{10000000, 1000000};
  const ProceduralShape c =
      Quick() ? ProceduralShape{60000, 20000} : ProceduralShape{3000000, 1000000};
  // D: B's records and steps without step sections, for the scanning build.
  const ProceduralShape d = Quick() ? ProceduralShape{200000, 20000, false}
                                    : ProceduralShape{10000000, 1000000, false};
  const uint32_t length = testsupport::ProceduralRecordLength();
  std::printf("%s\n", benchsupport::CoresText().c_str());
  std::printf("sizeof(StepStatRecord) %zu, sizeof(IndexRecord) %zu\n", sizeof(StepStatRecord),
              sizeof(IndexRecord));
  // KETRIN_BENCH_ONLY=A, B, C or D runs one of the files (for profiling by hand).
  const char* only = std::getenv("KETRIN_BENCH_ONLY");
  auto wanted = [&](char name) { return !only || *only == name; };
  if (wanted('A')) {
    const testsupport::ProceduralFile fileA("step_index_bench_a", a);
    if (fileA.Written()) {
      Compare("A", fileA.Path(), a, length);
      RandomReads(fileA.Path());
    }
  }
  if (wanted('B')) {
    const testsupport::ProceduralFile fileB("step_index_bench_b", b);
    if (fileB.Written())
      Compare("B", fileB.Path(), b, length);
  }
  if (wanted('C')) {
    const testsupport::ProceduralFile fileC("step_index_bench_c", c);
    if (fileC.Written())
      Compare("C", fileC.Path(), c, length);
  }
  if (wanted('D')) {
    const testsupport::ProceduralFile fileD("step_index_bench_d", d);
    if (fileD.Written())
      Compare("D", fileD.Path(), d, length);
  }
  return 0;
}
