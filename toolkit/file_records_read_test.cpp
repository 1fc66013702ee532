#include "toolkit/file_records_read.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace NS_ZEQ {
namespace NS_ZEQ_FILE {
namespace {

constexpr uint64_t kRecordSize = 804;
constexpr uint64_t kNoEnd = std::numeric_limits<uint64_t>::max();

// Record k: its number as u64 little-endian, then bytes that depend on k.
void FillRecord(uint8_t* record, uint64_t k)
{
  for (int b = 0; b < 8; ++b) {
    record[b] = static_cast<uint8_t>(k >> (8 * b));
  }
  uint32_t x = static_cast<uint32_t>(k) * 2654435761u + 7;
  for (uint64_t i = 8; i < kRecordSize; ++i) {
    x = x * 1103515245u + 12345u;
    record[i] = static_cast<uint8_t>(x >> 24);
  }
}

uint64_t RecordNumberOf(const uint8_t* record)
{
  uint64_t k = 0;
  for (int b = 0; b < 8; ++b) {
    k |= static_cast<uint64_t>(record[b]) << (8 * b);
  }
  return k;
}

// FNV-1a over bytes, continued from a previous value.
uint64_t Fnv(uint64_t hash, const uint8_t* data, size_t length)
{
  for (size_t i = 0; i < length; ++i) {
    hash = (hash ^ data[i]) * 1099511628211ull;
  }
  return hash;
}
constexpr uint64_t kFnvStart = 14695981039346656037ull;

class FileRecordsReadTest : public ::testing::Test {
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

  // Writes `count` records at `offset` (after a head of that many bytes, or into a sparse
  // stretch of zeros), then `extra` stray bytes. False when the file cannot be written.
  static bool WriteRecords(const std::string& path, uint64_t offset, uint64_t count,
                           size_t extra = 0)
  {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
      return false;
    }
    bool ok = ::ftruncate(fd, static_cast<off_t>(offset)) == 0;
    std::vector<uint8_t> block(4096 * kRecordSize);
    uint64_t at = offset;
    for (uint64_t k = 0; ok && k < count;) {
      const uint64_t n = std::min<uint64_t>(4096, count - k);
      for (uint64_t i = 0; i < n; ++i) {
        FillRecord(block.data() + i * kRecordSize, k + i);
      }
      const size_t bytes = static_cast<size_t>(n * kRecordSize);
      ok = ::pwrite(fd, block.data(), bytes, static_cast<off_t>(at)) == static_cast<ssize_t>(bytes);
      at += bytes;
      k += n;
    }
    if (ok && extra > 0) {
      std::vector<uint8_t> stray(extra, 0xEE);
      ok = ::pwrite(fd, stray.data(), extra, static_cast<off_t>(at)) == static_cast<ssize_t>(extra);
    }
    ::close(fd);
    return ok;
  }

  // The checksum of `count` records at `offset`, read plainly from the file.
  static uint64_t PlainChecksum(const std::string& path, uint64_t offset, uint64_t count)
  {
    const int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    std::vector<uint8_t> block(1 << 20);
    uint64_t left = count * kRecordSize;
    uint64_t hash = kFnvStart;
    while (left > 0) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(block.size(), left));
      const ssize_t n = ::pread(fd, block.data(), want, static_cast<off_t>(offset));
      if (n <= 0) {
        break;
      }
      hash = Fnv(hash, block.data(), static_cast<size_t>(n));
      offset += static_cast<uint64_t>(n);
      left -= static_cast<uint64_t>(n);
    }
    ::close(fd);
    return hash;
  }

  // Walks the reader from its current record with Next to the end; every record must come once,
  // in order. Returns the checksum of the records walked.
  static uint64_t Traverse(CFileRecordsRead& reader, uint64_t firstNumber)
  {
    uint64_t hash = kFnvStart;
    uint64_t expected = 0;
    do {
      EXPECT_EQ(reader.CurrentRecordNumber(), expected);
      if (RecordNumberOf(reader.CurrentRecord()) != firstNumber + expected) {
        ADD_FAILURE() << "record " << expected << " holds "
                      << RecordNumberOf(reader.CurrentRecord());
        return 0;
      }
      hash = Fnv(hash, reader.CurrentRecord(), static_cast<size_t>(reader.GetRecordSize()));
      ++expected;
    } while (reader.Next());
    EXPECT_EQ(expected, reader.GetRecordCount());
    return hash;
  }

  testsupport::TempDir m_temp{"records_read"};
  std::string m_dir;  // the folder, without a closing '/'
};

TEST_F(FileRecordsReadTest, SmallRangeIsReadWholeWithoutAThread)
{
  const std::string path = Path("small.qdr");
  const uint64_t count = 1000;
  ASSERT_TRUE(WriteRecords(path, 1024, count, 100));  // stray bytes: no whole record
  CFileRecordsRead reader;
  ASSERT_TRUE(reader.Start(Wide(path), 1024, kNoEnd, kRecordSize));  // cut at the file's end
  EXPECT_FALSE(reader.HasWorker());
  EXPECT_EQ(reader.GetRecordCount(), count);
  EXPECT_EQ(reader.GetWindowSize(), count + 1);
  EXPECT_EQ(reader.GetStartLoadedCount(), count);
  EXPECT_EQ(Traverse(reader, 0), PlainChecksum(path, 1024, count));
  EXPECT_FALSE(reader.Next());  // stays past the end

  std::mt19937_64 random(42);
  for (int i = 0; i < 500; ++i) {
    const uint64_t n = random() % count;
    ASSERT_TRUE(reader.Seek(n));
    EXPECT_EQ(reader.CurrentRecordNumber(), n);
    EXPECT_EQ(RecordNumberOf(reader.CurrentRecord()), n);
  }
  EXPECT_FALSE(reader.Seek(count));
  EXPECT_EQ(reader.GetLoadCount(), 1u);  // every seek landed in the loaded buffer
  reader.SetOwnerValue(7);
  EXPECT_EQ(reader.GetOwnerValue(), 7u);
}

TEST_F(FileRecordsReadTest, RangeOfOneRecord)
{
  const std::string path = Path("one.qdr");
  ASSERT_TRUE(WriteRecords(path, 0, 3));
  CFileRecordsRead reader;
  ASSERT_TRUE(reader.Start(Wide(path), kRecordSize, 2 * kRecordSize - 1, kRecordSize));
  EXPECT_EQ(reader.GetRecordCount(), 1u);
  EXPECT_EQ(reader.GetWindowSize(), 2u);
  EXPECT_EQ(RecordNumberOf(reader.CurrentRecord()), 1u);
  EXPECT_FALSE(reader.Next());
  EXPECT_TRUE(reader.Seek(0));
}

TEST_F(FileRecordsReadTest, StartFailures)
{
  const std::string path = Path("f.qdr");
  ASSERT_TRUE(WriteRecords(path, 1024, 2));
  const std::string empty = Path("empty.qdr");
  ASSERT_TRUE(WriteRecords(empty, 0, 0));
  struct Case {
    std::string path;
    uint64_t first, last, recordSize;
  };
  const Case cases[] = {
      {Path("missing.qdr"), 0, kNoEnd, kRecordSize},
      {empty, 0, kNoEnd, kRecordSize},
      {path, 1024, kNoEnd, 0},                              // no record size
      {path, 1024, 1024 + kRecordSize - 2, kRecordSize},    // shorter than one record
      {path, 1024 + 2 * kRecordSize, kNoEnd, kRecordSize},  // starts at the file's end
      {path, 5000, 4000, kRecordSize},                      // reversed
      {path, 0, kNoEnd, 1ull << 40},                        // record longer than the file
  };
  for (const Case& c : cases) {
    CFileRecordsRead reader;
    EXPECT_FALSE(reader.Start(Wide(c.path), c.first, c.last, c.recordSize))
        << c.path << " " << c.first << " " << c.last << " " << c.recordSize;
    EXPECT_FALSE(reader.Seek(0));
    EXPECT_FALSE(reader.Next());
  }
  CFileRecordsRead reader;
  ASSERT_TRUE(reader.Start(Wide(path), 1024, kNoEnd, kRecordSize));
  EXPECT_FALSE(reader.Start(Wide(path), 1024, kNoEnd, kRecordSize));  // started once
}

// A region above 48 MB: a worker loads windows of about 3 MB; a plain read and the reader see
// the same records, each once and in order.
TEST_F(FileRecordsReadTest, LargeRangeThroughTheWorker)
{
  const std::string path = Path("large.qdr");
  const uint64_t count = CFileRecordsRead::kWholeRangeLimit / kRecordSize + 3000;
  ASSERT_TRUE(WriteRecords(path, 1024, count, 500));
  CFileRecordsRead reader;
  ASSERT_TRUE(reader.Start(Wide(path), 1024, kNoEnd, kRecordSize));
  EXPECT_TRUE(reader.HasWorker());
  const uint64_t window = CFileRecordsRead::kWindowBytes / kRecordSize + 1;
  EXPECT_EQ(reader.GetWindowSize(), window);
  EXPECT_EQ(reader.GetRecordCount(), count);
  EXPECT_EQ(reader.GetStartLoadedCount(), window);

  EXPECT_EQ(Traverse(reader, 0), PlainChecksum(path, 1024, count));
  EXPECT_EQ(reader.GetLoadCount(), (count + window - 1) / window);  // each window once

  std::mt19937_64 random(7);
  for (int i = 0; i < 300; ++i) {
    const uint64_t n = random() % count;
    ASSERT_TRUE(reader.Seek(n)) << n;
    EXPECT_EQ(reader.CurrentRecordNumber(), n);
    ASSERT_EQ(RecordNumberOf(reader.CurrentRecord()), n);
  }
  // Across a window boundary the record is there as soon as Next returns.
  ASSERT_TRUE(reader.Seek(window - 1));
  ASSERT_TRUE(reader.Next());
  EXPECT_EQ(RecordNumberOf(reader.CurrentRecord()), window);
  EXPECT_EQ(reader.GetWindowBase(), window);
  EXPECT_EQ(reader.GetPosition(), 0u);
}

// A window that cannot be read fails its Seek or Next; once the file is whole again the same
// request succeeds and no record is skipped.
TEST_F(FileRecordsReadTest, FailedWindowLoadIsRetried)
{
  const std::string path = Path("cut.qdr");
  const uint64_t count = CFileRecordsRead::kWholeRangeLimit / kRecordSize + 100;
  ASSERT_TRUE(WriteRecords(path, 0, count));
  CFileRecordsRead reader;
  ASSERT_TRUE(reader.Start(Wide(path), 0, kNoEnd, kRecordSize));
  const uint64_t window = reader.GetWindowSize();

  // Keep two and a half windows.
  const uint64_t readable = 2 * window + window / 2;
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(readable * kRecordSize)), 0);
  EXPECT_FALSE(reader.Seek(4 * window));   // nothing there
  EXPECT_TRUE(reader.Seek(readable - 1));  // a partly read window serves what it holds
  EXPECT_EQ(RecordNumberOf(reader.CurrentRecord()), readable - 1);
  EXPECT_FALSE(reader.Next());  // the rest of that window is missing
  EXPECT_FALSE(reader.Next());  // and stays missing: still the same record

  ASSERT_TRUE(WriteRecords(path, 0, count));
  ASSERT_TRUE(reader.Next());
  EXPECT_EQ(reader.CurrentRecordNumber(), readable);
  EXPECT_EQ(RecordNumberOf(reader.CurrentRecord()), readable);
  ASSERT_TRUE(reader.Seek(4 * window));
  EXPECT_EQ(RecordNumberOf(reader.CurrentRecord()), 4 * window);
}

// Seeks between two windows read nothing once both are in the buffers (the one read ahead and
// the one current before); a read-ahead that came back short is read again, and a pass still
// sees every record once and in order.
TEST_F(FileRecordsReadTest, ReadAheadAndTheWindowBefore)
{
  const std::string path = Path("ahead.qdr");
  const uint64_t count = CFileRecordsRead::kWholeRangeLimit / kRecordSize + 3000;
  ASSERT_TRUE(WriteRecords(path, 0, count));
  {
    CFileRecordsRead reader;
    ASSERT_TRUE(reader.Start(Wide(path), 0, kNoEnd, kRecordSize));
    const uint64_t window = reader.GetWindowSize();
    ASSERT_TRUE(reader.Seek(window + 5));  // into the second window
    EXPECT_EQ(RecordNumberOf(reader.CurrentRecord()), window + 5);
    const uint64_t loads = reader.GetLoadCount();
    for (const uint64_t n : {window - 2, window + 5, uint64_t{0}, 2 * window - 1}) {
      ASSERT_TRUE(reader.Seek(n)) << n;
      EXPECT_EQ(RecordNumberOf(reader.CurrentRecord()), n);
    }
    EXPECT_EQ(reader.GetLoadCount(), loads);  // both windows stayed in the two buffers
  }
  CFileRecordsRead reader;
  ASSERT_TRUE(reader.Start(Wide(path), 0, kNoEnd, kRecordSize));
  const uint64_t window = reader.GetWindowSize();
  // The third window is cut before the pass reaches the second one, which asks for it ahead.
  const uint64_t readable = 2 * window + window / 2;
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(readable * kRecordSize)), 0);
  uint64_t expected = 0;
  do {
    ASSERT_EQ(reader.CurrentRecordNumber(), expected);
    ASSERT_EQ(RecordNumberOf(reader.CurrentRecord()), expected);
    ++expected;
  } while (reader.Next());
  EXPECT_EQ(expected, readable);  // served up to the cut
  EXPECT_FALSE(reader.Next());
  ASSERT_TRUE(WriteRecords(path, 0, count));
  while (reader.Next()) {
    ASSERT_EQ(reader.CurrentRecordNumber(), expected);
    ASSERT_EQ(RecordNumberOf(reader.CurrentRecord()), expected);
    ++expected;
  }
  EXPECT_EQ(expected, count);
}

// A sparse file above 4 GB whose record region crosses the 4 GB mark.
TEST_F(FileRecordsReadTest, RegionPastFourGigabytes)
{
  const std::string path = Path("sparse.qdr");
  const uint64_t start = (4ull << 30) - (10ull << 20) + 7;
  const uint64_t count = (60ull << 20) / kRecordSize;
  if (!WriteRecords(path, start, count)) {
    GTEST_SKIP() << "no sparse file above 4 GB here";
  }
  {
    CFileRecordsRead reader;
    ASSERT_TRUE(reader.Start(Wide(path), start, kNoEnd, kRecordSize));
    EXPECT_TRUE(reader.HasWorker());
    EXPECT_EQ(reader.GetRecordCount(), count);
    EXPECT_EQ(Traverse(reader, 0), PlainChecksum(path, start, count));
    const uint64_t past = ((4ull << 30) - start) / kRecordSize + 1000;  // well past 4 GB
    ASSERT_TRUE(reader.Seek(past));
    EXPECT_EQ(RecordNumberOf(reader.CurrentRecord()), past);
  }
  {
    // A small range wholly past 4 GB, read without a thread.
    const uint64_t first = 20000;
    const uint64_t offset = start + first * kRecordSize;
    ASSERT_GT(offset, 4ull << 30);
    CFileRecordsRead reader;
    ASSERT_TRUE(reader.Start(Wide(path), offset, offset + 1000 * kRecordSize - 1, kRecordSize));
    EXPECT_FALSE(reader.HasWorker());
    EXPECT_EQ(reader.GetRecordCount(), 1000u);
    EXPECT_EQ(Traverse(reader, first), PlainChecksum(path, offset, 1000));
  }
}

}  // namespace
}  // namespace NS_ZEQ_FILE
}  // namespace NS_ZEQ
