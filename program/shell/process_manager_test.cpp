#include "program/shell/process_manager.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>

#include "program/grid/grid_view_ids.h"
#include "program/gridview/grid_view_hooks.h"
#include "program/shell/grid_commands.h"

extern char** environ;

namespace {

// Polls until `done` holds, for up to a minute (a started program shows in /proc in its own
// time; the bound only limits how long a failing test hangs).
void WaitUntil(const std::function<bool()>& done)
{
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done() && std::chrono::steady_clock::now() < until)
    ::usleep(10000);
}

// Two copies of a stub program under a mixed-case name of this test process's own (tests run in
// parallel processes, each with its stubs).
class ProcessManagerTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    const std::string id = std::to_string(::getpid());
    m_dir = std::filesystem::temp_directory_path() / ("ketrin_pm_" + id);
    std::filesystem::create_directories(m_dir);
    m_name = "KetStub_Pm" + id;
    m_upper = L"KETSTUB_PM" + std::wstring(id.begin(), id.end());
    m_stub = (m_dir / m_name).string();
    std::filesystem::copy_file("/bin/sleep", m_stub,
                               std::filesystem::copy_options::overwrite_existing);
    for (int i = 0; i < 2; ++i) {
      std::string arg0 = m_name;
      char arg1[] = "30";
      char* argv[] = {arg0.data(), arg1, nullptr};
      pid_t pid = 0;
      ASSERT_EQ(::posix_spawn(&pid, m_stub.c_str(), nullptr, nullptr, argv, environ), 0);
      m_pids.push_back(pid);
    }
  }
  void TearDown() override
  {
    for (pid_t pid : m_pids) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    std::filesystem::remove_all(m_dir);
  }

  std::filesystem::path m_dir;
  std::string m_name;    // mixed case
  std::wstring m_upper;  // the name as the manager is asked for it
  std::string m_stub;
  std::vector<pid_t> m_pids;
};

TEST_F(ProcessManagerTest, FindsBothCopiesOfAStartedStubByItsUpperCaseName)
{
  CProcessManager manager;
  std::vector<pid_t> ids;
  // The exec may take a moment to show in /proc.
  WaitUntil([&] { return manager.FindProcessByName(m_upper, ids) >= 2; });
  ASSERT_EQ(manager.FindProcessByName(m_upper, ids), 2);
  std::vector<pid_t> expected = m_pids;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(manager.FindProcessByName(std::wstring(m_name.begin(), m_name.end()), ids), 0)
      << "wanted names are upper case";
  EXPECT_EQ(manager.FindProcessByName(L"NO_SUCH_PROGRAM", ids), 0);
  EXPECT_EQ(CProcessManager::ExecutableName(::getpid()), L"PROGRAM_SHELL_TESTS");
}

// The grid's hand-overs look for a running sibling by its name exactly as spelled: the stub's
// mixed-case name is found, its upper-case form is not.
TEST_F(ProcessManagerTest, RunningProgramsKeepTheSpellingOfTheirNames)
{
  const std::wstring mixed(m_name.begin(), m_name.end());
  auto count = [](const std::wstring& name) {
    const std::vector<handover::RunningProgram> programs = RunningPrograms();
    return std::count_if(programs.begin(), programs.end(),
                         [&](const handover::RunningProgram& p) { return p.name == name; });
  };
  WaitUntil([&] { return count(mixed) >= 2; });
  EXPECT_EQ(count(mixed), 2);
  EXPECT_EQ(count(m_upper), 0);

  InstallGridCommands();
  const auto& hooks = gridview::GridCommandHooks();
  for (gridview::GridCommand command :
       {gridview::GridCommand::kChannelInfo, gridview::GridCommand::kExportReport})
    EXPECT_EQ(hooks.count(static_cast<unsigned>(command)), 1u);
}

// The report hand-over starts no report-setting program of its own when one runs: one of another
// user does not count, as it cannot read this user's block (mode 0600) and would leave the task
// untaken. This user's copies of the same program still count.
TEST_F(ProcessManagerTest, RunningProgramsAreThoseOfThisUser)
{
  if (::geteuid() != 0)
    GTEST_SKIP() << "only root can start a program as another user";
  constexpr uid_t kOther = 65534;
  const pid_t other = ::fork();
  if (other == 0) {
    std::string arg0 = m_name;
    char arg1[] = "30";
    char* argv[] = {arg0.data(), arg1, nullptr};
    if (::setgid(kOther) == 0 && ::setuid(kOther) == 0)
      ::execv(m_stub.c_str(), argv);
    ::_exit(127);
  }
  ASSERT_GT(other, 0);
  m_pids.push_back(other);
  const std::wstring mixed(m_name.begin(), m_name.end());
  // Its /proc folder is the other user's once the stub runs in it.
  WaitUntil([&] {
    return CProcessManager::ExactExecutableName(other) == mixed &&
           CProcessManager::RunsAs(other, kOther);
  });
  ASSERT_TRUE(CProcessManager::RunsAs(other, kOther));
  const std::vector<handover::RunningProgram> programs = RunningPrograms();
  auto listed = [&](pid_t pid) {
    return std::any_of(programs.begin(), programs.end(),
                       [&](const handover::RunningProgram& p) { return p.pid == pid; });
  };
  EXPECT_FALSE(listed(other));
  EXPECT_TRUE(listed(m_pids[0]));
  EXPECT_TRUE(listed(m_pids[1]));
}

TEST_F(ProcessManagerTest, AProcessWithoutAWindowGivesTheEmptyWindowOnce)
{
  CProcessManager manager;
  std::vector<WindowHandle> known;
  WindowHandle out = 99;
  EXPECT_EQ(manager.FindWindowsOfProcesses({m_upper}, known, out), 0u);
  EXPECT_EQ(known, std::vector<WindowHandle>{0});
  // The second copy's (empty) window is known now: none is new.
  EXPECT_EQ(manager.FindWindowsOfProcesses({m_upper}, known, out), 0u);
  EXPECT_EQ(known.size(), 1u);
  EXPECT_EQ(out, 0u);
}

}  // namespace
