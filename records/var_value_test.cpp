#include "records/var_value.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "records/var_info.h"

namespace {

using VYK90::kVarPartSize;
using VYK90::ReadVarValue;
using VYK90::ReadVarValueInt64;

struct VarPart {
  std::array<uint8_t, kVarPartSize> bytes{};
  VarPart(uint32_t offset, std::initializer_list<uint8_t> value)
  {
    std::copy(value.begin(), value.end(), bytes.begin() + offset);
  }
  const uint8_t* data() const { return bytes.data(); }
};

// Three readers of variable parts once disagreed: the data record's double reader, its integer
// reader and VarInfo::ReadValue. Each row gives what each of them answered and the one rule
// every reader now follows (the value-type table of var_value.h).
TEST(VarValue, TheOldDecodersDisagreementNowFollowsTheOneRule)
{
  const struct {
    uint32_t code;
    std::initializer_list<uint8_t> bytes;
    double oldRecordDouble;
    int64_t oldRecordInt;
    double oldVarInfo;
    double rule;
  } cases[] = {
      // code 0: the record read one byte, VarInfo nothing; the rule reads nothing.
      {0, {0x7F}, 127.0, 127, 0.0, 0.0},
      // code 5: the record read seconds and nanoseconds as microseconds; the rule reads nothing.
      {5, {2, 0, 0, 0, 0x40, 0x42, 0x0F, 0}, 2000000.0 + 1000.0, 2001000, 0.0, 0.0},
      // code 6: the record read unsigned, VarInfo signed; the rule is signed.
      {6, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 18446744073709551614.0, -2, -2.0, -2.0},
      {6, {0x00, 0x10, 0, 0, 0, 0, 0, 0}, 4096.0, 4096, 4096.0, 4096.0},
      // Codes the three always agreed on.
      {1, {0xFF, 0xFF}, -1.0, -1, -1.0, -1.0},
      {2, {0xFF, 0xFF}, 65535.0, 65535, 65535.0, 65535.0},
      {3, {0xFE, 0xFF, 0xFF, 0xFF}, -2.0, -2, -2.0, -2.0},
      {4, {0xFE, 0xFF, 0xFF, 0xFF}, 4294967294.0, 4294967294, 4294967294.0, 4294967294.0},
      {7, {0x00, 0x00, 0xC0, 0xBF}, -1.5, -1, -1.5, -1.5},
      {8, {0, 0, 0, 0, 0, 0, 0x04, 0x40}, 2.5, 2, 2.5, 2.5},
      {9, {1, 2, 3, 4, 5, 6, 7, 8}, 0.0, 0, 0.0, 0.0},
      {12, {1}, 0.0, 0, 0.0, 0.0},
      {15, {1}, 0.0, 0, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code);
    for (uint32_t offset : {0u, 5u}) {  // unaligned values read alike
      const VarPart part(offset, c.bytes);
      EXPECT_EQ(ReadVarValue(part.data(), offset, c.code), c.rule);
      EXPECT_EQ(ReadVarValueInt64(part.data(), offset, c.code),
                static_cast<int64_t>(std::trunc(c.rule)));
      EXPECT_EQ(VYK90::VarInfo::ReadValue(part.data(), offset, c.code), c.rule);
    }
    // What the old readers answered, kept beside the rule for the record of the change.
    const bool agreed = c.oldRecordDouble == c.rule && c.oldVarInfo == c.rule &&
                        c.oldRecordInt == static_cast<int64_t>(std::trunc(c.rule));
    EXPECT_EQ(agreed, c.code != 0 && c.code != 5 && !(c.code == 6 && c.rule < 0));
  }
}

TEST(VarValue, ValuesOutsideTheVariablePartReadAsZero)
{
  VarPart part(0, {});
  part.bytes.fill(0x11);
  EXPECT_EQ(ReadVarValue(part.data(), kVarPartSize - 8, 8), ReadVarValue(part.data(), 0, 8));
  EXPECT_EQ(ReadVarValue(part.data(), kVarPartSize - 7, 8), 0.0);
  EXPECT_EQ(ReadVarValue(part.data(), kVarPartSize - 2, 1), 0x1111);
  EXPECT_EQ(ReadVarValue(part.data(), kVarPartSize - 1, 1), 0.0);
  EXPECT_EQ(ReadVarValue(part.data(), 0xFFFFFFFFu, 3), 0.0);  // no wrap-around
  EXPECT_EQ(ReadVarValueInt64(part.data(), kVarPartSize, 3), 0);
  EXPECT_EQ(ReadVarValue(nullptr, 0, 3), 0.0);
  EXPECT_EQ(ReadVarValue(part.data(), 0, 16), 0.0);
}

TEST(VarValue, IntegerFormOfFloatsIsDefinedEverywhere)
{
  const auto asInt = [](double v) {
    VarPart part(0, {});
    std::memcpy(part.bytes.data(), &v, sizeof v);
    return ReadVarValueInt64(part.data(), 0, 8);
  };
  EXPECT_EQ(asInt(-2.9), -2);
  EXPECT_EQ(asInt(std::nan("")), 0);
  EXPECT_EQ(asInt(1e300), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(asInt(-1e300), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(asInt(-9223372036854775808.0), std::numeric_limits<int64_t>::min());
}

}  // namespace
