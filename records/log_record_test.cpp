/*
 * Checks the zeroed default record and the conversion of 9011 entries. Entry supplies a patterned
 * source, and the tests compare raw bytes of source and target, so a shifted or overwritten field
 * shows up.
 */
#include "records/log_record.h"

#include <gtest/gtest.h>

#include <cstring>

namespace VYK90 {
namespace {

// Bytes count up from 1 to 88, so each position has its own non-zero value before kind and time
// are set.
Log9011Entry Entry(uint8_t kind)
{
  Log9011Entry e;
  uint8_t* p = reinterpret_cast<uint8_t*>(&e);
  for (size_t i = 0; i < sizeof e; ++i)
    p[i] = static_cast<uint8_t>(i + 1);
  e.Kind = kind;
  e.TimeSec = 1600000000;
  e.TimeSubSec = 999999;
  return e;
}

TEST(LogRecordSTest, DefaultIsAllZero)
{
  LogRecordS rec;
  const uint8_t zeros[451] = {};
  EXPECT_EQ(0, std::memcmp(&rec, zeros, sizeof rec));
}

TEST(LogRecordSTest, ConvertsLogKinds)
{
  for (uint8_t kind : {170, 171, 172}) {
    SCOPED_TRACE(kind);
    Log9011Entry e = Entry(kind);
    LogRecordS rec;
    // The 0xEE fill replaces the constructor's zeros, so bytes the conversion skips can be told
    // from bytes it clears.
    std::memset(static_cast<void*>(&rec), 0xEE, sizeof rec);
    ASSERT_TRUE(LogRecordS::FromLog9011(rec, e));
    const uint8_t* src = reinterpret_cast<const uint8_t*>(&e);
    const uint8_t* dst = reinterpret_cast<const uint8_t*>(&rec);
    EXPECT_EQ(0, std::memcmp(dst, src, 28));
    // 999999 ns is cut to 999 microseconds, not rounded up.
    EXPECT_EQ(uint64_t{rec.Time}, 1600000000000999ull);
    EXPECT_EQ(0, std::memcmp(dst + 36, src + 36, 48));
    EXPECT_EQ(rec.Word344, e.Word84);
    // Fields the entry does not carry keep their values.
    EXPECT_EQ(dst[84], 0xEE);
    EXPECT_EQ(dst[343], 0xEE);
    EXPECT_EQ(dst[348], 0xEE);
    EXPECT_EQ(dst[450], 0xEE);
  }
}

TEST(LogRecordSTest, RefusesOtherKindsAndLeavesTarget)
{
  // 169 and 173 lie just outside the accepted range.
  for (uint8_t kind : {0, 169, 173, 255}) {
    SCOPED_TRACE(kind);
    LogRecordS rec;
    EXPECT_FALSE(LogRecordS::FromLog9011(rec, Entry(kind)));
    const uint8_t zeros[451] = {};
    EXPECT_EQ(0, std::memcmp(&rec, zeros, sizeof rec));
  }
}

TEST(LogRecordSTest, TimeUsesSixtyFourBitArithmetic)
{
  Log9011Entry e = Entry(170);
  e.TimeSec = 0xFFFFFFFF;
  // A sub-second count above one second is accepted and simply added.
  e.TimeSubSec = 0xFFFFFFFF;
  LogRecordS rec;
  ASSERT_TRUE(LogRecordS::FromLog9011(rec, e));
  EXPECT_EQ(uint64_t{rec.Time}, 4294967295ull * 1000000ull + 4294967ull);
}

}  // namespace
}  // namespace VYK90
