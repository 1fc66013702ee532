// The memory and the reads of opening a test-data file and building its step index, beside a
// pandas peer that reads the same records and makes a per-step summary (bench/pandas_peer.py).
// Input: generated version-9022 files of 3 million records of 56 bytes in 3,000 steps, one with
// open-circuit and step-end sections and one without (KETRIN_BENCH_QUICK=1: 60,000 records in
// 60 steps), written to /tmp and removed at the end; KETRIN_BENCH_KEEP=1 leaves them there and
// prints their paths, for strace and the peer by hand.
// Each file is opened in a fresh process (this program run again with --measure), so that its
// peak resident memory is that of a program that opens one file: the peak after the process's
// start, after the open, and after the index; the bytes the open and the index read through
// system calls against the file's size (goal: each byte once). The peer runs in a process of its
// own when python3 with pandas is there (KETRIN_PANDAS_PEER names its script; by default the one
// beside this source); its peak (ru_maxrss) and time are printed with the ratio of the two peaks
// (goal: ours at or under 1/50 of the peer's). Each open prints a digest of the whole index: two
// builds that give one index print one digest. By hand, `--write PATH RECORDS STEPS` writes a
// file of that shape without step sections (for the scanning build) and `--measure PATH` prints
// the figures of one file's open in one line (the peaks in KiB, the bytes read, the steps, the
// seconds, the digest, the processor seconds). The cores it may run on are printed first.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bench_support.h"
#include "bench/index_digest.h"
#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "platform/base/fs.h"
#include "program/data/data_statistics.h"
#include "tests/support/procedural_test_file.h"
#include "tests/support/run_command.h"

#ifndef KETRIN_PANDAS_PEER_SCRIPT
#error "the build names the pandas peer's script (KETRIN_PANDAS_PEER_SCRIPT)"
#endif

namespace {

using benchsupport::Now;
using benchsupport::PeakResidentKiB;
using benchsupport::Quick;
using testsupport::ProceduralShape;

constexpr uint64_t kRegionStart = 1024;  // the record region follows the 1,024-byte head

// What a measuring process prints, one line the parent reads back.
struct Figures {
  uint64_t startKiB = 0;  // peak resident memory before the open
  uint64_t openKiB = 0;   // after the open
  uint64_t indexKiB = 0;  // after the index
  uint64_t openBytes = 0;   // read by the open
  uint64_t indexBytes = 0;  // read by the open and the index
  uint64_t steps = 0;
  double seconds = 0;
  double cpuSeconds = 0;  // processor time of the open and the index, all threads
  uint64_t digest = 0;  // of the whole index (IndexDigest)
};

// The measuring process: opens the file, builds its index, prints the figures; its exit code.
int Measure(const char* path)
{
  Figures f;
  f.startKiB = PeakResidentKiB();
  const uint64_t before = benchsupport::ReadBytesSoFar();
  const double t0 = Now();
  const double c0 = benchsupport::ProcessorSeconds();
  CDataCache cache;
  if (!cache.Open(platform::Utf8ToWide(path)))
    return 1;
  f.openKiB = PeakResidentKiB();
  f.openBytes = benchsupport::ReadBytesSoFar() - before;
  CDataStatistics stats(&cache);
  if (!stats.Create(StatisticsSettings{}))
    return 1;
  f.seconds = Now() - t0;
  f.cpuSeconds = benchsupport::ProcessorSeconds() - c0;
  f.indexKiB = PeakResidentKiB();
  f.indexBytes = benchsupport::ReadBytesSoFar() - before;
  f.steps = stats.Steps().size();
  f.digest = benchsupport::IndexDigest(*stats.Index());
  std::printf(
      "%llu %llu %llu %llu %llu %llu %.6f %016llx %.6f\n",
      static_cast<unsigned long long>(f.startKiB),
      static_cast<unsigned long long>(f.openKiB), static_cast<unsigned long long>(f.indexKiB),
      static_cast<unsigned long long>(f.openBytes), static_cast<unsigned long long>(f.indexBytes),
      static_cast<unsigned long long>(f.steps), f.seconds,
      static_cast<unsigned long long>(f.digest), f.cpuSeconds);
  return 0;
}

// The first line a command prints; empty when it cannot run or does not end well (a child that
// printed its figures and then failed, a sanitizer's report among them, gave no figures).
std::string FirstLine(const std::string& command)
{
  const std::string out = testsupport::RunCommand(command + "; test $? -eq 0 && echo ok");
  const size_t end = out.find('\n');
  if (end == std::string::npos || out.compare(end + 1, std::string::npos, "ok\n") != 0)
    return {};
  return out.substr(0, end + 1);
}

// The text as one word for the shell: in single quotes, each of its own quotes closed, escaped
// and opened again (a checkout's folder or KETRIN_PANDAS_PEER may hold one).
std::string Quoted(const std::string& text)
{
  std::string out = "'";
  for (const char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool MeasureInFreshProcess(const std::string& path, Figures& f)
{
  const std::string& self = platform::ProgramPath();
  if (self.empty())
    return false;
  const std::string line = FirstLine(Quoted(self) + " --measure " + Quoted(path));
  unsigned long long v[7] = {};
  if (std::sscanf(line.c_str(), "%llu %llu %llu %llu %llu %llu %lf %llx %lf", &v[0], &v[1],
                  &v[2], &v[3], &v[4], &v[5], &f.seconds, &v[6], &f.cpuSeconds) != 9)
    return false;
  f.startKiB = v[0];
  f.openKiB = v[1];
  f.indexKiB = v[2];
  f.openBytes = v[3];
  f.indexBytes = v[4];
  f.steps = v[5];
  f.digest = v[6];
  return true;
}

// The peer's step count, peak in KiB and seconds; false when it did not run (no python3 with
// numpy and pandas).
struct PeerFigures {
  uint64_t steps = 0;
  uint64_t peakKiB = 0;
  double seconds = 0;
};

bool RunPeer(const std::string& path, uint64_t records, uint32_t length, PeerFigures& peer)
{
  const char* script = std::getenv("KETRIN_PANDAS_PEER");
  const std::string arguments = " " + Quoted(script ? script : KETRIN_PANDAS_PEER_SCRIPT) + " " +
                                Quoted(path) + " " + std::to_string(kRegionStart) + " " +
                                std::to_string(records) + " " + std::to_string(length) +
                                " 2>/dev/null";
  // The first python3 on the path may be one without numpy (a user's own); the system's is
  // tried next.
  for (const char* python : {"python3", "/usr/bin/python3"}) {
    const std::string line = FirstLine(python + arguments);
    unsigned long long steps = 0;
    unsigned long long kib = 0;
    if (std::sscanf(line.c_str(), "steps %llu peak_kib %llu seconds %lf", &steps, &kib,
                    &peer.seconds) == 3) {
      peer.steps = steps;
      peer.peakKiB = kib;
      return true;
    }
  }
  return false;
}

// One file's figures and its peer's; false when the file could not be written or measured (a
// peer that cannot run is told, not failed).
bool Run(const char* name, const ProceduralShape& shape)
{
  const testsupport::ProceduralFile file(std::string("open_memory_bench_") + name, shape);
  if (!file.Written()) {
    std::printf("%s: the file could not be written\n", name);
    return false;
  }
  const uint64_t size = benchsupport::FileBytes(file.Path());
  Figures f;
  if (!MeasureInFreshProcess(file.Path(), f)) {
    std::printf("%s: the open failed\n", name);
    return false;
  }
  const double mib = 1024.0;
  std::printf(
      "%s: %llu records, %llu steps, %.1f MB file (sections %s): peak resident memory %.1f MiB at "
      "the start, %.1f MiB after the open (+%.1f), %.1f MiB after the index (+%.1f); read %.1f MB "
      "by the open, %.1f MB by open + index (%.3f x the file; goal 1); %.3f s (processor %.3f "
      "s); index digest %016llx\n",
      name, static_cast<unsigned long long>(shape.records),
      static_cast<unsigned long long>(f.steps), size / 1e6, shape.sections ? "yes" : "no",
      f.startKiB / mib, f.openKiB / mib, (f.openKiB - f.startKiB) / mib, f.indexKiB / mib,
      (f.indexKiB - f.openKiB) / mib, f.openBytes / 1e6, f.indexBytes / 1e6,
      static_cast<double>(f.indexBytes) / static_cast<double>(size), f.seconds, f.cpuSeconds,
      static_cast<unsigned long long>(f.digest));
  PeerFigures peer;
  const uint32_t length = testsupport::ProceduralRecordLength();
  if (!RunPeer(file.Path(), shape.records, length, peer)) {
    std::printf("%s: pandas peer not run (python3 with numpy and pandas needed)\n", name);
  } else {
    std::printf(
        "%s: pandas peer: %llu steps, peak %.1f MiB, %.3f s; ours / peer peak: 1/%.1f (goal: 1/50 "
        "or less)\n",
        name, static_cast<unsigned long long>(peer.steps), peer.peakKiB / mib, peer.seconds,
        static_cast<double>(peer.peakKiB) / static_cast<double>(f.indexKiB));
    if (peer.steps != f.steps)
      std::printf("%s: the peer found %llu steps, the index %llu\n", name,
                  static_cast<unsigned long long>(peer.steps),
                  static_cast<unsigned long long>(f.steps));
  }
  if (const char* keep = std::getenv("KETRIN_BENCH_KEEP"); keep && keep[0] == '1') {
    const std::string kept = file.Path() + ".kept";
    if (link(file.Path().c_str(), kept.c_str()) == 0)
      std::printf("%s: kept as %s\n", name, kept.c_str());
  }
  return true;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc == 3 && std::strcmp(argv[1], "--measure") == 0)
    return Measure(argv[2]);
  if (argc == 5 && std::strcmp(argv[1], "--write") == 0) {
    const ProceduralShape shape{std::strtoull(argv[3], nullptr, 10),
                                std::strtoull(argv[4], nullptr, 10), false};
    return shape.records > 0 && shape.steps > 0 && testsupport::WriteProceduralFile(argv[2], shape)
               ? 0
               : 1;
  }
  std::printf("%s\n", benchsupport::CoresText().c_str());
  const uint64_t records = Quick() ? 60000 : 3000000;
  const uint64_t steps = Quick() ? 60 : 3000;
  const bool with = Run("with_sections", ProceduralShape{records, steps, true});
  const bool without = Run("without_sections", ProceduralShape{records, steps, false});
  return with && without ? 0 : 1;
}
