/*
 * Checks the byte reader and writer against literal byte sequences: field order, behaviour at the
 * end of a buffer, fixed-width text, and a round trip from a growing writer into a reader. Reader
 * and writer both keep a position, so each call within a test depends on the calls before it.
 */
#include "records/byte_codec.h"

#include <gtest/gtest.h>

namespace VYK90 {
namespace {

TEST(ByteReaderTest, ReadsLittleEndianFields)
{
  // 19 bytes are exactly 1 + 2 + 4 + 8 + 4, so the reads below use up the buffer; the last four
  // form 0x3F800000, the bits of the float 1.0.
  const std::vector<uint8_t> bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
                                      0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x00, 0x00, 0x80, 0x3F};
  ByteReader r(bytes);
  EXPECT_EQ(r.ReadU8(), 0x01);
  EXPECT_EQ(r.ReadU16(), 0x0302);
  EXPECT_EQ(r.ReadU32(), 0x07060504u);
  EXPECT_EQ(r.ReadU64(), 0x0F0E0D0C0B0A0908ull);
  EXPECT_EQ(r.ReadF32(), 1.0f);
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.Remaining(), 0u);
}

TEST(ByteReaderTest, OverrunFailsAndStaysFailed)
{
  const uint8_t bytes[3] = {0xFF, 0xFF, 0xFF};
  ByteReader r(bytes, sizeof bytes);
  EXPECT_EQ(r.ReadU32(), 0u);  // one byte short
  EXPECT_TRUE(r.Failed());
  // The length is checked before the position moves, so a refused read consumes nothing.
  EXPECT_EQ(r.Position(), 0u);
  EXPECT_EQ(r.ReadU8(), 0u);  // would fit, but the reader has failed
  EXPECT_EQ(r.Remaining(), 0u);

  ByteReader huge(bytes, sizeof bytes);
  std::vector<uint8_t> out;
  // The length is compared with what is left, not added to the position, so UINT64_MAX cannot wrap
  // round.
  EXPECT_FALSE(huge.ReadBytes(out, UINT64_MAX));  // no allocation for an impossible length
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(huge.Skip(1));
}

TEST(ByteReaderTest, FixedStringStopsAtNulOrWidth)
{
  const char bytes[] = {'a', 'b', 0, 'c', 'd', 'e', 'f'};
  ByteReader r(bytes, sizeof bytes);
  // All 4 bytes are consumed although the text ends at the third, so the next field starts at 'd'.
  EXPECT_EQ(r.ReadFixedString(4), "ab");
  EXPECT_EQ(r.ReadFixedString(3), "def");
  EXPECT_TRUE(r.Ok());
}

TEST(ByteWriterTest, WritesLittleEndianAndRefusesBeyondCapacity)
{
  uint8_t buf[7] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  // The seventh byte lies outside the stated capacity and shows whether the refused write touched
  // it.
  ByteWriter w(buf, 6);
  w.WriteU16(0x0201);
  w.WriteU32(0x06050403);
  EXPECT_TRUE(w.Ok());
  w.WriteU8(0x07);  // beyond the capacity of 6
  EXPECT_TRUE(w.Failed());
  const uint8_t expected[7] = {1, 2, 3, 4, 5, 6, 0xEE};
  EXPECT_EQ(0, memcmp(buf, expected, sizeof buf));
}

TEST(ByteWriterTest, GrowingWriterRoundTripsThroughReader)
{
  ByteWriter w;
  w.WriteI32(-2);
  w.WriteF64(2.5);
  w.WriteFixedString("abcdef", 4);
  w.WriteFixedString("x", 3);
  ASSERT_TRUE(w.Ok());
  ASSERT_EQ(w.Size(), 4u + 8u + 4u + 3u);
  ByteReader r(w.Bytes());
  EXPECT_EQ(r.ReadI32(), -2);
  EXPECT_EQ(r.ReadF64(), 2.5);
  EXPECT_EQ(r.ReadFixedString(4), "abcd");
  EXPECT_EQ(r.ReadFixedString(3), "x");
  EXPECT_TRUE(r.Ok());
}

}  // namespace
}  // namespace VYK90
