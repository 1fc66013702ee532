#include "program/data/qdr_format.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// `count` records of `length` bytes: kind 0x55 and test number `testNo` in each.
std::vector<uint8_t> Region(uint64_t length, uint64_t count, uint32_t testNo = 9)
{
  std::vector<uint8_t> bytes(length * count, 0);
  for (uint64_t i = 0; i < count; ++i) {
    bytes[i * length] = 0x55;
    std::memcpy(bytes.data() + i * length + 4, &testNo, 4);
  }
  return bytes;
}

TEST(QdrFormat, RecordLengthOfIds)
{
  EXPECT_EQ(qdr::RecordLengthOfIds({}), 36u);
  // 4 + 8 + 64 + 0 (code 13) + 1.
  EXPECT_EQ(qdr::RecordLengthOfIds({0x01700001, 0x01500002, 0x01C00003, 0x01D00004, 0x01000005}), 113u);
}

TEST(QdrFormat, SearchFindsTheRecordLength)
{
  struct Case {
    uint64_t length;
    uint64_t records;
    uint64_t expect;
  };
  const Case cases[] = {{44, 100, 44}, {36, 200, 36}, {804, 6, 804}, {120, 2, 120}, {44, 1, 0}};
  for (const Case& c : cases) {
    const auto bytes = Region(c.length, c.records);
    EXPECT_EQ(qdr::SearchRecordLength(bytes.data(), std::min<uint64_t>(bytes.size(), 5120)), c.expect)
        << c.length;
  }
  // Not a record region.
  auto bytes = Region(44, 10);
  bytes[0] = 0x56;
  EXPECT_EQ(qdr::SearchRecordLength(bytes.data(), bytes.size()), 0u);
  EXPECT_EQ(qdr::SearchRecordLength(bytes.data(), 4), 0u);
  // A stray 0x55 with another test number does not mislead the search.
  bytes = Region(60, 20);
  bytes[10] = 0x55;
  EXPECT_EQ(qdr::SearchRecordLength(bytes.data(), bytes.size()), 60u);
}

TEST(QdrFormat, RecordStartsAgree)
{
  const auto bytes = Region(44, 5);
  EXPECT_TRUE(qdr::RecordStartsAgree(bytes.data(), bytes.size(), 44));
  EXPECT_FALSE(qdr::RecordStartsAgree(bytes.data(), bytes.size(), 40));
  EXPECT_TRUE(qdr::RecordStartsAgree(bytes.data(), 30, 44));  // the first byte decides alone
  EXPECT_FALSE(qdr::RecordStartsAgree(bytes.data(), 0, 44));
}

}  // namespace
