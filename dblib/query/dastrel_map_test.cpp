/*
 * Tests the shared-block copy against a block that a separate stub process creates, since the
 * library itself only opens one. The first test covers the size limits of writes and reads, the
 * second the refusal of a missing or short block. The block outlives the stub, so the fixture
 * removes it after each test.
 */
#include "dblib/query/dastrel_map.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/base/shared_memory.h"

extern char** environ;

namespace {

// Runs the stub that creates the block the way the downloader does; its exit status.
int CreateBlock(const std::string& name, uint64_t size)
{
  // argv points into this string and program, so both must live until the spawn.
  std::string sizeText = std::to_string(size);
  std::string program = DASTREL_BLOCK_STUB;
  std::vector<char*> argv = {program.data(), const_cast<char*>(name.c_str()), sizeText.data(),
                             nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A stub ended by a signal has no exit status and gives -1, so it cannot pass for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class DastrelMapTest : public ::testing::Test {
protected:
  void TearDown() override { platform::RemoveSharedBlock(name); }
  // The process id keeps test runs at the same time from sharing a block.
  std::string name = "ketrin_dastrel_test_" + std::to_string(getpid());
};

TEST_F(DastrelMapTest, WriteCopiesAtMostTheAreaAndZeroesItsRest)
{
  // The extra 1000 bytes show whether a write reaches behind the area.
  const uint64_t blockSize = DovrelQuery::kDastrelMapBytes + 1000;
  ASSERT_EQ(CreateBlock(name, blockSize), 0);

  std::vector<uint8_t> big(2000000, 0x5a);
  EXPECT_TRUE(DovrelQuery::ReadOrWriteDastrelMap(name, big.data(), 0, 2000000, false));
  std::vector<uint8_t> back(2000000, 0x11);
  EXPECT_TRUE(DovrelQuery::ReadOrWriteDastrelMap(name, back.data(), 0, 2000000, true));
  EXPECT_EQ(back[0], 0x5a);
  EXPECT_EQ(back[1572863], 0x5a);
  EXPECT_EQ(back[1572864], 0x11);  // nothing read past the area

  std::vector<uint8_t> small(10, 0x77);
  EXPECT_TRUE(DovrelQuery::ReadOrWriteDastrelMap(name, small.data(), 0, 10, false));
  EXPECT_TRUE(DovrelQuery::ReadOrWriteDastrelMap(name, back.data(), 0, 2000000, true));
  EXPECT_EQ(back[9], 0x77);
  EXPECT_EQ(back[10], 0);  // the rest of the area was zeroed
  EXPECT_EQ(back[1572863], 0);

  platform::SharedBlock block;
  ASSERT_EQ(
      platform::SharedBlock::OpenExisting(name, platform::SharedAccess::kRead, blockSize, block),
      platform::SharedBlockResult::kOk);
  // The expected value is 98, which differs from both the 0x5a (90) fill and a zeroed byte.
  EXPECT_EQ(block.Data()[1572864], 1572864 % 251);  // the bytes behind the area are the stub's

  EXPECT_FALSE(DovrelQuery::ReadOrWriteDastrelMap(name, small.data(), 0, 0, false));
}

TEST_F(DastrelMapTest, AMissingOrShortBlockIsRefused)
{
  std::vector<uint8_t> buf(100, 0x33);
  EXPECT_FALSE(DovrelQuery::ReadOrWriteDastrelMap(name, buf.data(), 0, 100, true));
  EXPECT_FALSE(DovrelQuery::ReadOrWriteDastrelMap(name, buf.data(), 0, 100, false));
  ASSERT_EQ(CreateBlock(name, 4096), 0);
  EXPECT_FALSE(DovrelQuery::ReadOrWriteDastrelMap(name, buf.data(), 0, 100, true));
  EXPECT_EQ(buf[0], 0x33);
}

}  // namespace
