// The block writer against a plain libxlsxwriter loop: 1,048,576 rows x 20 numeric cells written
// through NS_ZEQ::CExcelExport (rows built as TAB-separated text, pasted in 2 MiB blocks, saved
// as .xlsx) beside libxlsxwriter in its constant-memory mode writing the same numbers cell by
// cell. Each runs in a child process of its own, so that its peak memory (maximum resident set)
// is its own. Figures: seconds, cells per second, the rate ratio (goal: at least 0.8) and peak
// memory of each. KETRIN_BENCH_QUICK=1 writes 20,000 rows.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/plain_workbook.h"
#include "toolkit/workbook/excel_export.h"

namespace {

constexpr uint32_t kColumns = 20;
constexpr uint32_t kFullRows = 1048576;
constexpr uint32_t kQuickRows = 20000;

double Value(uint32_t row, uint32_t col)
{
  return row * 0.001 + col;
}

bool WritePlain(const std::string& path, uint32_t rows)
{
  lxw_workbook* wb = benchsupport::NewConstantMemoryWorkbook(path);
  if (!wb)
    return false;
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < kColumns; ++c)
      worksheet_write_number(ws, r, static_cast<lxw_col_t>(c), Value(r, c), nullptr);
  }
  return workbook_close(wb) == LXW_NO_ERROR;
}

bool WriteExport(const std::string& path, uint32_t rows)
{
  NS_ZEQ::CExcelExport x;
  x.m_bAskOverwrite = 0;
  if (!x.CreateOneBlankBook(L"Sheet1"))
    return false;
  char line[kColumns * 32];
  for (uint32_t r = 0; r < rows; ++r) {
    char* p = line;
    for (uint32_t c = 0; c < kColumns; ++c) {
      p = std::to_chars(p, line + sizeof line, Value(r, c)).ptr;
      *p++ = c + 1 < kColumns ? '\t' : '\n';
    }
    *p = '\0';
    x.AddRow(line);
  }
  x.FlushBlock();
  return x.SaveAs(std::wstring(path.begin(), path.end()).c_str());
}

struct Run {
  bool ok = false;
  double seconds = 0;
  long peakKiB = 0;
};

// Runs the writer in a child process: its time and its own peak memory.
Run InChild(bool (*writer)(const std::string&, uint32_t), const std::string& path, uint32_t rows)
{
  Run run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0)
    _exit(writer(path, rows) ? 0 : 1);
  int status = 0;
  rusage usage = {};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
    return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.peakKiB = usage.ru_maxrss;
  std::remove(path.c_str());
  return run;
}

}  // namespace

int main()
{
  const char* quick = std::getenv("KETRIN_BENCH_QUICK");
  const uint32_t rows = quick && *quick == '1' ? kQuickRows : kFullRows;
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = tmp && *tmp ? tmp : "/tmp";
  const std::string tag = std::to_string(getpid());
  const Run plain = InChild(WritePlain, dir + "/ketrin_bench_plain_" + tag + ".xlsx", rows);
  const Run ours = InChild(WriteExport, dir + "/ketrin_bench_export_" + tag + ".xlsx", rows);
  if (!plain.ok || !ours.ok) {
    std::printf("workbook_export: a writer failed (plain %d, export %d)\n", plain.ok, ours.ok);
    return 1;
  }
  const double cells = double(rows) * kColumns;
  std::printf("workbook_export: %u rows x %u numeric cells\n", rows, kColumns);
  std::printf("  libxlsxwriter constant memory: %8.2f s  %12.0f cells/s  peak %8ld KiB\n",
              plain.seconds, cells / plain.seconds, plain.peakKiB);
  std::printf("  CExcelExport:                  %8.2f s  %12.0f cells/s  peak %8ld KiB\n",
              ours.seconds, cells / ours.seconds, ours.peakKiB);
  std::printf("  rate ratio %.2f (goal >= 0.80)\n", plain.seconds / ours.seconds);
  return 0;
}
