// The hand-over handlers with real program starts: the stub sibling, copied under the siblings'
// names into a test program folder, records its arguments and the block it found.
#include "program/gridview/grid_handovers.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QWidget>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/qt/testing/widget_driver.h"
#include "program/data/data_cache.h"
#include "program/data/data_chl_info.h"
#include "program/grid/handover_blocks.h"
#include "program/grid/handover_test_fixture.h"
#include "tests/support/sample_cell_test_writer.h"

// Hold passes this to posix_spawn, so the held stub gets the variables as they stand at that
// moment.
extern char** environ;

namespace {

using handover::HandoverResult;
using handovertest::HandoverTest;
using handovertest::MakeSource;

// A file that cannot be opened reads as an empty string, so a missing output fails the comparison
// that uses it. Binary mode keeps a block's exact bytes and size.
std::string ReadAll(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The processes whose executables lie below `folder` (this test's own, so that parallel tests
// never see each other's siblings), with the file names of their executables as spelled.
std::vector<handover::RunningProgram> ProgramsBelow(const std::string& folder)
{
  std::vector<handover::RunningProgram> programs;
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr)
    return programs;
  while (const dirent* entry = ::readdir(dir)) {
    // Entries that are no process, such as "self", turn into 0 here and are skipped.
    const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
    if (pid <= 0)
      continue;
    char link[4096];
    const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = ::readlink(exe.c_str(), link, sizeof link - 1);
    // The link cannot be read for a process that has just ended or that belongs to another user;
    // such a process is passed over rather than failing the scan.
    if (n <= 0)
      continue;
    // readlink writes no terminating zero, so the length it returned bounds the string.
    const std::string target(link, static_cast<size_t>(n));
    // A search from position 0 only: the folder must be the start of the path, not just occur in
    // it.
    if (target.rfind(folder, 0) != 0)
      continue;
    const std::string name = target.substr(target.find_last_of('/') + 1);
    // Widens byte by byte, which holds for the ASCII names used here. Case is kept, because the
    // look for a running program compares exact names.
    programs.push_back({pid, std::wstring(name.begin(), name.end())});
  }
  ::closedir(dir);
  return programs;
}

// Gives each test its own program folder with stub siblings, an output folder and settings that
// point at both. The stub learns where to write through environment variables, which are
// process-wide and therefore taken back in TearDown. Hold and Release add a sibling that is
// already running when a handler is called.
class GridHandoversTest : public HandoverTest {
protected:
  void SetUp() override
  {
    HandoverTest::SetUp();
    platform::uitest::EnsureApplication();
    m_out = m_dir + "out";
    std::filesystem::create_directory(m_out);
    std::filesystem::create_directory(m_dir + "prog");
    for (const char* name : {"Brennow.exe", "Sorvane.exe"})
      Install(m_dir + "prog/" + name);
    ::setenv("HANDOVER_STUB_OUT", m_out.c_str(), 1);
    m_settings.programDir = m_dir + "prog/";
    m_settings.language = 1;
    m_settings.reportPattern = m_dir + "reports/";
    m_settings.dbPassword = "pw";
    // Collects the texts in place of the message box, which would wait for a user.
    m_settings.tellUser = [this](const std::wstring& text) { m_told.push_back(text); };
    m_settings.channelBlock = Block("chl");
    m_settings.reportBlock = Block("rep");
    // Scans when the handler asks, not now, so a program started later by Hold is found.
    m_settings.runningPrograms = [this] { return ProgramsBelow(m_dir); };
    ::setenv("HANDOVER_STUB_BLOCK", m_settings.reportBlock.c_str(), 1);
  }
  void TearDown() override
  {
    ::unsetenv("HANDOVER_STUB_BLOCK");
    ::unsetenv("HANDOVER_STUB_OUT");
    HandoverTest::TearDown();
  }

  static void Install(const std::string& path)
  {
    // copy_file throws when the target exists, so a name can be installed again only after the
    // earlier copy is removed; Release does that for the held folder.
    std::filesystem::copy_file(HANDOVER_STUB, path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }

  // The stems ("<out>/<name>-<pid>") of the stub runs of a program name that have finished.
  std::vector<std::string> Finished(const std::string& name) const
  {
    // Only a ".done" file counts, so a run still writing its other outputs is left out.
    // "Brennow.exe-123.done" gives "<out>/Brennow.exe-123", to which the tests add ".args" or
    // ".block". The order is that of the directory and says nothing about which run came first.
    std::vector<std::string> stems;
    for (const auto& entry : std::filesystem::directory_iterator(m_out)) {
      const std::string file = entry.path().filename().string();
      if (file.rfind(name + "-", 0) == 0 && entry.path().extension() == ".done")
        stems.push_back(m_out + "/" + entry.path().stem().string());
    }
    return stems;
  }
  bool WaitForRuns(const std::string& name, size_t count) const
  {
    // Runs add up over a test: after a first start has finished, the second one is awaited with a
    // count of 2.
    return platform::uitest::WaitUntil([&] { return Finished(name).size() >= count; });
  }

  // Starts a copy of the stub under `name` that keeps running until Release.
  void Hold(const std::string& name)
  {
    std::filesystem::create_directory(m_dir + "held");
    const std::string path = m_dir + "held/" + name;
    Install(path);
    m_hold = m_dir + "hold";
    // The file has to exist before the stub starts, since its removal is what lets the stub end.
    std::ofstream(m_hold).put('x');
    ::setenv("HANDOVER_STUB_HOLD", m_hold.c_str(), 1);
    ::unsetenv("HANDOVER_STUB_BLOCK");
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    // The child takes the environment of this moment: the hold file set, the block name absent.
    // Both are put back right after, so that siblings started by the handlers run to their end
    // without waiting for Release.
    ASSERT_EQ(::posix_spawn(&m_held, path.c_str(), nullptr, nullptr, argv, environ), 0);
    ::unsetenv("HANDOVER_STUB_HOLD");
    ::setenv("HANDOVER_STUB_BLOCK", m_settings.reportBlock.c_str(), 1);
    // The hand-over decides by this same process list, so the test may go on only once the list
    // shows the program under its name.
    ASSERT_TRUE(WaitUntilRunning(m_held, std::wstring(name.begin(), name.end())));
  }
  bool WaitUntilRunning(pid_t pid, const std::wstring& name) const
  {
    return platform::uitest::WaitUntil(
        [this, pid, &name] {
          // Both pid and name must match, so neither another copy nor a differently spelled one
          // ends the wait.
          for (const auto& p : ProgramsBelow(m_dir))
            if (p.pid == pid && p.name == name)
              return true;
          return false;
        },
        5000);
  }
  void Release()
  {
    // The order matters: waitpid blocks until the stub ends, and the stub ends only once the hold
    // file is gone. The folder goes last, when its program no longer runs, which also lets Hold be
    // called again.
    std::filesystem::remove(m_hold);
    int status = 0;
    ::waitpid(m_held, &status, 0);
    std::filesystem::remove_all(m_dir + "held");
  }

  std::string m_out;
  GridHandoverSettings m_settings;
  std::vector<std::wstring> m_told;
  std::string m_hold;
  // Child started by Hold, reaped by Release.
  pid_t m_held = 0;
};

TEST_F(GridHandoversTest, TheTestBuilderReadsTheChannelBlockAndTheSecondChannelStays)
{
  QWidget view;
  ASSERT_EQ(OnMenuData_ChlInfo(&view, MakeSource(), m_settings), HandoverResult::kStarted);
  ASSERT_TRUE(WaitForRuns("Brennow.exe", 1));
  const std::string stem = Finished("Brennow.exe").at(0);
  const std::string id = std::to_string(StableWindowId(&view));
  // The stub writes one argument per line. The last value is the language 1 from the settings.
  EXPECT_EQ(ReadAll(stem + ".args"), "-HWND\n" + id + "\n-MapName\n" + m_settings.channelBlock +
                                         "\n-ShowMode\n2\n-Mode\n3\n-Lang\n1\n");
  const std::string block = ReadAll(stem + ".block");
  // The sibling sees the whole block of 1 MiB, not just the part the records fill.
  ASSERT_EQ(block.size(), 1048576u);
  VYK90::ChlInfoS record;
  std::string message;
  const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
  // Unpack returns the number of bytes it consumed, 0 on failure. The summary follows the record
  // without a gap, so its unpacking starts at that offset.
  const uint32_t used = record.Unpack(bytes, block.size(), message);
  ASSERT_GT(used, 0u) << message;
  EXPECT_EQ(+record.PhyChlID, 5);
  EXPECT_EQ(+record.flags, 0x1D);
  VYK90::ChlMapInfoS summary;
  EXPECT_GT(summary.Unpack(bytes + used, block.size() - used, message), 0u);
  EXPECT_EQ(+summary.unit_nuid, 0x0A0B0C0Du);

  // The second hand-over goes into the block of the same name, so both siblings get the same
  // -MapName and the later channel replaces the earlier one.
  handover::ChannelSource second = MakeSource();
  second.current.ChlTestId.PhyChlID = 6;
  ASSERT_EQ(OnMenuData_ChlInfo(&view, second, m_settings), HandoverResult::kStarted);
  ASSERT_TRUE(WaitForRuns("Brennow.exe", 2));
  for (const std::string& run : Finished("Brennow.exe"))
    EXPECT_NE(ReadAll(run + ".args").find("-MapName\n" + m_settings.channelBlock),
              std::string::npos);
  // Both siblings have finished by now; the block can still be opened because this process keeps
  // it mapped. Channel 6 in it shows that the second write won.
  platform::SharedBlock read;
  ASSERT_EQ(platform::SharedBlock::OpenExisting(m_settings.channelBlock,
                                                platform::SharedAccess::kRead, 1, read),
            platform::SharedBlockResult::kOk);
  ASSERT_GT(record.Unpack(read.Data(), read.Size(), message), 0u);
  EXPECT_EQ(+record.PhyChlID, 6);
}

TEST_F(GridHandoversTest, TheReportProgramReadsTheReportBlock)
{
  QWidget view;
  ASSERT_EQ(OnMenuData_ExportReport(&view, MakeSource(), "/data/t.qdr", m_settings),
            HandoverResult::kStarted);
  ASSERT_TRUE(WaitForRuns("Sorvane.exe", 1));
  const std::string stem = Finished("Sorvane.exe").at(0);
  const std::string args = ReadAll(stem + ".args");
  // The task path is made by the handler, so the test takes it from the first argument and checks
  // only its folder and that the file exists. The other arguments are fixed.
  const std::string taskPath = args.substr(0, args.find('\n'));
  EXPECT_EQ(args.substr(taskPath.size()), "\n-Mode\n1\n-Lang\n1\n");
  EXPECT_EQ(taskPath.rfind(m_dir + "reports/", 0), 0u) << taskPath;
  EXPECT_TRUE(std::filesystem::exists(taskPath));
  const std::string block = ReadAll(stem + ".block");
  ASSERT_EQ(block.size(), 329732u);
  // Building the string from c_str() stops at the first zero and so drops the padding of the
  // field.
  EXPECT_EQ(std::string(block.c_str()), "/data/t.qdr");
  uint32_t mark = 0;
  // The offsets follow from the field sizes: the data path fills bytes 0 to 1023, the four-byte
  // mark lies at 1024, the task path at 1028, and 1024 bytes further, at 2052, the channel record
  // begins.
  std::memcpy(&mark, block.data() + 1024, 4);
  EXPECT_EQ(mark, 1u);
  EXPECT_EQ(std::string(block.c_str() + 1028), taskPath);
  VYK90::ChlInfoS record;
  std::string message;
  ASSERT_GT(record.Unpack(reinterpret_cast<const uint8_t*>(block.data()) + 2052,
                          block.size() - 2052, message),
            0u);
  // The record handed over with the channel block carries 0x1D; here the lowest bit is clear.
  EXPECT_EQ(+record.flags, 0x1C);
}

TEST_F(GridHandoversTest, OnlyARunningProgramOfExactlyTheNameTakesTheTask)
{
  QWidget view;
  Hold("Sorvane.exe");
  EXPECT_EQ(OnMenuData_ExportReport(&view, MakeSource(), "/d.qdr", m_settings),
            HandoverResult::kRefreshed);
  Release();
  ASSERT_TRUE(WaitForRuns("Sorvane.exe", 1));  // the held one

  // Differs from the sibling's name only in the case of its first letter, so it must not be taken
  // for it and a new program is started.
  Hold("sorvane.exe");
  EXPECT_EQ(OnMenuData_ExportReport(&view, MakeSource(), "/d.qdr", m_settings),
            HandoverResult::kStarted);
  // The first held run already counts as one, so 2 is reached only by the sibling just started.
  // The program held now reports under its lower-case name and is not counted.
  EXPECT_TRUE(WaitForRuns("Sorvane.exe", 2));
  Release();
}

TEST_F(GridHandoversTest, AMissingSiblingIsToldToTheUser)
{
  // The folder stays and only the executable is gone, so the start itself has to notice it. The
  // text is looked for in English because the settings carry language 1.
  std::filesystem::remove(m_dir + "prog/Brennow.exe");
  QWidget view;
  EXPECT_EQ(OnMenuData_ChlInfo(&view, MakeSource(), m_settings), HandoverResult::kStartFailed);
  ASSERT_EQ(m_told.size(), 1u);
  EXPECT_NE(m_told[0].find(L"Program not found"), std::wstring::npos);
}

// A file cut short inside its records keeps no step section: the channel has no test to hand
// over, so nothing is written or started, and the user who chose the command is told why, in the
// language the hand-over speaks.
TEST_F(GridHandoversTest, AFileWithoutStepsStartsNothingAndTellsTheUserWhy)
{
  const std::string path = m_dir + "cut.qdr";
  ASSERT_TRUE(testsupport::WriteSampleCellTest(path));
  std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
  CDataCache cache;
  ASSERT_TRUE(cache.Open(std::wstring(path.begin(), path.end())));
  CDataChlInfo info(&cache);
  info.Initialize();
  // Guards the premise: if the shortened file still held steps, the checks below would test
  // something else.
  ASSERT_TRUE(handover::ChannelSourceOf(info).programs.empty()) << "the cut took the step section";
  QWidget view;
  const struct {
    int language;
    const wchar_t* says;
  } cases[] = {{0, L"工步信息"}, {1, L"no step information"}};
  for (const auto& c : cases) {
    m_settings.language = c.language;
    // Cleared for each language, so that the count of one below means one message per command.
    m_told.clear();
    EXPECT_EQ(OnMenuData_ChlInfo(&view, info, m_settings), HandoverResult::kNoSteps);
    ASSERT_EQ(m_told.size(), 1u) << c.language;
    EXPECT_NE(m_told[0].find(c.says), std::wstring::npos) << c.language;
  }
  platform::SharedBlock read;
  // A written block would stay mapped and open here as it does in the channel test, so the failed
  // open shows that nothing was written.
  EXPECT_NE(platform::SharedBlock::OpenExisting(m_settings.channelBlock,
                                                platform::SharedAccess::kRead, 1, read),
            platform::SharedBlockResult::kOk);
  EXPECT_TRUE(Finished("Brennow.exe").empty());
}

TEST(GridHandoverWindowId, StablePerWidget)
{
  platform::uitest::EnsureApplication();
  QWidget a, b;
  const uint64_t id = StableWindowId(&a);
  EXPECT_EQ(StableWindowId(&a), id);
  EXPECT_NE(StableWindowId(&b), id);
  // Without a widget the id is 0.
  EXPECT_EQ(StableWindowId(nullptr), 0u);
}

}  // namespace
