/*
 * Checks the number readers on tables of texts and expected values: blanks, signs, trailing
 * characters, texts without digits and values beyond the range. Results that are infinite or NaN
 * inputs are checked outside the tables.
 */
#include "config/cnfg_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(CnfgNumber, LeadingInt)
{
  // The smallest int32_t is written as -2147483647 - 1 because 2147483648 does not fit an int, and
  // the minus sign is applied only after the literal has its type.
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {{"42", 42},
               {"  -7x", -7},
               {"+3", 3},
               {"", 0},
               {"abc", 0},
               {"-", 0},
               {"12.9", 12},
               {"\t5", 5},
               {"2147483647", 2147483647},
               {"99999999999", 2147483647},
               {"-2147483648", -2147483647 - 1},
               {"-99999999999", -2147483647 - 1}};
  for (const auto& c : cases)
    EXPECT_EQ(cnfg::LeadingInt(c.text), c.value) << c.text;
}

TEST(CnfgNumber, LeadingDouble)
{
  // "0x10" gives 0 because reading stops at the x, and "1e-400" gives 0 because it is too small
  // for a double.
  const struct {
    const char* text;
    double value;
  } cases[] = {{"2.5", 2.5},
               {" -1.5e2x", -150},
               {".5", 0.5},
               {"1.", 1.0},
               {"1e", 1.0},
               {"1e+", 1.0},
               {"+4", 4},
               {"", 0},
               {"-", 0},
               {".", 0},
               {"inf", 0},
               {"nan", 0},
               {"0x10", 0},
               {"1e-400", 0},
               {"999999999999", 999999999999.0}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(cnfg::LeadingDouble(c.text), c.value) << c.text;
  EXPECT_EQ(cnfg::LeadingDouble("1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(cnfg::LeadingDouble("-1e400"), -std::numeric_limits<double>::infinity());
}

TEST(CnfgNumber, TruncToInt32HoldsTheRange)
{
  EXPECT_EQ(cnfg::TruncToInt32(12.9), 12);
  EXPECT_EQ(cnfg::TruncToInt32(-12.9), -12);
  EXPECT_EQ(cnfg::TruncToInt32(1e12), 2147483647);
  EXPECT_EQ(cnfg::TruncToInt32(-1e12), -2147483647 - 1);
  EXPECT_EQ(cnfg::TruncToInt32(std::nan("")), 0);
}

}  // namespace
