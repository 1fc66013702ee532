/*
 * Checks the report's name and the handler's effect. The name is formatted directly from fixed
 * time parts, so its text is exact. The handler is tried in a forked child, because the signal
 * must end a process; the parent waits for it, then reads the file left in the folder.
 */
#include "program/shell/crash_report.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

TEST(CrashReport, NamesTheReportByVersionLocalTimeAndNumber)
{
  char name[128];
  crash_report::FormatReportName(name, sizeof name, "9.1.4.5.20210916.R5", 2026, 3, 7, 9, 5, 2, 45,
                                 7);
  EXPECT_STREQ(name, "KETRIN9.1.4.5.20210916.R5_2026-03-07-09-05-02-45-07.dmp");
  // Room for 9 characters and the terminating 0: "KETRIN" (6) and "9.1" (3) fill it, so the cut
  // falls before the underscore.
  char small[10];
  crash_report::FormatReportName(small, sizeof small, "9.1", 2026, 1, 1, 0, 0, 0, 0, 0);
  EXPECT_STREQ(small, "KETRIN9.1");  // cut, never overrun
}

TEST(CrashReport, AForcedSegmentationFaultInAChildLeavesAReport)
{
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("ketrin_crash_" + std::to_string(::getpid())) / "CrashDump";
  // A folder left under a reused process id would spoil the count of one report below; it also
  // makes Install create both folder levels.
  std::filesystem::remove_all(dir.parent_path());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!crash_report::Install(dir.string() + "/", "9.1.4.5.20210916.R5"))
      ::_exit(3);
    // An address in the never-mapped first page that the compiler cannot see, so that the store
    // really faults (and is no null-pointer store, which the sanitizer build would stop first).
    volatile uintptr_t nowhere = 16;
    *reinterpret_cast<volatile int*>(nowhere) = 1;
    ::_exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Exit code 3 means that Install failed, 4 that the store did not fault.
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGSEGV) << "the process still ends with its signal";

  std::vector<std::filesystem::path> reports;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    reports.push_back(entry.path());
  ASSERT_EQ(reports.size(), 1u);
  // Milliseconds have two digits below 100 (45 gives "45"), else three.
  const std::regex pattern(R"(KETRIN9\.1\.4\.5\.20210916\.R5_\d{4}(-\d{2}){5}-\d{2,3}-\d{2}\.dmp)");
  EXPECT_TRUE(std::regex_match(reports[0].filename().string(), pattern)) << reports[0].filename();
  std::ifstream in(reports[0]);
  std::stringstream stream;
  stream << in.rdbuf();
  const std::string text = stream.str();
  EXPECT_NE(text.find("signal 11 SIGSEGV"), std::string::npos) << text;
  EXPECT_NE(text.find("address 0x0000000000000010\n"), std::string::npos);
  EXPECT_NE(text.find("backtrace:\n"), std::string::npos);
  EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 5) << "frames follow";
  std::filesystem::remove_all(dir.parent_path());
}

}  // namespace
