/*
 * Checks shared blocks against the real system: name rules, creation and a second mapping,
 * refusals by size and owner, opening a missing name, and moves. Tests that create a block hold
 * its name in a Removed, whose destructor unlinks it even when an ASSERT leaves the test early.
 * Names carry the process id, so test processes running side by side do not meet in one block.
 */
#include "platform/base/shared_memory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace platform {
namespace {

std::string UniqueName(const char* what)
{
  return std::string("ketrin_shm_test_") + what + "_" + std::to_string(getpid());
}

struct Removed {
  std::string name;
  ~Removed() { RemoveSharedBlock(name); }
};

TEST(SharedMemoryTest, NamesThatCannotBeBlocksAreRefused)
{
  EXPECT_EQ(SharedBlockPosixName("Sorvane_127.0.0.1"), "/Sorvane_127.0.0.1");
  // 251 is one byte over the limit, and the explicit length 3 keeps the NUL inside the string.
  for (const std::string& bad :
       {std::string(), std::string("a/b"), std::string(251, 'x'), std::string("a\0b", 3)}) {
    EXPECT_EQ(SharedBlockPosixName(bad), "");
    SharedBlock block;
    EXPECT_EQ(SharedBlock::CreateOrOpen(bad, 16, block), SharedBlockResult::kBadName);
    EXPECT_EQ(SharedBlock::OpenExisting(bad, SharedAccess::kRead, 1, block),
              SharedBlockResult::kBadName);
  }
}

TEST(SharedMemoryTest, CreatedOwnerOnlyThenSharedWithASecondMapping)
{
  const Removed name{UniqueName("create")};
  SharedBlock writer;
  ASSERT_EQ(SharedBlock::CreateOrOpen(name.name, 4096, writer), SharedBlockResult::kOk);
  EXPECT_TRUE(writer.Created());
  EXPECT_EQ(writer.Size(), 4096u);
  EXPECT_EQ(writer.Data()[4095], 0);
  std::memcpy(writer.Data() + 1024, "task", 4);

  struct stat st {};
  // A separate descriptor asks the system for the mode, which SharedBlock does not expose; the
  // mask 0777 drops the file-type bits of st_mode.
  const int fd = shm_open(("/" + name.name).c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fstat(fd, &st), 0);
  close(fd);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  SharedBlock again;
  ASSERT_EQ(SharedBlock::CreateOrOpen(name.name, 4096, again), SharedBlockResult::kOk);
  EXPECT_FALSE(again.Created());
  SharedBlock reader;
  // Asking for 2048 of 4096 bytes still maps the whole block, and offset 1024 shows the writer's
  // bytes because both mappings are MAP_SHARED.
  ASSERT_EQ(SharedBlock::OpenExisting(name.name, SharedAccess::kRead, 2048, reader),
            SharedBlockResult::kOk);
  EXPECT_EQ(reader.Size(), 4096u);
  EXPECT_EQ(std::memcmp(reader.Data() + 1024, "task", 4), 0);
}

TEST(SharedMemoryTest, ASmallerExistingBlockIsRefusedAndLeftAsItIs)
{
  const Removed name{UniqueName("small")};
  SharedBlock small;
  ASSERT_EQ(SharedBlock::CreateOrOpen(name.name, 100, small), SharedBlockResult::kOk);
  SharedBlock bigger;
  EXPECT_EQ(SharedBlock::CreateOrOpen(name.name, 1048576, bigger), SharedBlockResult::kTooSmall);
  EXPECT_FALSE(bigger.IsMapped());
  // 101 is one byte over the block's 100. Exactly 100 is accepted below, where Size() also shows
  // that the refused calls did not grow it.
  EXPECT_EQ(SharedBlock::OpenExisting(name.name, SharedAccess::kReadWrite, 101, bigger),
            SharedBlockResult::kTooSmall);
  SharedBlock same;
  ASSERT_EQ(SharedBlock::OpenExisting(name.name, SharedAccess::kRead, 100, same),
            SharedBlockResult::kOk);
  EXPECT_EQ(same.Size(), 100u);
}

// A block of the name that someone else made first (mode open to others, or another user's) is
// not written into: the writer would hand its data to them. Opening it to read stays possible.
TEST(SharedMemoryTest, AnExistingBlockOpenToOthersOrOfAnotherUserIsNotWrittenInto)
{
  const struct {
    const char* what;
    mode_t mode;
    bool otherOwner;
  } cases[] = {
      {"readable by all", 0644, false},
      {"writable by the group", 0620, false},
      {"open to everyone", 0666, false},
      {"another user's", 0600, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.otherOwner && geteuid() != 0)
      continue;  // only root can give a block to another user
    // Removed at the end of each turn, so the next turn's O_EXCL can create the same name again.
    const Removed name{UniqueName("foreign")};
    const int fd = shm_open(("/" + name.name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 4096), 0);
    // fchmod sets the mode exactly; one given to shm_open would lose the umask's bits.
    ASSERT_EQ(fchmod(fd, c.mode), 0);
    if (c.otherOwner) {
      ASSERT_EQ(fchown(fd, 65534, 65534), 0);
    }
    close(fd);
    SharedBlock block;
    // 0620 & 077 leaves 020, enough to refuse. 0600 leaves 0, so in that case only the owner
    // comparison can refuse.
    EXPECT_EQ(SharedBlock::CreateOrOpen(name.name, 4096, block), SharedBlockResult::kNotOurs);
    EXPECT_FALSE(block.IsMapped());
    EXPECT_EQ(SharedBlock::OpenExisting(name.name, SharedAccess::kRead, 4096, block),
              SharedBlockResult::kOk);
  }
}

TEST(SharedMemoryTest, AMissingBlockIsNotCreatedByOpening)
{
  const std::string name = UniqueName("missing");
  SharedBlock block;
  EXPECT_EQ(SharedBlock::OpenExisting(name, SharedAccess::kRead, 1, block),
            SharedBlockResult::kNotFound);
  EXPECT_FALSE(RemoveSharedBlock(name));
}

TEST(SharedMemoryTest, MovedBlocksUnmapOnce)
{
  const Removed name{UniqueName("move")};
  SharedBlock a;
  ASSERT_EQ(SharedBlock::CreateOrOpen(name.name, 64, a), SharedBlockResult::kOk);
  SharedBlock b = std::move(a);
  EXPECT_FALSE(a.IsMapped());
  ASSERT_TRUE(b.IsMapped());
  b.Data()[0] = 7;
  // The mapping goes back into the emptied `a`; reading 7 afterwards shows that neither move
  // unmapped it.
  a = std::move(b);
  EXPECT_EQ(a.Data()[0], 7);
  a.Close();
  EXPECT_FALSE(a.IsMapped());
}

}  // namespace
}  // namespace platform
