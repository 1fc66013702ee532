/*
 * Plays the downloader's side: each test creates real shared-memory blocks, calls WriteDastrelMap
 * by name and reads the result back through its own mapping.
 */
#include "dblib/core/dastrel_data_map.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/shared_memory.h"

namespace {

// A block of the downloader's, made for one test and removed after it.
class DownloaderBlock {
public:
  // The process id keeps parallel runs apart, and the size lets two blocks live in one test; two
  // of the same size at once would share a name. A failure shows only in ok, so check it before
  // using the block.
  explicit DownloaderBlock(uint64_t size)
      : name("ketrin_dastrel_test_" + std::to_string(getpid()) + "_" + std::to_string(size))
  {
    platform::RemoveSharedBlock(name);
    ok = platform::SharedBlock::CreateOrOpen(name, size, block) == platform::SharedBlockResult::kOk;
  }
  ~DownloaderBlock() { platform::RemoveSharedBlock(name); }

  std::string name;
  platform::SharedBlock block;
  bool ok = false;
};

TEST(DastrelMap, WritesAtTheStartAndClearsTheRest)
{
  DownloaderBlock peer(kDastrelMapSize);
  ASSERT_TRUE(peer.ok);
  // The non-zero fill proves the clearing, since untouched bytes would still read 0xEE.
  std::memset(peer.block.Data(), 0xEE, kDastrelMapSize);
  const std::vector<uint8_t> bytes(400, 0x5A);
  ASSERT_TRUE(WriteDastrelMap(peer.name, bytes.data(), 400));
  EXPECT_EQ(peer.block.Data()[0], 0x5A);
  EXPECT_EQ(peer.block.Data()[399], 0x5A);
  // The 400 bytes take offsets 0 to 399, so 400 is the first one that must be cleared.
  EXPECT_EQ(peer.block.Data()[400], 0);
  EXPECT_EQ(peer.block.Data()[kDastrelMapSize - 1], 0);

  // A longer buffer fills the block and no more.
  const std::vector<uint8_t> big(2000000, 0x33);
  ASSERT_TRUE(WriteDastrelMap(peer.name, big.data(), static_cast<uint32_t>(big.size())));
  EXPECT_EQ(peer.block.Data()[kDastrelMapSize - 1], 0x33);
}

TEST(DastrelMap, RefusesAMissingOrSmallBlockAndAnEmptyBuffer)
{
  const uint8_t byte = 1;
  EXPECT_FALSE(WriteDastrelMap("ketrin_dastrel_test_none_" + std::to_string(getpid()), &byte, 1));
  EXPECT_FALSE(WriteDastrelMap("bad/name", &byte, 1));
  DownloaderBlock small(4096);
  ASSERT_TRUE(small.ok);
  EXPECT_FALSE(WriteDastrelMap(small.name, &byte, 1));
  // Still 0 and not the 1 that was offered: the refusal came before the copy.
  EXPECT_EQ(small.block.Data()[0], 0);
  DownloaderBlock peer(kDastrelMapSize);
  ASSERT_TRUE(peer.ok);
  EXPECT_FALSE(WriteDastrelMap(peer.name, &byte, 0));
  // The library never creates the block.
  platform::SharedBlock probe;
  // Asks for a single byte, so that the result speaks of a missing block and not of its size.
  EXPECT_EQ(
      platform::SharedBlock::OpenExisting("ketrin_dastrel_test_none_" + std::to_string(getpid()),
                                          platform::SharedAccess::kRead, 1, probe),
      platform::SharedBlockResult::kNotFound);
}

}  // namespace
