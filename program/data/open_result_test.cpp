#include "program/data/open_result.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "language/multi_lang.h"
#include "program/data/data_cache.h"
#include "program/data/data_test_fixture.h"
#include "tests/support/qdr_file_writer.h"

namespace {

using testsupport::Qdr9022FileDesc;

using datatest::kDcr;
using datatest::kTemp;

Qdr9022FileDesc Valid(uint64_t count = 10)
{
  Qdr9022FileDesc fileDesc;
  fileDesc.varIds = {kTemp, kDcr};
  fileDesc.steps = {{1, 1}};
  for (uint64_t i = 0; i < count; ++i) {
    testsupport::Qdr9022Fixed f;
    f.seq = static_cast<uint32_t>(i + 1);
    const auto rec = testsupport::Qdr9022Record(fileDesc.varIds, f, {});
    fileDesc.records.insert(fileDesc.records.end(), rec.begin(), rec.end());
  }
  return fileDesc;
}

class OpenResultTest : public datatest::DataTest {};

// Every way an open fails, as the code, its detail and the texts the shell shows.
TEST_F(OpenResultTest, OpenFailuresAsCodesAndTexts)
{
  struct Case {
    const char* name;
    std::function<std::wstring()> make;  // gives the path to open
    OpenCode code;
    uint64_t value;
    std::wstring chinese;
    std::wstring english;
  };
  auto write = [this](const char* name, Qdr9022FileDesc s) {
    EXPECT_TRUE(testsupport::WriteQdr9022File(PathOf(name), s));
    return WPathOf(name);
  };
  auto bytes = [this](const char* name, std::vector<uint8_t> b) {
    EXPECT_TRUE(testsupport::WriteBytesFile(PathOf(name), b));
    return WPathOf(name);
  };
  Qdr9022FileDesc badMagic = Valid();
  std::memcpy(badMagic.head.Magic, "TARVOY", 6);
  Qdr9022FileDesc unknown = Valid();
  unknown.head.QdrVer = 131;
  Qdr9022FileDesc zeroCode = Valid();  // a head whose format code was lost
  zeroCode.head.QdrVer = 0;
  // A version no reader knows, whose sections are not laid out as version 9022 lays them out.
  Qdr9022FileDesc unknownLayout = Valid();
  unknownLayout.head.QdrVer = 131;
  unknownLayout.stepSection = std::vector<uint8_t>(64, 0xEE);
  std::fill(unknownLayout.records.begin(), unknownLayout.records.end(), 0);
  Qdr9022FileDesc tooLong = Valid(0);  // 36 + 8 + 26 x 32 = 876 bytes a record
  for (uint32_t i = 0; i < 26; ++i)
    tooLong.varIds.push_back(0x01B00001 + i);
  tooLong.records = std::vector<uint8_t>(876 * 4, 0x55);
  Qdr9022FileDesc damaged = Valid();
  damaged.omitStepSection = true;
  std::fill(damaged.records.begin(), damaged.records.end(), 0);  // no record says its length
  Qdr9022FileDesc badFirst = Valid();  // a whole step section over a first record that is not one
  badFirst.records[0] = 0;
  const uint64_t length = testsupport::Qdr9022RecordLength(badFirst.varIds);
  Qdr9022FileDesc partRecord = Valid(1);
  partRecord.records.resize(partRecord.records.size() / 2);  // half a record
  const VYK90::st_QDR_HeadInfo_9022 head;  // its record region starts at the end of the head
  const uint64_t regionAt = head.RecordDataSeg.Pos;
  VYK90::st_QDR_HeadInfo_9022 beyond;  // a region that starts a head's length past the end
  beyond.RecordDataSeg.Pos = 2048;

  const Case cases[] = {
      {"missing", [this] { return WPathOf("nothing_here.qdr"); }, OpenCode::kMissing, 0,
       L"文件不存在", L"The file does not exist."},
      {"folder",
       [this] {
         ::mkdir(PathOf("folder.qdr").c_str(), 0700);
         return WPathOf("folder.qdr");
       },
       OpenCode::kNotAFile, 0, L"所选路径不是文件", L"The path names a folder, not a file."},
      // A pipe would block a read for ever and a device never ends: neither is read at all.
      {"pipe",
       [this] {
         ::mkfifo(PathOf("pipe.qdr").c_str(), 0600);
         return WPathOf("pipe.qdr");
       },
       OpenCode::kNotRegular, 0, L"不是普通文件",
       L"The path names a pipe, device or socket, not a regular file."},
      {"device", [] { return std::wstring(L"/dev/zero"); }, OpenCode::kNotRegular, 0,
       L"不是普通文件", L"The path names a pipe, device or socket, not a regular file."},
      {"too short", [&] { return bytes("short.qdr", std::vector<uint8_t>(1023, 0)); },
       OpenCode::kTooShort, 1023, L"无效的QDR文件, 文件长度太小",
       L"Not a test-data file: the file is too short (1023 bytes)."},
      {"bad magic", [&] { return write("magic.qdr", badMagic); }, OpenCode::kBadMagic, 0,
       L"文件标识不为: TARVOX", L"Not a test-data file: the file mark is not TARVOX."},
      {"unknown version", [&] { return write("unknown.qdr", unknown); }, OpenCode::kUnknownVersion,
       131, L"无法识别的qdr文件版本(131)", L"Unknown Qdr Version(131)."},
      {"unknown version laid out otherwise", [&] { return write("unknown2.qdr", unknownLayout); },
       OpenCode::kUnknownVersion, 131, L"无法识别的qdr文件版本(131)", L"Unknown Qdr Version(131)."},
      {"format code 0", [&] { return write("zero.qdr", zeroCode); }, OpenCode::kUnknownVersion, 0,
       L"无法识别的qdr文件版本(0)", L"Unknown Qdr Version(0)."},
      {"bad record length", [&] { return write("long.qdr", tooLong); }, OpenCode::kBadRecordLength,
       876, L"无效的DF数据长度: 876, 有效范围 36 - 804",
       L"Invalid record length 876; records of 36 to 804 bytes can be read."},
      {"no record yet: the region starts at the end",
       [&] { return bytes("head.qdr", testsupport::HeadBytes(head)); }, OpenCode::kNoRecords, 0,
       L"文件中没有完整的记录数据", L"The file holds no whole record."},
      {"region past the end", [&] { return bytes("beyond.qdr", testsupport::HeadBytes(beyond)); },
       OpenCode::kRegionPastEnd, 2048, L"记录数据区的起始位置(2048)超出文件末尾",
       L"The record region (at byte 2048) starts past the end of the file."},
      {"no whole record", [&] { return write("part.qdr", partRecord); }, OpenCode::kNoRecords, 0,
       L"文件中没有完整的记录数据", L"The file holds no whole record."},
      {"records that do not match the step section",
       [&] { return write("badfirst.qdr", badFirst); }, OpenCode::kBadRecords, length,
       L"记录数据与工步信息中的记录长度(" + std::to_wstring(length) + L")不符, 无法确定记录数据长度",
       L"The records do not match the record length of the step section (" +
           std::to_wstring(length) + L" bytes), and no record length can be found in them."},
      {"damaged step section", [&] { return write("damaged.qdr", damaged); },
       OpenCode::kDamagedSteps, 0, L"工步信息损坏, 无法确定记录数据长度",
       L"The step section is damaged and the record length cannot be found."},
  };
  ASSERT_EQ(regionAt, 1024u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDataCache cache;
    EXPECT_FALSE(cache.Open(c.make()));
    const OpenResult& r = cache.GetOpenResult();
    EXPECT_EQ(r.code, c.code) << OpenCodeName(r.code);
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(OpenResultText(r, false), c.chinese);
    EXPECT_EQ(OpenResultText(r, true), c.english);
  }

  // The text follows the language manager.
  auto& lang = MultiLang::MultiLangMng::Instance();
  const OpenResult missing = OpenResult::Fail(OpenCode::kMissing);
  lang.SetCurLangType(1);
  EXPECT_EQ(OpenResultText(missing), L"The file does not exist.");
  lang.SetCurLangType(0);
  EXPECT_EQ(OpenResultText(missing), L"文件不存在");

  // A file that opens says so.
  CDataCache cache;
  ASSERT_TRUE(cache.Open(write("valid.qdr", Valid())));
  EXPECT_TRUE(cache.GetOpenResult().Ok());
}

// What an open of a file without read permission gives: its code and its English text.
std::string OpenUnreadable(const std::wstring& path)
{
  CDataCache cache;
  if (cache.Open(path))
    return "opened";
  return std::string(OpenCodeName(cache.GetOpenResult().code)) + " " +
         platform::WideToUtf8(OpenResultText(cache.GetOpenResult(), true));
}

// An id no account and no group uses, for a child that must not be the superuser.
uid_t ThrowawayId()
{
  for (uid_t id = 61000; id < 65000; ++id)
    if (::getpwuid(id) == nullptr && ::getgrgid(id) == nullptr)
      return id;
  return 65534;
}

// The superuser reads every file: run as root, the open runs in a child that has given up root
// for a throwaway id without groups, which the test folder lets through and the file does not.
std::string OpenUnreadableUnprivileged(const std::string& dir, const std::wstring& path)
{
  if (::geteuid() != 0)
    return OpenUnreadable(path);
  if (::chmod(dir.c_str(), 0711) != 0)
    return "cannot open the folder to the child";
  int out[2];
  if (::pipe(out) != 0)
    return "no pipe";
  const uid_t id = ThrowawayId();
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    std::string said = "cannot give up root";
    if (::setgroups(0, nullptr) == 0 && ::setresgid(id, id, id) == 0 &&
        ::setresuid(id, id, id) == 0)
      said = ::geteuid() == 0 ? "still root" : OpenUnreadable(path);
    const bool whole = ::write(out[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
    ::_exit(whole ? 0 : 1);
  }
  ::close(out[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return "the child failed: " + said;
  return said;
}

TEST_F(OpenResultTest, UnreadableFileIsNoPermission)
{
  ASSERT_TRUE(testsupport::WriteQdr9022File(PathOf("locked.qdr"), Valid()));
  ASSERT_EQ(::chmod(PathOf("locked.qdr").c_str(), 0), 0);
  EXPECT_EQ(OpenUnreadableUnprivileged(m_dir, WPathOf("locked.qdr")),
            std::string(OpenCodeName(OpenCode::kNoPermission)) +
                " There is no permission to read the file.");
}

// Files opened at once on several threads, each by a cache that carries the reporter of its own
// opener: every reporter hears its own file's openings and message boxes, and nothing of the
// others'. A cache without a reporter leaves its message box to the log.
TEST_F(OpenResultTest, FilesOpenedAtOnceReportToTheirOwnReporters)
{
  Qdr9022FileDesc v131 = Valid();
  v131.head.QdrVer = 131;
  Qdr9022FileDesc v132 = Valid();
  v132.head.QdrVer = 132;
  Qdr9022FileDesc mismatch = Valid();  // its steps declare 40-byte records; they hold 44
  mismatch.stepSection = testsupport::Qdr9022StepSection({kTemp}, mismatch.steps);
  ASSERT_TRUE(testsupport::WriteQdr9022File(PathOf("v131.qdr"), v131));
  ASSERT_TRUE(testsupport::WriteQdr9022File(PathOf("v132.qdr"), v132));
  ASSERT_TRUE(testsupport::WriteQdr9022File(PathOf("mismatch.qdr"), mismatch));
  ASSERT_TRUE(testsupport::WriteQdr9022File(PathOf("valid.qdr"), Valid()));
  struct Case {
    const char* file;
    bool opens;
    std::wstring box;  // what every box of the file holds; empty: no box
  };
  const Case cases[] = {
      {"v131.qdr", false, L"无法识别的qdr文件版本(131)"},
      {"v132.qdr", false, L"无法识别的qdr文件版本(132)"},
      {"mismatch.qdr", true, L"真实一条DF长度为: 44"},
      {"valid.qdr", true, L""},
  };
  constexpr size_t kFiles = std::size(cases);
  constexpr int kRounds = 25;
  datatest::HeardReporter heard[kFiles];
  std::atomic<int> wrongResults[kFiles] = {};
  std::atomic<size_t> ready = 0;
  std::vector<std::thread> openers;
  for (size_t i = 0; i < kFiles; ++i) {
    openers.emplace_back([&, i] {
      ++ready;
      while (ready.load() < kFiles) {
      }
      for (int round = 0; round < kRounds; ++round) {
        CDataCache cache;
        cache.SetReporter(&heard[i]);
        if (cache.Open(WPathOf(cases[i].file)) != cases[i].opens)
          ++wrongResults[i];
      }
    });
  }
  for (std::thread& t : openers)
    t.join();
  for (size_t i = 0; i < kFiles; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.file);
    EXPECT_EQ(wrongResults[i].load(), 0);
    const std::vector<std::wstring> openings(c.opens ? kRounds : 0, WPathOf(c.file));
    EXPECT_EQ(heard[i].openings, openings);
    ASSERT_EQ(heard[i].boxes.size(), c.box.empty() ? 0u : size_t{kRounds});
    for (const std::wstring& box : heard[i].boxes)
      EXPECT_NE(box.find(c.box), std::wstring::npos) << platform::WideToUtf8(box);
  }

  CDataCache unheard;
  EXPECT_FALSE(unheard.Open(WPathOf("v131.qdr")));
  EXPECT_TRUE(
      LogHas("data_notify::ShowMessageBox: " + datatest::Gbk(u8"无法识别的qdr文件版本(131)")));
}

}  // namespace
