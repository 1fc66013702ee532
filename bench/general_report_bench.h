// What the general report's benchmarks share: a generated test of a given number of records
// (steps of 1,000 records over the five step types, 4 main variables with the real-time clock at
// record cell 11), opened as the export dialog finds it; the size from the command line; and a
// runner that measures one writer in a child process of its own, so that its peak memory
// (maximum resident set) is its own.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/stepped_file.h"
#include "platform/base/codepage.h"
#include "platform/base/file_io.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/grid/grid_data_access.h"
#include "program/reports/general_report.h"
#include "program/reports/report_rows.h"

namespace benchsupport {

inline const std::vector<uint32_t> kReportVarIds = {0x01700028, 0x01700026, 0x01700027,
                                                    0x01500014};
inline constexpr uint64_t kReportRecordsPerStep = 1000;

// The records to write: argv[1] when given, else `quick` with KETRIN_BENCH_QUICK=1, else `full`.
inline uint64_t RecordsArgument(int argc, char** argv, uint64_t quick, uint64_t full)
{
  if (argc > 1 && argv[1][0] >= '0' && argv[1][0] <= '9')
    return std::strtoull(argv[1], nullptr, 10);
  return Quick() ? quick : full;
}

// A generated test opened with its statistics and grid data access; the file is removed with it.
// The path of the one made last is kept (LastTestFilePath), for a plain writer that reads the
// file itself.
class ReportTestFile {
public:
  ReportTestFile(const std::string& name, uint64_t records,
                 const std::vector<uint32_t>& varIds = kReportVarIds)
      : m_path("/tmp/ketrin_" + name + "_" + std::to_string(getpid()) + ".qdr")
  {
    LastPath() = m_path;
    const bool written = WriteSteppedFile(m_path, varIds, records, [&varIds](uint64_t i, uint8_t* rec) {
      MakeSteppedRecord(i, kReportRecordsPerStep, varIds, rec);
    });
    if (!written || !m_cache.Open(platform::Utf8ToWide(m_path)))
      return;
    m_statistics = std::make_unique<CDataStatistics>(&m_cache);
    if (m_statistics->Create() != 1)
      return;
    m_access = std::make_unique<CGridDataAccess>(&m_cache, m_statistics.get(), &m_context);
  }
  ~ReportTestFile() { std::remove(m_path.c_str()); }

  CGridDataAccess* Access() const { return m_access.get(); }
  static const std::string& LastTestFilePath() { return LastPath(); }

private:
  static std::string& LastPath()
  {
    static std::string path;
    return path;
  }

  std::string m_path;
  CDataCache m_cache;
  std::unique_ptr<CDataStatistics> m_statistics;
  const GridContext m_context;
  std::unique_ptr<CGridDataAccess> m_access;
};

struct ChildRun {
  bool ok = false;
  double seconds = 0;
  double cpuSeconds = 0;  // processor time of all the child's threads
  long peakKiB = 0;
};

// Runs `work` in a forked child: its time, its result and its own peak memory.
inline ChildRun InChildProcess(const std::function<bool()>& work)
{
  ChildRun run;
  const double start = Now();
  const pid_t pid = fork();
  if (pid == 0)
    _exit(work() ? 0 : 1);
  int status = 0;
  rusage usage = {};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
    return run;
  run.seconds = Now() - start;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.peakKiB = usage.ru_maxrss;
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  return run;
}

// Runs the general report over the file in `format` into dir/name.
inline bool RunGeneralReport(CGridDataAccess& access, int format, const std::string& dir,
                             const std::string& name)
{
  reports::CReportGeneral writer;
  writer.m_nFormat = format;
  writer.SetPaths(L"", platform::Utf8ToWide(dir), platform::Utf8ToWide(name));
  return writer.DoReport(&access, nullptr, nullptr);
}

// Prints one line of figures.
// The page count pdfinfo reads from a PDF; 0 when it cannot.
inline int PdfPages(const std::string& path)
{
  FILE* pipe = ::popen(("pdfinfo '" + path + "' 2>/dev/null").c_str(), "r");
  if (!pipe)
    return 0;
  char line[256];
  int pages = 0;
  while (std::fgets(line, sizeof line, pipe))
    if (std::sscanf(line, "Pages: %d", &pages) == 1)
      break;
  ::pclose(pipe);
  return pages;
}

inline void PrintRun(const char* label, const ChildRun& run, double items)
{
  std::printf("  %-34s %8.2f s (processor %7.2f s)  %12.0f rows/s  peak %8ld KiB\n", label,
              run.seconds, run.cpuSeconds, items / run.seconds, run.peakKiB);
}

// The folder for the outputs ($TMPDIR or /tmp), ending in '/'.
inline std::string OutputFolder()
{
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/";
}

// A report writer into dir/name over a file, and a plain writer into a path.
using ReportWriter =
    std::function<bool(CGridDataAccess& access, const std::string& dir, const std::string& name)>;
using PlainWriter = std::function<bool(CGridDataAccess& access, const std::string& path)>;

// Runs `ours` over files of a tenth of `records` and of `records` (made with varIds) and `plain`
// over the larger one, each in a child process of its own, and prints the figures, the rate
// ratio and the report's peak memory at both sizes. 0, or 1 when a file or a writer failed.
inline int CompareWithPlain(const std::string& bench, const std::string& report, uint64_t records,
                            const std::vector<uint32_t>& varIds, const ReportWriter& ours,
                            const PlainWriter& plain)
{
  const std::string dir = OutputFolder();
  const std::string tag = std::to_string(getpid());
  std::printf("  %s\n", CoresText().c_str());
  ChildRun plainRun, runs[2];
  for (int k = 0; k < 2; ++k) {
    const uint64_t count = k == 0 ? records / 10 : records;
    ReportTestFile file(bench + "_bench", count, varIds);
    if (!file.Access()) {
      std::printf("%s: the test file could not be made\n", bench.c_str());
      return 1;
    }
    const std::string name = "ketrin_" + bench + "_" + tag + ".xlsx";
    runs[k] = InChildProcess([&] { return ours(*file.Access(), dir, name); });
    std::remove((dir + name).c_str());
    const std::string label = report + ", " + std::to_string(count) + " records:";
    PrintRun(label.c_str(), runs[k], double(count));
    if (k == 1) {
      const std::string plainPath = dir + "ketrin_plain_" + tag + ".xlsx";
      plainRun = InChildProcess([&] { return plain(*file.Access(), plainPath); });
      std::remove(plainPath.c_str());
      PrintRun("libxlsxwriter constant memory:", plainRun, double(count));
    }
  }
  if (!plainRun.ok || !runs[0].ok || !runs[1].ok) {
    std::printf("%s: a writer failed\n", bench.c_str());
    return 1;
  }
  std::printf("  rate ratio %.2f (goal >= 0.80); report peak memory %ld -> %ld KiB for 10x the "
              "records\n",
              plainRun.seconds / runs[1].seconds, runs[0].peakKiB, runs[1].peakKiB);
  return 0;
}

// Runs `plain` into a file and `ours` into a file of the output folder over one generated test of
// `records` records, each in a child process of its own; compares the two files in quick mode
// and prints the figures and the rate ratio under the title. 0, or 1 when the file could not be
// made, a writer failed or the bytes differ.
inline int CompareTextWithPlain(const std::string& bench, const std::string& title,
                                const char* label, uint64_t records, const PlainWriter& plain,
                                const ReportWriter& ours)
{
  ReportTestFile file(bench + "_bench", records);
  if (!file.Access()) {
    std::printf("%s: the test file could not be made\n", bench.c_str());
    return 1;
  }
  const std::string dir = OutputFolder();
  const std::string tag = std::to_string(getpid());
  const std::string plainPath = dir + "ketrin_plain_" + tag + ".txt";
  const std::string oursName = "ketrin_" + bench + "_" + tag + ".txt";
  const ChildRun plainRun = InChildProcess([&] { return plain(*file.Access(), plainPath); });
  const ChildRun oursRun = InChildProcess([&] { return ours(*file.Access(), dir, oursName); });
  std::string plainBytes, oursBytes;
  platform::FileSystem& files = platform::PosixFiles();
  const bool same = !Quick() || (files.ReadWholeFile(plainPath, plainBytes) &&
                                 files.ReadWholeFile(dir + oursName, oursBytes) &&
                                 plainBytes == oursBytes);
  std::remove(plainPath.c_str());
  std::remove((dir + oursName).c_str());
  if (!plainRun.ok || !oursRun.ok || !same) {
    std::printf("%s: failed (plain %d, report %d, same bytes %d)\n", bench.c_str(), plainRun.ok,
                oursRun.ok, same);
    return 1;
  }
  std::printf("%s\n  %s\n", title.c_str(), CoresText().c_str());
  PrintRun("plain buffered write:", plainRun, double(records));
  PrintRun(label, oursRun, double(records));
  std::printf("  rate ratio %.2f (goal >= 0.80)\n", plainRun.seconds / oursRun.seconds);
  return 0;
}

}  // namespace benchsupport
