// reportcli as a person or a job control runs it: a temporary folder without room, Ctrl+C and a
// killed job. The program itself runs (KETRIN_REPORTCLI), each case in a process of its own.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "program/reports/report_test_fixture.h"
#include "tests/support/procedural_test_file.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "tests/support/three_cycle_cell_writer.h"

extern char** environ;

namespace cli_stop_test {
namespace {

std::string ReadAll(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Utf8(const char8_t* s)
{
  return reinterpret_cast<const char*>(s);
}

TEST(ReportCliRoom, ATemporaryFolderWithoutRoomRefusesEveryWorkbookKindAtOnce)
{
  // TMPDIR on a tmpfs of 64 KiB (a mount namespace of the command's own): every workbook kind
  // is refused before it writes, naming the folder with the room needed and the room free, and
  // leaves nothing.
  testsupport::TempDir dir("cli_room");
  testsupport::TempDir tmpfs("cli_room_tmpfs");
  const std::string file = dir.Path() + "cell.qdr";
  ASSERT_TRUE(reporttest::WriteReportFixture(file, 2));
  const std::string other = dir.Path() + "other.qdr";
  ASSERT_TRUE(testsupport::WriteCycledCell(other, 3));
  const std::string settings = dir.Write(
      "param.xml",
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<params><KetrinParameter><Report><CustomReport>"
      "<ReportProperty><bReportAux value=\"0\" /><bReportCurve value=\"0\" /></ReportProperty>"
      "</CustomReport></Report></KetrinParameter></params>\n");
  const std::string out = dir.Path() + "out";
  std::filesystem::create_directory(out);
  const std::string folder = tmpfs.Path().substr(0, tmpfs.Path().size() - 1);
  const struct {
    const char* kind;
    std::string args;
  } cases[] = {
      {"general", "--kind general --fmt xlsx " + file},
      {"visual", "--kind visual --fmt xlsx " + file},
      {"layered", "--kind layer --fmt xlsx --detail " + file},
      {"custom", "--kind custom --settings " + settings + " " + file},
      {"contrast", "--kind contrast " + file + " " + other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string said = testsupport::RunCommand(
        "unshare -rm sh -c 'mount -t tmpfs -o size=64k tmpfs " + folder +
        " && QT_QPA_PLATFORM=offscreen TMPDIR=" + folder + " exec " KETRIN_REPORTCLI " " + c.args +
        " " + out + "' 2>&1; echo rc=$?");
    EXPECT_NE(said.find(Utf8(u8"导出失败：临时文件夹空间不足：") + folder + Utf8(u8"（需要约 ")),
              std::string::npos)
        << said;
    EXPECT_NE(said.find(Utf8(u8" MB，可用 0.1 MB）")), std::string::npos) << said;
    EXPECT_NE(said.find("rc=1\n"), std::string::npos) << said;
    EXPECT_EQ(reporttest::FolderNames(out), "");
  }
}

// reportcli run apart, its output in a file; the process id.
// Qt's runtime folder goes beside the log, not into TMPDIR.
pid_t StartReportCli(const std::vector<std::string>& args, const std::string& tmpdir,
                     const std::string& logFolder, const std::string& log)
{
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "TMPDIR=" + tmpdir,
                                  "XDG_RUNTIME_DIR=" + logFolder};
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!entry.starts_with("QT_QPA_PLATFORM=") && !entry.starts_with("TMPDIR=") &&
        !entry.starts_with("XDG_RUNTIME_DIR="))
      env.push_back(entry);
  }
  std::vector<char*> envp, argv;
  for (std::string& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = KETRIN_REPORTCLI;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Whether the process has a file open whose link names `part` (a deleted spool says so too).
bool HoldsFile(pid_t pid, const std::string& part)
{
  std::error_code ec;
  for (const auto& e :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
    if (target.find(part) != std::string::npos)
      return true;
  }
  return false;
}

TEST(ReportCliStops, SigintAndSigtermHalfWayLeaveNoFile)
{
  // A long general report, stopped once it writes its temporary file (the text and PDF forms'
  // hidden file in the output folder, the workbook's spool in TMPDIR): the command ends with
  // 128 + the signal, says it stopped, and leaves nothing in either folder.
  const testsupport::ProceduralFile file("cli_stop", {400000, 40, true});
  ASSERT_TRUE(file.Written());
  testsupport::TempDir out("cli_stop_out");
  testsupport::TempDir tmp("cli_stop_tmp");
  const struct {
    int signal;
    const char* format;
    const char* stopped;
  } cases[] = {
      {SIGINT, "txt", "reportcli: stopped by SIGINT"},
      {SIGTERM, "xlsx", "reportcli: stopped by SIGTERM"},
      {SIGINT, "pdf", "reportcli: stopped by SIGINT"},
  };
  testsupport::TempDir logs("cli_stop_log");
  const std::string log = logs.Path() + "reportcli.log";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const pid_t pid = StartReportCli({"--kind", "general", "--fmt", c.format, file.Path(),
                                      out.Path()},
                                     tmp.Path(), logs.Path(), log);
    ASSERT_GT(pid, 0);
    const bool workbook = std::string(c.format) == "xlsx";
    bool begun = false;
    for (int i = 0; i < 6000 && !begun; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      begun = workbook ? HoldsFile(pid, "ketrin-spool")
                       : reporttest::FolderNames(out.Path()).find(".part") != std::string::npos;
    }
    EXPECT_TRUE(begun);
    kill(pid, c.signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << ReadAll(log);
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal) << ReadAll(log);
    EXPECT_NE(ReadAll(log).find(c.stopped), std::string::npos) << ReadAll(log);
    EXPECT_EQ(reporttest::FolderNames(out.Path()), "");
    EXPECT_EQ(reporttest::FolderNames(tmp.Path()), "");
  }
}

}  // namespace
}  // namespace cli_stop_test
