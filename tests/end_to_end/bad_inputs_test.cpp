// Files a user may try to open, whole, damaged or no test-data file at all: what the data layer
// makes of each, the text the user is shown and the records kept. The cases that depend on file
// permissions run in the probe program as an unprivileged user (the tests themselves may run as
// the superuser, who reads every file).
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "program/data/open_result.h"
#include "tests/support/open_probe.h"
#include "tests/support/qdr_file_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::OpenOutcome;
using testsupport::Qdr9022FileDesc;

constexpr uint32_t kTemp = 0x01700028;
constexpr uint32_t kRecordsPerStep = 20;
constexpr uid_t kNobody = 65534;

// A test of records / 20 steps (charge, rest and discharge in turn), followed, as the files of the
// test system are, by the test information, the step section, one open-circuit and one step-end
// record per step and an extended log. With `regionLast` those sections come first and the
// records last.
Qdr9022FileDesc CellTest(uint32_t records, bool regionLast = false)
{
  static const uint8_t kTypes[] = {1, 4, 2};
  Qdr9022FileDesc fileDesc;
  fileDesc.varIds = {kTemp};
  fileDesc.steps.clear();
  const uint32_t steps = records / kRecordsPerStep;
  for (uint32_t s = 0; s < steps; ++s)
    fileDesc.steps.emplace_back(static_cast<uint8_t>(s + 1), kTypes[s % 3]);
  for (uint32_t i = 0; i < records; ++i) {
    const auto [stepNo, stepType] = fileDesc.steps[i / kRecordsPerStep];
    testsupport::Qdr9022Fixed f;
    f.stepNo = stepNo;
    f.stepType = stepType;
    f.seq = i + 1;
    f.timeSec = 1700000000 + i;
    testsupport::PutCellValues(f, static_cast<double>(i % kRecordsPerStep + 1),
                               3.5 + 0.001 * static_cast<double>(i % kRecordsPerStep));
    const auto rec = testsupport::Qdr9022Record(fileDesc.varIds, f, {{kTemp, 25.0f}});
    fileDesc.records.insert(fileDesc.records.end(), rec.begin(), rec.end());
    const uint32_t inStep = i % kRecordsPerStep;
    if (inStep == 0)
      fileDesc.openVolt.insert(fileDesc.openVolt.end(), rec.begin(), rec.end());
    if (inStep + 1 == kRecordsPerStep)
      fileDesc.stepEnd.insert(fileDesc.stepEnd.end(), rec.begin(), rec.end());
  }
  fileDesc.tests = {testsupport::MakeTestInfo(5)};
  fileDesc.extLog = std::vector<uint8_t>(2 * 451, 0);
  fileDesc.regionOffset = regionLast ? 1 : 0;  // 1: right after the sections
  return fileDesc;
}

uint64_t RecordLength()
{
  return testsupport::Qdr9022RecordLength({kTemp});
}

std::string ReadBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class BadInputsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_dir.Made());
    // The unprivileged user reaches the folder and its probe, and has a state folder of its own.
    ASSERT_EQ(::chmod(m_dir.Path().c_str(), 0755), 0);
    std::filesystem::create_directory(m_dir.Path() + "state");
    std::filesystem::create_directory(m_dir.Path() + "log");
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown((m_dir.Path() + "state").c_str(), kNobody, kNobody), 0);
    }
    CLogFile::GetInstance().SetLogName((m_dir.Path() + "log/T").c_str());
  }
  void TearDown() override { CLogFile::GetInstance().Close(); }

  std::string PathOf(const std::string& name) const { return m_dir.Path() + name; }

  std::string Write(const std::string& name, const Qdr9022FileDesc& fileDesc)
  {
    EXPECT_TRUE(testsupport::WriteQdr9022File(PathOf(name), fileDesc));
    return PathOf(name);
  }
  std::string WriteBytes(const std::string& name, const std::string& bytes)
  {
    return m_dir.Write(name, bytes);
  }
  // The file cut to its first `size` bytes, under a new name.
  std::string CutCopy(const std::string& from, const std::string& name, uint64_t size)
  {
    return WriteBytes(name, ReadBytes(from).substr(0, size));
  }

  // Runs the probe on the path as the unprivileged user (as this user when it is not the
  // superuser). Fails the test when the probe cannot run.
  OpenOutcome ProbeAsUser(const std::string& path)
  {
    OpenOutcome outcome;
    const std::string probe = PathOf("open_probe");
    if (!std::filesystem::exists(probe)) {
      std::filesystem::copy_file(KETRIN_OPEN_PROBE, probe);
      std::filesystem::permissions(probe, std::filesystem::perms(0755));
    }
    // Everything the child needs is made before it starts.
    std::string probeArg = probe;
    std::string pathArg = path;
    std::string state = "XDG_STATE_HOME=" + PathOf("state");
    std::string home = "HOME=" + PathOf("state");
    char* argv[] = {probeArg.data(), pathArg.data(), nullptr};
    char* envp[] = {state.data(), home.data(), nullptr};
    const bool drop = ::geteuid() == 0;
    int fds[2];
    if (::pipe(fds) != 0) {
      ADD_FAILURE() << "no pipe";
      return outcome;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      if (drop && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                   ::setresuid(kNobody, kNobody, kNobody) != 0))
        ::_exit(126);
      ::execve(argv[0], argv, envp);
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string line;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
      line.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "probe status " << status;
    EXPECT_TRUE(testsupport::ParseOutcomeLine(line, outcome)) << line;
    return outcome;
  }

  testsupport::TempDir m_dir{"bad_inputs"};
};

TEST_F(BadInputsTest, WhatEachFileGivesTheUser)
{
  const uint64_t length = RecordLength();
  const std::string valid = Write("valid.qdr", CellTest(300));
  const uint64_t validSize = std::filesystem::file_size(valid);

  Qdr9022FileDesc overSections = CellTest(300);
  overSections.storedRegionLength = validSize;  // the length of the whole file
  Qdr9022FileDesc over500 = CellTest(500);
  const std::string probe500 = Write("probe500.qdr", over500);
  over500.storedRegionLength = std::filesystem::file_size(probe500) - 1024;  // to the file's end
  Qdr9022FileDesc pastEnd = CellTest(300, true);
  pastEnd.storedRegionLength = 500 * length;
  Qdr9022FileDesc oneShort = CellTest(300);
  oneShort.storedRegionLength = 300 * length - 1;
  Qdr9022FileDesc garbledSteps = CellTest(300);
  garbledSteps.stepSection = std::vector<uint8_t>(256, 0xEE);  // overwritten in place
  Qdr9022FileDesc toEnd = CellTest(300, true);
  toEnd.storedRegionLength = 0;  // "to the end of the file", as a running test writes it
  const std::string running = Write("running.qdr", toEnd);
  // The same running test after its computer lost power: the end of the file reads as zeros.
  Qdr9022FileDesc zeroTail = toEnd;
  std::fill(zeroTail.records.end() - static_cast<std::ptrdiff_t>(3 * length),
            zeroTail.records.end(), 0);
  const uint64_t regionAt = std::filesystem::file_size(running) - 300 * length;
  // The valid file's sections after its records, where a cut copy may end.
  VYK90::st_QDR_HeadInfo_9022 validHead;
  std::memcpy(&validHead, ReadBytes(valid).data(), sizeof validHead);
  const VYK90::SegInfo stepSeg = validHead.StepInfoSeg;
  const VYK90::SegInfo extLogSeg = validHead.ExtLogInfoSeg;
  const uint64_t recordsEnd = uint64_t{validHead.RecordDataSeg.Pos} + 300 * length;
  ASSERT_EQ(uint64_t{validHead.TestInfoSeg.Pos}, recordsEnd);

  std::mt19937 random(7);
  std::string noise(4096, '\0');
  for (char& c : noise)
    c = static_cast<char>(random());

  struct Case {
    const char* name;
    std::function<std::string()> make;  // gives the path to open
    bool asUser;                        // opened by the probe as the unprivileged user
    OpenCode code;
    DamageCode damage;
    uint64_t records;  // records kept and read
    size_t steps;
    std::wstring english;  // what the user is shown (the message of a failure or the warning)
    std::wstring chinese;
  };
  const Case cases[] = {
      {"valid", [&] { return valid; }, false, OpenCode::kOk, DamageCode::kNone, 300, 15, L"", L""},
      {"missing", [&] { return PathOf("nothing_here.qdr"); }, false, OpenCode::kMissing,
       DamageCode::kNone, 0, 0, L"The file does not exist.", L"文件不存在"},
      {"folder",
       [&] {
         std::filesystem::create_directory(PathOf("folder.qdr"));
         return PathOf("folder.qdr");
       },
       false, OpenCode::kNotAFile, DamageCode::kNone, 0, 0, L"The path names a folder, not a file.",
       L"所选路径不是文件"},
      {"unreadable",
       [&] {
         const std::string path = Write("locked.qdr", CellTest(300));
         ::chmod(path.c_str(), 0);
         return path;
       },
       true, OpenCode::kNoPermission, DamageCode::kNone, 0, 0,
       L"There is no permission to read the file.", L"没有读取该文件的权限"},
      {"without write permission",
       [&] {
         const std::string path = Write("readonly.qdr", CellTest(300));
         ::chmod(path.c_str(), 0444);
         return path;
       },
       true, OpenCode::kOk, DamageCode::kNone, 300, 15, L"", L""},
      {"empty", [&] { return WriteBytes("empty.qdr", ""); }, false, OpenCode::kTooShort,
       DamageCode::kNone, 0, 0, L"Not a test-data file: the file is too short (0 bytes).",
       L"无效的QDR文件, 文件长度太小"},
      {"random bytes", [&] { return WriteBytes("noise.qdr", noise); }, false, OpenCode::kBadMagic,
       DamageCode::kNone, 0, 0, L"Not a test-data file: the file mark is not TARVOX.",
       L"文件标识不为: TARVOX"},
      {"cut at 100 bytes", [&] { return CutCopy(valid, "cut100.qdr", 100); }, false,
       OpenCode::kTooShort, DamageCode::kNone, 0, 0,
       L"Not a test-data file: the file is too short (100 bytes).", L"无效的QDR文件, 文件长度太小"},
      {"cut at 1,024 bytes", [&] { return CutCopy(valid, "cut1024.qdr", 1024); }, false,
       OpenCode::kNoRecords, DamageCode::kNone, 0, 0, L"The file holds no whole record.",
       L"文件中没有完整的记录数据"},
      // A test that has just started: its sections written, the record region starting at the
      // file's end; and the same head over a file cut before its region.
      {"no record yet", [&] { return CutCopy(running, "started.qdr", regionAt); }, false,
       OpenCode::kNoRecords, DamageCode::kNone, 0, 0, L"The file holds no whole record.",
       L"文件中没有完整的记录数据"},
      {"cut before the region", [&] { return CutCopy(running, "cutregion.qdr", regionAt - 1); },
       false, OpenCode::kRegionPastEnd, DamageCode::kNone, 0, 0,
       L"The record region (at byte " + std::to_wstring(regionAt) +
           L") starts past the end of the file.",
       L"记录数据区的起始位置(" + std::to_wstring(regionAt) + L")超出文件末尾"},
      {"cut mid-record",
       [&] { return CutCopy(running, "cutrecord.qdr", regionAt + 150 * length + length / 2); },
       false, OpenCode::kOk, DamageCode::kCutInRecord, 150, 8,
       L"The file is damaged: it ends inside a record. The 150 whole records before it are shown.",
       L"文件已损坏: 文件在一条记录中间结束, 只显示其前的 150 条完整记录"},
      // The head's region length is one byte short; the sections follow it, the file goes on.
      {"running test whose last records read as zeros",
       [&] { return Write("zerotail.qdr", zeroTail); }, false, OpenCode::kOk, DamageCode::kNone,
       300, 16, L"", L""},
      {"region one byte short of whole records", [&] { return Write("short.qdr", oneShort); },
       false, OpenCode::kOk, DamageCode::kRegionNotWholeRecords, 299, 15,
       L"The file is damaged: its record region is not a whole number of records long. The 299 "
       L"whole records in it are shown.",
       L"文件已损坏: 记录数据区的长度不是整数条记录, 只显示其中的 299 条完整记录"},
      {"region past the end", [&] { return Write("pastend.qdr", pastEnd); }, false, OpenCode::kOk,
       DamageCode::kRegionPastEnd, 300, 15,
       L"The file is damaged: its record region reaches past the end of the file. The 300 whole "
       L"records in the file are shown.",
       L"文件已损坏: 记录数据区超出文件末尾, 只显示文件中的 300 条完整记录"},
      {"region over the tail sections", [&] { return Write("over.qdr", overSections); }, false,
       OpenCode::kOk, DamageCode::kRegionOverSection, 300, 15,
       L"The file is damaged: its record region runs into the file's other sections. The 300 "
       L"whole records before them are shown.",
       L"文件已损坏: 记录数据区与文件中的其他数据重叠, 只显示其前的 300 条完整记录"},
      {"500 records, region to the end over the tail sections",
       [&] { return Write("over500.qdr", over500); }, false, OpenCode::kOk,
       DamageCode::kRegionOverSection, 500, 25,
       L"The file is damaged: its record region runs into the file's other sections. The 500 "
       L"whole records before them are shown.",
       L"文件已损坏: 记录数据区与文件中的其他数据重叠, 只显示其前的 500 条完整记录"},
      // A copy that stopped after the records, or inside the sections after them: every record
      // is shown, what the lost sections held is not, and the user is told which they are.
      {"cut right after the records", [&] { return CutCopy(valid, "cutsections.qdr", recordsEnd); },
       false, OpenCode::kOk, DamageCode::kSectionPastEnd, 300, 15,
       L"The file is damaged: the end of the file cuts off its test information, step "
       L"information, step-end records, open-circuit voltages, extended log, which cannot be "
       L"read. The 300 whole records in the file are shown.",
       L"文件已损坏: 文件末尾截断了测试信息、工步信息、工步终止数据、开路电压、扩展日志信息, "
       L"无法读取; 显示文件中的 300 条完整记录"},
      {"cut inside the step section",
       [&] { return CutCopy(valid, "cutsteps.qdr", stepSeg.Pos + stepSeg.Len / 2); }, false,
       OpenCode::kOk, DamageCode::kSectionPastEnd, 300, 15,
       L"The file is damaged: the end of the file cuts off its step information, step-end "
       L"records, open-circuit voltages, extended log, which cannot be read. The 300 whole "
       L"records in the file are shown.",
       L"文件已损坏: 文件末尾截断了工步信息、工步终止数据、开路电压、扩展日志信息, 无法读取; "
       L"显示文件中的 300 条完整记录"},
      {"step section garbled", [&] { return Write("garbledsteps.qdr", garbledSteps); }, false,
       OpenCode::kOk, DamageCode::kStepsUnreadable, 300, 15,
       L"The file is damaged: its step information cannot be read, so the records' values other "
       L"than voltage, current, capacity and energy are not shown. The 300 whole records in the "
       L"file are shown.",
       L"文件已损坏: 工步信息无法读取, 记录中电压、电流、容量、能量以外的数据不显示; "
       L"显示文件中的 300 条完整记录"},
      {"cut inside the extended log",
       [&] { return CutCopy(valid, "cutlog.qdr", extLogSeg.Pos + 451 + 100); }, false,
       OpenCode::kOk, DamageCode::kSectionPastEnd, 300, 15,
       L"The file is damaged: the end of the file cuts off its extended log, which cannot be "
       L"read. The 300 whole records in the file are shown.",
       L"文件已损坏: 文件末尾截断了扩展日志信息, 无法读取; 显示文件中的 300 条完整记录"},
  };
  ASSERT_EQ(uint64_t{extLogSeg.Pos} + extLogSeg.Len, validSize);  // the log is the file's last section
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.make();
    const OpenOutcome got =
        c.asUser ? ProbeAsUser(path) : testsupport::ProbeOpen(platform::FsPathToWide(path));
    EXPECT_EQ(got.opened, c.code == OpenCode::kOk);
    EXPECT_EQ(got.result.code, c.code) << OpenCodeName(got.result.code);
    EXPECT_EQ(got.damage.code, c.damage) << DamageCodeName(got.damage.code);
    if (got.opened) {
      EXPECT_EQ(got.records, c.records);
      EXPECT_EQ(got.damage.recordsKept, c.damage == DamageCode::kNone ? 0 : c.records);
    }
    EXPECT_EQ(got.read, c.records);
    EXPECT_EQ(got.steps, c.steps);
    const std::wstring english =
        got.opened ? OpenDamageText(got.damage, true) : OpenResultText(got.result, true);
    const std::wstring chinese =
        got.opened ? OpenDamageText(got.damage, false) : OpenResultText(got.result, false);
    EXPECT_EQ(english, c.english) << platform::WideToUtf8(english);
    EXPECT_EQ(chinese, c.chinese) << platform::WideToUtf8(chinese);
  }

  // The log keeps a line for every damaged file (this file's narrow texts are code page 936).
  std::string log;
  for (const auto& entry : std::filesystem::directory_iterator(PathOf("log")))
    log += ReadBytes(entry.path().string());
  std::vector<std::string> lines;
  for (size_t from = 0, end; from < log.size(); from = end + 1) {
    end = log.find('\n', from);
    if (end == std::string::npos)
      end = log.size();
    lines.push_back(log.substr(from, end - from));
  }
  for (const char* name : {"/cutrecord.qdr", "/pastend.qdr", "/over.qdr", "/over500.qdr",
                           "/cutsections.qdr", "/cutsteps.qdr", "/cutlog.qdr"}) {
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [name](const std::string& line) {
      return line.find(name) != std::string::npos && line.find("文件已损坏(") != std::string::npos;
    })) << name;
  }
}

}  // namespace
