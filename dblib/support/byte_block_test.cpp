/*
 * Exercises ByteBlock against stored blocks built by hand. Stored puts a length word of the test's
 * choice before some bytes, and StepSectionBytes supplies a valid section to wrap in it. The cases
 * cover both limits of Read, the output of Write with and without a buffer, and the rejection of
 * damaged sections by DecodeSteps.
 */
#include "dblib/support/byte_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/step_section_writer.h"

namespace VYK90 {
namespace {

// The length word is independent of data.size(), so a test can state a length that the bytes do
// not back, such as 6 in front of three bytes.
std::vector<uint8_t> Stored(const std::vector<uint8_t>& data, uint32_t length)
{
  std::vector<uint8_t> out(4 + data.size());
  for (int i = 0; i < 4; ++i)
    out[i] = static_cast<uint8_t>(length >> (8 * i));
  std::copy(data.begin(), data.end(), out.begin() + 4);
  return out;
}

std::vector<uint8_t> StepSectionBytes()
{
  testsupport::StepSectionContent content;
  content.headVersion = 10;
  for (uint32_t i = 1; i <= 5; ++i) {
    // Five steps whose types run 2, 3, 4, 5, 1, so the section does not repeat a single step type.
    StepS s;
    s.stepNo = i;
    s.stepType = static_cast<uint8_t>(1 + i % 5);
    s.slots[0].value = 1.5 * i;
    content.stepInfo.steps.push_back(s);
  }
  content.words3 = {7};
  content.item16Count = 1;
  return testsupport::WriteStepSection(content);
}

TEST(ByteBlock, ReadIsBoundedByCapacityAndStoredBytes)
{
  std::vector<uint8_t> buf(8, 0xAA);
  struct Case {
    std::vector<uint8_t> stored;
    uint32_t cap;
    uint32_t consumed;
  } cases[] = {
      {Stored({}, 0), 8, 4},                             // empty block
      {Stored({1, 2, 3, 4, 5, 6, 7, 8}, 8), 8, 12},      // L equal to the capacity
      {Stored({1, 2, 3, 4, 5, 6, 7, 8, 9}, 9), 8, 0},    // one above it
      {Stored({1, 2, 3, 4, 5, 6, 7, 8}, 8), 7, 0},       // above the caller's capacity
      {Stored({1, 2, 3}, 6), 8, 0},                      // fewer bytes stored than L
      {Stored({1, 2, 3}, 0xFFFFFFFFu), 0xFFFFFFFFu, 0},  // huge length
      {{1, 0, 0}, 8, 0},                                 // not even the length word
  };
  for (const Case& c : cases) {
    // The buffer is refilled for each case, so the 0xAA check for the empty block cannot be upset
    // by bytes that an earlier case copied.
    std::fill(buf.begin(), buf.end(), 0xAA);
    ByteBlock block;
    block.Attach(buf.data(), static_cast<uint32_t>(buf.size()));
    EXPECT_EQ(block.Read(c.stored.data(), c.stored.size(), c.cap), c.consumed);
    if (c.consumed == 4) {
      EXPECT_EQ(buf, std::vector<uint8_t>(8, 0xAA));  // untouched
    }
  }
  ByteBlock none;
  const std::vector<uint8_t> stored = Stored({1}, 1);
  EXPECT_EQ(none.Read(stored.data(), stored.size(), 8), 0u);
  // Read stores L before it looks at the buffer, so the length is known even though the call
  // failed.
  EXPECT_EQ(none.length, 1u);
}

TEST(ByteBlock, WriteGivesTheStoredForm)
{
  uint8_t data[3] = {9, 8, 7};
  ByteBlock block;
  block.Attach(data, 3);
  block.length = 3;
  uint8_t out[16] = {};
  ASSERT_EQ(block.Write(out), 7u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 7), Stored({9, 8, 7}, 3));
  // Clear also drops the buffer reference, which makes the next Write take the path without a
  // buffer.
  block.Clear();
  block.length = 5;
  EXPECT_EQ(block.Write(out), 4u);  // without a buffer: the length alone
  EXPECT_EQ(out[0], 5);
}

TEST(ByteBlock, AStepSectionDecodesAndFailsAfterOneFlippedByte)
{
  const std::vector<uint8_t> section = StepSectionBytes();
  ASSERT_FALSE(section.empty());
  const std::vector<uint8_t> stored = Stored(section, static_cast<uint32_t>(section.size()));
  std::vector<uint8_t> buf(ByteBlock::kMaxSize);
  ByteBlock block;
  block.Attach(buf.data(), ByteBlock::kMaxSize);
  EXPECT_EQ(block.DecodeSteps(stored.data(), stored.size(), ByteBlock::kMaxSize), stored.size());
  // Offsets start at 4 to leave the length word intact: Read still succeeds, and the failure has
  // to come from the section check.
  for (size_t at : {size_t{4}, size_t{4 + 20}, stored.size() / 2, stored.size() - 1}) {
    std::vector<uint8_t> bad = stored;
    bad[at] ^= 0x01;
    EXPECT_EQ(block.DecodeSteps(bad.data(), bad.size(), ByteBlock::kMaxSize), 0u) << at;
  }
  // Not a step section at all.
  const std::vector<uint8_t> junk = Stored(std::vector<uint8_t>(100, 0x5A), 100);
  EXPECT_EQ(block.DecodeSteps(junk.data(), junk.size(), ByteBlock::kMaxSize), 0u);
}

}  // namespace
}  // namespace VYK90
