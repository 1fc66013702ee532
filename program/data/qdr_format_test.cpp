#include "program/data/qdr_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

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
  EXPECT_EQ(qdr::RecordLengthOfIds({0x01700001, 0x01500002, 0x01C00003, 0x01D00004, 0x01000005}),
            113u);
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
    EXPECT_EQ(qdr::SearchRecordLength(bytes.data(), std::min<uint64_t>(bytes.size(), 5120)),
              c.expect)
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

// Where the record region of a head ends in a file: at its recorded length, at the end of the
// file, or at the first section (in the file) that starts inside it.
TEST(QdrFormat, RegionEndsAtTheFileEndOrTheFirstSectionInsideIt)
{
  using qdr::RegionCut;
  constexpr uint64_t kAllBits = ~uint64_t{0};
  struct Case {
    const char* name;
    std::function<void(VYK90::st_QDR_HeadInfo_9022&)> set;  // the region starts at 1,024
    uint64_t fileSize;
    uint64_t bytes;
    RegionCut cut;
  };
  auto region = [](uint64_t length) {
    return [length](VYK90::st_QDR_HeadInfo_9022& h) { h.RecordDataSeg.Len = length; };
  };
  const Case cases[] = {
      {"whole", region(1000), 3000, 1000, RegionCut::kNone},
      {"to the end of the file", region(0), 3000, 1976, RegionCut::kNone},
      {"past the end of the file", region(5000), 3000, 1976, RegionCut::kFileEnd},
      {"starts at the end of the file", region(10), 1024, 0, RegionCut::kNone},
      {"over the step section",
       [](auto& h) {
         h.RecordDataSeg.Len = 3000;
         h.StepInfoSeg = {2500, 100};
         h.TestInfoSeg = {2024, 385};  // the first section inside the region cuts it
       },
       4000, 1000, RegionCut::kSection},
      {"to the end, before the sections",
       [](auto& h) {
         h.RecordDataSeg.Len = 0;
         h.ExtLogInfoSeg = {2024, 451};
       },
       2475, 1000, RegionCut::kNone},
      {"over the view-layout block",
       [](auto& h) {
         h.RecordDataSeg.Len = 2000;
         h.ViewLayoutSeg = {2524, 200};
       },
       2724, 1500, RegionCut::kSection},
      {"a layout length of 5,000 marks no block",
       [](auto& h) {
         h.RecordDataSeg.Len = 2000;
         h.ViewLayoutSeg = {2524, 5000};
       },
       4000, 2000, RegionCut::kNone},
      {"sections before the region and empty entries do not cut it",
       [](auto& h) {
         h.RecordDataSeg = {2048, 1000};
         h.StepInfoSeg = {1024, 1024};
         h.OpenVoltSeg = {2500, 0};
       },
       3048, 1000, RegionCut::kNone},
      {"in shared memory only the sections in the file cut it",
       [](auto& h) {
         h.RecordDataSeg.Len = 3000;
         h.DevInfoSeg = {kAllBits, 414};
         h.StepInfoSeg = {1500, 100};  // lies in the shared block, not in the file
         h.DcrInfoSeg = {3024, 100};
       },
       4024, 2000, RegionCut::kSection},
      {"a length that would wrap", region(kAllBits - 10), 3000, 1976, RegionCut::kFileEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VYK90::st_QDR_HeadInfo_9022 head;
    c.set(head);
    const qdr::RegionExtent extent = qdr::RegionInFile(head, c.fileSize);
    EXPECT_EQ(extent.bytes, c.bytes);
    EXPECT_EQ(extent.cut, c.cut);
  }
}

}  // namespace
