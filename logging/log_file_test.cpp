#include "logging/log_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "logging/log_test_fixture.h"
#include "platform/base/codepage.h"
#include "platform/base/file_io.h"
#include "platform/base/fs.h"
#include "tests/support/temp_dir.h"

namespace {

using logtest::FakeClock;
using logtest::Gbk;
using logtest::LogFileTest;
using logtest::ParseLine;
using logtest::ReadFile;
using logtest::ReadLines;

TEST_F(LogFileTest, NamesTheDailyFileAndHeadsEveryLine)
{
  m_log.WriteLog(2, 0, "open %s: %I64d", "VYKCnfg.xml", int64_t{-7});
  EXPECT_EQ(ReadFile(DayFile()), Gbk(u8"[2021-09-16 08:03:07:045 错误] open VYKCnfg.xml: -7\r\n"));
  EXPECT_EQ(DayFile(), m_dir + "KETRIN20210916_" + std::to_string(platform::ProcessId()) + ".log");
}

TEST_F(LogFileTest, WritesOnlySwitchedOnLevelsWithTheirNames)
{
  struct Case {
    int level;
    const char8_t* name;  // null: not written
  } cases[] = {
      {-1, nullptr}, {0, nullptr}, {1, u8"警告"}, {2, u8"错误"}, {3, u8"致命"},
      {4, nullptr},  {5, nullptr}, {6, nullptr},  {7, nullptr},
  };
  std::vector<std::string> want;
  for (const Case& c : cases) {
    m_log.WriteLog(c.level, 0, "log %d", c.level);
    const std::string text = "buf " + std::to_string(c.level);
    m_log.WriteBuf(c.level, 0, text.data(), static_cast<int>(text.size()));
    EXPECT_EQ(m_log.CheckLevel(c.level), c.name != nullptr) << c.level;
    if (c.name != nullptr) {
      want.push_back(Gbk(c.name) + "|log " + std::to_string(c.level));
      want.push_back(Gbk(c.name) + "|" + text);
    }
  }
  std::vector<std::string> got;
  for (const std::string& line : ReadLines(DayFile())) {
    const logtest::Line parsed = ParseLine(line);
    ASSERT_TRUE(parsed.ok) << line;
    got.push_back(parsed.level + "|" + parsed.text);
  }
  EXPECT_EQ(got, want);
}

TEST_F(LogFileTest, TextsAreWrittenAsGivenOrNotAtAll)
{
  const std::string fits(CLogFile::kBufferSize - 1, 'x');
  m_log.WriteLog(2, 0, "%s", fits.c_str());             // text + terminator fill the buffer
  m_log.WriteLog(2, 0, "%s", (fits + "y").c_str());     // one byte too many: nothing
  m_log.WriteLog(2, 0, "%s", "");                       // empty text: nothing
  m_log.WriteLog(2, 0, nullptr);                        // no format: nothing
  m_log.WriteLog(2, 0, "a\nb %S %s", L"宽字", "中文");  // inner LF kept, wide text in GBK
  m_log.WriteBuf(2, 0, "n\0ul", 4);                     // the given bytes, a NUL included
  m_log.WriteBuf(2, 0, "", 0);                          // an empty line
  m_log.WriteBuf(2, 0, nullptr, 3);                     // nothing
  m_log.WriteBuf(2, 0, "abc", -1);                      // nothing

  std::vector<std::string> texts;
  for (const std::string& line : ReadLines(DayFile()))
    texts.push_back(ParseLine(line).text);
  const std::vector<std::string> want = {fits, Gbk(u8"a\nb 宽字 中文"), std::string("n\0ul", 4),
                                         ""};
  EXPECT_EQ(texts, want);
}

TEST_F(LogFileTest, CapsLinesPerKeyAndFileExactly)
{
  const char text[] = "line";
  for (int i = 0; i < CLogFile::kLineCap + 2; ++i)
    m_log.WriteBuf(2, 7, text, 4);
  for (int i = 0; i < CLogFile::kLineCapOfKey + 2; ++i)
    m_log.WriteBuf(1, 8888, text, 4);
  m_log.WriteBuf(2, 9, text, 4);
  const std::vector<std::string> lines = ReadLines(DayFile());
  EXPECT_EQ(lines.size(), size_t{10001 + 500001 + 1});

  // The first line of the next day goes to the next file, where every key starts again.
  FakeClock::now = platform::LocalTime{2021, 9, 5, 17, 0, 0, 0, 0};
  for (int i = 0; i < 3; ++i)
    m_log.WriteBuf(2, 7, text, 4);
  EXPECT_EQ(ReadLines(DayFile()).size(), size_t{3});
  EXPECT_EQ(DayFile(), m_dir + "KETRIN20210917_" + std::to_string(platform::ProcessId()) + ".log");
}

TEST_F(LogFileTest, RefusesNamesLongerThanTheirFields)
{
  m_log.WriteBuf(2, 0, "first", 5);
  m_log.SetLogName(nullptr);
  m_log.SetLogName("");
  m_log.SetLogName((m_dir + std::string(CLogFile::kNameSize, 'n')).c_str());
  m_log.WriteBuf(2, 0, "second", 6);
  EXPECT_EQ(ReadLines(DayFile()).size(), size_t{2}) << "a refused name changed the file";

  // A name that fits its field but whose file name would not: the line is dropped.
  const std::string longName = m_dir + std::string(CLogFile::kNameSize - 1 - m_dir.size(), 'n');
  m_log.SetLogName(longName.c_str());
  m_log.WriteBuf(2, 0, "dropped", 7);
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_dir))
    ++files;
  EXPECT_EQ(files, size_t{1});

  // A name with '\' separators below an existing folder.
  std::filesystem::create_directory(m_dir + "sub");
  m_log.SetLogName((m_dir + "sub\\Dovrel").c_str());
  m_log.WriteBuf(2, 0, "third", 5);
  EXPECT_EQ(ReadLines(DayFile("sub/Dovrel")).size(), size_t{1});
}

// A log name whose folder code page 936 cannot hold, or whose folder's name holds a backslash (a
// narrow path, as the program folder gives it), writes into that folder; a line that names the
// folder is code page 936, each character the code page has not written '?'.
TEST_F(LogFileTest, ALogInAFolderNamedOutsideCodePage936IsWrittenThere)
{
  for (const char* sub : {reinterpret_cast<const char*>(u8"Größe 시험😀"), "ket\\dir"}) {
    SCOPED_TRACE(sub);
    const std::string folder = m_dir + sub;
    std::filesystem::create_directory(folder);
    const std::string name = platform::FsPathToGbkPath(folder + "/KETRIN");
    m_log.SetLogName(name.c_str());
    m_log.WriteLog(2, 0, "open %s", (name + ".qdr").c_str());
    const std::vector<std::string> lines = ReadLines(DayFile(std::string(sub) + "/KETRIN"));
    ASSERT_EQ(lines.size(), size_t{1});
    EXPECT_EQ(ParseLine(lines[0]).text,
              "open " + platform::WideToGbk(platform::FsPathToWide(folder)) + "/KETRIN.qdr");
  }
}

TEST_F(LogFileTest, ASecondWriterOfTheSameFileIsKeptOut)
{
  CLogFile other;
  other.SetClock(FakeClock::Clock());
  other.SetLogName((m_dir + "KETRIN").c_str());
  m_log.WriteBuf(2, 0, "mine", 4);
  other.WriteBuf(2, 0, "other", 5);  // the file is held: dropped
  m_log.Close();
  other.WriteBuf(2, 0, "other", 5);  // free again
  const std::vector<std::string> lines = ReadLines(DayFile());
  ASSERT_EQ(lines.size(), size_t{2});
  EXPECT_EQ(ParseLine(lines[0]).text, "mine");
  EXPECT_EQ(ParseLine(lines[1]).text, "other");
}

// Through the in-memory file system: a failed write loses its line only; a file another writer
// holds gets nothing; a file that cannot be opened is tried again at the next line.
TEST_F(LogFileTest, FailuresOfTheFileAreConfinedToTheirLine)
{
  platform::MemoryFiles files;
  m_log.SetFileSystem(files);
  const std::string file = DayFile();
  m_log.WriteLog(2, 0, "one");
  files.FailAt(platform::FileOp::kWrite);
  m_log.WriteLog(2, 0, "lost");
  m_log.WriteLog(2, 0, "three");
  EXPECT_EQ(files.Contents(file), Gbk(u8"[2021-09-16 08:03:07:045 错误] one\r\n"
                                      u8"[2021-09-16 08:03:07:045 错误] three\r\n"));

  m_log.Close();
  m_log.SetLogName((m_dir + "OTHER").c_str());
  files.FailAt(platform::FileOp::kOpen);
  m_log.WriteLog(2, 0, "not opened");
  m_log.WriteLog(2, 0, "opened");
  EXPECT_EQ(files.Contents(DayFile("OTHER")), Gbk(u8"[2021-09-16 08:03:07:045 错误] opened\r\n"));

  m_log.Close();
  m_log.SetLogName((m_dir + "KETRIN").c_str());
  auto holder = files.Open(file, platform::OpenMode::kAppend, true);
  ASSERT_NE(holder, nullptr);
  m_log.WriteLog(2, 0, "kept out");
  EXPECT_EQ(files.Contents(file)->find("kept out"), std::string::npos);
  m_log.SetFileSystem(platform::PosixFiles());
}

// A file system whose disk fills up: an armed append writes the first half of its bytes and
// fails, as a write(2) that ran out of space part way does.
class FillingFiles : public platform::FileSystem {
public:
  bool full = false;
  platform::MemoryFiles inner;

  std::unique_ptr<platform::File> Open(const std::string& path, platform::OpenMode mode,
                                       bool exclusive, int* error) override
  {
    auto file = inner.Open(path, mode, exclusive, error);
    return file ? std::make_unique<Filling>(*this, std::move(file)) : nullptr;
  }
  bool Rename(const std::string& from, const std::string& to) override
  {
    return inner.Rename(from, to);
  }
  bool Remove(const std::string& path) override { return inner.Remove(path); }
  bool IsFile(const std::string& path) override { return inner.IsFile(path); }
  bool SyncFolder(const std::string& folder) override { return inner.SyncFolder(folder); }
  bool MakeFolder(const std::string& folder) override { return inner.MakeFolder(folder); }

private:
  class Filling : public platform::File {
  public:
    Filling(FillingFiles& owner, std::unique_ptr<platform::File> file)
        : m_owner(owner), m_file(std::move(file))
    {
    }
    bool ReadAt(uint64_t offset, void* buffer, size_t length, size_t& got) override
    {
      return m_file->ReadAt(offset, buffer, length, got);
    }
    bool WriteAt(uint64_t offset, const void* buffer, size_t length) override
    {
      return m_file->WriteAt(offset, buffer, length);
    }
    bool Append(const void* buffer, size_t length) override
    {
      if (!m_owner.full)
        return m_file->Append(buffer, length);
      m_file->Append(buffer, length / 2);
      return false;
    }
    std::optional<uint64_t> Size() override { return m_file->Size(); }
    bool Truncate(uint64_t size) override { return m_file->Truncate(size); }
    bool Sync() override { return m_file->Sync(); }
    bool Close() override { return m_file->Close(); }

  private:
    FillingFiles& m_owner;
    std::unique_ptr<platform::File> m_file;
  };
};

// A line that a full disk takes only part of leaves nothing behind: the file holds whole lines
// only, and the first line after space was freed starts a line of its own. So too in a file
// emptied by hand while the process writes it (an administrator clearing a large log): it is
// written on from its new end, with no zeros where its old length was.
TEST_F(LogFileTest, ALineAFullDiskCutsIsNotLeftTorn)
{
  const std::u8string before =
      u8"[2021-09-16 08:03:07:045 错误] before, longer than the lines after\r\n";
  for (const bool emptied : {false, true}) {
    SCOPED_TRACE(emptied);
    FillingFiles files;
    m_log.SetFileSystem(files);
    const std::string file = DayFile();
    m_log.WriteLog(2, 0, "before, longer than the lines after");
    if (emptied)
      files.inner.SetContents(file, "");
    m_log.WriteLog(2, 0, "kept");
    files.full = true;
    m_log.WriteLog(2, 0, "cut by the full disk");
    files.full = false;
    m_log.WriteLog(2, 0, "after");
    const std::u8string expected = (emptied ? std::u8string() : before) +
                                   u8"[2021-09-16 08:03:07:045 错误] kept\r\n"
                                   u8"[2021-09-16 08:03:07:045 错误] after\r\n";
    EXPECT_EQ(files.inner.Contents(file), Gbk(expected.c_str()));
    m_log.SetFileSystem(platform::PosixFiles());
  }
}

// A file removed from the log folder while the process runs (a clean-up) is made again by the
// first line of a later second, instead of the rest of the day's lines going into the removed
// file.
TEST_F(LogFileTest, AFileRemovedWhileOpenIsMadeAgainByALineOfALaterSecond)
{
  const std::string file = DayFile();
  m_log.WriteLog(2, 0, "one");
  ASSERT_TRUE(std::filesystem::remove(file));
  ++FakeClock::seconds;
  m_log.WriteLog(2, 0, "two");
  EXPECT_EQ(ReadFile(file), Gbk(u8"[2021-09-16 08:03:07:045 错误] two\r\n"));
}

TEST_F(LogFileTest, UnnamedLogWritesIntoTheLogFolderOfTheProgram)
{
  const std::string folder = platform::ProgramDir() + "log/";
  const bool folderExisted = platform::DirExists(folder);
  char name[64];
  std::snprintf(name, sizeof name, "20210916_%u.log", platform::ProcessId());
  const std::string unnamedFile = folder + name;
  std::filesystem::remove(unnamedFile);

  m_log.WriteBuf(2, 0, "named", 5);
  m_log.Close();  // forgets the name
  m_log.WriteBuf(2, 0, "unnamed", 7);
  const std::vector<std::string> lines = ReadLines(unnamedFile);
  std::filesystem::remove(unnamedFile);
  if (!folderExisted)
    std::filesystem::remove(folder);
  ASSERT_EQ(lines.size(), size_t{1});
  EXPECT_EQ(ParseLine(lines[0]).text, "unnamed");
  EXPECT_EQ(ReadLines(DayFile()).size(), size_t{1});
}

TEST_F(LogFileTest, CreateDirMakesOneFolder)
{
  EXPECT_FALSE(m_log.CreateDir(nullptr));
  EXPECT_FALSE(m_log.CreateDir(""));
  EXPECT_TRUE(m_log.CreateDir((m_dir + "log\\").c_str()));
  EXPECT_TRUE(platform::DirExists(m_dir + "log"));
  EXPECT_TRUE(m_log.CreateDir((m_dir + "log").c_str()));  // already there
  EXPECT_FALSE(m_log.CreateDir((m_dir + "missing\\log").c_str()));
}

TEST(LogFile, SystemClockNamesTheFileAfterToday)
{
  const testsupport::TempDir temp("log_test");
  ASSERT_TRUE(temp.Made());
  const std::string& dir = temp.Path();
  {
    CLogFile log;
    log.SetLogName((dir + "KETRIN").c_str());
    const platform::LocalTime before = platform::NowLocal();
    log.WriteBuf(3, 0, "now", 3);
    const platform::LocalTime after = platform::NowLocal();
    std::set<std::string> allowed;
    for (const platform::LocalTime& t : {before, after}) {
      char file[64];
      std::snprintf(file, sizeof file, "KETRIN%04hu%02hu%02hu_%u.log", t.year, t.month, t.day,
                    platform::ProcessId());
      allowed.insert(file);
    }
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      files.push_back(entry.path().filename().string());
    ASSERT_EQ(files.size(), size_t{1});
    EXPECT_TRUE(allowed.count(files[0])) << files[0];
    const std::vector<std::string> lines = ReadLines(dir + files[0]);
    ASSERT_EQ(lines.size(), size_t{1});
    EXPECT_TRUE(ParseLine(lines[0]).ok) << lines[0];
  }
}

// 8 threads write 20,000 lines each: four at rotating levels under key 8888 (never capped here),
// two under keys of their own and two sharing one key (capped at 10,001 lines per key).
TEST_F(LogFileTest, ThreadsNeverInterleaveAndCapsStayExact)
{
  constexpr int kThreads = 8;
  constexpr int kLines = 20000;
  static std::atomic<int> tick{0};
  // Read under the log's lock: the millisecond advances with every line.
  m_log.SetClock(CLogClock{+[] {
                             platform::LocalTime t = FakeClock::now;
                             t.millisecond = static_cast<uint16_t>(tick++ % 1000);
                             return t;
                           },
                           &FakeClock::Seconds});
  auto keyOf = [](int thread) { return thread < 4 ? 8888 : thread < 6 ? 100 + thread : 200; };

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t, keyOf] {
      for (int i = 0; i < kLines; ++i) {
        const int level = t < 4 ? (i % 9) - 1 : 2;  // -1..7 for the first four threads
        m_log.WriteLog(level, keyOf(t), "T%d L%d S%I64d %s", t, level, int64_t{i}, "中文内容");
      }
    });
  }
  for (std::thread& th : threads)
    th.join();

  const std::string levelNames[] = {Gbk(u8"警告"), Gbk(u8"错误"), Gbk(u8"致命")};
  std::vector<std::vector<int>> seen(kThreads);
  size_t count = 0;
  for (const std::string& line : ReadLines(DayFile())) {
    ++count;
    const logtest::Line parsed = ParseLine(line);
    ASSERT_TRUE(parsed.ok) << line;
    ASSERT_EQ(parsed.stamp.substr(0, 20), "2021-09-16 08:03:07:");
    int t = -1, level = -9;
    long long seq = -1;
    char rest[64] = {};
    ASSERT_EQ(std::sscanf(parsed.text.c_str(), "T%d L%d S%lld %63s", &t, &level, &seq, rest), 4)
        << parsed.text;
    ASSERT_EQ(parsed.text, "T" + std::to_string(t) + " L" + std::to_string(level) + " S" +
                               std::to_string(seq) + " " + Gbk(u8"中文内容"));
    ASSERT_TRUE(t >= 0 && t < kThreads);
    ASSERT_TRUE(level >= 1 && level <= 3) << "a switched-off level was written: " << line;
    ASSERT_EQ(parsed.level, levelNames[level - 1]);
    seen[t].push_back(static_cast<int>(seq));
  }

  // Key 8888: every line of the switched-on levels 1..3, in order.
  std::vector<int> want;
  for (int i = 0; i < kLines; ++i) {
    const int level = (i % 9) - 1;
    if (level >= 1 && level <= 3)
      want.push_back(i);
  }
  for (int t = 0; t < 4; ++t)
    EXPECT_EQ(seen[t], want) << "thread " << t;
  // Own keys: exactly the first 10,001 lines of each thread.
  for (int t = 4; t < 6; ++t) {
    ASSERT_EQ(seen[t].size(), size_t{10001}) << "thread " << t;
    for (int i = 0; i < 10001; ++i)
      ASSERT_EQ(seen[t][i], i);
  }
  // Shared key: 10,001 lines between them, each thread's a gap-free prefix of its own.
  EXPECT_EQ(seen[6].size() + seen[7].size(), size_t{10001});
  for (int t = 6; t < 8; ++t) {
    for (size_t i = 0; i < seen[t].size(); ++i)
      ASSERT_EQ(seen[t][i], static_cast<int>(i));
  }
  EXPECT_EQ(count, 4 * want.size() + 10001 * 3);
}

}  // namespace
