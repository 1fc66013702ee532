/*
 * Converts curve groups to the settings text and back. tarvox_ConvertToCurveGroups splits the text
 * at ";" into groups and at "_" into parts, and hands the four axis parts to ReadAxis.
 * CurveGroupsToString goes the other way, with AxisText writing each axis part. The two sides must
 * stay in step: order of the lists, brackets and number of parts are fixed in both. A round trip
 * does not always give an equal group, since an axis without curves reads back as an axis with one
 * item.
 */
#include "program/settings/curve_group.h"

#include "common/win_format.h"
#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "program/settings/setting_text.h"

namespace {

using setting_text::ReadDouble;
using setting_text::ReadInt;
using setting_text::Split;

constexpr int kCurveGroupLogKey = 660;

// Drops every leading character found in the first set and every trailing one found in the second,
// so a doubled "]]" goes as well as a single one. For "[]" the last kept position falls before the
// first, which gives the empty text.
std::wstring StripEnds(const std::wstring& text, const wchar_t* leading, const wchar_t* trailing)
{
  const size_t first = text.find_first_not_of(leading);
  if (first == std::wstring::npos)
    return std::wstring();
  const size_t last = text.find_last_not_of(trailing);
  if (last == std::wstring::npos || last < first)
    return std::wstring();
  return text.substr(first, last - first + 1);
}

// Reads one axis part into the group; false when it is malformed.
bool ReadAxis(const std::wstring& part, CurveGroup& group, int axis)
{
  if (part.empty())
    return false;
  const std::vector<std::wstring> fields = Split(StripEnds(part, L"[", L"]"), L':');
  if (fields.size() < 6)
    return false;
  // Fields in order: type, colours, shown flags, sub-channels, range starts, range ends. Fields
  // after the sixth are ignored.
  std::vector<std::wstring> lists[6];
  for (size_t f = 0; f < 6; ++f) {
    if (fields[f].empty())
      return false;
    lists[f] = Split(StripEnds(fields[f], L"{}", L"{}"), L',');
  }
  group.yTypes[axis] = ReadInt(StripEnds(fields[0], L"{}", L"{}"));
  const size_t n = lists[1].size();
  // The colour list sets the number of items, and the other four must match it. Only the first
  // entry of each list is tested for being empty.
  for (size_t f = 1; f < 6; ++f) {
    if (n == 0 || lists[f].size() != n || lists[f][0].empty())
      return false;
  }
  for (size_t i = 0; i < n; ++i) {
    CurveGroupItem item;
    item.color = static_cast<uint32_t>(ReadInt(lists[1][i]));
    item.shown = ReadInt(lists[2][i]);
    item.subChannel = ReadInt(lists[3][i]);
    group.items[axis].push_back(item);
    // An axis has one range although the text repeats it for each item, so the last item's pair
    // stays.
    group.yRanges[axis] = {ReadDouble(lists[4][i]), ReadDouble(lists[5][i])};
  }
  return true;
}

std::wstring AxisText(const CurveGroup& group, int axis)
{
  const int32_t type = group.yTypes[axis];
  const std::vector<CurveGroupItem>& items = group.items[axis];
  if (type == 0)
    return L"[{0}:{0}:{0}:{-1}:{0}:{0}]";
  if (items.empty())
    return NS_ZEQ::FormatW(L"[{%d}:{0}:{0}:{-1}:{0}:{0}]]", type);
  std::wstring out = NS_ZEQ::FormatW(L"[{%d}:", type);
  // Each value is written with a comma after it, and the last comma then becomes the closing
  // brace. This needs at least one item, which the returns above ensure.
  auto list = [&](auto value, const wchar_t* format) {
    out += L'{';
    for (const CurveGroupItem& item : items)
      out += NS_ZEQ::FormatW(format, value(item));
    out.back() = L'}';
  };
  list([](const CurveGroupItem& i) { return static_cast<int32_t>(i.color); }, L"%d,");
  out += L':';
  list([](const CurveGroupItem& i) { return i.shown; }, L"%d,");
  out += L':';
  list([](const CurveGroupItem& i) { return i.subChannel; }, L"%d,");
  out += L':';
  const CurveGroup::Range range = group.yRanges[axis];
  list([&](const CurveGroupItem&) { return range.start; }, L"%f,");
  out += L':';
  list([&](const CurveGroupItem&) { return range.end; }, L"%f,");
  out += L']';
  return out;
}

}  // namespace

bool tarvox_ConvertToCurveGroups(const std::wstring& text, std::vector<CurveGroup>& groups)
{
  groups.clear();
  const std::vector<std::wstring> pieces = Split(text, L';');
  if (pieces.empty()) {
    CLogFile::GetInstance().WriteLog(logging::kError, kCurveGroupLogKey, "%s: 解析出 0 个曲线组合",
                                     "tarvox_ConvertToCurveGroups");
    return false;
  }
  for (const std::wstring& piece : pieces) {
    const std::vector<std::wstring> parts = Split(piece, L'_');
    if (parts.size() != 8) {
      CLogFile::GetInstance().WriteLog(logging::kError, kCurveGroupLogKey,
                                       "曲线组字符串解析出错! %s",
                                       platform::WideToGbk(piece).c_str());
      continue;
    }
    // A fresh group per piece keeps a half-read one out of the list when an axis fails.
    CurveGroup group;
    group.name = StripEnds(parts[0], L"[", L"]");
    if (parts[1].empty() || parts[2].empty() || parts[3].empty())
      return false;
    group.xType = ReadInt(parts[1]);
    group.xRange = {ReadDouble(parts[2]), ReadDouble(parts[3])};
    for (int axis = 0; axis < 4; ++axis) {
      if (!ReadAxis(parts[4 + axis], group, axis))
        return false;
    }
    groups.push_back(std::move(group));
  }
  return !groups.empty();
}

std::wstring CurveGroupsToString(const std::vector<CurveGroup>& groups)
{
  std::wstring out;
  for (const CurveGroup& g : groups) {
    out += NS_ZEQ::FormatW(L"%s_%d_%f_%f_", g.name.c_str(), g.xType, g.xRange.start, g.xRange.end);
    for (int axis = 0; axis < 4; ++axis)
      out += AxisText(g, axis) + L"_";
    // The "_" after the fourth axis turns into the group separator, and the one after the last
    // group is dropped below.
    out.back() = L';';
  }
  if (!out.empty())
    out.pop_back();
  return out;
}

bool CurveGroup::operator==(const CurveGroup& other) const
{
  // Items count even on an axis of type 0, so a group built without curves there differs from its
  // own read-back copy.
  for (int axis = 0; axis < 4; ++axis) {
    if (yTypes[axis] != other.yTypes[axis] || items[axis] != other.items[axis])
      return false;
  }
  return xType == other.xType && name == other.name && xRange == other.xRange &&
         yRanges[0] == other.yRanges[0] && yRanges[1] == other.yRanges[1];
}
