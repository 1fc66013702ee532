// The channel and report hand-overs as whole commands, with a recording program starter and a
// fixed list of running programs.
#include "program/grid/handover_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "language/type_names.h"
#include "platform/base/codepage.h"
#include "program/grid/handover_test_fixture.h"

namespace {

using handover::HandoverResult;
using handovertest::HandoverTest;
using handovertest::MakeSource;
using handovertest::SetField;

// One recorded call of the program starter; the fixture's hook appends one for each call, so the
// number of entries is the number of starts asked for.
struct Start {
  std::string program;
  std::vector<std::string> arguments;
  std::string workingDir;
};

// Gives the hand-overs an environment whose hooks record starts and user messages instead of
// acting on them. The hooks capture the fixture itself, so a copy of m_env still records into the
// same m_starts and m_told.
class HandoverCommandTest : public HandoverTest {
protected:
  void SetUp() override
  {
    HandoverTest::SetUp();
    m_env.programDir = m_dir + "prog/";
    std::filesystem::create_directory(m_dir + "prog");
    // The top bit of the low 32 bits is set, so the id turns negative as signed text: 0x90000000
    // is 2415919104, and minus 4294967296 that is -1879048192.
    m_env.windowId = 0x90000000ull;
    m_env.language = 1;
    m_env.start = [this](const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDir) {
      m_starts.push_back({program, arguments, workingDir});
      return m_startResult;
    };
    m_env.tellUser = [this](const std::wstring& text) { m_told.push_back(text); };
    m_env.channelBlock = Block("chl");
    m_env.reportBlock = Block("rep");
    m_input.pattern = m_dir + "reports/";
    m_input.password = "pw-Zq81";
    m_input.now = "2026-12-16 12:00:00";
    // Whole seconds scaled to microseconds; the ull factor keeps the product, 1.8e15, in 64 bits.
    m_input.nowUs = 1800000000ull * 1000000;
  }

  // Probes by opening and not by creating, so the question does not bring the block into being. A
  // result other than kOk counts as absent.
  bool BlockExists(const std::string& name)
  {
    platform::SharedBlock block;
    return platform::SharedBlock::OpenExisting(name, platform::SharedAccess::kRead, 1, block) ==
           platform::SharedBlockResult::kOk;
  }

  handover::HandoverEnv m_env;
  handover::ReportTaskInput m_input;
  handover::StartResult m_startResult = handover::StartResult::kStarted;
  std::vector<Start> m_starts;
  std::vector<std::wstring> m_told;
  platform::SharedBlock m_keep;
};

TEST_F(HandoverCommandTest, ChannelHandOverWritesTheBlockAndStartsTheTestBuilder)
{
  ASSERT_EQ(handover::HandOverChannel(MakeSource(), m_env, m_keep), HandoverResult::kStarted);
  ASSERT_EQ(m_starts.size(), 1u);
  EXPECT_EQ(m_starts[0].program, m_dir + "prog/Brennow.exe");
  EXPECT_EQ(m_starts[0].arguments,
            (std::vector<std::string>{"-HWND", "-1879048192", "-MapName", m_env.channelBlock,
                                      "-ShowMode", "2", "-Mode", "3", "-Lang", "1"}));
  EXPECT_EQ(m_starts[0].workingDir, m_dir + "prog/");
  platform::SharedBlock read;
  ASSERT_EQ(platform::SharedBlock::OpenExisting(m_env.channelBlock, platform::SharedAccess::kRead,
                                                1, read),
            platform::SharedBlockResult::kOk);
  EXPECT_EQ(read.Size(), 1048576u);
  struct stat st {};
  // On Linux a named shared memory object shows up as a file under /dev/shm, so stat can read its
  // mode. The mask drops the file type bits, leaving read and write for the owner alone.
  ASSERT_EQ(::stat(("/dev/shm/" + m_env.channelBlock).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(HandoverCommandTest, ChannelWithoutStepsOnlyLogs)
{
  handover::ChannelSource source = MakeSource();
  source.programs.clear();
  EXPECT_EQ(handover::HandOverChannel(source, m_env, m_keep), HandoverResult::kNoSteps);
  EXPECT_TRUE(m_starts.empty());
  EXPECT_TRUE(m_told.empty());
  EXPECT_FALSE(BlockExists(m_env.channelBlock));
  EXPECT_TRUE(
      LogHas("CGridView::OnMenuData_ChlInfo: 无测试信息，pChlInfoS.m_StepS.m_vcStep.size = 0"));
}

TEST_F(HandoverCommandTest, AMissingSiblingIsLoggedAndToldToTheUser)
{
  m_startResult = handover::StartResult::kMissing;
  EXPECT_EQ(handover::HandOverChannel(MakeSource(), m_env, m_keep), HandoverResult::kStartFailed);
  ASSERT_EQ(m_told.size(), 1u);
  EXPECT_NE(m_told[0].find(L"Program not found: "), std::wstring::npos);
  EXPECT_NE(m_told[0].find(L"Brennow.exe"), std::wstring::npos);
  EXPECT_TRUE(LogHas("找不到程序"));
  // Both failing start results end in kStartFailed and differ in the text told. m_told is not
  // cleared in between, so the new message is the second entry; language 0 brings the Chinese text
  // where 1 brought the English one.
  m_startResult = handover::StartResult::kFailed;
  m_env.language = 0;
  EXPECT_EQ(handover::HandOverReport(MakeSource(), "/d.qdr", m_input, m_env, m_keep),
            HandoverResult::kStartFailed);
  ASSERT_EQ(m_told.size(), 2u);
  EXPECT_NE(m_told[1].find(L"无法启动程序: "), std::wstring::npos);
}

TEST_F(HandoverCommandTest, ReportHandOverWritesTaskFileBlockAndStartsTheReportProgram)
{
  ASSERT_EQ(handover::HandOverReport(MakeSource(), "/data/a.qdr", m_input, m_env, m_keep),
            HandoverResult::kStarted);
  ASSERT_EQ(m_starts.size(), 1u);
  const std::string taskPath = m_dir + "reports/" + DevTypeToStr(7) + "-16909060-3-5_12.xml";
  EXPECT_EQ(m_starts[0].program, m_dir + "prog/Sorvane.exe");
  EXPECT_EQ(m_starts[0].arguments[0], taskPath);
  EXPECT_EQ(m_starts[0].workingDir, "");
  struct stat st {};
  ASSERT_EQ(::stat(taskPath.c_str(), &st), 0) << taskPath;
  // The task list carries the database password, so the file must be open to its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  platform::SharedBlock read;
  ASSERT_EQ(platform::SharedBlock::OpenExisting(m_env.reportBlock, platform::SharedAccess::kRead, 1,
                                                read),
            platform::SharedBlockResult::kOk);
  // The layout the reader depends on: data path at 0, a value at 1024 whose first byte is 1, task
  // file path at 1028, and the packed record from 2052, which is 1028 plus 1024.
  EXPECT_STREQ(reinterpret_cast<const char*>(read.Data()), "/data/a.qdr");
  EXPECT_EQ(read.Data()[1024], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.Data() + 1028)), taskPath);
  VYK90::ChlInfoS back;
  std::string message;
  ASSERT_GT(back.Unpack(read.Data() + 2052, read.Size() - 2052, message), 0u) << message;
  EXPECT_EQ(back.flags, 0x1C);
  EXPECT_EQ(back.test_info.test_id, 12u);

  EXPECT_TRUE(LogHas("保存 XML : " + taskPath));
  EXPECT_FALSE(LogHas(m_input.password));
}

TEST_F(HandoverCommandTest, ARunningReportProgramOnlyGetsTheBlockRefreshed)
{
  // The name comparison is case sensitive: "sorvane.exe" is not taken for the running program, so
  // a start follows. A refresh needs both a matching name and steps.
  struct Case {
    std::wstring running;
    bool steps;
    HandoverResult result;
    bool block;
  } cases[] = {
      {L"Sorvane.exe", true, HandoverResult::kRefreshed, true},
      {L"sorvane.exe", true, HandoverResult::kStarted, true},
      {L"Sorvane.exe", false, HandoverResult::kStarted, false},  // no steps: no block, a start
  };
  for (const Case& c : cases) {
    // The block of one round would still exist in the next, and the last row expects none, so each
    // round begins without it.
    platform::RemoveSharedBlock(m_env.reportBlock);
    m_starts.clear();
    m_env.runningPrograms = [&c] {
      return std::vector<handover::RunningProgram>{{4242, c.running}};
    };
    handover::ChannelSource source = MakeSource();
    if (!c.steps)
      source.programs.clear();
    EXPECT_EQ(handover::HandOverReport(source, "/d.qdr", m_input, m_env, m_keep), c.result);
    EXPECT_EQ(m_starts.size(), c.result == HandoverResult::kStarted ? 1u : 0u);
    EXPECT_EQ(BlockExists(m_env.reportBlock), c.block);
  }
  EXPECT_TRUE(LogHas("写入共享内存成功，报表程序已经存在，无需再次启动"));
}

TEST_F(HandoverCommandTest, ReportRefusalsStopBeforeBlockAndStart)
{
  struct Case {
    const char* what;
    // Spoils copies of otherwise good arguments, so a refusal can be tied to what the row changes.
    std::function<void(handover::ChannelSource&, handover::ReportTaskInput&,
                       handover::HandoverEnv&)>
        spoil;
    HandoverResult result;
    const char* logged;
    const wchar_t* told;  // in English, the fixture's language
  } cases[] = {
      {"path out of the base folder",
       [](auto&, auto& input, auto&) { input.pattern += "%Model%/../../../x.xls"; },
       HandoverResult::kBadName, "报表文件路径超出报表目录", L"The report path leaves its folder"},
      {"server text XML cannot carry",
       [](auto& source, auto&, auto&) { SetField(source.tests[0].server_addr, "a\x01"); },
       HandoverResult::kXmlFailed, "生成任务 XML 错误", L"Cannot build the task file"},
      {"report folder code page 936 cannot name",
       [](auto&, auto& input, auto&) {
         // Cleaning applies to the key values and not to the pattern, so this text reaches the
         // task list in Dir and SaveAs.
         input.pattern += platform::WideToGbkPath(L"Gr\u00F6\u00DFe \uC2DC\uD5D8/");
       },
       HandoverResult::kXmlFailed, "生成任务 XML 错误", L"Cannot build the task file"},
      {"task file not writable",
       [this](auto&, auto& input, auto& env) {
         // A plain file stands where a folder is needed, so the report folder cannot be made. The
         // program folder is the fallback for the task file and has to be missing as well, or the
         // save would succeed there.
         input.pattern = m_temp.Write("plain", "x") + "/r/";
         env.programDir = m_dir + "missing/";
       },
       HandoverResult::kSaveFailed, "保存 XML 失败", L"Cannot save the task file"},
      {"smaller existing block",
       [this](auto&, auto&, auto& env) {
         // The name outlives the local object, so the hand-over meets a block of 100 bytes, which
         // ends long before the record's offset of 2052.
         platform::SharedBlock small;
         platform::SharedBlock::CreateOrOpen(env.reportBlock, 100, small);
       },
       HandoverResult::kBlockFailed, "写入共享内存错误", L"Cannot write the shared memory block"},
  };
  for (const Case& c : cases) {
    platform::RemoveSharedBlock(m_env.reportBlock);
    m_starts.clear();
    m_told.clear();
    handover::ChannelSource source = MakeSource();
    handover::ReportTaskInput input = m_input;
    handover::HandoverEnv env = m_env;
    c.spoil(source, input, env);
    EXPECT_EQ(handover::HandOverReport(source, "/d.qdr", input, env, m_keep), c.result) << c.what;
    EXPECT_TRUE(m_starts.empty()) << c.what;
    EXPECT_TRUE(LogHas(c.logged)) << c.what;
    ASSERT_EQ(m_told.size(), 1u) << c.what;  // the user hears of it too
    // A search by rfind from position 0 can match at offset 0 alone, so this tests that the
    // message starts with the text.
    EXPECT_EQ(m_told[0].rfind(c.told, 0), 0u) << c.what;
  }
}

// The open file's path goes into the block's code page 936 field: a name that code page 936
// cannot hold is refused, and the user is told the whole path; no task file, block or start.
TEST_F(HandoverCommandTest, ADataPathOutsideCodePage936IsRefusedBeforeAnythingIsWritten)
{
  const std::wstring path = L"/data/Gr\u00F6\u00DFe \uC2DC\uD5D8.qdr";
  EXPECT_EQ(handover::HandOverReport(MakeSource(), platform::WideToGbkPath(path), m_input, m_env,
                                     m_keep),
            HandoverResult::kBadPath);
  EXPECT_TRUE(m_starts.empty());
  EXPECT_FALSE(BlockExists(m_env.reportBlock));
  // This is the name a successful hand-over of the same source would give the task file.
  EXPECT_FALSE(std::filesystem::exists(m_dir + "reports/" + DevTypeToStr(7) +
                                       "-16909060-3-5_12.xml"));
  ASSERT_EQ(m_told.size(), 1u);
  EXPECT_EQ(m_told[0], L"The path holds characters that code page 936 cannot hold, refused: " + path);
}

}  // namespace
