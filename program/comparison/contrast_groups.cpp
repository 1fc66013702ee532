/*
 * Parses the stored group text only to test it and hands back the original string, so readable
 * text is not rewritten; the fallback alone is built and formatted here.
 */
#include "program/comparison/contrast_groups.h"

#include <vector>

#include "program/curves/curve_column_type.h"

CurveGroup DefaultContrastGroup()
{
  CurveGroup g;
  g.xType = kCurveTestTime;
  g.yTypes[0] = static_cast<int32_t>(curve_columns::kVoltage);
  g.items[0].push_back({kContrastDefaultColour, 1, L"", -1});
  return g;
}

std::wstring ContrastStartGroups(const std::wstring& stored)
{
  std::vector<CurveGroup> groups;
  if (!stored.empty() && tarvox_ConvertToCurveGroups(stored, groups) && !groups.empty())
    return stored;
  return CurveGroupsToString({DefaultContrastGroup()});
}
