/*
 * Names curve groups, finds a group again in a list and supplies a default one. Both DisplayText
 * forms prefer the group's own name and otherwise build one from its column types. FindGroup looks
 * for a group that can stay on screen, and FallbackGroup gives a ready group of current and
 * voltage over test time.
 */
#include "program/curves/curve_group_rules.h"

#include "logging/log_file.h"
#include "program/data/value_formatters.h"

namespace curvegroups {

namespace {

// These values must stay equal to kCurveTestTime, kCurrent and kVoltage in curve_column_type.h.
constexpr int32_t kTestTime = 1;
constexpr int32_t kCurrent = 0x01700023;
constexpr int32_t kVoltage = 0x01700024;
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;

CurveGroupItem Curve(uint32_t color, int32_t shown)
{
  CurveGroupItem item;
  item.color = color;
  item.shown = shown;
  return item;
}

// Group equality leaves out the Y3 and Y4 ranges; a group whose curves can stay on screen
// must match in those too, or a range set in the dialog would not reach its axis.
bool SameOnScreen(const CurveGroup& a, const CurveGroup& b)
{
  return a == b && a.yRanges[2] == b.yRanges[2] && a.yRanges[3] == b.yRanges[3];
}

}  // namespace

std::wstring DisplayText(const CurveGroup& group, const VYK90::VarInfoTable* table)
{
  return DisplayText(group, ShownTitles(table));
}

std::wstring DisplayText(const CurveGroup& group, const TitleSource& titles)
{
  if (!group.name.empty())
    return group.name;
  CurveGroupTypes types;
  types.xType = static_cast<uint32_t>(group.xType);
  for (int k = 0; k < 4; ++k)
    types.yTypes[k] = static_cast<uint32_t>(group.yTypes[k]);
  return FormatCurveGroupName(&types, titles);
}

bool IsRefusedText(const std::wstring& text)
{
  // Two ampersands, the joiner of generated names, pass; three in a row do not.
  return text.find(L"&&&") != std::wstring::npos;
}

CurveGroup FallbackGroup()
{
  CurveGroup group;
  group.xType = kTestTime;
  group.yTypes[0] = kCurrent;
  group.yTypes[2] = kVoltage;
  group.items[0] = {Curve(kRed, 1)};
  // An axis without a column still gets one hidden curve, so each axis has an item.
  group.items[1] = {Curve(0, 0)};
  group.items[2] = {Curve(kGreen, 1)};
  group.items[3] = {Curve(0, 0)};
  return group;
}

void ClearRanges(CurveGroup& group)
{
  group.xRange = {};
  for (CurveGroup::Range& r : group.yRanges)
    r = {};
}

std::wstring TitleFromTabText(const std::wstring& text)
{
  // In "时间--电压" the first dash is at 2, so the title starts at 4. Without a dash only the first
  // character is dropped.
  const size_t dash = text.find(L'-');
  const size_t cut = dash == std::wstring::npos ? 1 : dash + 2;
  // substr throws when the start lies past the end, as with a text ending in its first dash.
  return cut >= text.size() ? std::wstring() : text.substr(cut);
}

std::optional<int> FindGroup(const CurveGroup& current, int oldIndex,
                             const std::vector<CurveGroup>& groups)
{
  const int n = static_cast<int>(groups.size());
  // The old place is tried first, so among equal groups the selection does not jump to an earlier
  // one.
  if (oldIndex >= 0 && oldIndex < n && SameOnScreen(groups[static_cast<size_t>(oldIndex)], current))
    return oldIndex;
  for (int i = 0; i < n; ++i) {
    if (SameOnScreen(groups[static_cast<size_t>(i)], current))
      return i;
  }
  return std::nullopt;
}

std::optional<int> TabOfCommand(unsigned id)
{
  // Checked before the subtraction, which would wrap round for a smaller unsigned id.
  if (id < kFirstGroupCommand || id > kLastGroupCommand)
    return std::nullopt;
  return static_cast<int>(id - kFirstGroupCommand);
}

void LogFallbackShown()
{
  CLogFile::GetInstance().WriteLog(logging::kError, kLogCode, "参数不匹配,将显示默认曲线");
}

}  // namespace curvegroups
