// The temporary room of the report workbooks: the general report and the layered report with
// its record sheets over a long test, each in a child process of its own with TMPDIR on a folder
// of the run's own. A sampler thread adds up, every 10 ms, the disk blocks of every file the
// child holds open in that folder (the spool and libxlsxwriter's files are unlinked at once, so
// no listing shows them) and of every file listed there; the peak is printed beside the
// workbook's size and the size of its sheets' XML (what libxlsxwriter itself must keep).
// Size: argv[1] records (default 1,000,000; 20,000 with KETRIN_BENCH_QUICK=1).
// Figures: seconds, processor seconds, output MB, sheet XML MB, peak temporary MB and its ratio
// to the output and to the sheets' XML (goal: no more than the sheets' XML).
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/general_report_bench.h"
#include "program/reports/layer_report.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// The disk blocks of the files in `folder`: those listed there and those the process holds
// open there (unlinked ones too).
uint64_t TempBytes(const std::string& folder)
{
  uint64_t bytes = 0;
  struct stat st {};
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
    if (target.starts_with(folder) && ::stat(e.path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
      bytes += uint64_t(st.st_blocks) * 512;
  }
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    if (::lstat(e.path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 0)
      bytes += uint64_t(st.st_blocks) * 512;
  }
  return bytes;
}

struct Run {
  bool ok = false;
  double seconds = 0, cpu = 0;
  uint64_t peakTemp = 0;
};

// Runs `work` in a child whose TMPDIR is `tmp`, sampling its temporary room.
Run MeasureInChild(const std::string& tmp, const std::function<bool()>& work)
{
  int fds[2];
  Run run;
  if (::pipe(fds) != 0)
    return run;
  const double start = benchsupport::Now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    std::atomic<bool> done{false};
    std::atomic<uint64_t> peak{0};
    std::thread sampler([&] {
      while (!done.load()) {
        peak = std::max<uint64_t>(peak.load(), TempBytes(tmp));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    const bool ok = work();
    done = true;
    sampler.join();
    const uint64_t figure = peak.load();
    const bool sent = ::write(fds[1], &figure, sizeof figure) == sizeof figure;
    ::_exit(ok && sent ? 0 : 1);
  }
  ::close(fds[1]);
  int status = 0;
  rusage usage = {};
  if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
    run.seconds = benchsupport::Now() - start;
    run.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
             ::read(fds[0], &run.peakTemp, sizeof run.peakTemp) == sizeof run.peakTemp;
  }
  ::close(fds[0]);
  return run;
}

// The bytes of the files in a folder, and of the sheets' XML in the workbooks there.
void OutputSizes(const std::string& folder, uint64_t& files, uint64_t& sheetXml)
{
  files = sheetXml = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    files += e.file_size();
    const std::string command =
        "/usr/bin/python3 -c \"import sys,zipfile; print(sum(i.file_size for i in "
        "zipfile.ZipFile(sys.argv[1]).infolist() if i.filename.startswith('xl/worksheets/')))\" '" +
        e.path().string() + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    unsigned long long bytes = 0;
    if (pipe && std::fscanf(pipe, "%llu", &bytes) == 1)
      sheetXml += bytes;
    if (pipe)
      ::pclose(pipe);
  }
}

bool Measure(const char* label, const std::string& root,
             const std::function<bool(const std::string& out)>& write)
{
  const std::string out = root + label + "_out/";
  const std::string tmp = root + label + "_tmp";
  std::filesystem::create_directories(out);
  std::filesystem::create_directories(tmp);
  const Run run = MeasureInChild(tmp, [&] { return write(out); });
  uint64_t files = 0, sheets = 0;
  OutputSizes(out, files, sheets);
  std::printf("  %-16s %s %7.2f s  cpu %7.2f s  output %8.1f MB  sheet XML %8.1f MB  "
              "peak temporary %8.1f MB (%.2f x output, %.2f x sheet XML)\n",
              label, run.ok ? "ok    " : "FAILED", run.seconds, run.cpu, files / kMiB,
              sheets / kMiB, run.peakTemp / kMiB, files ? double(run.peakTemp) / files : 0.0,
              sheets ? double(run.peakTemp) / sheets : 0.0);
  std::filesystem::remove_all(out);
  std::filesystem::remove_all(tmp);
  return run.ok;
}

}  // namespace

int main(int argc, char** argv)
{
  const uint64_t records = benchsupport::RecordsArgument(argc, argv, 20000, 1000000);
  std::printf("report_temp_room: %llu records\n", static_cast<unsigned long long>(records));
  benchsupport::ReportTestFile file("report_temp_room", records);
  if (!file.Access()) {
    std::printf("cannot make the test file\n");
    return 1;
  }
  std::string root = benchsupport::OutputFolder() + "ketrin_temp_room_XXXXXX";
  if (!::mkdtemp(root.data()))
    return 1;
  root += "/";
  bool ok = Measure("general", root, [&](const std::string& out) {
    return benchsupport::RunGeneralReport(*file.Access(), reports::kFormatWorkbook, out,
                                          "general.xlsx");
  });
  ok = Measure("layered_detail", root, [&](const std::string& out) {
         reports::CReportLayer writer;
         writer.m_nFormat = reports::kFormatWorkbook;
         writer.m_bExportDetail = true;
         writer.SetPaths(L"", platform::Utf8ToWide(out), L"layered.xlsx");
         return writer.DoReport(file.Access(), nullptr, nullptr);
       }) && ok;
  std::filesystem::remove_all(root);
  return ok ? 0 : 1;
}
