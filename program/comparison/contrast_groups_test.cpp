/*
 * Runs ContrastStartGroups over pairs of stored text and expected result, then parses the fallback
 * text back to check that it holds one group of test time against voltage.
 */
#include "program/comparison/contrast_groups.h"

#include <gtest/gtest.h>

#include <vector>

#include "program/curves/curve_column_type.h"

namespace {

TEST(ContrastGroups, TheTabsStartWithTheStoredGroupsElseTimeAgainstVoltage)
{
  CurveGroup capacity = DefaultContrastGroup();
  capacity.xType = kCurveCapacity;
  // The two groups differ in their x type, so a result cut down to the first group would not
  // match.
  const std::wstring two = CurveGroupsToString({DefaultContrastGroup(), capacity});
  const std::wstring fallback = CurveGroupsToString({DefaultContrastGroup()});
  const std::pair<std::wstring, std::wstring> cases[] = {
      {two, two},
      {L"", fallback},
      {L"not a group", fallback},
  };
  for (const auto& [stored, start] : cases)
    EXPECT_EQ(ContrastStartGroups(stored), start) << std::string(stored.begin(), stored.end());

  std::vector<CurveGroup> groups;
  ASSERT_TRUE(tarvox_ConvertToCurveGroups(fallback, groups));
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].xType, kCurveTestTime);
  EXPECT_EQ(groups[0].yTypes[0], static_cast<int32_t>(curve_columns::kVoltage));
}

}  // namespace
