/*
 * Turns a search request into a record position and reads the number typed for it.
 * FindSearchPosition passes a record number to PositionOfSeq, sends a step or cycle there too by
 * the sequence number of its first record, and gives a time to PositionOfTime, which compares in
 * microseconds. Numbers out of range are pulled to a limit rather than refused, in
 * ParseSearchNumber and again in PositionOfSeq, so a huge number still counts as a late one.
 */
#include "program/grid/grid_search.h"

#include <cstdint>

#include "program/data/data_statistics.h"

namespace gridview {

std::optional<uint32_t> PositionOfSeq(CDataStatistics& statistics, int64_t seq)
{
  // Both limits apply before the cast to unsigned, which would wrap: 4294967296 would become 0,
  // and -1 the largest number.
  if (seq <= 0)
    seq = 1;
  if (seq > UINT32_MAX)
    seq = UINT32_MAX;
  unsigned position = 0;
  if (!statistics.FindPosFromSeq(static_cast<unsigned>(seq), &position, 0))
    return std::nullopt;
  return position;
}

namespace {

constexpr uint64_t kMicrosecondsPerMillisecond = 1000;
// A typed time above this many milliseconds has no microsecond count in 64 bits; it lies after the
// end of any test.
constexpr uint64_t kLargestMilliseconds = UINT64_MAX / kMicrosecondsPerMillisecond;

std::optional<uint32_t> PositionOfTime(CDataStatistics& statistics, int64_t milliseconds)
{
  const auto& steps = statistics.Steps();
  if (steps.empty())
    return std::nullopt;
  const StepStatRecord& last = steps.back();
  // Tested before the multiplication by 1000, whose wrapped result would look like an early time.
  if (milliseconds > 0 && static_cast<uint64_t>(milliseconds) > kLargestMilliseconds)
    return last.endPos;
  const uint64_t timeUs =
      milliseconds <= 0 ? 0 : static_cast<uint64_t>(milliseconds) * kMicrosecondsPerMillisecond;
  if (timeUs <= steps.front().startTime)
    return steps.front().startPos;
  if (timeUs > last.startTime + last.duration)
    return last.endPos;
  // Each round tests a step, both ends included, and then the gap behind it. If one step ends at
  // 5,000,000 and the next starts at 6,000,000, then 5,300,000 finds the earlier record and
  // 5,500,000, at equal distance, the later one.
  for (size_t k = 0; k < steps.size(); ++k) {
    const StepStatRecord& s = steps[k];
    const uint64_t end = s.startTime + s.duration;  // the time of the step's last record
    if (s.startTime <= timeUs && timeUs <= end)
      return statistics.FindPosFromTime(timeUs);
    // Between this step's last record and the next step's first: the nearer of the two, the
    // later one at equal distance (as the grid locates a time between two records).
    if (k + 1 < steps.size() && end < timeUs && timeUs < steps[k + 1].startTime)
      return timeUs - end < steps[k + 1].startTime - timeUs ? s.endPos : steps[k + 1].startPos;
  }
  // With step times in ascending order, each time that gets this far lies in a step or a gap, so
  // the loop ends without a result only when they are not.
  return std::nullopt;
}

}  // namespace

std::optional<uint32_t> FindSearchPosition(CDataStatistics& statistics,
                                           const SearchRequest& request)
{
  const auto& steps = statistics.Steps();
  switch (request.by) {
    case SearchBy::kRecordNumber: return PositionOfSeq(statistics, request.value);
    case SearchBy::kTestTime: return PositionOfTime(statistics, request.value);
    case SearchBy::kStep:
      if (request.value < 0 || static_cast<uint64_t>(request.value) >= steps.size())
        return std::nullopt;
      // Going by sequence number makes a step search land where typing that record's number would.
      return PositionOfSeq(statistics, steps[static_cast<size_t>(request.value)].startSeq);
    case SearchBy::kCycle: {
      if (request.value < 0 || request.value > UINT32_MAX)
        return std::nullopt;
      const CycleStatRecord* cycle = statistics.GetCycle(static_cast<unsigned>(request.value));
      // The cycle's step index is checked against the list before it is used below.
      if (!cycle || cycle->firstStep >= steps.size())
        return std::nullopt;
      return PositionOfSeq(statistics, steps[cycle->firstStep].startSeq);
    }
    case SearchBy::kNone: break;
  }
  return std::nullopt;
}

std::optional<int64_t> ParseSearchNumber(const std::wstring& text)
{
  const auto space = [](wchar_t c) { return c == L' ' || c == L'\t'; };
  size_t i = 0;
  size_t end = text.size();
  while (i < end && space(text[i]))
    ++i;
  while (end > i && space(text[end - 1]))
    --end;
  bool negative = false;
  // At most one sign is taken: a second one fails the digit test, and a sign alone leaves nothing
  // to read.
  if (i < end && (text[i] == L'-' || text[i] == L'+'))
    negative = text[i++] == L'-';
  if (i == end)
    return std::nullopt;
  uint64_t magnitude = 0;
  constexpr uint64_t kLimit = uint64_t{INT64_MAX} + 1;  // the magnitude of INT64_MIN
  for (; i < end; ++i) {
    if (text[i] < L'0' || text[i] > L'9')
      return std::nullopt;
    const auto digit = static_cast<uint64_t>(text[i] - L'0');
    // Compares before multiplying, so nothing overflows, and once at kLimit the value stays there.
    // After 922337203685477580 a 7 still fits and gives INT64_MAX, while a 9 gives kLimit.
    magnitude = magnitude > (kLimit - digit) / 10 ? kLimit : magnitude * 10 + digit;
  }
  // kLimit itself does not fit in int64_t, so INT64_MIN is returned directly and not by negation.
  if (negative)
    return magnitude == kLimit ? INT64_MIN : -static_cast<int64_t>(magnitude);
  return magnitude >= kLimit ? INT64_MAX : static_cast<int64_t>(magnitude);
}

std::wstring BadSearchNumberText(int language)
{
  // Any language value other than 1 gets the Chinese text.
  return language == 1 ? L"Please enter a valid value!" : L"请输入有效的数值!";
}

bool IsFilteredCopy(const uint8_t* head)
{
  // Joins the bytes from the highest offset down, a little-endian read that works at any alignment
  // and on any host byte order.
  uint64_t mark = 0;
  for (int i = 7; i >= 0; --i)
    mark = (mark << 8) | head[kFilterMarkOffset + static_cast<size_t>(i)];
  return mark == 0;
}

std::wstring FilteredSearchText()
{
  return L"过滤的文件无法使用定位功能!";
}

std::wstring FilteredSearchCaption()
{
  return L"错误!";
}

}  // namespace gridview
