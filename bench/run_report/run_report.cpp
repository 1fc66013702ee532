// Linked into every benchmark program: before main, one line naming the cores the program may
// run on; at its end, its wall-clock time beside the processor time of its threads and of the
// child processes it waited for. A program this one starts (a measuring run of itself, a peer)
// inherits KETRIN_BENCH_RUN_REPORTED and prints neither line, so that its output stays what its
// parent reads back; a forked child ends with _exit and prints none either.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/run_figures.h"

namespace {

constexpr const char* kReportedVariable = "KETRIN_BENCH_RUN_REPORTED";

double WallSeconds()
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class RunReport {
public:
  RunReport() : m_pid(getpid()), m_start(WallSeconds())
  {
    m_shown = std::getenv(kReportedVariable) == nullptr;
    if (!m_shown)
      return;
    setenv(kReportedVariable, "1", 1);
    std::printf("[run] %s\n", benchsupport::CoresText().c_str());
    std::fflush(stdout);
  }
  ~RunReport()
  {
    if (!m_shown || getpid() != m_pid)
      return;
    std::printf("[run] %s: wall %.3f s, processor %.3f s (this process) + %.3f s (its children)\n",
                benchsupport::CoresText().c_str(), WallSeconds() - m_start,
                benchsupport::ProcessorSeconds(RUSAGE_SELF),
                benchsupport::ProcessorSeconds(RUSAGE_CHILDREN));
    std::fflush(stdout);
  }
  RunReport(const RunReport&) = delete;
  RunReport& operator=(const RunReport&) = delete;

private:
  pid_t m_pid;
  double m_start;
  bool m_shown = false;
};

const RunReport g_report;

}  // namespace
