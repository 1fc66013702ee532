#include "program/data/data_cache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "program/data/data_test_fixture.h"
#include "tests/support/qdr_file_writer.h"
#include "tests/support/sample_cell_test_writer.h"

namespace {

using testsupport::Qdr9022FileDesc;
using testsupport::Qdr9022Fixed;

using datatest::kDcr;
using datatest::kTemp;

// Values of generated record i, and the checksum the writer keeps of what it wrote.
float VoltageOf(uint64_t i)
{
  return 3.0f + static_cast<float>(i % 1000) * 0.001f;
}
float TempOf(uint64_t i)
{
  return 20.0f + static_cast<float>(i % 97);
}

uint64_t Mix(uint64_t sum, uint32_t seq, float voltage, float temp)
{
  uint32_t v;
  uint32_t t;
  std::memcpy(&v, &voltage, 4);
  std::memcpy(&t, &temp, 4);
  return sum * 1099511628211ull + seq * 31ull + v + (uint64_t{t} << 20);
}

// A generated file of `count` records; `checksum` receives the writer's checksum.
Qdr9022FileDesc Generated(uint64_t count, uint64_t* checksum)
{
  Qdr9022FileDesc fileDesc;
  fileDesc.varIds = {kTemp, kDcr};
  fileDesc.recordCount = count;
  *checksum = 0;
  fileDesc.makeRecord = [checksum](uint64_t i, uint8_t* rec) {
    Qdr9022Fixed f;
    f.seq = static_cast<uint32_t>(i + 1);
    f.stepNo = static_cast<uint8_t>(1 + (i / 5000) % 4);
    f.voltage = VoltageOf(i);
    testsupport::PutQdr9022Fixed(rec, f);
    const float temp = TempOf(i);
    std::memcpy(rec + 36, &temp, 4);
    *checksum = Mix(*checksum, f.seq, f.voltage, temp);
  };
  return fileDesc;
}

// The checksum of every record the cursor walks, and their number.
uint64_t Traverse(CDataCache& cache, uint64_t& count)
{
  CDataCacheCursor cursor{&cache};
  uint64_t sum = 0;
  count = 0;
  for (bool ok = cursor.Seek(0); ok; ok = cursor.MoveNext()) {
    uint64_t index = 0;
    CDataRecord* r = cursor.Read(index);
    EXPECT_EQ(index, count);
    sum = Mix(sum, r->GetRecordId(), static_cast<float>(r->GetVoltage()),
              static_cast<float>(r->GetTemperature()));
    ++count;
  }
  return sum;
}

class DataCacheTest : public datatest::DataTest {};

TEST_F(DataCacheTest, SampleTraversalGivesTheWrittenValues)
{
  testsupport::SampleCellSummary sum;
  ASSERT_TRUE(testsupport::WriteSampleCellTest(PathOf("sample.qdr"), &sum));
  CDataCache cache;
  cache.SetReporter(&m_heard);
  ASSERT_TRUE(cache.Open(WPathOf("sample.qdr")));
  EXPECT_TRUE(cache.IsOpened());
  EXPECT_EQ(cache.GetPath(), WPathOf("sample.qdr"));
  EXPECT_EQ(m_heard.openings, std::vector<std::wstring>{WPathOf("sample.qdr")});
  EXPECT_TRUE(m_heard.boxes.empty());
  EXPECT_EQ(cache.Adapter()->GetFormatCode(), 130);

  CDataCacheCursor cursor{&cache};
  ASSERT_TRUE(cursor.Seek(0));
  uint64_t index = 99;
  CDataRecord* first = cursor.Read(index);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(first->GetRecordId(), 1u);
  EXPECT_EQ(first->GetStepId(), 1);
  EXPECT_EQ(first->GetRealTime(), 1631779200ll * 1000000);
  EXPECT_NEAR(first->GetTemperature(), 25.0, 0.5);

  // Discharge capacity (mA·s in the records) at the end of every discharge step fades cycle by
  // cycle; the writer sums it in Ah.
  std::vector<double> capacity;
  double last = 0;
  int lastStep = 0;
  uint64_t count = 0;
  for (bool ok = true; ok; ok = cursor.MoveNext()) {
    CDataRecord* r = cursor.Read(index);
    if (lastStep == 4 && r->GetStepId() != 4)
      capacity.push_back(last);
    lastStep = r->GetStepId();
    last = r->GetCapacity();
    ++count;
  }
  EXPECT_EQ(count, sum.records);
  ASSERT_EQ(capacity.size(), sum.cycles);
  for (size_t c = 0; c < capacity.size(); ++c)
    EXPECT_NEAR(capacity[c] / testsupport::kMasPerAh, sum.dischargeCapacity[c], 1e-4);
  EXPECT_GT(capacity.front(), capacity.back());

  // Past the last record the adapter stands nowhere; a seek brings it back.
  EXPECT_FALSE(cursor.MoveNext());
  EXPECT_FALSE(cache.Adapter()->IsMainValid());
  EXPECT_EQ(cursor.Read(index), nullptr);
  EXPECT_FALSE(cursor.Seek(sum.records));
  ASSERT_TRUE(cursor.Seek(sum.records - 1));
  EXPECT_EQ(cursor.Read(index)->GetRecordId(), sum.records);
  EXPECT_FALSE(cursor.SeekAux(0));
  EXPECT_FALSE(cursor.MoveNextAux());
}

TEST_F(DataCacheTest, ReopenReplacesTheAdapter)
{
  uint64_t sumA = 0;
  uint64_t sumB = 0;
  ASSERT_TRUE(testsupport::WriteQdr9022File(PathOf("a.qdr"), Generated(10, &sumA)));
  ASSERT_TRUE(testsupport::WriteQdr9022File(PathOf("b.qdr"), Generated(30, &sumB)));
  CDataCache cache;
  ASSERT_TRUE(cache.Open(WPathOf("a.qdr")));
  uint64_t count = 0;
  EXPECT_EQ(Traverse(cache, count), sumA);
  EXPECT_EQ(count, 10u);
  ASSERT_TRUE(cache.Open(WPathOf("b.qdr")));
  EXPECT_EQ(Traverse(cache, count), sumB);
  EXPECT_EQ(count, 30u);
  EXPECT_EQ(cache.GetPath(), WPathOf("b.qdr"));

  // A failed open keeps its failed adapter and the flag of the earlier open.
  EXPECT_FALSE(cache.Open(WPathOf("missing.qdr")));
  EXPECT_NE(cache.Adapter(), nullptr);
  EXPECT_FALSE(cache.Adapter()->IsMainValid());
}

// The open reads no record: the record reader starts at the first move from one record to the
// next, over the records from the one the adapter stands on, and every move goes where a reader
// started at the open would have gone: NextMain after the open reaches record 1, a seek that
// finds no record leaves the position of the last one found, a seek before the reader's first
// record starts it again.
TEST_F(DataCacheTest, TheRecordReaderStartsAtTheFirstMoveAndMovesAsIfStartedAtTheOpen)
{
  uint64_t written = 0;
  constexpr uint64_t kRecords = 20000;
  ASSERT_TRUE(testsupport::WriteQdr9022File(PathOf("moves.qdr"), Generated(kRecords, &written)));
  constexpr uint64_t kNone = ~uint64_t{0};
  enum class Op { kSeek, kNext };
  struct Move {
    Op op;
    uint64_t to;     // the seek's record
    uint64_t lands;  // the record the adapter stands on after the move; kNone: none
    bool started;    // whether the record reader runs after it
  };
  const std::vector<std::vector<Move>> cases = {
      {{Op::kNext, 0, 1, true}, {Op::kNext, 0, 2, true}},
      {{Op::kSeek, 7, 7, false},
       {Op::kSeek, kRecords, kNone, false},
       {Op::kNext, 0, 8, true},
       {Op::kSeek, 3, 3, true},
       {Op::kNext, 0, 4, true}},
      {{Op::kSeek, kRecords - 1, kRecords - 1, false},
       {Op::kNext, 0, kNone, true},
       {Op::kNext, 0, kNone, true},
       {Op::kSeek, 0, 0, true},
       {Op::kNext, 0, 1, true}},
      {{Op::kSeek, 15000, 15000, false},
       {Op::kNext, 0, 15001, true},
       {Op::kSeek, 14999, 14999, true},
       {Op::kSeek, 19999, 19999, true},
       {Op::kNext, 0, kNone, true}},
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(c);
    CDataCache cache;
    ASSERT_TRUE(cache.Open(WPathOf("moves.qdr")));
    CDataAdapterFile* a = cache.FileAdapter();
    EXPECT_FALSE(a->RecordReaderStarted());
    EXPECT_EQ(a->GetRecordCount(), kRecords);
    for (size_t m = 0; m < cases[c].size(); ++m) {
      SCOPED_TRACE(m);
      const Move& move = cases[c][m];
      const bool valid = move.op == Op::kSeek ? a->SeekMain(move.to) : a->NextMain();
      EXPECT_EQ(valid, move.lands != kNone);
      EXPECT_EQ(a->IsMainValid(), valid);
      EXPECT_EQ(a->RecordReaderStarted(), move.started);
      uint64_t index = 0;
      CDataRecord* r = a->GetCurrentRecord(index);
      if (move.lands == kNone) {
        EXPECT_EQ(r, nullptr);
        continue;
      }
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(index, move.lands);
      EXPECT_EQ(r->GetRecordId(), move.lands + 1);
      EXPECT_EQ(static_cast<float>(r->GetVoltage()), VoltageOf(move.lands));
      const uint8_t* bytes = nullptr;
      ASSERT_TRUE(a->GetPosition(index, bytes));
      EXPECT_EQ(index, move.lands);
      EXPECT_GE(a->RecordsAhead(), 1u);
    }
  }
  // A traversal from the middle holds every record from there on, and one from the start after
  // it every record.
  CDataCache cache;
  ASSERT_TRUE(cache.Open(WPathOf("moves.qdr")));
  CDataCacheCursor cursor{&cache};
  uint64_t count = 0;
  for (bool ok = cursor.Seek(kRecords / 2); ok; ok = cursor.MoveNext()) {
    uint64_t index = 0;
    EXPECT_EQ(cursor.Read(index)->GetRecordId(), kRecords / 2 + count + 1);
    ++count;
  }
  EXPECT_EQ(count, kRecords / 2);
  EXPECT_EQ(Traverse(cache, count), written);
  EXPECT_EQ(count, kRecords);
}

TEST_F(DataCacheTest, LongPathIsCut)
{
  uint64_t sum = 0;
  std::string dir = m_dir;
  while (dir.size() < 2100) {
    dir += "/" + std::string(200, 'd');
    ASSERT_TRUE(std::filesystem::create_directory(dir));
  }
  const std::string path = dir + "/f.qdr";
  ASSERT_TRUE(testsupport::WriteQdr9022File(path, Generated(3, &sum)));
  CDataCache cache;
  ASSERT_TRUE(cache.Open(platform::Utf8ToWide(path)));
  EXPECT_EQ(cache.GetPath().size(), CDataCache::kMaxPathChars);
  EXPECT_EQ(cache.GetPath(), platform::Utf8ToWide(path).substr(0, CDataCache::kMaxPathChars));
}

// A region above 48 MB is read by the threaded reader in windows; every value arrives.
TEST_F(DataCacheTest, ThreadedTraversalOfALargeFileKeepsEveryValue)
{
  uint64_t written = 0;
  const uint64_t records = 1300000;  // 57 MB of 44-byte records
  ASSERT_TRUE(testsupport::WriteQdr9022File(PathOf("big.qdr"), Generated(records, &written)));
  CDataCache cache;
  ASSERT_TRUE(cache.Open(WPathOf("big.qdr")));
  uint64_t count = 0;
  EXPECT_EQ(Traverse(cache, count), written);
  EXPECT_EQ(count, records);

  // Positioned reads across windows.
  CDataCacheCursor cursor{&cache};
  for (uint64_t n : {records - 1, uint64_t{0}, records / 2, uint64_t{70001}}) {
    ASSERT_TRUE(cursor.Seek(n));
    uint64_t index = 0;
    EXPECT_EQ(cursor.Read(index)->GetRecordId(), n + 1);
    EXPECT_EQ(index, n);
    EXPECT_EQ(static_cast<float>(cursor.Read(index)->GetVoltage()), VoltageOf(n));
  }
}

// A sparse file whose record region lies beyond 4 GB.
TEST_F(DataCacheTest, RegionBeyondFourGigabytes)
{
  uint64_t written = 0;
  Qdr9022FileDesc fileDesc = Generated(5000, &written);
  const uint64_t offset = 5ull << 30;
  fileDesc.regionOffset = offset;
  fileDesc.head.DevEntryCount = 1;
  ASSERT_TRUE(testsupport::WriteQdr9022File(PathOf("sparse.qdr"), fileDesc));
  ASSERT_GT(std::filesystem::file_size(PathOf("sparse.qdr")), 4ull << 30);
  CDataCache cache;
  ASSERT_TRUE(cache.Open(WPathOf("sparse.qdr")));
  IQdrFile* reader = cache.Adapter()->GetQdrFile();
  EXPECT_EQ(reader->GetDataStart(), offset);
  EXPECT_EQ(reader->GetDataLength(), 5000u * 44);
  EXPECT_EQ(reader->GetLostRecordCount(), 0u);
  VYK90::ChlPos firstRecord;
  ASSERT_TRUE(reader->ReadFirstRecord(firstRecord));
  EXPECT_EQ(firstRecord.Fixed.DataSN, 1u);
  uint64_t count = 0;
  EXPECT_EQ(Traverse(cache, count), written);
  EXPECT_EQ(count, 5000u);
}

}  // namespace
