/*
 * Runs small tables of texts through the number readers and the splitter, without a fixture or
 * files.
 */
#include "program/settings/setting_text.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingText, ReadIntAndReadDouble)
{
  // Both readers get each text, so a row shows where they part: "+3e2" is 3 as an integer, which
  // stops at the 'e', and 300 as a decimal.
  const struct {
    const wchar_t* text;
    int32_t i;
    double d;
  } cases[] = {{L"  42abc", 42, 42},
               {L"-7.5", -7, -7.5},
               {L"+3e2", 3, 300},
               {L"x9", 0, 0},
               {L"", 0, 0},
               {L"   12.5", 12, 12.5},
               {L"2.0-5.0", 2, 2.0},
               {L"99999999999", 2147483647, 99999999999.0},
               {L"-99999999999", -2147483647 - 1, -99999999999.0}};
  for (const auto& c : cases) {
    EXPECT_EQ(setting_text::ReadInt(c.text), c.i);
    EXPECT_EQ(setting_text::ReadDouble(c.text), c.d);
  }
}

TEST(SettingText, SplitKeepsEmptyPieces)
{
  using V = std::vector<std::wstring>;
  EXPECT_EQ(setting_text::Split(L"", L','), V{});
  EXPECT_EQ(setting_text::Split(L"a", L','), V{L"a"});
  // Four separators give five pieces, the first and last of them empty.
  EXPECT_EQ(setting_text::Split(L",a,,b,", L','), (V{L"", L"a", L"", L"b", L""}));
}

}  // namespace
