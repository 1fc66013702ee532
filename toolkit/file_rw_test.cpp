#include "toolkit/file_rw.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace NS_ZEQ {
namespace {

constexpr size_t kMB = CFileRW::kBufferSize;

// A temporary folder of one test, removed with everything in it.
class FileRWTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_temp.Made());
    m_dir = m_temp.Path().substr(0, m_temp.Path().size() - 1);
  }

  std::string Path(const char* name) const { return m_dir + "/" + name; }
  static std::wstring Wide(const std::string& path)
  {
    return std::wstring(path.begin(), path.end());
  }

  static std::string ReadAll(const std::string& path)
  {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void WriteAll(const std::string& path, const std::string& bytes)
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // Bytes that differ from position to position, so that a moved block shows.
  static std::string Pattern(size_t length, uint32_t seed)
  {
    std::string bytes(length, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < length; ++i) {
      x = x * 1103515245u + 12345u;
      bytes[i] = static_cast<char>(x >> 24);
    }
    return bytes;
  }

  testsupport::TempDir m_temp{"file_rw"};
  std::string m_dir;  // the folder, without a closing '/'
};

TEST(FileBaseNameTest, Table)
{
  struct Case {
    const wchar_t* path;
    const char* name;
  };
  const Case cases[] = {
      {L"/data/tests/cell_01.qdr", "cell_01"},
      {L"C:\\data\\tests\\cell_02.qdr", "cell_02"},
      {L"/a.b/cell", "cell"},      // the folder's full stop is not part of the name
      {L"cell_03.qdr", "ell_03"},  // no separator: from the second character
      {L"ab", "b"},
      {L"/d/\u4e2dx.qdr", "-x"},  // each character's low 8 bits (0x4E2D)
      {L"/x/name.tar.gz", "name"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileBaseName(c.path), c.name);
  }
  const std::wstring longName = L"/data/" + std::wstring(100, L'k');
  EXPECT_EQ(FileBaseName(longName), std::string(63, 'k'));
}

TEST_F(FileRWTest, OpenDispositions)
{
  const std::string path = Path("f.bin");
  CFileRW file;
  EXPECT_FALSE(file.Open(Wide(path), CFileRW::kOpenExisting, true));  // missing
  EXPECT_FALSE(file.Open(Wide(path), CFileRW::kOpenExisting, false));
  EXPECT_FALSE(file.IsOpen());
  ASSERT_TRUE(file.Open(Wide(path), CFileRW::kOpenAlways, false));  // created
  ASSERT_TRUE(file.Append("hello", 5));
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(ReadAll(path), "hello");

  EXPECT_FALSE(file.Open(Wide(path), CFileRW::kCreateNew, false));    // exists
  EXPECT_FALSE(file.Open(Wide(path), CFileRW::kCreateAlways, true));  // cannot empty read-only
  EXPECT_FALSE(file.Open(Wide(path), 99, false));
  EXPECT_FALSE(file.Open(Wide(m_dir), CFileRW::kOpenExisting, true));  // a folder
  EXPECT_FALSE(file.Open(L"", CFileRW::kOpenExisting, true));
  EXPECT_EQ(ReadAll(path), "hello");

  ASSERT_TRUE(file.Open(Wide(path), CFileRW::kOpenExisting, true));
  EXPECT_EQ(file.GetSize(), 5u);
  EXPECT_EQ(file.GetTempPath(), Wide(path) + L".temp");
  EXPECT_STREQ(file.GetBaseName(), "f");
  ASSERT_TRUE(file.Open(Wide(path), CFileRW::kCreateAlways, false));  // emptied
  EXPECT_EQ(file.GetSize(), 0u);
  file.Close();
  EXPECT_EQ(file.GetSize(), std::numeric_limits<uint64_t>::max());
}

TEST_F(FileRWTest, ReadsAtThePositionAndAtOffsets)
{
  const std::string path = Path("r.bin");
  const std::string bytes = Pattern(10000, 1);
  WriteAll(path, bytes);
  CFileRW file;
  char buffer[6000];
  EXPECT_EQ(file.Read(buffer, 10), -1);  // nothing open
  ASSERT_TRUE(file.Open(Wide(path), CFileRW::kOpenExisting, true));
  ASSERT_EQ(file.Read(buffer, 6000), 6000);
  EXPECT_EQ(std::string(buffer, 6000), bytes.substr(0, 6000));
  ASSERT_EQ(file.Read(buffer, 6000), 4000);  // the rest
  EXPECT_EQ(std::string(buffer, 4000), bytes.substr(6000));
  EXPECT_EQ(file.Read(buffer, 6000), 0);  // at the end
  ASSERT_TRUE(file.Seek(9990));
  EXPECT_EQ(file.Read(buffer, 100), 10);
  EXPECT_EQ(file.ReadAt(123, buffer, 7), 7);
  EXPECT_EQ(std::string(buffer, 7), bytes.substr(123, 7));
  EXPECT_EQ(file.ReadAt(20000, buffer, 7), 0);
}

TEST_F(FileRWTest, AppendsCollectAMegabyteAndKeepTheirOrder)
{
  const std::string path = Path("a.bin");
  const std::string a = Pattern(700 * 1024, 2), b = Pattern(700 * 1024, 3), c = Pattern(3 * kMB, 4);
  CFileRW file;
  ASSERT_TRUE(file.Open(Wide(path), CFileRW::kCreateAlways, false));
  ASSERT_TRUE(file.Append(a.data(), a.size()));
  EXPECT_EQ(file.GetSize(), 0u);  // still buffered
  ASSERT_TRUE(file.Append(b.data(), b.size()));
  EXPECT_EQ(file.GetSize(), a.size());  // the earlier bytes written before the new ones
  EXPECT_EQ(file.GetBufferedCount(), b.size());
  ASSERT_TRUE(file.Append(c.data(), c.size()));  // larger than the buffer: written through
  EXPECT_EQ(file.GetSize(), a.size() + b.size() + c.size());
  ASSERT_TRUE(file.Append("xyz", 3));
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(ReadAll(path), a + b + c + "xyz");
}

TEST_F(FileRWTest, SettingAppendModeFlushes)
{
  const std::string path = Path("m.bin");
  CFileRW file;
  ASSERT_TRUE(file.Open(Wide(path), CFileRW::kCreateAlways, false));
  EXPECT_EQ(file.GetWriteMode(), CFileRW::kModeAppend);
  ASSERT_TRUE(file.Append("abc", 3));
  EXPECT_TRUE(file.SetWriteMode(CFileRW::kModeAppend));  // already append: nothing written
  EXPECT_EQ(file.GetSize(), 0u);
  EXPECT_TRUE(file.SetWriteMode(0));
  EXPECT_TRUE(file.SetWriteMode(CFileRW::kModeAppend));
  EXPECT_EQ(file.GetSize(), 3u);
  EXPECT_EQ(file.GetBufferedCount(), 0u);
}

TEST_F(FileRWTest, ReopeningWritesTheOldBufferToTheOldFile)
{
  const std::string first = Path("1.bin"), second = Path("2.bin");
  CFileRW file;
  ASSERT_TRUE(file.Open(Wide(first), CFileRW::kCreateAlways, false));
  ASSERT_TRUE(file.Append("one", 3));
  ASSERT_TRUE(file.Open(Wide(second), CFileRW::kCreateAlways, false));
  ASSERT_TRUE(file.Append("two", 3));
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(ReadAll(first), "one");
  EXPECT_EQ(ReadAll(second), "two");
}

TEST_F(FileRWTest, InsertMovesTheTail)
{
  struct Case {
    size_t size;
    uint64_t position;
    size_t length;
  };
  const Case cases[] = {
      {5000, 1000, 300},           // in the middle
      {5000, 0, 10},               // at the start
      {5000, 9999999, 7},          // beyond the end: appended
      {2 * kMB + 100, 100, 1000},  // tail exactly 2 MB: the copy ends with an empty chunk
      {3 * kMB + 17, kMB - 3, kMB + 5},
      {0, 0, 4},
  };
  for (const Case& c : cases) {
    const std::string path = Path("i.bin");
    const std::string bytes = Pattern(c.size, 5), data = Pattern(c.length, 6);
    WriteAll(path, bytes);
    CFileRW file;
    ASSERT_TRUE(file.Open(Wide(path), CFileRW::kOpenExisting, false));
    ASSERT_TRUE(file.InsertAt(c.position, data.data(), data.size(), CFileRW::kInsert));
    const size_t at = std::min<size_t>(c.position, c.size);
    const std::string expected = bytes.substr(0, at) + data + bytes.substr(at);
    EXPECT_EQ(file.GetSize(), expected.size());
    // A second insertion reuses the temporary file, which must not keep stale bytes.
    ASSERT_TRUE(file.InsertAt(0, "#", 1, CFileRW::kInsert));
    EXPECT_EQ(::access((path + ".temp").c_str(), F_OK), 0);
    ASSERT_TRUE(file.Close());
    EXPECT_NE(::access((path + ".temp").c_str(), F_OK), 0) << "temporary file left behind";
    EXPECT_TRUE(ReadAll(path) == "#" + expected) << c.size << " " << c.position;
  }
}

TEST_F(FileRWTest, OverwriteChangesOnlyItsBytes)
{
  const std::string path = Path("o.bin");
  const std::string bytes = Pattern(100000, 7), head = Pattern(1024, 8);
  WriteAll(path, bytes);
  CFileRW file;
  ASSERT_TRUE(file.Open(Wide(path), CFileRW::kOpenExisting, false));
  ASSERT_TRUE(file.InsertAt(0, head.data(), head.size(), CFileRW::kOverwrite));
  ASSERT_TRUE(file.InsertAt(1u << 30, "end", 3, CFileRW::kOverwrite));  // beyond: at the end
  EXPECT_FALSE(file.InsertAt(0, "x", 1, 5));                            // unknown way
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(ReadAll(path), head + bytes.substr(1024) + "end");
}

TEST_F(FileRWTest, InsertWritesBufferedAppendsFirst)
{
  const std::string path = Path("b.bin");
  CFileRW file;
  ASSERT_TRUE(file.Open(Wide(path), CFileRW::kCreateAlways, false));
  ASSERT_TRUE(file.Append("abc", 3));
  ASSERT_TRUE(file.InsertAt(1, "X", 1, CFileRW::kInsert));
  ASSERT_TRUE(file.Append("d", 1));
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(ReadAll(path), "aXbcd");
}

TEST_F(FileRWTest, ReadOnlyFileRefusesWrites)
{
  const std::string path = Path("ro.bin");
  WriteAll(path, "content");
  CFileRW file;
  ASSERT_TRUE(file.Open(Wide(path), CFileRW::kOpenExisting, true));
  EXPECT_TRUE(file.IsReadOnly());
  EXPECT_FALSE(file.Append("x", 1));
  EXPECT_EQ(file.GetBufferedCount(), 0u);
  EXPECT_TRUE(file.Flush());  // nothing to write
  EXPECT_FALSE(file.InsertAt(0, "x", 1, CFileRW::kOverwrite));
  EXPECT_FALSE(file.InsertAt(0, "x", 1, CFileRW::kInsert));
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(ReadAll(path), "content");
}

// A test-data path that names a pipe is refused at once when read, never waited on.
TEST_F(FileRWTest, APipeIsNoFileToRead)
{
  const std::string path = Path("pipe.qdr");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  CFileRW file;
  EXPECT_FALSE(file.Open(Wide(path), CFileRW::kOpenExisting, true));
  EXPECT_EQ(file.OpenError(), platform::kNotRegularFile);
}

// /dev/full accepts the open and fails every write with "no space left".
TEST_F(FileRWTest, FullDeviceReportsEveryFailedWrite)
{
  if (::access("/dev/full", W_OK) != 0) {
    GTEST_SKIP() << "no /dev/full";
  }
  const std::string big = Pattern(kMB + 1, 9);
  CFileRW file;
  ASSERT_TRUE(file.Open(L"/dev/full", CFileRW::kOpenExisting, false));
  ASSERT_TRUE(file.Append("abc", 3));  // only buffered
  EXPECT_FALSE(file.Flush());
  EXPECT_EQ(file.GetBufferedCount(), 3u);      // kept for another try
  EXPECT_FALSE(file.Append(big.data(), kMB));  // needs a flush first
  EXPECT_FALSE(file.Append(big.data(), big.size()));
  EXPECT_FALSE(file.InsertAt(0, "x", 1, CFileRW::kOverwrite));
  EXPECT_FALSE(file.SetWriteMode(0) && file.SetWriteMode(CFileRW::kModeAppend));
  EXPECT_FALSE(file.Close());
  EXPECT_EQ(file.GetBufferedCount(), 0u);
}

TEST_F(FileRWTest, FailedTemporaryFileLeavesTheFileAlone)
{
  const std::string path = Path("t.bin");
  const std::string bytes = Pattern(4096, 10);
  WriteAll(path, bytes);
  ASSERT_EQ(::mkdir((path + ".temp").c_str(), 0700), 0);  // the temporary path is taken
  CFileRW file;
  ASSERT_TRUE(file.Open(Wide(path), CFileRW::kOpenExisting, false));
  EXPECT_FALSE(file.InsertAt(10, "new", 3, CFileRW::kInsert));
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(ReadAll(path), bytes);
}

// A write that fails at any point of an insertion (into the temporary file, the new bytes, the
// tail moved back) leaves the file as it was; a failed flush keeps its bytes and writes them
// once on the next try.
TEST_F(FileRWTest, FailedWritesLeaveTheFileAsItWas)
{
  const std::string bytes = Pattern(3 * kMB, 11), data = Pattern(100, 12);
  // The writes of an insertion at 1 MB of 3 MB: two chunks of tail into the temporary file, the
  // new bytes, two chunks back.
  for (int nth = 1; nth <= 5; ++nth) {
    SCOPED_TRACE(nth);
    platform::MemoryFiles files;
    files.SetContents("g.bin", bytes);
    CFileRW file(files);
    ASSERT_TRUE(file.Open(L"g.bin", CFileRW::kOpenExisting, false));
    files.FailAt(platform::FileOp::kWrite, nth);
    EXPECT_FALSE(file.InsertAt(kMB, data.data(), data.size(), CFileRW::kInsert));
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(files.Contents("g.bin") == bytes);
    EXPECT_FALSE(files.IsFile("g.bin.temp"));
  }

  platform::MemoryFiles files;
  files.SetContents("a.bin", "head");
  CFileRW file(files);
  ASSERT_TRUE(file.Open(L"a.bin", CFileRW::kOpenExisting, false));
  ASSERT_TRUE(file.Append("tail", 4));
  files.FailAt(platform::FileOp::kWrite);
  EXPECT_FALSE(file.Flush());
  EXPECT_EQ(file.GetBufferedCount(), 4u);
  EXPECT_EQ(files.Contents("a.bin"), "head");
  EXPECT_TRUE(file.Flush());
  EXPECT_EQ(files.Contents("a.bin"), "headtail");
}

// Why an open failed, as the data readers report it.
TEST_F(FileRWTest, FailedOpensSayWhy)
{
  CFileRW file;
  EXPECT_FALSE(file.Open(Wide(Path("none.bin")), CFileRW::kOpenExisting, true));
  EXPECT_EQ(file.OpenError(), ENOENT);
  EXPECT_FALSE(file.Open(Wide(m_dir), CFileRW::kOpenExisting, true));
  EXPECT_EQ(file.OpenError(), EISDIR);
  EXPECT_FALSE(file.Open(Wide(Path("none.bin")), 99, false));
  EXPECT_EQ(file.OpenError(), EINVAL);
  ASSERT_TRUE(file.Open(Wide(Path("new.bin")), CFileRW::kCreateNew, false));
  EXPECT_EQ(file.OpenError(), 0);
}

// A sparse file above 4 GB: sizes, reads and overwrites past 4 GB.
TEST_F(FileRWTest, SparseFileAboveFourGigabytes)
{
  const std::string path = Path("sparse.bin");
  const uint64_t size = (5ull << 30) + 123;
  const uint64_t marker = (4ull << 30) + 4097;
  {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const bool made = ::ftruncate(fd, static_cast<off_t>(size)) == 0 &&
                      ::pwrite(fd, "MARK", 4, static_cast<off_t>(marker)) == 4;
    ::close(fd);
    if (!made) {
      GTEST_SKIP() << "no sparse file of 5 GB here";
    }
  }
  CFileRW file;
  ASSERT_TRUE(file.Open(Wide(path), CFileRW::kOpenExisting, false));
  EXPECT_EQ(file.GetSize(), size);
  char buffer[8] = {};
  ASSERT_EQ(file.ReadAt(marker, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "MARK");
  ASSERT_TRUE(file.Seek(marker + 2));
  ASSERT_EQ(file.Read(buffer, 2), 2);
  EXPECT_EQ(std::string(buffer, 2), "RK");
  ASSERT_TRUE(file.InsertAt(marker + 4, "HERE", 4, CFileRW::kOverwrite));
  ASSERT_TRUE(file.Append("TAIL", 4));
  ASSERT_TRUE(file.Flush());
  EXPECT_EQ(file.GetSize(), size + 4);
  ASSERT_EQ(file.ReadAt(marker, buffer, 8), 8);
  EXPECT_EQ(std::string(buffer, 8), "MARKHERE");
  ASSERT_EQ(file.ReadAt(size, buffer, 8), 4);
  EXPECT_EQ(std::string(buffer, 4), "TAIL");
  EXPECT_TRUE(file.Close());
}

}  // namespace
}  // namespace NS_ZEQ
