/*
 * Checks TestInfo against its two packed forms, 385 bytes from version 8 on and 381 bytes before.
 * Input bytes are decoded into a record, and Encoded turns records back into bytes for comparison.
 * Refused calls are checked for an unchanged target as well as for the message. The last test uses
 * the size returned for one record as the offset of the next, the way a section of mixed forms has
 * to be walked.
 */
#include "records/test_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/qdr_file_writer.h"

namespace VYK90 {
namespace {

// Uses EXPECT because the ASSERT macros return without a value and need a void function.
std::vector<uint8_t> Encoded(const TestInfo& info)
{
  std::vector<uint8_t> buf(TestInfo::kSize);
  std::string msg;
  EXPECT_EQ(info.Encode(buf.data(), buf.size(), msg), TestInfo::kSize) << msg;
  return buf;
}

// A record with every byte set to a pattern, the version word given.
std::vector<uint8_t> Pattern(uint16_t version)
{
  std::vector<uint8_t> b(TestInfo::kSize);
  // The factor 7 is odd, so a value repeats only after 256 bytes. Offsets 380 and 384, where the
  // two forms keep their last byte, hold 0x65 and 0x81 and cannot be confused.
  for (size_t i = 0; i < b.size(); ++i)
    b[i] = static_cast<uint8_t>(i * 7 + 1);
  b[0] = static_cast<uint8_t>(version);
  b[1] = static_cast<uint8_t>(version >> 8);
  return b;
}

TEST(TestInfoTest, DefaultRecordGoldenBytes)
{
  std::vector<uint8_t> expected(385, 0);
  expected[0] = 12;
  EXPECT_EQ(Encoded(TestInfo()), expected);

  TestInfo info;
  // Filling with 0xFF first shows that Reset rewrites each byte, not just those the constructor
  // left nonzero.
  std::memset(static_cast<void*>(&info), 0xFF, sizeof info);
  info.Reset();
  EXPECT_EQ(Encoded(info), expected);
}

TEST(TestInfoTest, EncodeRefusesShortBuffer)
{
  TestInfo info;
  info.test_id = 77;
  // One byte less than a record needs; the length is checked before the copy, so no part of it is
  // written.
  std::vector<uint8_t> buf(384, 0xCC);
  std::string msg = "old text";
  EXPECT_EQ(info.Encode(buf.data(), buf.size(), msg), 0u);
  EXPECT_EQ(msg, "VYK90::TestInfo::Encode: 缓冲区长度过小: 384, 不足: 385");
  for (uint8_t b : buf)
    ASSERT_EQ(b, 0xCC);
}

TEST(TestInfoTest, CurrentFormRoundTripsByteForByte)
{
  // 8 is the lowest version with the 385-byte form, and 0xFFFF the highest the version word can
  // hold.
  for (uint16_t version : {8, 12, 0xFFFF}) {
    SCOPED_TRACE(version);
    std::vector<uint8_t> src = Pattern(version);
    TestInfo info;
    std::string msg;
    ASSERT_EQ(info.Decode(src.data(), src.size(), msg), 385u);
    EXPECT_EQ(info.VerSWJ, version);  // taken unchanged, not validated
    EXPECT_EQ(Encoded(info), src);
  }
}

TEST(TestInfoTest, FieldOffsets)
{
  std::vector<uint8_t> src(385, 0);
  src[0] = 12;
  std::memcpy(&src[8], "张三", 4);  // code page 936 at run time
  std::memset(&src[104], 'F', 64);  // a field filled without a terminator
  src[328] = 0x44;                  // test_id
  src[336] = 0x01;                  // bgn_time
  // Byte 343 is the top byte of the little-endian time that starts at 336, so the two bytes set
  // give 0x8000000000000001.
  src[343] = 0x80;
  src[364] = 9;     // mid_nuid
  src[374] = 3;     // chl_phyid
  src[380] = 0x21;  // ng_code
  src[384] = 0x99;
  TestInfo info;
  std::string msg;
  ASSERT_EQ(info.Decode(src.data(), src.size(), msg), 385u);
  EXPECT_EQ(std::string(info.creator), "张三");
  // This field has no terminator, so the string needs the explicit length; without it the read
  // would run on into stepname.
  EXPECT_EQ(std::string(info.filename, sizeof info.filename), std::string(64, 'F'));
  EXPECT_EQ(info.stepname[0], 0);
  EXPECT_EQ(info.test_id, 0x44u);
  EXPECT_EQ(info.bgn_time, 0x8000000000000001ull);
  EXPECT_EQ(info.mid_nuid, 9u);
  EXPECT_EQ(info.chl_phyid, 3);
  EXPECT_EQ(info.ng_code, 0x21u);
  EXPECT_EQ(info.last_byte, 0x99);
}

// The buffer has 385 bytes, but version 7 selects the 381-byte form: the version decides, not the
// length. Bytes 0 to 379 match the record in memory, byte 380 goes to last_byte, and ng_code keeps
// its earlier value.
TEST(TestInfoTest, OlderFormKeepsNgCode)
{
  std::vector<uint8_t> src = Pattern(7);
  TestInfo info;
  info.ng_code = 0x12345678;
  std::string msg;
  ASSERT_EQ(info.Decode(src.data(), src.size(), msg), 381u);
  EXPECT_EQ(info.VerSWJ, 7);
  EXPECT_EQ(info.ng_code, 0x12345678u);
  EXPECT_EQ(info.last_byte, src[380]);
  EXPECT_EQ(0, std::memcmp(&info, src.data(), 380));

  // A lone older record of 381 bytes is read too.
  TestInfo lone;
  ASSERT_EQ(lone.Decode(src.data(), 381, msg), 381u);
  EXPECT_EQ(lone.last_byte, src[380]);
  EXPECT_EQ(lone.ng_code, 0u);
}

TEST(TestInfoTest, DecodeRefusesShortInputAndLeavesRecord)
{
  struct Case {
    uint16_t version;
    uint64_t length;
    const char* message;
  };
  // 381 bytes would do for version 7 but not for version 8. With fewer than 2 bytes the version
  // cannot be read, so 385 is reported as needed even though version 0 is an older form.
  const Case cases[] = {
      {12, 384, "VYK90::TestInfo::Decode: 缓冲区长度过小: 384, 不足: 385"},
      {8, 381, "VYK90::TestInfo::Decode: 缓冲区长度过小: 381, 不足: 385"},
      {7, 380, "VYK90::TestInfo::Decode: 缓冲区长度过小: 380, 不足: 381"},
      {0, 1, "VYK90::TestInfo::Decode: 缓冲区长度过小: 1, 不足: 385"},
      {0, 0, "VYK90::TestInfo::Decode: 缓冲区长度过小: 0, 不足: 385"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::vector<uint8_t> src = Pattern(c.version);
    TestInfo info;
    info.test_id = 5;
    std::string msg = "old";
    EXPECT_EQ(info.Decode(src.data(), c.length, msg), 0u);
    EXPECT_EQ(msg, c.message);
    EXPECT_EQ(info.test_id, 5u);
    // Still the constructor's 12: the version read from the buffer is not stored until the length
    // has passed.
    EXPECT_EQ(info.VerSWJ, 12);
  }
}

TEST(TestInfoTest, SectionOfCurrentAndOlderRecordsDecodesInTurn)
{
  TestInfo first = testsupport::MakeTestInfo(41, "张三");
  first.VerSWJ = 7;  // an older run, stored in the 381-byte form
  first.last_byte = 0x5C;
  TestInfo second = testsupport::MakeTestInfo(42);
  second.ng_code = 3;
  std::vector<uint8_t> section = testsupport::OldTestInfoBytes(first);
  std::vector<uint8_t> rest = testsupport::TestSectionBytes({second});
  // The records follow each other without padding, so the second starts at byte 381.
  section.insert(section.end(), rest.begin(), rest.end());

  std::string msg;
  TestInfo a, b;
  ASSERT_EQ(a.Decode(section.data(), section.size(), msg), 381u) << msg;
  ASSERT_EQ(b.Decode(section.data() + 381, section.size() - 381, msg), 385u) << msg;
  EXPECT_EQ(a.test_id, 41u);
  EXPECT_EQ(std::string(a.creator), "张三");
  EXPECT_EQ(a.last_byte, 0x5C);
  // The older form carries no ng_code, so the 0 set by the constructor remains.
  EXPECT_EQ(a.ng_code, 0u);
  EXPECT_EQ(Encoded(b), testsupport::TestSectionBytes({second}));
}

}  // namespace
}  // namespace VYK90
