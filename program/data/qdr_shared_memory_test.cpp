/*
 * Checks the section offsets on hand-filled heads, then reads from real POSIX blocks, both
 * directly through ReadSharedSection and through a CQdrFile9022 reader whose sample file has been
 * rewritten to point at shared memory. The blocks carry the process id in their names, so test
 * processes running side by side do not meet in one block.
 */
#include "program/data/qdr_shared_memory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "program/data/data_cache.h"
#include "program/data/data_test_fixture.h"
#include "program/data/qdr_file_9022.h"
#include "tests/support/qdr_file_writer.h"
#include "tests/support/sample_cell_test_writer.h"

namespace {

// A shared-memory block made the way the test system's other program makes it (mode 0600);
// removed when the object goes.
class SharedBlock {
public:
  SharedBlock(const std::string& name, const std::vector<uint8_t>& bytes) : m_name(name)
  {
    // O_EXCL makes a block left under the same name fail the test instead of being reused with old
    // bytes.
    const int fd = shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    EXPECT_GE(fd, 0) << name;
    if (fd < 0)
      return;
    // The write also gives the new, empty block its size, which is what the reading side is
    // checked against.
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // The block outlives its descriptor and stays until its name is unlinked.
    close(fd);
  }
  ~SharedBlock() { shm_unlink(m_name.c_str()); }

private:
  std::string m_name;
};

std::vector<uint8_t> ReadAll(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SharedMemoryTest : public datatest::DataTest {};

TEST(SharedSectionRange, FollowsTheBlockOrder)
{
  VYK90::st_QDR_HeadInfo_9022 head;
  head.DevInfoSeg.Len = 10;
  head.TestInfoSeg.Len = 20;
  head.StepInfoSeg.Len = 30;
  head.StepEndDataSeg.Len = 40;
  head.StepEndVoltSeg.Len = 50;
  head.OpenVoltSeg.Len = 60;
  head.ChlImageSeg.Len = 70;
  head.ExtLogInfoSeg.Len = 80;
  // Each offset is the sum of the lengths before it: 10 + 20 + 30 = 60 for kind 6, 40 + 50 more
  // for kind 8, and 60 + 70 more for kind 12, although 50 and 70 belong to sections without a
  // kind.
  const std::pair<int, uint64_t> expect[] = {{1, 0},  {2, 10},  {3, 30},
                                             {6, 60}, {8, 150}, {12, 280}};
  for (auto [kind, at] : expect) {
    uint64_t offset = 0;
    uint64_t length = 0;
    ASSERT_TRUE(qdr::SharedSectionRange(head, kind, offset, length)) << kind;
    EXPECT_EQ(offset, at) << kind;
  }
  uint64_t offset = 0;
  uint64_t length = 0;
  EXPECT_FALSE(qdr::SharedSectionRange(head, 4, offset, length));
  // Kind 3 adds up the two sections before it; after the first 10 bytes, an all-ones length no
  // longer fits 64 bits.
  head.TestInfoSeg.Len = ~uint64_t{0};
  EXPECT_FALSE(qdr::SharedSectionRange(head, 3, offset, length));
}

// A file whose sections lie in shared memory: step blocks, test information, step ends, open
// voltages and the extended log come from the block; the records still come from the file.
TEST_F(SharedMemoryTest, SectionsAreReadFromTheBlock)
{
  // The block's name is built from the file's base name, so both must use this string.
  const std::string base = "shm" + std::to_string(getpid());
  const std::string path = PathOf(base + ".qdr");
  ASSERT_TRUE(testsupport::WriteSampleCellTest(path));
  std::vector<uint8_t> file = ReadAll(path);
  VYK90::st_QDR_HeadInfo_9022 head;
  std::memcpy(static_cast<void*>(&head), file.data(), sizeof head);

  // The block: the sections in their order, then the file's directory points nowhere.
  std::vector<uint8_t> block;
  // The DC-internal-resistance section is left out: it would come last, so it shifts no other
  // offset.
  for (const VYK90::SegInfo* seg :
       {&head.DevInfoSeg, &head.TestInfoSeg, &head.StepInfoSeg, &head.StepEndDataSeg,
        &head.StepEndVoltSeg, &head.OpenVoltSeg, &head.ChlImageSeg, &head.ExtLogInfoSeg}) {
    block.insert(block.end(), file.begin() + static_cast<ptrdiff_t>(seg->Pos),
                 file.begin() + static_cast<ptrdiff_t>(seg->Pos + seg->Len));
  }
  head.DevInfoSeg.Pos = ~uint64_t{0};
  // With these positions useless, a reader that still went by them could not find the sections in
  // the file, so the results below have to come from the block.
  for (VYK90::SegInfo* seg : {&head.TestInfoSeg, &head.StepInfoSeg, &head.StepEndDataSeg,
                              &head.OpenVoltSeg, &head.ExtLogInfoSeg}) {
    seg->Pos = 1u << 30;  // past the end of the file
  }
  std::memcpy(file.data(), &head, sizeof head);
  ASSERT_TRUE(testsupport::WriteBytesFile(path, file));

  // Without the block the step section cannot be read; the length search still opens the file.
  {
    // This reader must run before the block is created further down, and it is gone by the end of
    // the scope.
    CQdrFile9022 reader;
    ASSERT_TRUE(reader.OpenFile(platform::Utf8ToWide(path)));
    const VYK90::VarInfoTable* table = nullptr;
    reader.GetVarInfo(table);
    EXPECT_EQ(table->ColumnCount(), 0u);
    EXPECT_TRUE(LogHas(datatest::Gbk(u8"打开共享内存失败: /AssistInfoMap_") + base));
  }

  // Declared before the reader, so the block is removed only after the reader is destroyed.
  SharedBlock shm(qdr::SharedBlockName(base), block);
  CQdrFile9022 reader;
  ASSERT_TRUE(reader.OpenFile(platform::Utf8ToWide(path)));
  EXPECT_EQ(reader.VarIds(), testsupport::SampleCellVarIds());
  VYK90::TestInfo info;
  std::string error;
  ASSERT_TRUE(reader.GetTestInfo(info, error)) << error;
  EXPECT_EQ(info.test_id, 20210916u);
  std::vector<DeviceLogRecord> logs;
  ASSERT_TRUE(reader.GetLogExInfo(logs));
  EXPECT_EQ(logs.size(), 3u);
  std::vector<VYK90::ChlPos> ends;
  reader.GetStepsEndInfo(ends, 0);
  EXPECT_EQ(ends.size(), 25u);
}

TEST_F(SharedMemoryTest, ShortBlockIsRefused)
{
  VYK90::st_QDR_HeadInfo_9022 head;
  // The device section ends at byte 100, inside the 200-byte block, while the test section would
  // end at 100 + 385 = 485. The same block therefore serves kind 1 and refuses kind 2.
  head.DevInfoSeg = {~uint64_t{0}, 100};
  head.TestInfoSeg.Len = 385;
  const std::string name = qdr::SharedBlockName("short" + std::to_string(getpid()));
  SharedBlock shm(name, std::vector<uint8_t>(200, 1));
  std::vector<uint8_t> out;
  EXPECT_EQ(qdr::ReadSharedSection(name, head, 1, out), qdr::SharedReadResult::kOk);
  EXPECT_EQ(out.size(), 100u);
  EXPECT_EQ(qdr::ReadSharedSection(name, head, 2, out), qdr::SharedReadResult::kMapFailed);
  // The 100 bytes of the read before must not survive a failed one.
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(qdr::ReadSharedSection(name + "x", head, 1, out), qdr::SharedReadResult::kOpenFailed);
}

}  // namespace
